// "morp" and "skma" through the real program: a picture with two stars and
// its photometry file, the .mph file written with ipgdate 0, the mask macro
// written and replayed through "crbp".
#include <fitsio.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "photometry/phmfile.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Builds a 150 by 100 picture holding two Gaussian stars on a sky of 1000 ADU, writes a photometry
// file that lists them, runs the program and checks the files it leaves. The script loads the
// picture, runs "morp" and "skma", and then replays the macro "fldbp". The .mph file must hold the
// first star's row with a measured value in place of -99.0000. The macro must list both stars, in
// order, inside a crbp block.
TEST(MorpSkmaCommands, FileMacroAndReplay) {
    xovtest::TempDir dir;
    // Each pixel is 1000 plus 20000·exp(-r²/8) for each star. At (40, 40) the far star adds almost
    // nothing, so the value rounds to 21000.
    auto pixel = [](int i, int j) {
        double v = 1000.0;
        for (const auto& s : {std::array<double, 2>{40, 40}, std::array<double, 2>{110, 60}})
            v += 20000.0 * std::exp(-((i - s[0]) * (i - s[0]) + (j - s[1]) * (j - s[1])) / 8.0);
        return static_cast<int>(std::lround(v));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("fld.fits"), {{150, 100, LONG_IMG, {}, pixel}}), 0);
    PhmHeader h;
    h.comment = "two stars";
    h.date = "Tue Mar  3 14:05:09 2026";
    h.refs = {1};
    h.iap2 = 61;
    h.first = 2;
    h.step = 2;
    // Twelve apertures starting at 2 in steps of 2 end at 2 + 2·11 = 24, which is the last value
    // set next.
    h.nap = 12;
    h.last = 24;
    h.ni = 150;
    h.nj = 100;
    std::vector<PhmObject> objs(2);
    const float xy[2][2] = {{40, 40}, {110, 60}};
    for (int k = 0; k < 2; ++k) {
        PhmObject& o = objs[static_cast<std::size_t>(k)];
        o.num = k + 1;
        o.x = xy[k][0];
        o.y = xy[k][1];
        o.magids = o.exmag = -10.0f;
        o.snids = o.snerr = 500.0f;
        o.sky = 1000.0f;
        o.sig = 5.0f;
        o.icls = 2;
        o.ids = 6;
        o.mags.assign(12, -9.0f);
    }
    {
        // The block closes the stream before the program reads the file.
        std::ofstream f(dir.file("fld.phm"));
        write_xovh(f, h, objs, 0);
    }
    const auto r = xovtest::run_xov(dir, "rdis 1 fld\nset ipgdate 0\nmorp 1\nfld\n\n1\nskma 1\nfld\nmacr fldbp\nstop\n");
    ASSERT_TRUE(dir.exists("fld.mph")) << r.output;
    const auto mph = xovtest::split_lines(dir.read("fld.mph"));
    ASSERT_EQ(mph.size(), 6u);
    EXPECT_EQ(mph[4].substr(0, 35), "    1    40    40  -10.000  2    6.");
    EXPECT_NE(mph[4].substr(35, 9), " -99.0000");
    ASSERT_TRUE(dir.exists("fldbp.macro")) << r.output;
    EXPECT_EQ(xovtest::split_lines(dir.read("fldbp.macro")),
              (std::vector<std::string>{"# star mask pixel map macro created from fld.phm               ", "crbp", " 2",
                                        "   150   100", "p    40     40   12", "p   110     60   12", "", " end"}));
    EXPECT_GE(xovtest::find_end(r.lines, "  macro level  1 begins... "), 0) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace

// "make" and "rpsm" through the real program: a Gaussian test picture
// written out and read back, and a simulation list loaded into a position
// list, with the objects beyond what it reads named.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulation/simlist.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

// The pixels of a 2-d FITS picture, row after row.
std::vector<long> read_fits(const std::string& path, long& ni, long& nj) {
    fitsfile* f = nullptr;
    int status = 0;
    std::vector<long> v;
    if (fits_open_file(&f, path.c_str(), READONLY, &status) != 0) return v;
    long n[2] = {0, 0};
    fits_get_img_size(f, 2, n, &status);
    ni = n[0];
    nj = n[1];
    v.resize(static_cast<std::size_t>(ni * nj));
    long first[2] = {1, 1};
    fits_read_pix(f, TLONG, first, ni * nj, nullptr, v.data(), nullptr, &status);
    fits_close_file(f, &status);
    if (status != 0) v.clear();
    return v;
}

TEST(SimCmds, MakeBuildsTheTestPictureAndItsList) {
    TempDir dir;
    dir.write("makelis.dat", "an older list\n");
    // A 60 x 50 picture, background 100 rounded up, FWHM 2, two stars, no
    // noise; a count of 25 is refused first.
    const auto r = run_xov(dir,
                           "make 1\n60 50\n100\nu\n2\n25\n2\n10 12 10000\n40,30,2000\nn\n"
                           "wdis 1 made\n\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  **** Number of objects must be 1 to 20 ****"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  ...File <makelis.dat> containing position and flux of objects is created"), std::string::npos);
    EXPECT_EQ(dir.read("makelis.dat.B"), "an older list\n");
    EXPECT_EQ(dir.read("makelis.dat"), " BK=  100.0 FWHM= 2.00 NUM OF OBJ  2\n    1   10   12    10000.0\n    2   40   30     2000.0\n");
    long ni = 0, nj = 0;
    const std::vector<long> px = read_fits(dir.file("made.fits"), ni, nj);
    ASSERT_EQ(ni, 60);
    ASSERT_EQ(nj, 50);
    ASSERT_EQ(px.size(), 3000u);
    auto at = [&](int i, int j) { return px[static_cast<std::size_t>((j - 1) * 60 + i - 1)]; };
    EXPECT_EQ(at(1, 1), 101);
    EXPECT_EQ(at(60, 50), 101);
    EXPECT_GT(at(10, 12), at(11, 12));
    EXPECT_GT(at(40, 30), 101);
    long sum = 0;
    for (int j = 4; j <= 20; ++j)
        for (int i = 2; i <= 18; ++i) sum += at(i, j) - 100;
    // The light of the first star, less the rounding offsets of its box.
    EXPECT_NEAR(static_cast<double>(sum - 17 * 17), 10000.0, 100.0);
}

TEST(SimCmds, RpsmLoadsTheBrighterObjectsInFileOrder) {
    TempDir dir;
    xov::SimHeader h;
    h.date = "Mon Jan  1 12:00:00 2024";
    h.ni = 100;
    h.nj = 100;
    h.scale = 0.3f;
    h.time = 10.0f;
    auto t = std::make_unique<xov::SimTable>();
    // Eight objects of 18 to 25 magnitudes, by J.
    for (int k = 0; k < 8; ++k) {
        t->xs[static_cast<std::size_t>(k)] = 10.4f + 9.0f * static_cast<float>(k % 3);
        t->ys[static_cast<std::size_t>(k)] = 5.5f + 11.0f * static_cast<float>(k);
        t->smag[static_cast<std::size_t>(k)] = 18.0f + static_cast<float>(k);
        t->ic[static_cast<std::size_t>(k)] = k % 2 == 0 ? 3 : 1;
    }
    t->ngal = 8;
    std::ostringstream s;
    xov::write_sim(s, h, *t, xov::SimQuasar{});
    dir.write("field.sim", s.str());
    std::string broken = s.str();
    broken.replace(broken.find("   20.000"), 9, "   2o.000");
    dir.write("broken.sim", broken);

    const auto r = run_xov(dir,
                           "rpsm 3\n1\nfield\n22\n"
                           "posf\nt 1\nxov\n"
                           "rpsm 2\nbroken\n\n"
                           "rpsm 2\nnosuch\n\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const int refused = xovtest::find_end(r.lines, "   **** FRAME NUMBER MUST <= 2 *******");
    ASSERT_GE(refused, 0) << r.output;
    EXPECT_GE(xovtest::find_end(r.lines, "  ....Enter frame number...:   Enter input .sim file name [                ]:   Enter magnitude limit for inclusion in POSF (df:", refused), 0);
    EXPECT_EQ(r.lines[static_cast<std::size_t>(refused) + 2], "   ..... reading file ");
    // Magnitudes 18 to 21, with code -1 and the rounded positions.
    const std::vector<std::string> want = {"     1   -1         10       6", "     2   -1         19      17",
                                           "     3   -1         28      28", "     4   -1         10      39"};
    int from = 0;
    for (const std::string& w : want) {
        bool found = false;
        for (; from < static_cast<int>(r.lines.size()) && !found; ++from) found = r.lines[static_cast<std::size_t>(from)].find(w) != std::string::npos;
        EXPECT_TRUE(found) << w << "\n" << r.output;
    }
    EXPECT_NE(r.output.find("\n       4 objects -- \n"), std::string::npos) << r.output;
    // The broken line and the missing file.
    int bad = 0;
    for (std::size_t p = r.output.find("  **** File not .sim format ****"); p != std::string::npos;
         p = r.output.find("  **** File not .sim format ****", p + 1))
        ++bad;
    EXPECT_EQ(bad, 2) << r.output;
}

// "rpsm" reads at most 3000 object lines: a file with more says how many
// were read and how many were left out; a file of exactly 3000 says
// nothing of it.  Every object is brighter than the limit, so the list
// holds the first 3000 of the file.
TEST(SimCmds, RpsmSaysWhenObjectsAreLeftOut) {
    struct Case {
        int objects;
        std::string said;  // the line after the reading, or nothing
    };
    const Case cases[] = {
        {5938, "  +++ only the first 3000 objects of the file read, 2938 more left out +++"},
        {3000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        TempDir dir;
        xov::SimHeader h;
        h.date = "Mon Jan  1 12:00:00 2024";
        h.ni = 2000;
        h.nj = 2000;
        h.scale = 0.3f;
        h.time = 10.0f;
        auto t = std::make_unique<xov::SimTable>();
        for (int k = 0; k < c.objects; ++k) {
            const auto e = static_cast<std::size_t>(k);
            t->xs[e] = 1.0f + static_cast<float>(k % 1000);
            t->ys[e] = 1.0f + static_cast<float>(k) / 3.0f;
            t->smag[e] = 20.0f;
            t->ic[e] = 3;
        }
        t->nstar = c.objects;
        std::ostringstream s;
        xov::write_sim(s, h, *t, xov::SimQuasar{});
        dir.write("many.sim", s.str());

        const auto r = run_xov(dir, "rpsm 1\nmany\n30\nposf\nt 1\nxov\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const int reading = xovtest::find_out(r.lines, "   ..... reading file ");
        ASSERT_GE(reading, 0) << r.output;
        if (c.said.empty()) {
            EXPECT_EQ(r.output.find("left out"), std::string::npos);
        } else {
            EXPECT_EQ(r.lines[static_cast<std::size_t>(reading) + 1], c.said);
        }
        EXPECT_NE(r.output.find("\n    3000 objects -- \n"), std::string::npos);
    }
}

}  // namespace

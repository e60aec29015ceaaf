// The growth-curve photometry of a star field draws its C2 plot through
// the hook: on the hard-copy device it leaves the .pc2 file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/devices.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/plothooks.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "display/c2plot.h"
#include "display/plotfixture.h"
#include "photometry/autophot.h"
#include "support/growthsettings.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"

namespace {

using namespace xov;

// The console answers an empty line and then "p", and the photometry's C2 plot goes to the
// hard-copy device "/ps", leaving stars.pc2 and closing the device.
TEST(C2PlotPhotometry, AuphAnsweredPWritesThePlotFile) {
    xovtest::SavedRecords saved;
    const Pgltc2Hook old = pgltc2_hook;
    // Installs the hook so apdri's C2 plot draws through display/c2plot.h; the old hook is put
    // back right after the run.
    install_c2plot();
    xovtest::PlotDir d;
    xovtest::growth_settings();
    xovarm.idcor = 0;
    objcat.nposfil = 2;
    // hplot is the hard-copy device and splot the screen device, both padded to 18 characters.
    plotdev.hplot = padto("/ps", 18);
    plotdev.splot = padto("/xwin", 18);

    // Nine stars on a 200 x 200 sky.
    constexpr int kN = 200;
    xovtest::Picture pict(kN, kN, 3);
    std::vector<xovtest::Star> stars;
    xovtest::Objs list;
    for (int k = 0; k < 9; ++k) {
        // A 3 x 3 grid at 40, 100 and 160 pixels, with brightness starting at 40000 and rising by
        // 10000 per star.
        const double x = 40.0 + 60.0 * (k % 3), y = 40.0 + 60.0 * (k / 3);
        stars.push_back({x, y, 40000.0 + 10000.0 * k});
        // The object list keeps whole-pixel positions.
        list.push_back({static_cast<int>(x), static_cast<int>(y), 0});
    }
    xovtest::Field fd;
    fd.ni = kN;
    fd.nj = kN;
    fd.sky = 1000.0;
    fd.noise = true;
    fd.seed = 3;
    xovtest::draw_field(pict.p(), 1, fd, stars);
    xovtest::set_list(1, list);

    std::array<int, 5> nfra{1, 0, 0, 21, 0};
    std::vector<std::string> out;
    {
        xovtest::ConsoleCapture cap("\np\n");
        apdri(nfra, "stars", "nine stars", kAuphList, pict.p());
        out = cap.lines();
    }
    pgltc2_hook = old;
    EXPECT_EQ(xovtest::slurp("stars.pc2").substr(0, 4), "%!PS") << xovtest::joined(out);
    EXPECT_TRUE(xovtest::in_order(out, {"  Plot file is named stars.pc2          ..."}));
    // Nine objects drawn, with the run's name as the title.
    EXPECT_EQ(d.log_of("pglab").size(), 1u);
    EXPECT_EQ(d.log_of("pglab").front(), "pglab \"Instrumental Mag\" \"C2\" \"stars\"");
    std::size_t drawn = d.log_of("pgptxt").size();
    // Unlabelled objects are dots with symbol 20, so the labels plus the lines ending in " 20"
    // count the objects drawn.
    for (const std::string& l : d.log_of("pgpt1"))
        if (l.size() > 3 && l.substr(l.size() - 3) == " 20") ++drawn;
    EXPECT_EQ(drawn, 9u);
    EXPECT_EQ(plotdev.ipinit, 0);
}

}  // namespace

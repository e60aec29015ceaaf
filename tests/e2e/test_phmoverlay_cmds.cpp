// Photometry overlays, aperture comparison and header-fix files through
// the real program: "rdap", "rdhf", "cpap", "fhdr", "hfhd" write their
// files (no viewer runs; the overlays are copied before the exit clears
// them), and "ppc2" plots on a screen device opened
// as "/null" with a cursor script, its key "d" showing cut-outs through a
// logging stand-in for saoimage first on PATH.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "photometry/phmfile.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

// Eight objects on a 200 x 150 picture; object 7 a class-1 galaxy.
void write_run(const TempDir& dir, const std::string& name, int ids7) {
    PhmHeader h;
    h.comment = "e2e";
    h.date = "Tue Mar  3 14:05:09 2026";
    h.refs = {2};
    h.clsc = {-0.175f, -0.075f, 0.1f};
    h.iap2 = 61;
    h.first = 3;
    h.step = 2;
    h.nap = 10;
    h.last = 21;
    h.ni = 200;
    h.nj = 150;
    h.ilpos = h.wi1 = 1;
    h.jlpos = h.wj1 = 1;
    h.iupos = h.wi2 = 200;
    h.jupos = h.wj2 = 150;
    std::vector<PhmObject> objs;
    for (int k = 1; k <= 8; ++k) {
        PhmObject o;
        o.num = k;
        o.x = 20.0f * static_cast<float>(k);
        o.y = 15.0f * static_cast<float>(k);
        o.magids = o.exmag = -14.0f + static_cast<float>(k);
        o.snids = o.snerr = 100.0f;
        o.c2 = k == 7 ? -0.4f : 0.02f;
        o.icls = k == 7 ? 1 : 0;
        o.ids = k == 7 ? ids7 : 3;
        o.mags.assign(10, o.exmag);
        objs.push_back(o);
    }
    std::ofstream f(dir.file(name));
    write_xovh(f, h, objs, 0);
}

std::vector<std::string> lines_of(const TempDir& dir, const std::string& name) {
    return dir.exists(name) ? split_lines(dir.read(name)) : std::vector<std::string>{};
}

TEST(PhmOverlayCommands, OverlaysComparisonAndRegionFixes) {
    TempDir dir;
    write_run(dir, "run.phm", 3);
    write_run(dir, "new.phm", 5);  // object 7: radius 3.5 -> 5.5
    dir.write("hdr.fix", "# fixes\n    7 3   5\n");
    const auto r = run_xov(dir,
                           "set display sao\n"
                           "rdap 1 run\n"
                           "%cp saoimage1.reg rdap.reg\n"
                           "rdhf 1 run\n\n"
                           "%cp saoimage1.reg rdhf.reg\n"
                           "cpap 1\nrun\nnew\nn\n"
                           "%cp saoimage1.reg cpap.reg\n"
                           "%printf ' CIRCLE(139.5,104.5,4.05)\\n BOX(19.5,14.5,3,3)\\n' > saoimage1.reg\n"
                           "fhdr 1\n"
                           "%cp hdr.fix new.fix\n"
                           "hfhd 1\n"
                           "set display ds\n"
                           "rdap 1 run\n"
                           "%cp xovtemp1.ap ds.ap\n"
                           "cpap 1\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto rdap = lines_of(dir, "rdap.reg");
    ASSERT_EQ(rdap.size(), 3u + 8u + 2u) << r.output;
    EXPECT_EQ(rdap[9], "-CIRCLE(  140.,  105.,   3.5)");
    EXPECT_EQ(rdap[12], " TEXT(   48,   38, 4,\"   2\")");
    const auto rdhf = lines_of(dir, "rdhf.reg");
    ASSERT_EQ(rdhf.size(), 3u + 8u + 2u) << r.output;
    EXPECT_EQ(rdhf[11], " BOX(  140.,  105.,  11.0,  11.0)");
    EXPECT_EQ(lines_of(dir, "cpap.reg"),
              (std::vector<std::string>{"# aperture file for comparison ", "# aperture file for comparison ",
                                        "# aperture file for comparison ", "-CIRCLE(  140.,  105.,   3.5)",
                                        "-CIRCLE(  140.,  105.,   5.5)", "-BOX(  140.,  105.,   0.0,  11.0)",
                                        "-BOX(  140.,  105.,  11.0,   0.0)", "-TEXT(  148,  113, 4,\"   7\")"}));
    // The fixes from the shapes: the old hdr.fix moved aside by the first.
    EXPECT_EQ(lines_of(dir, "new.fix"), (std::vector<std::string>{"    7 1     3", "    1 3     2"}));
    EXPECT_EQ(lines_of(dir, "hdr.fix"), (std::vector<std::string>{"    7 1 1   3", "    1 1 3   2"}));
    EXPECT_EQ(lines_of(dir, "hdr.fix.B"), (std::vector<std::string>{"# fixes", "    7 3   5"}));
    EXPECT_EQ(lines_of(dir, "ds.ap").size(), 11u) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ++ this command does not work for ds, use sao"})) << r.output;
}
// The overlay of a cut-out (LTV1 = -20, LTV2 = -10): in ds9's own format
// the file says its positions are image pixels after its comment lines
// (ds9 reads a file of that format naming none as physical); in the
// SAOimage dialect it names none (ds9 refuses a system line there and
// reads that format's positions as image pixels); a picture without LTV
// gets neither.
TEST(PhmOverlayCommands, TheOverlayOfACutOutNamesItsSystemInDs9sFormatOnly) {
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut-out" : "no LTV");
        TempDir dir;
        write_run(dir, "run.phm", 3);
        const std::vector<std::string> cards = cut ? std::vector<std::string>{"LTV1 = -20.", "LTV2 = -10."} : std::vector<std::string>{};
        ASSERT_EQ(xovtest::write_fits(dir.file("cut.fits"), {{200, 150, SHORT_IMG, cards, [](int i, int j) { return 1000 + i + j; }}}), 0);
        const auto r = run_xov(dir, "rdis 1 cut\nset display ds9\nrdap 1 run\n%cp saoimage1.reg ds9.reg\nset display sao\nrdap 1 run\n"
                                    "%cp saoimage1.reg sao.reg\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const auto ds9 = lines_of(dir, "ds9.reg"), sao = lines_of(dir, "sao.reg");
        ASSERT_GE(ds9.size(), 5u) << r.output;
        ASSERT_GE(sao.size(), 5u) << r.output;
        EXPECT_EQ(ds9[3] == "image", cut) << ds9[3];
        EXPECT_EQ(std::count(ds9.begin(), ds9.end(), std::string("image")), cut ? 1 : 0);
        EXPECT_EQ(std::count(sao.begin(), sao.end(), std::string("image")), 0);
        EXPECT_EQ(sao[3].substr(0, 1), "-") << sao[3];
    }
}


TEST(PhmOverlayCommands, C2PlotOfAMissingFileSaysSo) {
    // A missing file named on the command line: a line naming it, and the
    // next script line runs as a command.  Typed at the prompt: the line,
    // and the name is asked again (a blank answer gives up).
    struct Case {
        std::string script;
        bool plotted;
    };
    const Case cases[] = {
        {"ppc2 1 nosuch\nset ipgdate 0\n", false},
        {"ppc2 1\nnosuch\n\nset ipgdate 0\n", false},
        {"ppc2 1\nnosuch\nrun\n\nset ipgdate 0\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        write_run(dir, "run.phm", 3);
        ASSERT_EQ(xovtest::write_fits(dir.file("fld.fits"), {{200, 150, SHORT_IMG, {}, [](int i, int j) { return 1000 + i + j; }}}),
                  0);
        dir.write("keys.txt", "0 0 q\n");
        const auto r = run_xov(dir, "rdis 1 fld\n" + c.script + "stop\n",
                               {"XOV_CURSOR_SCRIPT=" + dir.file("keys.txt"), "XOV_PLOT_LOG=" + dir.file("plot.log")});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("  +++ nosuch.phm           does not exist ++++\n"), std::string::npos) << r.output;
        // The setting ran as a command, and "stop" after it.
        EXPECT_NE(r.output.find(" ipgdate = 0 switch to print date on hardcopy graph"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("...Exit xov"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(" **** Invalid command ****"), std::string::npos) << r.output;
        EXPECT_EQ(dir.exists("plot.log") && !lines_of(dir, "plot.log").empty(), c.plotted) << r.output;
    }
}

TEST(PhmOverlayCommands, C2PlotEditing) {
    TempDir dir;
    write_run(dir, "run.phm", 3);
    std::filesystem::create_directory(dir.path() / "bin");
    dir.write_executable("bin/saoimage", "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\necho \"$last\" >> sao.log\n");
    xovtest::write_wait_script(dir);
    ASSERT_EQ(xovtest::write_fits(dir.file("fld.fits"), {{200, 150, SHORT_IMG, {}, [](int i, int j) { return 1000 + i + j; }}}), 0);
    dir.write("xovobj99.fits", "the user's own file\n");
    // Object 7 at magnitude -7, C2 -0.4; object 3 at -11, 0.02.
    dir.write("keys.txt",
              "-10 0 S\n"
              "-7 -0.4 3\n"
              "-7.01 -0.395 a\n"
              "-11 0.02 t\n"
              "-11 0.02 d\n"
              "-7 -0.4 d\n"
              "0 0 w\n");
    const auto r = run_xov(dir,
                           "rdis 1 fld\n"
                           "ppc2 1 run\n"
                           "5\n"
                           "fix1\n"
                           "%sh wait.sh sao.log 2\n"
                           "stop\n",
                           {"PATH=" + dir.file("bin"), "XOV_CURSOR_SCRIPT=" + dir.file("keys.txt"),
                            "XOV_PLOT_LOG=" + dir.file("plot.log")});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"    .... classification editing commands     t - show info on marked object.",
                                   " ... obj#    7 @rmag,c2    -7.00  -0.40",
                                   "   Enter new IDS aperture number [  0[:  ... obj#    3 @rmag,c2   -11.00   0.02",
                                   "        @I,J:    60    45  cl: 0", " ... obj#    3 @rmag,c2   -11.00   0.02",
                                   "        @I,J:    60    45  cl: 0", " ... obj#    7 @rmag,c2    -7.00  -0.40",
                                   "        @I,J:   140   105  cl: 1"}))
        << r.output;
    const auto log = lines_of(dir, "plot.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), "pgpt1 -7.0 -0.4 12"), 1) << dir.read("plot.log");
    EXPECT_EQ(lines_of(dir, "fix1.fix"), (std::vector<std::string>{"# hdr fix file for           fix1",
                                                                   "    7  3 -99       140   105",
                                                                   "    7  1   5       140   105"}));
    // The two starts run in the background: their lines may come in either
    // order.
    std::vector<std::string> shown = lines_of(dir, "sao.log");
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"xovobj3.fits", "xovobj7.fits"}));
    EXPECT_FALSE(dir.exists("xovobj3.fits"));
    EXPECT_FALSE(dir.exists("xovobj7.fits"));
    EXPECT_EQ(dir.read("xovobj99.fits"), "the user's own file\n");
}

}  // namespace

// Showing frames and disk pictures in the outside viewers through the real
// program: the display program of XOV_DS is a logging script, ds9 and
// saoimage are logging stand-ins first on PATH.  Each stand-in appends one
// line per start: its arguments in brackets and, for the SAO family, the
// first two bytes of the picture's data unit.  The launches run in the
// background, so each script waits (time-bounded) for the log lines it
// expects before it goes on.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kNi = 40, kNj = 30;

// The source picture: a gentle slope around 1000 with small steps.
int sky(int i, int j) { return 1000 + 3 * i + 5 * j + (i * 7 + j * 13) % 11; }

void executable(const TempDir& dir, const std::string& name, const std::string& text) {
    dir.write(name, text);
    ::chmod(dir.file(name).c_str(), 0755);
}

// The stand-ins, a waiting script and the source picture src.fits.
class Viewers {
public:
    Viewers() {
        ::unsetenv("XOV_DS");
        std::filesystem::create_directory(dir.path() / "bin");
        // One appended line per start, written at once so that lines never
        // mix.
        executable(dir, "dslog.sh", "#!/bin/sh\nline=$(printf '[%s]' \"$@\")\necho \"$line\" >> ds.log\n");
        const std::string sao = "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\n"
                                "b=$(od -An -tx1 -j2880 -N2 \"$last\" | tr -d ' \\n')\n"
                                "line=\"$(basename \"$0\") $(printf '[%s]' \"$@\") $b\"\n"
                                "echo \"$line\" >> sao.log\n";
        executable(dir, "bin/ds9", sao);
        executable(dir, "bin/saoimage", sao);
        executable(dir, "wait.sh",
                   "#!/bin/sh\ni=0\nwhile [ $i -lt 300 ]; do\n"
                   "  if [ -f \"$1\" ] && [ \"$(wc -l < \"$1\")\" -ge \"$2\" ]; then exit 0; fi\n"
                   "  sleep 0.1; i=$((i+1))\ndone\nexit 1\n");
        EXPECT_EQ(xovtest::write_fits(dir.file("src.fits"), {{kNi, kNj, SHORT_IMG, {}, sky}}), 0);
    }
    XovRun run(const std::string& script, bool with_ds = true) const {
        std::vector<std::string> env = {"PATH=" + dir.file("bin")};
        if (with_ds) env.push_back("XOV_DS=" + dir.file("dslog.sh"));
        return run_xov(dir, "set splot /xwin\n" + script + "stop\n", env);
    }
    std::vector<std::string> log(const std::string& name) const {
        return dir.exists(name) ? xovtest::split_lines(dir.read(name)) : std::vector<std::string>{};
    }
    TempDir dir;
};

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The command line as printed: program, a blank and the options in 70
// columns.
std::string shown(const std::string& program, const std::string& options) {
    std::string s = program + " " + options;
    s.resize(70, ' ');
    return s;
}

// The SAOimage command line as printed: " ..", the program in 18
// columns, two blanks and the options, in 70 columns.
std::string sao_shown(const std::string& options) {
    std::string s = " ..saoimage" + std::string(10, ' ') + "  " + options;
    s.resize(70, ' ');
    return s;
}

TEST(ViewerLaunch, CopyWhileUnchangedWriteAfterAnOperation) {
    Viewers v;
    const XovRun r = v.run("rdis 3 src\n"
                           "ds 3 100 900\n%sh wait.sh ds.log 1\n%cp xovtemp3.fits copy1.fits\n"
                           "r180 3\n"
                           "ds 3 100 900\n%sh wait.sh ds.log 2\n%cp xovtemp3.fits written.fits\n"
                           "dsd 3 100 900\n%sh wait.sh ds.log 3\n%cp xovtemp3.fits copy2.fits\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" -- copying temporary fitsfile from original..", "  ... No position file attached ",
                                   " -- writing temporary fitsfile..... ", "  ... No position file attached ",
                                   " -- copying temporary fitsfile from original.."}));
    const std::string src = v.dir.read("src.fits");
    EXPECT_EQ(v.dir.read("copy1.fits"), src);
    EXPECT_EQ(v.dir.read("copy2.fits"), src);
    // Written: 16 bits, standard FITS, the turned frame's values.
    EXPECT_TRUE(xovtest::verified(v.dir.file("written.fits")));
    const xovtest::FitsRead w = xovtest::read_fits(v.dir.file("written.fits"));
    ASSERT_EQ(w.status, 0);
    EXPECT_EQ(w.bitpix, 16);
    ASSERT_EQ(w.pix.size(), static_cast<std::size_t>(kNi * kNj));
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i)
            ASSERT_EQ(w.pix[static_cast<std::size_t>((j - 1) * kNi + i - 1)], sky(kNi + 1 - i, kNj + 1 - j)) << i << " " << j;
    // The program leaves its temporary pictures behind it at exit.
    EXPECT_FALSE(v.dir.exists("xovtemp3.fits"));
}

TEST(ViewerLaunch, WrittenWithTheWorkingScale) {
    Viewers v;
    // Values stored as (v - 100) / 2 in the file; read back they are v.
    auto scaled = [](int i, int j) { return 100 + 2 * (i * 37 - j * 11); };
    ASSERT_EQ(xovtest::write_fits(v.dir.file("sc.fits"), {{12, 9, SHORT_IMG, {"BSCALE = 2", "BZERO = 100"}, scaled, true}}), 0);
    const XovRun r = v.run("rdis 2 sc\nr180 2\nds 2 1 2\n%sh wait.sh ds.log 1\n%cp xovtemp2.fits w.fits\n");
    EXPECT_TRUE(in_order(r.lines, {" -- writing temporary fitsfile..... "}));
    EXPECT_TRUE(xovtest::verified(v.dir.file("w.fits")));
    const xovtest::FitsRead w = xovtest::read_fits(v.dir.file("w.fits"));
    EXPECT_EQ(w.bitpix, 16);
    EXPECT_EQ(std::stof(w.keys.at("BSCALE")), 2.0f);
    EXPECT_EQ(std::stof(w.keys.at("BZERO")), 100.0f);
    ASSERT_EQ(w.pix.size(), 108u);
    EXPECT_EQ(w.pix[0], scaled(12, 9));
    EXPECT_EQ(w.pix[107], scaled(1, 1));
}

TEST(ViewerLaunch, ChipAndMissingSourceAreWritten) {
    Viewers v;
    // A chip of a file with two extensions (no NEXTEND card in the
    // primary header): never copied, even by "dsd".
    ASSERT_EQ(xovtest::write_fits(v.dir.file("mef.fits"),
                                  {{0, 0, SHORT_IMG, {}}, {8, 6, SHORT_IMG, {}, [](int i, int j) { return i + 10 * j; }},
                                   {8, 6, SHORT_IMG, {}, [](int i, int j) { return 500 + i + 10 * j; }}}),
              0);
    const XovRun r = v.run("rdis 1 mef^2\ndsd 1 1 9\n%sh wait.sh ds.log 1\n%cp xovtemp1.fits chip.fits\n"
                           "rdis 2 src\n%rm src.fits\nds 2 1 9\n%sh wait.sh ds.log 2\n%cp xovtemp2.fits gone.fits\n");
    EXPECT_TRUE(in_order(r.lines, {" -- writing temporary fitsfile..... ", " -- copying temporary fitsfile from original..",
                                   "  +++ can't find it....", " -- writing temporary fitsfile..... "}));
    const xovtest::FitsRead chip = xovtest::read_fits(v.dir.file("chip.fits"));
    ASSERT_EQ(chip.pix.size(), 48u);
    EXPECT_EQ(chip.pix[0], 511);
    EXPECT_TRUE(xovtest::verified(v.dir.file("chip.fits")));
    const xovtest::FitsRead gone = xovtest::read_fits(v.dir.file("gone.fits"));
    ASSERT_EQ(gone.pix.size(), static_cast<std::size_t>(kNi * kNj));
    EXPECT_EQ(gone.pix[5], sky(6, 1));
}

TEST(ViewerLaunch, LimitsTypedOrFromTheSky) {
    Viewers v;
    const XovRun r = v.run("rdis 1 src\n"
                           "ds 1 100 900\n%sh wait.sh ds.log 1\n"
                           "ds 1 0 900\n%sh wait.sh ds.log 2\n"
                           "ds 1\n%sh wait.sh ds.log 3\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string prog = v.dir.file("dslog.sh");
    const int typed = xovtest::find_out(r.lines, shown(prog, " -yflip  -zlow 100 -zhigh 900 -color 1  xovtemp1.fits"));
    const int zero = xovtest::find_out(r.lines, shown(prog, " -yflip  -zlow 0 -zhigh 900 -color 1  xovtemp1.fits"));
    ASSERT_GE(typed, 0) << r.output;
    ASSERT_GT(zero, typed) << r.output;
    // Only two zero limits measure the sky: its one line, then the limits.
    std::vector<int> sky_lines;
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        if (r.lines[k].find("  Sky from") != std::string::npos) sky_lines.push_back(static_cast<int>(k));
    ASSERT_EQ(sky_lines.size(), 1u) << r.output;
    EXPECT_GT(sky_lines[0], zero);
    const std::string& dl = r.lines.at(static_cast<std::size_t>(sky_lines[0] + 1));
    ASSERT_EQ(dl.rfind(" default lower and upper limits (-2.5, + 25.0 sig):", 0), 0u) << r.output;
    const int lo = std::stoi(dl.substr(dl.size() - 12, 6)), hi = std::stoi(dl.substr(dl.size() - 6));
    EXPECT_LT(lo, hi);
    const std::string opts = " -yflip  -zlow " + std::to_string(lo) + " -zhigh " + std::to_string(hi) + " -color 1  xovtemp1.fits";
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(sky_lines[0] + 2)), shown(prog, opts));
    const auto log = v.log("ds.log");
    EXPECT_TRUE(has(log, "[-yflip][-zlow][100][-zhigh][900][-color][1][xovtemp1.fits]")) << xovtest::joined(log);
    EXPECT_TRUE(has(log, "[-yflip][-zlow][0][-zhigh][900][-color][1][xovtemp1.fits]")) << xovtest::joined(log);
    EXPECT_TRUE(has(log, "[-yflip][-zlow][" + std::to_string(lo) + "][-zhigh][" + std::to_string(hi) +
                             "][-color][1][xovtemp1.fits]"))
        << xovtest::joined(log);
}

TEST(ViewerLaunch, DiskPictureByNameAsksTheLimits) {
    Viewers v;
    ASSERT_EQ(xovtest::write_fits(v.dir.file("myimage.fits"), {{5, 4, SHORT_IMG, {}, [](int i, int j) { return i * j; }}}), 0);
    // "ds" with a word for a frame shows the disk file as "dds" does; the
    // limits prompt offers the last answer.
    const XovRun r = v.run("dds myimage\n10 20\n%sh wait.sh ds.log 1\n"
                           "ds myimage\n\n%sh wait.sh ds.log 2\n"
                           "dds nothere\n"
                           "dds myimage 5 7\n%sh wait.sh ds.log 3\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string prog = v.dir.file("dslog.sh");
    const std::string limits = "  Enter lower and upper limits: ";
    EXPECT_TRUE(in_order(r.lines, {limits + shown(prog, " -yflip  -zlow 10 -zhigh 20 -color 1  myimage.fits"),
                                   limits + shown(prog, " -yflip  -zlow 10 -zhigh 20 -color 1  myimage.fits"),
                                   "   *** file: nothere.fits             does not exist ***",
                                   shown(prog, " -yflip  -zlow 5 -zhigh 7 -color 1  myimage.fits")}));
    EXPECT_EQ(r.output.find("xovtemp"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("  Sky from"), std::string::npos) << r.output;
    const auto log = v.log("ds.log");
    ASSERT_EQ(log.size(), 3u) << xovtest::joined(log);
    EXPECT_EQ(log[0], "[-yflip][-zlow][10][-zhigh][20][-color][1][myimage.fits]");
    EXPECT_EQ(log[1], "[-yflip][-zlow][10][-zhigh][20][-color][1][myimage.fits]");
    EXPECT_EQ(log[2], "[-yflip][-zlow][5][-zhigh][7][-color][1][myimage.fits]");
}

TEST(ViewerLaunch, KeywordDialectAndNoProgramWithoutXovDs) {
    Viewers v;
    // Were the line run without a program, the shell would look for the
    // picture file itself as a command: a stand-in of that name logs it.
    executable(v.dir, "bin/xovtemp1.fits", "#!/bin/sh\necho started >> unset.log\n");
    const XovRun r = v.run("set splot /ps\nset iorient 0\nrdis 1 src\ndsl 1 100 900\nsao 1\n%sh wait.sh sao.log 1\n",
                           false);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {shown("", "xovtemp1.fits xyflip 1 xflip 1 yflip 0 zmin 100 zmax 900 color 1  log_scale 1")}));
    EXPECT_EQ(v.log("sao.log").size(), 1u);
    EXPECT_FALSE(v.dir.exists("unset.log"));
    EXPECT_EQ(r.output.find("sh: "), std::string::npos) << r.output;
    // With the program set, it receives exactly the option words.
    const XovRun r2 = v.run("set splot /ps\nset iorient 0\nrdis 1 src\ndsl 1 100 900\n%sh wait.sh ds.log 1\n"
                            "set iorient 1\nds 1 100 900\n%sh wait.sh ds.log 2\n");
    const auto log = v.log("ds.log");
    ASSERT_EQ(log.size(), 2u) << r2.output;
    EXPECT_EQ(log[0], "[xovtemp1.fits][xyflip][1][xflip][1][yflip][0][zmin][100][zmax][900][color][1][log_scale][1]");
    EXPECT_EQ(log[1], "[xovtemp1.fits][xyflip][0][xflip][0][yflip][1][zmin][100][zmax][900][color][1]");
}

TEST(ViewerLaunch, SaoFamily) {
    Viewers v;
    v.dir.write("star.pos", "     2 two stars\n"
                            "      3     4    0      403      1\n"
                            "     10    12    0     1210      2\n");
    const XovRun r = v.run("rdis 1 src\nrdis 2 src\nrdis 3 src\nrpof 1 star\nrpof 2 star\n"
                           "sao 1 100 900\n%sh wait.sh sao.log 1\n"
                           "r180 1\nsaol 1 100 900\n%sh wait.sh sao.log 2\n"
                           "set display saoimage\n"
                           "sao 2 100 900\n%sh wait.sh sao.log 3\n"
                           "r180 3\nsaol 3 100 900\n%sh wait.sh sao.log 4\n"
                           "%ls saoimage*.reg > regs.txt\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string lin = " -v -linear -ll -geometry 100x190+0+0 -min 100 -max 900 xovtemp2.fits";
    EXPECT_TRUE(in_order(r.lines, {" -- copying temporary fitsfile from original..",
                                   " ... posfil written out as: saoimage1.reg       ", " ds9",
                                   " -- writing temporary fitsfile..... ",
                                   " ... posfil written out as: saoimage1.reg       ", " ds9",
                                   " -- copying temporary fitsfile from original..",
                                   " ... posfil written out as: saoimage2.reg       ", " saoimage", sao_shown(lin),
                                   " -- writing temporary fitsfile..... ", "  ... No position file attached ",
                                   " saoimage", sao_shown(" -v -log -ll  -min 100 -max 900 xovtemp3.fits")}));
    // The program deletes them at its end: the listing made before.
    const std::string regs = v.dir.read("regs.txt");
    EXPECT_NE(regs.find("saoimage2.reg\n"), std::string::npos) << regs;
    EXPECT_EQ(regs.find("saoimage3"), std::string::npos) << regs;
    // Pixel (1,1): the source's, or after the half turn the last one.
    auto hex = [](int value) {
        char b[8];
        std::snprintf(b, sizeof b, "%04x", value);
        return std::string(b);
    };
    auto swapped = [&](int value) { return hex(value).substr(2) + hex(value).substr(0, 2); };
    const auto log = v.log("sao.log");
    ASSERT_EQ(log.size(), 4u) << xovtest::joined(log);
    EXPECT_EQ(log[0], "ds9 [xovtemp1.fits] " + hex(sky(1, 1)));
    EXPECT_EQ(log[1], "ds9 [xovtemp1.fits] " + hex(sky(kNi, kNj)));
    // SAOimage: options word by word, the picture in the machine's order.
    EXPECT_EQ(log[2], "saoimage [-v][-linear][-ll][-geometry][100x190+0+0][-min][100][-max][900][xovtemp2.fits] " +
                          hex(sky(1, 1)));
    EXPECT_EQ(log[3], "saoimage [-v][-log][-ll][-min][100][-max][900][xovtemp3.fits] " + swapped(sky(kNi, kNj)));
}

TEST(ViewerLaunch, EmptyListHasNoRegionFile) {
    Viewers v;
    const XovRun r = v.run("rdis 1 src\nsao 1 1 2\n%sh wait.sh sao.log 1\n%ls > files.txt\n");
    EXPECT_TRUE(in_order(r.lines, {" -- copying temporary fitsfile from original..", "  ... No position file attached ", " ds9"}));
    EXPECT_EQ(v.dir.read("files.txt").find(".reg"), std::string::npos) << v.dir.read("files.txt");
}

// Orientations 2 and 3 start the display program at zoom 2 and 3, whether
// typed with "set" or kept in xovarm.dat from an earlier run.
TEST(ViewerLaunch, ZoomOrientationsFromSetAndFromTheParameterFile) {
    Viewers v;
    // A first run writes the parameter file; its orientation record then
    // holds 2.
    (void)v.run("");
    ASSERT_TRUE(v.dir.exists("xovarm.dat"));
    std::string parms;
    for (const std::string& l : xovtest::split_lines(v.dir.read("xovarm.dat")))
        parms += (l.find("/  iorientation") != std::string::npos ? " 2   /  iorientation" : l) + "\n";
    v.dir.write("xovarm.dat", parms);
    const XovRun r = v.run("rdis 1 src\nds 1 100 900\n%sh wait.sh ds.log 1\n"
                           "set iorient 3\nds 1 100 900\n%sh wait.sh ds.log 2\n"
                           "set iorient 2\nds 1 100 900\n%sh wait.sh ds.log 3\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("iorient takes"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("xovarm.dat: iorient"), std::string::npos) << r.output;
    const std::string prog = v.dir.file("dslog.sh");
    EXPECT_TRUE(in_order(r.lines, {shown(prog, "  -xyflip  -color 1  -zoom 2 xovtemp1.fits 100 900"),
                                   shown(prog, "  -xyflip  -color 1  -zoom 3 xovtemp1.fits 100 900"),
                                   shown(prog, "  -xyflip  -color 1  -zoom 2 xovtemp1.fits 100 900")}))
        << r.output;
    const auto log = v.log("ds.log");
    ASSERT_EQ(log.size(), 3u) << r.output;
    EXPECT_EQ(log[0], "[-xyflip][-color][1][-zoom][2][xovtemp1.fits][100][900]");
    EXPECT_EQ(log[1], "[-xyflip][-color][1][-zoom][3][xovtemp1.fits][100][900]");
    EXPECT_EQ(log[2], "[-xyflip][-color][1][-zoom][2][xovtemp1.fits][100][900]");
}

}  // namespace

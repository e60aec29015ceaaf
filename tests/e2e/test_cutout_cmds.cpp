// Object locations, object and spectrum cut-outs, slit regions and the
// bad-pixel macros from regions through the real program.  SAOimage is a
// logging stand-in first on PATH and the XOV_DS program a logging script;
// each appends one line of its arguments per start.  The starts run in the
// background, so a script waits (time-bounded) for the log lines it
// expects before it looks at the files.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

class Viewers {
public:
    Viewers() {
        ::unsetenv("XOV_DS");
        std::filesystem::create_directory(dir.path() / "bin");
        const std::string logger = "#!/bin/sh\nline=$(printf '[%s]' \"$@\")\necho \"$line\" >> ";
        dir.write_executable("dslog.sh", logger + "ds.log\n");
        dir.write_executable("bin/saoimage", logger + "sao.log\n");
        xovtest::write_wait_script(dir);
    }
    XovRun run(const std::string& script, bool with_ds = true) const {
        std::vector<std::string> env = {"PATH=" + dir.file("bin")};
        if (with_ds) env.push_back("XOV_DS=" + dir.file("dslog.sh"));
        return run_xov(dir, "set splot /xwin\n" + script, env);
    }
    std::vector<std::string> lines(const std::string& name) const {
        return dir.exists(name) ? xovtest::split_lines(dir.read(name)) : std::vector<std::string>{};
    }
    // A picture file of ni x nj 16-bit values.
    void picture(const std::string& name, int ni, int nj, const std::function<int(int, int)>& v,
                 const std::vector<std::string>& cards = {}) const {
        ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{ni, nj, SHORT_IMG, cards, v}}), 0);
    }
    // A position file of the given (I, J) in J order.
    void positions(const std::string& name, const std::vector<std::pair<int, int>>& ij) const {
        std::string s = std::string(6 - std::to_string(ij.size()).size(), ' ') + std::to_string(ij.size()) + " objects\n";
        char buf[64];
        for (std::size_t k = 0; k < ij.size(); ++k) {
            std::snprintf(buf, sizeof buf, "%7d%6d%5d%9d%7d\n", ij[k].first, ij[k].second, 0, 100, static_cast<int>(k + 1));
            s += buf;
        }
        dir.write(name + ".pos", s);
    }
    TempDir dir;
};

// The value text of a FITS card without its quotes and trailing blanks.
std::string text_value(const std::string& v) {
    std::string s = v;
    if (s.size() >= 2 && s.front() == '\'') s = s.substr(1, s.rfind('\'') - 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Index of the first line that holds `text`, or -1.
int find_part(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(text) != std::string::npos) return static_cast<int>(k);
    return -1;
}

int gentle(int i, int j) { return 1000 + 3 * i + 5 * j + (i * 7 + j * 13) % 11; }

TEST(Lcob, OneObjectAndAnMfoList) {
    Viewers v;
    v.picture("src", 40, 30, gentle);
    v.positions("star", {{3, 2}, {5, 4}, {7, 6}, {9, 8}, {21, 20}, {11, 22}, {12, 24}, {13, 26}});
    v.dir.write("xovtemp1.COO", " 999  999\n");
    const XovRun r = v.run("rdis 1 src\nrpof 1 star\n"
                           "lcob 1 5\n%cp xovtemp1.COO one.txt\n"
                           "lcob 1\n0 3 5-7 9\n%cp xovtemp1.COO four.txt\n"
                           "lcob 3 2\n1\n%cp xovtemp1.COO two.txt\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(v.dir.read("one.txt"), "  21   20\n");
    EXPECT_EQ(v.dir.read("four.txt"), "   7    6\n  21   20\n  11   22\n  12   24\n");
    EXPECT_EQ(v.dir.read("two.txt"), "   5    4\n");
    EXPECT_TRUE(in_order(r.lines, {"  Obj#    5 @ I:   21 J:   20", "  ... .COO file cleared",
                                   "  (warning: ++ current .COO file will be erased++)",
                                   "      Enter object #s to be located (mfo format):     0   3   5   6   7   9",
                                   "  +++ object number must be 1 or more +++ ",
                                   "  Obj#    3 @ I:    7 J:    6", "  Obj#    5 @ I:   21 J:   20",
                                   "  Obj#    6 @ I:   11 J:   22", "  Obj#    7 @ I:   12 J:   24",
                                   "  +++ object number too large +++ ", "  ... .COO file cleared",
                                   "   +++ position file for fr# 3  not allowed",
                                   "  ....Enter frame number...:   Obj#    2 @ I:    5 J:    4"}))
        << r.output;
}

int big(int i, int j) { return 100 + (i * 3 + j * 7) % 5000; }

// The saoimage options of an object cut-out: the window, the limits from
// the sky and the file; the limits as logged are passed back.
bool sao_options(const std::string& line, const std::string& geometry, const std::string& file) {
    const std::string head = "[-v][-linear][-ll][-geometry][" + geometry + "][-min][";
    const std::string tail = "][" + file + "]";
    return line.rfind(head, 0) == 0 && line.size() > tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0 && line.find("][-max][") != std::string::npos;
}

TEST(Dsob, CutoutsOfALargeFrameAtItsEdge) {
    Viewers v;
    v.picture("big", 2048, 4096, big);
    v.positions("objs", {{50, 1500}, {1000, 2000}});
    const XovRun r = v.run("rdis 1 big\nrpof 1 objs\n"
                           "dsob 1 2\n%sh wait.sh sao.log 1\n%cp xovobj2.fits c2.fits\n"
                           "dsob 1 1\n%sh wait.sh sao.log 2\n%cp xovobj1.fits c1.fits\n%ls xovobj* > ls.txt\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ...object #    2 @I/x: 1000 J/y: 2000     (size: 321 321)",
                                   "  ...object #    1 @I/x:   50 J/y: 1500     (size: 321 101)"}))
        << r.output;
    // The limits come from the sky but are not shown.
    EXPECT_EQ(find_part(r.lines, " default lower and upper limits"), -1) << r.output;
    const auto log = v.lines("sao.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(sao_options(log[0], "321x481+0+0", "xovobj2.fits")) << log[0];
    EXPECT_TRUE(sao_options(log[1], "101x481+0+0", "xovobj1.fits")) << log[1];
    // The first cut-out goes when the next command starts; the last one at
    // exit.
    EXPECT_EQ(v.dir.read("ls.txt"), "xovobj1.fits\n");
    EXPECT_FALSE(v.dir.exists("xovobj1.fits"));

    struct Want {
        const char* file;
        int nx, ny, x0, y0;
    };
    for (const Want& w : {Want{"c2.fits", 321, 321, 840, 1840}, Want{"c1.fits", 101, 321, 1, 1340}}) {
        EXPECT_TRUE(xovtest::verified(v.dir.file(w.file)));
        const xovtest::FitsRead c = xovtest::read_fits(v.dir.file(w.file));
        ASSERT_EQ(c.status, 0) << w.file;
        EXPECT_EQ(c.bitpix, 16);
        ASSERT_EQ(c.n1, w.nx) << w.file;
        ASSERT_EQ(c.n2, w.ny) << w.file;
        EXPECT_EQ(text_value(c.keys.at("OBJECT")), " cutout image big") << w.file;
        for (int j = 1; j <= w.ny; ++j)
            for (int i = 1; i <= w.nx; ++i)
                ASSERT_EQ(c.pix[static_cast<std::size_t>((j - 1) * w.nx + i - 1)], big(w.x0 + i - 1, w.y0 + j - 1))
                    << w.file << " " << i << " " << j;
    }
}

int small(int i, int j) { return 500 + i + 300 * (j % 7); }

TEST(Dsob, SmallPictureAndTheObjectLoop) {
    Viewers v;
    v.picture("small", 200, 200, small);
    // Object 2 is so close to the low edges that its window, centred one
    // pixel beyond it, would reach past the far edges of the picture.
    v.positions("objs", {{20, 30}, {150, 120}});
    const XovRun r = v.run("rdis 1 small\nrpof 1 objs\n"
                           "dsob 1 2\n%sh wait.sh sao.log 1\n%cp xovobj2.fits whole.fits\n"
                           "dsob 1 9\n-1\n1\n0\n%sh wait.sh sao.log 2\n%ls xovobj* > ls.txt\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The window is the whole picture: nothing outside it is read.
    const xovtest::FitsRead w = xovtest::read_fits(v.dir.file("whole.fits"));
    ASSERT_EQ(w.status, 0);
    ASSERT_EQ(w.n1, 200);
    ASSERT_EQ(w.n2, 200);
    for (int j = 1; j <= 200; ++j)
        for (int i = 1; i <= 200; ++i) ASSERT_EQ(w.pix[static_cast<std::size_t>((j - 1) * 200 + i - 1)], small(i, j));
    EXPECT_TRUE(xovtest::verified(v.dir.file("whole.fits")));
    EXPECT_TRUE(in_order(r.lines, {"  ...object #    2 @I/x:  150 J/y:  120     (size: 200 200)",
                                   "  +++ object number too large +++ ",
                                   "  Enter object number [    0]:   +++ object number must be 1 or more +++ ",
                                   "  Enter object number [    0]:   ...object #    1 @I/x:   20 J/y:   30     (size:  61  41)",
                                   "  Enter object number [    1]: "}))
        << r.output;
    // 0 ends the loop and deletes the cut-out of the command before
    // (object 2); the loop's own cut-out stays.
    EXPECT_EQ(v.dir.read("ls.txt"), "xovobj1.fits\n");

    // The loop ended by the end of the input: its last cut-out is the one
    // the program deletes at exit.
    Viewers v2;
    v2.picture("small", 200, 200, small);
    v2.positions("objs", {{20, 30}, {150, 120}});
    const XovRun r2 = v2.run("rdis 1 small\nrpof 1 objs\ndsob 1\n2\n");
    EXPECT_TRUE(in_order(r2.lines, {"  Enter object number [    0]:   ...object #    2 @I/x:  150 J/y:  120     (size: 200 200)"}))
        << r2.output;
    EXPECT_NE(find_part(r2.lines, "  ...Exit xov:"), -1) << r2.output;
    EXPECT_FALSE(v2.dir.exists("xovobj2.fits"));
}

// A slit file: shift 10 and length 2000 on line 1; a 300-pixel slit and a
// narrow one.
void slit_file(const Viewers& v) {
    v.dir.write("slits.axf", std::string(66, ' ') + "    10  2000\n"
                                 "header line\n"
                                 "1 200 750 -150 150 0 20.5\n"
                                 "2 100 300 -5 5 0 19.25\n");
}

int spec(int i, int j) { return 200 + (i * 5 + j * 3) % 400; }

TEST(Dssp, SpectraShownOneByOneAndDeleted) {
    Viewers v;
    v.picture("spec", 400, 1500, spec);
    slit_file(v);
    const XovRun r = v.run("rdis 1 spec\n"
                           "dssp 1\nslits\n\n1\n5\n-1\n2\n0\n%sh wait.sh ds.log 2\n%ls mospec* > ls.txt\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const int lim = find_part(r.lines, " default lower and upper limits (-2.5, + 25.0 sig):");
    ASSERT_GE(lim, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  Enter spectrum number (0=q, -'ve=new fr):   ... spectrum #  1 @ I/x:  200.00 J/y:  750.00 20.50 mag",
                                   "  Enter spectrum number (0=q, -'ve=new fr):   +++ spectrum number too large +++ ",
                                   "  Enter spectrum number (0=q, -'ve=new fr):    ... displaying spectra from frame 1",
                                   "  Enter spectrum number (0=q, -'ve=new fr):   ... spectrum #  2 @ I/x:  100.00 J/y:  300.00 19.25 mag"}))
        << r.output;
    const std::string& dl = r.lines[static_cast<std::size_t>(lim)];
    const std::string limits = dl.substr(dl.size() - 12);
    const std::string lo = std::to_string(std::stoi(limits.substr(0, 6))), hi = std::to_string(std::stoi(limits.substr(6)));
    // The two starts run in the background: their lines may come in
    // either order.
    auto log = v.lines("ds.log");
    std::sort(log.begin(), log.end());
    ASSERT_EQ(log.size(), 2u) << r.output;
    EXPECT_EQ(log[0], "[-yflip][-zlow][" + lo + "][-zhigh][" + hi + "][-color][1][mospec1.fits]");
    EXPECT_EQ(log[1], "[-yflip][-zlow][" + lo + "][-zhigh][" + hi + "][-color][1][mospec2.fits]");
    // Every spectrum cut-out is gone when the command ends.
    EXPECT_EQ(v.dir.read("ls.txt"), "");
}

TEST(Dssp, NothingStartedWithoutXovDs) {
    Viewers v;
    v.picture("spec", 400, 1500, spec);
    slit_file(v);
    // Were the options run as a command, the shell would start the first
    // option word: a stand-in of that name logs it.
    v.dir.write_executable("bin/-yflip", "#!/bin/sh\necho started >> unset.log\n");
    const XovRun r = v.run("rdis 1 spec\ndssp 1\nslits.axf\n2.5\n1\n0\n%ls mospec* > ls.txt\n%sleep 0.3\nstop\n", false);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(find_part(r.lines, "  Enter x shift [    0.0]:   Sky from 10 rows:"), -1) << r.output;
    EXPECT_NE(find_part(r.lines, "  ... spectrum #  1 @ I/x:  200.00"), -1) << r.output;
    EXPECT_FALSE(v.dir.exists("unset.log"));
    EXPECT_FALSE(v.dir.exists("ds.log"));
    EXPECT_EQ(v.dir.read("ls.txt"), "");
}

// A .vorn slit line in its fixed columns.
std::string vorn_line(const std::string& x, const std::string& y, const std::string& len, const std::string& wid,
                      const std::string& flag) {
    std::string s(90, ' ');
    s.replace(0, 4, " MOS");
    s.replace(10, 6, x);
    s.replace(17, 6, y);
    s.replace(24, 6, len);
    s.replace(31, 5, wid);
    s.replace(42, 5, "   42");
    s.replace(69, 6, "  2150");
    s.replace(75, 2, flag);
    return s;
}

TEST(Dssl, SlitsAsRegionBoxes) {
    Viewers v;
    v.dir.write("mask1.vorn", "title line\n" + vorn_line("  5120", "  3005", "   800", "  120", " 1") + "\n" +
                                  vorn_line("  1000", "  2000", "   800", "   ab", " 1") + "\n" +
                                  vorn_line(" 100.0", "  50.0", "  10.5", " 2.00", "12") + "\n");
    std::filesystem::create_directories(v.dir.path() / "masks");
    std::filesystem::create_directories(v.dir.path() / "sub");
    v.dir.write("masks/m1", vorn_line("   300", "   400", "   500", "  100", " 0") + "\n");
    // A name with an extension of its own is opened as typed.
    v.dir.write("mask1.txt", vorn_line("   200", "   100", "   600", "  150", " 5") + "\n");
    // No slit lines: "MOS" in column 1 or in lower case only.
    v.dir.write("none.vorn", "MOS  5120  3005   800  120\n mos  5120  3005   800  120\n");
    v.picture("odd", 41, 30, gentle);
    // The program deletes the region files at exit: copies are kept.
    const XovRun r = v.run("dssl 1\nnothere\nmask1\n700 -20\n%cp saoimage1.reg one.reg\n"
                           "dssl 1\nsub/../masks/m1\n\n%cp saoimage1.reg two.reg\n%cp saoimage1.reg.B aside.reg\n"
                           "dssl 1\nmask1.txt\n100 5\n%cp saoimage1.reg txt.reg\n"
                           "dssl 1\nnone\n\n%cp saoimage1.reg none.reg\n"
                           "rdis 2 odd\nset iorient 0\ndssl 2\nmask1\n700 -20\n%cp saoimage2.reg three.reg\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  Enter vorn file name:   *** file nothere.vorn         does not exist **",
                                   "  Enter vorn file name:   1 MOS_SLIT( 512.0, 300.5,  8.00, 1.20)  xov#    42  mag:  21.50   1",
                                   "    +++ read error, line  3",
                                   "  2 MOS_SLIT( 100.0,  50.0, 10.50, 2.00)  xov#    42  mag:  21.50   *",
                                   "  Enter spectral length and shift in pixels [  700.    0.]:  ... slit file written out as: saoimage1.reg       ",
                                   "  number of slits 2",
                                   "  Enter vorn file name:   1 MOS_SLIT(  30.0,  40.0,  5.00, 1.00)  xov#    42  mag:  21.50   0",
                                   "  number of slits 1"}))
        << r.output;
    const std::vector<std::string> one = {"-BOX(  512.0,  300.5,  8.0,    1.2)", "BOX(  512.0,  280.5,  8.0,  700.0)",
                                          "-BOX(  100.0,   50.0, 10.5,    2.0)", "BOX(  100.0,   30.0, 10.5,  700.0)"};
    EXPECT_EQ(v.lines("one.reg"), one);
    // The earlier region file is moved aside.
    EXPECT_EQ(v.lines("aside.reg"), one);
    EXPECT_EQ(v.lines("two.reg"),
              (std::vector<std::string>{"-BOX(   30.0,   40.0,  5.0,    1.0)", "BOX(   30.0,   40.0,  5.0,  700.0)"}));
    EXPECT_EQ(v.lines("txt.reg"),
              (std::vector<std::string>{"-BOX(   20.0,   10.0,  6.0,    1.5)", "BOX(   20.0,   15.0,  6.0,  100.0)"}));
    EXPECT_TRUE(in_order(r.lines, {"  Enter vorn file name:   1 MOS_SLIT(  20.0,  10.0,  6.00, 1.50)  xov#    42  mag:  21.50   5",
                                   "  number of slits 1", "  number of slits 0"}))
        << r.output;
    EXPECT_TRUE(v.dir.exists("none.reg"));
    EXPECT_EQ(v.dir.read("none.reg"), "");
    // Orientation 0 on a picture of odd I and even J size.
    EXPECT_EQ(v.lines("three.reg"),
              (std::vector<std::string>{"-BOX(  510.5,  300.0,  8.0,    1.2)", "BOX(  510.5,  280.0,  8.0,  700.0)",
                                        "-BOX(   98.5,   49.5, 10.5,    2.0)", "BOX(   98.5,   29.5, 10.5,  700.0)"}));
}

// Success when the FITS file is an ni x nj mask that passes fitsverify and
// holds 1 exactly inside the box {i1, j1, i2, j2}.
::testing::AssertionResult box_mask(const Viewers& v, const std::string& file, int ni, int nj, std::array<int, 4> b) {
    if (!xovtest::verified(v.dir.file(file))) return ::testing::AssertionFailure() << file << " fails fitsverify";
    const xovtest::FitsRead m = xovtest::read_fits(v.dir.file(file));
    if (m.status != 0 || m.n1 != ni || m.n2 != nj)
        return ::testing::AssertionFailure() << file << ": status " << m.status << ", size " << m.n1 << " x " << m.n2;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const int want = i >= b[0] && i <= b[2] && j >= b[1] && j <= b[3] ? 1 : 0;
            if (m.pix[static_cast<std::size_t>((j - 1) * ni + i - 1)] != want)
                return ::testing::AssertionFailure() << file << ": pixel " << i << " " << j << " is not " << want;
        }
    return ::testing::AssertionSuccess();
}

// The lines of a macro of "crbp" with one comment, the frame, the size and
// the box lines.
std::vector<std::string> macro(const std::string& comment, const std::string& frame, const std::string& size,
                               const std::vector<std::string>& boxes) {
    std::vector<std::string> m = {"# " + comment, " crbp ", frame, size};
    m.insert(m.end(), boxes.begin(), boxes.end());
    m.push_back("");
    m.push_back("end");
    return m;
}

TEST(Saoc, BoxesIntoMacrosAndTheMaskFromThem) {
    Viewers v;
    v.dir.write("reg1.reg", "# Region file format\n# image: xovtemp1.fits\n BOX(100,200,10,20)\n-BOX(50,60,4,6)\n");
    v.dir.write("saocrbp1.macro", "old\n");
    const XovRun r = v.run("saoc\nreg1.reg\n2\n300 400\nyellow ones\nred ones\n"
                           "macr saocrbp1.macro\nwdis 2 mask\nmask\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The older macro is said to be moved aside once the new one is whole.
    EXPECT_TRUE(in_order(r.lines, {"  Enter sao region file name [saoimage.reg        ]:   Enter frame # for creating badpix map [ 1]:   Enter I,J size [    0    0]:   "
                                   "Enter comment for saocrbp1.macro (yellow marks):   Enter comment for saocrbp2.macro (red marks):  "
                                   "+++ file already exists, original moved to saocrbp1.macro.B",
                                   "  .. badpixel map saved in saocrbp1.macro ", "  .. badpixel map saved in saocrbp2.macro "}))
        << r.output;
    EXPECT_EQ(v.lines("saocrbp1.macro"), macro("yellow ones", " 2", "   300  400", {"b   95  190  105  210"}));
    EXPECT_EQ(v.lines("saocrbp2.macro"), macro("red ones", " 2", "   300  400", {"b   48   57   52   63"}));
    EXPECT_EQ(v.dir.read("saocrbp1.macro.B"), "old\n");
    // The macro replayed into "crbp": the box, and nothing else, is masked.
    EXPECT_TRUE(box_mask(v, "mask.fits", 300, 400, {95, 190, 105, 210})) << r.output;
}

TEST(Saoc, IncorrectFormatClosesTheMacroBegun) {
    Viewers v;
    v.picture("src", 40, 30, gentle);
    v.dir.write("saoimage.reg", " BOX(10,12,4,4)\n CIRCLE(10,10,5)\n-BOX(5,5,2,2)\n");
    // Frame 3 holds no picture: the size is asked.  The macro cut short is
    // replayed into "crbp" and ends there: the next command comes from the
    // input again.
    const XovRun r = v.run("rdis 1 src\nsaoc 1\n\n2\nfirst\n%cp saocrbp1.macro m1.txt\n"
                           "saoc 3\n\n2\n40 30\nsecond\n"
                           "macr saocrbp1.macro\nwdis 2 mask\nmask\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  Enter sao region file name [saoimage.reg        ]:   Enter frame # for creating badpix map [ 2]:  ... size assumed to be    40   30",
                                   "  Enter comment for saocrbp1.macro (yellow marks):      *** read error ***",
                                   "  *** incorrect format ***"}))
        << r.output;
    EXPECT_EQ(v.lines("m1.txt"), macro("first", " 2", "    40   30", {"b    8   10   12   14"}));
    EXPECT_GE(xovtest::find_end(r.lines, "   No size associated, enter I,J size [    0    0]:   Enter comment for saocrbp1.macro (yellow marks):      *** read error ***"), 0)
        << r.output;
    EXPECT_GE(xovtest::find_end(r.lines, " +++ file already exists, original moved to saocrbp1.macro.B"), 0) << r.output;
    EXPECT_EQ(v.lines("saocrbp1.macro"), macro("second", " 2", "    40   30", {"b    8   10   12   14"}));
    EXPECT_TRUE(box_mask(v, "mask.fits", 40, 30, {8, 10, 12, 14})) << r.output;
    EXPECT_FALSE(v.dir.exists("saocrbp2.macro"));
    EXPECT_EQ(find_part(r.lines, "badpixel map saved"), -1) << r.output;
}

// Every question answered with what it offers: the macro names a frame
// that "crbp" takes, and replayed it masks the drawn box in that frame.
// Frames that cannot hold the mask, and an empty size, are refused with a
// line and asked again.
TEST(Saoc, OfferedAnswersReplayIntoAMaskOfTheBox) {
    Viewers v;
    v.picture("src", 40, 30, gentle);
    v.dir.write("saoimage.reg", "# Region file format\n BOX(10,12,4,4)\n");
    const XovRun r = v.run("rdis 1 src\nsaoc 1\n\n\n\n"
                           "macr saocrbp1\nwdis 2 mask\nmask\n"
                           "saoc\n\n0\n5\n\n\n0 0\n20 10\n\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  Enter sao region file name [saoimage.reg        ]:   Enter frame # for creating badpix map [ 2]:  ... size assumed to be    40   30",
                                   "  Enter comment for saocrbp1.macro (yellow marks):   .. badpixel map saved in saocrbp1.macro "}))
        << r.output;
    EXPECT_EQ(r.output.find("FRAME NUMBER MUST"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("input ERROR"), std::string::npos) << r.output;
    EXPECT_TRUE(box_mask(v, "mask.fits", 40, 30, {8, 10, 12, 14})) << r.output;
    // Without a frame: 0 and the scratch frame 5 refused, the last answer
    // offered; the empty size refused.
    EXPECT_TRUE(in_order(r.lines, {"  Enter sao region file name [saoimage.reg        ]:   Enter frame # for creating badpix map [ 2]:   *** mask frame must be 1 to  4 ***",
                                   "  Enter frame # for creating badpix map [ 2]:   *** mask frame must be 1 to  4 ***",
                                   "  Enter frame # for creating badpix map [ 2]:   Enter I,J size [    0    0]:   *** size must be at least 1 X 1 ***",
                                   "  Enter I,J size [    0    0]:   *** size must be at least 1 X 1 ***",
                                   "  Enter I,J size [    0    0]:   Enter comment for saocrbp1.macro (yellow marks):  "
                                   "+++ file already exists, original moved to saocrbp1.macro.B"}))
        << r.output;
    EXPECT_EQ(v.lines("saocrbp1.macro"), macro("", " 2", "    20   10", {"b    8   10   12   14"}));
}

// A region file that is not there is refused with a line that says so
// (not asked again in silence); Enter on an offered name that is not there
// ends the command; the name last opened is offered next.
TEST(Saop, MissingRegionFileSaysSoAndTheNameOpenedIsOffered) {
    Viewers v;
    v.picture("src", 40, 30, gentle);
    v.dir.write("pts.reg", " POINT(10.4,20.6)\n POINT(30,40)\n");
    const XovRun r =
        v.run("rdis 1 src\nsaop 1\n\nsaop 1\nnone.reg\npts.reg\n2\nyellow\nsaop 1\n\n2\nagain\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter sao region file name [saoimage.reg        ]:   *** no region file saoimage.reg here: "
                            "save the regions from the viewer under this name ***\n"
                            "  *** no usable answer: the command ends here ***\n\nxov  4>> "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("  Enter sao region file name [saoimage.reg        ]:   *** no region file none.reg here: "
                            "save the regions from the viewer under this name ***\n"
                            "  Enter sao region file name [saoimage.reg        ]: "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("xov  5>>   Enter sao region file name [pts.reg             ]: "), std::string::npos) << r.output;
    EXPECT_EQ(v.lines("saocrbp1.macro"), macro("again", " 2", "    40   30", {"b   10   21   30   40"}));
}

TEST(Saop, PointPairsIntoBoxes) {
    Viewers v;
    v.picture("src", 40, 30, gentle);
    v.dir.write("pts.reg", "# points\n POINT(10.4,20.6)\n POINT(30,40)\n-POINT(5,6)\n-POINT(0.2,2)\n CIRCLE(1,1,1)\n POINT(3,3)\n");
    const XovRun r = v.run("rdis 1 src\nsaop 1\npts.reg\n2\nyellow\nred\n"
                           "set iorient 0\nsaop 1\npts.reg\n2\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(v.lines("saocrbp1.macro"), macro("yellow", " 2", "    40   30", {"b   10   21   30   40"}));
    EXPECT_EQ(v.lines("saocrbp2.macro"), macro("red", " 2", "    40   30", {"b    1    2    5    6"}));
    // Another orientation: no box (so no macro begun and none moved
    // aside), the point reader's message once.
    int told = 0;
    for (const std::string& l : r.lines)
        if (l.find(" ** iroient=0 not supported ** ") != std::string::npos) ++told;
    EXPECT_EQ(told, 1) << r.output;
    EXPECT_FALSE(v.dir.exists("saocrbp1.macro.B"));
    EXPECT_FALSE(v.dir.exists("saocrbp2.macro.B"));
}

}  // namespace

// Photometry overlays: the display reader over every layout the
// photometry writes, the overlay files of "rdap", "rdma" and "rdhf" for
// each viewer, the names of the photometry file and the header-fix lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "display/phmfixture.h"
#include "display/phmoverlay.h"
#include "display/viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::file_lines;
using xovtest::PhmLayout;
using xovtest::ViewerRecords;

// The header line the overlay writer repeats three times at the top of each region file; the
// file-name field is padded so the line is 40 characters long, as the other names in these tests
// ("run.phm.2", "b.phm.B", "empty.phm") show.
const std::string kHead = "# aperture file for run.phm             ";

// Each case reads the same four objects written in one layout with a given number of apertures;
// every layout must give the same positions, magnitudes, errors, classes and radii, except the
// radius of object 4, which depends on how the layout tags it.
TEST(Readrad, EveryLayoutTheWritersWrite) {
    struct Case {
        PhmLayout layout;
        int nap;
        float bgrad;  // radius of object 4: only the xovh layout tags it "*BG"
    };
    const Case cases[] = {
        {PhmLayout::xovh, 10, 6.0f},  {PhmLayout::xovh4, 10, 6.0f}, {PhmLayout::xovh, 25, 6.0f},
        {PhmLayout::psph, 10, 5.5f},  {PhmLayout::psph, 25, 5.5f},  {PhmLayout::auph, 10, 5.5f},
        {PhmLayout::auph, 25, 5.5f},  {PhmLayout::aucp, 10, 5.5f},
    };
    // ideld is global state set once for every case below, so it is saved here and put back after
    // the loop.
    const int old = xovarm.ideld;
    xovarm.ideld = 2;  // the aucp layout gives no step
    for (const Case& c : cases) {
        // Objects 1 and 3 are written as reference stars, and the reader must hand them back in
        // refs.iref unchanged whatever the layout.
        std::istringstream in(xovtest::phm_text(c.layout, xovtest::four_objects(), c.nap, {1, 3}));
        PhmLoaded o;
        RadRefs refs;
        ConsoleCapture cap("");
        readrad(in, o, refs, kRadApertures, 100, 0);
        // Names the failing case in messages by the layout's enum value and the aperture count.
        const std::string what = "layout " + std::to_string(static_cast<int>(c.layout)) + " nap " + std::to_string(c.nap);
        // ASSERT rather than EXPECT, so a short read stops the test before the four-element
        // vectors are compared; the captured console output shows why it stopped.
        ASSERT_EQ(o.nob, 4) << what << "\n" << cap.output();
        EXPECT_EQ(refs.iref, (std::vector<int>{1, 3})) << what;
        EXPECT_EQ(o.ii, (std::vector<int>{100, 150, 300, 50})) << what;
        EXPECT_EQ(o.jj, (std::vector<int>{201, 250, 310, 60})) << what;
        EXPECT_EQ(o.rmag, (std::vector<float>{-10.0f, -9.5f, -8.0f, -11.5f})) << what;
        EXPECT_EQ(o.err, (std::vector<float>{50.0f, 60.0f, 70.0f, 80.0f})) << what;
        EXPECT_EQ(o.c2, (std::vector<float>{0.02f, -0.5f, 0.0f, -0.25f})) << what;
        EXPECT_EQ(o.icl, (std::vector<int>{0, 1, 4, 2})) << what;
        // The first three radii are the same in every layout; only the fourth follows c.bgrad.
        EXPECT_EQ(o.rad, (std::vector<float>{3.5f, 4.5f, 2.5f, c.bgrad})) << what;
    }
    xovarm.ideld = old;
}

TEST(Readrad, PositionsKeepTheirSecondDecimal) {
    // x in columns 6-12 and y in 13-19: 100.46 stays 100.46 and rounds up.
    std::vector<xovtest::PhmStar> s = {{100.46f, 200.54f, -10.0f, 50.0f, 0.0f, 0, 3}};
    std::istringstream in(xovtest::phm_text(PhmLayout::xovh, s));
    PhmLoaded o;
    RadRefs refs;
    ConsoleCapture cap("");
    readrad(in, o, refs, kRadApertures, 100, 0);
    ASSERT_EQ(o.nob, 1);
    // ri and rj keep the positions exactly as written.
    EXPECT_FLOAT_EQ(o.ri[0], 100.46f);
    EXPECT_FLOAT_EQ(o.rj[0], 200.54f);
    // jj is the rounded form of rj: 200.54 gives 201.
    EXPECT_EQ(o.jj[0], 201);
}

// In magnitude mode the same file yields the magnitudes but leaves every class at 0. The second
// message is the aperture summary: diameters 3 to 21 in steps of 2 make (21 − 3) / 2 + 1 = 10
// apertures.
TEST(Readrad, MagnitudeLayoutAndItsMessages) {
    std::istringstream in(xovtest::phm_text(PhmLayout::xovh, xovtest::four_objects()));
    PhmLoaded o;
    RadRefs refs;
    ConsoleCapture cap("");
    readrad(in, o, refs, kRadMagnitudes, 100, 0);
    ASSERT_EQ(o.nob, 4);
    EXPECT_EQ(o.rmag, (std::vector<float>{-10.0f, -9.5f, -8.0f, -11.5f}));
    EXPECT_EQ(o.icl, (std::vector<int>{0, 0, 0, 0}));  // classes are not read
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" 1 mag difference = 4 pixels",
                                                    " 1st aper   3; last aper  21, deld: 2; max aperture number: 10 #line: 1"}));
}

// A series of more than 30 apertures takes a fourth growth line per object.
TEST(Readrad, LongApertureSeries) {
    // The 25-aperture auph text is lengthened by hand. The header's last diameter becomes 71, so
    // with first diameter 3 and step 2 there are (71 − 3) / 2 + 1 = 35 apertures, which needs one
    // more growth line than the writer produced.
    std::istringstream src(xovtest::phm_text(PhmLayout::auph, xovtest::four_objects(), 25));
    std::string text, line;
    for (int n = 0; std::getline(src, line); ++n) {
        // Characters 42 to 44 of the second line hold the last diameter.
        if (n == 1) line.replace(42, 3, " 71");  // last diameter 71: 35 apertures, 4 lines
        text += line + "\n";
        if (n >= 2 && (n - 2) % 4 == 3) text += "                       -9.000  -9.000\n";
    }
    std::istringstream in(text);
    PhmLoaded o;
    RadRefs refs;
    ConsoleCapture cap("");
    readrad(in, o, refs, kRadApertures, 100, 0);
    EXPECT_EQ(o.nob, 4) << cap.output();
    EXPECT_EQ(o.ii, (std::vector<int>{100, 150, 300, 50}));
    // The summary must report 35 apertures and 4 growth lines, so the reader counted the added
    // lines.
    EXPECT_NE(cap.output().find("max aperture number: 35 #line: 4"), std::string::npos);
}

TEST(Readrad, DamagedObjectEndsTheReading) {
    std::istringstream src(xovtest::phm_text(PhmLayout::auph, xovtest::four_objects()));
    std::string text, line;
    for (int n = 0; std::getline(src, line); ++n) {
        if (n == 2 + 3 * 2) line.replace(5, 6, "xx.xx ");  // object 3's position
        text += line + "\n";
    }
    std::istringstream in(text);
    PhmLoaded o;
    RadRefs refs;
    ConsoleCapture cap("");
    readrad(in, o, refs, kRadApertures, 100, 0);
    // The two objects before the damaged one are kept, and reading stops there.
    EXPECT_EQ(o.nob, 2);
    EXPECT_EQ(cap.lines().back(), " ** .phm file read error, reading aborted at line 3");
}

// The records of a frame-1 list with the objects of a file, for the
// viewer given.
class Overlay : public ::testing::Test {
protected:
    // Each test starts with run.phm in the xovh layout holding the four standard objects; tests
    // that need another file overwrite it.
    void SetUp() override {
        rec.dir().write("run.phm", xovtest::phm_text(PhmLayout::xovh, xovtest::four_objects()));
    }
    // The viewer name is padded to 8 characters before it is stored in tvparm.display.
    void display(const std::string& v) { tvparm.display = padto(v, 8); }
    // Calls readaper on frame 1. The tests use ipart 1 for apertures, 0 for magnitudes and -1 for
    // header fixes; input answers any prompts, and the printed lines are returned.
    std::vector<std::string> run(int ipart, const std::string& comstr, const std::string& input = "") {
        ConsoleCapture cap(input);
        readaper(1, comstr, ipart);
        return cap.lines();
    }
    // The region file for frame 1 is saoimage1.reg.
    std::vector<std::string> region() const { return file_lines(rec.dir(), "saoimage1.reg"); }
    ViewerRecords rec;
};

// A nine-object list on frame 1 is replaced by the file's four. The class picks the shape: classes
// 0 and 4 give a BOX whose side is twice the radius (3.5 gives 7.0, 2.5 gives 5.0), and class 4
// adds two zero-width boxes as a cross. Classes 1 and 2 give a CIRCLE of the radius itself (4.5,
// 6.0). Labels sit 8 pixels up and right: 100 + 8 = 108, 201 + 8 = 209.
TEST_F(Overlay, SaoimageApertures) {
    display("sao");
    objcat.nob(1) = 9;
    const auto out = run(1, "run");
    EXPECT_EQ(region(), (std::vector<std::string>{kHead, kHead, kHead,
                                                  "-BOX(  100.,  201.,   7.0,   7.0)",
                                                  "-CIRCLE(  150.,  250.,   4.5)",
                                                  "-BOX(  300.,  310.,   5.0,   5.0)",
                                                  "-BOX(  300.,  310.,   0.0,   5.0)",
                                                  "-BOX(  300.,  310.,   5.0,   0.0)",
                                                  "-CIRCLE(   50.,   60.,   6.0)",
                                                  " TEXT(  108,  209, 4,\"   1\")",
                                                  "-TEXT(   58,   68, 4,\"   4\")"}));
    EXPECT_TRUE(xovtest::in_order(out, {" Aperture file name: saoimage1.reg       ",
                                        " ..For .hdr fix: CIRCLE(s/y)/ARROW(s/y): galaxy apert size/classif",
                                        "                BOX(s/y)/-ARROW(e/r): star apert size/classif",
                                        "                POINT (s/y or e/r) : class 0.  ", "",
                                        " bright and faint limits of xov# -11.0 -9.0"}));
    // The frame's list is the file's objects.
    ASSERT_EQ(objcat.nob(1), 4);
    // ijoi and ijoj hold each object's integer position by object and frame: object 4's i is 50,
    // object 1's j is 201.
    EXPECT_EQ(objcat.ijoi(4, 1), 50);
    EXPECT_EQ(objcat.ijoj(1, 1), 201);
}

// With an empty reference list no TEXT label is written, which leaves three header lines and six
// shape lines, and the limits fall back to -101 and -99.
TEST_F(Overlay, NoReferenceStarsNoLabels) {
    display("saoimage");
    rec.dir().write("run.phm", xovtest::phm_text(PhmLayout::xovh, xovtest::four_objects(), 10, {}));
    const auto out = run(1, "run");
    const auto r = region();
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r.back(), "-CIRCLE(   50.,   60.,   6.0)");
    EXPECT_TRUE(xovtest::in_order(out, {" bright and faint limits of xov# -101.0 -99.0"}));
}

// For ds9 the shapes are lower case with a colour after '#'. Each object gets its aperture shape
// plus a red 1-pixel mark at its centre. Object 1 also gets a magenta box of side 9.0 and a label
// 8 pixels down and left (92, 193), and the class-4 cross is drawn red.
TEST_F(Overlay, Ds9Shapes) {
    display("ds9");
    run(1, "run");
    EXPECT_EQ(region(), (std::vector<std::string>{kHead, kHead, kHead,
                                                  "+box(  100.,  201.,   7.0,   7.0) # cyan",
                                                  "+box(  100.,  201.,1.,1.) # red",
                                                  "+box(  100.,  201.,   9.0,   9.0) # magenta",
                                                  "+text(   92,  193,\"   1\") # magenta ",
                                                  "+circle(  150.,  250.,   4.5) # green ",
                                                  "+circle(  150.,  250.,1.0) # red ",
                                                  "+box(  300.,  310.,   5.0,   5.0) # cyan",
                                                  "+box(  300.,  310.,1.,1.) # red",
                                                  "+box(  300.,  310.,   0.0,   5.0) # red ",
                                                  "+box(  300.,  310.,   5.0,   0.0) # red ",
                                                  "+circle(   50.,   60.,   6.0) # green ",
                                                  "+circle(   50.,   60.,1.0) # red "}));
}

// The "ds" viewer gets a plain aperture list instead of a region file. An existing xovtemp1.ap is
// emptied with a message, and three dummy lines stand for the header. Each object then gets its
// number, x and y to four decimals, and an integer that is 4, 5, 3 and 6 for the radii 3.5, 4.5,
// 2.5 and 6.0.
TEST_F(Overlay, DisplayProgramApertureFile) {
    display("ds");
    rec.dir().write("xovtemp1.ap", "old\n");
    const auto out = run(1, "run");
    EXPECT_EQ(out.front(), "  ... old .ap file cleared");
    EXPECT_EQ(file_lines(rec.dir(), "xovtemp1.ap"),
              (std::vector<std::string>{"    1 dummy ", "    1 dummy ", "    1 dummy ",
                                        "    1   100.0000   201.0000   4", "    2   150.0000   250.0000   5",
                                        "    3   300.0000   310.0000   3", "    4    50.0000    60.0000   6"}));
    EXPECT_FALSE(rec.dir().exists("saoimage1.reg"));
}

// Worked through: object 1 at -10 lies 2 magnitudes above -8, which gives 2 · 4 = 8 pixels and a
// box side of 16. Object 4 at -11.5 gives 3.5 · 4 = 14 and a side of 28. Object 3 at -8 gets the
// minimum of 1 and a side of 2.
TEST_F(Overlay, MagnitudesDrawnAsBoxes) {
    display("sao");
    const auto out = run(0, "run");
    // Four pixels per magnitude above the faintest (-8), at least 1.
    EXPECT_EQ(region(), (std::vector<std::string>{kHead, kHead, kHead,
                                                  "-BOX(  100.,  201.,  16.0,  16.0)",
                                                  "-BOX(  150.,  250.,  12.0,  12.0)",
                                                  "-BOX(  300.,  310.,   2.0,   2.0)",
                                                  "-BOX(   50.,   60.,  28.0,  28.0)"}));
    EXPECT_EQ(out.front(), " 1 mag difference = 4 pixels");
    // The limits line belongs to aperture mode only.
    EXPECT_EQ(xovtest::find_line(out, " bright and faint limits of xov# -11.0 -9.0"), -1);
}

// A magnitude of 99 must not set the faintest level, so the scale runs from -9.5. Object 1 at -10
// gets 0.5 · 4 = 2 pixels and a side of 4, while object 3 itself gets the minimum side of 2.
TEST_F(Overlay, MissingMagnitudeIsNotTheFaintest) {
    display("sao");
    auto s = xovtest::four_objects();
    s[2].mag = 99.0f;
    rec.dir().write("run.phm", xovtest::phm_text(PhmLayout::xovh, s));
    run(0, "run");
    const auto r = region();
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[3], "-BOX(  100.,  201.,   4.0,   4.0)");  // faintest measured: -9.5
    EXPECT_EQ(r[5], "-BOX(  300.,  310.,   2.0,   2.0)");
}

// The fix file has five entries, and those for objects 99 and 0, which the list does not hold,
// draw nothing. The other shapes follow the nine aperture lines: class 1 gives an ARROW, class 3
// with aperture 5 a BOX, and class 3 without an aperture a -ARROW, each with its label. Aperture n
// has diameter 3 + 2(n − 1), so 5 gives the side 11.0.
TEST_F(Overlay, HeaderFixShapes) {
    display("sao");
    rec.dir().write("hdr.fix", "# hdr fix file for x\n    2 1\n    3 3   5\n   99 1\n    0 3\n    1 3\n");
    // The single empty answer takes the offered name hdr.fix.
    const auto out = run(-1, "run", "\n");
    const auto r = region();
    ASSERT_EQ(r.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(r.begin() + 9, r.end()),
              (std::vector<std::string>{" ARROW(  150.,  250.,30.0,0.0)", "-TEXT(  158,  258, 4,\"   2\")",
                                        " BOX(  300.,  310.,  11.0,  11.0)", "-TEXT(  308,  318, 4,\"   3\")",
                                        "-ARROW(  100.,  201.,30.0,0.0)", "-TEXT(  108,  209, 4,\"   1\")"}));
    EXPECT_TRUE(xovtest::in_order(out, {"  Enter hdr.fix file name [hdr.fix]:   ....# of hdr fixes: 5", "  1     2  1  0",
                                        "  2     3  3  5", "  5     1  3  0"}));
    EXPECT_EQ(xovtest::find_line(out, " bright and faint limits of xov# -11.0 -9.0"), -1);
}

// With two sections on frame 1, both names get the section as a suffix: run is read as run.phm.2,
// and after nofix is refused the reply mine.fix opens mine.fix.2. Class 2 with aperture 2,
// diameter 5, is drawn as a CIRCLE of radius 2.5.
TEST_F(Overlay, HeaderFixWithSectionAskedAgain) {
    display("sao");
    pic.nsct(1) = 2;
    rec.dir().write("run.phm.2", xovtest::phm_text(PhmLayout::xovh, xovtest::four_objects()));
    rec.dir().write("mine.fix.2", "# head\n    4 2   2\n");
    run(-1, "run", "nofix\nmine.fix\n");
    const auto r = region();
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0], "# aperture file for run.phm.2           ");
    EXPECT_EQ(r[9], " CIRCLE(   50.,   60.,   2.5)");
}

// A name that already has .phm and a suffix is used as given; a bare name gets .phm appended, as
// the missing-file message shows.
TEST_F(Overlay, PhotometryFileNames) {
    display("sao");
    rec.dir().write("b.phm.B", xovtest::phm_text(PhmLayout::xovh, xovtest::four_objects()));
    run(1, "b.phm.B");
    EXPECT_EQ(region()[0], "# aperture file for b.phm.B             ");
    // A missing file is reported and asked for again.
    const auto out = run(1, "nofile", "run\n");
    EXPECT_EQ(out.front(), "  +++ nofile.phm           does not exist ++++");
    // The retry with "run" rewrites the region file and the frame's list.
    EXPECT_EQ(region()[0], kHead);
    EXPECT_EQ(objcat.nob(1), 4);
}

// Any viewer name not handled prints one line and writes no region file.
TEST_F(Overlay, InvalidPlatformWritesNothing) {
    display("xv");
    const auto out = run(1, "run");
    EXPECT_EQ(out, (std::vector<std::string>{"  ++ invalid display platform ++ xv"}));
    EXPECT_FALSE(rec.dir().exists("saoimage1.reg"));
}

// An auph file with no object lines, only a trailing comment, empties the frame's list (3 before,
// 0 after), and its region file holds just the three header lines.
TEST_F(Overlay, FileWithoutObjects) {
    display("sao");
    rec.dir().write("empty.phm", xovtest::phm_text(PhmLayout::auph, {}) + "#note\n");
    objcat.nob(1) = 3;
    run(1, "empty");
    EXPECT_EQ(objcat.nob(1), 0);
    EXPECT_EQ(region(), (std::vector<std::string>{"# aperture file for empty.phm           ",
                                                  "# aperture file for empty.phm           ",
                                                  "# aperture file for empty.phm           "}));
}

// fix_entry reads an entry in the given form. In the current form the words are object, class and
// an optional aperture number, and the fractional 5.7 is cut to 5. The old form has an extra word
// after the object that is skipped, so "12 1 3 4" gives class 3 and aperture 4. A missing aperture
// is 0.
TEST(HeaderFixLines, FormsAndEntries) {
    struct Case {
        std::string line;
        int ifor;
        int obj, cls, ap;
    };
    const Case cases[] = {
        {"   12 1", kFixCurrent, 12, 1, 0},
        {"   12 3   5", kFixCurrent, 12, 3, 5},
        {"   12 3   5.7", kFixCurrent, 12, 3, 5},
        {"   12 1 3   4", kFixOld, 12, 3, 4},
        {"   12 1 0", kFixOld, 12, 0, 0},
        // An entry of the C2 plot: five words, so no aperture number.
        {"    7  3 -99       150   250", kFixCurrent, 7, 3, 0},
        {"  107  3 -99      1500  2500", kFixCurrent, 107, 3, 0},
    };
    for (const Case& c : cases) {
        const FixEntry e = fix_entry(c.line, c.ifor);
        EXPECT_EQ(e.obj, c.obj) << c.line;
        EXPECT_EQ(e.cls, c.cls) << c.line;
        EXPECT_EQ(e.ap, c.ap) << c.line;
    }
    // fix_form decides the form from all lines: one four-word line makes the set old, while the
    // five-word C2 entry still counts as current.
    EXPECT_EQ(fix_form({"   12 1", "   13 3   5"}), kFixCurrent);
    EXPECT_EQ(fix_form({"   12 1", "   13 1 3   5"}), kFixOld);
    EXPECT_EQ(fix_form({"  107  3 -99      1500  2500"}), kFixCurrent);
    // read_fix_lines drops the '#' header but keeps the blank line in its place.
    std::istringstream in("# header\n    1 3\n\n    2 1   4\n");
    EXPECT_EQ(read_fix_lines(in), (std::vector<std::string>{"    1 3", "", "    2 1   4"}));
}

}  // namespace

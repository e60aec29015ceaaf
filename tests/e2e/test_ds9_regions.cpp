// Region files as ds9 saves them, read through the real program by "spos",
// "saoc", "saop" and the reference-star editor's "R": ds9's own format (its
// three header lines), its SAOimage format (a filename comment or no header
// at all), the grid kept, cut down or gone, shapes in column 1 or after a
// blank, excluded shapes, and a file saved in sky coordinates.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

struct Obj {
    int i, j, code;
    bool operator==(const Obj&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Obj& o) { return os << "(" << o.i << "," << o.j << "," << o.code << ")"; }

// The stars of the 300 x 200 frame, in J order as the position file holds
// them.
const std::vector<Obj> kStars = {{20, 20, 0},  {120, 30, 0}, {200, 60, 0},  {250, 100, 0},
                                 {150, 120, 0}, {40, 150, 0}, {60, 180, 0}, {280, 190, 0}};

// A sky of 1000 with noise (a fixed pseudo-random sequence) and a star of
// peak 5000 on each listed position.
int sky_with_stars(int i, int j) {
    unsigned h = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
    h = (h ^ (h >> 13)) * 1274126177u;
    double v = 1000.0 + static_cast<double>(h % 61) - 30.0;
    for (const Obj& s : kStars) {
        const double r2 = (i - s.i) * (i - s.i) + (j - s.j) * (j - s.j);
        v += 5000.0 * std::exp(-r2 / 4.5);
    }
    return static_cast<int>(std::lround(v));
}

void write_frame(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{300, 200, SHORT_IMG, {}, sky_with_stars}}), 0);
    std::string s = "     8 eight stars\n";
    char buf[64];
    for (std::size_t k = 0; k < kStars.size(); ++k) {
        std::snprintf(buf, sizeof buf, "%7d%6d%5d%9d%7d\n", kStars[k].i, kStars[k].j, 0, 5000, static_cast<int>(k + 1));
        s += buf;
    }
    dir.write("field.pos", s);
}

// Index of the first line from `from` on that holds `text` (after a
// prompt, say), or -1.
int find_part(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (std::size_t k = static_cast<std::size_t>(from); k < lines.size(); ++k)
        if (lines[k].find(text) != std::string::npos) return static_cast<int>(k);
    return -1;
}

// The list printed by "t 1" of the position-list level.
std::vector<Obj> listed(const std::vector<std::string>& lines) {
    std::vector<Obj> v;
    const int at = find_part(lines, "CURRENT POSITION FILE FOR FRAME 1");
    if (at < 0) return v;
    for (std::size_t k = static_cast<std::size_t>(at) + 2; k < lines.size(); ++k) {
        std::istringstream is(lines[k]);
        int n = 0, code = 0, i = 0, j = 0;
        if (!(is >> n >> code >> i >> j)) break;
        v.push_back({i, j, code});
    }
    return v;
}

// An SAOimage entry of xov's region file as ds9 writes it back: the shape
// in lower case from column 1 ("-" before an excluded one), its numbers as
// ds9 prints them, a box with its angle.
std::string ds9_form(const std::string& sao) {
    const bool excluded = sao[0] == '-';
    const std::size_t open = sao.find('('), close = sao.find(')');
    std::string shape = sao.substr(1, open - 1);
    for (char& c : shape) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string nums = sao.substr(open + 1, close - open - 1);
    std::replace(nums.begin(), nums.end(), ',', ' ');
    std::istringstream is(nums);
    std::string out = std::string(excluded ? "-" : "") + shape + "(";
    double v = 0.0;
    bool first = true;
    char buf[32];
    while (is >> v) {
        std::snprintf(buf, sizeof buf, "%.8g", v);
        out += (first ? "" : ",") + std::string(buf);
        first = false;
    }
    return out + (shape == "box" ? ",0)" : ")");
}

enum class Grid { whole, no_cross, none };

struct Saved {
    const char* name;
    bool ds9_header;     // "# Region file format", "global ...", "image"
    bool filename_line;  // the "# filename:" comment of the SAOimage format
    Grid grid;
    bool lead_blank;     // shapes written after a blank, as SAOimage does
    bool point_comment;  // ds9's " # point=circle" after a point
};

void PrintTo(const Saved& s, std::ostream* os) { *os << s.name; }

// The user's edits in the viewer: the box of the star at (200, 60)
// deleted; an included circle on (40, 150) and an included point on
// (250, 100), which delete those stars; an excluded circle and an excluded
// point, which add objects at (90, 90) and (110, 170).
std::string saved_file(const Saved& s, const std::vector<std::string>& written) {
    std::string f;
    if (s.ds9_header)
        f += "# Region file format: DS9 version 4.1\n"
             "global color=green dashlist=8 3 width=1 font=\"helvetica 10 normal roman\" select=1 highlite=1 dash=0 "
             "fixed=0 edit=1 move=1 delete=1 include=1 source=1\n"
             "image\n";
    if (s.filename_line) f += "# filename: xovtemp1.fits\n";
    int grid = 0;
    for (const std::string& l : written) {
        if (l.empty() || l[0] == '#') continue;
        if (l[0] == ' ') {
            // The grid: two lines, then the cross of the frame's one cell.
            ++grid;
            if (s.grid == Grid::none || (s.grid == Grid::no_cross && grid > 2)) continue;
            f += ds9_form(l) + "\n";
            continue;
        }
        if (l.find("200.0") != std::string::npos && l.find("60.0") != std::string::npos) continue;
        f += ds9_form(l) + "\n";
    }
    const std::string lead = s.lead_blank ? " " : "";
    const std::string pc = s.point_comment ? " # point=circle" : "";
    f += lead + "circle(40,150,4)\n";
    if (s.ds9_header) f += "# text(100,100) text={a note}\n";
    f += lead + "point(250,100)" + pc + "\n";
    f += "-circle(90,90,4)\n";
    f += "-point(110,170)" + pc + "\n";
    return f;
}

class Ds9Saved : public ::testing::TestWithParam<Saved> {};

TEST_P(Ds9Saved, SposDeletesWhatTheUserDeletedAndKeepsTheRest) {
    const Saved& c = GetParam();
    TempDir dir;
    write_frame(dir);
    // The region file as xov writes it for the list (kept under another
    // name: xov removes its region files when it stops).
    XovRun w = run_xov(dir, "rdis 1 field\nrpof 1 field\nscoo 1\n%cp saoimage1.reg written.reg\nstop\n");
    ASSERT_EQ(w.status, 0) << w.output;
    const std::vector<std::string> written = xovtest::split_lines(dir.read("written.reg"));
    ASSERT_EQ(std::count_if(written.begin(), written.end(), [](const std::string& l) { return l.rfind(" BOX(", 0) == 0; }), 4)
        << w.output;
    dir.write("saoimage1.reg", saved_file(c, written));

    const XovRun r = run_xov(dir, "rdis 1 field\nrpof 1 field\nspos 1\nposf\nt 1\nxov\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" .. Total of   2 objs added;       3 objs deleted of which     0 from bad lines",
                                   "          0 position marked for deletion with no objs found",
                                   "    New total number of objects:     7"}))
        << r.output;
    const std::vector<Obj> want = {{20, 20, 0}, {120, 30, 0}, {90, 90, 1}, {150, 120, 0}, {110, 170, 1}, {60, 180, 0}, {280, 190, 0}};
    EXPECT_EQ(listed(r.lines), want) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Ds9Saved,
    ::testing::Values(Saved{"ds9_format", true, false, Grid::whole, false, true},
                      Saved{"ds9_format_without_grid", true, false, Grid::none, false, true},
                      Saved{"saoimage_format_cross_deleted", false, false, Grid::no_cross, false, false},
                      Saved{"saoimage_format_without_grid", false, false, Grid::none, false, false},
                      Saved{"saoimage_format_filename_line_blank_led", false, true, Grid::whole, true, false}),
    [](const ::testing::TestParamInfo<Saved>& i) { return std::string(i.param.name); });

// Positions in sky coordinates are no pixels: the list is left as it was,
// with a line.
TEST(Ds9Regions, SkyCoordinatesLeaveTheList) {
    TempDir dir;
    write_frame(dir);
    dir.write("saoimage1.reg", "# Region file format: DS9 version 4.1\nglobal color=green\nfk5\n"
                               "circle(202.4696,47.19526,2\")\n-box(202.47,47.2,5\",5\",0)\n");
    const XovRun r = run_xov(dir, "rdis 1 field\nrpof 1 field\nspos 1\nposf\nt 1\nxov\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_part(r.lines, "  *** saoimage1.reg: positions not in picture pixels, save the regions in image coordinates ***"), 0)
        << r.output;
    EXPECT_EQ(listed(r.lines), kStars) << r.output;
}

// "saoc": boxes as ds9 saves them (both formats) into the two macros; the
// header lines and ds9's comments are passed over.
TEST(Ds9Regions, SaocReadsDs9Boxes) {
    const std::string files[] = {
        "# Region file format: DS9 version 4.1\nglobal color=green dashlist=8 3 width=1\nimage\n"
        "box(100,200,10,20,0)\n# text(5,5) text={bad column}\n-box(50,60,4,6,0)\nbox(150,100,20,10,0)\n",
        "box(100,200,10,20,0)\n-box(50,60,4,6,0)\nbox(150,100,20,10,0)\n",
        "# filename: xovtemp1.fits\n box(100,200,10,20)\n-box(50,60,4,6)\n box(150,100,20,10,0)\n",
        "image; box(100,200,10,20,0)\nimage;-box(50,60,4,6,0)\nimage;box(150,100,20,10,0)\n",
    };
    for (const std::string& f : files) {
        TempDir dir;
        dir.write("ds9.reg", f);
        const XovRun r = run_xov(dir, "saoc\nds9.reg\n2\n300 400\nyellow\nred\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("incorrect format"), std::string::npos) << f << r.output;
        ASSERT_TRUE(dir.exists("saocrbp1.macro")) << f << r.output;
        ASSERT_TRUE(dir.exists("saocrbp2.macro")) << f << r.output;
        EXPECT_EQ(xovtest::split_lines(dir.read("saocrbp1.macro")),
                  (std::vector<std::string>{"# yellow", " crbp ", " 2", "   300  400", "b   95  190  105  210",
                                            "b  140   95  160  105", "", "end"}))
            << f;
        EXPECT_EQ(xovtest::split_lines(dir.read("saocrbp2.macro")),
                  (std::vector<std::string>{"# red", " crbp ", " 2", "   300  400", "b   48   57   52   63", "", "end"}))
            << f;
    }
}

// "saop": point pairs as ds9 saves them, with header lines between them.
TEST(Ds9Regions, SaopReadsDs9Points) {
    const std::string files[] = {
        "# Region file format: DS9 version 4.1\nglobal color=green\nimage\npoint(10.4,20.6) # point=circle\n"
        "point(30,40) # point=circle\n-point(5,6) # point=x\n-point(0.2,2) # point=x\n",
        "point(10.4,20.6)\npoint(30,40)\n# a comment between\n-point(5,6)\n-point(0.2,2)\n",
    };
    for (const std::string& f : files) {
        TempDir dir;
        dir.write("pts.reg", f);
        const XovRun r = run_xov(dir, "saop\npts.reg\n2\n40 30\nyellow\nred\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(dir.exists("saocrbp1.macro")) << f << r.output;
        ASSERT_TRUE(dir.exists("saocrbp2.macro")) << f << r.output;
        EXPECT_EQ(xovtest::split_lines(dir.read("saocrbp1.macro")),
                  (std::vector<std::string>{"# yellow", " crbp ", " 2", "    40   30", "b   10   21   30   40", "", "end"}))
            << f;
        EXPECT_EQ(xovtest::split_lines(dir.read("saocrbp2.macro")),
                  (std::vector<std::string>{"# red", " crbp ", " 2", "    40   30", "b    1    2    5    6", "", "end"}))
            << f;
    }
}

// The reference-star editor's "R": excluded circles as ds9 saves them
// choose the stars under them; included circles and boxes do not.
TEST(Ds9Regions, ReferenceEditorReadsDs9Circles) {
    const std::string files[] = {
        "# Region file format: DS9 version 4.1\nglobal color=green\nimage\n-circle(121,31,4)\ncircle(200,60,4)\n"
        "-box(250,100,5.5,5.5,0)\n-circle(151,118,4)\n",
        "-circle(121,31,4)\ncircle(200,60,4)\n-circle(151,118,4)\n",
    };
    for (const std::string& f : files) {
        TempDir dir;
        write_frame(dir);
        dir.write("saoimage1.reg", f);
        const XovRun r = run_xov(dir, "rdis 1 field\nrpof 1 field\ndsut 1\nref\nR\ns\nrefs\nq\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        const int first = find_part(r.lines, "... psf#  1 xov#    2  @   121   31 added...");
        EXPECT_GE(first, 0) << f << r.output;
        EXPECT_GT(find_part(r.lines, "... psf#  2 xov#    5  @   151  118 added...", first), first) << f << r.output;
        EXPECT_EQ(find_part(r.lines, "psf#  3"), -1) << f << r.output;
        // The list saved: object numbers and positions.
        const std::vector<std::string> saved = xovtest::split_lines(dir.read("refs.ref"));
        ASSERT_EQ(saved.size(), 3u) << f << r.output;
        EXPECT_EQ(saved[1], " 2 120 30") << f;
        EXPECT_EQ(saved[2], " 5 150 120") << f;
    }
}

}  // namespace

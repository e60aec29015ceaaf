// Region files in ds9's physical coordinates, through the real program: a
// frame cut out of a larger picture (IRAF's and ds9's LTV1 = -20, LTV2 =
// -10: its pixel (1, 1) is pixel (21, 11) of the picture it was cut from)
// or binned by two (LTM 0.5) is shown, the user saves the regions with
// ds9's default system (physical), and "spos" rebuilds the list: every
// object stays on its star.  A map that turns the axes refuses the file
// with a line and keeps the list; a frame without LTV reads physical as
// image.  The other readers of region files take physical positions the
// same way, and the files written for such a frame say that their
// positions are image pixels (ds9 reads a file without a system as
// physical), as the picture shown in the viewer carries the frame's LTV.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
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

// The picture's physical coordinates: image = m physical + v (axis by
// axis; off-diagonal terms only in the turned case).
struct Map {
    double m11 = 1, m22 = 1, v1 = 0, v2 = 0;
    double px(double i) const { return (i - v1) / m11; }
    double py(double j) const { return (j - v2) / m22; }
};

const Map kCutOut{1, 1, -20, -10};
const Map kBinned{0.5, 0.5, 0.25, 0.25};

void write_frame(const TempDir& dir, const std::vector<std::string>& cards) {
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{300, 200, SHORT_IMG, cards, sky_with_stars}}), 0);
    std::string s = "     8 eight stars\n";
    char buf[64];
    for (std::size_t k = 0; k < kStars.size(); ++k) {
        std::snprintf(buf, sizeof buf, "%7d%6d%5d%9d%7d\n", kStars[k].i, kStars[k].j, 0, 5000, static_cast<int>(k + 1));
        s += buf;
    }
    dir.write("field.pos", s);
}

std::vector<std::string> cut_out_cards() { return {"LTV1 = -20.", "LTV2 = -10.", "LTM1_1 = 1.", "LTM2_2 = 1."}; }
std::vector<std::string> binned_cards() { return {"LTV1 = 0.25", "LTV2 = 0.25", "LTM1_1 = 0.5", "LTM2_2 = 0.5"}; }

// A number as ds9 prints it.
std::string g(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.8g", v);
    return b;
}

const std::string kDs9Head = "# Region file format: DS9 version 4.1\n"
                             "global color=green dashlist=8 3 width=1 font=\"helvetica 10 normal roman\" select=1 "
                             "highlite=1 dash=0 fixed=0 edit=1 move=1 delete=1 include=1 source=1\n";

// The list's boxes as ds9 saves them in physical coordinates (the box of
// 5.5 image pixels, the grid's two lines as included boxes), leaving out
// the star at `drop`; `prefix` puts the system before every entry instead
// of on a line of its own.
std::string saved_boxes(const Map& m, bool prefix, Obj drop = {-1, -1, 0}) {
    const std::string sys = prefix ? "physical;" : "";
    std::string f = kDs9Head + (prefix ? "" : "physical\n");
    f += sys + "box(" + g(m.px(310)) + "," + g(m.py(100)) + "," + g(0.0) + "," + g(200 / m.m22) + ",0)\n";
    f += sys + "box(" + g(m.px(150)) + "," + g(m.py(310)) + "," + g(300 / m.m11) + "," + g(0.0) + ",0)\n";
    for (const Obj& s : kStars) {
        if (s == drop) continue;
        f += sys + "-box(" + g(m.px(s.i)) + "," + g(m.py(s.j)) + "," + g(5.5 / m.m11) + "," + g(5.5 / m.m22) + ",0)\n";
    }
    return f;
}

// A mark in physical coordinates at image position (i, j).
std::string mark(const Map& m, const std::string& shape, double i, double j, const std::string& rest = "") {
    return shape + "(" + g(m.px(i)) + "," + g(m.py(j)) + rest + ")\n";
}

// Index of the first line from `from` on that holds `text`, or -1.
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

const std::string kSpos = "rdis 1 field\nrpof 1 field\nspos 1\nposf\nt 1\nxov\nstop\n";

TEST(PhysicalRegions, SposKeepsEveryObjectOnItsStar) {
    struct Case {
        const char* name;
        std::vector<std::string> cards;
        std::string file;
        std::vector<std::string> said;  // lines in order
        std::vector<Obj> want;
    };
    const std::vector<std::string> unchanged = {" .. Total of   0 objs added;       0 objs deleted of which     0 from bad lines",
                                                "    New total number of objects:     8"};
    // The user's edits, in physical coordinates of the cut-out: the box of
    // the star at (200, 60) deleted; an included circle on (40, 150) and
    // an included point on (250, 100), which delete those stars; an
    // excluded circle and an excluded point, which add objects at (90, 90)
    // and (110, 170).
    const std::string edited = saved_boxes(kCutOut, false, {200, 60, 0}) + mark(kCutOut, "circle", 40, 150, ",4") +
                               mark(kCutOut, "point", 250, 100) + mark(kCutOut, "-circle", 90, 90, ",4") +
                               mark(kCutOut, "-point", 110, 170);
    const std::vector<Case> cases = {
        {"cut-out, the system on a line of its own", cut_out_cards(), saved_boxes(kCutOut, false), unchanged, kStars},
        {"cut-out, the system before every entry", cut_out_cards(), saved_boxes(kCutOut, true), unchanged, kStars},
        {"binned by two", binned_cards(), saved_boxes(kBinned, false), unchanged, kStars},
        {"cut-out, edited",
         cut_out_cards(),
         edited,
         {" .. Total of   2 objs added;       3 objs deleted of which     0 from bad lines", "    New total number of objects:     7"},
         {{20, 20, 0}, {120, 30, 0}, {90, 90, 1}, {150, 120, 0}, {110, 170, 1}, {60, 180, 0}, {280, 190, 0}}},
        // Without LTV and LTM the physical coordinates are the pixels.
        {"no LTV", {}, saved_boxes(Map{}, false), unchanged, kStars},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_frame(dir, c.cards);
        dir.write("saoimage1.reg", c.file);
        const XovRun r = run_xov(dir, kSpos);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(in_order(r.lines, c.said)) << r.output;
        EXPECT_EQ(listed(r.lines), c.want) << c.file << r.output;
    }
}

// A picture whose LTM turns the axes (a transposed copy) has physical
// positions that are no pixel offsets: the file is refused with a line,
// the list kept as it was.  The same file saved in image coordinates is
// read.
TEST(PhysicalRegions, TurnedPictureRefusesPhysicalPositions) {
    TempDir dir;
    write_frame(dir, {"LTV1 = 0.", "LTV2 = 0.", "LTM1_1 = 0.", "LTM1_2 = 1.", "LTM2_1 = 1.", "LTM2_2 = 0."});
    dir.write("saoimage1.reg", kDs9Head + "physical\n" + mark(Map{}, "-circle", 90, 90, ",4") + mark(Map{}, "circle", 40, 150, ",4"));
    XovRun r = run_xov(dir, kSpos);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_part(r.lines, "  *** saoimage1.reg: physical positions of a turned picture (its LTM mixes the axes), save the "
                                 "regions in image coordinates ***"),
              0)
        << r.output;
    EXPECT_EQ(find_part(r.lines, "New total number of objects"), -1) << r.output;
    EXPECT_EQ(listed(r.lines), kStars) << r.output;

    dir.write("saoimage1.reg", kDs9Head + "image\n" + mark(Map{}, "-circle", 90, 90, ",4") + mark(Map{}, "circle", 40, 150, ",4"));
    r = run_xov(dir, kSpos);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_part(r.lines, "    New total number of objects:     1"), 0) << r.output;
}

// The other readers of region files on the cut-out, each given the file
// in physical coordinates: "coo" (ds9.reg points add objects), the
// reference editor's "R" (excluded circles choose stars), "saoc" (boxes
// into the bad-pixel macros), "fhdr" (marks into hdr.fix) and "fixz" (a
// zero order and its clean area): each takes the places of the picture's
// pixels.
TEST(PhysicalRegions, EveryReaderTakesPhysicalPositions) {
    const Map& m = kCutOut;
    {
        SCOPED_TRACE("coo");
        TempDir dir;
        write_frame(dir, cut_out_cards());
        dir.write("ds9.reg", kDs9Head + "physical\n" + mark(m, "point", 90, 90) + mark(m, "point", 110, 170));
        const XovRun r = run_xov(dir, "rdis 1 field\nrpof 1 field\ncoo 1\nposf\nt 1\nxov\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        // The list in J order, the added objects with their code.
        std::vector<Obj> want = kStars;
        want.insert(want.begin() + 3, {90, 90, 1});
        want.insert(want.begin() + 7, {110, 170, 1});
        EXPECT_EQ(listed(r.lines), want) << r.output;
    }
    {
        SCOPED_TRACE("R");
        TempDir dir;
        write_frame(dir, cut_out_cards());
        dir.write("saoimage1.reg", kDs9Head + "physical\n" + mark(m, "-circle", 121, 31, ",4") + mark(m, "circle", 200, 60, ",4") +
                                       mark(m, "-circle", 151, 118, ",4"));
        const XovRun r = run_xov(dir, "rdis 1 field\nrpof 1 field\ndsut 1\nref\nR\ns\nrefs\nq\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        // The lines follow the editor's prompt.
        const int first = find_part(r.lines, "... psf#  1 xov#    2  @   121   31 added...");
        EXPECT_GE(first, 0) << r.output;
        EXPECT_GT(find_part(r.lines, "... psf#  2 xov#    5  @   151  118 added...", first), first) << r.output;
        const std::vector<std::string> saved = split_lines(dir.read("refs.ref"));
        ASSERT_EQ(saved.size(), 3u) << r.output;
        EXPECT_EQ(saved[1], " 2 120 30");
        EXPECT_EQ(saved[2], " 5 150 120");
    }
    {
        SCOPED_TRACE("saoc");
        TempDir dir;
        write_frame(dir, cut_out_cards());
        dir.write("ds9.reg", kDs9Head + "physical\n" + mark(m, "box", 100, 150, ",10,20,0") + mark(m, "-box", 50, 60, ",4,6,0"));
        const XovRun r = run_xov(dir, "rdis 1 field\nsaoc 1\nds9.reg\n2\nyellow\nred\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(split_lines(dir.read("saocrbp1.macro")),
                  (std::vector<std::string>{"# yellow", " crbp ", " 2", "   300  200", "b   95  140  105  160", "", "end"}))
            << r.output;
        EXPECT_EQ(split_lines(dir.read("saocrbp2.macro")),
                  (std::vector<std::string>{"# red", " crbp ", " 2", "   300  200", "b   48   57   52   63", "", "end"}));
    }
    {
        SCOPED_TRACE("fhdr");
        TempDir dir;
        write_frame(dir, cut_out_cards());
        dir.write("saoimage1.reg", "# sao region file for: \n# ...\n# type  x y (circle=afin, box=hand edited)\n" + kDs9Head +
                                       "physical\n" + mark(m, "circle", 119.5, 29.5, ",6") + mark(m, "point", 149.5, 119.5));
        const XovRun r = run_xov(dir, "rdis 1 field\nrpof 1 field\nfhdr 1\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(find_part(r.lines, "no obj found"), -1) << r.output;
        const std::vector<std::string> fix = split_lines(dir.read("hdr.fix"));
        ASSERT_EQ(fix.size(), 3u) << dir.read("hdr.fix") << r.output;
        EXPECT_EQ(fix[1].substr(0, 5), "    2") << fix[1];
        EXPECT_EQ(fix[2].substr(0, 5), "    5") << fix[2];
    }
    {
        SCOPED_TRACE("fixz");
        TempDir dir;
        write_frame(dir, cut_out_cards());
        // The zero order over the star at (150, 120), the clean area to its
        // right (columns 160 to 170).
        dir.write("zero.reg", kDs9Head + "physical\n" + mark(m, "box", 150, 120, ",9,9,0") + mark(m, "box", 165, 120, ",10,9,0"));
        const XovRun r = run_xov(dir, "rdis 1 field\nfixz 1\nzero.reg\nwdis 1 fixed\nfixed\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_GE(find_part(r.lines, " ...  1 zero orders fixed.."), 0) << r.output;
        const xovtest::FitsRead f = xovtest::read_fits(dir.file("fixed.fits"));
        ASSERT_EQ(f.status, 0) << r.output;
        const auto at = [&](int i, int j) { return f.pix[static_cast<std::size_t>((j - 1) * 300 + i - 1)]; };
        // The star's core is gone: the row's mean of the clean columns.
        double mean = 0.0;
        for (int i = 160; i <= 170; ++i) mean += sky_with_stars(i, 120);
        mean /= 11.0;
        EXPECT_EQ(at(150, 120), std::lround(mean));
        EXPECT_LT(at(150, 120), 1100);
        // The pixels the physical numbers would name as pixels are left.
        EXPECT_EQ(at(170, 130), sky_with_stars(170, 130));
    }
}

// The files written for the viewer are in the SAOimage dialect, which
// names no coordinate system: its positions are the picture's pixels, and
// ds9 reads them so in that format.  A cut-out gets the same file as a
// frame without LTV (a system line in it makes ds9 refuse the file).  The
// picture shown in place of the frame once the frame has changed carries
// the frame's LTV, so that ds9's physical coordinates are those the
// readers take back.
TEST(PhysicalRegions, FilesWrittenForTheViewerAreInTheSaoDialect) {
    std::vector<std::string> shown_cut;
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut-out" : "no LTV");
        TempDir dir;
        write_frame(dir, cut ? cut_out_cards() : std::vector<std::string>{});
        std::filesystem::create_directory(dir.path() / "bin");
        dir.write("bin/ds9", "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(dir.path() / "bin/ds9", std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        const XovRun r = run_xov(dir,
                                 "set display ds9\nrdis 1 field\nrpof 1 field\ncar 1 +0\nsao 1\n%cp saoimage1.reg shown.reg\n"
                                 "%cp xovtemp1.fits shown.fits\nstop\n",
                                 {"PATH=" + dir.file("bin") + ":/usr/bin:/bin"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> reg = split_lines(dir.read("shown.reg"));
        ASSERT_GE(reg.size(), 5u) << r.output;
        EXPECT_EQ(reg[2], "# type  x y (circle=afin, box=hand edited)");
        // Every line a comment or an entry of the SAOimage grammar.
        static const std::regex sao(R"(^(#.*|[ -](BOX|TEXT|CIRCLE|ELLIPSE|POINT|ARROW)\(.*\))$)");
        for (const std::string& l : reg) EXPECT_TRUE(std::regex_match(l, sao)) << "[" << l << "]";
        if (cut) {
            shown_cut = reg;
        } else {
            EXPECT_EQ(reg, shown_cut);
        }
        const xovtest::FitsRead f = xovtest::read_fits(dir.file("shown.fits"));
        ASSERT_EQ(f.status, 0) << r.output;
        EXPECT_TRUE(xovtest::verified(dir.file("shown.fits")));
        if (cut) {
            EXPECT_EQ(f.keys.count("LTV1"), 1u);
            EXPECT_EQ(std::stod(f.keys.at("LTV1")), -20.0);
            EXPECT_EQ(std::stod(f.keys.at("LTV2")), -10.0);
        } else {
            EXPECT_EQ(f.keys.count("LTV1"), 0u);
        }
    }
}

}  // namespace

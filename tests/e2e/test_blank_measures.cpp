// Finding and photometry on pictures with pixels without a value (blank):
// the real M51 frame with a blank block and a blank column, and a made
// star field of reals with a blank block and a blank column passing
// between its stars.  A blank pixel is no data: no finder lists an object
// along the edges of a blank area, the finders search the whole frame, the
// stars whose apertures hold no blank pixel measure as on the same frame
// without blanks, and a star whose aperture reaches a blank pixel says so
// in its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/blankframe.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/phmrows.h"
#include "support/testsupport.h"

namespace {

using xovtest::pos_places;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

using Obj = std::pair<int, int>;

bool has_near(const std::vector<Obj>& list, const Obj& o, int d) {
    return std::any_of(list.begin(), list.end(), [&](const Obj& q) { return std::abs(q.first - o.first) <= d && std::abs(q.second - o.second) <= d; });
}

std::string where(const std::vector<Obj>& v) {
    std::ostringstream s;
    for (const Obj& o : v) s << " (" << o.first << "," << o.second << ")";
    return s.str();
}

// ------------------------------------------------------------- the real frame

// Pixels from (i, j) to the nearest blank pixel of the layout, along the
// axes (the larger of the two offsets).
int blank_distance(const xovtest::BlankLayout& b, int i, int j) {
    const int dc = std::abs(i - b.column);
    const int dx = std::max({b.block_i1 - i, 0, i - (b.block_i1 + b.block_n - 1)});
    const int dy = std::max({b.block_j1 - j, 0, j - (b.block_j1 + b.block_n - 1)});
    return std::min(dc, std::max(dx, dy));
}

struct FinderCase {
    const char* name;
    std::string script;  // run on frame 1, writing list.pos
};

// The finders on the real frame with blanks and on the same frame without
// them, at the same typed threshold.  Nothing is listed along a blank
// edge (within 2 pixels of a blank pixel) where the frame without blanks
// has no object; away from the blanks (8 pixels and more) every object of
// the frame with blanks is one of the other frame, and the other frame's
// objects are found there too, over the whole frame.  (The threshold
// comes from the frame's row sky, which differs a little between the two
// frames: a few faint objects of the frame without blanks may be missed.)
TEST(BlankMeasures, FindersListNothingAlongBlankEdgesOfTheRealFrame) {
    TempDir dir;
    const xovtest::BlankLayout layout;
    const xovtest::BlankLayout none = xovtest::BlankLayout::none();
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("pixnan.fits"), layout), 0);
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("pixplain.fits"), none), 0);
    const std::vector<FinderCase> cases = {
        {"find", "find 1 list c 0.2\n0\n"},
        {"afin", "afin 1 list c 0.2\n\n\n0\n"},
        {"fins", "fins 1 list c 0.2\n0\n"},
        {"qfin", "qfin 1 list c 0.2\n0\n"},
    };
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Obj> lists[2];
        for (int k = 0; k < 2; ++k) {
            const std::string frame = k == 0 ? "pixnan" : "pixplain";
            const XovRun r = run_xov(dir, "set thresky 0\nrdis 1 " + frame + "\n" + c.script + "stop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(dir.exists("list.pos")) << r.output;
            lists[k] = pos_places(dir, "list.pos");
            std::remove(dir.file("list.pos").c_str());
        }
        const std::vector<Obj>& withblanks = lists[0];
        const std::vector<Obj>& plain = lists[1];
        ASSERT_GT(plain.size(), 100u);

        std::vector<Obj> edge, far_new, far_plain, far_missed;
        for (const Obj& o : withblanks) {
            const int d = blank_distance(layout, o.first, o.second);
            EXPECT_FALSE(layout.blank(o.first, o.second)) << "an object on a blank pixel at " << o.first << "," << o.second;
            if (d <= 2 && !has_near(plain, o, 2)) edge.push_back(o);
            if (d >= 8 && !has_near(plain, o, 1)) far_new.push_back(o);
        }
        for (const Obj& o : plain)
            if (blank_distance(layout, o.first, o.second) >= 8) {
                far_plain.push_back(o);
                if (!has_near(withblanks, o, 1)) far_missed.push_back(o);
            }
        EXPECT_TRUE(edge.empty()) << "listed along blank edges:" << where(edge);
        EXPECT_LE(far_new.size(), 2u) << "objects away from the blanks that the frame without them does not have:" << where(far_new);
        // The whole frame is searched: the rows beyond the blank block too.
        EXPECT_LE(static_cast<double>(far_missed.size()), 0.15 * static_cast<double>(far_plain.size()))
            << far_missed.size() << " of " << far_plain.size() << " objects away from the blanks missed:" << where(far_missed);
        const auto beyond = [&](const std::vector<Obj>& v) {
            return std::count_if(v.begin(), v.end(), [&](const Obj& o) { return o.second > 360; });
        };
        EXPECT_GE(static_cast<double>(beyond(withblanks)), 0.8 * static_cast<double>(beyond(plain)))
            << "objects above the blank block's rows: " << beyond(withblanks) << " against " << beyond(plain);
    }
}

// ----------------------------------------------------- the made star field

constexpr int kNi = 300, kNj = 200;
constexpr double kSky = 500.0, kNoise = 10.0;
constexpr int kColumn = 100;                                      // blank column
constexpr int kBlockI1 = 181, kBlockI2 = 210, kBlockJ1 = 81, kBlockJ2 = 120;  // blank block

bool field_blank(int i, int j) { return i == kColumn || (i >= kBlockI1 && i <= kBlockI2 && j >= kBlockJ1 && j <= kBlockJ2); }

struct FieldStar {
    double x, y, flux;
    bool edge;  // its apertures reach a blank pixel
};

// Stars of sigma 1.5: free ones, ones whose sky rings (not apertures)
// reach the column or the block, and two whose apertures reach them.
const std::vector<FieldStar>& field_stars() {
    static const std::vector<FieldStar> s = {
        {40.3, 50.6, 30000, false},  {85.4, 150.2, 25000, false},  // ring reaches the column
        {114.7, 60.3, 40000, false},                               // ring reaches the column
        {176.2, 100.4, 35000, true},                               // 4.8 pixels from the block
        {224.6, 100.7, 30000, false},                              // ring reaches the block
        {195.3, 150.5, 45000, false}, {260.5, 40.4, 20000, false},
        {102.6, 175.3, 30000, true},                               // 2.6 pixels from the column
        {250.4, 160.2, 50000, false},
    };
    return s;
}

Obj list_place(const FieldStar& s) { return {static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y))}; }

// The field as reals with the same noise; with `blanks` the column and the
// block are NaN.
void write_star_field(const TempDir& dir, const std::string& name, bool blanks) {
    std::mt19937 gen(124);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::vector<double> v(static_cast<std::size_t>(kNi) * kNj);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            double val = kSky + noise(gen);
            for (const FieldStar& st : field_stars()) {
                const double d2 = (i - st.x) * (i - st.x) + (j - st.y) * (j - st.y);
                if (d2 < 400.0) val += st.flux / (2.0 * M_PI * 2.25) * std::exp(-d2 / 4.5);
            }
            v[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)] =
                blanks && field_blank(i, j) ? std::numeric_limits<double>::quiet_NaN() : val;
        }
    xovtest::FitsUnit u;
    u.w = kNi;
    u.h = kNj;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return v[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)]; };
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {u}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (const FieldStar& st : field_stars()) {
        const Obj o = list_place(st);
        entries.push_back({o.first, o.second, 0, static_cast<int>(std::lround(kSky))});
    }
    dir.write(name + ".pos", xovtest::pos_text(std::string("stars") + std::string(55, ' '), entries));
}

// The finders on the star field: every star found, on both frames alike,
// and nothing else (no object along the blank edges).
TEST(BlankMeasures, FindersOnAStarFieldWithABlankBlockAndColumnFindTheStarsAlone) {
    TempDir dir;
    write_star_field(dir, "blank", true);
    write_star_field(dir, "plain", false);
    const std::vector<FinderCase> cases = {
        {"find", "find 1 list c 0.2\n0\n"},
        {"afin", "afin 1 list c 0.2\n\n\n0\n"},
        {"fins", "fins 1 list c 0.2\n0\n"},
    };
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* frame : {"blank", "plain"}) {
            SCOPED_TRACE(frame);
            const XovRun r = run_xov(dir, std::string("set thresky 0\nrdis 1 ") + frame + "\n" + c.script + "stop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(dir.exists("list.pos")) << r.output;
            const std::vector<Obj> list = pos_places(dir, "list.pos");
            std::remove(dir.file("list.pos").c_str());
            std::vector<Obj> stray;
            for (const Obj& o : list) {
                const bool star = std::any_of(field_stars().begin(), field_stars().end(), [&](const FieldStar& s) {
                    return std::abs(o.first - s.x) <= 2.5 && std::abs(o.second - s.y) <= 2.5;
                });
                if (!star) stray.push_back(o);
            }
            EXPECT_TRUE(stray.empty()) << "objects that are no star:" << where(stray);
            for (const FieldStar& s : field_stars())
                EXPECT_TRUE(has_near(list, list_place(s), 2)) << "star at " << s.x << "," << s.y << " not found";
        }
    }
}

// The magnitudes of a photometry file by object: for "phot" the one
// magnitude, for the growth-curve layouts the magnitudes of the growth
// line (apertures 1 to 10).
std::map<int, std::vector<double>> phot_file_mags(const std::string& text) {
    std::map<int, std::vector<double>> m;
    std::istringstream in(text);
    std::string l;
    static const std::regex phot(R"(^ [ 0-9]{3} )");
    static const std::regex growth(R"(^    [ 0-9]{4}   [ 0-9]{4}   [ 0-9]{2}   )");
    int n = 0;
    while (std::getline(in, l)) {
        // A line may end in marks, after its last column.
        l = xovtest::without_marks(l);
        if (l.size() >= 37 && std::regex_search(l, phot) && l.size() <= 95) {
            m[std::stoi(l.substr(1, 3))] = {std::stod(l.substr(30, 7))};
        } else if (std::regex_search(l, growth)) {
            ++n;
            std::vector<double> v;
            for (std::size_t c = 23; c + 8 <= l.size() && c < 103; c += 8) {
                const std::string f = l.substr(c, 8);
                if (f.find_first_not_of(' ') == std::string::npos) break;
                v.push_back(std::stod(f));
            }
            m[n] = v;
        }
    }
    return m;
}

// The objects whose line on the terminal carries the blank-pixel mark, and
// those whose line does not: the object line of "phot" starts with the
// number (the first may follow the prompt on its line); the growth-curve
// commands print the number on a line of its own before the object's
// centroid line.
void marked_objects(const std::vector<std::string>& lines, std::set<int>& marked, std::set<int>& plain) {
    static const std::regex header(R"((?:Object #|Obj#) *([0-9]+))");
    static const std::regex phot(R"( ( {0,2}[0-9]{1,3}) [ 0-9.-]{6} [ 0-9.-]{6} [-0]\.[0-9]{4}E[-+][0-9]{2} )");
    int current = 0;
    for (const std::string& l : lines) {
        std::smatch m;
        if (std::regex_search(l, m, header)) current = std::stoi(m[1]);
        const bool ends = xovtest::has_mark(l, "+blank");
        int n = 0;
        if (std::regex_search(l, m, phot))
            n = std::stoi(m[1]);
        else if (l.find("centroid:") != std::string::npos && l.find("cts:") != std::string::npos)
            n = current;
        if (n == 0) continue;
        (ends ? marked : plain).insert(n);
    }
}

struct PhotCase {
    const char* name;
    std::string script;  // on frame 1 with its list, writing out.phm
};

// Every photometry of a list: the stars whose apertures hold no blank
// pixel (their sky rings may) measure within 0.02 mag of the frame without
// blanks, in every aperture; the two whose apertures reach a blank pixel
// say so on their lines, and no other line does.
TEST(BlankMeasures, PhotometryLeavesBlanksOutAndMarksAperturesThatReachThem) {
    TempDir dir;
    write_star_field(dir, "blank", true);
    write_star_field(dir, "plain", false);
    const std::vector<PhotCase> cases = {
        {"phot", "phot 1 out c 10 30\n"},
        {"auph", "auph 1 out c 23\n\nn\nn\n"},
        {"xovh", "xovh 1 out c 15\nn\n\nauto\nn\nn\n"},
        {"aucp", "aucp 1 out c 21\n\nn\nn\n"},
    };
    std::set<int> edge;
    for (std::size_t k = 0; k < field_stars().size(); ++k)
        if (field_stars()[k].edge) edge.insert(static_cast<int>(k) + 1);
    for (const PhotCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, std::vector<double>> mags[2];
        std::set<int> marked[2], unmarked[2];
        for (int f = 0; f < 2; ++f) {
            const std::string frame = f == 0 ? "blank" : "plain";
            SCOPED_TRACE(frame);
            const XovRun r = run_xov(dir, "rdis 1 " + frame + "\nrpof 1 " + frame + "\n" + c.script + "stop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(dir.exists("out.phm")) << r.output;
            mags[f] = phot_file_mags(dir.read("out.phm"));
            marked_objects(r.lines, marked[f], unmarked[f]);
            EXPECT_EQ(mags[f].size(), field_stars().size()) << dir.read("out.phm") << r.output;
            const std::string file = dir.read("out.phm");
            EXPECT_EQ(file.find("nan"), std::string::npos) << file;
            EXPECT_EQ(file.find("NaN"), std::string::npos) << file;
            std::remove(dir.file("out.phm").c_str());
        }
        EXPECT_EQ(marked[0], edge) << "objects marked on the frame with blanks";
        EXPECT_TRUE(marked[1].empty()) << "a mark on the frame without blanks";
        for (int n = 1; n <= static_cast<int>(field_stars().size()); ++n) {
            SCOPED_TRACE("object " + std::to_string(n));
            EXPECT_TRUE(marked[0].count(n) + unmarked[0].count(n) > 0) << "no line for the object";
            if (edge.count(n) != 0) continue;
            const std::vector<double>& a = mags[0][n];
            const std::vector<double>& b = mags[1][n];
            ASSERT_EQ(a.size(), b.size());
            ASSERT_FALSE(a.empty());
            for (std::size_t m = 0; m < a.size(); ++m) {
                EXPECT_LT(a[m], 90.0) << "aperture " << m + 1;
                EXPECT_NEAR(a[m], b[m], 0.02) << "aperture " << m + 1;
            }
        }
    }
}

// "phot" and "auph" on the real frame with blanks, over the objects that
// "find" lists on the frame without them: every object whose apertures
// and sky ring hold no blank pixel measures as on that frame (within 0.02
// mag, in every aperture); every object whose aperture reaches a blank
// pixel says so on its line, and no object clear of the blanks does.
TEST(BlankMeasures, PhotometryOfTheRealFrameWithBlanks) {
    TempDir dir;
    const xovtest::BlankLayout layout;
    const xovtest::BlankLayout none = xovtest::BlankLayout::none();
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("pixnan.fits"), layout), 0);
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("pixplain.fits"), none), 0);
    const XovRun found = run_xov(dir, "set thresky 0\nrdis 1 pixplain\nfind 1 stars c 0.2\n0\nstop\n");
    ASSERT_EQ(found.status, 0) << found.output;
    const std::vector<Obj> list = pos_places(dir, "stars.pos");
    ASSERT_GT(list.size(), 100u);
    struct Case {
        const char* name;
        std::string script;
        int reaches;  // an object this near a blank pixel has one in its aperture
        int clear;    // from this distance on, neither aperture nor ring holds one
        int unmarked; // from this distance on, no aperture holds one
    };
    // phot: aperture 10 and ring 30 pixels wide; auph: apertures up to 15
    // and a ring 46 wide.
    const std::vector<Case> cases = {
        {"phot", "phot 1 out c 10 30\n", 5, 16, 7},
        {"auph", "auph 1 out c 15\n\nn\nn\n", 7, 24, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, std::vector<double>> mags[2];
        std::set<int> marked[2], unmarked[2];
        for (int f = 0; f < 2; ++f) {
            const std::string frame = f == 0 ? "pixnan" : "pixplain";
            SCOPED_TRACE(frame);
            const XovRun r = run_xov(dir, "rdis 1 " + frame + "\nrpof 1 stars\n" + c.script + "stop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(dir.exists("out.phm")) << r.output;
            mags[f] = phot_file_mags(dir.read("out.phm"));
            std::remove(dir.file("out.phm").c_str());
            marked_objects(r.lines, marked[f], unmarked[f]);
            EXPECT_EQ(mags[f].size(), list.size());
        }
        EXPECT_TRUE(marked[1].empty()) << "a mark on the frame without blanks";
        int compared = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            const int d = blank_distance(layout, list[k].first, list[k].second);
            SCOPED_TRACE("object " + std::to_string(n) + " at " + std::to_string(list[k].first) + "," + std::to_string(list[k].second));
            if (d <= c.reaches) {
                EXPECT_EQ(marked[0].count(n), 1u) << "no mark, " << d << " pixels from a blank pixel";
            }
            if (d >= c.unmarked) {
                EXPECT_EQ(marked[0].count(n), 0u) << "a mark, " << d << " pixels from a blank pixel";
            }
            if (d < c.clear) continue;
            const std::vector<double>& a = mags[0][n];
            const std::vector<double>& b = mags[1][n];
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t m = 0; m < a.size(); ++m) {
                EXPECT_EQ(a[m] > 90.0, b[m] > 90.0) << "aperture " << m + 1;
                if (a[m] > 90.0 || b[m] > 90.0) continue;
                EXPECT_NEAR(a[m], b[m], 0.02) << "aperture " << m + 1;
                ++compared;
            }
        }
        EXPECT_GT(compared, 200);
    }
}

}  // namespace

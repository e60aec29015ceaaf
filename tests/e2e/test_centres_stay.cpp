// Centres stay where the objects are, through the real program, judged
// against the truth of a made frame (600 x 1200, a noisy sky of 1000 and
// stars from far below the noise to bright): "auph" and "aucp" on
// blank-sky places and on the true stars write every centre inside the
// picture and within a few pixels of its place or its star, and "rdma",
// "rpau" and "morp" read every object of their files back; "1aup" and
// "laup", which measure the same way, print such centres too.  Stars on
// the picture's edge re-centred by "acen", "xovh" and "psph", and "acen"
// on random places, keep every position inside the picture.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::Star;
using xovtest::TempDir;
using xovtest::XovJob;
using xovtest::XovRun;

constexpr int kNi = 600, kNj = 1200;

struct Obj {
    int i, j;
};

// A place to judge a written centre against: the list position, or the
// true centre of the star listed there.
struct Truth {
    double x, y;
};

// Stars at random places, fluxes spread evenly in magnitude from 150
// counts (far below the noise of a small aperture on a sky of 1000) to
// 150,000, Gaussian of sigma 1.5.
std::vector<Star> made_stars(int n, std::uint32_t seed) {
    std::vector<Star> s = xovtest::random_stars(n, kNi, kNj, 20, 0.0, 1.0, seed);
    for (Star& t : s) t.flux = 150.0 * std::pow(1000.0, t.flux);
    return s;
}

// n random places of the whole picture, none within `clear` pixels of a
// star.
std::vector<Obj> blank_places(int n, const std::vector<Star>& stars, double clear, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> ui(1, kNi), uj(1, kNj);
    std::vector<Obj> v;
    while (static_cast<int>(v.size()) < n) {
        const Obj o{ui(gen), uj(gen)};
        const bool near_star = std::any_of(stars.begin(), stars.end(), [&](const Star& s) {
            return std::hypot(s.x - o.i, s.y - o.j) < clear;
        });
        if (!near_star) v.push_back(o);
    }
    return v;
}

std::vector<Obj> star_pixels(const std::vector<Star>& stars) {
    std::vector<Obj> v;
    for (const Star& s : stars) v.push_back({static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y))});
    return v;
}

// The frame as fld.fits; each list as <name>.pos, in its order, code 0.
void write_frame(const TempDir& dir, const std::vector<Star>& stars, const std::vector<std::pair<std::string, std::vector<Obj>>>& lists) {
    xovtest::Picture pict = xovtest::noisy_field(kNi, kNj, 11, stars);
    ASSERT_EQ(xovtest::write_fits(dir.file("fld.fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    for (const auto& [name, list] : lists) {
        std::vector<xovtest::PosEntry> entries;
        for (const Obj& o : list) entries.push_back({o.i, o.j, 0, pict.at(o.i, o.j)});
        dir.write(name + ".pos", xovtest::pos_text("made list" + std::string(51, ' '), entries));
    }
}

// A real of the file read strictly: the whole field a number.
bool field_real(const std::string& line, std::size_t from, std::size_t width, double& v) {
    if (line.size() < from + width) return false;
    const std::string f = line.substr(from, width);
    char* end = nullptr;
    v = std::strtod(f.c_str(), &end);
    while (end != nullptr && *end == ' ') ++end;
    return end != nullptr && *end == '\0' && f.find_first_not_of(' ') != std::string::npos;
}

// What is wrong with the centre (x, y) written for an object whose truth
// is t: empty when it lies on the picture (its nearest pixel one of the
// picture's) and within `reach` pixels of t.
std::string centre_fault(double x, double y, const Truth& t, double reach) {
    std::ostringstream s;
    if (!(x >= 0.5 && x < kNi + 0.5 && y >= 0.5 && y < kNj + 0.5))
        s << "off the picture";
    else if (std::hypot(x - t.x, y - t.y) > reach)
        s << std::hypot(x - t.x, y - t.y) << " px off";
    else
        return {};
    s << ": (" << x << ", " << y << ") for (" << t.x << ", " << t.y << ")";
    return s.str();
}

// Judges the centres of a .phm file of the auph or aucp layout (two header
// lines, three lines an object, x and y in columns 6-11 and 13-18, the list
// position in columns 5-8 and 12-15 of the growth line): one per object
// of the list, in its order, each near its truth.
void judge_phm(const std::string& text, const std::vector<Obj>& list, const std::vector<Truth>& truth, double reach) {
    const std::vector<std::string> l = split_lines(text);
    ASSERT_EQ(l.size(), 2 + 3 * list.size());
    int faults = 0;
    std::string first;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::string& a = l[2 + 3 * k];
        const std::string& b = l[3 + 3 * k];
        double x = 0.0, y = 0.0, li = 0.0, lj = 0.0;
        std::string f;
        if (!field_real(a, 5, 6, x) || !field_real(a, 12, 6, y)) f = "unreadable centre: " + a;
        else if (!field_real(b, 4, 4, li) || !field_real(b, 11, 4, lj) || li != list[k].i || lj != list[k].j) f = "list position: " + b;
        else f = centre_fault(x, y, truth[k], reach);
        if (f.empty()) continue;
        if (++faults == 1) first = "object " + std::to_string(k + 1) + " " + f;
    }
    EXPECT_EQ(faults, 0) << first;
}

// The lines of the output that hold `what`.
int holding(const std::vector<std::string>& lines, const std::string& what) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& s) { return s.find(what) != std::string::npos; }));
}

struct Made {
    std::vector<Star> stars;
    std::vector<Obj> blank, starlist;
    std::vector<Truth> blank_truth, star_truth;
};

Made made_field() {
    Made m;
    m.stars = made_stars(400, 5);
    m.blank = blank_places(1200, m.stars, 12.0, 6);
    m.starlist = star_pixels(m.stars);
    for (const Obj& o : m.blank) m.blank_truth.push_back({static_cast<double>(o.i), static_cast<double>(o.j)});
    for (const Star& s : m.stars) m.star_truth.push_back({s.x, s.y});
    return m;
}

// "auph" and "aucp" on blank-sky places and on the true stars: every centre
// in the file inside the picture and within 3 pixels of its place or its
// star; "rdma" (through its region file), "rpau" and "morp" read every
// object back, and "morp" measures each at a pixel near its truth.
TEST(CentresStay, GrowthCurvePhotometryWritesCentresNearTheirObjects) {
    const Made m = made_field();
    struct Case {
        std::string command, list;
        const std::vector<Obj>* objs;
        const std::vector<Truth>* truth;
    };
    const Case cases[] = {
        {"auph", "blank", &m.blank, &m.blank_truth},
        {"auph", "stars", &m.starlist, &m.star_truth},
        {"aucp", "blank", &m.blank, &m.blank_truth},
        {"aucp", "stars", &m.starlist, &m.star_truth},
    };
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<XovJob> jobs;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        write_frame(dirs[c], m.stars, {{cases[c].list, *cases[c].objs}});
        jobs.push_back({&dirs[c], "rdis 1 fld\nrpof 1 " + cases[c].list + "\n" + cases[c].command +
                                      " 1 out c 15\n\nn\nn\n"
                                      "set display sao\nrdma 1 out\n%cp saoimage1.reg rdma.reg\n"
                                      "rpau 1 out\n"
                                      "set ipgdate 0\nmorp 1\nout\n\n1\n"
                                      "stop\n"});
    }
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, 4);
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& cs = cases[c];
        SCOPED_TRACE(cs.command + " on " + cs.list);
        const TempDir& dir = dirs[c];
        const XovRun& r = runs[c];
        const std::size_t n = cs.objs->size();
        EXPECT_EQ(r.status, 0) << r.output.substr(0, 4000);
        ASSERT_TRUE(dir.exists("out.phm")) << r.output.substr(0, 4000);
        judge_phm(dir.read("out.phm"), *cs.objs, *cs.truth, 3.0);

        // rdma: one box an object, no read error.
        EXPECT_EQ(holding(r.lines, ".phm file read error"), 0);
        ASSERT_TRUE(dir.exists("rdma.reg")) << r.output.substr(0, 4000);
        int boxes = 0;
        for (const std::string& l : split_lines(dir.read("rdma.reg"))) boxes += l.rfind("-BOX(", 0) == 0;
        EXPECT_EQ(boxes, static_cast<int>(n));
        // rpau: the list positions of every object.
        std::ostringstream count;
        count << "  # of objs" << std::setw(6) << n << "   first obj: " << std::setw(5) << (*cs.objs)[0].i << std::setw(5) << (*cs.objs)[0].j;
        // The list read by "rpof" first, then the same positions by "rpau".
        EXPECT_EQ(holding(r.lines, count.str()), 2) << count.str();
        // morp: every object read, each at the pixel nearest its centre.
        EXPECT_EQ(holding(r.lines, "   ... total number of objs read:  " + std::to_string(n)), 1);
        EXPECT_EQ(holding(r.lines, "read error"), 0);
        ASSERT_TRUE(dir.exists("out.mph")) << r.output.substr(0, 4000);
        const std::vector<std::string> mph = split_lines(dir.read("out.mph"));
        ASSERT_EQ(mph.size(), 4 + n);
        int far = 0;
        for (std::size_t k = 0; k < n; ++k) {
            std::istringstream in(mph[4 + k]);
            int num = 0, i = 0, j = 0;
            in >> num >> i >> j;
            EXPECT_EQ(num, static_cast<int>(k) + 1);
            far += !centre_fault(i, j, (*cs.truth)[k], 3.5).empty();
        }
        EXPECT_EQ(far, 0);
    }
}

// The centroid line of "1aup" and "laup": x and y.
std::vector<Truth> centroid_lines(const std::vector<std::string>& lines) {
    std::vector<Truth> v;
    for (const std::string& l : lines) {
        const std::size_t at = l.find("   centroid:");
        if (at == std::string::npos) continue;
        double x = 0.0, y = 0.0;
        if (field_real(l, at + 12, 7, x) && field_real(l, at + 19, 7, y)) v.push_back({x, y});
        else v.push_back({NAN, NAN});
    }
    return v;
}

// "1aup" on each place, and "laup" moving from place to place with its
// "c" answer: one centroid line a place, each inside the picture and
// within 3 pixels of its place (blank sky) or its star.
TEST(CentresStay, OneObjectGrowthCurvesPrintCentresNearTheirObjects) {
    const Made m = made_field();
    std::vector<Obj> places;
    std::vector<Truth> truth;
    for (std::size_t k = 0; k < 150; ++k) {
        places.push_back(m.blank[k]);
        truth.push_back(m.blank_truth[k]);
        places.push_back(m.starlist[k]);
        truth.push_back(m.star_truth[k]);
    }
    TempDir one_dir, loop_dir;
    write_frame(one_dir, m.stars, {{"stars", m.starlist}});
    write_frame(loop_dir, m.stars, {{"stars", m.starlist}});
    std::string one = "rdis 1 fld\n", loop = "rdis 1 fld\n";
    for (std::size_t k = 0; k < places.size(); ++k) {
        const std::string at = std::to_string(places[k].i) + " " + std::to_string(places[k].j);
        one += "1aup 1 " + at + " 15\n";
        loop += k == 0 ? "laup 1 " + at + " 15\n" : "c\n" + at + "\n15\n";
    }
    loop += "\nstop\n";
    one += "stop\n";
    std::vector<XovJob> jobs = {{&one_dir, one}, {&loop_dir, loop}};
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, 2);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r == 0 ? "1aup" : "laup");
        EXPECT_EQ(runs[r].status, 0);
        const std::vector<Truth> c = centroid_lines(runs[r].lines);
        ASSERT_EQ(c.size(), places.size()) << runs[r].output.substr(0, 3000);
        int faults = 0;
        std::string first;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const std::string f = centre_fault(c[k].x, c[k].y, truth[k], 3.0);
            if (!f.empty() && ++faults == 1) first = "place " + std::to_string(k + 1) + " " + f;
        }
        EXPECT_EQ(faults, 0) << first;
    }
}

// Stars whose centres lie from half a pixel outside the picture's edge to
// two pixels inside it, along all four edges, from faint to bright, and
// the pixel on the picture nearest each.
std::vector<Star> edge_stars(int n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> in(0.2, 2.0), u(0.0, 1.0);
    std::vector<Star> v;
    for (int k = 0; k < n; ++k) {
        const double d = in(gen), f = 2000.0 * std::pow(50.0, u(gen));
        const int side = k % 4;
        const double a = side < 2 ? 30.0 + u(gen) * (kNj - 60) : 30.0 + u(gen) * (kNi - 60);
        if (side == 0) v.push_back({d, a, f});
        else if (side == 1) v.push_back({kNi + 1.0 - d, a, f});
        else if (side == 2) v.push_back({a, d, f});
        else v.push_back({a, kNj + 1.0 - d, f});
    }
    return v;
}

std::vector<Obj> nearest_on_picture(const std::vector<Star>& stars) {
    std::vector<Obj> v;
    for (const Star& s : stars)
        v.push_back({std::clamp(static_cast<int>(std::lround(s.x)), 1, kNi), std::clamp(static_cast<int>(std::lround(s.y)), 1, kNj)});
    return v;
}

// Random places, half of them on the picture's outer two rows and columns.
std::vector<Obj> places_to_the_edges(int n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> ui(1, kNi), uj(1, kNj), rim(0, 1), side(0, 3);
    std::vector<Obj> v;
    for (int k = 0; k < n; ++k) {
        Obj o{ui(gen), uj(gen)};
        if (k % 2 == 1) {
            const int s = side(gen), d = rim(gen);
            if (s == 0) o.i = 1 + d;
            else if (s == 1) o.i = kNi - d;
            else if (s == 2) o.j = 1 + d;
            else o.j = kNj - d;
        }
        v.push_back(o);
    }
    return v;
}

// The positions of a position file written by the program (its saved
// list) that lie off the picture, and the first of them.
int off_picture(const TempDir& dir, const std::string& name, std::string& first) {
    int off = 0;
    for (const auto& [i, j] : xovtest::pos_places(dir, name))
        if (i < 1 || i > kNi || j < 1 || j > kNj)
            if (++off == 1) first = "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
    return off;
}

// "acen" on stars at the picture's edge and on random places, half of them
// on its outer rows and columns: every position of the saved list inside
// the picture, and each edge star still at the pixel on the picture
// nearest it or within the largest shift allowed.  "xovh" and "psph"
// re-centring the edge stars measure every one inside the picture, near
// its star (whose centre may lie just beyond the edge).
TEST(CentresStay, RecentringKeepsEveryPositionInsideThePicture) {
    const std::vector<Star> interior = made_stars(400, 5);
    const std::vector<Star> edge = edge_stars(200, 8);
    std::vector<Star> all = interior;
    all.insert(all.end(), edge.begin(), edge.end());
    const std::vector<Obj> edge_list = nearest_on_picture(edge);
    const std::vector<Obj> places = places_to_the_edges(4000, 9);
    TempDir acen, xovh, psph;
    for (const TempDir* d : {&acen, &xovh, &psph}) write_frame(*d, all, {{"edge", edge_list}, {"places", places}});
    const std::vector<XovJob> jobs = {
        {&acen, "rdis 1 fld\nrpof 1 edge\nacen 1\n\n\nedgec\n\nrpof 1 places\nacen 1\n\n\nplacesc\n\nstop\n"},
        {&xovh, "rdis 1 fld\nrpof 1 edge\nxovh 1 out c 15\ny\n\n\n\n\nn\nstop\n"},
        {&psph, "rdis 1 fld\nrdis 2 fld\nrpof 1 edge\npsph 1 out c 15\ny\n\n\n\nn\nstop\n"},
    };
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, 3);
    {
        SCOPED_TRACE("acen");
        const XovRun& r = runs[0];
        EXPECT_EQ(r.status, 0) << r.output.substr(0, 4000);
        for (const std::string name : {"edgec.pos", "placesc.pos"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(acen.exists(name)) << r.output.substr(0, 4000);
            std::string first;
            EXPECT_EQ(off_picture(acen, name, first), 0) << first;
        }
        // Stars re-centred onto one pixel are listed once; every position
        // saved lies within the largest shift "acen" allows (3 pixels) of
        // an edge star's pixel.
        const auto moved = xovtest::pos_places(acen, "edgec.pos");
        EXPECT_GE(moved.size(), edge_list.size() * 9 / 10);
        for (const auto& [i, j] : moved)
            EXPECT_TRUE(std::any_of(edge_list.begin(), edge_list.end(), [&](const Obj& o) { return std::abs(o.i - i) <= 3 && std::abs(o.j - j) <= 3; }))
                << i << " " << j;
    }
    for (std::size_t c = 1; c <= 2; ++c) {
        const TempDir& dir = c == 1 ? xovh : psph;
        SCOPED_TRACE(c == 1 ? "xovh" : "psph");
        const XovRun& r = runs[c];
        EXPECT_EQ(r.status, 0) << r.output.substr(0, 4000);
        EXPECT_EQ(holding(r.lines, "photometry not done"), 0) << r.output.substr(0, 4000);
        ASSERT_TRUE(dir.exists("out.phm")) << r.output.substr(0, 4000);
        const std::vector<xovtest::Listed> got = xovtest::phm_listed(dir, "out.phm");
        ASSERT_EQ(got.size(), edge.size());
        int faults = 0;
        std::string first;
        for (std::size_t k = 0; k < got.size(); ++k) {
            // Judged against the nearest edge star: two stars a few pixels
            // apart may be taken for one by the re-centring.
            const Star* at = &edge[k];
            for (const Star& e : edge)
                if (std::hypot(e.x - got[k].x, e.y - got[k].y) < std::hypot(at->x - got[k].x, at->y - got[k].y)) at = &e;
            const std::string f = centre_fault(got[k].x, got[k].y, {at->x, at->y}, 3.5);
            if (!f.empty() && ++faults == 1) first = "star " + std::to_string(k + 1) + " " + f;
        }
        EXPECT_EQ(faults, 0) << first;
    }
}
}  // namespace

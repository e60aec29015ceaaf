// Objects at the picture's edge, through the real program: every place
// that "xovh", "psph", "auph" and "aucp" write is the centre the object
// was last measured at (its last " centroid:" line, to the half pixel),
// also for an entry taken for another (one star or one patch of sky listed
// twice), whose light's centre may lie pixels away; "phot" writes such an
// entry at the centre it fits it alone.  On a made frame (stars from half
// a pixel beyond the edges to two pixels inside them, listed at the pixel
// nearest each, some twice, and places in pairs on the outer rows and
// columns) and on the real frame pix.fits (the finder's list, its objects
// near the edges listed twice, and pairs of places on the edges).
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::run_xov_many;
using xovtest::split_lines;
using xovtest::Star;
using xovtest::TempDir;
using xovtest::XovJob;
using xovtest::XovRun;

const std::string kPix = std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits";

struct Place {
    int i, j;
};
struct Centre {
    double x, y;
};

// The words of the four photometries, after "rdis 1 fld\nrdis 2 fld\nrpof 1
// edge\n": no re-centring (the list is measured as listed), no plot, no
// change, the file out.phm.
struct Word {
    const char* name;
    const char* script;
};
const Word kWords[] = {
    {"xovh", "xovh 1 out c 15\nn\n\nauto\nn\nn\n"},
    {"psph", "psph 1 out c 15\nn\n\nn\nn\n"},
    {"auph", "auph 1 out c 15\n\nn\nn\n"},
    {"aucp", "aucp 1 out c 15\n\nn\nn\n"},
};

// The last centre printed for each object: its " centroid:" lines follow
// its heading (" Obj#", " Object #" with its number), the last one
// standing.
std::map<int, Centre> last_centroids(const std::vector<std::string>& lines) {
    std::map<int, Centre> m;
    int cur = 0;
    for (const std::string& l : lines) {
        for (const char* head : {"Obj#", "Object #"}) {
            const std::size_t at = l.find(head);
            if (at == std::string::npos) continue;
            std::istringstream in(l.substr(at + std::string(head).size()));
            if (!(in >> cur)) cur = 0;
        }
        const std::size_t at = l.find(" centroid:");
        if (at == std::string::npos || cur < 1) continue;
        std::istringstream in(l.substr(at + 10));
        Centre c{};
        if (in >> c.x >> c.y) m[cur] = c;
    }
    return m;
}

// The object lines of a photometry file read by their words: a number,
// then x and y with decimal points (the growth lines that follow begin
// with the list's whole pixel numbers, the continuation lines with
// magnitudes).
std::map<int, Centre> written_centres(const std::string& text) {
    std::map<int, Centre> m;
    for (const std::string& l : split_lines(text)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream in(l);
        std::string a, b, c;
        if (!(in >> a >> b >> c)) continue;
        if (a.find_first_not_of("0123456789") != std::string::npos || b.find('.') == std::string::npos || c.find('.') == std::string::npos)
            continue;
        m[std::stoi(a)] = {std::stod(b), std::stod(c)};
    }
    return m;
}

// Every object of the file (n of them) stands within half a pixel of its
// last centroid.
void judge(const std::string& word, const XovRun& r, const TempDir& dir, std::size_t n) {
    SCOPED_TRACE(word);
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 3000);
    ASSERT_TRUE(dir.exists("out.phm")) << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
    const std::map<int, Centre> printed = last_centroids(r.lines);
    const std::map<int, Centre> written = written_centres(dir.read("out.phm"));
    ASSERT_EQ(written.size(), n);
    int faults = 0;
    std::string first;
    for (const auto& [k, w] : written) {
        const auto p = printed.find(k);
        std::ostringstream s;
        if (p == printed.end())
            s << "object " << k << " at (" << w.x << ", " << w.y << ") printed no centroid";
        else if (std::hypot(w.x - p->second.x, w.y - p->second.y) > 0.5)
            s << "object " << k << " written at (" << w.x << ", " << w.y << "), last centroid (" << p->second.x << ", " << p->second.y << ")";
        else
            continue;
        if (++faults == 1) first = s.str();
    }
    EXPECT_EQ(faults, 0) << first;
}

// The list file in J order (as the list store keeps a list), code 0, with
// the pixel values of `at`.
template <class At>
std::vector<Place> write_list(const TempDir& dir, const std::string& name, std::vector<Place> list, At at) {
    std::stable_sort(list.begin(), list.end(), [](const Place& a, const Place& b) { return a.j < b.j; });
    std::vector<xovtest::PosEntry> e;
    for (const Place& p : list) e.push_back({p.i, p.j, 0, at(p.i, p.j)});
    dir.write(name + ".pos", xovtest::pos_text("edge list" + std::string(51, ' '), e));
    return list;
}

// Pairs of places two pixels apart along the outer two rows and columns,
// n of them, away from the corners by `margin`.
std::vector<Place> edge_pairs(int n, int ni, int nj, int margin, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> ui(margin, ni - margin), uj(margin, nj - margin), rim(0, 1);
    std::vector<Place> v;
    for (int k = 0; k < n; ++k) {
        const int d = 1 + rim(gen);
        switch (k % 4) {
            case 0: { const int j = uj(gen); v.push_back({d, j}); v.push_back({d, j + 2}); break; }
            case 1: { const int j = uj(gen); v.push_back({ni + 1 - d, j}); v.push_back({ni + 1 - d, j + 2}); break; }
            case 2: { const int i = ui(gen); v.push_back({i, d}); v.push_back({i + 2, d}); break; }
            default: { const int i = ui(gen); v.push_back({i, nj + 1 - d}); v.push_back({i + 2, nj + 1 - d}); break; }
        }
    }
    return v;
}

// A second entry for a place: two pixels from it along the edge it is
// nearest, kept on the picture.
Place beside(const Place& p, int ni, int nj) {
    const int to_i = std::min(p.i - 1, ni - p.i), to_j = std::min(p.j - 1, nj - p.j);
    if (to_i <= to_j) return {p.i, std::clamp(p.j + 2, 1, nj)};
    return {std::clamp(p.i + 2, 1, ni), p.j};
}

// Runs the four photometries on frame fld.fits with list edge.pos of src
// (n entries), each in a folder of its own, and judges every file.
void run_and_judge(const TempDir& src, std::size_t n) {
    std::vector<TempDir> dirs(std::size(kWords));
    std::vector<XovJob> jobs;
    for (std::size_t w = 0; w < std::size(kWords); ++w) {
        for (const char* name : {"fld.fits", "edge.pos"}) std::filesystem::copy_file(src.file(name), dirs[w].file(name));
        jobs.push_back({&dirs[w], "rdis 1 fld\nrdis 2 fld\nrpof 1 edge\n" + std::string(kWords[w].script) + "stop\n"});
    }
    const std::vector<XovRun> runs = run_xov_many(jobs, 4);
    for (std::size_t w = 0; w < std::size(kWords); ++w) judge(kWords[w].name, runs[w], dirs[w], n);
}

// "phot" measures each entry at its own pixel, whatever else is listed:
// on the whole list (all.pos) it writes every entry where it writes it on
// a list that holds it without its second entry (first.pos, second.pos).
void judge_phot(const TempDir& src, const std::vector<std::vector<Place>>& groups) {
    std::vector<Place> all, first, second;
    for (const auto& g : groups) {
        all.insert(all.end(), g.begin(), g.end());
        first.push_back(g[0]);
        if (g.size() > 1) second.push_back(g[1]);
    }
    const auto at = [](int, int) { return 0; };
    const std::vector<Place> a = write_list(src, "all", all, at), b = write_list(src, "first", first, at), c = write_list(src, "second", second, at);
    const XovRun r = run_xov(src, "rdis 1 fld\nrpof 1 all\nphot 1 pa c 10 30\nrpof 1 first\nphot 1 pb c 10 30\n"
                                  "rpof 1 second\nphot 1 pc c 10 30\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output.substr(0, 3000);
    // Entry k of a file: its words number, x, y.
    const auto centres = [&](const std::string& name) {
        std::vector<Centre> v;
        for (const std::string& l : split_lines(src.read(name))) {
            std::istringstream in(l);
            int k = 0;
            Centre c{};
            if (in >> k >> c.x >> c.y) v.push_back(c);
        }
        return v;
    };
    const std::vector<Centre> ca = centres("pa.phm"), cb = centres("pb.phm"), cc = centres("pc.phm");
    ASSERT_EQ(ca.size(), a.size());
    ASSERT_EQ(cb.size(), b.size());
    ASSERT_EQ(cc.size(), c.size());
    EXPECT_GE(xovtest::find_end(r.lines, "objects measured at the centre of another: kept under their numbers, no magnitudes +++"), 0) << r.output;
    int faults = 0;
    std::string firstfault;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const Centre* alone = nullptr;
        for (const auto& [l, cl] : {std::pair{&b, &cb}, std::pair{&c, &cc}})
            for (std::size_t q = 0; q < l->size() && alone == nullptr; ++q)
                if ((*l)[q].i == a[k].i && (*l)[q].j == a[k].j) alone = &(*cl)[q];
        ASSERT_NE(alone, nullptr);
        if (std::hypot(ca[k].x - alone->x, ca[k].y - alone->y) <= 0.005) continue;
        if (++faults == 1) {
            std::ostringstream s;
            s << "entry " << k + 1 << " at " << a[k].i << " " << a[k].j << " written at (" << ca[k].x << ", " << ca[k].y << "), alone at ("
              << alone->x << ", " << alone->y << ")";
            firstfault = s.str();
        }
    }
    EXPECT_EQ(faults, 0) << firstfault;
}

constexpr int kNi = 300, kNj = 240;

// Stars whose centres lie from half a pixel beyond the edges to two pixels
// inside them, along all four, from faint to bright.
std::vector<Star> edge_stars(int n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> in(-0.5, 2.0), u(0.0, 1.0);
    std::vector<Star> v;
    for (int k = 0; k < n; ++k) {
        const double d = in(gen), f = 3000.0 * std::pow(30.0, u(gen));
        const int side = k % 4;
        const double a = 20.0 + u(gen) * ((side < 2 ? kNj : kNi) - 40);
        if (side == 0) v.push_back({1.0 + d, a, f});
        else if (side == 1) v.push_back({kNi - d, a, f});
        else if (side == 2) v.push_back({a, 1.0 + d, f});
        else v.push_back({a, kNj - d, f});
    }
    return v;
}

// A made frame: a sky of 1000 with noise, stars on and beyond the edges
// and inside.  The list: each edge star at the pixel on the picture
// nearest it, every other one also two pixels along its edge, the inner
// stars, and pairs of places on the outer rows and columns.
TEST(EdgeCentres, EveryPlaceWrittenIsTheObjectsLastCentroidOnAMadeFrame) {
    std::vector<Star> stars = edge_stars(48, 3);
    const std::vector<Star> inner = xovtest::random_stars(20, kNi, kNj, 25, 3000.0, 60000.0, 4);
    stars.insert(stars.end(), inner.begin(), inner.end());
    xovtest::Picture pict = xovtest::noisy_field(kNi, kNj, 17, stars);
    std::vector<std::vector<Place>> groups;
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const Place p{std::clamp(static_cast<int>(std::lround(stars[k].x)), 1, kNi), std::clamp(static_cast<int>(std::lround(stars[k].y)), 1, kNj)};
        groups.push_back({p});
        if (k < 48 && k % 2 == 0) groups.back().push_back(beside(p, kNi, kNj));
    }
    const std::vector<Place> pairs = edge_pairs(24, kNi, kNj, 15, 5);
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) groups.push_back({pairs[k], pairs[k + 1]});
    std::vector<Place> list;
    for (const auto& g : groups) list.insert(list.end(), g.begin(), g.end());
    TempDir src;
    ASSERT_EQ(xovtest::write_fits(src.file("fld.fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    write_list(src, "edge", list, [&](int i, int j) { return pict.at(i, j); });
    run_and_judge(src, list.size());
    judge_phot(src, groups);
}

// The real frame pix.fits: the finder's list, each object within 40 pixels
// of an edge listed a second time two pixels along it, and pairs of places
// on the outer rows and columns.
TEST(EdgeCentres, EveryPlaceWrittenIsTheObjectsLastCentroidOnTheRealFrame) {
    const xovtest::FitsRead pix = xovtest::read_fits(kPix);
    ASSERT_EQ(pix.status, 0);
    const int ni = static_cast<int>(pix.n1), nj = static_cast<int>(pix.n2);
    const auto at = [&](int i, int j) { return static_cast<int>(std::lround(pix.pix[static_cast<std::size_t>((j - 1) * ni + (i - 1))])); };
    TempDir src;
    std::filesystem::copy_file(kPix, src.file("fld.fits"));
    const XovRun f = run_xov(src, "rdis 1 fld\nfind 1\nfound\nm51\n\nstop\n");
    ASSERT_EQ(f.status, 0) << f.output.substr(0, 3000);
    ASSERT_TRUE(src.exists("found.pos")) << f.output.substr(0, 3000);
    std::vector<std::vector<Place>> groups;
    int near_edge = 0;
    for (const auto& [i, j] : xovtest::pos_places(src, "found.pos")) {
        groups.push_back({{i, j}});
        if (std::min({i - 1, ni - i, j - 1, nj - j}) < 40) {
            groups.back().push_back(beside({i, j}, ni, nj));
            ++near_edge;
        }
    }
    ASSERT_GE(groups.size(), 100u);
    EXPECT_GE(near_edge, 10);
    const std::vector<Place> pairs = edge_pairs(24, ni, nj, 15, 7);
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) groups.push_back({pairs[k], pairs[k + 1]});
    std::vector<Place> list;
    for (const auto& g : groups) list.insert(list.end(), g.begin(), g.end());
    write_list(src, "edge", list, at);
    run_and_judge(src, list.size());
    judge_phot(src, groups);
}

}  // namespace

// Real stars beside a neighbour, through the real program: the real frame
// (tests/e2e/data/pix.fits) with twice a copy of its star at (379, 67)
// added 7 px and 4 px north, south, east and west of four of its stars,
// found and measured with "xovh", "psph" and "aucp" and Enter at every
// question.  At 7 px each command gives the four stars the totals and
// classes it gives them on the frame alone: the copy's light is taken
// away, the star's own is not (the copy south made totals 0.38 to 0.69 mag
// too bright and classed the stars galaxies; "aucp" moved the 5 px
// magnitude by a quarter of a magnitude either way).  At 4 px no command
// writes a star brighter in its 5 px aperture than the plain pixel sum
// there, the copy's light included ("psph" gave a star 4 px from the copy
// 1.2 to 2.1 mag of light that the copy's own 5 px light of 0.2 to 0.45
// mag could not account for).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/phmrows.h"
#include "support/pixframe.h"
#include "support/testsupport.h"

namespace {

using xovtest::PixFrame;
using xovtest::TempDir;
using xovtest::XovRun;

// The stars the copy is put beside.
struct Place {
    double x, y;
};
const std::vector<Place> kTargets = {{465, 62}, {442, 410}, {224, 131}, {59, 226}};

// The copy: the star at (379, 67) within 7 px, above the median of its
// ring of 8 to 12 px, its edge tapered to nothing over its last 2 px.
struct Stamp {
    static constexpr int kHalf = 7;
    std::vector<double> v;  // (2 kHalf + 1)^2, row by row
    double at(int a, int b) const { return v[static_cast<std::size_t>((b + kHalf) * (2 * kHalf + 1) + (a + kHalf))]; }
};

Stamp copy_of_star(const PixFrame& pix) {
    constexpr int cx = 379, cy = 67;
    const double sky = xovtest::ring_median(pix, cx, cy, 8.0, 12.0);
    Stamp s;
    for (int b = -Stamp::kHalf; b <= Stamp::kHalf; ++b)
        for (int a = -Stamp::kHalf; a <= Stamp::kHalf; ++a) {
            const double taper = std::clamp((7.0 - std::hypot(a, b)) / 2.0, 0.0, 1.0);
            s.v.push_back((pix.at(cx + a, cy + b) - sky) * taper);
        }
    return s;
}

// The real frame with `factor` times the copy added `sep` px to the side
// (dx, dy) of every target, rounded to whole ADU.
PixFrame with_copies(const PixFrame& pix, const Stamp& stamp, int dx, int dy, int sep, double factor) {
    PixFrame f = pix;
    for (const Place& t : kTargets) {
        const int px = static_cast<int>(std::lround(t.x)) + dx * sep, py = static_cast<int>(std::lround(t.y)) + dy * sep;
        for (int b = -Stamp::kHalf; b <= Stamp::kHalf; ++b)
            for (int a = -Stamp::kHalf; a <= Stamp::kHalf; ++a) {
                const int i = px + a, j = py + b;
                if (i >= 1 && j >= 1 && i <= f.ni && j <= f.nj) f.at(i, j) = std::round(f.at(i, j) + factor * stamp.at(a, b));
            }
    }
    return f;
}

void write_frame(const TempDir& dir, const std::string& name, const PixFrame& f) {
    xovtest::FitsUnit u;
    u.w = f.ni;
    u.h = f.nj;
    u.bitpix = LONG_IMG;
    u.pixel = [&](int i, int j) { return static_cast<int>(f.at(i, j)); };
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {u}), 0);
}

// One object of a growth-curve photometry file: its centre, extrapolated
// total, sky, class and magnitudes in the apertures of 3, 5, 7 ... px.
struct Entry {
    double x = 0, y = 0, total = 99, sky = 0;
    int cls = -1;
    std::vector<double> mags;
};

std::vector<Entry> read_entries(const std::string& text) {
    const std::vector<std::string> lines = xovtest::split_lines(text);
    const std::map<int, xovtest::PhmRow> rows = xovtest::phm_rows(text);
    std::vector<Entry> v;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        const std::string& l = lines[k];
        if (l.size() < 111 || l[0] == '#') continue;
        std::istringstream in(l);
        int n = 0;
        Entry e;
        if (!(in >> n >> e.x >> e.y) || !rows.count(n)) continue;
        e.total = rows.at(n).mag;
        e.sky = rows.at(n).sky;
        e.cls = rows.at(n).cls;
        std::istringstream g(lines[k + 1]);
        std::vector<double> w;
        for (double x = 0; g >> x;) w.push_back(x);
        // The object's list pixel and code, the magnitudes, the isolation
        // aperture.
        if (w.size() > 4) e.mags.assign(w.begin() + 3, w.end() - 1);
        v.push_back(e);
    }
    return v;
}

// The entry within 1.5 px of (x, y), nearest first; null when none.
const Entry* entry_at(const std::vector<Entry>& v, double x, double y) {
    const Entry* best = nullptr;
    for (const Entry& e : v)
        if (std::hypot(e.x - x, e.y - y) <= 1.5 && (best == nullptr || std::hypot(e.x - x, e.y - y) < std::hypot(best->x - x, best->y - y))) best = &e;
    return best;
}

struct Command {
    std::string word, file;
};
const std::vector<Command> kCommands = {{"xovh", "xo"}, {"psph", "ps"}, {"aucp", "ac"}};

// The script that finds the objects of frame `name` and measures them with
// every command, Enter at each question.
std::string script_for(const std::string& name) {
    std::string s = "set splot /null\nset hplot /null\nrdis 1 " + name + "\nfind 1 " + name + " c\n\n\n\n";
    for (const Command& c : kCommands) s += "rdis 1 " + name + "\nrpof 1 " + name + "\n" + c.word + " 1 " + c.file + " c\n" + std::string(12, '\n');
    return s + "stop\n";
}

struct Side {
    const char* name;
    int dx, dy;
};
const std::vector<Side> kSides = {{"north", 0, 1}, {"south", 0, -1}, {"east", 1, 0}, {"west", -1, 0}};

TEST(RealPairs, StarsBesideACopyOfARealStarKeepTheirTotalsAndClasses) {
    const PixFrame pix = xovtest::read_pix();
    const Stamp stamp = copy_of_star(pix);
    TempDir dir;
    struct Run {
        std::string name;
        int sep = 0;
        const Side* side = nullptr;
        PixFrame frame;
    };
    std::vector<Run> runs;
    runs.push_back({"alone", 0, nullptr, pix});
    for (const int sep : {7, 4})
        for (const Side& s : kSides) runs.push_back({std::string(s.name) + std::to_string(sep), sep, &s, with_copies(pix, stamp, s.dx, s.dy, sep, 2.0)});
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const Run& r : runs) {
        dirs.push_back(std::make_unique<TempDir>());
        write_frame(*dirs.back(), r.name, r.frame);
        jobs.push_back({dirs.back().get(), script_for(r.name)});
    }
    const std::vector<XovRun> out = xovtest::run_xov_many(jobs, 4);

    // Each command's entries on the frame alone.
    std::map<std::string, std::vector<Entry>> alone;
    for (const Command& c : kCommands) {
        ASSERT_TRUE(dirs[0]->exists(c.file + ".phm")) << out[0].output;
        alone[c.word] = read_entries(dirs[0]->read(c.file + ".phm"));
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
        SCOPED_TRACE("copy " + runs[r].name);
        for (const Command& c : kCommands) {
            SCOPED_TRACE(c.word);
            ASSERT_TRUE(dirs[r]->exists(c.file + ".phm")) << out[r].output;
            const std::vector<Entry> v = read_entries(dirs[r]->read(c.file + ".phm"));
            for (const Place& t : kTargets) {
                SCOPED_TRACE("star at " + std::to_string(static_cast<int>(t.x)) + ", " + std::to_string(static_cast<int>(t.y)));
                const Entry* a = entry_at(alone[c.word], t.x, t.y);
                const Entry* e = entry_at(v, t.x, t.y);
                ASSERT_NE(a, nullptr);
                ASSERT_NE(e, nullptr) << "no entry written within 1.5 px of the star";
                if (runs[r].sep == 7) {
                    EXPECT_NEAR(e->total, a->total, 0.1);
                    EXPECT_EQ(e->cls, a->cls);
                } else {
                    // The 5 px aperture: no more light than the pixels there
                    // hold, the copy's light in, at the centre and sky the
                    // command wrote (0.04 for the commands' own aperture
                    // edges, as on the frame alone).
                    ASSERT_GE(e->mags.size(), 2u);
                    const double plain = xovtest::aperture_sum(runs[r].frame, e->x, e->y, 5.0, e->sky);
                    ASSERT_GT(plain, 0.0);
                    EXPECT_GE(e->mags[1], -2.5 * std::log10(plain) - 0.04) << "5 px magnitude brighter than the plain sum with the copy in";
                }
            }
        }
    }
}

}  // namespace

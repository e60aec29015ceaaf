// Stars side by side through the real program: a made field of pixel-
// integrated Gaussian stars (FWHM 3.5 px) on a low-noise sky of 100 ADU,
// one primary to a cell, most with a companion 5 to 12 px away on any
// side at 0.25 to 4 times its flux, some alone.  "find" lists the field
// with its defaults and "xovh", "psph" and "aucp" measure it with Enter at
// every question.  A primary beside its companion is measured as well as a
// plain 7 px aperture at the true centre measures it (IRAF's phot, with
// the aperture correction of the model); "psph" never writes an entry
// much brighter than "xovh" does; no centre moves off its star towards its
// neighbour; and "phot", whose aperture takes whole pixels at the listed
// place, gives every star the light of those pixels and no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/pairfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::PairStar;
using xovtest::PhmEntry;

constexpr int kCells = 16;                 // cells per side
constexpr double kCell = 40.0;             // px between cell centres
constexpr int kSide = 680;                 // the frame: 16 cells with 40 px margins
constexpr double kSky = 100.0, kRead = 1.5, kFwhm = 3.5;
constexpr double kSigma = kFwhm / 2.35482;
constexpr int kPerBin = 9;                 // primaries per (separation, ratio) bin
constexpr double kSeps[] = {5, 6, 8, 10, 12};
constexpr double kRatios[] = {0.25, 0.5, 1, 2, 4};
constexpr int kNs = 5, kNr = 5;

// One primary: its star, its companion's (-1: an isolated control) and
// the indexes of its separation and flux ratio.
struct Primary {
    int star = -1, comp = -1, is = -1, ir = -1;
};

struct Field {
    std::vector<PairStar> stars;
    std::vector<Primary> prim;
};

// The cells in a shuffled order: kPerBin of each bin, the rest (31 of 256)
// isolated primaries.  Each primary within half a pixel of its cell's
// centre with S/N 50 to 1000 (log-uniform) in a 3 px aperture
// (light within r = 1.5 over sqrt(7) pixels' noise), its companion at a
// random angle.
Field make_field() {
    Field f;
    std::vector<int> kind;
    for (int b = 0; b < kNs * kNr; ++b) kind.insert(kind.end(), kPerBin, b);
    kind.resize(kCells * kCells, -1);
    xovtest::Noise u(20241);
    for (std::size_t k = kind.size() - 1; k > 0; --k)
        std::swap(kind[k], kind[std::min(k, static_cast<std::size_t>(u.uniform() * static_cast<double>(k + 1)))]);
    const double in3 = 1.0 - std::exp(-1.5 * 1.5 / (2.0 * kSigma * kSigma));
    for (int c = 0; c < kCells * kCells; ++c) {
        PairStar p;
        p.x = kCell * (1 + c % kCells) + u.uniform() - 0.5;
        p.y = kCell * (1 + c / kCells) + u.uniform() - 0.5;
        p.flux = 50.0 * std::pow(20.0, u.uniform()) * std::sqrt(7.0) * kRead / in3;
        Primary pr;
        pr.star = static_cast<int>(f.stars.size());
        f.stars.push_back(p);
        if (kind[c] >= 0) {
            pr.is = kind[c] / kNr;
            pr.ir = kind[c] % kNr;
            const double a = 2.0 * M_PI * u.uniform(), s = kSeps[pr.is];
            pr.comp = static_cast<int>(f.stars.size());
            f.stars.push_back({p.x + s * std::cos(a), p.y + s * std::sin(a), p.flux * kRatios[pr.ir]});
        }
        f.prim.push_back(pr);
    }
    return f;
}

// The run: the field, its frame, the list "find" wrote and the files of
// the four commands.
struct PairRun {
    Field field;
    xovtest::PairFrame frame{0, 0, 0.0};
    std::vector<std::pair<int, int>> listed;  // the list's I, J by object number - 1
    std::map<std::string, std::map<int, PhmEntry>> phm;
    std::vector<xovtest::PhotEntry> phot;
    std::string output;
};

const PairRun& the_run() {
    static const PairRun r = [] {
        PairRun v;
        v.field = make_field();
        v.frame = xovtest::draw_pairs(kSide, kSide, kSky, kRead, kSigma, v.field.stars, 77);
        v.frame.round_values();
        xovtest::TempDir dir;
        xovtest::write_pair_frame(dir.file("pf.fits"), v.frame, false);
        const std::string enter12(12, '\n');
        const xovtest::XovRun x = xovtest::run_xov(dir,
                                                   "set splot /null\nset hplot /null\nrdis 1 pf\nfind 1 pf c\n\n\n\n"
                                                   "rpof 1 pf\nxovh 1 xo c\n" + enter12 +
                                                       "rdis 1 pf\nrpof 1 pf\npsph 1 ps c\n" + enter12 +
                                                       "rpof 1 pf\naucp 1 ac c\n" + enter12 +
                                                       "rpof 1 pf\nphot 1 ph c 7 40\n\n\n\n\n\n\nstop\n");
        v.output = x.output;
        if (dir.exists("pf.pos")) {
            const std::vector<std::string> l = xovtest::split_lines(dir.read("pf.pos"));
            for (std::size_t k = 3; k < l.size(); ++k) {
                std::istringstream in(l[k]);
                int i = 0, j = 0;
                if (in >> i >> j) v.listed.emplace_back(i, j);
            }
        }
        for (const char* name : {"xo", "ps", "ac"}) {
            const std::string file = std::string(name) + ".phm";
            if (dir.exists(file)) v.phm[name] = xovtest::phm_entries(dir.read(file));
        }
        if (dir.exists("ph.phm")) v.phot = xovtest::phot_entries(dir.read("ph.phm"));
        return v;
    }();
    return r;
}

double true_mag(const PairStar& s) { return -2.5 * std::log10(s.flux); }

// The largest difference from the truth within the star's noise: 3 sigma
// of a 7 px aperture (its own photons and the sky's 1.5 ADU in 38.5
// pixels), and never below 0.1 mag.
double allowed(const PairStar& s) {
    const double sigma = 1.0857 * std::sqrt(s.flux + M_PI * 3.5 * 3.5 * kRead * kRead) / s.flux;
    return std::max(0.1, 3.0 * sigma);
}

// The plain aperture's magnitude: 7 px across at the true centre, sky 100,
// corrected by the share of an isolated star's light it holds.
double plain_mag(const PairRun& r, const PairStar& s) {
    return xovtest::counts_mag(xovtest::aperture_light(r.frame, s.x, s.y, 3.5, kSky) / xovtest::aperture_fraction(s, 3.5, kSigma));
}

// Off counts in every (separation, ratio) bin and of the isolated stars.
struct Offs {
    int n[kNs][kNr] = {}, off[kNs][kNr] = {};
    int iso_n = 0, iso_off = 0;
    std::string table(const char* title) const {
        std::string t = std::string(title) + ": off / primaries by separation (rows) and ratio 0.25 0.5 1 2 4\n";
        char b[64];
        for (int s = 0; s < kNs; ++s) {
            std::snprintf(b, sizeof b, "  %4.0f px:", kSeps[s]);
            t += b;
            for (int q = 0; q < kNr; ++q) {
                std::snprintf(b, sizeof b, " %2d/%-2d", off[s][q], n[s][q]);
                t += b;
            }
            t += "\n";
        }
        std::snprintf(b, sizeof b, "  isolated: %d/%d\n", iso_off, iso_n);
        return t + b;
    }
};

// Whether the magnitude the command wrote for the primary is off: no entry
// with a magnitude within 1.5 px of its true centre, or a total beyond its
// noise.  Two entries that "find" made of one star are both centred on it
// and the one without magnitudes is passed over: the other carries the
// star's light.
bool command_off(const std::map<int, PhmEntry>& m, const PairStar& s) {
    const PhmEntry* e = nullptr;
    double best = 1.5;
    for (const auto& [n, q] : m)
        if (q.mag < 90.0 && std::hypot(q.x - s.x, q.y - s.y) <= best) {
            best = std::hypot(q.x - s.x, q.y - s.y);
            e = &q;
        }
    return e == nullptr || std::fabs(e->mag - true_mag(s)) > allowed(s);
}

template <class Off>
Offs count_offs(const PairRun& r, Off off) {
    Offs o;
    for (const Primary& p : r.field.prim) {
        const PairStar& s = r.field.stars[static_cast<std::size_t>(p.star)];
        const bool is_off = off(s);
        if (p.comp < 0) {
            ++o.iso_n;
            o.iso_off += is_off;
        } else {
            ++o.n[p.is][p.ir];
            o.off[p.is][p.ir] += is_off;
        }
    }
    return o;
}

struct Command {
    const char* word;
    const char* file;  // its .phm file's name
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.word; }

class StarPairs : public ::testing::TestWithParam<Command> {};

// Beside a companion 6 to 12 px away, on any side, at any flux ratio, no
// bin holds more off primaries than the plain aperture at the true centre
// gives plus one; 8 to 12 px from a companion at most twice as bright, at
// most 10 % are off; of the isolated stars, at most one.
TEST_P(StarPairs, PrimariesAsGoodAsAPlainApertureAtTheTrueCentre) {
    const PairRun& r = the_run();
    ASSERT_EQ(r.phm.count(GetParam().file), 1u) << r.output;
    const std::map<int, PhmEntry>& m = r.phm.at(GetParam().file);
    ASSERT_GT(m.size(), r.field.stars.size() / 2) << r.output;
    const Offs cmd = count_offs(r, [&](const PairStar& s) { return command_off(m, s); });
    const Offs plain = count_offs(r, [&](const PairStar& s) { return std::fabs(plain_mag(r, s) - true_mag(s)) > allowed(s); });
    SCOPED_TRACE(cmd.table(GetParam().word) + plain.table("plain 7 px aperture"));
    int pooled = 0, pooled_off = 0;
    for (int s = 1; s < kNs; ++s)
        for (int q = 0; q < kNr; ++q) {
            EXPECT_LE(cmd.off[s][q], plain.off[s][q] + 1) << "separation " << kSeps[s] << ", ratio " << kRatios[q];
            if (s >= 2 && q <= 3) {
                pooled += cmd.n[s][q];
                pooled_off += cmd.off[s][q];
            }
        }
    EXPECT_LE(pooled_off * 10, pooled) << pooled_off << " of " << pooled << " off at 8-12 px, ratios 0.25-2";
    EXPECT_LE(cmd.iso_off, 1);
    // The plain aperture itself measures the isolated stars within their
    // noise, so that it is a fair peer.
    EXPECT_LE(plain.iso_off, 1);
}

// The entry "find" listed nearest to each star (primaries, companions and
// the 5 px pairs too), where its listed place lies within 3 px of the
// star and nearer to it than to any other star, is written within 1.5 px
// of that star: a centring drawn towards the neighbour's light, or
// carried onto it, leaves the entry between the two.  Further entries
// that "find" made of one star's wings are not the star's.
TEST_P(StarPairs, CentresStayOnTheirStars) {
    const PairRun& r = the_run();
    ASSERT_EQ(r.phm.count(GetParam().file), 1u) << r.output;
    const std::map<int, PhmEntry>& m = r.phm.at(GetParam().file);
    int judged = 0;
    for (std::size_t k = 0; k < r.field.stars.size(); ++k) {
        const PairStar& s = r.field.stars[k];
        int n = 0;
        double best = 3.0;
        for (std::size_t e = 0; e < r.listed.size(); ++e) {
            const double d = std::hypot(r.listed[e].first - s.x, r.listed[e].second - s.y);
            if (d <= best) {
                best = d;
                n = static_cast<int>(e) + 1;
            }
        }
        if (n == 0 || xovtest::nearest_star(r.field.stars, r.listed[static_cast<std::size_t>(n - 1)].first,
                                            r.listed[static_cast<std::size_t>(n - 1)].second) != static_cast<int>(k))
            continue;
        const auto e = m.find(n);
        ASSERT_NE(e, m.end()) << "entry " << n;
        ++judged;
        EXPECT_LE(std::hypot(e->second.x - s.x, e->second.y - s.y), 1.5)
            << "entry " << n << " listed at " << r.listed[static_cast<std::size_t>(n - 1)].first << ", " << r.listed[static_cast<std::size_t>(n - 1)].second
            << ", written at " << e->second.x << ", " << e->second.y << "; the star at " << s.x << ", " << s.y << " of " << s.flux << " ADU";
    }
    // Nearly every star has its entry.
    EXPECT_GE(judged, static_cast<int>(r.field.stars.size()) * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Commands, StarPairs, ::testing::Values(Command{"xovh", "xo"}, Command{"psph", "ps"}, Command{"aucp", "ac"}),
                         xovtest::PrintedCaseName());

// "psph" takes away the neighbour's light as "xovh" does: no entry comes
// out more than 0.2 mag brighter than "xovh" writes it (a faint star 5 px
// from one four times brighter was given the neighbour's light, more than
// a magnitude of it).
TEST(StarPairsTogether, PsphNoBrighterThanXovh) {
    const PairRun& r = the_run();
    ASSERT_EQ(r.phm.count("xo"), 1u) << r.output;
    ASSERT_EQ(r.phm.count("ps"), 1u) << r.output;
    const std::map<int, PhmEntry>&xo = r.phm.at("xo"), &ps = r.phm.at("ps");
    int compared = 0;
    for (const auto& [n, p] : ps) {
        const auto x = xo.find(n);
        if (x == xo.end() || p.mag > 90.0 || x->second.mag > 90.0) continue;
        ++compared;
        EXPECT_GE(p.mag, x->second.mag - 0.2) << "entry " << n << " at " << p.x << ", " << p.y;
    }
    EXPECT_GE(compared, static_cast<int>(r.field.stars.size()) * 9 / 10);
}

// "phot" measures at the list's integer place with whole pixels: for a
// 7 px aperture the 37 pixels whose centres lie within 3.5 px of it.  Its
// counts are the sum of those pixels less 37 times the sky it writes, for
// a star beside a neighbour as for an isolated one: the pixels hold the
// neighbour's light and nothing more is added or taken.  Its sky lies
// within 3 x 1.5 / sqrt(37) ADU of the true sky, so that the sky moves the
// counts by no more than three times the sky noise of those pixels.
TEST(StarPairsTogether, PhotSumsThePixelsAtTheListedPlace) {
    const PairRun& r = the_run();
    ASSERT_FALSE(r.phot.empty()) << r.output;
    const auto whole_pixels = [&](int i, int j, int* n) {
        double sum = 0.0;
        *n = 0;
        for (int b = -3; b <= 3; ++b)
            for (int a = -3; a <= 3; ++a)
                if (a * a + b * b <= 12.25) {
                    sum += r.frame.at(i + a, j + b);
                    ++*n;
                }
        return sum;
    };
    int measured = 0;
    for (const Primary& p : r.field.prim) {
        const PairStar& s = r.field.stars[static_cast<std::size_t>(p.star)];
        // Its entry: the one listed nearest to it, within 1.5 px.
        const xovtest::PhotEntry* e = nullptr;
        double best = 1.5;
        for (const xovtest::PhotEntry& q : r.phot) {
            if (q.n < 1 || static_cast<std::size_t>(q.n) > r.listed.size()) continue;
            const auto [i, j] = r.listed[static_cast<std::size_t>(q.n - 1)];
            if (std::hypot(i - s.x, j - s.y) <= best) {
                best = std::hypot(i - s.x, j - s.y);
                e = &q;
            }
        }
        if (e == nullptr) continue;  // not listed: nothing measured there
        ++measured;
        const auto [i, j] = r.listed[static_cast<std::size_t>(e->n - 1)];
        int n = 0;
        const double sum = whole_pixels(i, j, &n);
        // The counts are written with four digits.
        const double digits = 5e-4 * std::fabs(e->counts) + 0.5;
        EXPECT_NEAR(e->counts, sum - n * e->sky, digits) << "entry " << e->n << " at " << i << ", " << j << (p.comp < 0 ? ", isolated" : "");
        EXPECT_NEAR(e->sky, kSky, 3.0 * kRead / std::sqrt(37.0)) << "entry " << e->n << " at " << i << ", " << j;
    }
    EXPECT_GE(measured, static_cast<int>(r.field.prim.size()) * 9 / 10);
}

}  // namespace

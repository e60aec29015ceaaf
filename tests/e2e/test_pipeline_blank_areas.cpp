// The survey pipeline on chips that hold data over part of their area,
// through the real program and judged by its catalogues against the truth
// of each pointing: a chip blank beyond a column in both filters (the edge
// of a mosaic), and a chip that one filter covers whole while the other is
// blank over part of it or, dithered, does not reach a strip of it.  The
// empty part never costs a filter the stars where it has data nor fills it
// with false objects, the skies and noises the stages take stay those of
// the data, and the whole filter's written mask marks only its own bad
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interp/parmtable.h"
#include "photometry/phmread.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

// A star whose peak stands at least about 2000 ADU above the sky (sigma
// 1.5 pixels): the bright stars every catalogue must hold.
constexpr double kBrightFlux = 4.0e4;
constexpr double kSky = 1000.0;
constexpr double kNoise = 32.0;  // the sky's noise at a gain of 1 with 5 e- read noise

// About n stars at random places of columns x1 to x2 of chip c of the
// first filter, no two within 14 pixels (nor within 14 pixels of a star
// already there), with fluxes spread evenly in log from 5e3 to 6e5 (about
// half of them bright).
void random_field(xovtest::Mosaic& m, int c, int n, std::uint32_t seed, double x1 = 8.0, double x2 = 0.0) {
    if (x2 <= 0.0) x2 = m.width(c) - 8.0;
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> ux(x1, x2), uy(8.0, m.nj - 8.0), ul(std::log(5e3), std::log(6e5));
    const xovtest::ChipWcs w = m.wcs(1, c);
    std::vector<std::pair<double, double>> placed;
    for (const xovtest::SkyStar& s : m.stars) {
        double x = 0, y = 0;
        w.pixel(s.ra, s.dec, x, y);
        placed.emplace_back(x, y);
    }
    const std::size_t target = placed.size() + static_cast<std::size_t>(n);
    for (int tries = 0; placed.size() < target && tries < 50 * n; ++tries) {
        const double x = ux(g), y = uy(g), flux = std::exp(ul(g));
        if (std::any_of(placed.begin(), placed.end(), [&](const auto& p) { return std::hypot(p.first - x, p.second - y) < 14.0; }))
            continue;
        placed.emplace_back(x, y);
        double ra = 0, dec = 0;
        w.sky(x, y, ra, dec);
        m.stars.push_back({ra, dec, flux});
    }
}

// A pointing of one 600 x 400 chip in g and r (r shifted by (dx, dy)) on
// a sky of 1000 with a random field of 160 stars.
xovtest::Mosaic field(const std::string& name, std::uint32_t seed, double dx = 5.0, double dy = -3.0) {
    xovtest::Mosaic m = xovtest::two_filters(name, 1, 600, 400, dx, dy);
    m.sky = kSky;
    m.gain = 1.0;
    random_field(m, 1, 160, seed);
    return m;
}

struct Place {
    double x, y;
};

// The bright stars of chip 1 in filter f at their places on that chip,
// those at least 10 pixels inside it.
std::vector<Place> bright(const xovtest::Mosaic& m, int f) {
    std::vector<Place> v;
    const xovtest::ChipWcs w = m.wcs(f, 1);
    for (const xovtest::SkyStar& s : m.stars) {
        if (s.flux < kBrightFlux) continue;
        Place p{};
        w.pixel(s.ra, s.dec, p.x, p.y);
        if (p.x >= 10 && p.x <= m.width(1) - 10 && p.y >= 10 && p.y <= m.nj - 10) v.push_back(p);
    }
    return v;
}

// The measured entries of a photometry file (those with a magnitude).
std::vector<Place> photometry(const TempDir& dir, const std::string& name) {
    std::vector<Place> c;
    std::ifstream in(dir.file(name));
    xov::PhmLoaded o;
    xov::readrad2(in, o, 100000, xov::default_photparm().ideld);
    for (int n = 0; n < o.nob; ++n)
        if (o.rmag[static_cast<std::size_t>(n)] < 99.0f) c.push_back({o.ri[static_cast<std::size_t>(n)], o.rj[static_cast<std::size_t>(n)]});
    return c;
}

// The objects of a position file (I and J after its three heading lines).
std::vector<Place> positions(const TempDir& dir, const std::string& name) {
    std::vector<Place> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        double i = 0, j = 0;
        if (in >> i >> j) v.push_back({i, j});
    }
    return v;
}

// The share of the stars in columns a to b that the catalogue holds
// within 1.5 pixels; the number of such stars goes to `of`.
double found(const std::vector<Place>& cat, const std::vector<Place>& stars, double a, double b, int& of) {
    int n = 0;
    of = 0;
    for (const Place& p : stars) {
        if (p.x < a || p.x > b) continue;
        ++of;
        n += std::any_of(cat.begin(), cat.end(), [&](const Place& q) { return std::hypot(q.x - p.x, q.y - p.y) <= 1.5; });
    }
    return of == 0 ? 0.0 : static_cast<double>(n) / of;
}

int in_columns(const std::vector<Place>& cat, double a, double b) {
    return static_cast<int>(std::count_if(cat.begin(), cat.end(), [&](const Place& q) { return q.x >= a && q.x <= b; }));
}

// The numbers of the lines of the run that begin with `head`, read after it.
std::vector<std::vector<double>> numbers_after(const XovRun& run, const std::string& head) {
    std::vector<std::vector<double>> v;
    for (const std::string& l : run.lines) {
        if (l.rfind(head, 0) != 0) continue;
        std::istringstream in(l.substr(head.size()));
        std::vector<double> n;
        for (std::string w; in >> w;) {
            try {
                n.push_back(std::stod(w));
            } catch (...) {
            }
        }
        v.push_back(n);
    }
    return v;
}

// The share of the pixels of columns i1 to i2 that a mask file marks.
double masked_share(const std::string& path, int i1, int i2) {
    const xovtest::FitsRead f = xovtest::read_fits(path);
    if (f.status != 0 || f.n1 < i2) return -1.0;
    long n = 0, marked = 0;
    for (long j = 0; j < f.n2; ++j)
        for (long i = i1 - 1; i < i2; ++i) {
            ++n;
            marked += f.pix[static_cast<std::size_t>(j * f.n1 + i)] > 0;
        }
    return n == 0 ? -1.0 : static_cast<double>(marked) / static_cast<double>(n);
}

// Waits (at most 20 s) for a file that a background program writes.
bool appears(const TempDir& dir, const std::string& name) {
    for (int k = 0; k < 400; ++k) {
        if (dir.exists(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// One working folder and one catalogue stand-in for all the pointings.
class PipelineBlankAreas : public xovtest::PipeFolderSuite<PipelineBlankAreas> {
protected:
    XovRun pipe(const std::string& p, const std::string& filters) const {
        return pr.run("pipe 0\n" + p + "_g " + p + "_r\nauto\n" + filters + "\nstop\n");
    }
};

// A chip blank beyond a column in both filters, as at the edge of a
// mosaic, in 16-bit chips (0) and in chips of reals (NaN), with both
// filters finding and with the first alone, and with r's match failed (r
// then placed by the transform fitted between quick lists of the chips).  Where the chip holds data
// each filter finds its bright stars and the position file holds no more
// objects than the same pointing without the blank part holds there; the
// skies and noises the stages print are those of the data (the weights of
// the two finding filters, the cosmic-ray level, the reference-star
// choice), never a mix with the empty part.
TEST_F(PipelineBlankAreas, ChipBlankBeyondAColumnInBothFilters) {
    // The same field without a blank part, found in both filters and in g
    // alone (as when r's match fails): its objects in each column range.
    std::vector<Place> summed, alone;
    for (const char* filters : {"1 2", "1 0"}) {
        const std::string p = filters[2] == '2' ? "A1" : "A2";
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), field(p, 307u)), 0);
        const XovRun w = pipe(p, filters);
        ASSERT_TRUE(dir.exists(p + "^1.pos")) << w.output;
        (p == "A1" ? summed : alone) = positions(dir, p + "^1.pos");
    }

    struct Case {
        const char* what;
        std::string pointing;
        int edge;             // the last column with data
        bool reals;
        const char* filters;  // the finding filters
        bool lost = false;    // r's world coordinates 40 pixels off: its match fails
    };
    const std::vector<Case> cases = {
        {"blank beyond column 300", "B1", 300, false, "1 2"},
        {"blank beyond column 150", "B2", 150, false, "1 2"},
        {"blank beyond column 370, chips of reals", "B3", 370, true, "1 2"},
        {"blank beyond column 150, finding in g alone", "B4", 150, false, "1 0"},
        {"blank beyond column 300, r's match failed", "B5", 300, false, "1 2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Mosaic m = field(c.pointing, 307u);
        m.real_pixels = c.reals;
        m.blanks = {{1, false, c.edge + 1, m.ni}};
        if (c.lost) m.wrong_wcs = {{2, 1, 40.0, 0.0}};
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        const std::string p = c.pointing;
        const XovRun run = pipe(p, c.filters);
        ASSERT_TRUE(dir.exists(p + "^1.pos")) << run.output;
        if (c.lost) {
            EXPECT_TRUE(xovtest::find_end(run.lines, " -- Using fitted shift+rotate transform") >= 0) << run.output;
        }
        const double last = c.edge - 10;
        for (int f = 1; f <= 2; ++f) {
            const std::string phm = p + "^1" + (f == 1 ? "g" : "r") + ".phm";
            ASSERT_TRUE(dir.exists(phm)) << run.output;
            int of = 0;
            const double share = found(photometry(dir, phm), bright(m, f), 10, last, of);
            ASSERT_GE(of, 10);
            EXPECT_GE(share, 0.9) << phm << ": " << of << " bright stars";
        }
        // No false objects in the part with data.
        const bool both = std::string(c.filters) == "1 2" && !c.lost;
        const int listed = in_columns(positions(dir, p + "^1.pos"), 1, last), there = in_columns(both ? summed : alone, 1, last);
        EXPECT_LE(listed, 1.25 * there + 10) << listed << " objects in columns 1 to " << last << ", " << there << " without the blank part";
        // The sky rows of the reference-star choice, the cosmic-ray box and
        // the back-up skies: the sky of the data and its noise.
        for (const std::vector<double>& n : numbers_after(run, "  Sky from")) {
            ASSERT_GE(n.size(), 3u);
            EXPECT_NEAR(n[1], kSky, 5 * kNoise) << "sky " << n[1];
            EXPECT_GT(n[2], 0.5 * kNoise) << "noise " << n[2];
            EXPECT_LT(n[2], 2.0 * kNoise) << "noise " << n[2];
        }
        for (const std::vector<double>& n : numbers_after(run, " Critical ADU above sky (N sigma):")) {
            ASSERT_EQ(n.size(), 1u);
            EXPECT_GT(n[0], 2.0 * kNoise);
        }
        // The weights of the two finding filters: noise over sky.
        for (const std::vector<double>& n : numbers_after(run, "   ...sigma/mode :")) {
            ASSERT_EQ(n.size(), 1u);
            EXPECT_NEAR(n[0], kNoise / kSky, 0.02);
        }
    }
}

// A chip that g covers whole: r blank over its right half, or r dithered
// by 60 pixels so that it does not reach g's last 60 columns.  g finds its
// bright stars where r has no data, and g's written mask marks none of
// those good pixels; where both filters have data both find theirs.
TEST_F(PipelineBlankAreas, TheOtherFiltersEmptyPartCostsNothing) {
    struct Case {
        const char* what;
        std::string pointing;
        double dx;
        bool blank;  // r blank in columns 301 to 600
        int a, b;    // g's columns where r has no data
    };
    const std::vector<Case> cases = {
        {"r blank over the right half", "D1", 5.0, true, 306, 600},
        {"r dithered by 60 pixels", "D2", 60.0, false, 541, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Mosaic m = field(c.pointing, 409u, c.dx, -3.0);
        // More stars where r has no data, so that the strip holds enough.
        random_field(m, 1, 20, 411u, c.a + 4, c.b - 8);
        if (c.blank) m.blanks = {{1, false, 301, m.ni, 2}};
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        const std::string p = c.pointing;
        const XovRun run = pipe(p, "1 2");
        const std::string phm = p + "^1g.phm";
        ASSERT_TRUE(dir.exists(phm)) << run.output;
        const std::vector<Place> g = photometry(dir, phm);
        int of = 0;
        EXPECT_GE(found(g, bright(m, 1), c.a + 4, c.b - 10, of), 0.8) << of << " bright stars where r has no data";
        ASSERT_GE(of, 5);
        EXPECT_GE(found(g, bright(m, 1), 10, c.a - 10, of), 0.9) << of << " bright stars where both have data";
        // r keeps every entry of the position file under its number; those
        // where r has no data are not measured.
        const std::string rphm = p + "^1r.phm";
        ASSERT_TRUE(dir.exists(rphm)) << run.output;
        std::ifstream in(dir.file(rphm));
        xov::PhmLoaded all;
        xov::readrad2(in, all, 100000, xov::default_photparm().ideld);
        EXPECT_EQ(all.nob, static_cast<int>(positions(dir, p + "^1.pos").size()));
        const std::vector<Place> r = photometry(dir, rphm);
        EXPECT_EQ(in_columns(r, c.blank ? 301 : 601, 100000), 0) << "measured where r has no data";
        const std::string mask = p + "g_1mk.fits.gz";
        ASSERT_TRUE(appears(dir, mask)) << run.output;
        const double share = masked_share(dir.file(mask), c.a, c.b);
        EXPECT_GE(share, 0.0);
        EXPECT_LE(share, 0.1) << "of g's pixels where r has no data marked bad";
    }
}

}  // namespace

namespace {

// The mirror of the case above: a chip that r covers whole while g, the
// first filter named (the reference of positions), is blank over its right
// half or in a band of columns.  r's bright stars where r has data are
// found and measured in r, under numbers g keeps without magnitude; g's
// written mask still marks g's own empty pixels.
TEST_F(PipelineBlankAreas, TheReferenceFiltersEmptyPartCostsTheOtherNothing) {
    struct Case {
        const char* what;
        std::string pointing, whole;  // the pointing, and the same without g's empty part
        int first, last;              // g's blank columns
    };
    const std::vector<Case> cases = {
        {"g blank over the right half", "D5", "D7", 301, 600},
        {"g blank in a band of columns", "D6", "D8", 251, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Mosaic m = field(c.pointing, 413u, 5.0, -3.0);
        // More stars where g has no data, so that the part holds enough.
        random_field(m, 1, 20, 417u, c.first + 4, std::min(c.last, 600) - 8);
        m.blanks = {{1, false, c.first, c.last, 1}};
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        const std::string p = c.pointing;
        const XovRun run = pipe(p, "1 2");
        EXPECT_GE(xovtest::find_end(run.lines, "pixels without data in filter 1: the finding image takes filter 2 alone there"), 0)
            << run.output;
        const std::string rphm = p + "^1r.phm", gphm = p + "^1g.phm";
        ASSERT_TRUE(dir.exists(rphm)) << run.output;
        ASSERT_TRUE(dir.exists(gphm)) << run.output;
        // r's columns where g has no data: g's shifted by 5.
        const double a = c.first + 5 + 6, b = std::min(c.last + 5, 600) - 6;
        const std::vector<Place> r = photometry(dir, rphm);
        int of = 0;
        EXPECT_GE(found(r, bright(m, 2), a, b, of), 0.9) << of << " of r's bright stars where g has no data";
        ASSERT_GE(of, 5);
        EXPECT_GE(found(r, bright(m, 2), 10, c.first - 10, of), 0.9) << of << " bright stars where both have data";
        // Both files hold every object of the list under its number; g
        // measures none where it has no data.
        const std::vector<Place> pos = positions(dir, p + "^1.pos");
        for (const std::string& phm : {gphm, rphm}) {
            std::ifstream in(dir.file(phm));
            xov::PhmLoaded all;
            xov::readrad2(in, all, 100000, xov::default_photparm().ideld);
            EXPECT_EQ(all.nob, static_cast<int>(pos.size())) << phm;
        }
        EXPECT_EQ(in_columns(photometry(dir, gphm), c.first + 3, c.last - 3), 0) << "g measured where it has no data";
        // No false objects there: about as many as the same field without
        // g's empty part lists there.
        xovtest::Mosaic whole = m;
        whole.pointing = c.whole;
        whole.blanks.clear();
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), whole), 0);
        const XovRun w = pipe(c.whole, "1 2");
        ASSERT_TRUE(dir.exists(c.whole + "^1.pos")) << w.output;
        const int there = in_columns(positions(dir, c.whole + "^1.pos"), c.first + 3, c.last - 3);
        EXPECT_LE(in_columns(pos, c.first + 3, c.last - 3), 1.25 * there + 10) << there << " objects there without g's empty part";
        const std::string mask = p + "g_1mk.fits.gz";
        ASSERT_TRUE(appears(dir, mask)) << run.output;
        EXPECT_GE(masked_share(dir.file(mask), c.first + 1, std::min(c.last, 600) - 1), 0.95)
            << "of g's empty pixels marked bad";
    }
}

}  // namespace

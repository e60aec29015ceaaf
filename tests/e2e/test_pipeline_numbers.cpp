// Object numbers through the survey pipeline: object k of a chip is one
// object in every file made from the chip's position file, each filter's
// photometry file, the astrometry file and the reference-star files, also
// for a filter added later with "pipa".  Judged on a crowded pointing made
// here, against its truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interp/parmtable.h"
#include "photometry/phmread.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

struct Place {
    double x = 0.0, y = 0.0;
};

// A photometry file's entries in the order written: entry k is object
// k + 1.
struct Entries {
    std::vector<Place> at;
    std::vector<float> mag;
    std::vector<int> ii, jj;
};

Entries read_phm(const TempDir& dir, const std::string& name) {
    Entries e;
    std::ifstream in(dir.file(name));
    xov::PhmLoaded o;
    xov::readrad2(in, o, 100000, xov::default_photparm().ideld);
    for (std::size_t k = 0; k < static_cast<std::size_t>(o.nob); ++k) {
        e.at.push_back({o.ri[k], o.rj[k]});
        e.mag.push_back(o.rmag[k]);
    }
    return e;
}

// The number of the entry with a magnitude nearest p within 1 pixel, or 0.
int number_at(const Entries& e, const Place& p) {
    int best = 0;
    double bd = 1.0;
    for (std::size_t k = 0; k < e.at.size(); ++k) {
        if (e.mag[k] >= 99.0f) continue;
        const double d = std::hypot(e.at[k].x - p.x, e.at[k].y - p.y);
        if (d <= bd) {
            bd = d;
            best = static_cast<int>(k) + 1;
        }
    }
    return best;
}

// The object count in the first line of a position file.
int listed(const TempDir& dir, const std::string& name) {
    int n = 0;
    std::istringstream(dir.read(name)) >> n;
    return n;
}

// The reference-star numbers on the REF line of a photometry file
// (columns 69 to 96, four columns each; -1 and blanks are none).
std::vector<int> ref_line(const TempDir& dir, const std::string& name) {
    std::vector<int> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    if (lines.empty() || lines[0].size() < 96) return v;
    std::istringstream in(lines[0].substr(68, 28));
    int n = 0;
    while (in >> n)
        if (n > 0) v.push_back(n);
    return v;
}

// The numbers and list positions of a .ref file.
struct RefEntry {
    int num = 0, i = 0, j = 0;
};
std::vector<RefEntry> ref_file(const TempDir& dir, const std::string& name) {
    std::vector<RefEntry> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 1; k < lines.size(); ++k) {
        RefEntry e;
        if (std::istringstream(lines[k]) >> e.num >> e.i >> e.j) v.push_back(e);
    }
    return v;
}

// Every object line of an astrometry file: the number, RA and Dec in
// degrees (the layout of iastrom 0).
struct SkyEntry {
    int num = 0;
    double ra = 0.0, dec = 0.0;
};
std::vector<SkyEntry> asm_file(const TempDir& dir, const std::string& name) {
    std::vector<SkyEntry> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 1; k < lines.size(); ++k) {
        SkyEntry e;
        if (std::istringstream(lines[k]) >> e.num >> e.ra >> e.dec) v.push_back(e);
    }
    return v;
}

// 1500 stars on a chip of 500 x 500 pixels, in g, in r (fainter by 0.3,
// shifted by (5, -4)) and in i (0.5, shifted by (-4, 3)); their fluxes
// evenly spread in their logarithm from 400 to 300,000 counts in g.  About
// 1200 objects are found on a chip this crowded, and each filter's
// re-centring brings a few entries onto another's pixel, different ones in
// each filter.  Nine stars of 400,000 counts, 40 pixels clear of the
// others, are the reference-star candidates.
xovtest::Mosaic crowded() {
    xovtest::Mosaic m;
    m.pointing = "N1";
    m.nchips = 1;
    m.ni = m.nj = 500;
    const struct {
        const char* name;
        double dx, dy, flux;
    } bands[] = {{"r", 5.0, -4.0, 0.3}, {"i", -4.0, 3.0, 0.5}};
    for (const auto& b : bands) {
        xovtest::MosaicFilter f;
        f.name = b.name;
        f.dx = b.dx;
        f.dy = b.dy;
        f.flux = b.flux;
        m.filters.push_back(f);
    }
    const xovtest::ChipWcs w = m.wcs(1, 1);
    std::vector<Place> isolated;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) isolated.push_back({90.0 + 160.0 * a + 0.3 * b, 90.0 + 160.0 * b + 0.4 * a});
    for (const Place& p : isolated) {
        double ra = 0, dec = 0;
        w.sky(p.x, p.y, ra, dec);
        m.stars.push_back({ra, dec, 4.0e5});
    }
    std::mt19937 gen(6);
    std::uniform_real_distribution<double> ux(10.0, m.ni - 10.0), ul(std::log(400.0), std::log(300000.0));
    for (int k = 0; k < 1500; ++k) {
        const double x = ux(gen), y = ux(gen), flux = std::exp(ul(gen));
        if (std::any_of(isolated.begin(), isolated.end(), [&](const Place& p) { return std::hypot(p.x - x, p.y - y) < 40.0; })) continue;
        double ra = 0, dec = 0;
        w.sky(x, y, ra, dec);
        m.stars.push_back({ra, dec, flux});
    }
    return m;
}

// Of the bright stars (30,000 counts or more in g) found in g and in
// filter f, the share that carry one number in both files; n receives
// their count.
double same_number(const xovtest::Mosaic& m, const Entries& g, const Entries& other, int f, int& n) {
    n = 0;
    int same = 0;
    const xovtest::ChipWcs wg = m.wcs(1, 1), wf = m.wcs(f, 1);
    for (const xovtest::SkyStar& s : m.stars) {
        if (s.flux < 3.0e4) continue;
        Place pg, pf;
        wg.pixel(s.ra, s.dec, pg.x, pg.y);
        wf.pixel(s.ra, s.dec, pf.x, pf.y);
        const int a = number_at(g, pg), b = number_at(other, pf);
        if (a == 0 || b == 0) continue;
        ++n;
        same += a == b;
    }
    return n == 0 ? 0.0 : static_cast<double>(same) / n;
}

// g and r measured by "pipe", i added by "pipa": every photometry file
// holds as many entries as the position file, the bright stars carry one
// number in every filter, the astrometry file numbers its entries as the
// position file, and the reference stars named in each filter's .ref file
// and on its REF line are measured stars under those numbers.
TEST(PipelineNumbers, OneNumberPerObjectInEveryFilter) {
    TempDir dir;
    const xovtest::Mosaic m = crowded();
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    PipeRun pr(dir);
    const XovRun run = pr.run("pipe 0\nN1_g N1_r\nauto\n1 2\npipa 0\nN1_g N1_r\nN1_i\n1 2 3\n1 2 2\nauto\nstop\n");
    const char* names[] = {"g", "r", "i"};
    for (const char* b : names) ASSERT_TRUE(dir.exists(std::string("N1^1") + b + ".phm")) << b << "\n" << run.output;
    // A crowded field: about a thousand entries (the strips that one
    // filter alone covers give no noise peaks to the finding).
    const int npos = listed(dir, "N1^1.pos");
    ASSERT_GT(npos, 900);
    // Entries measured at the centre of another were kept, in some filter.
    EXPECT_GE(xovtest::occurrences(run.lines, "objects measured at the centre of another: kept under their numbers, no magnitudes +++"), 1)
        << run.output;

    std::vector<Entries> e;
    for (const char* b : names) e.push_back(read_phm(dir, std::string("N1^1") + b + ".phm"));
    for (int f = 1; f <= 3; ++f) {
        SCOPED_TRACE(names[f - 1]);
        EXPECT_EQ(static_cast<int>(e[static_cast<std::size_t>(f - 1)].at.size()), npos);
        if (f == 1) continue;
        int n = 0;
        const double share = same_number(m, e[0], e[static_cast<std::size_t>(f - 1)], f, n);
        EXPECT_GE(n, 300);
        EXPECT_GE(share, 0.98) << std::lround(share * n) << " of " << n << " bright stars found in both carry one number";
    }

    // The astrometry file of g: entry k is object k, at its g centre.
    const std::vector<SkyEntry> sky = asm_file(dir, "N1^1g.asm");
    ASSERT_EQ(static_cast<int>(sky.size()), npos);
    const xovtest::ChipWcs wg = m.wcs(1, 1);
    int far = 0;
    for (int k = 1; k <= npos; ++k) {
        const SkyEntry& s = sky[static_cast<std::size_t>(k - 1)];
        ASSERT_EQ(s.num, k);
        Place p;
        wg.pixel(15.0 * s.ra, s.dec, p.x, p.y);
        const Place& c = e[0].at[static_cast<std::size_t>(k - 1)];
        far += std::hypot(p.x - c.x, p.y - c.y) > 0.2;
    }
    EXPECT_EQ(far, 0);

    // Reference stars.  The .ref file, written before the photometry,
    // names each by its number in the position file: the entry of that
    // number stands within 3 pixels (the re-centring's largest shift) of
    // the position the file gives, with a magnitude.  The REF line names
    // stars of the truth, with magnitudes.
    for (int f = 1; f <= 3; ++f) {
        SCOPED_TRACE(names[f - 1]);
        const std::string stem = std::string("N1^1") + names[f - 1];
        const Entries& c = e[static_cast<std::size_t>(f - 1)];
        const std::vector<RefEntry> refs = ref_file(dir, stem + ".ref");
        EXPECT_GE(refs.size(), 5u);
        for (const RefEntry& r : refs) {
            SCOPED_TRACE(r.num);
            ASSERT_TRUE(r.num >= 1 && r.num <= static_cast<int>(c.at.size()));
            const Place& p = c.at[static_cast<std::size_t>(r.num - 1)];
            EXPECT_LE(std::hypot(p.x - r.i, p.y - r.j), 3.0);
            EXPECT_LT(c.mag[static_cast<std::size_t>(r.num - 1)], 99.0f);
        }
        const std::vector<int> shown = ref_line(dir, stem + ".phm");
        EXPECT_FALSE(shown.empty());
        const xovtest::ChipWcs wf = m.wcs(f, 1);
        for (const int n : shown) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(n >= 1 && n <= static_cast<int>(c.at.size()));
            const Place& p = c.at[static_cast<std::size_t>(n - 1)];
            const bool star = std::any_of(m.stars.begin(), m.stars.end(), [&](const xovtest::SkyStar& s) {
                Place t;
                wf.pixel(s.ra, s.dec, t.x, t.y);
                return std::hypot(t.x - p.x, t.y - p.y) <= 1.0;
            });
            EXPECT_TRUE(star);
            EXPECT_LT(c.mag[static_cast<std::size_t>(n - 1)], 99.0f);
        }
    }
}

}  // namespace

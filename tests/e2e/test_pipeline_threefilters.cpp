// The survey pipeline with shifts between filters found as needed
// ("pset ichipsh 3") on pointings of three filters: every filter is matched
// against the reference filter's objects, whatever the order of the
// filters, and a run that leaves a chip and filter unmeasured says which.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interp/parmtable.h"
#include "photometry/phmread.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

struct Band {
    const char* name;
    double dx, dy;  // pixel shift from g
};
const std::vector<Band> kBands = {{"g", 0.0, 0.0}, {"r", 6.0, -4.0}, {"i", -5.0, 3.0}};

// Chips of 400 x 400 in g, r and i with a grid of 4 x 4 isolated stars on
// every chip.
xovtest::Mosaic pointing(int nchips) {
    xovtest::Mosaic m;
    m.nchips = nchips;
    m.ni = m.nj = 400;
    m.filters.clear();
    for (const Band& b : kBands) {
        xovtest::MosaicFilter f;
        f.name = b.name;
        f.dx = b.dx;
        f.dy = b.dy;
        m.filters.push_back(f);
    }
    xovtest::add_star_grid(m, 4, 4, 80.0, 80.0);
    return m;
}

// How many of the grid stars of chip c stand in the photometry file of
// filter f (1 g, 2 r, 3 i) within a pixel of where that filter shows them.
int found(const TempDir& dir, const xovtest::Mosaic& m, int f, int c) {
    const std::string name = "D3^" + std::to_string(c) + kBands[static_cast<std::size_t>(f - 1)].name + ".phm";
    std::ifstream in(dir.file(name));
    if (!in) return -1;
    xov::PhmLoaded o;
    xov::readrad2(in, o, 5000, xov::default_photparm().ideld);
    const xovtest::ChipWcs w1 = m.wcs(1, c), wf = m.wcs(f, c);
    int n = 0;
    for (const xovtest::SkyStar& s : m.stars) {
        double x = 0, y = 0;
        w1.pixel(s.ra, s.dec, x, y);
        if (x < 1 || x > m.ni || y < 1 || y > m.nj) continue;  // another chip's star
        wf.pixel(s.ra, s.dec, x, y);
        bool hit = false;
        for (int k = 0; k < o.nob && !hit; ++k) {
            const auto u = static_cast<std::size_t>(k);
            hit = std::fabs(o.ri[u] - x) <= 1.0 && std::fabs(o.rj[u] - y) <= 1.0;
        }
        n += hit;
    }
    return n;
}

// Every filter's catalogue on chips c1 to c2 holds at least 13 of its 16
// stars; `images` is the image line of the run.
void expect_all_found(const TempDir& dir, const xovtest::Mosaic& m, const std::string& images, int c1, int c2,
                      const XovRun& r) {
    for (int c = c1; c <= c2; ++c)
        for (int f = 1; f <= 3; ++f) {
            const int n = found(dir, m, f, c);
            EXPECT_GE(n, 13) << images << ": chip " << c << " filter " << kBands[static_cast<std::size_t>(f - 1)].name
                             << (n < 0 ? " has no photometry file" : "") << "\n"
                             << r.output;
        }
}

void remove_products(const TempDir& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        const bool product = n.rfind("D3^", 0) == 0 || (n.rfind("D3_", 0) == 0 && n.find(".fits") == std::string::npos);
        if (product)
            std::filesystem::remove(e.path());
    }
}

// g r i and g i r (the third image is then r): each filter is matched
// against g's objects, so every catalogue finds its stars; the same for
// the photometry of "piph" after the finding of "pipf".
TEST(PipelineThreeFilters, EveryOrderMatchedToTheReference) {
    TempDir dir;
    const xovtest::Mosaic m = pointing(3);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    PipeRun pr(dir);
    struct Case {
        const char* what;
        std::string images;
        std::string script;
        int c1, c2;  // the chips measured
    };
    const std::vector<Case> cases = {
        {"pipe g r i", "D3_g D3_r D3_i", "pipe 0\nD3_g D3_r D3_i\nauto\n1 2\n", 1, 3},
        {"pipe g i r", "D3_g D3_i D3_r", "pipe 0\nD3_g D3_i D3_r\nauto\n1 2\n", 1, 3},
        {"pipf, then piph g i r", "D3_g D3_i D3_r", "pipf 2 0\nD3_g D3_i D3_r\nauto\n1 2\npiph 2 0\nD3_g D3_i D3_r\nauto\n", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remove_products(dir);
        const XovRun r = pr.run("pset ichipsh 3\n" + c.script + "stop\n");
        if (c.c2 - c.c1 >= 2) {
            EXPECT_TRUE(in_order(r.lines, {"  RRRR: rephotometry; checking chips 1 3", "   --  no bad WCS shift; photometry done!"}))
                << r.output;
        }
        EXPECT_EQ(r.output.find("WCS matching problem"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(" not measured: "), std::string::npos) << r.output;
        expect_all_found(dir, m, c.images, c.c1, c.c2, r);
        // Each control file names the three photometry files.
        for (int ch = c.c1; ch <= c.c2; ++ch) {
            const std::string hdr = dir.read("D3_" + std::to_string(ch) + ".hdr");
            for (const char* b : {"g", "r", "i"})
                EXPECT_NE(hdr.find(" D3^" + std::to_string(ch) + b + " "), std::string::npos) << b << "\n" << hdr;
        }
    }
}

// A run that ends with a filter unmeasured on a chip says which: with two
// chips there is no repair pass; with three, a filter matched on no chip
// has no average to start the repair from.  The runs measure g and i.
TEST(PipelineThreeFilters, UnmeasuredChipsNamed) {
    struct Case {
        const char* what;
        int nchips;
        std::vector<xovtest::WrongWcs> wrong;  // of the pointing's filter 3, i
        std::vector<std::string> want;         // in order, after the chip loop
        std::vector<int> unmeasured;           // chips without i photometry
    };
    const std::vector<Case> cases = {
        {"two chips, chip 2 off",
         2,
         {{3, 2, 40.0, -35.0}},
         {"  +++ fewer than 3 chips, no checking for redoing bad WCS chips ",
          "  **** chip  2 filter  2 not measured: no match with the position reference"},
         {2}},
        {"three chips, every chip off",
         3,
         {{3, 1, 40.0, -35.0}, {3, 2, 40.0, -35.0}, {3, 3, 40.0, -35.0}},
         {" **** no data for computing average shifts: the repair starts from the world coordinates",
          "  **** chip  1 filter  2 not measured: no match with the position reference",
          "  **** chip  2 filter  2 not measured: no match with the position reference",
          "  **** chip  3 filter  2 not measured: no match with the position reference"},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        xovtest::Mosaic m = pointing(c.nchips);
        m.wrong_wcs = c.wrong;
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        PipeRun pr(dir);
        const XovRun r = pr.run("pset ichipsh 3\npipe 0\nD3_g D3_i\nauto\n1 2\nstop\n");
        EXPECT_TRUE(in_order(r.lines, c.want)) << r.output;
        for (int ch = 1; ch <= c.nchips; ++ch) {
            const bool skipped = std::find(c.unmeasured.begin(), c.unmeasured.end(), ch) != c.unmeasured.end();
            const std::string phm = "D3^" + std::to_string(ch) + "i.phm";
            EXPECT_EQ(dir.exists(phm), !skipped) << phm;
            if (!skipped) {
                EXPECT_GE(found(dir, m, 3, ch), 13) << phm;
            }
        }
        // Exactly the unmeasured ones are named.
        EXPECT_EQ(xovtest::occurrences(r.lines, " not measured: "), static_cast<int>(c.unmeasured.size())) << r.output;
    }
}

}  // namespace

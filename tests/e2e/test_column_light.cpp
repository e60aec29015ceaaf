// A column's light against a star's.  Re-centring ("acen" with the
// largest shift 3, and the survey pipeline's re-centring of a filter's
// list) beside a hot column that no mask marks: an entry found on a faint
// star 2 to 3 pixels from the column stays on its star, never moved onto
// the column (whose light would then be measured as the star's: a false
// colour of 8 mag); entries a pixel off stars far from the column still
// move onto them.  An entry listed on the column carries no magnitude.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/refscene.h"
#include "support/testsupport.h"

namespace {

using xovtest::FrameStar;
using xovtest::RefScene;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kColumn = 80;

TEST(RecentreColumns, AnEntryBesideAHotColumnStaysOnItsStar) {
    RefScene s;
    s.ni = s.nj = 160;
    s.well = s.top = 1e9;
    // The column 3000 above the sky, rows 20 to 140.
    s.columns = {{kColumn, 20, 140, 3000.0}};
    // Faint stars 2.1 to 2.9 pixels to either side of it, and stars far
    // from it listed a pixel off.
    const double offsets[] = {2.1, -2.3, 2.5, -2.6, 2.9, -2.2, 2.4, -2.8};
    for (int k = 0; k < 8; ++k) s.stars.push_back({kColumn + offsets[k] + 0.1, 30.0 + 14.0 * k + 0.2, 400.0 + 150.0 * k});
    for (int k = 0; k < 6; ++k) s.stars.push_back({30.3 + 20.0 * (k % 2), 30.2 + 20.0 * k, 20000.0});
    const xovtest::Image pix = xovtest::draw_scene(s);
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("f.fits"), {{pix.ni, pix.nj, LONG_IMG, {}, [&](int i, int j) { return pix.at(i, j); }}}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (std::size_t k = 0; k < s.stars.size(); ++k) {
        const FrameStar& st = s.stars[k];
        // The column-side stars at their pixels, the others a pixel off.
        const int i = static_cast<int>(std::lround(st.x)) + (k < 8 ? 0 : 1), j = static_cast<int>(std::lround(st.y));
        entries.push_back({i, j, 0, pix.at(i, j)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.j < b.j; });
    dir.write("f.pos", xovtest::pos_text(std::string(60, ' '), entries));
    const XovRun r = xovtest::run_xov(dir, "rdis 1 f\nrpof 1 f\nacen 1\n\n3\nfc\n\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("fc.pos")) << r.output;
    const auto places = xovtest::pos_places(dir, "fc.pos");
    ASSERT_EQ(places.size(), entries.size()) << r.output;
    int stayed = 0, moved = 0;
    for (std::size_t k = 0; k < s.stars.size(); ++k) {
        const FrameStar& st = s.stars[k];
        // The saved entry nearest the star.
        double best = 1e9;
        int bi = 0;
        for (const auto& [i, j] : places) {
            const double d = std::hypot(i - st.x, j - st.y);
            if (d < best) {
                best = d;
                bi = i;
            }
        }
        if (k < 8) {
            EXPECT_NE(bi, kColumn) << "the star at " << st.x << " " << st.y << " moved onto the column\n" << r.output;
            stayed += best <= 1.0;
        } else {
            moved += best <= 0.8;
        }
    }
    EXPECT_EQ(stayed, 8);
    EXPECT_EQ(moved, 6) << r.output;
    EXPECT_GE(xovtest::occurrences(r.lines, "   --- onto a column: NO CHANGE MADE ---"), 1) << r.output;
}

}  // namespace

namespace {

// An entry listed on a warm column (as a list found on another filter, or
// on both together, puts one there) reads the column's light: "xovh",
// "auph", "aucp" and "psph" write it without a magnitude, and measure the
// stars listed beside the column and away from it.
TEST(RecentreColumns, AnEntryOnAColumnCarriesNoMagnitude) {
    RefScene s;
    s.ni = s.nj = 160;
    s.well = s.top = 1e9;
    s.columns = {{kColumn, 20, 140, 3000.0}};
    for (int k = 0; k < 6; ++k) s.stars.push_back({30.3 + 20.0 * (k % 2), 30.2 + 20.0 * k, 20000.0 + 4000.0 * k});
    s.stars.push_back({kColumn + 6.2, 70.3, 30000.0});
    const xovtest::Image pix = xovtest::draw_scene(s);
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("f.fits"), {{pix.ni, pix.nj, LONG_IMG, {}, [&](int i, int j) { return pix.at(i, j); }}}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (const FrameStar& st : s.stars) {
        const int i = static_cast<int>(std::lround(st.x)), j = static_cast<int>(std::lround(st.y));
        entries.push_back({i, j, 0, pix.at(i, j)});
    }
    for (const int j : {45, 95, 125}) entries.push_back({kColumn, j, 0, pix.at(kColumn, j)});
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.j < b.j; });
    dir.write("f.pos", xovtest::pos_text(std::string(60, ' '), entries));
    const XovRun r = xovtest::run_xov(dir, "rdis 1 f\nrpof 1 f\nxovh 1 xh c 21\nn\n\n\nn\nn\nrpof 1 f\nauph 1 au c 21\n\nn\nn\n"
                                           "rpof 1 f\naucp 1 ac c 21\n\nn\nn\nrdis 1 f\nrpof 1 f\npsph 1 ps c 21\nn\n\n\nn\nn\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* f : {"xh", "au", "ac", "ps"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(dir.exists(std::string(f) + ".phm")) << r.output;
        const std::vector<xovtest::Listed> got = xovtest::phm_listed(dir, std::string(f) + ".phm");
        int on_column = 0, stars = 0;
        for (const xovtest::Listed& e : got) {
            if (std::fabs(e.x - kColumn) <= 0.5) {
                ++on_column;
                EXPECT_FALSE(e.mag < 90.0) << "the column at " << e.y << " measured " << e.mag;
            } else {
                stars += e.mag < 90.0;
            }
        }
        EXPECT_EQ(on_column, 3);
        EXPECT_EQ(stars, 7) << r.output;
    }
    EXPECT_GE(xovtest::occurrences(r.lines, "  +++ 3 objects centred on a column's light: photometry not done +++"), 4) << r.output;
}

}  // namespace

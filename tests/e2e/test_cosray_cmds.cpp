// Cosmic-ray maps through the real program: "crm1" on a noisy star field
// with hits of one and two pixels makes the map both ways, as a map frame
// and as the macro file cosray.macro, which "macr" replays through "crbp"
// into the same mask; "rppi" then repairs the hits from a second exposure
// with the map.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "numeric/numlib.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 80;

struct Hit {
    int i, j, add;
};
// Single hits, and pairs along a row, a column and a diagonal.
const std::vector<Hit> kHits = {{30, 40, 900}, {10, 70, 400}, {50, 45, 1200}, {51, 45, 700},
                                {70, 10, 800}, {70, 11, 800}, {15, 55, 1000}, {16, 56, 1000}};

// An 80 x 80 exposure: sky 100 with noise of sigma 5 (seed given) and five
// Gaussian stars, peaks 600 to 20000, sigmas 1.0 to 2.0 pixels.
std::vector<int> exposure(int seed) {
    std::vector<int> v(kN * kN);
    struct Star {
        double x, y, peak, sg;
    };
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            double x = 100 + 5 * xov::gasdev(seed);
            for (const Star& s : {Star{20, 20, 3000, 1.5}, Star{60, 25, 1500, 2.0}, Star{40, 60, 8000, 1.2},
                                  Star{65, 65, 600, 1.8}, Star{12, 45, 20000, 1.0}}) {
                const double r2 = (i - s.x) * (i - s.x) + (j - s.y) * (j - s.y);
                x += s.peak * std::exp(-r2 / (2 * s.sg * s.sg));
            }
            v[static_cast<std::size_t>((j - 1) * kN + i - 1)] = static_cast<int>(std::lround(x));
        }
    return v;
}

void write_picture(const std::string& path, const std::vector<int>& v) { ASSERT_EQ(xovtest::write_values(path, kN, kN, v), 0) << path; }

std::size_t at(int i, int j) { return static_cast<std::size_t>((j - 1) * kN + i - 1); }

TEST(CosrayE2E, MapFrameAndMacroFileGiveTheSameMask) {
    TempDir dir;
    std::vector<int> field = exposure(-31);
    for (const Hit& h : kHits) field[at(h.i, h.j)] += h.add;
    write_picture(dir.file("field.fits"), field);
    const std::vector<int> second = exposure(-77);
    write_picture(dir.file("second.fits"), second);

    const auto r = run_xov(dir,
                           "set nscrit 9\nset rwd 4\n"
                           "rdis 1 field\n"
                           // The map frame: filter 5 x 5, threshold 3 local sigmas, no mask.
                           "crm1 1 2\n5 5\np\n3\n0\n"
                           "wdis 2 map1\nmap frame\n"
                           // The macro file for frame 3, then run.
                           "crm1 1 3\n5 5\nm\n3\n0\n"
                           "macr cosray\n"
                           "wdis 3 map2\nmap from the macro\n"
                           // The hits repaired from the second exposure.
                           "rdis 4 second\n"
                           "rppi 1 4 2\nc\n0 0\n1\n"
                           "wdis 1 fixed\nrepaired\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ...search box I=    1 to   80, J=    1 to   80", "  macro level  1 begins... ",
                                   " ...end of Macro level  1"}))
        << r.output;
    // The macro form's notice and the count of replaced pixels follow
    // questions on their lines.
    const int notice =
        xovtest::find_end(r.lines, "   Search begins... A file of crbp positions cosray.macro will be created.");
    EXPECT_GE(notice, 0) << r.output;
    EXPECT_GT(xovtest::find_end(r.lines, "   ---        8 pixels in frame 1 replaced from 4", notice), notice)
        << r.output;

    std::set<std::pair<int, int>> hits;
    for (const Hit& h : kHits) hits.insert({h.i, h.j});
    const auto map1 = read_fits(dir.file("map1.fits"));
    const auto map2 = read_fits(dir.file("map2.fits"));
    ASSERT_EQ(map1.status, 0) << r.output;
    ASSERT_EQ(map2.status, 0) << r.output;
    ASSERT_EQ(map1.n1, kN);
    ASSERT_EQ(map1.n2, kN);
    ASSERT_EQ(map2.n1, kN);
    ASSERT_EQ(map2.n2, kN);
    // Every hit and nothing else, the same both ways.
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) EXPECT_EQ(map1.pix[at(i, j)], hits.count({i, j}) ? 1 : 0) << i << "," << j;
    EXPECT_EQ(map2.pix, map1.pix);

    // The macro file: the "crbp" code lines for frame 3, rows upwards.
    EXPECT_EQ(dir.read("cosray.macro"),
              " crbp\n  3\n    80   80\n"
              "  p   70   10\n  p   70   11\n  p   30   40\n  p   50   45\n  p   51   45\n"
              "  p   15   55\n  p   16   56\n  p   10   70\n  \nend\n");

    // The repaired picture: the second exposure at the hits, the first
    // elsewhere.
    const auto fixed = read_fits(dir.file("fixed.fits"));
    ASSERT_EQ(fixed.status, 0) << r.output;
    ASSERT_EQ(fixed.n1, kN);
    ASSERT_EQ(fixed.n2, kN);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i)
            EXPECT_EQ(fixed.pix[at(i, j)], hits.count({i, j}) ? second[at(i, j)] : field[at(i, j)]) << i << "," << j;
}

// A first "crm1" answered with blanks throughout searches with a box that
// works (5 x 5 offered), the threshold 6 and no mask: every one of 30 hits
// is in the map and nothing else.
TEST(CosrayE2E, BlankAnswersFlagTheHits) {
    TempDir dir;
    std::vector<int> field = exposure(-45);
    struct Star {
        int x, y;
    };
    const Star stars[] = {{20, 20}, {60, 25}, {40, 60}, {65, 65}, {12, 45}};
    std::set<std::pair<int, int>> hits;
    for (int j = 5; j <= 75 && hits.size() < 30; j += 7)
        for (int i = 5 + (j % 2) * 3; i <= 75 && hits.size() < 30; i += 7) {
            bool clear = true;
            for (const Star& st : stars) clear = clear && (i - st.x) * (i - st.x) + (j - st.y) * (j - st.y) > 64;
            if (!clear) continue;
            hits.insert({i, j});
            field[at(i, j)] += 600 + 20 * static_cast<int>(hits.size());
        }
    ASSERT_EQ(hits.size(), 30u);
    write_picture(dir.file("field.fits"), field);
    const auto r = run_xov(dir, "rdis 1 field\ncrm1 1 2\n\n\n\n\nwdis 2 map\nmap\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter filter size, odd (dflt: I:  5 J:  5): "), std::string::npos) << r.output;
    const auto map = read_fits(dir.file("map.fits"));
    ASSERT_EQ(map.status, 0) << r.output;
    ASSERT_EQ(map.n1, kN);
    ASSERT_EQ(map.n2, kN);
    int flagged = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            flagged += map.pix[at(i, j)] == 1;
            if (hits.count({i, j})) {
                EXPECT_EQ(map.pix[at(i, j)], 1) << i << "," << j;
            }
        }
    EXPECT_EQ(flagged, 30);
}

// The same stars and hits on skies from -2000 to 60000 (noise of sigma 5
// at every level): "crm1" with the offered answers (5 x 5, 6 local sigmas,
// no mask, the default sharpness divisor) flags every hit of 20 sigma at
// every level and no pixel of a star.  The sharpness test's base lies the
// sky's noise below the median, not its square root: on a sky of 3000 and
// more the square root lifted every neighbour of such a hit above the
// test's step.
TEST(CosrayE2E, OfferedDefaultsFlagTheSameHitsOnEverySkyLevel) {
    struct Star {
        int x, y;
    };
    const Star stars[] = {{20, 20}, {60, 25}, {40, 60}, {65, 65}, {12, 45}};
    const std::vector<int> base = exposure(-45);
    std::vector<int> hits;
    int seed = -13;
    for (int j = 5; j <= 75 && hits.size() < 30; j += 7)
        for (int i = 5 + (j % 2) * 3; i <= 75 && hits.size() < 30; i += 7) {
            bool clear = true;
            for (const Star& st : stars) clear = clear && (i - st.x) * (i - st.x) + (j - st.y) * (j - st.y) > 64;
            if (clear) hits.push_back(static_cast<int>(at(i + static_cast<int>(2 * xov::ran1(seed)), j)));
        }
    ASSERT_EQ(hits.size(), 30u);
    for (const int level : {-2000, 0, 1000, 3000, 10000, 30000, 60000}) {
        SCOPED_TRACE("sky " + std::to_string(level));
        TempDir dir;
        std::vector<int> field = base;
        for (int& v : field) v += level - 100;
        for (const int h : hits) field[static_cast<std::size_t>(h)] += 100;
        write_picture(dir.file("field.fits"), field);
        const auto r = run_xov(dir, "rdis 1 field\ncrm1 1 2\n\n\n\n\nwdis 2 map\nmap\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const auto map = read_fits(dir.file("map.fits"));
        ASSERT_EQ(map.status, 0) << r.output;
        ASSERT_EQ(map.pix.size(), base.size());
        int found = 0, others = 0;
        for (const int h : hits) found += map.pix[static_cast<std::size_t>(h)] == 1;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                if (map.pix[at(i, j)] != 1) continue;
                for (const Star& st : stars)
                    EXPECT_GT((i - st.x) * (i - st.x) + (j - st.y) * (j - st.y), 36) << "star pixel " << i << "," << j;
                others += std::find(hits.begin(), hits.end(), static_cast<int>(at(i, j))) == hits.end();
            }
        EXPECT_EQ(found, 30);
        EXPECT_EQ(others, 0);
    }
}

}  // namespace

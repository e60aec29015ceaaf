// The objects of a picture seen along its rows: the widest object's width
// on skies with noise, slopes and curves (which are no objects),
// stars, a galaxy, saturated stars with their trails and cosmic-ray hits;
// the offers of the smoothing length and the block size it allows; the
// bridging of saturated and blank pixels.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/header.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "imageops/rowobjects.h"

namespace {

using namespace xov;

struct Frame {
    int ni, nj;
    std::vector<std::int32_t> words;
    Pics p;
    Frame(int ni_, int nj_) : ni(ni_), nj(nj_), words(static_cast<std::size_t>(ni_ * nj_ * 2), 0), p{words.data(), ni_, nj_, 2} {
        pic = pic_t{};
        pic.nii(1) = ni;
        pic.njj(1) = nj;
        xovarm.adusat = 29000.0f;
    }
    ~Frame() {
        pic = pic_t{};
        xovarm = xovarm_t{};
    }
};

// A Gaussian of the given peak and sigma at (x, y).
double gauss(int i, int j, double x, double y, double peak, double sg) {
    return peak * std::exp(-((i - x) * (i - x) + (j - y) * (j - y)) / (2.0 * sg * sg));
}

TEST(WidestObject, SkiesAreNoObjectsAndObjectsHaveTheirWidth) {
    struct Case {
        const char* what;
        double noise;
        std::function<double(int, int)> value;
        int lo, hi;  // the width found lies in lo..hi
    };
    const std::vector<Case> cases = {
        {"a flat sky with noise", 30.0, [](int, int) { return 1000.0; }, 0, 0},
        {"a slope of 30 % across the rows", 30.0, [](int i, int) { return 850.0 + 0.5 * i; }, 0, 0},
        {"a curved sensitivity", 30.0, [](int i, int) { return 1000.0 * (0.85 + 0.6 * (i / 600.0) * (1.0 - i / 600.0)); }, 0, 0},
        {"a sky of 0 with noise", 5.0, [](int, int) { return 0.0; }, 0, 0},
        {"a star of sigma 1.5 and peak 2000", 30.0, [](int i, int j) { return 1000.0 + gauss(i, j, 300.3, 50.2, 2000.0, 1.5); },
         7, 13},
        {"a galaxy 150 pixels across", 10.0,
         [](int i, int j) {
             const double r = std::hypot(i - 300.0, (j - 50.0) * 4.0);
             return 200.0 + (r < 75.0 ? 3000.0 * (1.0 - r / 75.0) : 0.0);
         },
         100, 150},
        {"a saturated star with its halo", 30.0,
         [](int i, int j) { return std::min(1000.0 + gauss(i, j, 200.0, 50.0, 4e5, 2.0) + gauss(i, j, 200.0, 50.0, 3000.0, 8.0), 60000.0); },
         35, 60},
        {"cosmic-ray hits", 30.0, [](int i, int j) { return 1000.0 + ((i * 31 + j * 17) % 997 == 0 ? 20000.0 : 0.0); }, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f(600, 100);
        std::mt19937 gen(9);
        std::normal_distribution<double> n(0.0, 1.0);
        for (int j = 1; j <= f.nj; ++j)
            for (int i = 1; i <= f.ni; ++i)
                f.p.ix(i, j, 1) = static_cast<std::int32_t>(std::lround(c.value(i, j) + c.noise * n(gen)));
        const int w = widest_object(f.p, 1);
        EXPECT_GE(w, c.lo);
        EXPECT_LE(w, c.hi);
    }
}

TEST(WidestObject, ABleedTrailAcrossTheRowsIsNarrow) {
    // A saturated trail three columns wide down 80 rows: along each row it
    // is a few pixels wide (noise beside it may join it); a star at the
    // row's first pixels is not counted.
    Frame f(400, 120);
    std::mt19937 gen(2);
    std::normal_distribution<double> n(0.0, 30.0);
    for (int j = 1; j <= f.nj; ++j)
        for (int i = 1; i <= f.ni; ++i) {
            double v = 1000.0 + n(gen) + gauss(i, j, 2.0, 60.0, 5000.0, 1.5);
            if (i >= 199 && i <= 201 && j >= 20 && j <= 100) v = 60000.0;
            f.p.ix(i, j, 1) = static_cast<std::int32_t>(std::lround(v));
        }
    const int w = widest_object(f.p, 1);
    EXPECT_GE(w, 3);
    EXPECT_LE(w, 12);
}

TEST(Offers, SmoothingAndBlockFollowTheWidestObject) {
    struct Case {
        int widest, most;
        int smoothing, block;
    };
    const std::vector<Case> cases = {
        {0, 200, 499, 41}, {13, 200, 499, 41}, {14, 200, 499, 42}, {60, 200, 499, 180}, {67, 200, 499, 0},
        {99, 500, 499, 297}, {100, 500, 0, 300}, {0, 30, 499, 30}, {10, 30, 499, 30}, {11, 30, 499, 0}, {0, 2, 499, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.widest) + " wide, blocks up to " + std::to_string(c.most));
        EXPECT_EQ(offered_smoothing(c.widest), c.smoothing);
        EXPECT_EQ(offered_block(c.widest, c.most), c.block);
    }
}

TEST(BridgeBadPixels, SaturatedAndBlankRunsTakeTheLevelBesideThem) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> row, want;
        std::vector<char> bad;
        bool any;
    };
    const std::vector<Case> cases = {
        {"a run inside", {10, 20, 900, 900, 900, 60}, {10, 20, 30, 40, 50, 60}, {0, 0, 1, 1, 1, 0}, true},
        {"a blank pixel", {10, INT_MIN, 30}, {10, 20, 30}, {0, 1, 0}, true},
        {"runs at both ends", {900, 20, 30, 900}, {20, 20, 30, 30}, {1, 0, 0, 1}, true},
        {"nothing good", {900, INT_MIN}, {900, INT_MIN}, {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int32_t> row = c.row;
        std::vector<char> bad;
        EXPECT_EQ(bridge_bad_pixels(row.data(), static_cast<int>(row.size()), 500, bad), c.any);
        EXPECT_EQ(row, c.want);
        EXPECT_EQ(bad, c.bad);
    }
}

}  // namespace

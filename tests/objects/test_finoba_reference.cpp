// The quick finder against a plain, pixel-by-pixel reading of its rules.
//
// finoba keeps running column sums and clears most noise peaks with a
// whole-row pre-test before judging the rest one by one; none of that may
// change a single detection.  The reference below judges every pixel
// directly from the picture, with the same single-precision arithmetic,
// over fields chosen to stress the shortcuts: thresholds that put many
// noise peaks right at the limit, a sky at and below zero, a negative
// 1 + th, peak windows, pixels too large for 32-bit column sums, narrow
// pictures, and a list that fills up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/store.h"
#include "objects/engines.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using Hits = std::vector<std::pair<int, int>>;

int nint_ref(float x) { return static_cast<int>(x < 0.0f ? -std::floor(-x + 0.5f) : std::floor(x + 0.5f)); }

// The rules read straight: every pixel of rows and columns 4 .. n - 3.
Hits reference(const SearchPicture& s, float th, int maxnob, int iadu, int iadulow, float rwd) {
    Hits out;
    const int iwd = nint_ref(rwd);
    auto px = [&](int i, int j) { return static_cast<long long>(s.at(i, j)); };
    auto mean25 = [&](int i1, int j) {
        long long sum = 0;
        for (int y = j - 2; y <= j + 2; ++y)
            for (int x = i1; x <= i1 + 4; ++x) sum += px(x, y);
        return static_cast<float>(sum) / 25.0f;
    };
    for (int j = 4; j <= s.nj - 3; ++j)
        for (int i = 4; i <= s.ni - 3; ++i) {
            const long long v = px(i, j);
            if (v >= iadu || v < iadulow) continue;
            if (px(i - 1, j) == v || px(i - 1, j - 1) == v || px(i, j - 1) == v || px(i + 1, j - 1) == v) continue;
            bool top = true;
            for (int y = j - 1; y <= j + 1; ++y)
                for (int x = i - 1; x <= i + 1; ++x)
                    if (px(x, y) > v) top = false;
            if (!top) continue;
            long long s7 = 0;
            for (int y = j - 3; y <= j + 3; ++y)
                for (int x = i - 3; x <= i + 3; ++x) s7 += px(x, y);
            const long long x1 = v + px(i - 1, j) + px(i + 1, j) + px(i, j - 1) + px(i, j + 1);
            const long long x2 = px(i - 1, j - 1) + px(i + 1, j - 1) + px(i - 1, j + 1) + px(i + 1, j + 1);
            const float b = (static_cast<float>(x1) + 0.5f * static_cast<float>(x2)) / 7.0f;
            const float so = (static_cast<float>(s7) - 7.0f * b) / 42.0f;
            const bool no_left = i <= 8, no_right = i > s.ni - 9;
            if (no_left && no_right) continue;
            const int lc = no_left ? i + 4 : i - 8, rc = no_right ? i - 8 : i + 4;
            const float gl = mean25(lc, j), gr = mean25(rc, j);
            float g = (gl + gr) / 2.0f;
            // Without a positive background there is no ratio to judge.
            if (g > 0.0f && (g - so) / g > 0.01f) g = (std::min(gl, gr) + so) / 2.0f;
            if (!(g > 0.0f) || !(b / g >= 1.0f + th)) continue;
            const int ixb = static_cast<int>(0.8f * g);
            const long long ixt = (v - ixb) / iwd;
            int low = 0;
            for (int y = j - 1; y <= j + 1; ++y)
                for (int x = i - 1; x <= i + 1; ++x) low += px(x, y) - ixb <= ixt;
            if (low >= 3) continue;
            if (static_cast<int>(out.size()) + 1 > maxnob) return out;
            out.emplace_back(i, j);
        }
    return out;
}

struct Case {
    std::string name;
    int ni, nj;
    double sky;
    bool noise;
    int nstars;
    float th;
    int iadu, iadulow;
    float rwd;
    int maxnob;
    std::vector<std::pair<std::pair<int, int>, std::int32_t>> set;  // pixels overwritten after drawing
};

TEST(FinobaReference, EveryDetectionAsThePlainReadingOfTheRules) {
    constexpr int kBig = 1 << 26;  // too large for 32-bit column sums
    const std::vector<Case> cases = {
        {"stars, usual threshold", 160, 120, 1000.0, true, 40, 0.3f, 60000, 0, 4.0f, 100000, {}},
        {"noise peaks at the limit", 160, 120, 1000.0, true, 10, 0.03f, 60000, 0, 4.0f, 100000, {}},
        {"limit below the sky", 160, 120, 1000.0, true, 10, -0.02f, 60000, 0, 2.0f, 100000, {}},
        {"sky at zero", 120, 100, 0.0, true, 15, 0.3f, 60000, -100000, 4.0f, 100000, {}},
        {"sky below zero", 120, 100, 0.0, true, 15, 0.3f, 60000, -100000, 4.0f, 100000, {{{60, 10}, -500000}}},
        {"negative 1 + th", 120, 100, 50.0, true, 15, -1.5f, 60000, -100000, 4.0f, 100000, {}},
        {"peak window", 160, 120, 1000.0, true, 60, 0.1f, 5000, 1200, 4.0f, 100000, {}},
        {"sums too large from a row on", 140, 110, 1000.0, true, 40, 0.1f, kBig * 2, 0, 4.0f, 100000, {{{70, 50}, kBig}}},
        {"sums too large at the start", 140, 110, 1000.0, true, 40, 0.1f, kBig * 2, 0, 4.0f, 100000, {{{30, 2}, -kBig}}},
        {"narrow picture", 18, 90, 1000.0, true, 6, 0.05f, 60000, 0, 4.0f, 100000, {}},
        {"picture without side patches", 16, 60, 1000.0, true, 4, 0.05f, 60000, 0, 4.0f, 100000, {}},
        {"list fills up", 160, 120, 1000.0, true, 40, 0.03f, 60000, 0, 4.0f, 25, {}},
        {"noise-free", 100, 80, 1000.0, false, 12, 0.3f, 60000, 0, 4.0f, 100000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xovtest::reset_picture_records();
        constexpr int kNu = 170, kNv = 130;
        std::vector<std::int32_t> words(static_cast<std::size_t>(kNu) * kNv, 0);
        const Pics p{words.data(), kNu, kNv, 1};
        xovtest::Field f;
        f.ni = c.ni;
        f.nj = c.nj;
        f.sky = c.sky;
        f.noise = c.noise;
        f.seed = 11;
        xovtest::draw_field(p, 1, f, xovtest::random_stars(c.nstars, c.ni, c.nj, 5, 300.0, 60000.0, 5));
        for (const auto& [at, value] : c.set) p.ix(at.first, at.second, 1) = value;
        const SearchPicture s{p.frame(1), kNu, c.ni, c.nj};

        const Hits want = reference(s, c.th, c.maxnob, c.iadu, c.iadulow, c.rwd);
        std::vector<int> ii(100000), jj(100000);
        int nob = -1;
        {
            xovtest::ConsoleCapture cap("");
            finoba(s, EngineOut{ii, jj, nob}, c.th, c.maxnob, c.iadu, c.iadulow, c.rwd);
        }
        Hits got;
        for (int k = 0; k < nob; ++k) got.emplace_back(ii[static_cast<std::size_t>(k)], jj[static_cast<std::size_t>(k)]);
        EXPECT_EQ(got, want);
        // The cases must reach what they stress: detections where stars are.
        if (c.nstars >= 10 && c.th > 0.0f) {
            EXPECT_GT(want.size(), 0u);
        }
    }
    xovtest::reset_picture_records();
}

}  // namespace

// mmm worked on eight or sixteen samples side by side, the finder's patches
// loaded and sorted in lanes, and mmm of pixel runs counted where they lie:
// every form gives the results of mmm on the reals, bit for bit, at every
// lane width the machine has.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "support/crowdframe.h"
#include "support/picture.h"

namespace {

using namespace xov;

struct Sky {
    int nz3 = -7, niter = -7;
    float mean = -1, med = -1, mode = -1, sig = -1, skew = -1, rej = -1, one = -1;
};

Sky plain_mmm(const std::vector<std::int32_t>& v, float rkluge) {
    std::vector<float> z(v.begin(), v.end());
    Sky s;
    mmm(z, static_cast<int>(z.size()), s.nz3, s.mean, s.med, s.mode, s.sig, s.skew, s.rej, s.niter, rkluge, s.one);
    return s;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Lane l of a block's results against mmm on the reals of the sample.
void expect_lane(const MmmLanes& got, int l, const std::vector<std::int32_t>& sample, float rkluge, const std::string& what) {
    const std::size_t u = static_cast<std::size_t>(l);
    const double big = std::max(std::fabs(static_cast<double>(*std::min_element(sample.begin(), sample.end()))),
                                std::fabs(static_cast<double>(*std::max_element(sample.begin(), sample.end()))));
    const bool exact = big <= 16777216.0 && big * big * static_cast<double>(sample.size()) < 9007199254740992.0;
    EXPECT_EQ(got.taken[u], exact) << what;
    if (!exact) return;
    const Sky want = plain_mmm(sample, rkluge);
    EXPECT_EQ(got.nz3[u], want.nz3) << what;
    EXPECT_EQ(got.niter[u], want.niter) << what;
    const std::pair<float, float> pairs[] = {{got.mean[u], want.mean},   {got.median[u], want.med}, {got.mode[u], want.mode},
                                             {got.sigma[u], want.sig},   {got.skew[u], want.skew},  {got.reject[u], want.rej},
                                             {got.onemean[u], want.one}};
    for (const auto& [g, w] : pairs) EXPECT_TRUE(same_bits(g, w)) << what << ": " << g << " against " << w;
}

// Samples of n whole numbers of many kinds: sky, sky with a star or a cosmic
// ray, few values with long runs of ties, two values, flat, negative sky
// with outliers, values near and beyond 2^24, a wide spread, and a sky a
// third covered by a bright star's core.
// A patch of 25 whose passes end with the mode below its values: its
// first clip keeps the core and the passes start again from the median.
constexpr std::array<std::int32_t, 25> kStarPatch = {968,  970,  972,  978,   978,   980,   981,   981,   983,
                                                     996,  1002, 1012, 1019,  1033,  1040,  1041,  1042,  1044,
                                                     8244, 8296, 16574, 29076, 31471, 34979, 55016};

std::vector<std::int32_t> sample_of(int kind, int n, std::mt19937& rng) {
    std::normal_distribution<double> sky(1000.0, 32.0);
    const std::int32_t shift = static_cast<std::int32_t>(rng() % 2000) - 1000;
    std::vector<std::int32_t> v;
    for (int k = 0; k < n; ++k) {
        std::int32_t x = 0;
        switch (kind % 11) {
            case 10: x = n == 25 ? kStarPatch[static_cast<std::size_t>(k)] + shift : static_cast<std::int32_t>(sky(rng)); break;
            case 0: x = static_cast<std::int32_t>(sky(rng)); break;
            case 1: x = static_cast<std::int32_t>(sky(rng)) + (k < 3 ? 20000 + 5000 * k : 0); break;
            case 2: x = static_cast<std::int32_t>(rng() % 3) * 7 - 5; break;
            case 3: x = static_cast<std::int32_t>(rng() % 2) + 1000; break;
            case 4: x = 977; break;
            case 5: x = static_cast<std::int32_t>(sky(rng)) - 1100 - (rng() % 7 == 0 ? 40000 : 0); break;
            case 6: x = k == 0 ? 16777216 : static_cast<std::int32_t>(rng() % 50); break;
            case 7: x = k == 0 ? 16777217 : 5; break;
            case 8: x = static_cast<std::int32_t>(rng() % 16777216) - (rng() % 2 ? 16777216 : 0); break;
            default: x = static_cast<std::int32_t>(sky(rng) * (rng() % 5 == 0 ? 3.0 : 1.0)); break;
        }
        v.push_back(x);
    }
    return v;
}

// Samples of 25 that take mmm many passes: drawn until each pass count
// from 1 to 11 has some, to reach the lanes that finish alone and the
// eleven-pass stop.
std::vector<std::vector<std::int32_t>> samples_by_passes(std::mt19937& rng) {
    std::vector<std::vector<std::int32_t>> out;
    std::array<int, 12> have{};
    std::normal_distribution<double> sky(1000.0, 32.0);
    for (int tries = 0; tries < 400000; ++tries) {
        std::vector<std::int32_t> v;
        // A sky with a few bright pixels at random.
        const int bright = static_cast<int>(rng() % 6);
        for (int k = 0; k < 25; ++k)
            v.push_back(static_cast<std::int32_t>(sky(rng)) + (k < bright ? static_cast<std::int32_t>(rng() % 400) : 0));
        const int niter = plain_mmm(v, 1.0f).niter;
        if (have[static_cast<std::size_t>(niter)] >= 12) continue;
        ++have[static_cast<std::size_t>(niter)];
        out.push_back(v);
        if (std::all_of(have.begin() + 1, have.end(), [](int h) { return h >= 12; })) break;
    }
    return out;
}

// The 5 x 5 patches of the finder's side patches on the first rows of the
// crowded frame: at every eleventh column of every third row.
std::vector<std::vector<std::int32_t>> crowd_patches() {
    xovtest::Picture pic(xovtest::CrowdFrame::kNi, 120, 1);
    xovtest::draw_crowd_frame(pic.p(), 1, 120);
    std::vector<std::vector<std::int32_t>> out;
    for (int j = 3; j <= 118; j += 3)
        for (int i = 1; i + 4 <= xovtest::CrowdFrame::kNi; i += 11) {
            std::vector<std::int32_t> v;
            for (int y = j - 2; y <= j + 2; ++y)
                for (int x = i; x <= i + 4; ++x) v.push_back(pic.at(x, y));
            out.push_back(v);
        }
    return out;
}

// A block of eight samples of n, each sorted, in lanes.
PixelLanes lanes_of(const std::vector<std::vector<std::int32_t>>& samples, std::size_t first, int n) {
    PixelLanes lanes{};
    for (int l = 0; l < kPixelLanes; ++l) {
        std::vector<std::int32_t> v = samples[(first + static_cast<std::size_t>(l)) % samples.size()];
        std::sort(v.begin(), v.end());
        for (int q = 0; q < n; ++q) lanes.v[q][l] = v[static_cast<std::size_t>(q)];
    }
    return lanes;
}

// The lane widths this machine can take, narrowest first.
std::vector<LaneWidth> widths() {
    std::vector<LaneWidth> w;
    for (const LaneWidth x : {LaneWidth::plain, LaneWidth::avx2, LaneWidth::avx512}) {
        set_lane_width(x);
        if (lane_width() == x) w.push_back(x);
    }
    set_lane_width(LaneWidth::avx512);
    return w;
}

std::string name_of(LaneWidth w) { return w == LaneWidth::plain ? "plain" : w == LaneWidth::avx2 ? "AVX2" : "AVX-512"; }

// Every block of the samples at every lane width.
void check_blocks(const std::vector<std::vector<std::int32_t>>& samples, int n, float rkluge) {
    for (const LaneWidth w : widths()) {
        set_lane_width(w);
        for (std::size_t b = 0; b < samples.size(); b += kPixelLanes) {
            const PixelLanes one = lanes_of(samples, b, n);
            MmmLanes alone;
            mmm_sorted_lanes(one, n, rkluge, alone);
            for (int l = 0; l < kPixelLanes; ++l) {
                const std::size_t s = b + static_cast<std::size_t>(l);
                const std::string what = name_of(w) + " n " + std::to_string(n) + " sample " + std::to_string(s);
                expect_lane(alone, l, samples[s % samples.size()], rkluge, what);
            }
        }
    }
    set_lane_width(LaneWidth::avx512);
}

TEST(MmmLanes, SamplesOfEveryKindGiveMmmsResultsAtEveryWidth) {
    std::mt19937 rng(25);
    for (const int n : {1, 2, 5, 24, 25, 31, 32}) {
        std::vector<std::vector<std::int32_t>> samples;
        for (int round = 0; round < 8; ++round)
            for (int kind = 0; kind < 11; ++kind) samples.push_back(sample_of(kind, n, rng));
        for (const float rkluge : {1.0f, 0.5f, 3.0f}) check_blocks(samples, n, rkluge);
    }
}

TEST(MmmLanes, SamplesOfEveryPassCountGiveMmmsResultsAtEveryWidth) {
    std::mt19937 rng(11);
    const std::vector<std::vector<std::int32_t>> samples = samples_by_passes(rng);
    // Every count of passes met, the stop after eleven included.
    std::array<int, 12> seen{};
    for (const auto& v : samples) ++seen[static_cast<std::size_t>(plain_mmm(v, 1.0f).niter)];
    for (int k = 1; k <= 11; ++k) EXPECT_GT(seen[static_cast<std::size_t>(k)], 0) << k << " passes";
    check_blocks(samples, 25, 1.0f);
    // In blocks of like samples: blocks whose lanes all take many passes,
    // down to the last few finishing alone at the eleventh.
    std::vector<std::vector<std::int32_t>> like = samples;
    std::stable_sort(like.begin(), like.end(), [](const auto& a, const auto& b) { return plain_mmm(a, 1.0f).niter > plain_mmm(b, 1.0f).niter; });
    check_blocks(like, 25, 1.0f);
    // Blocks where one or two lanes are left after the tenth pass: they
    // finish alone with the eleventh, reporting the tenth's clip factor.
    std::vector<std::vector<std::int32_t>> ten, eleven;
    for (const auto& v : samples) {
        const int niter = plain_mmm(v, 1.0f).niter;
        if (niter == 10) ten.push_back(v);
        if (niter == 11) eleven.push_back(v);
    }
    ASSERT_GE(ten.size(), 7u);
    ASSERT_GE(eleven.size(), 2u);
    for (std::size_t left = 1; left <= 2; ++left) {
        std::vector<std::vector<std::int32_t>> block(eleven.begin(), eleven.begin() + static_cast<std::ptrdiff_t>(left));
        while (block.size() < 2 * kPixelLanes) block.push_back(ten[block.size() % ten.size()]);
        check_blocks(block, 25, 1.0f);
    }
}

TEST(MmmLanes, TheCrowdedFramesPatchesGiveMmmsResultsAtEveryWidth) {
    check_blocks(crowd_patches(), 25, 1.0f);
}

// One sample's stream results against mmm on the reals of the sample, as
// expect_lane judges a lane.
void expect_one(const MmmOne& got, const std::vector<std::int32_t>& sample, const std::string& what) {
    MmmLanes lane;
    lane.taken[0] = got.taken;
    lane.nz3[0] = got.nz3;
    lane.niter[0] = got.niter;
    lane.mean[0] = got.mean;
    lane.median[0] = got.median;
    lane.mode[0] = got.mode;
    lane.sigma[0] = got.sigma;
    lane.skew[0] = got.skew;
    lane.reject[0] = got.reject;
    lane.onemean[0] = got.onemean;
    expect_lane(lane, 0, sample, 1.0f, what);
}

// The samples, each sorted, as the columns of a table stride wide.
std::vector<std::int32_t> columns_of(const std::vector<std::vector<std::int32_t>>& samples, std::size_t stride) {
    std::vector<std::int32_t> z(25 * stride, -777);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        std::vector<std::int32_t> v = samples[k];
        std::sort(v.begin(), v.end());
        for (std::size_t q = 0; q < 25; ++q) z[q * stride + k] = v[q];
    }
    return z;
}

// Every sample of the stream at every lane width, taken from columns.
void check_stream(const std::vector<std::vector<std::int32_t>>& samples, const std::string& what) {
    const std::size_t stride = samples.size() + 3;
    const std::vector<std::int32_t> z = columns_of(samples, stride);
    for (const LaneWidth w : widths()) {
        set_lane_width(w);
        std::vector<MmmOne> out(samples.size());
        mmm_sorted_columns25(z.data(), stride, static_cast<int>(samples.size()), out);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const std::string which = what + " " + name_of(w) + " sample " + std::to_string(k) + " of " + std::to_string(samples.size());
            std::vector<std::int32_t> data = samples[k];
            data.erase(std::remove(data.begin(), data.end(), kBlankPixel), data.end());
            // A sample with blank pixels is refused by the lanes (its caller
            // goes the plain way), or taken without them.
            if (data.size() == samples[k].size() || out[k].taken) {
                expect_one(out[k], data, which);
            } else {
                EXPECT_NE(w, LaneWidth::plain) << which;
            }
        }
        // The levels alone, from the same samples handed over by a filler:
        // each the mode or the flat sample's first mean of the whole
        // results, bit for bit, with the same marks.
        struct Table {
            const std::int32_t* z;
            std::size_t stride;
        } table{z.data(), stride};
        auto fill = [](void* c, int first, std::int32_t* rows, std::size_t rowstride) {
            const Table& t = *static_cast<const Table*>(c);
            for (std::size_t q = 0; q < 25; ++q)
                for (std::size_t l = 0; l < 16; ++l) {
                    const std::size_t k = std::min(static_cast<std::size_t>(first) + l, t.stride - 1);
                    rows[q * rowstride + l] = t.z[q * t.stride + k];
                }
        };
        constexpr float kFlat = 1.0e8f;
        std::vector<float> level(samples.size(), -1.0f);
        std::vector<unsigned char> marks(samples.size(), 0xFF);
        mmm_sorted_levels25(static_cast<int>(samples.size()), fill, &table, kFlat, level, marks);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const std::string which = what + " " + name_of(w) + " level of sample " + std::to_string(k);
            const bool flat = out[k].skew > kFlat;
            EXPECT_EQ(marks[k], (out[k].taken ? kLevelTaken : 0) | (flat ? kLevelFlat : 0)) << which;
            if (out[k].taken) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(level[k]), std::bit_cast<std::uint32_t>(flat ? out[k].onemean : out[k].mode)) << which;
            }
        }
    }
    set_lane_width(LaneWidth::avx512);
}

// A stream of samples whose passes end at every count from 1 to 11, in an
// order that keeps lanes stopping and taking new samples at every step:
// long runs of many-pass samples, long runs of one-pass ones, and mixes.
TEST(MmmStream, SamplesOfMixedPassCountsGiveMmmsResultsAtEveryWidth) {
    std::mt19937 rng(131);
    const std::vector<std::vector<std::int32_t>> by_passes = samples_by_passes(rng);
    std::vector<std::vector<std::int32_t>> many, few;
    for (const auto& v : by_passes) (plain_mmm(v, 1.0f).niter >= 5 ? many : few).push_back(v);
    ASSERT_GE(many.size(), 40u);
    std::vector<std::vector<std::int32_t>> stream;
    for (int round = 0; round < 3; ++round) {
        stream.insert(stream.end(), many.begin(), many.end());
        stream.insert(stream.end(), few.begin(), few.end());
        std::vector<std::vector<std::int32_t>> mixed = by_passes;
        std::shuffle(mixed.begin(), mixed.end(), rng);
        stream.insert(stream.end(), mixed.begin(), mixed.end());
    }
    // Every pass count is in the stream, the stop after eleven included.
    std::array<int, 12> seen{};
    for (const auto& v : stream) ++seen[static_cast<std::size_t>(plain_mmm(v, 1.0f).niter)];
    for (int k = 1; k <= 11; ++k) EXPECT_GT(seen[static_cast<std::size_t>(k)], 0) << k << " passes";
    check_stream(stream, "mixed passes");
}

// Samples of every kind in streams of every length up to three groups of
// sixteen and beyond, so that the last samples of a stream are few, many,
// or fill the lanes exactly.
TEST(MmmStream, StreamsOfEveryLengthGiveMmmsResultsAtEveryWidth) {
    std::mt19937 rng(25);
    std::vector<std::vector<std::int32_t>> pool;
    for (int round = 0; round < 12; ++round)
        for (int kind = 0; kind < 11; ++kind) pool.push_back(sample_of(kind, 25, rng));
    std::shuffle(pool.begin(), pool.end(), rng);
    for (const std::size_t n : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 49u, 132u}) {
        const std::vector<std::vector<std::int32_t>> stream(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
        check_stream(stream, "length " + std::to_string(n));
    }
}

// Samples whose mode falls beyond their values (a star filling a third of
// the patch: they start again from the middle value), blank pixels (no
// sample for the lanes: not taken), values at the exact bounds (taken) and
// one beyond them (not taken), among plain skies, so that such samples
// come and go in lanes that others refill.
TEST(MmmStream, WildBlankAndBoundSamplesAmongSkies) {
    std::mt19937 rng(7);
    std::normal_distribution<double> sky(1000.0, 32.0);
    auto sky_sample = [&] {
        std::vector<std::int32_t> v;
        for (int k = 0; k < 25; ++k) v.push_back(static_cast<std::int32_t>(sky(rng)));
        return v;
    };
    std::vector<std::vector<std::int32_t>> stream;
    int wild = 0;
    for (int k = 0; k < 200; ++k) {
        std::vector<std::int32_t> v = sky_sample();
        switch (k % 9) {
            case 1: {
                const std::int32_t shift = static_cast<std::int32_t>(rng() % 3000) - 1500;
                for (std::size_t q = 0; q < 25; ++q) v[q] = kStarPatch[q] + shift;
                ++wild;
                break;
            }
            case 3: v[rng() % 25] = kBlankPixel; break;
            case 5: v[0] = (k % 2 == 0) ? 16777216 : -16777216; break;
            case 7: v[3] = (k % 2 == 0) ? 16777217 : -16777217; break;
            default: break;
        }
        stream.push_back(v);
    }
    EXPECT_GT(wild, 10);
    check_stream(stream, "wild, blank and bounds");
}

// The stream handed over by a filler sixteen at a time, as the finder's
// rows give it: each group is asked for once, in order, and a group's
// places beyond the last sample hold stale values that must not count.
TEST(MmmStream, FillerGroupsAskedInOrderAndStalePlacesUnused) {
    std::mt19937 rng(3);
    const std::vector<std::vector<std::int32_t>> samples = crowd_patches();
    const std::size_t n = 16 * 5 + 9;
    ASSERT_GE(samples.size(), n);
    struct Ctx {
        const std::vector<std::vector<std::int32_t>>* samples;
        std::size_t n;
        std::vector<int> asked;
    } ctx{&samples, n, {}};
    auto fill = [](void* c, int first, std::int32_t* rows, std::size_t rowstride) {
        Ctx& x = *static_cast<Ctx*>(c);
        x.asked.push_back(first);
        for (std::size_t l = 0; l < 16; ++l) {
            const std::size_t k = static_cast<std::size_t>(first) + l;
            std::vector<std::int32_t> v(25, 50000000);  // stale: far beyond every sample
            if (k < x.n) {
                v = (*x.samples)[k];
                std::sort(v.begin(), v.end());
            }
            for (std::size_t q = 0; q < 25; ++q) rows[q * rowstride + l] = v[q];
        }
    };
    for (const LaneWidth w : widths()) {
        set_lane_width(w);
        ctx.asked.clear();
        std::vector<MmmOne> out(n);
        mmm_sorted_stream25(static_cast<int>(n), fill, &ctx, out);
        EXPECT_EQ(ctx.asked, (std::vector<int>{0, 16, 32, 48, 64, 80})) << name_of(w);
        for (std::size_t k = 0; k < n; ++k) expect_one(out[k], samples[k], "crowd " + name_of(w) + " sample " + std::to_string(k));
    }
    set_lane_width(LaneWidth::avx512);
}

// load_patch_lanes and load_sort_patches take each patch's pixels row by
// row; sorted, each lane is its patch sorted.
TEST(PatchLanes, LoadedAndSortedAsThePatchesPixels) {
    xovtest::Picture pic(60, 9, 1);
    std::mt19937 rng(5);
    for (int j = 1; j <= 9; ++j)
        for (int i = 1; i <= 60; ++i) pic.at(i, j) = static_cast<std::int32_t>(rng() % 3000) - 1000 + (rng() % 50 == 0 ? 2000000000 : 0);
    const std::size_t nu = 60;
    std::array<const std::int32_t*, 2 * kPixelLanes> corner{};
    std::array<int, 2 * kPixelLanes> col{};
    for (std::size_t l = 0; l < corner.size(); ++l) {
        col[l] = 1 + static_cast<int>((l * 7 + 3) % 50);
        corner[l] = &pic.at(col[l], 2);
    }
    auto patch = [&](std::size_t l) {
        std::vector<std::int32_t> v;
        for (int y = 2; y <= 6; ++y)
            for (int x = col[l]; x <= col[l] + 4; ++x) v.push_back(pic.at(x, y));
        return v;
    };
    PixelLanes loaded{};
    load_patch_lanes(loaded, corner.data(), nu);
    for (int l = 0; l < kPixelLanes; ++l) {
        const std::vector<std::int32_t> want = patch(static_cast<std::size_t>(l));
        for (int q = 0; q < 25; ++q) EXPECT_EQ(loaded.v[q][l], want[static_cast<std::size_t>(q)]) << l << " " << q;
    }
    for (const LaneWidth w : widths()) {
        set_lane_width(w);
        PixelLanes a{}, b{};
        load_sort_patches(a, b, corner.data(), nu);
        for (std::size_t l = 0; l < corner.size(); ++l) {
            std::vector<std::int32_t> want = patch(l);
            std::sort(want.begin(), want.end());
            const PixelLanes& got = l < kPixelLanes ? a : b;
            for (int q = 0; q < 25; ++q) EXPECT_EQ(got.v[q][l % kPixelLanes], want[static_cast<std::size_t>(q)]) << name_of(w) << " " << l;
        }
        // Into the columns of a table: place q of patch l at q * 21 + l,
        // the places between left as they were.
        std::vector<std::int32_t> table(25 * 21, -5);
        load_sort_patch_columns(table.data(), 21, corner.data(), nu);
        for (std::size_t l = 0; l < corner.size(); ++l) {
            std::vector<std::int32_t> want = patch(l);
            std::sort(want.begin(), want.end());
            for (std::size_t q = 0; q < 25; ++q) EXPECT_EQ(table[q * 21 + l], want[q]) << name_of(w) << " column " << l;
        }
        for (std::size_t q = 0; q < 25; ++q)
            for (std::size_t l = corner.size(); l < 21; ++l) EXPECT_EQ(table[q * 21 + l], -5) << name_of(w);
    }
    set_lane_width(LaneWidth::avx512);
}

// mmm_pixel_runs against mmm_pixels on the same values gathered in run
// order: the results and the sorted sample.
TEST(MmmPixelRuns, ResultsAndSampleOfTheGatheredValues) {
    std::mt19937 rng(77);
    std::normal_distribution<double> sky(1000.0, 32.0);
    struct Case {
        const char* name;
        int n;
        std::function<std::int32_t(int)> value;  // value of place k
    };
    const std::vector<Case> cases = {
        {"sky", 1700, [&](int) { return static_cast<std::int32_t>(sky(rng)); }},
        {"sky with stars beyond the histogram", 1500,
         [&](int k) { return static_cast<std::int32_t>(sky(rng)) + (k % 37 == 0 ? 30000 : 0) - (k % 53 == 0 ? 9000 : 0); }},
        {"mostly far values", 400, [&](int k) { return k % 3 == 0 ? static_cast<std::int32_t>(sky(rng)) : 40000 + static_cast<std::int32_t>(rng() % 20000); }},
        {"values beyond 2^24", 300, [&](int k) { return k == 150 ? 16777217 : static_cast<std::int32_t>(sky(rng)); }},
        {"negative sky", 700, [&](int) { return static_cast<std::int32_t>(sky(rng)) - 5000; }},
        {"flat", 200, [&](int) { return 1234; }},
        {"one value", 1, [&](int) { return 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> v;
        for (int k = 0; k < c.n; ++k) v.push_back(c.value(k));
        // Runs of 1 to 40 values, as a ring's rows give them.
        std::vector<PixelRun> runs;
        for (int k = 0; k < c.n;) {
            const int len = std::min(c.n - k, 1 + static_cast<int>(rng() % 40));
            runs.push_back({v.data() + k, len});
            k += len;
        }
        std::vector<float> z(static_cast<std::size_t>(c.n) + 5, -1.0f), want_z = z;
        Sky got, want;
        mmm_pixel_runs(runs, c.n, z, got.nz3, got.mean, got.med, got.mode, got.sig, got.skew, got.rej, got.niter, 1.0f, got.one);
        std::vector<std::int32_t> copy = v;
        mmm_pixels(copy, c.n, want_z, want.nz3, want.mean, want.med, want.mode, want.sig, want.skew, want.rej, want.niter, 1.0f, want.one);
        EXPECT_EQ(got.nz3, want.nz3);
        EXPECT_EQ(got.niter, want.niter);
        for (const auto& [g, w] : {std::pair{got.mean, want.mean}, {got.med, want.med}, {got.mode, want.mode}, {got.sig, want.sig},
                                   {got.skew, want.skew}, {got.rej, want.rej}, {got.one, want.one}})
            EXPECT_TRUE(same_bits(g, w)) << g << " against " << w;
        EXPECT_EQ(z, want_z);
    }
}

}  // namespace

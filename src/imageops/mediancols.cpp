#include "imageops/mediancols.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "common/workbuf.h"

namespace xov {

namespace {

constexpr int kLanes = 16;
typedef std::int16_t v16s __attribute__((vector_size(32)));

// Output columns taken at a time: their column histograms stay in the
// processor's caches while the strip is walked down.
constexpr int kStrip = 256;

// The most memory the columns' counts may take.
constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

// Vectors of sixteen fine bins per coarse bin.  One (a coarse bin of
// sixteen ranks) measured fastest: the window's count below the median's
// coarse bin comes from the pixel ranks, so coarse bins cost nothing per
// pixel, while every fine vector costs its update at every step.
constexpr int kFine = 1;

// The widest range of values the ranking takes (a table of 2 bytes per
// value: 2 MB).
constexpr std::int64_t kTableRange = std::int64_t{1} << 20;

// Rows of the picture ranked at a time while it is turned column by column.
constexpr int kTurnRows = 32;

typedef std::int32_t v8si __attribute__((vector_size(32)));

// The smallest and the largest of n > 0 values, eight at a time.
__attribute__((target_clones("avx2", "default"))) void extremes(const std::int32_t* v, std::size_t n, std::int32_t& lo,
                                                                std::int32_t& hi) {
    lo = hi = v[0];
    std::size_t k = 0;
    if (n >= 8) {
        v8si a, b;
        std::memcpy(&a, v, sizeof a);
        b = a;
        for (; k + 8 <= n; k += 8) {
            v8si x;
            std::memcpy(&x, v + k, sizeof x);
            a = x < a ? x : a;
            b = x > b ? x : b;
        }
        for (int l = 0; l < 8; ++l) {
            lo = std::min(lo, a[l]);
            hi = std::max(hi, b[l]);
        }
    }
    for (; k < n; ++k) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
    }
}

// The values of pad (pw x ph, row by row) replaced by their ranks among its
// distinct values, into ranks column by column (column x at x * ph), and
// values[r] the value of rank r.  False when the range or the count of
// distinct values is too large.
bool to_ranks(const std::int32_t* pad, int pw, int ph, std::int16_t* ranks, std::vector<std::int32_t>& values) {
    const std::size_t n = static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph);
    std::int32_t lo = 0, hi = 0;
    extremes(pad, n, lo, hi);
    const std::int64_t range = static_cast<std::int64_t>(hi) - lo + 1;
    if (range > kTableRange) return false;
    // A word per value of the range: first whether the value occurs, then
    // its rank.
    static std::vector<std::uint16_t> table;
    table.assign(static_cast<std::size_t>(range), 0);
    auto bin = [lo](std::int32_t v) { return static_cast<std::size_t>(static_cast<std::int64_t>(v) - lo); };
    for (std::size_t k = 0; k < n; ++k) table[bin(pad[k])] = 1;
    std::size_t d = 0;
    values.clear();
    for (std::size_t b = 0; b < table.size(); ++b)
        if (table[b] != 0) {
            if (d == static_cast<std::size_t>(kColsMaxRanks)) return false;
            values.push_back(static_cast<std::int32_t>(lo + static_cast<std::int64_t>(b)));
            table[b] = static_cast<std::uint16_t>(d++);
        }
    for (int y0 = 0; y0 < ph; y0 += kTurnRows) {
        const int y1 = std::min(ph, y0 + kTurnRows);
        for (int x = 0; x < pw; ++x) {
            std::int16_t* dst = ranks + static_cast<std::size_t>(x) * static_cast<std::size_t>(ph);
            const std::int32_t* src = pad + static_cast<std::size_t>(x);
            for (int y = y0; y < y1; ++y)
                dst[y] = static_cast<std::int16_t>(table[bin(src[static_cast<std::size_t>(y) * static_cast<std::size_t>(pw)])]);
        }
    }
    return true;
}

// The sum of the sixteen lanes, modulo 2^16.
[[gnu::always_inline]] inline std::int16_t lane_sum(const v16s& v) {
    std::uint16_t s = 0;
    for (int l = 0; l < kLanes; ++l) s = static_cast<std::uint16_t>(s + static_cast<std::uint16_t>(v[l]));
    return static_cast<std::int16_t>(s);
}

// Within each half of eight lanes, lane l moved to lane l + S, zeros
// below (a shift inside each 128-bit half, one instruction).
template <int S>
constexpr v16s kHalfShift = {S > 0 ? 16 : 0,      S > 1 ? 16 : 1 - S,   S > 2 ? 16 : 2 - S,   S > 3 ? 16 : 3 - S,
                             S > 4 ? 16 : 4 - S,  S > 5 ? 16 : 5 - S,   S > 6 ? 16 : 6 - S,   7 - S,
                             S > 0 ? 16 : 8,      S > 1 ? 16 : 9 - S,   S > 2 ? 16 : 10 - S,  S > 3 ? 16 : 11 - S,
                             S > 4 ? 16 : 12 - S, S > 5 ? 16 : 13 - S,  S > 6 ? 16 : 14 - S, 15 - S};
// Lane 7 into the upper half, zeros in the lower.
constexpr v16s kLowTop = {16, 16, 16, 16, 16, 16, 16, 16, 7, 7, 7, 7, 7, 7, 7, 7};

// Running totals of the sixteen lanes (counts below 2^15).
[[gnu::always_inline]] inline void running(v16s& p) {
    const v16s z = {};
    p += __builtin_shuffle(p, z, kHalfShift<1>);
    p += __builtin_shuffle(p, z, kHalfShift<2>);
    p += __builtin_shuffle(p, z, kHalfShift<4>);
    p += __builtin_shuffle(p, z, kLowTop);
}

// Vectors of counts on their own alignment (a vector type as a template
// argument loses it), kept from one filter to the next: a fresh buffer of
// megabytes would cost more in first touches of its pages than the
// filtering of a small section.
class Counts {
public:
    // The first n vectors, set to zero.
    void zeroed(std::size_t n) {
        if (n > b_.size()) b_.resize(n);
        std::fill(b_.begin(), b_.begin() + static_cast<std::ptrdiff_t>(n), Block{});
    }
    v16s* data() { return &b_.data()->v; }

private:
    struct alignas(32) Block {
        v16s v;
    };
    std::vector<Block> b_;
};

// The work space of one filter: C coarse bins of F = 16 * FV ranks each.
struct Space {
    int coarse = 0;                  // C
    int cols = 0;                    // columns held
    Counts colf;                     // per coarse bin, per column: F counts
    Counts hf;                       // per coarse bin: the window's F counts
    std::vector<std::int64_t> when;  // per coarse bin: the step whose window its counts hold
};

Space space;  // one filter at a time

// Far before any step: counts with this stamp are rebuilt.
constexpr std::int64_t kNever = INT64_MIN / 2;

template <int FV, int NV>
[[gnu::always_inline]] inline void walk(const std::int16_t* rk, int ph, int ei, int ej, int si, int sj,
                                        const std::int32_t* values, Space& sp, std::int32_t* out, std::size_t ostride) {
    constexpr int F = FV * kLanes;
    constexpr int sh = std::countr_zero(static_cast<unsigned>(F));
    // Fine counts by coarse bin, then column: one bin's counts of all the
    // strip's columns lie together.
    std::int16_t* cf = reinterpret_cast<std::int16_t*>(sp.colf.data());
    const v16s* colf = sp.colf.data();
    const std::size_t kstride = static_cast<std::size_t>(sp.cols) * F;  // in counts
    const std::size_t kvs = static_cast<std::size_t>(sp.cols) * FV;     // in vectors
    v16s* hf = sp.hf.data();
    std::int64_t* when = sp.when.data();
    const int m = (si * sj + 1) / 2;  // the median's rank in the window
    const std::size_t col = static_cast<std::size_t>(ph);
    const v16s lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // A window column is nv vectors of ranks from its lowest row, the lanes
    // beyond its sj rows masked off.
    constexpr int nv = NV;
    v16s mask[NV];
    for (int v = 0; v < nv; ++v) mask[v] = lane < static_cast<std::int16_t>(sj - v * kLanes);
    std::int64_t step = 0;  // counts every window of the walk
    int k0 = 0;             // the first window's coarse bin in the row before

    for (int xs = 0; xs < ei; xs += kStrip) {
        const int nx = std::min(kStrip, ei - xs), ncols = nx + si - 1;
        const std::int16_t* rks = rk + static_cast<std::size_t>(xs) * col;  // the strip's first column
        // Column c of the strip counts the ranks of padded column xs + c in
        // the rows the window covers.
        for (int c = 0; c < ncols; ++c) {
            const std::int16_t* r = rks + static_cast<std::size_t>(c) * col;
            for (int dy = 0; dy < sj; ++dy)
                ++cf[static_cast<std::size_t>(r[dy] >> sh) * kstride + static_cast<std::size_t>(c) * F + (r[dy] & (F - 1))];
        }
        for (int y = 0; y < ej; ++y) {
            if (y > 0) {  // the columns one row down
                for (int c = 0; c < ncols; ++c) {
                    const std::int16_t* r = rks + static_cast<std::size_t>(c) * col;
                    const int a = r[y - 1], b = r[y + sj - 1];
                    --cf[static_cast<std::size_t>(a >> sh) * kstride + static_cast<std::size_t>(c) * F + (a & (F - 1))];
                    ++cf[static_cast<std::size_t>(b >> sh) * kstride + static_cast<std::size_t>(c) * F + (b & (F - 1))];
                }
            }
            std::int32_t* o = out + static_cast<std::size_t>(y) * ostride + static_cast<std::size_t>(xs);
            // The window's count of ranks below coarse bin k, and k.
            int k = k0, below = 0;
            {
                const std::int16_t lim = static_cast<std::int16_t>(k << sh);
                v16s acc = {};
                for (int c = 0; c < si; ++c) {
                    const std::int16_t* r = rks + static_cast<std::size_t>(c) * col + y;
                    for (int v = 0; v < nv; ++v) {
                        v16s q;
                        std::memcpy(&q, r + v * kLanes, sizeof q);
                        acc -= (q < lim) & mask[v];
                    }
                }
                below = lane_sum(acc);
            }
            step += si + 1;  // counts of the row before are never brought forward
            // The fine counts of bin k for the window at x: rebuilt from its
            // columns, or brought forward column by column when that is
            // shorter.
            auto bring = [&](int k, int x) [[gnu::always_inline]] {
                v16s* f = hf + static_cast<std::size_t>(k) * FV;
                const v16s* kf = colf + static_cast<std::size_t>(k) * kvs;  // bin k's counts, column by column
                const std::int64_t age = step - when[k];
                if (age > si / 2) {
                    for (int g = 0; g < FV; ++g) {
                        v16s s = kf[static_cast<std::size_t>(x) * FV + static_cast<std::size_t>(g)];
                        for (int c = 1; c < si; ++c) s += kf[static_cast<std::size_t>(x + c) * FV + static_cast<std::size_t>(g)];
                        f[g] = s;
                    }
                } else {
                    for (int t = x - static_cast<int>(age) + 1; t <= x; ++t) {
                        const v16s* a = kf + static_cast<std::size_t>(t + si - 1) * FV;
                        const v16s* b = kf + static_cast<std::size_t>(t - 1) * FV;
                        for (int g = 0; g < FV; ++g) f[g] += a[g] - b[g];
                    }
                }
                when[k] = step;
                return f;
            };
            for (int x = 0; x < nx; ++x, ++step) {
                if (x > 0) {
                    // Column x + si - 1 enters, x - 1 leaves.
                    const std::int16_t lim = static_cast<std::int16_t>(k << sh);
                    const std::int16_t* in = rks + static_cast<std::size_t>(x + si - 1) * col + y;
                    const std::int16_t* gone = rks + static_cast<std::size_t>(x - 1) * col + y;
                    v16s acc = {};
                    for (int v = 0; v < nv; ++v) {
                        v16s a, b;
                        std::memcpy(&a, in + v * kLanes, sizeof a);
                        std::memcpy(&b, gone + v * kLanes, sizeof b);
                        acc += ((b < lim) - (a < lim)) & mask[v];
                    }
                    below += lane_sum(acc);
                }
                // The median's fine bin in bin k, or the next bin up or down.
                int j = 0, n = 0;
                for (;;) {
                    v16s* f = bring(k, x);
                    if (below >= m) {  // the median lies in a lower bin
                        --k;
                        f = bring(k, x);
                        v16s s = f[0];
                        for (int g = 1; g < FV; ++g) s += f[g];
                        below -= lane_sum(s);
                        continue;
                    }
                    // Rank t inside bin k: whole groups of sixteen passed,
                    // then the bins whose running total is below t.
                    int t = m - below;
                    const int t0 = t;
                    bool found = false;
                    for (int g = 0; g < FV; ++g) {
                        v16s run = f[g];
                        running(run);
                        const int total = run[kLanes - 1];
                        if (t <= total) {
                            n = -lane_sum(run < static_cast<std::int16_t>(t));
                            j = g * kLanes;
                            found = true;
                            break;
                        }
                        t -= total;
                    }
                    if (found) break;
                    below += t0 - t;  // the whole bin lies below the median
                    ++k;
                }
                o[x] = values[static_cast<std::size_t>(k) * F + static_cast<std::size_t>(j + n)];
                if (x == 0) k0 = k;
            }
        }
        // The columns emptied for the next strip.
        for (int c = 0; c < ncols; ++c) {
            const std::int16_t* r = rks + static_cast<std::size_t>(c) * col + (ej - 1);
            for (int dy = 0; dy < sj; ++dy)
                --cf[static_cast<std::size_t>(r[dy] >> sh) * kstride + static_cast<std::size_t>(c) * F + (r[dy] & (F - 1))];
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void walk_any(const std::int16_t* rk, int ph, int ei, int ej, int si,
                                                                int sj, const std::int32_t* values, Space& sp,
                                                                std::int32_t* out, std::size_t ostride) {
    switch ((sj + kLanes - 1) / kLanes) {
        case 1: walk<kFine, 1>(rk, ph, ei, ej, si, sj, values, sp, out, ostride); break;
        case 2: walk<kFine, 2>(rk, ph, ei, ej, si, sj, values, sp, out, ostride); break;
        case 3: walk<kFine, 3>(rk, ph, ei, ej, si, sj, values, sp, out, ostride); break;
        default: walk<kFine, 4>(rk, ph, ei, ej, si, sj, values, sp, out, ostride); break;
    }
}

}  // namespace

bool median_by_columns(const std::int32_t* pad, int ei, int ej, int si, int sj, std::int32_t* out, std::size_t ostride) {
    if (ei < 1 || ej < 1) return true;
    if (static_cast<std::int64_t>(si) * sj > kColsMaxWindow || sj > kColsMaxRows) return false;
    const int pw = ei + si - 1, ph = ej + sj - 1;
    const std::size_t n = static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph);
    // The last column's vectors of ranks reach up to 63 words beyond it.
    const auto ranks = workbuf<std::int16_t>(WorkSlot::table, n + 64);
    if (ranks.empty()) return false;
    std::fill(ranks.data() + n, ranks.data() + n + 64, std::int16_t{0});
    std::vector<std::int32_t> values;
    if (!to_ranks(pad, pw, ph, ranks.data(), values)) return false;
    const int d = static_cast<int>(values.size());
    const int fv = kFine, f = fv * kLanes;
    Space& sp = space;
    sp.coarse = (d + f - 1) / f;
    sp.cols = std::min(kStrip, ei) + si - 1;
    if (static_cast<std::size_t>(sp.coarse) * static_cast<std::size_t>(sp.cols) * static_cast<std::size_t>(f) * 2 > kMaxBytes)
        return false;
    sp.colf.zeroed(static_cast<std::size_t>(sp.coarse) * static_cast<std::size_t>(sp.cols) * static_cast<std::size_t>(fv));
    sp.hf.zeroed(static_cast<std::size_t>(sp.coarse) * static_cast<std::size_t>(fv));
    sp.when.assign(static_cast<std::size_t>(sp.coarse), kNever);
    walk_any(ranks.data(), ph, ei, ej, si, sj, values.data(), sp, out, ostride);
    return true;
}

}  // namespace xov

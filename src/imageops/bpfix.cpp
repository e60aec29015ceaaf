// Masked pixels replaced by interpolation between the nearest good pixels
// of their row, their column, or whichever gap is shorter.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/badpix.h"
#include "imageops/frameops.h"
#include "imageops/maskcheck.h"
#include "numeric/numlib.h"
#include "numeric/randfront.h"
#include "numeric/stripsky.h"

namespace xov {

namespace {

int last_mask = 0;  // the mask frame last answered

// The generator state of the repair noise, started from the clock at the
// first use in a run.
int noise_seed = 0;
bool noise_started = false;

// The value between good end values a (at offset 0) and b (at offset gap),
// offset along: a + offset * (b - a) / gap in single precision, rounded.
std::int32_t between(std::int32_t a, std::int32_t b, int offset, int gap) {
    const auto diff = static_cast<float>(static_cast<long long>(b) - a);
    return nintf(static_cast<float>(a) + static_cast<float>(offset) * diff / static_cast<float>(gap));
}

}  // namespace

bool bpfix(int nfr, int mask, int mode, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (mask == 0) {
        mask = last_mask;
        for (;;) {
            out("   Enter frame number of mask, Ctr d = out: ");
            const int st = read1i(mask);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
    }
    if (querynfr(mask, p.kf, 0) != kQnfrDone) return true;
    last_mask = mask;
    if (!same_size(nfr, mask)) outln(" +++++WARNING: MASK SIZE NOT EQUAL PICTURE SIZE +++");
    const Region fr = picture_of(nfr, p), mr = picture_of(mask, p);
    float noise = 0.0f;
    if (xovarm.inoise == 1) {
        float sky = 0.0f;
        stripsky(nfr, 1, 1, fr.i2, fr.j2, 7, sky, noise, 1, p);
        if (!noise_started) {
            int minutes = 0, seconds = 0;
            clock_minsec(minutes, seconds);
            noise_seed = timeseed_of_second(seconds);
            noise_started = true;
        }
    }
    if (!mask_like(mask, p)) return true;

    const int mi = mr.i2, mj = mr.j2;
    // Per column: the nearest good row below the current one (0: none) and
    // the nearest good row above it found so far (valid while above).
    std::vector<int> below(static_cast<std::size_t>(mi) + 2, 0), above(static_cast<std::size_t>(mi) + 2, 0);
    // A blank pixel of the picture is no good end to interpolate from: it
    // counts as masked, and is itself left blank (it has no value to
    // repair).
    auto blank_at = [&](int i, int j) { return i <= fr.i2 && j <= fr.j2 && is_blank(p.ix(i, j, nfr)); };
    auto good = [&](int i, int j) { return p.ix(i, j, mask) == 0 && !blank_at(i, j); };
    std::vector<std::int32_t> effective(static_cast<std::size_t>(mi));
    auto up = [&](int i, int j) {
        int& u = above[static_cast<std::size_t>(i)];
        if (u <= j) {
            u = j + 1;
            while (u <= mj && !good(i, u)) ++u;
        }
        return u;
    };
    const auto F = [&](int i, int j) { return p.ix(i, j, nfr); };
    for (int j = 1; j <= mj; ++j) {
        const std::int32_t* mrow = &p.ix(1, j, mask);
        if (j <= fr.j2 && count_blanks(&p.ix(1, j, nfr), 0, std::min(mi, fr.i2), 1) > 0) {
            // The row's mask with its blank pixels marked bad.
            for (int k = 0; k < mi; ++k) effective[static_cast<std::size_t>(k)] = good(k + 1, j) ? 0 : 1;
            mrow = effective.data();
        }
        // Good pixels of this row are the nearest good ones below the rows
        // above; its bad pixels look only at rows below, which this leaves.
        int* bl = below.data() + 1;
        for (int k = 0; k < mi; ++k) bl[k] = mrow[k] == 0 ? j : bl[k];
        int i = 1;
        while (i <= mi) {
            // Good pixels eight at a time.
            while (i + 7 <= mi) {
                const std::int32_t* q = mrow + i - 1;
                if ((q[0] | q[1] | q[2] | q[3] | q[4] | q[5] | q[6] | q[7]) != 0) break;
                i += 8;
            }
            if (i > mi) break;
            if (mrow[i - 1] == 0) {
                ++i;
                continue;
            }
            // A run of bad pixels a..b between the good columns l and r
            // (0 and mi + 1 when the row has none on that side).
            const int a = i;
            while (i <= mi && mrow[i - 1] != 0) ++i;
            const int b = i - 1, l = a - 1, r = b + 1, w = r - l;
            for (int c = a; c <= b; ++c) {
                if (c > fr.i2 || j > fr.j2) continue;  // only the picture is repaired
                if (is_blank(F(c, j))) continue;
                // Along the row: the end that exists, or the line between both.
                auto along_row = [&](std::int32_t& v) {
                    if (l == 0 && r > fr.i2) return false;  // the whole row is bad: left as it is
                    v = l == 0 ? F(r, j) : r > fr.i2 ? F(l, j) : between(F(l, j), F(r, j), c - l, w);
                    return true;
                };
                auto along_column = [&](int d, int u, std::int32_t& v) {
                    if (d == 0 && u > fr.j2) return false;  // the whole column is bad: left as it is
                    v = d == 0 ? F(c, u) : u > fr.j2 ? F(c, d) : between(F(c, d), F(c, u), j - d, u - d);
                    return true;
                };
                std::int32_t v = 0;
                bool done = false;
                const int g = below[static_cast<std::size_t>(c)];
                if (mode == 1) {
                    done = along_row(v);
                } else if (mode == 2) {
                    done = along_column(g, up(c, j), v);
                } else {
                    // The scan down stops at a good row, or at the first
                    // row farther than the row gap.
                    const int far = j - w - 1;
                    const int d = g >= 1 && g >= far ? g : (far >= 1 ? far : 0);
                    const int u = (j + 1) - d <= w ? up(c, j) : j + 1;
                    done = (u - d < w && d >= 1 && u <= fr.j2) ? along_column(d, u, v) : along_row(v);
                    // A row bad throughout: the column's good end that exists.
                    if (!done) done = along_column(g, up(c, j), v);
                }
                if (!done) continue;
                if (xovarm.inoise == 1) {
                    const long long noisy = static_cast<long long>(v) + nint(gasdev(noise_seed) * noise);
                    v = static_cast<std::int32_t>(std::clamp<long long>(noisy, kLowestInt, INT32_MAX));
                }
                p.ix(c, j, nfr) = v;
            }
        }
    }
    pic.nfl(6, nfr) = 1;
    pic.nfl(2, nfr) += 1;
    return true;
}

}  // namespace xov

// Padding masks by one pixel and reducing them to their inner or outer
// borders.
#include <algorithm>
#include <string>
#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "imageops/connarea.h"
#include "imageops/frameops.h"
#include "imageops/maskcheck.h"

namespace xov {

namespace {

constexpr std::int32_t kBorder = 10000;

int last_corners = 0;  // the padding choice last answered, offered as the default

}  // namespace

bool padmap(int nfr, const Pics& p, int corners) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    int c = corners;
    if (corners < 0) {
        c = last_corners;
        for (;;) {
            out("  Enter padding choice: 0=no corners, 1=corners [" + fmt::I(c, 2) + "]: ");
            const int st = read1i(c);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        last_corners = c;
    }
    padlayer(nfr, p, c);
    return true;
}

int padlayer(int nfr, const Pics& p, int corners) {
    const int c = corners;
    const Region r = picture_of(nfr, p);
    // The new pixels are gathered first and set afterwards, so that they
    // pad nothing themselves; pixels that held -1 before stay as they were.
    std::vector<std::int32_t*> added;
    for (int j = 2; j <= r.j2 - 1; ++j) {
        for (int i = 2; i <= r.i2 - 1; ++i) {
            if (p.ix(i, j, nfr) <= 0) continue;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    if ((di == 0 && dj == 0) || (c <= 0 && di != 0 && dj != 0)) continue;
                    std::int32_t& v = p.ix(i + di, j + dj, nfr);
                    if (v == 0) added.push_back(&v);
                }
        }
    }
    int count = 0;
    for (std::int32_t* v : added) {
        if (*v != 0) continue;  // reached from two sides
        *v = 1;
        ++count;
    }
    pic.nfl(6, nfr) = 1;
    outln(" " + std::to_string(count) + " additional pixels marked");
    return count;
}

bool bpborder(int nfr, int mode, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    // The borders replace the frame's pixels: a picture is not taken for a
    // mask without the user's word.
    if (!mask_like(nfr, p)) return true;
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2;
    // A box reaching beyond the picture's edge takes the nearest pixel
    // inside it.
    auto box_count = [&](int i, int j, auto&& counts) {
        int n = 0;
        for (int jj = j - 1; jj <= j + 1; ++jj)
            for (int ii = i - 1; ii <= i + 1; ++ii)
                if (counts(p.ix(std::clamp(ii, 1, ni), std::clamp(jj, 1, nj), nfr))) ++n;
        return n;
    };
    if (mode == 0) {
        // Inner pixels are marked 999 while the pass runs, so that they
        // still count as mask pixels (not zeros) for their neighbours.
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                std::int32_t& v = p.ix(i, j, nfr);
                if (v <= 0) continue;
                v = box_count(i, j, [](std::int32_t x) { return x == 0; }) >= 2 ? kBorder : 999;
            }
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                std::int32_t& v = p.ix(i, j, nfr);
                if (v == 999) v = 0;
            }
    } else {
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                std::int32_t& v = p.ix(i, j, nfr);
                if (v != 0) continue;
                if (box_count(i, j, [](std::int32_t x) { return x > 0 && x < kBorder; }) > 1) v = kBorder;
            }
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                std::int32_t& v = p.ix(i, j, nfr);
                if (v != kBorder) v = 0;
            }
    }
    pic.nfl(6, nfr) = 1;
    return true;
}

}  // namespace xov

#include "imageops/repix.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/frameshift.h"
#include "numeric/numlib.h"
#include "numeric/stripsky.h"

namespace xov {

namespace {

constexpr int kMaxDisc = 200;   // the largest exclusion diameter
constexpr int kMaxSample = 500; // pixels of the ratio box

// Answers last given, offered as the defaults.
int last_m = 0, last_di = 0, last_dj = 0, last_diam = 0, last_add = 0;
float last_scale = 1.0f, last_y1 = 1.0f, last_y2 = 1.0f;
int last_d = 0, last_r = 0, last_rm = 0;
// The ratio box offered first: 80 unflagged neighbours around a lone flag
// for the median (a box of 0 or 1 holds none, so the ratio frame would go
// unused).
int last_isiz = 9, last_jsiz = 9;

// The cell boundaries along an axis of the given size: cells of `length`
// from 1, the last boundary the size.
std::vector<int> boundaries(int cells, int length, int size) {
    std::vector<int> b;
    for (int k = 0; k < cells; ++k) b.push_back(1 + k * length);
    b.push_back(size);
    return b;
}

// The cell of a position: a position on a shared boundary belongs to the
// lower cell.
int cell_of(const std::vector<int>& b, int x) {
    for (std::size_t k = 1; k < b.size(); ++k)
        if (x <= b[k]) return static_cast<int>(k - 1);
    return static_cast<int>(b.size()) - 2;
}

float strip_sky(int f, int i1, int j1, int i2, int j2, int strips, const Pics& p) {
    float sky = 0.0f, sig = 0.0f;
    stripsky(f, i1, j1, i2, j2, strips, sky, sig, 1, p);
    return sky;
}

}  // namespace

bool repix(int f1, int f2, int m, int mode, const Pics& p) {
    if (querynfr(f1, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(f1)) return true;
    if (mode == 1) {
        if (f1 > kListStore) {
            outln("   ***** NO POSITION FILE ALLOWED FOR FRAME " + ff(f1));
            return true;
        }
        if (objcat.nob(f1) == 0) outln("  ??? Warning !!! ZERO object in position file");
    }
    if (f2 <= 0 && !ask1i("  Enter donating frame number: ", f2)) return true;
    if (querynfr(f2, p.kf, 0) != kQnfrDone) return true;
    if (m <= 0) {
        m = last_m;
        if (!ask1i("  Enter cosmic ray/BPFIX  map frame number [" + fmt::I(m, 2) + "]: ", m)) return true;
    }
    if (querynfr(m, p.kf, 0) != kQnfrDone) return true;
    last_m = m;
    // One of the six scalings; any other letter is asked again.  None is
    // offered: no scaling suits every pair of frames (the sky ratio fails
    // on frames whose sky is 0, a sky difference on unequal exposures), so
    // a blank answer ends the command.
    char how = ' ';
    for (;;) {
        outln("  Scaling: auto single(s)/grid(g)/entered scaling const(c)");
        outln(" entered y linear scaling (y)/auto add const(a)");
        out(" /add entered const(e)/: ");
        std::string line = blanks(1);
        const int st = readstr(1, line);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        if (line[0] == ' ') {
            outln("  *** a scaling (s, g, c, y, a or e) is needed, nothing done ***");
            return true;
        }
        if (std::string_view("sgcyae").find(line[0]) != std::string_view::npos) {
            how = line[0];
            break;
        }
        // Asked again for a letter that names no scaling: three in a row
        // end the command.
        answer_refused();
    }
    outln("  Pixel replacement: Frame" + fmt::I(f1, 2) + " will be altered.");
    // The shift offered is the one the frames' stars share (a shift that
    // misses them brings the donor's sky into a star); with none found, the
    // shift answered last.
    int di = last_di, dj = last_dj;
    frame_shift(f1, f2, p, di, dj);
    outln("  Enter INTEGER shift (in I,J) of reference frame" + fmt::I(f2, 2) + " from frame" + fmt::I(f1, 2));
    if (!ask2i("   i.e., SHIFT = co-ord of" + fmt::I(f2, 2) + " - co-ord of" + fmt::I(f1, 2) + " [" + fmt::I(di, 4) +
                      fmt::I(dj, 4) + "]: ",
                  di, dj))
        return true;
    last_di = di;
    last_dj = dj;
    int diam = last_diam;
    if (mode == 1) {
        // The diameter answered last is offered; before the first answer
        // none is (0 spares no object), and a blank answer ends the command.
        const bool offered = last_diam > 0;
        for (;;) {
            out(offered ? "   Enter DIAMETER (INT) of exclusion from objects [" + fmt::I(last_diam, 4) + "]: "
                        : std::string("   Enter DIAMETER (INT) of exclusion from objects: "));
            // Without an offer the lowest integer stays where the answer is blank.
            diam = offered ? last_diam : INT_MIN;
            const int st = read1i(diam);
            if (st == kReadEof) return true;
            if (st != kReadDone) continue;
            if (diam == INT_MIN) {
                outln("  *** an exclusion diameter of 1 to 200 is needed, nothing done ***");
                return true;
            }
            if (diam > 0 && diam <= kMaxDisc) break;
            outln("  **** ILLEGAL DIAMETER: too large or <=0 ****");
        }
        last_diam = diam;
    }
    const Region r1 = picture_of(f1, p), r2 = picture_of(f2, p), rm = picture_of(m, p);
    if (di >= r1.i2 || dj >= r1.j2) return true;

    // The skies that scale the donor are taken on the same piece of the
    // field in both frames: over the part of F1's picture whose donor
    // pixels lie in F2's, and in F2 at the shift.  Skies at the same
    // coordinates of offset frames would compare different parts of the
    // field (a gradient, a galaxy at one edge only).
    const Region ov = overlap_of(r1, r2, di, dj);
    auto paired_skies = [&](const Region& cell, int strips, float& s1, float& s2) {
        const Region c{std::max(cell.i1, ov.i1), std::min(cell.i2, ov.i2), std::max(cell.j1, ov.j1), std::min(cell.j2, ov.j2)};
        if (c.empty()) return false;
        s1 = strip_sky(f1, c.i1, c.j1, c.i2, c.j2, strips, p);
        s2 = strip_sky(f2, c.i1 + di, c.j1 + dj, c.i2 + di, c.j2 + dj, strips, p);
        return true;
    };
    float scale = 1.0f, y1 = 1.0f, y2 = 1.0f;
    int add = 0;
    std::vector<int> bi, bj;
    std::vector<float> cells;  // scales of the grid, row of cells after row
    switch (how) {
        case 'g': {
            const bool i_long = r1.i2 >= r1.j2;
            const int lo = std::min(r1.i2, r1.j2), hi = std::max(r1.i2, r1.j2);
            const int n = std::clamp(lo / 100 + 1, 2, 4);
            const int len = hi / n;
            const int mcells = std::clamp(lo / std::max(len, 1) + 1, 1, 4);
            const std::vector<int> blong = boundaries(n, len, hi), bshort = boundaries(mcells, lo / mcells, lo);
            bi = i_long ? blong : bshort;
            bj = i_long ? bshort : blong;
            for (std::size_t v = 0; v + 1 < bj.size(); ++v)
                for (std::size_t u = 0; u + 1 < bi.size(); ++u) {
                    // A cell without donor pixels replaces nothing: scale 1.
                    float s1 = 0.0f, s2 = 0.0f;
                    const bool some = paired_skies(Region{bi[u], bi[u + 1], bj[v], bj[v + 1]}, 9, s1, s2);
                    cells.push_back(some && s2 != 0.0f ? s1 / s2 : 1.0f);
                }
            std::string line = " I boundaries:";
            for (int b : bi) line += fmt::I(b, 6);
            outln(line);
            line = " J boundaries:";
            for (int b : bj) line += fmt::I(b, 6);
            outln(line);
            const std::size_t per_row = bi.size() - 1;
            for (std::size_t v = 0; v + 1 < bj.size(); ++v) {
                line = " ";
                for (std::size_t u = 0; u < per_row; ++u) line += fmt::F(cells[v * per_row + u], 10, 5);
                outln(line);
            }
            break;
        }
        case 's':
        case 'a': {
            // Without donor pixels nothing is replaced: the whole pictures.
            float s1 = 0.0f, s2 = 0.0f;
            if (!paired_skies(r1, 7, s1, s2)) {
                s1 = strip_sky(f1, 1, 1, r1.i2, r1.j2, 7, p);
                s2 = strip_sky(f2, 1, 1, r2.i2, r2.j2, 7, p);
            }
            if (how == 's') {
                scale = s2 != 0.0f ? s1 / s2 : 1.0f;
                outln("  Scaling constant = " + ff(scale));
            } else {
                add = nint(s1 - s2);
                outln(" constant correction to 2: " + ff(add));
            }
            break;
        }
        case 'c':
            scale = last_scale;
            for (;;) {
                out("   Enter scaling constant (receiving/donating) [" + fmt::F(scale, 6, 3) + "]: ");
                const int st = read1r(scale);
                if (st == kReadEof) return true;
                if (st == kReadDone) break;
            }
            last_scale = scale;
            break;
        case 'e':
            add = last_add;
            if (!ask1i("  Enter additive constant to donating frame [" + fmt::I(add, 5) + "]: ", add)) return true;
            last_add = add;
            break;
        default:  // 'y'
            y1 = last_y1;
            y2 = last_y2;
            for (;;) {
                out("  Enter scaling at y=1 and y=njj [" + fmt::F(y1, 7, 2) + fmt::F(y2, 7, 2) + "]: ");
                const int st = read2r(y1, y2);
                if (st == kReadEof) return true;
                if (st == kReadDone) break;
            }
            last_y1 = y1;
            last_y2 = y2;
            break;
    }
    pic.nfl(6, f1) = 1;

    // "rppo": the map's flags in the discs around the objects are turned
    // negative for the replacement (and only those, to be turned back).
    std::vector<std::int32_t*> spared;
    if (mode == 1) {
        const DiscTable disc = disc_table(diam);
        for (int k = 1; k <= objcat.nob(f1) && !disc.chord.empty(); ++k)
            disc_pixels(disc.chord.data(), disc.h, objcat.ijoi(k, f1), objcat.ijoj(k, f1), rm, [&](int i, int j) {
                std::int32_t& v = p.ix(i, j, m);
                if (v > 0) {
                    v = -v;
                    spared.push_back(&v);
                }
            });
    }
    // Donor positions must lie in the donor's picture.
    const int ja = std::max(1, 1 - dj), jb = std::min({r1.j2, r2.j2 - dj, rm.j2});
    const int ia = std::max(1, 1 - di), ib = std::min({r1.i2, r2.i2 - di, rm.i2});
    long long count = 0;
    const float yspan = r2.j2 > 1 ? static_cast<float>(r2.j2 - 1) : 1.0f;
    for (int j = ja; j <= jb; ++j) {
        std::int32_t* a = &p.ix(1, j, f1);
        const std::int32_t* d = &p.ix(1 + di, j + dj, f2);
        const std::int32_t* mr = &p.ix(1, j, m);
        const float ys = y1 + (y2 - y1) * static_cast<float>(j + dj - 1) / yspan;
        const float gs = how == 'g' ? 0.0f : scale;
        for (int i = ia; i <= ib; ++i) {
            if (mr[i - 1] <= 0) continue;
            const std::int32_t dv = d[i - 1];
            std::int32_t v = 0;
            if (is_blank(dv)) {
                // The donor has no value there: the flagged pixel has none.
                v = kBlankPixel;
            } else if (how == 'a' || how == 'e') {
                v = static_cast<std::int32_t>(std::clamp<long long>(static_cast<long long>(dv) + add, kLowestInt, INT_MAX));
            } else if (how == 'y') {
                v = trunc_int(static_cast<float>(dv) * ys);
            } else {
                const float sc = how == 'g' ? cells[static_cast<std::size_t>(cell_of(bj, j)) * (bi.size() - 1) +
                                                    static_cast<std::size_t>(cell_of(bi, i))]
                                            : gs;
                v = trunc_int(static_cast<float>(dv) * sc);
            }
            a[i - 1] = v;
            ++count;
        }
    }
    outln("   --- " + fmt::I(count, 8) + " pixels in frame " + frame_text(f1, 1) + " replaced from " + frame_text(f2, 1));
    if (mode == 1) {
        out("  Do you want to restore the cosmic ray map? (y/n): ");
        std::string yn = blanks(1);
        if (readstr(1, yn) == kReadDone && yn[0] == 'y')
            for (std::int32_t* v : spared) *v = -*v;
    }
    return true;
}

bool ratrepix(int /*mode*/, const Pics& p) {
    int d = last_d, r = last_r;
    if (!ask2i("  Enter donating and ratioing frame number [" + fmt::I(d, 3) + fmt::I(r, 3) + "]: ", d, r)) return true;
    if (querynfr(d, p.kf, 0) != kQnfrDone || querynfr(r, p.kf, 0) != kQnfrDone) return true;
    last_d = d;
    last_r = r;
    int m = last_rm;
    if (!ask1i("  Enter mask frame number [" + fmt::I(m, 2) + "]: ", m)) return true;
    if (querynfr(m, p.kf, 0) != kQnfrDone) return true;
    last_rm = m;
    outln(" +++ mask map will be written over with replacement pixel values +++");
    int isiz = last_isiz, jsiz = last_jsiz;
    for (;;) {
        // A box refused is not offered again: the last one taken is.
        isiz = last_isiz;
        jsiz = last_jsiz;
        if (!ask2i("  Enter box size in I and J (must be odd) [" + fmt::I(isiz, 4) + fmt::I(jsiz, 4) + "]: ", isiz, jsiz))
            return true;
        if (static_cast<long long>(2 * (isiz / 2) + 1) * (2 * (jsiz / 2) + 1) <= kMaxSample) break;
        outln("  Box size too large, must be <500 pixels");
    }
    last_isiz = isiz;
    last_jsiz = jsiz;
    const int hi = std::max(trunc_int(static_cast<float>(isiz) * 0.5f), 0), hj = std::max(trunc_int(static_cast<float>(jsiz) * 0.5f), 0);
    const Region rd = picture_of(d, p);
    std::vector<float> sample(kMaxSample);
    std::vector<int> index(kMaxSample);
    for (int j = 1; j <= rd.j2; ++j)
        for (int i = 1; i <= rd.i2; ++i) {
            if (p.ix(i, j, m) <= 0) continue;
            int n = 0;
            for (int jj = std::max(j - hj, 1); jj <= std::min(j + hj, rd.j2); ++jj)
                for (int ii = std::max(i - hi, 1); ii <= std::min(i + hi, rd.i2); ++ii)
                    if (p.ix(ii, jj, m) <= 0 && !is_blank(p.ix(ii, jj, r)) && n < kMaxSample)
                        sample[static_cast<std::size_t>(n++)] = static_cast<float>(p.ix(ii, jj, r));
            float ratio = 1.0f;
            if (n > 3) {
                int nret = 0;
                float rmean = 0.0f, rmed = 0.0f, rmod = 0.0f, sig = 0.0f;
                mememo(sample, n, nret, index, rmean, rmed, rmod, sig);
                ratio = rmed / 100.0f;
            }
            const std::int32_t dv = p.ix(i, j, d);
            p.ix(i, j, m) = is_blank(dv) ? kBlankPixel : nintf(static_cast<float>(dv) * ratio);
        }
    pic.nfl(6, m) = 1;
    return true;
}

}  // namespace xov

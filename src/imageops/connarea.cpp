#include "imageops/connarea.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "common/apert.h"
#include "common/conn.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/workbuf.h"
#include "common/xovarm.h"
#include "imageops/frameops.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "numeric/stripsky.h"

namespace xov {

namespace {

constexpr int kSkySample = 2000;  // ring-sky pixels of "csee"
constexpr int kStrips = 7;        // rows of the background strip sky

// The values last used, offered as the defaults of the questions.
int last_seed = 0, last_limit = 0, last_min = 0, last_smap = 0;

FillTally tally;

// One open level of the fill: the pixel it expands (as a word of the
// frame), the next place k (0..8) of its 3 x 3 box, row by row, and which
// places lie in the picture.
struct Level {
    std::ptrdiff_t at;  // word of the pixel expanded
    int k;              // next place of the box to visit
    unsigned inside;    // bit k set: place k lies in the picture
    int count;          // pixels this level has added
};

// Asks a one-letter answer; false at an end of input.
bool ask_letter(const std::string& prompt, std::string& yn) {
    for (;;) {
        out(prompt);
        yn = " ";
        const int st = readstr(1, yn);
        if (st == kReadEof) return false;
        if (st == kReadDone) return true;
    }
}

// Sets map frame m to the size of frame pf, all 0, and marks it changed.
void clear_map(int m, int pf, const Pics& p) {
    frame_made(m);
    pic.nii(m) = pic.nii(pf);
    pic.njj(m) = pic.njj(pf);
    pic.nfl(6, m) = 1;
    const Region r = picture_of(m, p);
    for (int j = r.j1; j <= r.j2; ++j) std::fill_n(&p.ix(1, j, m), r.width(), 0);
}

// Starts the fill state for a seed at (i, j) with the nesting limit.
void start_fill(int pf, int i, int j, int nesting, const Pics& p) {
    conn.ipt = 0;
    conn.ipix1 = 0;
    conn.iturn = 0;
    conn.maxpix = p.ix(i, j, pf);
    conn.imax = i;
    conn.jmax = j;
    conn.iptmax = nesting;
}

}  // namespace

void connect(int pf, int m, int limit, int i, int j, const Pics& p, std::vector<AreaPixel>* area) {
    const int ni = std::min(pic.nii(pf), p.nu), nj = std::min(pic.njj(pf), p.nv);
    const std::int32_t* pv0 = p.frame(pf).data();
    std::int32_t* mv0 = p.frame(m).data();
    const std::ptrdiff_t nu = p.nu;
    // The places of the 3 x 3 box as word offsets, row by row.
    const std::array<std::ptrdiff_t, 9> offset = {-nu - 1, -nu, -nu + 1, -1, 0, 1, nu - 1, nu, nu + 1};
    // The levels are kept on a stack of their own, kept for the next fill:
    // the nesting reaches 199,999 levels, too deep for the process stack.
    // The visiting order is that of a depth-first descent from each joining
    // pixel at once.
    static std::vector<Level> stack;
    stack.clear();
    auto open = [&](int ci, int cj) {
        ++conn.iturn;
        if (conn.iturn > conn.iptmax) {  // too deep: the pixel is not expanded
            --conn.iturn;
            return;
        }
        unsigned inside = 0;
        for (int k = 0; k < 9; ++k) {
            const int vi = ci + k % 3 - 1, vj = cj + k / 3 - 1;
            if (vi >= 1 && vi <= ni && vj >= 1 && vj <= nj) inside |= 1u << k;
        }
        stack.push_back(Level{static_cast<std::ptrdiff_t>(cj - 1) * nu + (ci - 1), 0, inside, 0});
    };
    open(i, j);
    while (!stack.empty()) {
        Level& l = stack.back();
        // The rest of this level's box, up to the next pixel that joins.
        bool joined = false;
        while (l.k < 9) {
            const int k = l.k++;
            if ((l.inside >> k & 1u) == 0) continue;
            const std::ptrdiff_t at = l.at + offset[static_cast<std::size_t>(k)];
            const std::int32_t pv = pv0[at];
            if (mv0[at] != 0 || pv < limit) continue;
            const int vi = static_cast<int>(at % nu) + 1, vj = static_cast<int>(at / nu) + 1;
            ++conn.ipt;
            ++conn.ipix1;
            if (pv > conn.maxpix) {
                conn.maxpix = pv;
                conn.imax = vi;
                conn.jmax = vj;
            }
            ++l.count;
            mv0[at] = 1;
            if (area != nullptr) area->push_back({vi, vj});
            open(vi, vj);  // l may move: not used after this
            joined = true;
            break;
        }
        if (joined) continue;
        // The box is done.
        const int added = l.count;
        stack.pop_back();
        --conn.iturn;
        if (!stack.empty()) conn.ipix1 -= added;  // the finished level's pixels leave the list
    }
    ++tally.fills;
    tally.pixels += conn.ipt + 1;
}

FillTally fill_tally() { return tally; }

bool conarea(std::array<int, 5>& args, int mode, const Pics& p) {
    int& pf = args[0];
    int& m = args[1];
    if (mode == 1 && pf > 6) {
        outln("  **** Position file must be <=6 ***");
        return false;
    }
    if (mode == 1 && pf > kListStore) {
        outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ", kListStore));
        return false;
    }
    if (querynfr(pf, p.kf, 0) != kQnfrDone) return false;
    if (!frame_loaded(pf)) return false;
    if (querynfr(m, p.kf, 4) != kQnfrDone) return false;
    if (m == pf) {
        refuse_map_on_picture();
        return false;
    }
    const Region whole = picture_of(pf, p);
    float a = 0.0f, s = 0.0f;
    stripsky(pf, 1, 1, whole.i2, whole.j2, kStrips, a, s, 1, p);

    int seed = args[2], limit = args[3], minpix = args[4];
    if (seed == 0) {
        seed = last_seed;
        if (!ask1i("   Enter SEED value for finding connected area (df:" + fmt::I(seed, 3) + ": ", seed)) return false;
        last_seed = seed;
    }
    if (limit == 0) {
        limit = last_limit;
        if (!ask1i("   Enter LIMITING value for connecting (df:" + fmt::I(limit, 5) + "): ", limit)) return false;
        last_limit = limit;
    }
    const int ia = trunc_int(a);
    if (limit <= ia || seed <= ia) {
        outln(" **** ILLEGAL LIMITS (<= average of background)**");
        return false;
    }
    if (limit < trunc_int(a + 0.5f * s) || seed <= trunc_int(a + s)) {
        rbell(2);
        outln("  ### Warning: limiting values too close to background,");
        std::string yn;
        if (!ask_letter("    Do you want to continue? (y/n): ", yn) || yn[0] != 'y') return false;
    }
    if (minpix == 0) {
        minpix = last_min;
        outln("  Enter the minimum number of pixels needed for an area");
        if (!ask1i("    to be considered connected (df:" + fmt::I(minpix, 3) + "): ", minpix)) return false;
        last_min = minpix;
    }
    if (mode == 1) {
        args[2] = seed;
        args[3] = limit;
        args[4] = minpix;
    }
    clear_map(m, pf, p);
    const Region r = picture_of(m, p);
    std::vector<AreaPixel> area;
    int numbered = 0;
    const std::int32_t sv = seed;
    const int last = r.i2;
    // Pixels of a removed area go back to 0 in the map but are not seeds
    // again: each of its seed pixels would grow the same area once more, and
    // the work would grow with the square of the area.  A later fill may
    // still take them in.  The table is set up at the first removal.
    std::span<std::uint8_t> removed;
    bool table_tried = false;
    const std::size_t width = static_cast<std::size_t>(last);
    for (int j = r.j1; j <= r.j2; ++j) {
        const std::int32_t* prow = &p.ix(1, j, pf);
        const std::int32_t* mrow = &p.ix(1, j, m);
        for (int i = 1; i <= last; ++i) {
            if (prow[i - 1] < sv || mrow[i - 1] == 1) continue;
            const std::size_t at = static_cast<std::size_t>(j - 1) * width + static_cast<std::size_t>(i - 1);
            if (!removed.empty() && removed[at] != 0) continue;
            p.ix(i, j, m) = 1;
            start_fill(pf, i, j, kConaNesting, p);
            area.assign(1, AreaPixel{i, j});
            connect(pf, m, limit, i, j, p, &area);
            const int size = conn.ipt + 1;
            if (size < minpix) {
                if (!table_tried) {
                    // Without the memory for it the areas are only slower.
                    table_tried = true;
                    removed = workbuf<std::uint8_t>(WorkSlot::table, width * static_cast<std::size_t>(r.j2));
                    std::fill(removed.begin(), removed.end(), std::uint8_t{0});
                }
                for (const AreaPixel& a2 : area) {
                    p.ix(a2.i, a2.j, m) = 0;
                    if (!removed.empty()) removed[static_cast<std::size_t>(a2.j - 1) * width + static_cast<std::size_t>(a2.i - 1)] = 1;
                }
                continue;
            }
            if (mode == 0) {
                ++numbered;
                outln("  area #" + fmt::I(numbered, 4) + " at" + fmt::I(conn.imax, 5) + fmt::I(conn.jmax, 5) + " peak:" +
                      fmt::I(conn.maxpix, 6) + " No. of pixels:" + fmt::I(size, 5));
                continue;
            }
            const int k = objcat.nob(pf) + 1;
            if (k > kConaMaxObjects) {
                outln("  ** >3000 OBJECTS, FILE OVERFLOW **");
                return true;
            }
            // A list whose capacity lies below that holds no more.
            if (k > objcat.nobmax) {
                outln(list_full_line());
                return true;
            }
            objcat.nob(pf) = k;
            objcat.ijoi(k, pf) = conn.imax;
            objcat.ijoj(k, pf) = conn.jmax;
            objcat.idob(k, pf) = std::min(size, kConaMaxCode);
            outln("  Obj#" + fmt::Iscreen(k, 4) + ":   at " + fmt::Iscreen(conn.imax, 5) + fmt::Iscreen(conn.jmax, 5) + " peak " +
                  fmt::I(p.ix(conn.imax, conn.jmax, pf), 6) + "  size " + fmt::I(size, 5));
        }
    }
    return true;
}

bool conseed(std::array<int, 3> args, const Pics& p) {
    if (p.kf <= 3) {
        outln(" *** Error -- must have 3 or more core frames ***");
        return true;
    }
    int& pf = args[0];
    int& r = args[1];
    int& sm = args[2];
    if (querynfr(pf, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(pf)) return true;
    if (querynfr(r, p.kf, 4) != kQnfrDone) return true;
    if (sm <= 0) {
        sm = last_smap;
        if (!ask1i("   Enter frame # with seeded pixel map: [" + fmt::I(sm, 2) + "]: ", sm)) return true;
    }
    if (querynfr(sm, p.kf, 0) != kQnfrDone) return true;
    last_smap = sm;
    if (r == pf || r == sm) return refuse_map_on_picture();
    const Region whole = picture_of(pf, p);
    float a = 0.0f, s = 0.0f;
    stripsky(pf, 1, 1, whole.i2, whole.j2, kStrips, a, s, 1, p);

    float ksig = 3.0f;
    for (;;) {
        out("  Enter limiting sigma value for connecting [" + fmt::F(ksig, 6, 2) + "]: ");
        const int st = read1r(ksig);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    if (ksig < 0.001f) ksig = 3.0f;
    int ncon = -150;
    outln("  Enter maximum # (ncon) of pix in a single connected area");
    if (!ask1i("   (+:include only area >ncon, -:include only areas < -ncon [" + fmt::I(ncon, 4) + "]: ", ncon)) return true;

    clear_map(r, pf, p);
    // The sky ring: the sky aperture less aperture 1.
    aparay_sky(apert, xovarm.ior, 0);
    aparay_ap(apert, 1, xovarm.iir, 0);
    const Region rr = picture_of(r, p);
    std::vector<float> sample(kSkySample);
    std::vector<AreaPixel> area;
    const auto frame = p.frame(pf);
    for (int j = rr.j1; j <= rr.j2; ++j) {
        for (int i = rr.i1; i <= rr.i2; ++i) {
            if (p.ix(i, j, sm) <= 0 || p.ix(i, j, r) != 0) continue;
            p.ix(i, j, r) = 1;
            start_fill(pf, i, j, std::abs(ncon), p);
            float sky = 0.0f, sig = 0.0f;
            int n3 = 0, ipr = 0;
            rcsky(apert, sky_mix(xovarm, p), 1, sky, sig, 1, i, j, whole.i2, whole.j2, frame, p.nu, p.nv, sample, kSkySample, n3, 0, ipr);
            if (ipr != kSkyGood) return true;
            area.assign(1, AreaPixel{i, j});
            connect(pf, r, nint(sky + ksig * sig), i, j, p, &area);
            const int size = conn.ipt + 1;
            const bool keep = ncon == 0 || (ncon > 0 && size >= ncon) || (ncon < 0 && size <= -ncon);
            if (!keep)
                for (const AreaPixel& a2 : area) p.ix(a2.i, a2.j, r) = 0;
        }
    }
    for (int j = rr.j1; j <= rr.j2; ++j) {
        const std::int32_t* srow = &p.ix(1, j, sm);
        std::int32_t* rrow = &p.ix(1, j, r);
        for (int i = 0; i < rr.i2; ++i) {
            if (ncon < 0 && srow[i] > 0) rrow[i] = 1;
            if (srow[i] < 0) rrow[i] = 0;
        }
    }
    return true;
}

}  // namespace xov

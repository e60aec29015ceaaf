#include "pipeline/bleedmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/photdata.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/connarea.h"
#include "numeric/segments.h"
#include "numeric/stripsky.h"
#include "photometry/phot1.h"
#include "pipeline/ghostmask.h"
#include "pipeline/maskfill.h"

namespace xov {

namespace {

constexpr int kFirstListRoom = 300'000;  // pixels the area lists hold at first
constexpr int kBandHalf = 5;             // half-width of an axis spike band
constexpr int kArmHalf = 2;              // rows on either side of a rotated arm's line
constexpr int kSpikeStart = 13;          // spikes start this far out when the core is spared
constexpr int kLongestSpike = 1 << 30;   // longer than any frame; a star's place plus it stays an int
constexpr float kGhostCounts = 1.6e7f;   // counts above which the first ghost is masked too
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The pixel lists of one connected area; they grow as an area needs and
// are kept for the next call.
struct AreaLists {
    std::vector<int> iseg, jseg;
};
AreaLists& area_lists() {
    static AreaLists a;
    return a;
}

// The area of pixels above `above` connected to (ic, jc).  segcon stops a
// direction when the next row no longer fits the lists; the lists are then
// doubled and the area collected again, so that no area is ever cut short.
int collect_area(int ic, int jc, int above, int ni, int nj, const Pics& p, int nfr) {
    AreaLists& a = area_lists();
    if (a.iseg.size() < static_cast<std::size_t>(kFirstListRoom)) {
        a.iseg.resize(kFirstListRoom);
        a.jseg.resize(kFirstListRoom);
    }
    const long long whole = static_cast<long long>(ni) * nj;
    for (;;) {
        int npx = 0;
        segcon(ic, jc, above + 1, a.iseg, a.jseg, npx, ni, nj, p.frame(nfr), p.nu, p.nv);
        const long long room = static_cast<long long>(a.iseg.size());
        if (room - npx >= ni || room >= whole) return npx;
        a.iseg.resize(a.iseg.size() * 2);
        a.jseg.resize(a.jseg.size() * 2);
    }
}

// The cores of a list's saturated objects: their centres in J order and
// the core radius squared; holds tells whether a pixel lies within the
// radius of any of them.
struct CoreDiscs {
    long long r2 = -1;
    long long reach = -1;                 // rows the radius spans either way
    std::vector<std::pair<int, int>> at;  // (J, I)

    bool holds(int i, int j) const {
        if (r2 < 0) return false;
        auto c = std::lower_bound(at.begin(), at.end(), j - reach,
                                  [](const std::pair<int, int>& a, long long v) { return a.first < v; });
        for (; c != at.end() && c->first <= j + reach; ++c) {
            const long long di = i - c->second, dj = j - c->first;
            if (di * di + dj * dj <= r2) return true;
        }
        return false;
    }
};

// Sets pixel (i, j) of the mask when it lies in the picture.
inline void set_in(const Pics& p, int nfm, int ni, int nj, int i, int j) {
    if (i >= 1 && i <= ni && j >= 1 && j <= nj) p.ix(i, j, nfm) = 1;
}

// The two axis bands of a spike of length L from b out: along a band's
// length the positions are held at the picture's edge, across its 11-pixel
// width positions beyond the picture are dropped.
void axis_spikes(const Pics& p, int nfm, int ni, int nj, int ic, int jc, int b, int len) {
    // Beyond the picture's longer side every band is held at the edges:
    // steps past it mark nothing new.
    const int last = std::min(len, std::max(ni, nj));
    for (int k = b; k <= last; ++k) {
        const int il = std::clamp(ic - k, 1, ni), ir = std::clamp(ic + k, 1, ni);
        const int jl = std::clamp(jc - k, 1, nj), ju = std::clamp(jc + k, 1, nj);
        for (int w = -kBandHalf; w <= kBandHalf; ++w) {
            set_in(p, nfm, ni, nj, il, jc + w);
            set_in(p, nfm, ni, nj, ir, jc + w);
            set_in(p, nfm, ni, nj, ic + w, jl);
            set_in(p, nfm, ni, nj, ic + w, ju);
        }
    }
}

// One rotated arm from column x1 (row y1) to column x2 (row y2), filled
// column by column, 5 rows thick about the line; an arm whose last column
// is not beyond its first gets nothing.  Rows are kept within the picture,
// columns beyond it are dropped.
void arm(const Pics& p, int nfm, int ni, int nj, int x1, int y1, int x2, int y2) {
    if (x2 <= x1) return;
    const double slope = static_cast<double>(y2 - y1) / static_cast<double>(x2 - x1);
    for (int x = std::max(x1, 1); x <= std::min(x2, ni); ++x) {
        const int yc = nint(y1 + slope * (x - x1));
        for (int w = -kArmHalf; w <= kArmHalf; ++w) p.ix(x, std::clamp(yc + w, 1, nj), nfm) = 1;
    }
}

bool ask_mask_frame(int& nfm, int kf) {
    while (nfm == 0) {
        out(" Enter mask frame number: ");
        const int st = read1i(nfm);
        if (st == kReadEof) return false;
        if (st == kReadError) nfm = 0;
    }
    return querynfr(nfm, kf, 4) == kQnfrDone;
}

bool padding_layers(int& npad) {
    if (pipeparm.itqspipe != 0) {
        npad = pipeparm.npadpipe;
        outln(ff("  ... layer of padding: ", npad));
        return true;
    }
    npad = 1;
    return ask1i("  Enter number of layers of padding [" + fmt::I(npad, 2) + "]: ", npad);
}

}  // namespace

std::vector<char> bleed_areas(int nfr, std::span<const std::pair<int, int>> centres, std::int32_t sat, int npad,
                              const Pics& p) {
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    std::vector<char> map(static_cast<std::size_t>(std::max(ni, 0)) * static_cast<std::size_t>(std::max(nj, 0)), 0);
    if (ni < 1 || nj < 1) return map;
    const auto at = [ni](int i, int j) { return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1); };
    const int iadu = trunc_int(static_cast<float>(sat) * 0.9f);
    float sky = 0.0f, sig = 0.0f;
    stripsky(nfr, 1, 1, ni, nj, 5, sky, sig, 0, p);
    const int isky = nint(sky);
    const int level = isky + (iadu - isky) / 2;
    for (const auto& [ic, jc] : centres) {
        // The highest pixel near the centre seeds the area.
        int si = 0, sj = 0;
        std::int32_t best = level;
        for (int j = std::max(jc - 2, 1); j <= std::min(jc + 2, nj); ++j)
            for (int i = std::max(ic - 2, 1); i <= std::min(ic + 2, ni); ++i)
                if (p.ix(i, j, nfr) > best && !is_blank(p.ix(i, j, nfr))) {
                    best = p.ix(i, j, nfr);
                    si = i;
                    sj = j;
                }
        if (si == 0 || map[at(si, sj)] != 0) continue;
        const int npx = collect_area(si, sj, level, ni, nj, p, nfr);
        const AreaLists& a = area_lists();
        for (int n = 0; n < npx; ++n) map[at(a.iseg[static_cast<std::size_t>(n)], a.jseg[static_cast<std::size_t>(n)])] = 1;
    }
    // Growth by npad layers of the eight neighbours: every pixel within
    // npad rows and npad columns of a bleeding one, found along the rows
    // and then along the columns of the areas' bounding box (each pass
    // counts the marked pixels in a sliding window, whatever npad is).
    int ilo = ni + 1, ihi = 0, jlo = nj + 1, jhi = 0;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i)
            if (map[at(i, j)] != 0) {
                ilo = std::min(ilo, i);
                ihi = std::max(ihi, i);
                jlo = std::min(jlo, j);
                jhi = std::max(jhi, j);
            }
    if (npad < 1 || ihi == 0) return map;
    ilo = std::max(ilo - npad, 1);
    ihi = std::min(ihi + npad, ni);
    jlo = std::max(jlo - npad, 1);
    jhi = std::min(jhi + npad, nj);
    std::vector<char> across(map.size(), 0);
    for (int j = jlo; j <= jhi; ++j) {
        int count = 0;  // marked pixels of columns i - npad .. i + npad
        for (int i = ilo; i <= std::min(ilo + npad - 1, ihi); ++i) count += map[at(i, j)];
        for (int i = ilo; i <= ihi; ++i) {
            if (i + npad <= ihi) count += map[at(i + npad, j)];
            if (i - npad - 1 >= ilo) count -= map[at(i - npad - 1, j)];
            across[at(i, j)] = count > 0;
        }
    }
    for (int i = ilo; i <= ihi; ++i) {
        int count = 0;
        for (int j = jlo; j <= std::min(jlo + npad - 1, jhi); ++j) count += across[at(i, j)];
        for (int j = jlo; j <= jhi; ++j) {
            if (j + npad <= jhi) count += across[at(i, j + npad)];
            if (j - npad - 1 >= jlo) count -= across[at(i, j - npad - 1)];
            map[at(i, j)] = count > 0;
        }
    }
    return map;
}

bool bleedmap(int nfr, int nfm, const Pics& p, int ipar, int inew, int imkcen) {
    return bleedmap(nfr, nfm, p, ipar, inew, imkcen, xovarm.adusat, !(xovarm.dsc(1) < -900.0f));
}

bool bleedmap(int nfr, int nfm, const Pics& p, int /*ipar*/, int inew, int imkcen, float adusat, bool spikes) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (nfr > kListStore) {
        outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ", kListStore));
        return true;
    }
    if (!frame_loaded(nfr)) return true;
    const int nob = objcat.nob(nfr);
    if (nob <= 0) {
        outln("  *** no object in position file, aborted  ***");
        return true;
    }
    if (!ask_mask_frame(nfm, p.kf)) return true;

    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    if (inew == 0 && (pic.nii(nfm) != pic.nii(nfr) || pic.njj(nfm) != pic.njj(nfr))) {
        outln("  *** warning ** existing mask frame (" + fmt::I(pic.nii(nfm), 6) + fmt::I(pic.njj(nfm), 6) +
              ") does not match parent frame (" + fmt::I(pic.nii(nfr), 6) + fmt::I(pic.njj(nfr), 6) + ")");
        outln("      --- mask frame size changed to match");
    }
    pic.nii(nfm) = pic.nii(nfr);
    pic.njj(nfm) = pic.njj(nfr);
    pic.nfl(6, nfm) = 1;

    int npad = 1;
    if (!padding_layers(npad)) return true;
    if (inew == 1) {
        outln("  -- making a new mask :");
        clear_area(p, nfm, ni, nj);
    }

    const int iadu = trunc_int(static_cast<float>(trunc_int(adusat)) * 0.9f);
    float sky = 0.0f, sig = 0.0f;
    stripsky(nfr, 1, 1, ni, nj, 5, sky, sig, 0, p);
    const int isky = nint(sky);
    const int iadu2 = isky + (iadu - isky) / 2;
    const long long core2 = static_cast<long long>(xovarm.ior) * xovarm.iir;
    outln(ff(" iadu limit for diffraction mask ", iadu));

    // The saturated objects: a centre inside the picture above iadu.
    auto saturated = [&](int k, int& ic, int& jc) {
        ic = objcat.ijoi(k, nfr);
        jc = objcat.ijoj(k, nfr);
        return ic >= 1 && ic <= ni && jc >= 1 && jc <= nj && p.ix(ic, jc, nfr) > iadu;
    };

    // The cores spared: every saturated object's, not only the one whose
    // area is being marked.  Two stars whose bleeding columns join lie on
    // one area; sparing only the star that area was taken from would mask
    // the other star's core, and the photometry would then find neither
    // star where it is.
    CoreDiscs spare;
    if (imkcen == 0 && core2 >= 0) {
        spare.r2 = core2;
        spare.reach = static_cast<long long>(std::sqrt(static_cast<double>(core2)));
        while (spare.reach * spare.reach > core2) --spare.reach;
        while ((spare.reach + 1) * (spare.reach + 1) <= core2) ++spare.reach;
        for (int k = 1; k <= nob; ++k) {
            int ic = 0, jc = 0;
            if (saturated(k, ic, jc)) spare.at.emplace_back(jc, ic);
        }
        std::sort(spare.at.begin(), spare.at.end());
    }

    // Bleeding areas.
    for (int k = 1; k <= nob; ++k) {
        int ic = 0, jc = 0;
        if (!saturated(k, ic, jc)) continue;
        const int npx = collect_area(ic, jc, iadu2, ni, nj, p, nfr);
        const AreaLists& a = area_lists();
        for (int n = 0; n < npx; ++n) {
            const int i = a.iseg[static_cast<std::size_t>(n)], j = a.jseg[static_cast<std::size_t>(n)];
            if (spare.holds(i, j)) continue;
            p.ix(i, j, nfm) = 1;
        }
    }

    // Growth: full 3 x 3 layers, the last of several only the four direct
    // neighbours.  A pass that marks no pixel leaves the mask as it is, and
    // so would every later one: the growth ends there.
    for (int pass = 1; pass <= npad; ++pass)
        if (padlayer(nfm, p, (npad > 1 && pass == npad) ? 0 : 1) == 0) break;

    if (!spikes) return true;

    const int b = imkcen == 1 ? 0 : kSpikeStart;
    for (int k = 1; k <= nob; ++k) {
        int ic = 0, jc = 0;
        if (!saturated(k, ic, jc)) continue;
        outln(ff(" -- phodri for sat star", k, " @ ", ic, jc));
        // The sky ring within the aperture table: a wider one is narrowed
        // to it (asked for beyond it, phodri would ask for diameters in
        // the middle of the pipeline's run).
        std::array<int, 5> nfra{nfr, ic, jc, 4 * xovarm.iir, std::min(2 * xovarm.iapis + 4 * xovarm.iir, kMaxApDiam)};
        phodri(nfra, "", "", kPhotOne, p);
        const float counts = photdata.counts;
        const float c = counts * 1.0e-7f;
        // The length is held where the arms' ends stay within the integers
        // (a bright star's counts squared reach far beyond them).
        const int len = std::min(nint(xovarm.dsc(1) + xovarm.dsc(2) * c + xovarm.dsc(3) * c * c), kLongestSpike);
        if (len > 0) outln(ff(" star ", k, "counts/10^7", c, " spike length", len));
        if (len > nint(xovarm.dsc(1) + 2.0f)) {
            if (std::fabs(xovarm.difang) < 0.01f) {
                axis_spikes(p, nfm, ni, nj, ic, jc, b, len);
            } else {
                const double th = static_cast<double>(xovarm.difang) * kDegToRad;
                const int s = nint(len * std::sin(th)), t = nint(len * std::cos(th));
                const int h = b / 2;
                arm(p, nfm, ni, nj, ic - s, jc + t, ic - h, jc + h);
                arm(p, nfm, ni, nj, ic + h, jc - h, ic + s, jc - t);
                arm(p, nfm, ni, nj, ic - t, jc - s, ic - h, jc - h);
                arm(p, nfm, ni, nj, ic + h, jc + h, ic + t, jc + s);
            }
        }
        if (counts > kGhostCounts) {
            outln(ff(" -- adding bstarmask for star ", k, " @ ", ic, jc));
            addbstarmask(nfm, ic, jc, p);
        }
    }
    return true;
}

void satumap(int nfr, int nfm, float adusat, const Pics& p, int ipar) {
    if (nfr < 1 || nfr > p.kf || nfm < 1 || nfm > p.kf) {
        outln(ff("  *** no such frame:", (nfr < 1 || nfr > p.kf) ? nfr : nfm));
        return;
    }
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    if (ipar == 0) {
        frame_made(nfm);
        pic.nii(nfm) = pic.nii(nfr);
        pic.njj(nfm) = pic.njj(nfr);
        pic.nfl(6, nfm) = 1;
        clear_area(p, nfm, ni, nj);
    }
    const std::int32_t level = nint(adusat) - 1000;
    outln(ff("  mapping saturated pixel  > ", static_cast<int>(level), adusat));
    for (int j = 1; j <= nj; ++j) {
        const std::int32_t* prow = p.row(j, nfr).data();
        std::int32_t* mrow = p.row(j, nfm).data();
        for (int i = 0; i < ni; ++i)
            if (prow[i] >= level) mrow[i] = 1;
    }
}

}  // namespace xov

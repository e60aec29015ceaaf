#include "objects/satstar.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/segments.h"
#include "objects/centroid.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr float kCentreDiam = 7.0f;  // centroid aperture of a saturated object
constexpr int kCentreSky = 65;       // its sky aperture
constexpr int kCentreIter = 20;      // iterations allowed
constexpr int kGather = 10;          // detections of one star lie within this of each other
constexpr int kAddBox = 3;           // a pipeline star this close to an object is in the list
constexpr std::size_t kFirstArea = 200'000;  // area pixels held at first

bool list_ok(int nfr) { return !refuse_list(nfr); }

// The picture of frame nfr as far as the frame holds it; none for a frame
// the store does not have.
struct Area {
    int ni = 0, nj = 0;
};

Area picture_of(const Pics& p, int nfr) {
    if (nfr < 1 || nfr > p.kf) return {};
    return {std::clamp(pic.nii(nfr), 0, p.nu), std::clamp(pic.njj(nfr), 0, p.nv)};
}

// Whether the pixel under (i, j) exceeds level.  A list position outside
// the picture (a list read from a file can hold one) has no pixel: it counts
// as not saturated, and nothing outside the frame is read.
bool above(const Pics& p, int nfr, const Area& a, int i, int j, long long level) {
    if (i < 1 || i > a.ni || j < 1 || j > a.nj) return false;
    return p.ix(i, j, nfr) > level;
}

// Count and coordinate sums of the connected area at or above level that
// holds (i, j).  segcon stops before a row its lists have no room for, so
// when less than a row's room is left after a call the area may have been
// cut: the lists (kept from call to call) are doubled, up to the whole
// picture, and the area taken again.  Areas of any size are thus counted
// whole, and the usual small ones cost one pass.
struct Sums {
    long long n = 0, si = 0, sj = 0;
};

Sums area_sums(const Pics& p, int nfr, const Area& a, int i, int j, int level) {
    static std::vector<int> iseg(kFirstArea), jseg(kFirstArea);
    const std::size_t whole = static_cast<std::size_t>(a.ni) * static_cast<std::size_t>(a.nj);
    int npx = 0;
    for (;;) {
        segcon(i, j, level, iseg, jseg, npx, a.ni, a.nj, p.frame(nfr), p.nu, p.nv);
        const std::size_t room = iseg.size() - static_cast<std::size_t>(npx);
        if (room >= static_cast<std::size_t>(a.ni) || iseg.size() >= whole) break;
        const std::size_t grown = std::min(whole, 2 * iseg.size());
        iseg.resize(grown);
        jseg.resize(grown);
    }
    Sums s;
    s.n = npx;
    for (int k = 0; k < npx; ++k) {
        s.si += iseg[static_cast<std::size_t>(k)];
        s.sj += jseg[static_cast<std::size_t>(k)];
    }
    return s;
}

}  // namespace

void satstar(int nfr, const Pics& p, int& iadu, float bkg, int ibflag) {
    if (!list_ok(nfr)) return;
    const Area a = picture_of(p, nfr);
    int& nob = objcat.nob(nfr);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);

    // The saturated objects, centred on their stars.
    const int thr = trunc_int(0.9f * static_cast<float>(iadu));
    std::vector<int> rec, si, sj;  // list numbers and positions
    rec.reserve(static_cast<std::size_t>(nob));
    for (int k = 1; k <= nob; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1);
        if (!above(p, nfr, a, ci[u], cj[u], thr)) continue;
        rec.push_back(k);
        si.push_back(ci[u]);
        sj.push_back(cj[u]);
    }
    const int nrec = static_cast<int>(rec.size());
    if (nrec > 0) {
        std::vector<float> x(rec.size()), y(rec.size()), mag(rec.size());
        float sky = 0.0f;
        pcentr(nfr, 0, p, x, y, mag, sky, si, sj, nrec, kCentreDiam, kCentreSky, 1, kCentreIter);
        for (std::size_t r = 0; r < rec.size(); ++r) {
            si[r] = nint(x[r]);
            sj[r] = nint(y[r]);
            const std::size_t u = static_cast<std::size_t>(rec[r] - 1);
            ci[u] = si[r];
            cj[u] = sj[r];
        }
    }

    // One object per star: each object not yet taken gathers the others
    // not yet taken within +-10 pixels of it, at their mean position.
    std::vector<char> taken(rec.size(), 0);
    std::vector<int> gi, gj;
    for (std::size_t r = 0; r < rec.size(); ++r) {
        if (taken[r] != 0) continue;
        long long sumi = 0, sumj = 0, n = 0;
        for (std::size_t m = r; m < rec.size(); ++m) {
            if (taken[m] != 0 || std::abs(si[m] - si[r]) > kGather || std::abs(sj[m] - sj[r]) > kGather) continue;
            taken[m] = 1;
            sumi += si[m];
            sumj += sj[m];
            ++n;
        }
        gi.push_back(nint(static_cast<double>(sumi) / static_cast<double>(n)));
        gj.push_back(nint(static_cast<double>(sumj) / static_cast<double>(n)));
    }
    delobj(rec, nfr);
    // The stars take places the deleted objects left: no more than nobmax.
    for (std::size_t g = 0; g < gi.size(); ++g) {
        const std::size_t u = static_cast<std::size_t>(nob);
        ci[u] = gi[g];
        cj[u] = gj[g];
        cc[u] = kObjFound;
        ++nob;
    }
    outln("  ...." + fmt::I(nrec, 4) + " saturated stars found initially ");
    outln("      Consolidated to " + fmt::I(static_cast<long long>(gi.size()), 4) + " stars");
    arranpos(nob, ci, cj, cc);

    // Contour levels below the lowered saturation level.
    iadu = trunc_int(0.9f * static_cast<float>(iadu));
    int high = 0, low = 0;
    if (ibflag == 1) {
        high = iadu;
        low = trunc_int(0.7f * static_cast<float>(iadu));
    } else {
        high = nint(0.7f * static_cast<float>(iadu));
        low = nint(bkg + 0.09f * (static_cast<float>(high) - bkg));
    }
    outln(ff(" ...contour cuts for centroiding ", high, low));

    // Each saturated object at the mean of the pixels of the star's wing:
    // in the area above low but not in the one above high.  When the two
    // areas are the same size the wing is empty and the object stays where
    // it is.
    bool moved = false;
    for (int k = 1; k <= nob; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1);
        if (!above(p, nfr, a, ci[u], cj[u], iadu)) continue;
        const Sums h = area_sums(p, nfr, a, ci[u], cj[u], high);
        const Sums l = area_sums(p, nfr, a, ci[u], cj[u], low);
        if (l.n == h.n) continue;
        const double dn = static_cast<double>(l.n - h.n);
        const int ni = nint(static_cast<double>(l.si - h.si) / dn);
        const int nj = nint(static_cast<double>(l.sj - h.sj) / dn);
        moved = moved || ni != ci[u] || nj != cj[u];
        ci[u] = ni;
        cj[u] = nj;
    }
    // A move can change an object's row: the list is left sorted by J.
    if (moved) arranpos(nob, ci, cj, cc);
}

void addsatstars(int nfr, const Pics& p) {
    if (satstars.nsatstars < 1) return;
    if (!list_ok(nfr)) return;
    const Area a = picture_of(p, nfr);
    int& nob = objcat.nob(nfr);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);

    // addobj puts each star behind the objects of its row and above, which
    // in a list sorted by J is where appending and a stable sort by J put
    // it; the list is sorted first (a sorted list stays as it is).
    arranpos(nob, ci, cj, cc);
    const int nentry = nob;
    const std::vector<int> ei(ci.begin(), ci.begin() + nentry), ej(cj.begin(), cj.begin() + nentry);

    int added = 0;
    const int ns = std::min(satstars.nsatstars, kMaxSatStars);
    for (int s = 1; s <= ns; ++s) {
        const int i = satstars.ixsats(s), j = satstars.jysats(s);
        if (i < 1 || i > a.ni || j < 1 || j > a.nj) continue;
        if (locobj(i, j, kAddBox, nentry, ei, ej) != 0) continue;
        int inn = 0;
        addobj(i, j, inn, nfr);
        if (inn == 0) break;  // the list is full; addobj has said so
        ++added;
        outln("  - Saturated star added #:" + fmt::I(s, 3) + " @" + fmt::I(i, 6) + fmt::I(j, 6) + "   ADU:" +
              fmt::I(p.ix(i, j, nfr), 7));
    }
    outln("  -- Total number of saturated stars added: " + fmt::I(added, 3) + fmt::I(nob, 8));
}

}  // namespace xov

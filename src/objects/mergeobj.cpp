#include "objects/mergeobj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"
#include "objects/centroid.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr int kMaxGroups = 80'000;  // groups one merging can hold
constexpr int kMinWindow = 50;      // list entries searched either side at least
constexpr int kMergeSky = 45;       // sky aperture of the group centroid

// Work tables, kept from one merging to the next and reset on each.
struct MergeWork {
    std::vector<int> group;           // group of list entry k at [k], 0 none
    std::vector<long long> sumi, sumj;
    std::vector<int> count;           // members of group g at [g]
    std::vector<int> gi, gj;          // merged position of group g at [g]
    std::vector<int> starti, startj;  // mean positions of the groups with members
    std::vector<int> order;           // list entries in J order
    std::vector<int> tmp;
};

MergeWork& work() {
    static MergeWork w;
    return w;
}

}  // namespace

void mergeobj(int nfr, const Pics& p, int nj, std::span<int> ii, std::span<int> jj, std::span<int> codes, int& nob, const MergeSetup& merge,
              bool talk) {
    const int rad = merge.imerad;
    if (rad < 1) {
        outln("  ...merging radius <1, no merging done..");
        return;
    }
    if (rad > 3) {
        outln("  **** Merger radius too large, MERGING NOT DONE ");
        return;
    }
    // A frame the store does not have holds no image either.
    if (nj <= 0 || nfr < 1 || nfr > p.kf) {
        outln(ff(" *** no image in frame ", nfr));
        return;
    }
    // Entries the columns hold, at most.
    const int n = static_cast<int>(std::min<std::size_t>({static_cast<std::size_t>(std::max(nob, 0)), ii.size(), jj.size(), codes.size()}));
    if (n < 2) {
        outln(" +++ fewer than 2 objects, no merging done ");
        return;
    }
    const auto ci = [&](int k) { return ii[static_cast<std::size_t>(k - 1)]; };
    const auto cj = [&](int k) { return jj[static_cast<std::size_t>(k - 1)]; };

    const int w = static_cast<int>(std::max<long long>(static_cast<long long>(rad) * n * 10 / nj, kMinWindow));
    outln(ff(w));

    // Pairs within the radius, looked for among the w entries either side.
    MergeWork& wk = work();
    wk.group.assign(static_cast<std::size_t>(n) + 1, 0);
    int* const grp = wk.group.data();
    int ng = 0;
    bool full = false;
    for (int l = 1; l <= n && !full; ++l) {
        const int k1 = std::max(1, l - w), k2 = std::min(n, l + w);
        for (int k = k1; k <= k2; ++k) {
            if (k == l) continue;
            if (std::llabs(static_cast<long long>(cj(k)) - cj(l)) > rad || std::llabs(static_cast<long long>(ci(k)) - ci(l)) > rad)
                continue;
            if (grp[k] != 0) {
                grp[l] = grp[k];
            } else if (grp[l] != 0) {
                grp[k] = grp[l];
            } else {
                if (ng == kMaxGroups) {
                    outln("  **** grouping array overflow **");
                    full = true;
                    break;
                }
                ++ng;
                grp[l] = grp[k] = ng;
            }
            if (talk)
                outln(fmt::I(l, 5) + fmt::I(ci(l), 5) + fmt::I(cj(l), 5) + fmt::I(k, 5) + fmt::I(ci(k), 5) + fmt::I(cj(k), 5) +
                      fmt::I(grp[l], 5));
        }
    }
    outln(" " + fmt::I(ng, 3) + " groupings found --");
    if (ng == 0) return;

    // Each group's mean position, then its centroid from there.  An entry
    // that joined another group has left its first one, which can end up
    // without members.
    outln(ff(" ++++ computing ig and jg for group merging ++++ "));
    const std::size_t gs = static_cast<std::size_t>(ng) + 1;
    wk.sumi.assign(gs, 0);
    wk.sumj.assign(gs, 0);
    wk.count.assign(gs, 0);
    wk.gi.assign(gs, 0);
    wk.gj.assign(gs, 0);
    for (int k = 1; k <= n; ++k) {
        const int g = grp[k];
        if (g == 0) continue;
        wk.sumi[static_cast<std::size_t>(g)] += ci(k);
        wk.sumj[static_cast<std::size_t>(g)] += cj(k);
        ++wk.count[static_cast<std::size_t>(g)];
    }
    wk.starti.clear();
    wk.startj.clear();
    for (std::size_t g = 1; g < gs; ++g) {
        if (wk.count[g] == 0) continue;
        const double c = wk.count[g];
        wk.starti.push_back(nint(static_cast<double>(wk.sumi[g]) / c));
        wk.startj.push_back(nint(static_cast<double>(wk.sumj[g]) / c));
    }
    // One call centres every group (the aperture tables are built once).
    const int nc = static_cast<int>(wk.starti.size());
    std::vector<float> x(wk.starti.size()), y(wk.starti.size()), mag(wk.starti.size());
    float sky = 0.0f;
    if (nc > 0)
        pcentr(apert, merge.centring, nfr, 0, p, x, y, mag, sky, wk.starti, wk.startj, nc, static_cast<float>(merge.napcen), kMergeSky, 1,
               merge.itercen);
    // The centroid weighs each pixel by its excess over the sky.  Where a
    // group stands on little or no net light (noise peaks at a low
    // threshold, a patch beside an empty area) those weights nearly cancel
    // and the first moment runs off, as far as outside the picture.  The
    // group's centre is its centroid where that lies inside the picture
    // and near the group: within the centroid's radius and the merging
    // radius of the members' mean, or, where the centring climbed onto
    // something brighter than the mean's pixel (a star whose wing the
    // members sit on), within the sky disc it was measured in.  Elsewhere
    // the group stays at its members' mean.
    const int ni = pic.nii(nfr);
    const float reach = static_cast<float>(merge.napcen) / 2.0f + static_cast<float>(rad);
    constexpr float kClimb = static_cast<float>(kMergeSky) / 2.0f;
    std::size_t c = 0;
    for (std::size_t g = 1; g < gs; ++g) {
        if (wk.count[g] == 0) {
            outln(ff("  group ", static_cast<int>(g), " has zero members ***"));
            continue;
        }
        const int mi = wk.starti[c], mj = wk.startj[c];
        wk.gi[g] = mi;
        wk.gj[g] = mj;
        const bool mean_inside = mi >= 1 && mi <= ni && mj >= 1 && mj <= nj;
        if (mean_inside && std::isfinite(x[c]) && std::isfinite(y[c])) {
            const float d = std::max(std::fabs(x[c] - static_cast<float>(mi)), std::fabs(y[c] - static_cast<float>(mj)));
            const int ci = nint(x[c]), cj = nint(y[c]);
            const bool inside = ci >= 1 && ci <= ni && cj >= 1 && cj <= nj;
            if (inside && (d <= reach || (d <= kClimb && p.ix(ci, cj, nfr) > p.ix(mi, mj, nfr)))) {
                wk.gi[g] = ci;
                wk.gj[g] = cj;
            }
        }
        ++c;
        if (talk) outln(ff(wk.count[g], " I ", wk.gi[g], " J ", wk.gj[g]));
    }

    // The list again, in its order: the first entry of a group takes the
    // group's place and keeps its own code; the other members go.  A group
    // centred onto the pixel of an entry kept before it, or an entry on the
    // pixel a group was centred onto before it, is the same object: it
    // goes too.
    std::vector<char> placed(gs, 0);
    std::unordered_set<long long> taken;
    int o = 0;
    for (int k = 1; k <= n; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1), v = static_cast<std::size_t>(o);
        const int g = grp[k];
        int pi = ii[u], pj = jj[u];
        if (g != 0) {
            if (placed[static_cast<std::size_t>(g)] != 0) continue;
            placed[static_cast<std::size_t>(g)] = 1;
            pi = wk.gi[static_cast<std::size_t>(g)];
            pj = wk.gj[static_cast<std::size_t>(g)];
        }
        if (!taken.insert(place_key(pi, pj)).second) continue;
        ii[v] = pi;
        jj[v] = pj;
        codes[v] = codes[u];
        ++o;
    }
    nob = o;
    outln(ff(nob, " objects in merged file"));
    if (nob < 2) return;

    // Sorted by J with the heap sort, carrying each entry's number; I and
    // the code follow their entries, so that every object keeps its code.
    const std::size_t m = static_cast<std::size_t>(nob);
    wk.order.resize(m);
    for (std::size_t k = 0; k < m; ++k) wk.order[k] = static_cast<int>(k) + 1;
    n2sort2(nob, jj.first(m), wk.order);
    wk.tmp.resize(m);
    for (std::size_t k = 0; k < m; ++k) wk.tmp[k] = ii[static_cast<std::size_t>(wk.order[k] - 1)];
    std::copy(wk.tmp.begin(), wk.tmp.end(), ii.begin());
    for (std::size_t k = 0; k < m; ++k) wk.tmp[k] = codes[static_cast<std::size_t>(wk.order[k] - 1)];
    std::copy(wk.tmp.begin(), wk.tmp.end(), codes.begin());
}

}  // namespace xov

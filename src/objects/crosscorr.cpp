#include "objects/crosscorr.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "objects/centroid.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr int kThinWindow = 35;      // list entries either side looked at by the thinning
constexpr float kCentroidReach = 2.5f;  // centroid limit in radii
constexpr float kMoveLimit = 2.0f;   // a centroid this close to its pixel moves the object
constexpr int kSkyDiam = 31;
constexpr int kRefIterations = 7;
constexpr int kObjIterations = 4;

// States of an object while pairing: free, rejected by the thinning,
// rejected for a centroid far from its pixel, or the pair number (from 1).
constexpr int kFree = 0;
constexpr int kThinned = -1;
constexpr int kFar = -2;

// A list as the pairing works on it: a copy of its entries in J order
// (stably: objects of equal J keep the user's order), the lists
// themselves untouched until the pairs are written.  orig[k]: the user's
// entry (from 0) of sorted entry k; at[u]: the sorted entry of the user's
// entry u.  Numbers the user types name entries in the user's order.
struct Copy {
    int nfp = 0;
    std::vector<int> i, j, c, orig, at;
    explicit Copy(int l) : nfp(l) {
        const std::size_t n = static_cast<std::size_t>(std::max(objcat.nob(l), 0));
        const std::span<const int> li = list_i(l), lj = list_j(l), lc = list_code(l);
        orig.resize(n);
        std::iota(orig.begin(), orig.end(), 0);
        std::stable_sort(orig.begin(), orig.end(), [&](int x, int y) { return lj[static_cast<std::size_t>(x)] < lj[static_cast<std::size_t>(y)]; });
        i.resize(n);
        j.resize(n);
        c.resize(n);
        at.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t u = static_cast<std::size_t>(orig[k]);
            i[k] = li[u];
            j[k] = lj[u];
            c[k] = lc[u];
            at[u] = static_cast<int>(k);
        }
    }
    int size() const { return static_cast<int>(i.size()); }
    // The sorted entry of the user's object number k (from 1).
    std::size_t entry(int k) const { return static_cast<std::size_t>(at[static_cast<std::size_t>(k - 1)]); }
};

// The first entry whose J is at least j0 (the entries are in J order).
template <class T>
int first_at_or_above(const std::vector<T>& jv, double j0) {
    return static_cast<int>(std::lower_bound(jv.begin(), jv.end(), j0, [](T v, double x) { return static_cast<double>(v) < x; }) - jv.begin());
}

// Thinning of crowded groups: for each object in turn (not rejected for
// its centroid), the objects within 35 entries of it whose positions
// differ from its own by at most `box` on both axes (itself included) are
// all rejected, and the one with the highest pixel value above 0 (the
// first of equals) is set free again.
template <class T>
void thin(const std::vector<T>& x, const std::vector<T>& y, T box, const std::vector<int>& value, std::vector<int>& state) {
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        if (state[u] == kFar) continue;
        int best = -1, bestv = 0;
        for (int k = std::max(0, i - kThinWindow); k <= std::min(n - 1, i + kThinWindow); ++k) {
            const std::size_t w = static_cast<std::size_t>(k);
            if (state[w] == kFar) continue;
            if (std::fabs(static_cast<double>(x[w]) - static_cast<double>(x[u])) > static_cast<double>(box) ||
                std::fabs(static_cast<double>(y[w]) - static_cast<double>(y[u])) > static_cast<double>(box))
                continue;
            state[w] = kThinned;
            if (value[w] > bestv) {
                bestv = value[w];
                best = k;
            }
        }
        if (best >= 0) state[static_cast<std::size_t>(best)] = kFree;
    }
}

std::vector<int> pixel_values(const Copy& l, const Pics& p) {
    std::vector<int> v(l.i.size());
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = picture_value(l.nfp, l.i[k], l.j[k], p);
    return v;
}

// The diagnostic listing of one list after the thinning, by the user's
// object numbers.
void print_states(const Copy& l, const std::vector<int>& state, const std::vector<float>* xc, const std::vector<float>* yc) {
    for (int u = 1; u <= l.size(); ++u) {
        const std::size_t k = l.entry(u);
        const int s = state[k] == kFar ? kThinned : state[k];
        if (xc != nullptr)
            outln(ff(u, l.i[k], l.j[k], (*xc)[k], (*yc)[k], s));
        else
            outln(ff(u, l.i[k], l.j[k], s));
    }
}

// The pairs (sorted entry of list 1, sorted entry of list 2, both from 0)
// in the order given, written as the two lists with their codes,
// positions taken from (ai, aj) and (bi, bj); the count line and one line
// per pair.
void write_pairs(const Copy& a, const Copy& b, const std::vector<std::pair<int, int>>& pairs, const std::vector<int>& ai,
                 const std::vector<int>& aj, const std::vector<int>& bi, const std::vector<int>& bj, const std::string& head) {
    const int n = static_cast<int>(pairs.size());
    for (const Copy* l : {&a, &b}) {
        const bool first = l == &a;
        const std::span<int> ti = list_i(l->nfp), tj = list_j(l->nfp), tc = list_code(l->nfp);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const std::size_t e = static_cast<std::size_t>(first ? pairs[k].first : pairs[k].second);
            ti[k] = first ? ai[e] : bi[e];
            tj[k] = first ? aj[e] : bj[e];
            tc[k] = l->c[e];
        }
        objcat.nob(l->nfp) = n;
    }
    outln(head);
    for (int k = 1; k <= n; ++k)
        outln(" " + fmt::I(k, 4) + "     " + fmt::I(objcat.ijoi(k, a.nfp), 4) + fmt::I(objcat.ijoj(k, a.nfp), 4) + "          " +
              fmt::I(objcat.ijoi(k, b.nfp), 4) + fmt::I(objcat.ijoj(k, b.nfp), 4));
}

// The reference pair the lists themselves give, offered before any
// answer so that Enter names one star in both lists: the object of list 1
// nearest the middle of its frame (of its objects' span when the frame
// holds no picture) and, of the objects of list 2 nearest that place,
// the one whose offset brings most of list 1's objects around it onto an
// object of list 2 (the nearest of equals).  0 0 when a list is empty.
constexpr std::size_t kOfferCandidates = 10;  // objects of list 2 tried
constexpr std::size_t kOfferSample = 100;     // objects of list 1 that vote
constexpr int kOfferNear = 2;                 // a vote lands this close (pixels, each axis)

// Entries of the list by distance from (ci, cj), the nearest first (equals
// in entry order), at most n of them.
std::vector<std::size_t> nearest_entries(const Copy& l, double ci, double cj, std::size_t n) {
    std::vector<std::size_t> e(l.i.size());
    std::iota(e.begin(), e.end(), std::size_t{0});
    const auto d2 = [&](std::size_t k) { return std::pow(l.i[k] - ci, 2) + std::pow(l.j[k] - cj, 2); };
    std::stable_sort(e.begin(), e.end(), [&](std::size_t x, std::size_t y) { return d2(x) < d2(y); });
    e.resize(std::min(n, e.size()));
    return e;
}

// Whether list l holds an object within kOfferNear of (i, j).
bool object_near(const Copy& l, long long i, long long j) {
    for (int k = first_at_or_above(l.j, static_cast<double>(j - kOfferNear)); k < l.size(); ++k) {
        const std::size_t w = static_cast<std::size_t>(k);
        if (l.j[w] > j + kOfferNear) break;
        if (std::llabs(l.i[w] - i) <= kOfferNear) return true;
    }
    return false;
}

}  // namespace

void offered_refs(int nfp1, int nfp2, int& k1, int& k2) {
    k1 = k2 = 0;
    const Copy a(nfp1), b(nfp2);
    if (a.size() == 0 || b.size() == 0) return;
    double ci = (pic.nii(nfp1) + 1) * 0.5, cj = (pic.njj(nfp1) + 1) * 0.5;
    if (pic.nii(nfp1) <= 0 || pic.njj(nfp1) <= 0) {
        const auto [i1, i2] = std::minmax_element(a.i.begin(), a.i.end());
        const auto [j1, j2] = std::minmax_element(a.j.begin(), a.j.end());
        ci = (static_cast<double>(*i1) + *i2) * 0.5;
        cj = (static_cast<double>(*j1) + *j2) * 0.5;
    }
    const std::size_t r = nearest_entries(a, ci, cj, 1).front();
    const std::vector<std::size_t> voters = nearest_entries(a, a.i[r], a.j[r], kOfferSample);
    int best = -1;
    for (const std::size_t c : nearest_entries(b, a.i[r], a.j[r], kOfferCandidates)) {
        const long long di = static_cast<long long>(b.i[c]) - a.i[r], dj = static_cast<long long>(b.j[c]) - a.j[r];
        int votes = 0;
        for (const std::size_t v : voters) votes += object_near(b, a.i[v] + di, a.j[v] + dj);
        if (votes > best) {
            best = votes;
            k2 = b.orig[c] + 1;
        }
    }
    k1 = a.orig[r] + 1;
}


void pair_shifted(int nfp1, int nfp2, int k1, int k2, float rr) {
    const int r = trunc_int(rr + 0.5f);

    const Copy a(nfp1), b(nfp2);
    const int di = a.i[a.entry(k1)] - b.i[b.entry(k2)];
    const int dj = a.j[a.entry(k1)] - b.j[b.entry(k2)];
    std::vector<long long> si(b.i.size()), sj(b.j.size());
    for (std::size_t k = 0; k < si.size(); ++k) {
        si[k] = static_cast<long long>(b.i[k]) + di;
        sj[k] = static_cast<long long>(b.j[k]) + dj;
    }
    // partner[i]: the entry of list 2 paired with entry i of list 1 (-1
    // none); owner[j] the entry of list 1 holding entry j of list 2.  Both
    // lists are taken in J order, and the pairs are written in the J order
    // of list 1.
    std::vector<int> partner(a.i.size(), -1), owner(b.i.size(), -1);
    for (int i = 0; i < a.size(); ++i) {
        const long long ii = a.i[static_cast<std::size_t>(i)], ij = a.j[static_cast<std::size_t>(i)];
        for (int j = first_at_or_above(sj, static_cast<double>(ij - r)); j < b.size(); ++j) {
            const std::size_t w = static_cast<std::size_t>(j);
            if (sj[w] > ij + r) break;
            const long long dI = si[w] - ii, dJ = sj[w] - ij;
            if (std::llabs(dI) > r || std::llabs(dI) + std::llabs(dJ) > r) continue;
            const int m = owner[w];
            if (m < 0) {
                partner[static_cast<std::size_t>(i)] = j;
                owner[w] = i;
                break;
            }
            // Held by an earlier object: taken over only by a strictly
            // closer one, which ends this object's search.
            const long long mi = si[w] - a.i[static_cast<std::size_t>(m)], mj = sj[w] - a.j[static_cast<std::size_t>(m)];
            if (dI * dI + dJ * dJ < mi * mi + mj * mj) {
                partner[static_cast<std::size_t>(m)] = -1;
                partner[static_cast<std::size_t>(i)] = j;
                owner[w] = i;
                break;
            }
        }
    }
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < a.size(); ++i)
        if (partner[static_cast<std::size_t>(i)] >= 0) pairs.emplace_back(i, partner[static_cast<std::size_t>(i)]);
    write_pairs(a, b, pairs, a.i, a.j, b.i, b.j, ff(" CROSS CORRELATED FILES,", static_cast<int>(pairs.size()), " OBECTS"));
}

void pair_thinned(int nfp1, int nfp2, int k1, int k2, float rr, const CrossSetup& s, const Pics& p) {
    const int r = trunc_int(rr + 0.5f);

    const Copy a(nfp1), b(nfp2);
    const int di = a.i[a.entry(k1)] - b.i[b.entry(k2)];
    const int dj = a.j[a.entry(k1)] - b.j[b.entry(k2)];
    std::vector<long long> ai(a.i.begin(), a.i.end()), aj(a.j.begin(), a.j.end()), si(b.i.size()), sj(b.j.size());
    for (std::size_t k = 0; k < si.size(); ++k) {
        si[k] = static_cast<long long>(b.i[k]) + di;
        sj[k] = static_cast<long long>(b.j[k]) + dj;
    }
    std::vector<int> s1(a.i.size(), kFree), s2(b.i.size(), kFree);
    thin(ai, aj, static_cast<long long>(r), pixel_values(a, p), s1);
    thin(si, sj, static_cast<long long>(r), pixel_values(b, p), s2);
    if (s.listing) {
        print_states(a, s1, nullptr, nullptr);
        print_states(b, s2, nullptr, nullptr);
    }
    const double r2 = static_cast<double>(rr) * static_cast<double>(rr);
    std::vector<std::pair<int, int>> pairs;
    // List 1 in the user's order, so that pair k is the user's k-th paired
    // object of list 1; list 2 through its J-sorted copy.
    for (int n = 1; n <= a.size(); ++n) {
        const std::size_t u = a.entry(n);
        const int i = static_cast<int>(u);
        if (s1[u] != kFree) continue;
        const long long stop = trunc_int(static_cast<float>(aj[u]) + static_cast<float>(r) + kCentroidReach * static_cast<float>(r));
        for (int j = first_at_or_above(sj, static_cast<double>(aj[u] - r)); j < b.size(); ++j) {
            const std::size_t w = static_cast<std::size_t>(j);
            if (s2[w] != kFree) continue;
            if (sj[w] > stop) break;
            const long long dI = si[w] - ai[u], dJ = sj[w] - aj[u];
            if (std::llabs(dI) > r || std::llabs(dJ) > r || static_cast<double>(dI * dI + dJ * dJ) > r2) continue;
            pairs.emplace_back(i, j);
            s1[u] = s2[w] = static_cast<int>(pairs.size());
            break;
        }
    }
    write_pairs(a, b, pairs, a.i, a.j, b.i, b.j, ff("  CROSS CORRELATED FILES,", static_cast<int>(pairs.size()), " obects"));
}

namespace {

// Centroids of every entry of a list with one refinement step from its
// pixel, with the aperture tables as they stand.
void centre_all(const Copy& l, const CentroidRules& centring, const Pics& p, std::vector<float>& x, std::vector<float>& y) {
    x.assign(l.i.size(), 0.0f);
    y.assign(l.i.size(), 0.0f);
    std::vector<float> m(l.i.size(), 0.0f);
    float sky = 0.0f;
    pcentr(apert, centring, l.nfp, 0, p, x, y, m, sky, l.i, l.j, l.size(), 0.0f, 0, 0, kObjIterations);
}

// Centroids far from their pixels are rejected; the rest are thinned.
void reject_and_thin(const Copy& l, const std::vector<float>& x, const std::vector<float>& y, float rr, const Pics& p,
                     std::vector<int>& state) {
    state.assign(l.i.size(), kFree);
    const float far = kCentroidReach * rr;
    for (std::size_t k = 0; k < state.size(); ++k)
        if (std::fabs(x[k] - static_cast<float>(l.i[k])) >= far || std::fabs(y[k] - static_cast<float>(l.j[k])) >= far) state[k] = kFar;
    thin(x, y, rr, pixel_values(l, p), state);
}

// The kept position of an entry: its rounded centroid when that lies
// within 2 pixels of its pixel on both axes, else its pixel.
void settle(int i, int j, float x, float y, int& oi, int& oj) {
    const bool near = std::fabs(x - static_cast<float>(i)) <= kMoveLimit && std::fabs(y - static_cast<float>(j)) <= kMoveLimit;
    oi = near ? nint(x) : i;
    oj = near ? nint(y) : j;
}

}  // namespace

void pair_centred(int nfp1, int nfp2, int k1, int k2, float rr, const CrossSetup& s, const Pics& p) {
    // The references centred, the second with the tables of the first.
    const Copy a(nfp1), b(nfp2);
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f, m = 0.0f, sky = 0.0f;
    {
        const int si[1] = {a.i[a.entry(k1)]}, sj[1] = {a.j[a.entry(k1)]};
        pcentr(apert, s.centring, nfp1, 0, p, std::span<float>(&x1, 1), std::span<float>(&y1, 1), std::span<float>(&m, 1), sky, si, sj, 1,
               s.cdiam, kSkyDiam, 1, kRefIterations);
    }
    {
        const int si[1] = {b.i[b.entry(k2)]}, sj[1] = {b.j[b.entry(k2)]};
        pcentr(apert, s.centring, nfp2, 0, p, std::span<float>(&x2, 1), std::span<float>(&y2, 1), std::span<float>(&m, 1), sky, si, sj, 1, 0.0f, 0, 1,
               kRefIterations);
    }
    outln("   -- Centroids of reference objs: " + fmt::F(x1, 8, 2) + fmt::F(y1, 8, 2) + fmt::F(x2, 8, 2) + fmt::F(y2, 8, 2));
    const float di = x1 - x2, dj = y1 - y2;

    std::vector<float> ax, ay, bx, by;
    std::vector<int> s1, s2;
    outln(ff("   Computing centroids for first file..."));
    centre_all(a, s.centring, p, ax, ay);
    reject_and_thin(a, ax, ay, rr, p, s1);
    outln(ff("   Computing centroids for second file..."));
    centre_all(b, s.centring, p, bx, by);
    reject_and_thin(b, bx, by, rr, p, s2);
    if (s.listing) {
        print_states(a, s1, &ax, &ay);
        print_states(b, s2, &bx, &by);
    }
    for (std::size_t k = 0; k < bx.size(); ++k) {
        bx[k] += di;
        by[k] += dj;
    }

    // List 2's entries are in order of their pixels' J; a free entry whose
    // centroid lies beyond the window ends the search, and no entry before
    // the first one that can reach the window need be looked at.
    const float reach = rr + kCentroidReach * rr;
    const double r2 = static_cast<double>(rr) * static_cast<double>(rr);
    std::vector<std::pair<int, int>> pairs;
    // List 1 in the user's order, so that pair k is the user's k-th paired
    // object of list 1; list 2 through its J-sorted copy.
    for (int n = 1; n <= a.size(); ++n) {
        const std::size_t u = a.entry(n);
        const int i = static_cast<int>(u);
        if (s1[u] != kFree) continue;
        const float stop = ay[u] + reach;
        const double from = std::floor(static_cast<double>(ay[u]) - static_cast<double>(dj) - static_cast<double>(reach)) - 1.0;
        for (int j = first_at_or_above(b.j, from); j < b.size(); ++j) {
            const std::size_t w = static_cast<std::size_t>(j);
            if (s2[w] != kFree) continue;
            if (by[w] > stop) break;
            const float dI = bx[w] - ax[u], dJ = by[w] - ay[u];
            if (std::fabs(dI) > rr || std::fabs(dJ) > rr || static_cast<double>(dI) * dI + static_cast<double>(dJ) * dJ > r2) continue;
            pairs.emplace_back(i, j);
            s1[u] = s2[w] = static_cast<int>(pairs.size());
            break;
        }
    }
    // Kept positions: the rounded centroids of objects near their pixels.
    std::vector<int> ai(a.i), aj(a.j), bi(b.i), bj(b.j);
    for (const auto& [i, j] : pairs) {
        const std::size_t u = static_cast<std::size_t>(i), w = static_cast<std::size_t>(j);
        settle(a.i[u], a.j[u], ax[u], ay[u], ai[u], aj[u]);
        settle(b.i[w], b.j[w], bx[w] - di, by[w] - dj, bi[w], bj[w]);
    }
    rbell(s.ibell);
    write_pairs(a, b, pairs, ai, aj, bi, bj, ff(" CROSS CORRELATED FILES,", static_cast<int>(pairs.size()), " OBECTS"));
}

}  // namespace xov

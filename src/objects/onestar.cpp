#include "objects/onestar.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "objects/centroid.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr float kSame = 0.5f;      // pixels between the centres of one object listed twice
constexpr int kCentreSky = 45;     // sky aperture of the finder's light centre, as its merging's
// The light between two entries of one star dips below the lower end by
// the noise of the pixels: an entry's pixel is often a local maximum of
// star and noise (a detection is one), raised by a noise or two above the
// light around it.  A dip deeper than this many sky sigmas is the light of
// two stars.
constexpr float kDipNoises = 3.0f;

// The pixel nearest (l, m) on the picture.
float nearest(const TwinPicture& f, int l, int m) {
    l = std::clamp(l, 1, std::max(f.ni, 1));
    m = std::clamp(m, 1, std::max(f.nj, 1));
    return static_cast<float>(f.ix[static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(f.nu) + static_cast<std::size_t>(l - 1)]);
}

// The light between the pixels (ia, ja) and (ib, jb) holds a single peak:
// sampled every half pixel or closer along the line between them (each
// value interpolated between its four nearest pixels), it nowhere drops
// more than `noise` below the lower of the two ends.  Two stars whose
// light dips between them are two peaks.  A blank pixel on the way (or at
// an end) gives no evidence of one peak.
bool one_peak(const TwinPicture& f, int ia, int ja, int ib, int jb, float noise) {
    const float ea = nearest(f, ia, ja), eb = nearest(f, ib, jb);
    if (is_blank(static_cast<std::int32_t>(ea)) || is_blank(static_cast<std::int32_t>(eb))) return false;
    const float len = std::hypot(static_cast<float>(ib - ia), static_cast<float>(jb - ja));
    const int n = std::max(static_cast<int>(std::ceil(2.0f * len)), 1);
    const float low = std::min(ea, eb) - noise;
    for (int s = 1; s < n; ++s) {
        const float u = static_cast<float>(s) / static_cast<float>(n);
        const float x = static_cast<float>(ia) + u * static_cast<float>(ib - ia), y = static_cast<float>(ja) + u * static_cast<float>(jb - ja);
        const int l = static_cast<int>(std::floor(x)), m = static_cast<int>(std::floor(y));
        const float dx = x - static_cast<float>(l), dy = y - static_cast<float>(m);
        // Neighbours beyond the picture's edge read the nearest pixel on it.
        const std::array<float, 4> c{nearest(f, l, m), nearest(f, l + 1, m), nearest(f, l, m + 1), nearest(f, l + 1, m + 1)};
        for (const float v : c)
            if (is_blank(static_cast<std::int32_t>(v))) return false;
        const float v = (1.0f - dx) * (1.0f - dy) * c[0] + dx * (1.0f - dy) * c[1] + (1.0f - dx) * dy * c[2] + dx * dy * c[3];
        if (v < low) return false;
    }
    return true;
}

}  // namespace

TwinMarks judge_twins(int n, std::span<float> cx, std::span<float> cy, std::span<const int> li, std::span<const int> lj,
                      std::span<const char> skip, std::span<const float> noise, float reach, const TwinPicture& f,
                      const FreeCentre& centre) {
    n = static_cast<int>(std::min<std::size_t>(
        {static_cast<std::size_t>(std::max(n, 0)), cx.size(), cy.size(), li.size(), lj.size(), skip.size(), noise.size()}));
    const std::size_t sn = static_cast<std::size_t>(n);
    TwinMarks m;
    m.twin.assign(sn, 0);
    m.kept.assign(sn, 0);
    m.of.assign(sn, -1);
    reach = std::max(reach, kSame);
    // The centres as given; the pairs are judged on these alone.
    const std::vector<float> x0(cx.begin(), cx.begin() + n), y0(cy.begin(), cy.begin() + n);
    // The entries judged, in J order of their centres: a pair lies within
    // `reach` rows of each other.
    std::vector<std::size_t> ord;
    for (std::size_t x = 0; x < sn; ++x)
        if (skip[x] == 0 && std::isfinite(x0[x]) && std::isfinite(y0[x])) ord.push_back(x);
    std::stable_sort(ord.begin(), ord.end(), [&](std::size_t a, std::size_t b) { return y0[a] < y0[b]; });
    std::vector<float> fx(sn, 0.0f), fy(sn, 0.0f);
    std::vector<char> freed(sn, 0);
    // The pixel nearest an entry's centre: where it sits now.
    const auto pi = [&](std::size_t x) { return nint(x0[x]); };
    const auto pj = [&](std::size_t x) { return nint(y0[x]); };
    const auto light = [&](std::size_t x) {
        if (freed[x] == 0) centre(x, pi(x), pj(x), fx[x], fy[x]);
        freed[x] = 1;
    };
    for (std::size_t q = 0; q < ord.size(); ++q) {
        const std::size_t a = ord[q];
        for (std::size_t w = q + 1; w < ord.size() && y0[ord[w]] - y0[a] <= reach; ++w) {
            const std::size_t b = ord[w];
            const float d = std::hypot(x0[b] - x0[a], y0[b] - y0[a]);
            if (d > reach) continue;
            std::size_t keep = std::min(a, b), drop = std::max(a, b);
            if (d > kSame) {
                // Two entries on one star: the centres of the light around
                // them agree, and the light between them has one peak.  The
                // entry whose list pixel lies nearer that centre is the
                // object (the earlier one of two as near); the other takes
                // the centre that light gives.
                if (m.twin[a] != 0 || m.twin[b] != 0) continue;
                light(a);
                light(b);
                if (!std::isfinite(fx[a]) || !std::isfinite(fx[b]) || !std::isfinite(fy[a]) || !std::isfinite(fy[b])) continue;
                    if (std::hypot(fx[b] - fx[a], fy[b] - fy[a]) > kSame) continue;
                if (!one_peak(f, pi(a), pj(a), pi(b), pj(b), kDipNoises * std::max(noise[a], noise[b]))) continue;
                const float mx = 0.5f * (fx[a] + fx[b]), my = 0.5f * (fy[a] + fy[b]);
                const auto off = [&](std::size_t x) { return std::hypot(static_cast<float>(li[x]) - mx, static_cast<float>(lj[x]) - my); };
                if (off(drop) < off(keep)) std::swap(keep, drop);
                cx[drop] = fx[drop];
                cy[drop] = fy[drop];
            }
            m.twin[drop] = 1;
            m.kept[keep] = 1;
            m.of[drop] = static_cast<int>(keep);
        }
    }
    // An entry taken for another is no object of its own.
    for (std::size_t x = 0; x < sn; ++x) {
        if (m.twin[x] != 0) m.kept[x] = 0;
        m.count += m.twin[x] != 0 ? 1 : 0;
    }
    return m;
}

std::vector<char> twin_blends(const TwinMarks& m, std::span<const int> li, std::span<const int> lj) {
    const std::size_t n = std::min({m.twin.size(), m.of.size(), li.size(), lj.size()});
    std::vector<char> blend(n, 0);
    for (std::size_t y = 0; y < n; ++y) {
        if (m.twin[y] == 0) continue;
        // A twin taken for an entry that was itself taken for another
        // belongs to the one at the chain's end.
        std::size_t k = y;
        for (std::size_t hop = 0; hop < n && m.of[k] >= 0 && static_cast<std::size_t>(m.of[k]) < n && m.twin[k] != 0; ++hop)
            k = static_cast<std::size_t>(m.of[k]);
        if (k == y || m.twin[k] != 0) continue;
        if (li[k] != li[y] || lj[k] != lj[y]) blend[k] = 1;
    }
    return blend;
}

int drop_twin_detections(int nfr, float sig, const MergeSetup& merge, const Pics& p) {
    const int nob = objcat.nob(nfr);
    if (nob < 2 || nfr < 1 || nfr > p.kf) return 0;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    if (ni < 1 || nj < 1) return 0;
    const std::size_t n = static_cast<std::size_t>(nob);
    const std::span<const int> li = list_i(nfr).first(n), lj = list_j(nfr).first(n);
    std::vector<float> cx(n), cy(n), noise(n, std::isfinite(sig) && sig > 0.0f ? sig : 0.0f);
    std::vector<char> skip(n, 0);
    for (std::size_t x = 0; x < n; ++x) {
        cx[x] = static_cast<float>(li[x]);
        cy[x] = static_cast<float>(lj[x]);
        skip[x] = li[x] < 1 || li[x] > ni || lj[x] < 1 || lj[x] > nj;
    }
    const TwinPicture f{p.frame(nfr), p.nu, ni, nj};
    // The centre of the light around a pixel: the centroid the merging
    // gives a group (quietly, iterated); a start with no net light keeps
    // its place, and so names no other entry's star.
    const FreeCentre centre = [&](std::size_t, int l, int m, float& fx, float& fy) {
        std::array<float, 1> x{}, y{}, mag{};
        const std::array<int, 1> si{l}, sj{m};
        float sky = 0.0f;
        pcentr(apert, merge.centring, nfr, 0, p, x, y, mag, sky, si, sj, 1, static_cast<float>(merge.napcen), kCentreSky, 1, merge.itercen);
        fx = x[0];
        fy = y[0];
    };
    const TwinMarks tw = judge_twins(nob, cx, cy, li, lj, skip, noise, 0.5f * static_cast<float>(merge.napcen) + 1.0f, f, centre);
    if (tw.count == 0) return 0;
    std::vector<int> gone;
    for (std::size_t x = 0; x < n; ++x)
        if (tw.twin[x] != 0) gone.push_back(static_cast<int>(x) + 1);
    delobj(gone, nfr);
    outln(ff("  +++", tw.count, "detections on a star listed before them dropped,", objcat.nob(nfr), "objects left +++"));
    return tw.count;
}

}  // namespace xov

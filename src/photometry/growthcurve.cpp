// Growth-curve analysis: isolation aperture, FWHM, sky-slope check,
// extrapolated magnitude and star/galaxy classes.
#include "photometry/growthcurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

constexpr int kMostApertures = 30;  // apertures of a series at most

// Element k (1-based) of an array.
inline float at(std::span<const float> v, int k) { return v[static_cast<std::size_t>(k - 1)]; }
inline float& at(std::span<float> v, int k) { return v[static_cast<std::size_t>(k - 1)]; }

// Whether aperture k lies on a curve of n elements.
inline bool on(int k, std::size_t n) { return k >= 1 && static_cast<std::size_t>(k) <= n; }

// The noise of a magnitude step: factor * log10(sqrt(area) * zsig / counts + 1).
inline float magnoise(float factor, float area, float zsig, float counts) {
    return factor * std::log10(std::sqrt(area) * zsig / counts + 1.0f);
}

}  // namespace

void deriv1(std::span<const float> y, std::span<float> der1, std::span<float> devi, float dx, int nop) {
    if (nop < 1) return;
    detail::need("deriv1 y", nop, y.size());
    detail::need("deriv1 der1", nop, der1.size());
    detail::need("deriv1 devi", nop, devi.size());
    if (nop >= 3 && dx != 0.0f) {
        const float h = 2.0f * dx;
        at(der1, 1) = (4.0f * at(y, 2) - 3.0f * at(y, 1) - at(y, 3)) / h;
        for (int k = 2; k <= nop - 1; ++k) at(der1, k) = (at(y, k + 1) - at(y, k - 1)) / h;
        at(der1, nop) = (at(y, nop - 2) - 4.0f * at(y, nop - 1) + 3.0f * at(y, nop)) / h;
    } else {
        // The three-point formulas need three points: no slope.
        for (int k = 1; k <= nop; ++k) at(der1, k) = 0.0f;
    }
    for (int k = 1; k <= nop - 1; ++k) at(devi, k) = at(y, k) - at(y, k + 1);
    at(devi, nop) = 0.0f;
}

void idsdet(int nap, std::span<const float> rmag, std::span<const float> ri, std::span<const float> pixn,
            float zsig, float der1x, float der2x, int& nstop, bool lines) {
    const int n = std::max(nap, 0);
    detail::need("idsdet rmag", n, rmag.size());
    detail::need("idsdet ri", n, ri.size());
    detail::need("idsdet pixn", n, pixn.size());

    // der2(k): the brightening from aperture k to k + 1; der1: the slope of
    // the magnitudes per aperture step.
    std::vector<float> d1(static_cast<std::size_t>(n)), d2(static_cast<std::size_t>(n));
    deriv1(rmag, d1, d2, 1.0f, n);
    const std::span<const float> der1(d1), der2(d2);

    // Stage 1: the valid magnitudes up to the first missing one.
    int nst1 = n;
    for (int k = 1; k <= n; ++k) {
        if (at(rmag, k) == kNoMag) {
            nst1 = k - 1;
            break;
        }
    }
    nstop = nst1;
    int nst2 = -1;
    int nst3 = -1;

    if (nstop > 2) {
        // Stage 2: where the curve falls by more than its noise.
        float sig = 0.0f;
        int s = nstop;
        for (int k = 3; k <= nstop; ++k) {
            const float a = std::max(at(pixn, k) - at(pixn, k - 1), 1.0f);
            sig = magnoise(3.0f, a, zsig, at(ri, k - 1));
            if (at(rmag, k) - at(rmag, k - 1) > sig || at(rmag, k) - at(rmag, k - 2) > sig) {
                s = k - 1;
                break;
            }
        }
        // The smallest of the last three apertures up to s at which the
        // curve did not rise ends it one aperture earlier.
        for (int k = s; k >= std::max(s - 2, 2); --k)
            if (at(rmag, k) >= at(rmag, k - 1)) nstop = k - 1;
        nst2 = nstop;

        // Stage 3: where the increments grow again (a neighbour's light).
        if (nstop > 3) {
            for (int k = 2; k <= nstop - 1; ++k) {
                if (at(der2, k) - at(der2, k - 1) > der2x * sig && at(der2, k - 1) > 0.01f) {
                    nstop = k;
                    break;
                }
            }
            nst3 = nstop;
        }

        // Stage 4: a minimum of the increments, then a steepening slope.
        if (nstop > 2) {
            for (int k = 2; k <= nstop - 2; ++k) {
                const float dm = at(der2, k - 1);
                const float d0 = at(der2, k);
                const float dp = at(der2, k + 1);
                if (dm >= -0.0001f && d0 > dm && dp > dm && (d0 >= 0.01f || dp >= 0.01f)) {
                    nstop = k;
                    break;
                }
            }
            float d = std::fabs(at(der1, 1));
            const int kend = std::min(n - 1, nstop);
            for (int k = 2; k <= kend; ++k) {
                const float r = k <= 3 ? 2.0f * der1x : der1x;
                const float a = std::max(at(pixn, k + 1) - at(pixn, k - 1), 1.0f);
                const float sig1 = magnoise(r, a, zsig, at(ri, k));
                const float slope = std::fabs(at(der1, k));
                if (slope - d >= sig1) {
                    nstop = k - 1;
                    break;
                }
                d = std::min(d, slope);
            }
        }
    }

    if (lines) {
        outln("  ....NSTOP:   [1]." + fmt::I(nst1, 3) + "  [2]." + fmt::I(nst2, 3) + "  [3]." + fmt::I(nst3, 3) +
              "  [4]." + fmt::I(nstop, 3));
    }
}

int growth_stop(std::span<const float> ri, std::span<const float> pixn, int nap, float zsig, float der1x, float der2x) {
    nap = std::clamp(nap, 0, static_cast<int>(std::min(ri.size(), pixn.size())));
    std::vector<float> m(static_cast<std::size_t>(nap));
    for (int k = 1; k <= nap; ++k) {
        const float r = at(ri, k);
        at(std::span<float>(m), k) = r > 0.0f ? -2.5f * std::log10(r) : kNoMag;
    }
    int nstop = 0;
    idsdet(nap, m, ri.first(static_cast<std::size_t>(nap)), pixn.first(static_cast<std::size_t>(nap)), zsig, der1x, der2x, nstop, false);
    return nstop;
}

int first_wide_aperture(int iapmin, int step) {
    const long long st = std::max(step, 1);
    int k = 1;
    while (k < kMostApertures && iapmin + (k - 1) * st < 3) ++k;
    return k;
}

void seeing1(std::span<const float> sp, int iapmin, int ids, int ideld, float& see) {
    see = 0.0f;
    if (sp.size() < 2) return;  // no aperture
    const int last = static_cast<int>(sp.size()) - 1;  // sp holds sp(0..last)
    auto s = [&sp](int k) { return sp[static_cast<std::size_t>(k)]; };

    // Ring 1 (aperture 1 without the centre pixel) stands at the diameter
    // d1, ring k from 2 on in the middle of its annulus, between the
    // diameters of apertures k - 1 and k: d1 + (k - 1) ideld less half the
    // step's excess over 2 (steps of 4 to 6 put the FWHM 1 to 2 pixels
    // wide).  The first ring is that of the first aperture wider than two
    // pixels: one of one or two pixels is the peak itself, and its ring
    // (nothing, or slivers of the pixels beside the centre) stood at a
    // diameter of 0 or 1, which gave the peak a nonsense extrapolation and
    // the FWHM 0.
    const float d1 = static_cast<float>(iapmin - 1);
    const float step = static_cast<float>(ideld), shift = 0.5f * static_cast<float>(2 - ideld);
    const auto ring_d = [&](int k) { return k == 1 ? d1 : d1 + static_cast<float>(k - 1) * step + shift; };
    const int k0 = first_wide_aperture(iapmin, ideld);
    if (k0 > last) return;
    const float d0 = ring_d(k0);
    // The peak extrapolated from the centre pixel and that ring.
    const float p = s(0) + 0.25f * (s(0) - s(k0) / (d0 / 2.0f - 0.25f));
    const float h = p / 2.0f;
    outln(ff(h, s(0), s(k0)));

    if (ids < 1 || ids > last) return;
    int k = 0;
    for (int j = k0; j <= ids; ++j) {
        if (s(j) < h) {
            k = j;
            break;
        }
    }
    if (k == 0) {
        // Still above half the peak at ids: the crossing lies in the ring
        // beyond it (or in the first ring), which must be on the curve.
        k = std::max(ids + 1, k0);
        if (k > last) return;
    }
    if (k > k0) {
        const float den = s(k - 1) - s(k);
        if (den == 0.0f) return;
        const float x = static_cast<float>(k - 1) + (s(k - 1) - h) / den;
        if (k == 2)
            see = d1 + (x - 1.0f) * (ring_d(2) - d1);
        else
            see = d1 + (x - 1.0f) * step + shift;
    } else {
        // Between the peak at diameter 0 and the first ring.
        const float den = p - s(k0);
        if (den == 0.0f) return;
        see = d0 * h / den;
    }
}

void chkslope(std::span<const float> rmag, int ids, std::span<const float> dlograd, int& iskypar) {
    iskypar = 0;
    // Four steps up to ids; every magnitude and step must exist.
    if (ids < 5 || !on(ids, rmag.size()) || !on(ids - 1, dlograd.size())) return;
    auto usable = [&](int k) {  // the step from aperture k to k + 1
        return at(dlograd, k) != 0.0f && at(rmag, k) != kNoMag && at(rmag, k + 1) != kNoMag;
    };
    auto step = [&](int k) { return -0.4f * (at(rmag, k + 1) - at(rmag, k)) / at(dlograd, k); };

    for (int i = 1; i <= 4; ++i)
        if (!usable(ids - i)) return;
    float sum = 0.0f;
    for (int i = 1; i <= 4; ++i) sum += step(ids - i);
    const float outer = sum / 4.0f;

    if (outer > 1.9f) {
        iskypar = 1;
        outln("  log slope > 1.9:" + fmt::F(outer, 7, 3) + ", recompute sky ");
    } else if (outer > 1.6f) {
        if (!usable(2) || !usable(3)) return;
        const float inner = (step(2) + step(3)) / 2.0f;
        if (outer - inner > 0.05f) {
            iskypar = 1;
            outln("  log slope increasing (" + fmt::F(outer, 7, 3) + fmt::F(inner, 7, 3) + "), recompute sky ");
        }
    }
}

void magext(int ids, int idsref, float& exmag, float rmag, std::span<const float> refst) {
    exmag = rmag;
    if (ids >= idsref || rmag == kNoMag) return;
    // A reference curve that does not reach both apertures gives nothing to
    // extrapolate along.
    if (!on(ids, refst.size()) || !on(idsref, refst.size())) return;
    const float from = at(refst, ids);
    const float to = at(refst, idsref);
    if (from == kNoMag || to == kNoMag) return;
    exmag = rmag + to - from;
}

void classif(int nap, float pk, std::span<const float> rmag, float exmag, int ids, std::span<const float> refst,
             int idsref, float aa, float sky, float adusat, int isdap, std::span<const float, 3> clpc, int& iclp,
             float& delmag, std::span<const float, 3> clsc, int& icls, float& sumdel, int wide) {
    detail::need("classif rmag", nap, rmag.size());
    // An isolation aperture off the curve has no magnitude.
    const float mids = on(ids, rmag.size()) ? at(rmag, ids) : kNoMag;

    // Peak magnitude against the extrapolated magnitude, and the peak class.
    if (pk < 0.00001f || mids == kNoMag)
        delmag = kNoMag;
    else
        delmag = aa - 2.5f * std::log10(std::max(pk, 1.0f)) - exmag;
    if (mids == kNoMag)
        iclp = 0;
    else if (delmag >= clpc[0])
        iclp = 1;
    else if (delmag < clpc[2])
        iclp = 0;
    else if (clpc[2] <= delmag && delmag < clpc[1])
        iclp = 3;
    else
        iclp = 2;

    // C2: the mean difference of the two curves beyond the zero-point
    // aperture, the apertures counted from the first one wider than two
    // pixels (o apertures before it).  It needs an aperture beyond isdap on
    // both curves, and every magnitude it uses.
    sumdel = kNoMag;
    icls = 0;
    const int o = std::max(wide, 1) - 1;
    if (ids <= 2 + o) return;
    const int isd = std::clamp(isdap, 1, 2);
    const int n = std::min(ids, idsref);
    if (n <= isd + o || !on(n, rmag.size()) || !on(n, refst.size())) return;
    for (int j = 1 + o; j <= n; ++j)
        if (at(rmag, j) == kNoMag || at(refst, j) == kNoMag) return;
    float delta = at(rmag, 1 + o) - at(refst, 1 + o);
    if (isd > 1) delta = 0.66667f * delta + 0.33333f * (at(rmag, 2 + o) - at(refst, 2 + o));
    float sum = 0.0f;
    for (int j = isd + 1 + o; j <= n; ++j) sum += at(rmag, j) - at(refst, j);
    const auto terms = static_cast<float>(n - isd - o);
    sumdel = (sum - terms * delta) / terms;

    // The growth-curve class.
    if (pk + sky > adusat)
        icls = 4;
    else if (sumdel <= clsc[0])
        icls = 1;
    else if (sumdel > clsc[2])
        icls = 0;
    else if (clsc[1] < sumdel && sumdel <= clsc[2])
        icls = 3;
    else
        icls = 2;
    // Too few apertures to call an object a galaxy.
    if (icls == 1 && ids <= 3 + o) icls = 2;
}

}  // namespace xov

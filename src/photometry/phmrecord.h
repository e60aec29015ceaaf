// The one builder of a photometry file's object record from the tables of
// a measuring run: the crowded-field series and the growth-curve run keep
// their objects in tables of the same names, and fill the record the same
// way but for the S/N of the isolation aperture, whose rule each run
// gives.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "photometry/growthcurve.h"
#include "photometry/phmfile.h"

namespace xov {

// How the S/N of the isolation aperture is taken: the light in it over the
// sky noise of its pixels, their number per aperture (k at k - 1) being
// the aperture's geometric area (the crowded-field series) or the pixels
// counted in it (the growth-curve run); at most `cap` (the crowded-field
// series keeps its file column's 999.9).
struct SnRule {
    std::span<const float> pixels;
    float cap = std::numeric_limits<float>::infinity();
};

// The S/N of an isolation aperture ids of magnitude magids on a sky of
// noise zsig; 0 where there is none (no aperture, no magnitude, no noise).
inline float isolation_sn(float magids, float zsig, int ids, const SnRule& rule) {
    if (ids < 1 || static_cast<std::size_t>(ids) > rule.pixels.size() || magids == kNoMag || !(zsig > 0.0f)) return 0.0f;
    const float den = std::sqrt(std::max(rule.pixels[static_cast<std::size_t>(ids - 1)], 1.0f)) * zsig;
    return std::min(std::pow(10.0f, -magids / 2.5f) / den, rule.cap);
}

// Where the object stands in its list and what its list says of it.
struct PhmListed {
    int ii = 0, jj = 0;  // its listed pixel
    int idob = 0;        // its list code
};

// Object n's record from tables t of a run of nap apertures (its growth
// curve `mags`): position, magnitudes, S/N by `sn`, sky, classes and its
// marks.  The run adds what only it measures.
template <class Tables>
PhmObject phm_record(const Tables& t, int n, int nap, std::span<const float> mags, const PhmListed& listed, const SnRule& sn) {
    const std::size_t x = static_cast<std::size_t>(n - 1);
    PhmObject o;
    const int ids = t.ids[x];
    o.num = n;
    o.x = t.reali[x];
    o.y = t.realj[x];
    // An object kept without a measurement has no isolation aperture.
    o.magids = ids >= 1 && ids <= nap ? t.mag(ids, n) : kNoMag;
    o.exmag = t.exmag[x];
    o.snids = isolation_sn(o.magids, t.zsig[x], ids, sn);
    o.snerr = t.skyerr[x];
    o.peak = t.pk[x];
    o.sky = t.sky[x];
    o.sig = t.zsig[x];
    o.delmag = t.delmag[x];
    o.iclp = t.iclp[x];
    o.icls = t.icls[x];
    o.c2 = t.sumdel[x];
    o.ids = ids;
    o.ii = listed.ii;
    o.jj = listed.jj;
    o.idob = listed.idob;
    o.blank = t.blank[x] != 0;
    o.blend = t.blend[x] != 0;
    o.mags.assign(mags.begin(), mags.end());
    return o;
}

}  // namespace xov

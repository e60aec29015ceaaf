/*
 * Finds list entries whose light cannot be measured and keeps them without a magnitude.
 * held_places records list 1's entries on remembered no-data pixels so that put_back can restore
 * their places after re-centring. unmeasure_masked, after the measuring pass, either repairs an
 * entry's sums from its own profile or clears them. unmeasure_columns clears entries centred on a
 * column's light below saturation. Both clearing passes skip entries already unmeasured or with
 * ids below 1, then set unmeasured to 1 and call clear_measurement, so an entry is counted by at
 * most one of them.
 */
#include "photometry/maskedentries.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/nodata.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/columnlight.h"
#include "objects/liststore.h"
#include "photometry/classstage.h"
#include "photometry/photsat.h"
#include "photometry/profilerepair.h"

namespace xov {

namespace {

// The share of an aperture's light that may come from its masked pixels'
// repair; beyond it the magnitude would rest on a guess.
constexpr float kMostRepaired = 0.3f;

}  // namespace

// Only list 1 is looked at; any other list gives an empty set. n is bounded by both the list's
// size and nob, and a negative nob counts as 0; at holds 0-based indices.
HeldPlaces held_places(int nfr, const Pics& p) {
    HeldPlaces h;
    if (nfr != 1) return h;
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(objcat.nob(nfr), 0)), ci.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (!remembered_nodata(p, ci[k], cj[k])) continue;
        h.at.push_back(k);
        h.i.push_back(ci[k]);
        h.j.push_back(cj[k]);
    }
    return h;
}

void put_back(int nfr, const HeldPlaces& h) {
    if (h.at.empty()) return;
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr);
    for (std::size_t k = 0; k < h.at.size(); ++k) {
        // An index past the list's current length is skipped.
        if (h.at[k] >= ci.size()) continue;
        ci[h.at[k]] = h.i[k];
        cj[h.at[k]] = h.j[k];
    }
}

// Only frame 1 is handled; the pass covers the smaller of the run's and the tables' object counts.
int unmeasure_masked(CrowdRun& r, const CrowdSeries& s) {
    if (r.nfr != 1) return 0;
    CrowdTables& t = r.t;
    const int n = std::min(r.nob, t.nob);
    int count = 0, repaired = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t x = static_cast<std::size_t>(i - 1);
        if (t.unmeasured[x] != 0 || t.ids[x] < 1) continue;
        const int ii = r.ijoi[x], jj = r.ijoj[x];
        if (ii < 1 || ii > r.ni || jj < 1 || jj > r.nj) continue;
        const float xc = t.reali[x], yc = t.realj[x];
        // The aperture number is capped at s.nap. The radius is half that aperture's diameter, so
        // for ids 3 and diameters 4, 6, 10 it is 5.
        const int ids = std::min(t.ids[x], s.nap);
        const float radius = 0.5f * static_cast<float>(s.diam[static_cast<std::size_t>(std::max(ids, 1) - 1)]);
        // Centred on a pixel without data or on a mask file's bad pixel:
        // the star's core is not known, and a repair from its own profile
        // would rest on the wings alone (a star on a cold masked column came
        // out 0.6 to 1 mag faint).
        if (!remembered_nodata(r.p, nintf(xc), nintf(yc)) && !masked_pixel(r.p, nintf(xc), nintf(yc))) {
            // With no masked pixel inside the disc, the measurement stands as it is.
            if (masked_in_disc(r.p, xc, yc, radius) == 0) continue;
            // Each entry owns kSeries slots of rmag; only its first nap magnitudes are repaired.
            const std::span<float> mags = std::span<float>(t.rmag).subspan(x * kSeries, static_cast<std::size_t>(s.nap));
            // The repair succeeds only if the repaired pixels' share of the light stays within
            // kMostRepaired; a success keeps the entry measured.
            if (repair_from_profile(r.nfr, r.p, xc, yc, t.sky[x], std::span<const int>(s.diam).first(static_cast<std::size_t>(s.nap)), s.nap, ids,
                                    mags, kMostRepaired)) {
                ++repaired;
                continue;
            }
        }
        // This is reached by a centre on a no-data or masked pixel, and by a repair that failed.
        ++count;
        t.unmeasured[x] = 1;
        t.clear_measurement(x);
    }
    if (repaired > 0)
        outln("  +++ " + fmt::ffint(repaired) + " objects with masked pixels in their aperture measured over pixels repaired from their own profile +++");
    if (count > 0)
        outln("  +++ " + fmt::ffint(count) + " objects centred on pixels without data or with masked pixels in their aperture: photometry not done +++");
    return count;
}

bool on_column_light(const FrameView& f, int i, int j) {
    return column_light(
        [&](int a, int b) -> std::optional<float> {
            // Pixels off the frame and blank pixels are reported to column_light as missing.
            if (!f.inside(a, b) || is_blank(f.at(a, b))) return std::nullopt;
            return static_cast<float>(f.at(a, b));
        },
        i, j);
}

void say_column_entries(int count) {
    if (count > 0) outln("  +++ " + fmt::ffint(count) + " objects centred on a column's light: photometry not done +++");
}

int unmeasure_columns(CrowdRun& r) {
    CrowdTables& t = r.t;
    const int n = std::min(r.nob, t.nob);
    // The caller's saturation level is used when it gives one; otherwise it comes from
    // phot_saturation.
    const float sat = r.caller.saturation ? *r.caller.saturation : phot_saturation(r.nfr, r.parm.adusat);
    const FrameView& f = r.f;
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t x = static_cast<std::size_t>(i - 1);
        if (t.unmeasured[x] != 0 || t.ids[x] < 1) continue;
        const float xc = t.reali[x], yc = t.realj[x];
        if (!std::isfinite(xc) || !std::isfinite(yc)) continue;
        const int ci = nintf(xc), cj = nintf(yc);
        // Centres off the frame, at or above saturation, or not comparable are skipped, since !(x
        // < sat) also catches NaN.
        if (!f.inside(ci, cj) || !(static_cast<float>(f.at(ci, cj)) < sat)) continue;
        if (!on_column_light(f, ci, cj)) continue;
        ++count;
        t.unmeasured[x] = 1;
        t.clear_measurement(x);
    }
    say_column_entries(count);
    return count;
}

}  // namespace xov

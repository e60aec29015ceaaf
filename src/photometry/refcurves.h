// Reference growth curves: the curves of the reference stars per sector of
// a grid or per star of a set, the mean positions of the sectors' stars,
// and the curve that applies to one object, blended from the sectors or
// stars around it.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "photometry/phottable.h"

namespace xov {

// Magnitudes in apertures 1..30 (aperture k at [k - 1]).
using GrowthCurve = std::array<float, kTableApertures>;

// The curve for one object: none yet while idsreft is 0.
struct RefResult {
    GrowthCurve refstt{};
    int idsreft = 0;
};

// The reference curve of one sector (or of a single choice): its
// magnitudes, isolation aperture, summed peak and stars (object numbers).
struct RefCurve {
    GrowthCurve refst{};
    int idsref = 0;
    float refpk = 0.0f;
    std::vector<int> iref;
    int nref() const { return static_cast<int>(iref.size()); }
};

// Up to 5 x 5 sectors, sector (m, l) with m the column and l the row, both
// from 1; the mean position of each sector's stars (-100000 for none).
inline constexpr int kMaxSectors = 5;
inline constexpr float kNoSector = -100000.0f;
struct SectorCurves {
    std::array<RefCurve, kMaxSectors * kMaxSectors> sec;
    std::array<float, kMaxSectors * kMaxSectors> psfpx{}, psfpy{};
    static std::size_t at(int m, int l) { return static_cast<std::size_t>((l - 1) * kMaxSectors + (m - 1)); }
};

// The reference-star set: per star its curve, peak, isolation aperture,
// object number and centre.
struct RefSet {
    std::vector<GrowthCurve> refst;
    std::vector<float> refpk, psfpx, psfpy;
    std::vector<int> idsref, iref;
    int nref() const { return static_cast<int>(iref.size()); }
};

// The mean centre of each sector's stars (t: the measured objects).
void psfgridp(int npsfsec, const PhotTable& t, SectorCurves& g);

// The curve for the object at (x, y) from the sector grid: a sector within
// (delx, dely) of it, else a blend of the nearest sector of each quadrant
// within distmaxsq (square-root weights).
void refstcur(float x, float y, const SectorCurves& g, RefResult& r, int npsfsec, float delx, float dely, float distmaxsq);

// The same from the star set: the nearest star of each quadrant and one
// close star (plain distance ratios).
void refstcurv1(float x, float y, const RefSet& s, RefResult& r, float delx, float dely, float distmaxsq);

// The same with up to nvpsf (1..4) stars per quadrant; without any near
// star, every s-th star of the whole set.
void refstcurv(float x, float y, const RefSet& s, RefResult& r, float delx, float dely, float distmaxsq, int nvpsf);

}  // namespace xov

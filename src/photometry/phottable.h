// The measurements of the objects of a list as the photometry commands
// keep them, seen read-only by the routines that choose reference stars:
// per object n (from 1) its magnitudes in up to 30 apertures, its net
// peak, isolation aperture, sky, signal-to-noise ratio, centre, list
// position and the sky's noise, and which objects are kept without a
// measurement (another entry's light: empty when none).  The columns are
// the caller's, sized to its list.
#pragma once

#include <span>

namespace xov {

inline constexpr int kTableApertures = 30;  // magnitudes held per object

struct PhotTable {
    int nob = 0;
    std::span<const float> rmag;             // rmag(k, n) at [(n - 1) 30 + k - 1]
    std::span<const float> pk, sky, skyerr;  // net peak, sky level, signal-to-noise ratio
    std::span<const float> reali, realj;     // centre
    std::span<const int> ids, ii, ij;        // isolation aperture, list position
    std::span<const float> zsig;             // the sky's noise per pixel
    std::span<const char> unmeasured{};      // 1: kept without a measurement

    float mag(int k, int n) const { return rmag[static_cast<std::size_t>(n - 1) * kTableApertures + static_cast<std::size_t>(k - 1)]; }
    float peak(int n) const { return pk[static_cast<std::size_t>(n - 1)]; }
    float skyv(int n) const { return sky[static_cast<std::size_t>(n - 1)]; }
    float sn(int n) const { return skyerr[static_cast<std::size_t>(n - 1)]; }
    float x(int n) const { return reali[static_cast<std::size_t>(n - 1)]; }
    float y(int n) const { return realj[static_cast<std::size_t>(n - 1)]; }
    int iso(int n) const { return ids[static_cast<std::size_t>(n - 1)]; }
    int i(int n) const { return ii[static_cast<std::size_t>(n - 1)]; }
    int j(int n) const { return ij[static_cast<std::size_t>(n - 1)]; }
    float noise(int n) const { return zsig[static_cast<std::size_t>(n - 1)]; }
};

}  // namespace xov

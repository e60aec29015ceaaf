// Pixel and world coordinates of a frame through its linear description
// (reference pixel, reference value, CD matrix; no spherical projection),
// and the limits of a position list in the whole image of a section.
#include "picfile/wcsconv.h"

#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "common/console.h"
#include "common/header.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/textfmt.h"

namespace xov {

namespace {

// Degrees per radian: 57.29578 rounded to single precision, used as a
// double, so that results match those computed with that constant.
constexpr double kDegPerRad = static_cast<double>(57.29578f);

// What the kind of an axis names: right ascension ("RA" alone or followed
// by "-" and its projection), declination ("DEC" likewise), or anything
// else.
enum class Axis { ra, dec, other };

Axis axis_of(std::string_view ctype) {
    std::string u;
    for (char c : ctype)
        if (c != ' ') u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto named = [&](std::string_view w) { return u.compare(0, w.size(), w) == 0 && (u.size() == w.size() || u[w.size()] == '-'); };
    if (named("RA")) return Axis::ra;
    if (named("DEC")) return Axis::dec;
    return Axis::other;
}

}  // namespace

bool sky_axis_pair(std::string_view ctype1, std::string_view ctype2) {
    const Axis a1 = ctype1.empty() ? Axis::ra : axis_of(ctype1);
    const Axis a2 = ctype2.empty() ? Axis::dec : axis_of(ctype2);
    return (a1 == Axis::ra && a2 == Axis::dec) || (a1 == Axis::dec && a2 == Axis::ra);
}

bool declination_first(std::string_view ctype1) { return !ctype1.empty() && axis_of(ctype1) == Axis::dec; }

void not_sky_axes(int nfr, std::string_view lead, std::string_view ctype1, std::string_view ctype2) {
    const auto kind = [](std::string_view c) { return c.empty() ? std::string("(none)") : std::string(c); };
    outln("  +++ " + std::string(lead) + "wcs axes " + kind(ctype1) + " and " + kind(ctype2) +
          " are not RA and Dec: no sky coordinates +++");
    wcspar.crpix1(nfr) = wcspar.crpix2(nfr) = 0.0;
    wcspar.crval1(nfr) = wcspar.crval2(nfr) = 0.0;
    wcspar.cd1_1(nfr) = wcspar.cd1_2(nfr) = wcspar.cd2_1(nfr) = wcspar.cd2_2(nfr) = 0.0f;
}

bool frame_has_wcs(int nfr) {
    return wcspar.cd1_1(nfr) != 0.0f || wcspar.cd1_2(nfr) != 0.0f || wcspar.cd2_1(nfr) != 0.0f || wcspar.cd2_2(nfr) != 0.0f;
}

void swap_sky_axes(int nfr) {
    std::swap(wcspar.crval1(nfr), wcspar.crval2(nfr));
    std::swap(wcspar.cd1_1(nfr), wcspar.cd2_1(nfr));
    std::swap(wcspar.cd1_2(nfr), wcspar.cd2_2(nfr));
}

void astrom(int nfr, float x, float y, double& ra, double& dec) {
    const double dx = x - wcspar.crpix1(nfr);
    const double dy = y - wcspar.crpix2(nfr);
    dec = wcspar.crval2(nfr) + wcspar.cd2_1(nfr) * dx + wcspar.cd2_2(nfr) * dy;
    // The RA offset is divided by the cosine of the point's own declination.
    ra = (wcspar.crval1(nfr) + (wcspar.cd1_1(nfr) * dx + wcspar.cd1_2(nfr) * dy) / std::cos(dec / kDegPerRad)) / 15.0;
}

bool xypixpos(int nfr, float& x, float& y, double ra, double dec) {
    const float c11 = wcspar.cd1_1(nfr), c12 = wcspar.cd1_2(nfr);
    const float c21 = wcspar.cd2_1(nfr), c22 = wcspar.cd2_2(nfr);
    const float det = c11 * c22 - c12 * c21;
    // A frame without world coordinates has an all-zero matrix: no pixel
    // corresponds to a sky position then.
    if (det == 0.0f) {
        outln(ff("  *** no world coordinates for frame", nfr, "(singular CD matrix) ***"));
        return false;
    }
    // Cramer's rule on the linear relations of astrom, in single precision.
    const float r = static_cast<float>((ra - wcspar.crval1(nfr)) * std::cos(dec / kDegPerRad) + c11 * wcspar.crpix1(nfr) +
                                       c12 * wcspar.crpix2(nfr));
    const float d = static_cast<float>((dec - wcspar.crval2(nfr)) + c21 * wcspar.crpix1(nfr) + c22 * wcspar.crpix2(nfr));
    x = (r * c22 - d * c12) / det;
    y = (d * c11 - r * c21) / det;
    return true;
}

float wcs_pixscale(int nfr) {
    const double c11 = wcspar.cd1_1(nfr), c12 = wcspar.cd1_2(nfr);
    const double c21 = wcspar.cd2_1(nfr), c22 = wcspar.cd2_2(nfr);
    const double det = std::fabs(c11 * c22 - c12 * c21);
    return det > 0.0 && std::isfinite(det) ? static_cast<float>(std::sqrt(det) * 3600.0) : 0.0f;
}

void worldpos(int nlist, int nsec, int& ip1, int& jp1, int& ip2, int& jp2) {
    if (nlist < 1 || nlist > kListStore) {
        outln(ff("  *** no position list", nlist, "***"));
        return;
    }
    if (nsec <= 0) {
        // The frame holds the whole image.
        ip1 = objcat.ilpos(nlist);
        jp1 = objcat.jlpos(nlist);
        ip2 = objcat.iupos(nlist);
        jp2 = objcat.jupos(nlist);
        return;
    }
    if (mosaic.isubim == 0) {
        outln("  +++ no subimaging parameter +++ .pos section field info not computed +++");
        return;
    }
    if (nsec > kMaxSections) {
        outln(ff("  *** no section", nsec, "***"));
        return;
    }
    ip1 = objcat.ilpos(nlist) + mosaic.isec1(nsec) - 1;
    jp1 = objcat.jlpos(nlist) + mosaic.jsec1(nsec) - 1;
    ip2 = ip1 + objcat.iupos(nlist) - objcat.ilpos(nlist);
    jp2 = jp1 + objcat.jupos(nlist) - objcat.jlpos(nlist);
}

}  // namespace xov

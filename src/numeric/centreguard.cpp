#include "numeric/centreguard.h"

#include <cmath>

namespace xov {

bool centre_light(float net, float zsig, float npix) {
    if (!std::isfinite(net) || !(net > 0.0f)) return false;
    // In double: the noise of a large aperture on a bright sky squared
    // stays exact enough, and a noise that is not a number counts as none
    // to be sure of.
    const double noise = std::isfinite(zsig) && zsig > 0.0f && npix > 0.0f ? static_cast<double>(zsig) * std::sqrt(static_cast<double>(npix)) : 0.0;
    return static_cast<double>(net) > static_cast<double>(kCentreSnr) * noise;
}

bool centre_near(float x, float y, int io, int jo, float d, int ni, int nj) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const double fx = x, fy = y;
    if (fx < 0.5 || fy < 0.5 || fx >= static_cast<double>(ni) + 0.5 || fy >= static_cast<double>(nj) + 0.5) return false;
    const double dx = fx - io, dy = fy - jo, dd = d;
    return 4.0 * (dx * dx + dy * dy) <= dd * dd + 1.0;
}

bool keep_centre_offsets(float net, float zsig, float npix, float d, int io, int jo, int ni, int nj, float& dx, float& dy) {
    if (centre_light(net, zsig, npix) && centre_near(static_cast<float>(io) + dx, static_cast<float>(jo) + dy, io, jo, d, ni, nj)) return true;
    dx = dy = 0.0f;
    return false;
}

}  // namespace xov

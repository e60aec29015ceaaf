#include "objects/centroid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/centreguard.h"
#include "numeric/valuedpoint.h"

namespace xov {

namespace {

constexpr float kEdgeBand = 0.707f;     // pixels around the circle sampled finely
constexpr float kMaxRefined = 25.0f;    // larger diameters keep the first estimate
constexpr float kNoMag = 99.0f;
constexpr float kNoCounts = 0.0001f;
constexpr float kNoWeight = 0.00001f;

// The circle of one refinement: radius R, whole-pixel limit L, skip limit
// U and scan half-width h.
struct Circle {
    float r2 = 0.0f, inner = 0.0f, outer = 0.0f;
    int h = 0;
};

// One refinement step from (x, y): the first moment of the pixels inside
// the circle, an edge pixel counted with the sub-points (of 5 x 5) that lie
// inside, at their mean position.  A blank pixel is no data: it takes the
// light of the point opposite it through the estimate (a round object's
// light is the same there), and none where that point holds no data;
// without weight, a blank block beside a star pushed its centre a pixel
// away from the block.  The estimate stays when the weights sum to
// nothing.
void refine(const Pics& p, int nfr, int ni, int nj, const Circle& c, float skyv, float& x, float& y) {
    const int ci = nint(x), cj = nint(y);
    float s = 0.0f, sx = 0.0f, sy = 0.0f;
    for (int m = std::max(cj - c.h, 1); m <= std::min(cj + c.h, nj); ++m) {
        const std::int32_t* row = &p.ix(1, m, nfr);
        const float dy = y - static_cast<float>(m);
        for (int l = std::max(ci - c.h, 1); l <= std::min(ci + c.h, ni); ++l) {
            const float dx = x - static_cast<float>(l);
            const float d2 = dx * dx + dy * dy;
            if (d2 >= c.outer) continue;
            float v = 0.0f;
            if (!is_blank(row[l - 1]))
                v = static_cast<float>(row[l - 1]);
            else if (!valued_point(p, nfr, ni, nj, 2.0f * x - static_cast<float>(l), 2.0f * y - static_cast<float>(m), v))
                continue;
            const float w = v - skyv;
            if (d2 <= c.inner) {
                s += w;
                sx += w * static_cast<float>(l);
                sy += w * static_cast<float>(m);
                continue;
            }
            int n = 0, sp = 0, sq = 0;
            centroid_subpoints(static_cast<float>(l) - x, static_cast<float>(m) - y, c.r2, n, sp, sq);
            if (n == 0) continue;
            const float wn = w * static_cast<float>(n) / 25.0f;
            s += wn;
            sx += wn * (static_cast<float>(l) + static_cast<float>(sp) / (5.0f * static_cast<float>(n)));
            sy += wn * (static_cast<float>(m) + static_cast<float>(sq) / (5.0f * static_cast<float>(n)));
        }
    }
    if (std::fabs(s) > kNoWeight) {
        x = sx / s;
        y = sy / s;
    }
}

// Whether the estimate (x, y) lies on the picture at a pixel brighter
// than the start's: the centring climbs onto an object's light.
bool climbs(const Pics& p, int nfr, int ni, int nj, int io, int jo, float x, float y) {
    if (!(x >= 0.5f && y >= 0.5f && x < static_cast<float>(ni) + 0.5f && y < static_cast<float>(nj) + 0.5f)) return false;
    const std::int32_t at = p.ix(nint(x), nint(y), nfr), start = p.ix(io, jo, nfr);
    return !is_blank(at) && !is_blank(start) && at > start;
}

void estimate_line(int n, float x, float y) {
    outln(" .... Estimate # " + fmt::I(n, 2) + "  : " + fmt::F(x, 10, 4) + fmt::F(y, 10, 4));
}

}  // namespace

// The sub-points of one pixel, its squared offsets formed as the plain
// loop forms them (the squares of dx + p/5 and dy + q/5, added).
__attribute__((target_clones("avx2", "default"))) void centroid_subpoints(float dx, float dy, float r2, int& n, int& sp, int& sq) {
    centroid_count(centroid_axis(dx), centroid_axis(dy), r2, n, sp, sq);
}

void pcentr(apert_t& ap, const CentroidRules& rules, int nfr, int ipo, const Pics& p, std::span<float> reali, std::span<float> realj, std::span<float> rmag,
            float& sky, std::span<const int> ijoi, std::span<const int> ijoj, int nn, float robjt, int iia2, int iconv,
            int itcen, float* skysig) {
    float d = static_cast<float>(ap.iap1(1));
    if (robjt >= 0.01f || iia2 != 0) {
        apset(ap, robjt, iia2, 0);
        d = robjt;
    }
    Circle c;
    const float r = d / 2.0f;
    c.r2 = r * r;
    c.inner = (r - kEdgeBand) * (r - kEdgeBand);
    c.outer = (r + kEdgeBand) * (r + kEdgeBand);
    c.h = trunc_int((d + 1.5f) / 2.0f);
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    std::array<float, 30> ri{};
    for (int k = 0; k < nn; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        const int io = ijoi[u], jo = ijoj[u];
        if (io < 1 || io > ni || jo < 1 || jo > nj) {
            reali[u] = static_cast<float>(io);
            realj[u] = static_cast<float>(jo);
            rmag[u] = kNoMag;
            continue;
        }
        float ang = 0.0f, ell = 0.0f, peak = 0.0f, rad = 0.0f, deli = 0.0f, delj = 0.0f, delin = 0.0f, deljn = 0.0f, zsig = 0.0f;
        auphot(ap, nfr, io, jo, ri, ang, ell, peak, 1, rad, deli, delj, delin, deljn, 1, ni, nj, sky, zsig, 0, p, 0, 0, SkyMix{rules.skcmed, rules.skcmean, p.chip_rules});
        if (skysig != nullptr) *skysig = zsig;
        const float counts = ri[0];
        // No net counts: no centre and no magnitude to give.
        if (std::fabs(counts) < kNoCounts) {
            reali[u] = static_cast<float>(io);
            realj[u] = static_cast<float>(jo);
            rmag[u] = kNoMag;
            continue;
        }
        rmag[u] = -2.5f * std::log10(std::max(counts, 1.0f));
        // Where the aperture holds no net light clearly above the sky's
        // noise, the moments of noise would run off (as far as outside the
        // picture): the start stays.
        if (!centre_light(counts, zsig, static_cast<float>(ap.na(1)))) {
            if (ipo == 1) outln("   +++ No net light above the sky's noise: start position kept +++   sky: " + fmt::F(sky, 10, 2));
            reali[u] = static_cast<float>(io);
            realj[u] = static_cast<float>(jo);
            continue;
        }
        const float x0 = static_cast<float>(io) + (rules.ict == 0 ? deli : delin);
        const float y0 = static_cast<float>(jo) + (rules.ict == 0 ? delj : deljn);
        // The fall-back of a centroid that does not converge: the first
        // estimate where it is near the start or on light brighter than
        // the start's pixel (the fitted surface's extremum can lie
        // anywhere; the first moment is held near by auphot), else the
        // start.
        const bool x0_stands = centre_near(x0, y0, io, jo, d, ni, nj) || climbs(p, nfr, ni, nj, io, jo, x0, y0);
        const float fx = x0_stands ? x0 : static_cast<float>(io), fy = x0_stands ? y0 : static_cast<float>(jo);
        int n = 1;
        if (ipo == 1) estimate_line(n, x0, y0);
        float x = x0, y = y0;
        if (d <= kMaxRefined) {
            for (;;) {
                const float px = x, py = y;
                refine(p, nfr, ni, nj, c, sky, x, y);
                // A centroid that ends farther from the start than the
                // aperture's radius, or off the picture, is no centre of
                // this object, unless it climbed onto light brighter than
                // the start's pixel (a start on a star's wing): otherwise
                // the fall-back stands, as for one that does not converge.
                const bool stands = centre_near(x, y, io, jo, d, ni, nj) || climbs(p, nfr, ni, nj, io, jo, x, y);
                if (iconv != 1) {
                    if (!stands) {
                        x = fx;
                        y = fy;
                    }
                    break;
                }
                ++n;
                if (n > itcen) {
                    if (ipo == 1) outln("   +++ Non-converging centroid +++   sky: " + fmt::F(sky, 10, 2));
                    x = fx;
                    y = fy;
                    break;
                }
                if (std::fabs(x - px) <= rules.censtep && std::fabs(y - py) <= rules.censtep && !stands) {
                    if (ipo == 1) outln("   +++ Non-converging centroid +++   sky: " + fmt::F(sky, 10, 2));
                    x = fx;
                    y = fy;
                    break;
                }
                if (std::fabs(x - px) <= rules.censtep && std::fabs(y - py) <= rules.censtep) {
                    if (ipo == 1)
                        outln("  Final CONVERGED centroid: " + fmt::F(x, 10, 4) + fmt::F(y, 10, 4) + "    sky: " + fmt::F(sky, 10, 2));
                    break;
                }
                if (ipo == 1) estimate_line(n, x, y);
            }
        }
        reali[u] = x;
        realj[u] = y;
    }
}

}  // namespace xov

/*
 * Builds the simulation's star and galaxy templates and rotates arrays. Each template maker fills
 * a Tmpl through fill, which sets the half-size and returns the raw sum; normalise then divides by
 * that sum, so the elements add to 1, and prints the sum. The galaxy makers also return their disk
 * scale length in pixels. mixtemp blends two templates built with the same half-size, and rrot
 * turns an array about a point by bilinear interpolation, which startem2 uses on its own template.
 */
#include "simulation/templates.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/console.h"
#include "common/rounding.h"
#include "numeric/numlib.h"
#include "simulation/simtext.h"

namespace xov {

namespace {

// The half-size a template can hold.
int fit_half(int ns) { return std::clamp(ns, 0, kGalHalf); }

// Fills t (half-size ns) with f(i, j) and returns the sum of its elements.
template <class F>
float fill(Tmpl& t, int ns, F&& f) {
    // The half-size is clamped to 0..kGalHalf so the 151 x 151 array always holds the side; a
    // negative ns gives a single element.
    t.ns = fit_half(ns);
    float sum = 0.0f;
    for (int j = -t.ns; j <= t.ns; ++j) {
        // Elements of one j row are adjacent, so row[i + ns] is element (i, j).
        float* row = &t.at(-t.ns, j);
        for (int i = -t.ns; i <= t.ns; ++i) {
            const float e = f(i, j);
            row[i + t.ns] = e;
            sum += e;
        }
    }
    // This is the sum of the raw values, before any normalisation.
    return sum;
}

// Divides every element by sum and prints the normalisation line.
void normalise(Tmpl& t, float sum, std::string_view text) {
    // Only the side x side words in use are divided; the rest of the array keeps its values.
    const int n = t.side() * t.side();
    for (int k = 0; k < n; ++k) t.v[static_cast<std::size_t>(k)] /= sum;
    // For the star templates, whose centre element is 1 before the division, the printed sum is
    // the total over the peak.
    outln(textnum(text, sum));
}

float radius(int i, int j) { return std::sqrt(static_cast<float>(i * i + j * j)); }

// The r^1/4 bulge profile at r for the effective radius re.
float bulge_at(float r, float re) { return std::pow(10.0f, -3.33f * (std::pow(r / re, 0.25f) - 1.0f)); }

// This text is shared by both star makers.
constexpr std::string_view kStarNorm = "   normalization for star template: ";

}  // namespace

void startem1(float see, float beta, Tmpl& star, int ns) {
    const float s = see / 1.1f;
    const float d = 0.07f * see;
    const float sum = fill(star, ns, [&](int i, int j) {
        const float r2 = static_cast<float>(i * i + j * j);
        // This is a Moffat profile: 1 at the centre (r2 = 0), falling as r to the power -2 beta
        // far out.
        return 1.0f / std::pow(1.0f + r2 * d * d / (s * s), beta);
    });
    normalise(star, sum, kStarNorm);
}

void startem2(float see, float beta, float seeab, float seerot, Tmpl& star, int ns) {
    const float s = see / 1.1f;
    const float d = 0.07f * see;
    const float sum = fill(star, ns, [&](int i, int j) {
        // Scaling j stretches the profile along J: with seeab = 0.5, element (0, 10) equals the
        // round profile's (0, 5), so the star is twice as wide along J as along I.
        const float bj = seeab * static_cast<float>(j);
        const float r2 = static_cast<float>(i * i) + bj * bj;
        return 1.0f / std::pow(1.0f + r2 * d * d / (s * s), beta);
    });
    // Turns of 0.1 degree or less are skipped.
    if (std::fabs(seerot) > 0.1f) {
        // rrot needs a second array of the same shape to build its result in.
        Tmpl work;  // rotation work array of the template's shape
        const int side = star.side();
        // rrot counts elements from 1, so the template centre, at offset ns, is element ns + 1.
        const float c = static_cast<float>(star.ns + 1);  // the centre element, counted from 1
        // Passing side as both row length and size makes rrot's layout, (i - 1) + (j - 1) side,
        // match Tmpl::word exactly.
        rrot(c, c, seerot, std::span<float>(star.v.data(), static_cast<std::size_t>(side * side)),
             std::span<float>(work.v.data(), static_cast<std::size_t>(side * side)), side, side, side, side);
    }
    normalise(star, sum, kStarNorm);
}

float disktem(Tmpl& gal, int ns) {
    // r0 = ns / 6.9 puts the template edge at 6.9 scale lengths, where exp(-6.9) ≈ 0.001 of the
    // centre; ns = 75 gives r0 ≈ 10.87 pixels.
    const float r0 = static_cast<float>(fit_half(ns)) / 6.9f;
    const float sum = fill(gal, ns, [&](int i, int j) { return std::exp(-radius(i, j) / r0); });
    normalise(gal, sum, "   normalization for DISK template: ");
    return r0;
}

float bulgetem(Tmpl& gal, int ns) {
    const float r0 = static_cast<float>(fit_half(ns)) / 6.9f;
    // The effective radius is a third of the disk scale length; bulge_at gives 1 at r = re and
    // 10^3.33 at the centre.
    const float re = r0 / 3.0f;
    const float sum = fill(gal, ns, [&](int i, int j) { return bulge_at(radius(i, j), re); });
    normalise(gal, sum, "   normalization for BULGE template: ");
    return r0;
}

float galtem1(Tmpl& gal, int ns) {
    const float r0 = static_cast<float>(fit_half(ns)) / 6.9f;
    const float re = r0 / 3.0f;
    const float sum = fill(gal, ns, [&](int i, int j) {
        const float r = radius(i, j);
        // The bulge term is weighted 1.61 against the disk before both are normalised together.
        return 1.61f * bulge_at(r, re) + std::exp(-r / r0);
    });
    normalise(gal, sum, "   normalization for galaxy template: ");
    return r0;
}

// bbd is the weight of tmplb and 1 - bbd that of tmpla: bbd = 0.3 gives 0.7 a + 0.3 b per element.
void mixtemp(Tmpl& tmpl, const Tmpl& tmpla, const Tmpl& tmplb, int ns, float bbd) {
    tmpl.ns = fit_half(ns);
    const int n = tmpl.side() * tmpl.side();
    const float wa = 1.0f - bbd;
    // Elements are paired by word, so both inputs must share the half-size ns for the words to
    // mean the same positions; if both sum to 1, the mix does too.
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) tmpl.v[k] = wa * tmpla.v[k] + bbd * tmplb.v[k];
}

void rrot(float cx, float cy, float deg, std::span<float> x, std::span<float> xt, int nu, int nv, int ni, int nj) {
    // Sizes outside 1..nu x 1..nv return with x untouched.
    if (ni < 1 || nj < 1 || ni > nu || nj > nv) return;
    const int words = nu * nv;
    detail::need("rrot", words, x.size());
    detail::need("rrot work", words, xt.size());
    // Degrees to radians.
    const float rot = deg / 57.2958f;
    const auto at = [nu](int i, int j) { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu); };
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            const float dx = static_cast<float>(i) - cx;
            const float dy = static_cast<float>(j) - cy;
            // The exact centre has no angle and is copied unchanged.
            if (dx == 0.0f && dy == 0.0f) {
                xt[at(i, j)] = x[at(i, j)];
                continue;
            }
            const float rho = std::sqrt(dx * dx + dy * dy);
            const float theta = std::atan2(dy, dx);
            // Each output element takes the input at its own position turned back by rot: with cx
            // = cy = 5 and 90 degrees, output (5, 6) reads input (6, 5).
            const float xo = cx + rho * std::cos(theta - rot);
            const float yo = cy + rho * std::sin(theta - rot);
            const int ip = trunc_int(xo);
            const int jp = trunc_int(yo);
            float v = 0.0f;
            // Interpolation needs ip + 1 and jp + 1 inside ni x nj; source positions below 1 or in
            // the last row or column give 0.
            if (ip > 0 && ip < ni && jp > 0 && jp < nj) {
                const float fx = xo - static_cast<float>(ip);
                const float fy = yo - static_cast<float>(jp);
                v = x[at(ip, jp)] * (1.0f - fx) * (1.0f - fy) + x[at(ip + 1, jp)] * fx * (1.0f - fy) +
                    x[at(ip, jp + 1)] * (1.0f - fx) * fy + x[at(ip + 1, jp + 1)] * fx * fy;
            }
            xt[at(i, j)] = v;
        }
    }
    // The result is built in xt and copied back only at the end, because each output reads four
    // inputs that earlier outputs would otherwise have overwritten; only the first ni words of
    // each row are copied.
    for (int j = 1; j <= nj; ++j)
        std::copy_n(xt.begin() + static_cast<std::ptrdiff_t>(at(1, j)), ni, x.begin() + static_cast<std::ptrdiff_t>(at(1, j)));
}

}  // namespace xov

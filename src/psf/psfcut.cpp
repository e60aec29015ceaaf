/*
 * Helpers for the PSF commands: a centroid of one object, questions for a position or aperture
 * diameters that are asked again until the answer fits, and pixel copies within the Pics store.
 * Each question offers the caller's values as defaults and returns false at an end of input.
 * save_beside with back false must come before the call with back true, which puts the saved
 * picture back.
 */
#include "psf/psfcut.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "objects/centroid_cmd.h"

namespace xov {

// Runs pcentr on a one-element list so that a single object can be centred; the sky comes back
// directly through sky.
void centroid1(int nfr, int io, int jo, float d1, int d2, const Pics& p, float& cx, float& cy, float& sky) {
    std::array<float, 1> ri{}, rj{}, rm{};
    const std::array<int, 1> ii{io}, jj{jo};
    pcentr(apert, nfr, 0, p, ri, rj, rm, sky, ii, jj, 1, d1, d2, 1, 20);
    cx = ri[0];
    cy = rj[0];
}

std::string two4(float a, float b, int w) { return fmt::F(a, w, 4) + fmt::F(b, w, 4); }

void print_centroid(std::string_view label, float cx, float cy, float sky, int w) {
    outln(std::string(label) + two4(cx, cy, w) + "   Sky: " + fmt::F(sky, 8, 2));
}

bool ask_position(const std::string& question, int f, int& i, int& j) {
    // A refused answer puts back the values first offered, so the question is asked again with the
    // original defaults rather than the refused numbers.
    const int i0 = i, j0 = j;
    for (;;) {
        if (!ask2i(question, i, j)) return false;
        if (i >= 1 && j >= 1 && i <= pic.nii(f) && j <= pic.njj(f)) return true;
        outln(ff("  ***** CO-ORDINATES TOO LARGE OR <0 ****"));
        i = i0;
        j = j0;
    }
}

void offer_centre(int f, int& i, int& j) {
    if (i >= 1 && j >= 1 && i <= pic.nii(f) && j <= pic.njj(f)) return;
    // A default outside frame f becomes the picture's centre: a 100 x 51 picture offers (50, 26).
    i = (pic.nii(f) + 1) / 2;
    j = (pic.njj(f) + 1) / 2;
}

bool ask_ring(const std::string& question, int& d1, int& d2, const std::string& close) {
    const auto ring = [](int a, int b) { return a >= 1 && a < b && b <= kMaxApDiam; };
    if (!ring(d1, d2)) {
        d1 = kOfferedInnerDiam;
        d2 = kOfferedOuterDiam;
    }
    for (;;) {
        int a = d1, b = d2;
        if (!ask2i(question + fmt::I(a, 4) + fmt::I(b, 4) + close, a, b)) return false;
        if (ring(a, b)) {
            d1 = a;
            d2 = b;
            return true;
        }
        outln("   +++ two diameters wanted, inner (1 or more) below outer, outer up to" + fmt::I(kMaxApDiam, 4) + " +++");
        answer_refused();
    }
}

bool ask_outer(const std::string& question, int d1, int& d, const std::string& close) {
    const auto usable = [d1](int v) { return v > d1 && v <= kMaxApDiam; };
    // The offered diameter is at least d1 + 1 and at most kMaxApDiam.
    if (!usable(d)) d = std::min(std::max(kOfferedOuterDiam, d1 + 1), kMaxApDiam);
    for (;;) {
        int v = d;
        if (!ask1i(question + fmt::I(v, 4) + close, v)) return false;
        if (usable(v)) {
            d = v;
            return true;
        }
        outln("   +++ an outer diameter above the inner" + fmt::I(d1, 4) + " and up to" + fmt::I(kMaxApDiam, 4) + " wanted +++");
        answer_refused();
    }
}

std::int32_t edge_pixel(const Pics& p, int f, long long i, long long j) {
    const int ni = std::clamp(pic.nii(f), 1, p.nu), nj = std::clamp(pic.njj(f), 1, p.nv);
    return p.ix(static_cast<int>(std::clamp<long long>(i, 1, ni)), static_cast<int>(std::clamp<long long>(j, 1, nj)), f);
}

void cut_square(int src, int dst, int ic, int jc, int m, const Pics& p) {
    std::vector<std::int32_t> sq(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
    // The whole square is read into a buffer before dst is written, so src and dst may be the same
    // frame. With m = 5 and ic = 10, columns 8 to 12 are read, which puts the centre at a = 3 = m
    // / 2 + 1. Pixels beyond the picture repeat its edge.
    const long long i0 = static_cast<long long>(ic) - (m / 2 + 1), j0 = static_cast<long long>(jc) - (m / 2 + 1);
    for (int b = 1; b <= m; ++b)
        for (int a = 1; a <= m; ++a)
            sq[static_cast<std::size_t>(b - 1) * m + (a - 1)] = edge_pixel(p, src, i0 + a, j0 + b);
    for (int b = 1; b <= m; ++b) std::copy_n(&sq[static_cast<std::size_t>(b - 1) * m], m, &p.ix(1, b, dst));
    frame_made(dst);
    pic.nii(dst) = m;
    pic.njj(dst) = m;
    pic.nfl(6, dst) = 1;
}

void save_beside(int f, const Pics& p, bool back) {
    const int mi = pic.nii(f), mj = pic.njj(f);
    for (int j = 1; j <= mj; ++j) {
        std::int32_t* pict = &p.ix(1, j, f);
        // The copy sits diagonally beside the picture, starting at (mi + 1, mj + 1), so the store
        // must hold twice the picture's width and height.
        std::int32_t* copy = &p.ix(mi + 1, mj + j, f);
        if (back)
            std::copy_n(copy, mi, pict);
        else
            std::copy_n(pict, mi, copy);
    }
}

}  // namespace xov

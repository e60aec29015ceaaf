// The crowded bench frame of the detection and photometry benchmarks and
// accuracy tests: 2150 x 4650 pixels, sky 1000 ADU, gain 1, read noise
// 5 ADU; 5000 pixel-integrated Gaussian stars of FWHM 3.5 px at uniform
// positions with fluxes 300 .. 5e6 ADU, N(>F) proportional to F^-0.75,
// and 4 stars of 1e7 .. 1e8 ADU; Poisson and read noise; a full well of
// 60000 ADU whose excess bleeds up and down the column; 200 cosmic rays
// and 3 dead columns.  Everything comes from fixed seeds.
//
// A test may draw only the first `rows` rows: the stars, cosmic rays and
// columns are the same as in the whole frame, cut at that row.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/frames.h"
#include "common/store.h"
#include "support/starfield.h"

namespace xovtest {

struct CrowdFrame {
    static constexpr int kNi = 2150, kNj = 4650;
    static constexpr double kSky = 1000.0, kGain = 1.0, kReadNoise = 5.0, kFwhm = 3.5, kFullWell = 60000.0;
    static constexpr double sigma() { return kFwhm / 2.3548200450309493; }
    std::vector<Star> truth;  // 1-based x, y and flux of every star drawn whole
    int rows = kNj;
};

// The star list of the whole frame (the same for every cut).
inline std::vector<Star> crowd_stars() {
    std::mt19937_64 gen(46);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Star> s;
    const double lo = 300.0, hi = 5.0e6, a = 0.75;
    const double q = 1.0 - std::pow(lo / hi, a);
    for (int k = 0; k < 5000; ++k) {
        const double x = 0.5 + CrowdFrame::kNi * u(gen), y = 0.5 + CrowdFrame::kNj * u(gen);
        const double f = lo * std::pow(1.0 - u(gen) * q, -1.0 / a);
        s.push_back({x, y, f});
    }
    for (int k = 0; k < 4; ++k) {
        const double x = 100.0 + (CrowdFrame::kNi - 200) * u(gen), y = 100.0 + (CrowdFrame::kNj - 200) * u(gen);
        s.push_back({x, y, 1.0e7 * std::pow(10.0, u(gen))});
    }
    return s;
}

// Draws frame f of p (its picture set to 2150 x rows); returns the truth.
inline CrowdFrame draw_crowd_frame(const xov::Pics& p, int f, int rows = CrowdFrame::kNj) {
    CrowdFrame out;
    out.rows = rows;
    const int ni = CrowdFrame::kNi, nj = rows;
    xov::pic.nii(f) = ni;
    xov::pic.njj(f) = nj;
    std::vector<double> img(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj), CrowdFrame::kSky);
    const auto at = [&](int i, int j) -> double& { return img[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; };
    const double s = CrowdFrame::sigma();
    const auto cdf = [&](double v) { return 0.5 * std::erfc(-v / (s * std::sqrt(2.0))); };
    std::vector<double> fx, fy;
    for (const Star& st : crowd_stars()) {
        // Out to where the star's pixels fall below a thousandth of an ADU.
        const int h = std::max(6, static_cast<int>(s * std::sqrt(2.0 * std::log(std::max(st.flux, 10.0) * 1000.0))) + 2);
        const int i0 = static_cast<int>(std::floor(st.x)), j0 = static_cast<int>(std::floor(st.y));
        if (j0 - h > nj) continue;
        fx.assign(static_cast<std::size_t>(2 * h + 1), 0.0);
        fy.assign(static_cast<std::size_t>(2 * h + 1), 0.0);
        for (int d = -h; d <= h; ++d) {
            fx[static_cast<std::size_t>(d + h)] = cdf(i0 + d + 0.5 - st.x) - cdf(i0 + d - 0.5 - st.x);
            fy[static_cast<std::size_t>(d + h)] = cdf(j0 + d + 0.5 - st.y) - cdf(j0 + d - 0.5 - st.y);
        }
        for (int b = -h; b <= h; ++b) {
            const int j = j0 + b;
            if (j < 1 || j > nj) continue;
            for (int c = -h; c <= h; ++c) {
                const int i = i0 + c;
                if (i < 1 || i > ni) continue;
                at(i, j) += st.flux * fx[static_cast<std::size_t>(c + h)] * fy[static_cast<std::size_t>(b + h)];
            }
        }
        if (st.y + 0.5 <= nj) out.truth.push_back(st);
    }
    // Photon noise (gain 1) and read noise.
    std::mt19937_64 gen(4650);
    std::normal_distribution<double> rn(0.0, CrowdFrame::kReadNoise);
    for (double& v : img) {
        std::poisson_distribution<long long> ph(v / CrowdFrame::kGain);
        v = static_cast<double>(ph(gen)) * CrowdFrame::kGain + rn(gen);
    }
    // The full well: the excess runs along the column, half each way,
    // filling the pixels it meets up to the well.
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            double ex = at(i, j) - CrowdFrame::kFullWell;
            if (ex <= 0.0) continue;
            at(i, j) = CrowdFrame::kFullWell;
            double up = 0.5 * ex, down = 0.5 * ex;
            for (int k = j + 1; k <= nj && up > 0.0; ++k) {
                const double room = CrowdFrame::kFullWell - at(i, k);
                const double put = std::min(room, up);
                if (put > 0.0) at(i, k) += put;
                up -= std::max(put, 0.0);
            }
            for (int k = j - 1; k >= 1 && down > 0.0; --k) {
                const double room = CrowdFrame::kFullWell - at(i, k);
                const double put = std::min(room, down);
                if (put > 0.0) at(i, k) += put;
                down -= std::max(put, 0.0);
            }
        }
    // Cosmic rays: one to three pixels in a row or column, 2000 to 30000 ADU.
    std::mt19937_64 cr(200);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 200; ++k) {
        const int i = 1 + static_cast<int>(u(cr) * ni * 0.9999), j = 1 + static_cast<int>(u(cr) * CrowdFrame::kNj * 0.9999);
        const int len = 1 + static_cast<int>(u(cr) * 2.9999);
        const bool along = u(cr) < 0.5;
        const double e = 2000.0 + 28000.0 * u(cr);
        for (int m = 0; m < len; ++m) {
            const int a = along ? i + m : i, b = along ? j : j + m;
            if (a <= ni && b <= nj) at(a, b) = std::min(at(a, b) + e, CrowdFrame::kFullWell);
        }
    }
    // Three dead columns.
    for (const int c : {387, 1203, 1871})
        for (int j = 1; j <= nj; ++j) at(c, j) = 0.0;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) p.ix(i, j, f) = static_cast<std::int32_t>(std::lround(at(i, j)));
    return out;
}

// The S/N of a star of flux F on this frame, within the PSF's noise area.
inline double crowd_snr(double flux) {
    const double s = CrowdFrame::sigma();
    return flux / std::sqrt(flux / CrowdFrame::kGain +
                            4.0 * M_PI * s * s * (CrowdFrame::kSky / CrowdFrame::kGain + CrowdFrame::kReadNoise * CrowdFrame::kReadNoise));
}

}  // namespace xovtest

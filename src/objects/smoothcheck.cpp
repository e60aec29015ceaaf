/*
 * Smooths a square patch of integer pixel values and checks whether the candidate at its centre is
 * a real object. gauskern and weightkern build normalised kernels for ssmooth1; ssmooth takes a
 * plain box mean instead. Both smoothers read from a copy, so smoothed values never feed their
 * neighbours. chfind picks one of the two smoothings and climbs from the centre to the smoothed
 * peak. It tests the aperture mean there against the detection cut, then counts low pixels around
 * the peak, on the unsmoothed copy when the centre was already bright.
 */
#include "objects/smoothcheck.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"

namespace xov {

namespace {

// Prints each kernel row, breaking the line after every tenth value and at the row's end, so an
// 11-wide row takes two lines, of 10 values and 1.
void print_rows(const Kernel& k) {
    for (int b = 1; b <= k.n; ++b) {
        std::string line;
        for (int a = 1; a <= k.n; ++a) {
            line += fmt::F(k.at(a, b), 8, 5);
            if (a % 10 == 0 || a == k.n) {
                outln(line);
                line.clear();
            }
        }
    }
}

}  // namespace

Kernel gauskern(float fwhm) {
    Kernel k;
    const float sigma = 0.42465f * fwhm;
    // For fwhm 3: sigma is 1.274, 8 sigma is 10.19, truncated to 10 and made odd as 11, so the
    // centre c is element 6 with five elements on each side.
    k.n = trunc_int(8.0f * sigma);
    if (k.n % 2 == 0) ++k.n;
    k.n = std::max(k.n, 1);
    const int c = k.n / 2 + 1;
    k.w.assign(static_cast<std::size_t>(k.n) * static_cast<std::size_t>(k.n), 0.0f);
    float sum = 0.0f;
    for (int b = 1; b <= k.n; ++b)
        for (int a = 1; a <= k.n; ++a) {
            const float v = std::exp(-static_cast<float>((a - c) * (a - c) + (b - c) * (b - c)) / (2.0f * sigma * sigma));
            k.w[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(k.n) + static_cast<std::size_t>(a - 1)] = v;
            sum += v;
        }
    for (float& v : k.w) v /= sum;
    // Printed after normalisation, unlike weightkern, which prints the raw weights.
    print_rows(k);
    return k;
}

Kernel weightkern(int n) {
    Kernel k;
    k.n = std::max(n, 1);
    const int c = k.n / 2 + 1;
    k.w.assign(static_cast<std::size_t>(k.n) * static_cast<std::size_t>(k.n), 0.0f);
    float sum = 0.0f;
    for (int b = 1; b <= k.n; ++b) {
        std::string line;
        for (int a = 1; a <= k.n; ++a) {
            const float v = 1.0f / (1.0f + std::sqrt(static_cast<float>((c - a) * (c - a) + (c - b) * (c - b))));
            k.w[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(k.n) + static_cast<std::size_t>(a - 1)] = v;
            sum += v;
            line += ' ' + fmt::ffreal(v);
        }
        outln(line);
    }
    for (float& v : k.w) v /= sum;
    return k;
}

void ssmooth(Patch& patch, int nsmooth) {
    if (nsmooth <= 1) return;
    // The window reaches h = nsmooth / 2 on each side, so its side is 2h + 1: an even nsmooth of 4
    // gives a 5-pixel window.
    const int h = nsmooth / 2, np = patch.np;
    // Reading from this untouched copy keeps already smoothed values out of later windows.
    const Patch src = patch;
    for (int b = 1; b <= np; ++b)
        for (int a = 1; a <= np; ++a) {
            // A blank element stays blank; the others take the mean of the
            // window's elements with a value.
            if (is_blank(src.at(a, b))) continue;
            double s = 0.0;
            int n = 0;
            for (int y = std::max(1, b - h); y <= std::min(np, b + h); ++y)
                for (int x = std::max(1, a - h); x <= std::min(np, a + h); ++x) {
                    if (is_blank(src.at(x, y))) continue;
                    s += src.at(x, y);
                    ++n;
                }
            // n is at least 1 here, since the centre itself is not blank.
            patch.at(a, b) = nint(static_cast<float>(s / n));
        }
}

void ssmooth1(Patch& patch, int nsmooth, const Kernel& k) {
    if (nsmooth <= 1) return;
    const int h = nsmooth / 2, np = patch.np;
    const Patch src = patch;
    for (int b = 1; b <= np; ++b)
        for (int a = 1; a <= np; ++a) {
            if (is_blank(src.at(a, b))) continue;
            const int x1 = std::max(1, a - h), x2 = std::min(np, a + h), y1 = std::max(1, b - h), y2 = std::min(np, b + h);
            float s = 0.0f, wsum = 0.0f;
            bool gap = false;
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= x2; ++x) {
                    // A blank element has no weight: the sum is divided by
                    // the weights of the elements with a value.
                    if (is_blank(src.at(x, y))) {
                        gap = true;
                        continue;
                    }
                    // Maps the window onto kernel elements 1..2h + 1, so the kernel must be at
                    // least that wide.
                    const float w = k.at(x - a + h + 1, y - b + h + 1);
                    s += static_cast<float>(src.at(x, y)) * w;
                    wsum += w;
                }
            // A full window with no blank keeps the weighted sum as it stands, which is a mean
            // when the kernel is 2h + 1 wide and sums to 1; only a window cut by the edge or by a
            // blank is divided by the weights it used.
            const bool cut = gap || x1 != a - h || x2 != a + h || y1 != b - h || y2 != b + h;
            patch.at(a, b) = nint(cut && wsum != 0.0f ? s / wsum : s);
        }
}

bool chfind(Patch& patch, float bigthres, float thres, float bk, float sig, const CheckSet& s, int& di, int& dj) {
    di = dj = 0;
    const int np = patch.np, io = np / 2 + 1;
    auto inside = [np](int a, int b) { return a >= 1 && b >= 1 && a <= np && b <= np; };
    // icrit is how many low pixels reject the candidate: one when the connectivity aperture spans
    // fewer than two rows each way, else two.
    const int icrit = s.irow < 2 ? 1 : 2;
    // A bright peak is judged for connectivity on the unsmoothed pixels.
    const bool raw = static_cast<float>(patch.at(io, io)) - bk >= s.smsig * sig;
    // The copy must be taken before smoothing; it stays empty when the centre is not bright.
    const Patch unsmoothed = raw ? patch : Patch{};
    if (s.iobjsm == 0 || s.kernel == nullptr)
        ssmooth(patch, s.nsmooth);
    else
        ssmooth1(patch, s.nsmooth, *s.kernel);
    int pa = io, pb = io;
    // The brightest neighbour strictly above the centre.
    int best = patch.at(io, io), ba = 0, bb = 0;
    for (int b = io - 1; b <= io + 1; ++b)
        for (int a = io - 1; a <= io + 1; ++a) {
            if (a == io && b == io) continue;
            if (patch.at(a, b) > best) {
                best = patch.at(a, b);
                ba = a;
                bb = b;
            }
        }
    // When no neighbour beats the centre, the centre is the peak: no aperture test is made and
    // (di, dj) stay zero.
    if (ba != 0) {
        // Climb to the smoothed peak, at most max(imerad, 2) scans.
        int ca = ba, cb = bb;
        bool peak = false;
        // Each scan moves to the first brighter neighbour in row order, not the brightest; a climb
        // still moving after its last scan has found no peak and rejects the candidate.
        for (int scan = 0; scan < std::max(s.imerad, 2); ++scan) {
            bool moved = false;
            for (int b = cb - 1; b <= cb + 1 && !moved; ++b)
                for (int a = ca - 1; a <= ca + 1 && !moved; ++a) {
                    if (!inside(a, b)) continue;
                    if (patch.at(a, b) > patch.at(ca, cb)) {
                        ca = a;
                        cb = b;
                        moved = true;
                    }
                }
            if (!moved) {
                peak = true;
                break;
            }
        }
        if (!peak) return false;
        // A blank element of the aperture holds no light: it counts as
        // the sky.
        float sum = 0.0f;
        for (int r = -s.irowph; r <= s.irowph; ++r) {
            const int half = s.itph[static_cast<std::size_t>(r + s.irowph)] / 2;
            for (int a = ca - half; a <= ca + half; ++a) {
                if (!inside(a, cb + r)) continue;
                sum += is_blank(patch.at(a, cb + r)) ? bk : static_cast<float>(patch.at(a, cb + r));
            }
        }
        // Aperture pixels beyond the patch add nothing, yet the sum is still divided by the full
        // aperture's pixel count.
        if (!s.form.exceeds(sum / s.aperpix, bk, bigthres)) return false;
        di = ca - io;
        dj = cb - io;
        pa = ca;
        pb = cb;
    }
    // Connectivity around the (smoothed) peak.
    const Patch& judged = raw ? unsmoothed : patch;
    int low = 0;
    for (int r = -s.irow; r <= s.irow; ++r) {
        const int half = s.it[static_cast<std::size_t>(r + s.irow)] / 2;
        for (int a = pa - half; a <= pa + half; ++a) {
            if (!inside(a, pb + r) || is_blank(judged.at(a, pb + r))) continue;
            // Rejects as soon as the icrit-th low pixel is met; the peak pixel itself lies in the
            // aperture and is counted too.
            if (s.form.below(static_cast<float>(judged.at(a, pb + r)), bk, thres) && ++low >= icrit) return false;
        }
    }
    return true;
}

}  // namespace xov

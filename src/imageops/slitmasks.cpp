/*
 * Holds two commands that work from a slit list and a mask frame. spectromask reads the slit list
 * with readaxf and asks for a wavelength scale, shift, thickness and size, offering the last
 * answers as defaults. It then clears the frame and draws, for each slit, a spectrum strip and its
 * two slit edges coded 10 on empty pixels, and sky-line bands coded 100 over anything. pickspecbox
 * finds the spectrum rectangle in a mask frame, slides 62-pixel boxes along its longer side in a
 * second frame, and sets box 1 to the middle box of the quietest run of nine.
 */
#include "imageops/slitmasks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/axffile.h"
#include "common/boxes.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// Bright night-sky lines, Angstrom.
constexpr float kSkyLines[] = {5577.0f, 5890.0f, 6230.0f, 6300.0f, 6364.0f, 6560.0f, 6830.0f, 6864.0f, 7242.0f, 7277.0f};
constexpr float kSkyBand = 18.0f;  // half-width of a sky-line band, Angstrom
// The spectrum code only fills pixels still 0, while the sky-line code overwrites, so a sky band
// shows through a spectrum strip.
constexpr std::int32_t kSpectrum = 10, kSkyLine = 100;

// Answers last given, offered as the defaults.
float last_centre = 5900.0f, last_y1 = 450.0f, last_d1 = 3.45f, last_y2 = 1600.0f, last_d2 = 3.60f, last_xshift = 0.0f,
      last_thick = 7.0f;
// A value of 0 means no size has been answered yet, so the first offer is p.nu × p.nv.
int last_ni = 0, last_nj = 0;
// Stays 0 until spectromask has drawn a mask.
int drawn_frame = 0;  // the frame of the last mask drawn

// Sets the rectangle i1..i2 x j1..j2, cut to the picture, to code: only
// pixels that are 0 when `over` is false.
void fill(const Pics& p, int f, const Region& pic1, int i1, int i2, int j1, int j2, std::int32_t code, bool over) {
    // The rows and columns are cut to pic1, so a rectangle lying wholly outside it, or one with i1
    // > i2, sets nothing.
    for (int j = std::max(j1, 1); j <= std::min(j2, pic1.j2); ++j) {
        std::int32_t* row = &p.ix(1, j, f);
        for (int i = std::max(i1, 1); i <= std::min(i2, pic1.i2); ++i)
            if (over || row[i - 1] == 0) row[i - 1] = code;
    }
}

}  // namespace

int spma_frame() { return drawn_frame; }

bool spectromask(int f, const Pics& p) {
    if (querynfr(f, p.kf, 1) != kQnfrDone) return true;
    SlitList s;
    // If the slit list cannot be read, the frame is left untouched.
    if (!readaxf(s)) return true;
    float centre = last_centre;
    if (!ask1r("  Enter center wavelength [" + fmt::F(centre, 7, 1) + "]: ", centre)) return true;
    float y1 = last_y1, d1 = last_d1, y2 = last_y2, d2 = last_d2;
    for (;;) {
        outln("  Enter 2 pairs of (ypix,ang/pix) values --");
        out("     enter pair 1 [" + fmt::F(y1, 6, 1) + fmt::F(d1, 6, 2) + "]: ");
        int st = read2r(y1, d1);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        out("     enter pair 2 [" + fmt::F(y2, 6, 1) + fmt::F(d2, 6, 2) + "]: ");
        st = read2r(y2, d2);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        // The dispersions divide, and so does the difference of the rows.
        if (d1 != 0.0f && d2 != 0.0f && d1 + d2 != 0.0f && y1 != y2) break;
        outln(kInputError);
    }
    float x = last_xshift;
    if (!ask1r("  Enter xshift of spectral image from axf [" + fmt::F(x, 4, 1) + "pix]: ", x)) return true;
    float t = last_thick;
    if (!ask1r("  Enter thickness of spectrum to be mapped [" + fmt::F(t, 5, 1) + " pix]: ", t)) return true;
    int ni = last_ni > 0 ? last_ni : p.nu, nj = last_nj > 0 ? last_nj : p.nv;
    for (;;) {
        out("  Enter mask image size [" + fmt::I(ni, 5) + fmt::I(nj, 5) + "]: ");
        const int st = read2i(ni, nj);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        if (ni >= 1 && nj >= 1 && ni <= p.nu && nj <= p.nv) break;
        outln("  *** size must be 1 to" + fmt::I(p.nu, 6) + " X" + fmt::I(p.nv, 6) + " ***");
    }
    // The defaults are stored only once every question has been answered, so an end of input
    // partway through keeps the earlier defaults.
    last_centre = centre;
    last_y1 = y1;
    last_d1 = d1;
    last_y2 = y2;
    last_d2 = d2;
    last_xshift = x;
    last_thick = t;
    last_ni = ni;
    last_nj = nj;

    frame_made(f);
    pic.nii(f) = ni;
    pic.njj(f) = nj;
    drawn_frame = f;
    // Only the ni × nj part of the frame is cleared; it is the part the mask uses.
    for (int j = 1; j <= nj; ++j) std::fill_n(&p.ix(1, j, f), ni, 0);
    const Region pic1{1, ni, 1, nj};
    const float half = s.speclen / 2.0f;
    // This is the whole half-thickness; for example, t = 7 gives 3.
    const float t0 = static_cast<float>(trunc_int(t / 2.0f));
    const float w = kSkyBand / ((d1 + d2) / 2.0f);
    for (int k = 0; k < s.count; ++k) {
        const float xm = s.xm[static_cast<std::size_t>(k)], ym = s.ym[static_cast<std::size_t>(k)];
        const float xr = s.xright[static_cast<std::size_t>(k)], xl = s.xleft[static_cast<std::size_t>(k)];
        // The strip widens by half a pixel per whole magnitude below 20.9999; for example, rmagm
        // 18 gives trunc(2.9999) = 2, so th = 3 + 1 = 4.
        const float th = t0 + 0.5f * static_cast<float>(trunc_int(std::max(20.9999f - s.rmagm[static_cast<std::size_t>(k)], 0.0f)));
        // The strip is speclen rows long, centred on ym moved by sshift.
        const int ja = nint(ym - half + s.sshift), jb = nint(ym + half + s.sshift);
        fill(p, f, pic1, nint(xm - th + x), nint(xm + th + x), ja, jb, kSpectrum, false);
        // The dispersion is interpolated linearly in ym between the two answered pairs; for
        // example, pairs (450, 3.45) and (1600, 3.60) with ym 1025 give 3.525.
        const float d = d1 + (d2 - d1) * (ym - y1) / (y2 - y1);
        const int er = nint(xm + xr + x), el = nint(xm + xl + x);
        // Each slit edge is marked as a three-column stripe, centred on the edge offset from xm.
        fill(p, f, pic1, er - 1, er + 1, ja, jb, kSpectrum, false);
        fill(p, f, pic1, el - 1, el + 1, ja, jb, kSpectrum, false);
        if (d == 0.0f) continue;  // no wavelength scale at this slit
        // c is the wavelength at the strip's centre row once sshift is applied, and range is half
        // the strip's span in Angstrom.
        const float c = centre + s.sshift * d, range = s.speclen * d / 2.0f;
        for (const float lambda : kSkyLines) {
            // The absolute values keep the test right when d is negative.
            if (!(std::fabs(lambda - c) < std::fabs(range))) continue;
            // This is the row of lambda; for example, centre 5900, lambda 5577 and d 3.525 put it
            // 91.6 rows below ym.
            const float r = ym - (centre - lambda) / d;
            // The band runs from 2.5 pixels outside one edge offset to 2.5 pixels outside the
            // other, over w rows on each side of r.
            fill(p, f, pic1, nint(xm + xr + x - 2.5f), nint(xm + xl + x + 2.5f), nint(r - w), nint(r + w), kSkyLine, true);
        }
    }
    pic.nfl(6, f) = 1;
    return true;
}

namespace {

// A box covers b..b+61.
constexpr int kBoxLength = 61;    // pixels along the spectrum (62 covered)
// Each box starts 10 pixels past the one before.
constexpr int kBoxStep = 10;
constexpr int kMaxBoxes = 400;
constexpr int kRun = 9;           // boxes in a run

}  // namespace

bool pickspecbox(int f1, int f2, const Pics& p) {
    if (querynfr(f1, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(f1)) return true;
    if (querynfr(f2, p.kf, 6) != kQnfrDone) return true;
    const Region m = picture_of(f2, p);
    // The search starts at the mask's centre and steps 5 pixels diagonally until it meets a
    // nonzero pixel; leaving the picture first aborts the command.
    int ic = m.i2 / 2, jc = m.j2 / 2;
    auto on = [&](int i, int j) { return p.ix(i, j, f2) != 0; };
    for (;;) {
        if (ic < 1 || jc < 1 || ic > m.i2 || jc > m.j2) {
            outln(" ++ no spectrum found, aborted ++ ");
            return true;
        }
        if (on(ic, jc)) break;
        ic += 5;
        jc += 5;
    }
    outln(" ... initial center i j: " + ff(ic, jc));
    // Each edge is placed two pixels inside the first zero pixel met along row jc or column ic;
    // for example, a zero at i = 100 gives i1 = 102. If no zero is met, the defaults stay one
    // pixel inside the picture.
    int i1 = 2, i2 = m.i2 - 1, j1 = 2, j2 = m.j2 - 1;
    for (int i = ic; i >= 1; --i)
        if (!on(i, jc)) {
            i1 = i + 2;
            break;
        }
    for (int i = ic; i <= m.i2; ++i)
        if (!on(i, jc)) {
            i2 = i - 2;
            break;
        }
    for (int j = jc; j >= 1; --j)
        if (!on(ic, j)) {
            j1 = j + 2;
            break;
        }
    for (int j = jc; j <= m.j2; ++j)
        if (!on(ic, j)) {
            j2 = j - 2;
            break;
        }
    outln(" ... spectrum box identified: " + ff(i1, i2, j1, j2) + " size: " +
          ff(i2 - i1 + 1, j2 - j1 + 1));
    // When the rectangle is taller than it is wide, the boxes slide along j and span i1..i2
    // across; otherwise they slide along i and span j1..j2.
    const bool along_j = j2 - j1 + 1 > i2 - i1 + 1;
    const Region r1 = picture_of(f1, p);
    std::vector<float> means, sigmas;
    std::vector<int> centres;
    std::vector<int> sample;
    // The step is added before the first box, so that box starts 71 pixels past i1 or j1.
    int b = along_j ? j1 + kBoxLength : i1 + kBoxLength;
    while (static_cast<int>(means.size()) < kMaxBoxes) {
        b += kBoxStep;
        // The two directions stop differently: along j when b passes j2 − 91.5, and along i when b
        // passes i2 − 61.
        if (along_j ? static_cast<float>(b) > static_cast<float>(j2) - 91.5f : b > i2 - kBoxLength) break;
        sample.clear();
        // The box is cut to frame f1's picture.
        const int ca = along_j ? i1 : b, cb = along_j ? i2 : std::min(b + kBoxLength, r1.i2);
        const int ra = along_j ? b : j1, rb = along_j ? std::min(b + kBoxLength, r1.j2) : j2;
        for (int j = std::max(ra, 1); j <= std::min(rb, r1.j2); ++j)
            for (int i = std::max(ca, 1); i <= std::min(cb, r1.i2); ++i)
                if (!is_blank(p.ix(i, j, f1))) sample.push_back(p.ix(i, j, f1));  // blank pixels are no data
        float ave = 0.0f, sig = 0.0f;
        int imax = 0, imin = 0;
        avsig(sample, ave, sig, imax, imin, static_cast<int>(sample.size()));
        means.push_back(ave);
        sigmas.push_back(sig);
        // b + 30 is the box's central pixel.
        centres.push_back(b + 30);
        outln(fmt::I(static_cast<long long>(means.size()), 3) + " box central pix: " + fmt::I(b + 30, 4) + "  ave:" +
              fmt::F(ave, 8, 2) + " sigma: " + fmt::F(sig, 7, 3));
    }
    const int n = static_cast<int>(means.size());
    // Run k covers boxes k to k+8, counted from 0, for k from 0 to n − 10.
    const int runs = n - kRun;
    // Too few boxes for one run of nine: box 1 stays as it was.
    if (runs < 1) {
        outln(" ++ too few boxes along the spectrum, aborted ++ ");
        return true;
    }
    outln("  total number of points checked: " + ff(n));
    float a = 0.0f, sg = 0.0f, mx = 0.0f, mn = 0.0f;
    avsigr(sigmas, a, sg, mx, mn, n);
    outln("  average sigma and sigma sigma: " + ff(a, sg));
    avsigr(means, a, sg, mx, mn, n);
    outln("  average average and sigma ave: " + ff(a, sg));
    std::vector<float> run_mean(static_cast<std::size_t>(runs)), run_sig(static_cast<std::size_t>(runs));
    for (int k = 0; k < runs; ++k) {
        // Each run keeps the mean and the scatter of its nine boxes' sigmas.
        avsigr(std::span<const float>(sigmas).subspan(static_cast<std::size_t>(k), kRun), run_mean[static_cast<std::size_t>(k)],
               run_sig[static_cast<std::size_t>(k)], mx, mn, kRun);
    }
    std::vector<int> order(static_cast<std::size_t>(runs)), rank_mean(static_cast<std::size_t>(runs)),
        rank_sig(static_cast<std::size_t>(runs));
    indexx(runs, run_mean, order);
    // order holds 1-based positions, so each run's rank is its place in the order indexx returns.
    for (int k = 0; k < runs; ++k) rank_mean[static_cast<std::size_t>(order[static_cast<std::size_t>(k)] - 1)] = k + 1;
    indexx(runs, run_sig, order);
    for (int k = 0; k < runs; ++k) rank_sig[static_cast<std::size_t>(order[static_cast<std::size_t>(k)] - 1)] = k + 1;
    int best = 0;
    long long best_sum = -1;
    for (int k = 0; k < runs; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        outln(fmt::I(k + 1, 4) + fmt::I(centres[u + 5], 6) + fmt::F(run_mean[u], 9, 3) + fmt::I(rank_mean[u], 5) +
              fmt::F(run_sig[u], 9, 3) + fmt::I(rank_sig[u], 5));
        // The run with the smallest sum of squared ranks wins, and a tie keeps the earlier run;
        // for example, ranks 2 and 3 (sum 13) beat ranks 1 and 4 (sum 17).
        const long long sum = static_cast<long long>(rank_mean[u]) * rank_mean[u] + static_cast<long long>(rank_sig[u]) * rank_sig[u];
        if (best_sum < 0 || sum < best_sum) {
            best_sum = sum;
            best = k;
        }
    }
    outln(" rank " + ff(std::sqrt(static_cast<float>(best_sum))) + " /" + ff(runs));
    // The chosen run's box k+5 (the runs and boxes counted from 1).
    const std::size_t chosen = static_cast<std::size_t>(best) + 5;
    const int c = centres[chosen];
    // c − 30..c + 31 is the same 62-pixel span the box was sampled over, since c = b + 30.
    const int bi1 = along_j ? i1 : c - 30, bi2 = along_j ? i2 : c + 31;
    const int bj1 = along_j ? c - 30 : j1, bj2 = along_j ? c + 31 : j2;
    box.ibox(1, 1) = bi1;
    box.ibox(2, 1) = bi2;
    box.ibox(3, 1) = bj1;
    box.ibox(4, 1) = bj2;
    // Only this one box remains defined.
    box.nbox = 1;
    outln("  --- Central ij " + fmt::I(along_j ? (i1 + i2) / 2 : c, 5) + fmt::I(along_j ? c : (j1 + j2) / 2, 5) + " ave/sig: " +
          fmt::F(means[chosen], 9, 3) + fmt::F(sigmas[chosen], 9, 3));
    outln(" box limits (i1,i2,j1,j2): " + fmt::I(bi1, 5) + fmt::I(bi2, 5) + fmt::I(bj1, 5) + fmt::I(bj2, 5));
    return true;
}

}  // namespace xov

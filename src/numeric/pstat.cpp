#include "numeric/pstat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/boxes.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/nodata.h"
#include "common/textfmt.h"
#include "common/inputs.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/satlevel.h"

namespace xov {

namespace {

const char* const kPartial = "   ///// limits out of bound, partial window used...";

// The clip control handed to mmm: its automatic clip factor, as the other
// sky routines use.
constexpr float kPstatKluge = 1.0f;

// The answers last given to the column and row questions (the defaults
// offered next time).
int last_column = 0;
int last_row = 0;

// Asks for a column or row number.  False at end of input.
bool ask_number(const char* prompt, int& last, int& n) {
    for (;;) {
        out(prompt);
        int v = last;
        const int st = read1i(v);
        if (st == kReadEof) return false;
        if (st == kReadError) continue;
        last = v;
        n = v;
        return true;
    }
}

struct Region {
    int i1, i2, j1, j2;  // inclusive, inside the picture
};

// Mean, sigma, largest and smallest value of the region's valued pixels
// (blank ones hold no value and take no part) in one pass, computed as
// avsig does (sums in double precision, the variance floored at 0.00001,
// sig left alone for a single pixel).  n is the count of valued pixels; with
// none, nothing else is set.
void region_average(const Pics& p, int f, const Region& r, float& ave, float& sig, int& imax, int& imin, int& n) {
    double s = 0.0;
    double ss = 0.0;
    std::int32_t mx = INT_MIN;
    std::int32_t mn = INT_MAX;
    long long blanks = 0;
    const int w = r.i2 - r.i1 + 1;
    for (int j = r.j1; j <= r.j2; ++j) {
        const std::int32_t* row = &p.ix(r.i1, j, f);
        for (int k = 0; k < w; ++k) {
            const std::int32_t v = row[k];
            if (is_blank(v)) {
                ++blanks;
                continue;
            }
            const double d = v;
            s += d;
            ss += d * d;
            mx = v > mx ? v : mx;
            mn = v < mn ? v : mn;
        }
    }
    n = static_cast<int>(static_cast<long long>(w) * (r.j2 - r.j1 + 1) - blanks);
    if (n == 0) return;
    const double mean = s / n;
    ave = static_cast<float>(mean);
    if (n > 1) {
        double var = (ss - s * mean) / (n - 1);
        if (var < 0.00001) var = 0.00001;
        sig = static_cast<float>(std::sqrt(var));
    }
    imax = mx;
    imin = mn;
}

// The part of n sorted pixels (none blank) that a sky is taken from:
// those above sky_cut left out.  Returns how many are kept.
int sky_part(const std::int32_t* v, int n) {
    if (n < kSkyCutFewest) return n;
    const auto at = [&](double q) { return static_cast<double>(v[static_cast<std::size_t>(q * (n - 1))]); };
    const double cut = sky_cut(at(0.05), at(0.10), at(0.25));
    return static_cast<int>(std::upper_bound(v, v + n, cut, [](double c, std::int32_t x) { return c < x; }) - v);
}

// The mode statistics of the region's valued pixels; full tells that the
// region held more than the pixels taken.  Returns the number of pixels
// taken (blank ones, and inside the pipeline those without data, are not);
// with none, the results are not set.
int region_mode(const Pics& p, int f, const Region& r, float& zmean, float& zmed, float& zmode, float& zsig, int& nz3,
                 bool& full, bool sky = false) {
    // Mode: the region's valued pixels row by row, at most 100,000, sorted
    // as integers (much faster than as reals) and handed to mmm as reals.
    // Blank pixels hold no value and take no part; inside the pipeline
    // neither do pixels without data.
    thread_local std::vector<std::int32_t> pixels(static_cast<std::size_t>(kPstatMaxModePixels));
    thread_local std::vector<float> sample(static_cast<std::size_t>(kPstatMaxModePixels));
    const int w = r.i2 - r.i1 + 1;
    int n = 0;
    full = false;
    const SkyPixels counted(f, p);
    thread_local std::vector<std::int32_t> line;
    if (line.size() < static_cast<std::size_t>(w)) line.resize(static_cast<std::size_t>(w));
    for (int j = r.j1; j <= r.j2 && !full; ++j) {
        const std::int32_t* row = &p.ix(r.i1, j, f);
        const int got = counted.gather(row, r.i1, r.i2, j, line.data());
        const int take = std::min(got, kPstatMaxModePixels - n);
        std::copy_n(line.begin(), take, pixels.begin() + n);
        n += take;
        // The window has more valued pixels when this row was cut short.
        if (take < got) full = true;
        // A window whose pixels fill the sample exactly with rows left
        // over has more only when those rows hold a valued pixel.
        if (!full && n == kPstatMaxModePixels)
            for (int jj = j + 1; jj <= r.j2 && !full; ++jj)
                full = counted.gather(&p.ix(r.i1, jj, f), r.i1, r.i2, jj, line.data()) > 0;
        if (n == kPstatMaxModePixels) break;
    }
    // Sorted as integers, much faster than as reals.  Whole numbers whose
    // sums stay below 2^53 are summed in 64 bits, exactly what mmm's own
    // sums in double precision give.
    sort_pixels(std::span<std::int32_t>(pixels.data(), static_cast<std::size_t>(n)));
    // Saturated pixels carry no level: a bleeding column or a star's core
    // would pull the mode towards them.  They stay out unless the region
    // holds nothing else.  When most of the region reaches the limit, the
    // frame's sky may lie above it (adusat set below the sky): the limit is
    // then the frame's own, or none where nothing gives it, so that the sky
    // is not taken from a handful of low pixels.
    std::int32_t limit = saturation_limit(f, p.adusat);
    const auto below = [&] { return static_cast<int>(std::lower_bound(pixels.begin(), pixels.begin() + n, limit) - pixels.begin()); };
    int unsaturated = below();
    if (2 * unsaturated < n) {
        limit = sky_saturation_limit(f, p.adusat);
        unsaturated = below();
    }
    if (unsaturated > 0) n = unsaturated;
    if (sky) n = sky_part(pixels.data(), n);
    if (n == 0) return 0;  // no valued pixel
    MmmSorted known;
    bool exact = false;
    if (n > 0) {
        const double big = std::max(std::fabs(static_cast<double>(pixels[0])),
                                    std::fabs(static_cast<double>(pixels[static_cast<std::size_t>(n - 1)])));
        exact = big * big * n < 9007199254740992.0;
    }
    if (exact) {
        std::int64_t s1 = 0, s2 = 0;
        for (int k = 0; k < n; ++k) {
            const std::int64_t v = pixels[static_cast<std::size_t>(k)];
            s1 += v;
            s2 += v * v;
        }
        known = MmmSorted{static_cast<double>(s1), static_cast<double>(s2)};
    }
    for (int k = 0; k < n; ++k) sample[static_cast<std::size_t>(k)] = static_cast<float>(pixels[static_cast<std::size_t>(k)]);
    int niter = 0;
    float zskew = 0, zrej = 0, onemean = 0;
    mmm(sample, n, nz3, zmean, zmed, zmode, zsig, zskew, zrej, niter, kPstatKluge, onemean, exact ? &known : nullptr);
    return n;
}

}  // namespace

float sorted_mode(std::span<float> sample, int n, const MmmSorted& sums, float& sig, int& npix) {
    int nz3 = 0, niter = 0;
    float zmean = 0, zmed = 0, zmode = 0, zsig = 0, zskew = 0, zrej = 0, onemean = 0;
    mmm(sample, n, nz3, zmean, zmed, zmode, zsig, zskew, zrej, niter, kPstatKluge, onemean, &sums);
    sig = zsig;
    npix = nz3;
    return zmode;
}

namespace {

bool statistics(int nfr, int kx1, int ky1, int kx2, int ky2, float& ave, float& sig, int& npix, int ipar, const Pics& p,
                bool sky) {
    const bool print = ipar >= 0;
    const int code = ipar < 0 ? -ipar : ipar;
    if (code > 9) return true;

    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    // The picture, limited to the frame it lies in.
    const int nii = std::min(pic.nii(nfr), p.nu);
    const int njj = std::min(pic.njj(nfr), p.nv);

    Region r{};
    bool line = true;  // a single row or column: its number leads the line
    int number = 0;
    bool cut = false;
    if (code <= 1) {
        int i1 = kx1, j1 = ky1, i2 = kx2, j2 = ky2;
        if (kx1 == 0) {
            if (box.nbox == 0) {
                i1 = nii / 2 - 15;
                i2 = i1 + 30;
                j1 = njj / 2 - 15;
                j2 = j1 + 30;
            } else {
                i1 = box.ibox(1, box.nbox);
                i2 = box.ibox(2, box.nbox);
                j1 = box.ibox(3, box.nbox);
                j2 = box.ibox(4, box.nbox);
            }
        }
        // A window that starts beyond the picture, or ends before it, or
        // whose last corner lies before its first, holds no pixel.
        if (i1 > nii || j1 > njj || i2 < 1 || j2 < 1 || i2 < i1 || j2 < j1) {
            outln(" *** WINDOW OUTSIDE OF PICTURE ***");
            return true;
        }
        // Cut at the picture's edges, the first row and column included.
        if (i2 > nii || j2 > njj || i1 < 1 || j1 < 1) {
            cut = true;
            i1 = std::max(i1, 1);
            j1 = std::max(j1, 1);
            i2 = std::min(i2, nii);
            j2 = std::min(j2, njj);
        }
        r = {i1, i2, j1, j2};
        line = i1 == i2 || j1 == j2;
        number = j1 == j2 ? j1 : i1;
    } else {
        const bool column = code == 2 || code == 3 || code == 6 || code == 7;
        int n = kx1;
        if (code <= 5) {
            const bool ok = column ? ask_number("   Enter column number (I): ", last_column, n)
                                   : ask_number("   Enter row number (J): ", last_row, n);
            if (!ok) return true;
        }
        const int top = column ? nii : njj;
        if (n < 1 || n > top) {
            cut = true;
            n = std::clamp(n, 1, top);
        }
        number = n;
        r = column ? Region{n, n, 1, njj} : Region{1, nii, n, n};
    }
    if (cut && print) outln(kPartial);

    const std::string lead = line ? " " + fmt::I(number, 4) : std::string();
    if (code % 2 == 0) {
        int imax = 0, imin = 0, n = 0;
        region_average(p, nfr, r, ave, sig, imax, imin, n);
        if (n == 0) {
            if (print) outln(kOnlyBlankPixels);
            return true;
        }
        npix = n;
        if (print) {
            const std::string vals = "# AVERAGE:" + fmt::F(ave, 10, 2) + "  SIGMA:" + fmt::F(sig, 9, 3) + "   MAX: " +
                                     fmt::I(imax, 6);
            if (line)
                outln(lead + vals + "  MIN: " + fmt::I(imin, 6));
            else
                outln("     " + vals.substr(2) + " MIN: " + fmt::I(imin, 6));
        }
        return true;
    }

    bool full = false;
    float zmean = 0, zmed = 0, zmode = 0, zsig = 0;
    int nz3 = 0;
    // A region without a pixel that holds data measures nothing.
    if (region_mode(p, nfr, r, zmean, zmed, zmode, zsig, nz3, full, sky) == 0) {
        if (print) outln(kOnlyBlankPixels);
        return true;
    }
    if (full && print) outln(" +++ WINDOW >100000 Pixels, partial window used");
    ave = zmode;
    sig = zsig;
    npix = nz3;
    if (print) {
        const std::string vals = ": MODE:" + fmt::F(zmode, 10, 3) + "  MED:" + fmt::F(zmed, 10, 3) + "  MEAN:" +
                                 fmt::F(zmean, 10, 3) + "  SIG:" + fmt::F(zsig, 9, 3) + fmt::I(nz3, 6);
        if (line)
            outln(" #" + fmt::I(number, 4) + vals);
        else
            outln("   " + vals.substr(2));
    }
    return true;
}

}  // namespace

double sky_cut(double p05, double p10, double p25) { return p10 + 6.5 * (p25 - p05) / 0.97 + 1.0; }

bool pstat(int nfr, int kx1, int ky1, int kx2, int ky2, float& ave, float& sig, int& npix, int ipar,
           const Pics& p) {
    return statistics(nfr, kx1, ky1, kx2, ky2, ave, sig, npix, ipar, p, false);
}

bool pstat_sky(int nfr, int i1, int j1, int i2, int j2, float& ave, float& sig, int& npix, int ipar, const Pics& p) {
    const int code = ipar < 0 ? -ipar : ipar;
    if (code != 1) return true;
    return statistics(nfr, std::max(i1, 1), std::max(j1, 1), i2, j2, ave, sig, npix, ipar, p, true);
}

float line_mode(const Pics& p, int f, int n, bool column) {
    const int nii = std::min(pic.nii(f), p.nu);
    const int njj = std::min(pic.njj(f), p.nv);
    if (nii <= 0 || njj <= 0) return 0.0f;
    n = std::clamp(n, 1, column ? nii : njj);
    const Region r = column ? Region{n, n, 1, njj} : Region{1, nii, n, n};
    float zmean = 0, zmed = 0, zmode = 0, zsig = 0;
    int nz3 = 0;
    bool full = false;
    region_mode(p, f, r, zmean, zmed, zmode, zsig, nz3, full);
    return zmode;
}

}  // namespace xov

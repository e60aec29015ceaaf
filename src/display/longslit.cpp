#include "display/longslit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <array>
#include <climits>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "display/cuts.h"

namespace xov {

namespace {

// The limits last answered, per routine and axis, offered as defaults.
std::array<SlitLimits, 2> last_sub{}, last_ext{};

// Sums of the valued pixels over the slit positions t1..t2 for every
// spectral pixel s1..s2, added into sum, and their count added into cnt
// (one entry per spectral pixel).  With the dispersion along I the slit
// positions are rows, added one after the other; along J each spectral
// pixel is a row and its slit positions lie side by side.
void slitsums(const Pics& p, int nfr, int ipar, int s1, int s2, int t1, int t2, std::vector<std::int64_t>& sum,
              std::vector<int>& cnt) {
    std::int64_t* acc = sum.data();
    int* c = cnt.data();
    const int ns = s2 - s1 + 1;
    if (ipar == 0) {
        for (int t = t1; t <= t2; ++t) {
            const std::int32_t* row = p.row(t, nfr).data() + (s1 - 1);
            for (int k = 0; k < ns; ++k) {
                const bool valued = !is_blank(row[k]);
                acc[k] += valued ? row[k] : 0;
                c[k] += valued;
            }
        }
    } else {
        for (int k = 0; k < ns; ++k) {
            const std::int32_t* row = p.row(s1 + k, nfr).data();
            std::int64_t a = 0;
            int n = 0;
            for (int t = t1 - 1; t < t2; ++t) {
                const bool valued = !is_blank(row[t]);
                a += valued ? row[t] : 0;
                n += valued;
            }
            acc[k] += a;
            c[k] += n;
        }
    }
}

// The sky of every spectral pixel s1..s2 from the slit positions of the
// two sky windows: their mean, leaving out blank pixels and those more
// than 5 noises from the windows' median (a star or a cosmic-ray hit in a
// window is not the sky; on a clean sky nothing is left out and this is
// the windows' plain mean).  The noise is taken from the median absolute
// deviation, at least 1 count.
void window_skies(const Pics& p, int nfr, int ipar, const SlitLimits& s, std::vector<double>& sky) {
    const int ns = s.isp2 - s.isp1 + 1;
    sky.assign(static_cast<std::size_t>(std::max(ns, 0)), 0.0);
    static std::vector<std::int32_t> v, dev;
    for (int k = 0; k < ns; ++k) {
        v.clear();
        const int sp = s.isp1 + k;
        for (const auto& [t1, t2] : {std::pair{s.isk1, s.isk2}, std::pair{s.isk3, s.isk4}})
            for (int t = t1; t <= t2; ++t) {
                const std::int32_t x = ipar == 0 ? p.ix(sp, t, nfr) : p.ix(t, sp, nfr);
                if (!is_blank(x)) v.push_back(x);
            }
        if (v.empty()) {
            sky[static_cast<std::size_t>(k)] = std::nan("");  // no valued sky pixel: no sky
            continue;
        }
        dev = v;
        const auto mid = dev.begin() + static_cast<std::ptrdiff_t>(dev.size() / 2);
        std::nth_element(dev.begin(), mid, dev.end());
        const double med = *mid;
        for (std::size_t m = 0; m < dev.size(); ++m) dev[m] = static_cast<std::int32_t>(std::min(std::fabs(v[m] - med), 2.0e9));
        std::nth_element(dev.begin(), mid, dev.end());
        const double cut = 5.0 * std::max(1.4826 * *mid, 1.0);
        double sum = 0.0;
        int n = 0;
        for (const std::int32_t x : v)
            if (std::fabs(x - med) <= cut) {
                sum += x;
                ++n;
            }
        sky[static_cast<std::size_t>(k)] = n > 0 ? sum / n : med;
    }
}

// The difference is kept inside the pixel values rather than wrapped (a
// value never becomes the blank marker); a blank pixel stays blank.
std::int32_t minus(std::int32_t v, int d) {
    if (is_blank(v)) return v;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(v) - d, kLowestInt, INT32_MAX));
}

// Work sums and skies of the spectral pixels, kept for reuse between
// commands.
std::vector<std::int64_t> objsum;
std::vector<int> objcnt;
std::vector<double> skymean;
std::vector<int> skyint;

// Asks for one pair with the current values in two fields of 5; a pair
// outside 1..n or in the wrong order is refused like an input error, with
// what is wanted, and the current values stay offered.  A pair offered
// that does not lie in 1..n (nothing answered yet, or an answer for a
// larger picture) is replaced by the usable pair (lo, hi) first.
int askpair(const std::string& q, int& a, int& b, int n, int lo, int hi) {
    if (!(a >= 1 && a <= b && b <= n)) {
        a = lo;
        b = hi;
    }
    out(q + fmt::I(a, 5) + fmt::I(b, 5) + "]: ");
    int x = a, y = b;
    const int st = read2i(x, y);
    if (st != kReadDone) return st;
    if (x < 1 || y > n || x > y) {
        outln(" **** ILLEGAL ENTRY **** try again");
        outln("  *** two limits from 1 to" + fmt::I(n, 5) + " wanted, the first not above the second");
        answer_refused();
        return kReadError;
    }
    a = x;
    b = y;
    return kReadDone;
}

// Usable windows along a slit of n pixels: the object in the middle fifth,
// the sky in the fifths at either end.
struct SlitWindows {
    int q, mid;
    explicit SlitWindows(int n) : q(std::max(1, n / 5)), mid((n + 1) / 2) {}
    int obj1() const { return std::max(1, mid - q / 2); }
    int obj2() const { return mid + q / 2; }
    int sky1() const { return 1; }
    int sky2() const { return q; }
    int sky3(int n) const { return n - q + 1; }
};

// Asks for the pair until it is given; false at an end of input.
bool askpair_until(const std::string& q, int& a, int& b, int n, int lo, int hi) {
    for (;;) {
        const int st = askpair(q, a, b, n, lo, hi);
        if (st == kReadEof) return false;
        if (st == kReadDone) return true;
    }
}

// The second sky window and the spectral limits (the whole extent offered
// first), asked again from the sky window after an error at either.  False
// at an end of input.
bool ask_sky2_spectral(const std::string& letter, SlitLimits& s, int nslit, int nspec) {
    const SlitWindows w(nslit);
    for (;;) {
        int st = askpair("  Enter second " + letter + " sky pixel limits [", s.isk3, s.isk4, nslit, w.sky3(nslit), nslit);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        st = askpair("  Enter " + letter + " spectral pixel limits [", s.isp1, s.isp2, nspec, 1, nspec);
        if (st == kReadEof) return false;
        if (st == kReadDone) return true;
    }
}

// Picture extents along the slit and along the dispersion.
int slit_extent(int nfr, int ipar) { return ipar == 0 ? pic.njj(nfr) : pic.nii(nfr); }
int spec_extent(int nfr, int ipar) { return ipar == 0 ? pic.nii(nfr) : pic.njj(nfr); }

}  // namespace

void skysubtract(const Pics& p, int nfr, int ipar, const SlitLimits& s) {
    const int ns = s.isp2 - s.isp1 + 1;
    if (ns <= 0) return;
    window_skies(p, nfr, ipar, s, skymean);
    skyint.resize(static_cast<std::size_t>(ns));
    for (int k = 0; k < ns; ++k) {
        // A spectral pixel whose sky windows hold no valued pixel has no
        // sky: nothing is taken from it.
        const double m = skymean[static_cast<std::size_t>(k)];
        const int isky = std::isnan(m) ? 0 : nint(m);
        skyint[static_cast<std::size_t>(k)] = isky;
        outln(ff(k + 1, s.isp1 + k, isky));
    }
    // Every slit position from the first sky window to the second loses
    // its spectral pixel's sky.
    const int* sky = skyint.data();
    if (ipar == 0) {
        for (int t = s.isk1; t <= s.isk4; ++t) {
            std::int32_t* row = p.row(t, nfr).data() + (s.isp1 - 1);
            for (int k = 0; k < ns; ++k) row[k] = minus(row[k], sky[k]);
        }
    } else {
        for (int k = 0; k < ns; ++k) {
            std::int32_t* row = p.row(s.isp1 + k, nfr).data();
            for (int t = s.isk1 - 1; t < s.isk4; ++t) row[t] = minus(row[t], sky[k]);
        }
    }
    pic.nfl(6, nfr) = 1;
}

void extractspec(const Pics& p, int nfr, int ipar, const SlitLimits& s, std::vector<float>& spec) {
    const double width = s.iob2 - s.iob1 + 1;
    const int ns = std::max(s.isp2 - s.isp1 + 1, 0);
    objsum.assign(static_cast<std::size_t>(ns), 0);
    objcnt.assign(static_cast<std::size_t>(ns), 0);
    spec.resize(static_cast<std::size_t>(ns));
    if (ns == 0) return;
    slitsums(p, nfr, ipar, s.isp1, s.isp2, s.iob1, s.iob2, objsum, objcnt);
    window_skies(p, nfr, ipar, s, skymean);
    // The object's blank pixels count as the mean of its valued ones at
    // that spectral pixel; a point with no valued object or sky pixel has
    // no value (NaN).
    for (std::size_t k = 0; k < spec.size(); ++k) {
        const double sum = objcnt[k] == width ? static_cast<double>(objsum[k])
                                              : static_cast<double>(objsum[k]) * width / std::max(objcnt[k], 1);
        spec[k] = objcnt[k] > 0 && !std::isnan(skymean[k]) ? static_cast<float>(sum - width * skymean[k])
                                                             : std::numeric_limits<float>::quiet_NaN();
    }
}

bool spskysub(int nfr, int ipar, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const std::string letter = ipar == 0 ? "J" : "I";
    const int nslit = slit_extent(nfr, ipar), nspec = spec_extent(nfr, ipar);
    SlitLimits& s = last_sub[ipar == 0 ? 0 : 1];
    const SlitWindows w(nslit);
    if (!askpair_until("  Enter first " + letter + " sky pixel limits [", s.isk1, s.isk2, nslit, w.sky1(), w.sky2())) return true;
    if (!ask_sky2_spectral(letter, s, nslit, nspec)) return true;
    skysubtract(p, nfr, ipar, s);
    return true;
}

bool specext(int nfr, int ipar, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const std::string letter = ipar == 0 ? "J" : "I";
    const int nslit = slit_extent(nfr, ipar), nspec = spec_extent(nfr, ipar);
    SlitLimits& s = last_ext[ipar == 0 ? 0 : 1];
    const SlitWindows w(nslit);
    if (!askpair_until("  Enter " + letter + " object pixel limits [", s.iob1, s.iob2, nslit, w.obj1(), w.obj2())) return true;
    if (!askpair_until("  Enter first" + letter + " sky pixel limits [", s.isk1, s.isk2, nslit, w.sky1(), w.sky2())) return true;
    if (!ask_sky2_spectral(letter, s, nslit, nspec)) return true;
    static std::vector<float> spec, absc;
    extractspec(p, nfr, ipar, s, spec);
    absc.clear();
    float lo = 10000.0f, hi = -10000.0f;
    for (int sp = s.isp1; sp <= s.isp2; ++sp) absc.push_back(static_cast<float>(sp));
    drop_nopoints(spec, absc);
    if (spec.empty()) {
        outln(kOnlyBlankPixels);
        return true;
    }
    for (float v : spec) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    std::string device = plotdev.splot;
    graphcut(device, plotdev.ipinit, s.isp1, s.isp2, lo, hi, static_cast<int>(spec.size()), spec, absc, ipar);
    return true;
}

}  // namespace xov

#include "display/cuts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "display/pgcursor.h"
#include "display/pgdevice.h"
#include "numeric/segments.h"

namespace xov {

namespace {

constexpr const char* kIllegal = " **** ILLEGAL ENTRY **** try again";
constexpr int kMaxCut = 1000;

// The profile and its abscissae, kept for reuse between commands.
std::vector<float> prof, absc;

// The answers last given, offered as defaults.
std::array<int, 2> band_rows{}, band_cols{};
std::array<int, 2> nass_neg{}, nass_pos{};
std::array<int, 2> pt1{}, pt2{};

std::string two(int a, int b, int w) { return fmt::I(a, w) + fmt::I(b, w); }

// The abscissae 1..n.
void count_abscissae(int n) {
    absc.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) absc[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
}

void minmax(std::span<const float> y, float& lo, float& hi) {
    for (float v : y) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// The band offered: the last one accepted when it lies in 1..extent, else
// (lo, hi).
void offer_band(std::array<int, 2>& last, int extent, int lo, int hi) {
    if (!(last[0] >= 1 && last[0] <= last[1] && last[1] <= extent)) last = {lo, hi};
}

// A band refused: the refusal line and one that says what is wanted.
void refuse_band(int extent) {
    outln(kIllegal);
    outln("  *** limits from 1 to" + fmt::I(extent, 5) + " wanted");
}

// A point inside the picture of frame nfr.
bool inside(int i, int j, int nfr) { return i >= 1 && j >= 1 && i <= pic.nii(nfr) && j <= pic.njj(nfr); }

std::string title(int k1, int k2, int ipar) {
    switch (ipar) {
        case kCutColumns: return "Column(s) " + ntocha4(k1) + " to " + ntocha4(k2);
        case kCutPoints: return "cut from pt. " + ntocha4(k1) + " " + ntocha4(k2);
        default: return "Row(s) " + ntocha4(k1) + " to " + ntocha4(k2);
    }
}

// A window of no width cannot be drawn: it is widened by 1 on each side.
void widen(float& lo, float& hi) {
    if (lo != hi) return;
    lo -= 1.0f;
    hi += 1.0f;
}

// Sums of the valued pixels of the rows ka..kb of frame nfr, one per
// column, and how many there are: the rows are added in row order.
std::vector<std::int64_t> sum1, sum2;
std::vector<int> cnt1, cnt2;
void rowsums(const Pics& p, int nfr, int ka, int kb, std::vector<std::int64_t>& sum, std::vector<int>& cnt) {
    const int ni = pic.nii(nfr);
    sum.assign(static_cast<std::size_t>(ni), 0);
    cnt.assign(static_cast<std::size_t>(ni), 0);
    std::int64_t* s = sum.data();
    int* c = cnt.data();
    for (int j = ka; j <= kb; ++j) {
        const std::int32_t* row = p.row(j, nfr).data();
        for (int i = 0; i < ni; ++i) {
            const bool valued = !is_blank(row[i]);
            s[i] += valued ? row[i] : 0;
            c[i] += valued;
        }
    }
}

// Draws the profile as a line broken where points are missing: a gap in
// the abscissae (a step other than 1) is left open.
void draw_runs(std::span<const float> p, std::span<const float> x) {
    std::size_t a = 0;
    for (std::size_t k = 1; k <= p.size(); ++k) {
        if (k < p.size() && std::fabs(std::fabs(p[k] - p[k - 1]) - 1.0f) < 0.5f) continue;
        pgline(p.subspan(a, k - a), x.subspan(a, k - a));
        a = k;
    }
}

// Whether the bilinear sample k of the cut from (i1, j1) towards (i2, j2)
// takes a blank pixel with a weight other than 0: the steps and the
// neighbours are those of the sampler of the cut (mkline), a neighbour
// beyond the picture's edge being the nearest pixel inside.
std::vector<char> blank_samples(const Pics& p, int nfr, int i1, int j1, int i2, int j2, int npt) {
    std::vector<char> out(static_cast<std::size_t>(std::max(npt, 0)), 0);
    const long long dx = static_cast<long long>(i2) - i1, dy = static_cast<long long>(j2) - j1;
    const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if (length == 0.0f) return out;
    const float di = static_cast<float>(dx) / length, dj = static_cast<float>(dy) / length;
    const int ilast = std::min(pic.nii(nfr), p.nu), jlast = std::min(pic.njj(nfr), p.nv);
    const auto blank = [&](int i, int j) { return is_blank(p.ix(std::clamp(i, 1, ilast), std::clamp(j, 1, jlast), nfr)); };
    float x = static_cast<float>(i1), y = static_cast<float>(j1);
    for (int k = 0; k < npt; ++k) {
        x += di;
        y += dj;
        const int a = nint(x), b = nint(y);
        const float fx = x - static_cast<float>(a), fy = y - static_cast<float>(b);
        const int a1 = fx >= 0.0f ? a + 1 : a - 1, b1 = fy >= 0.0f ? b + 1 : b - 1;
        const bool u = fx != 0.0f, w = fy != 0.0f;
        out[static_cast<std::size_t>(k)] = blank(a, b) || (u && blank(a1, b)) || (w && blank(a, b1)) || (u && w && blank(a1, b1));
    }
    return out;
}

constexpr float kNoPoint = std::numeric_limits<float>::quiet_NaN();

}  // namespace

void drop_nopoints(std::vector<float>& y, std::vector<float>& x) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        if (std::isnan(y[k])) continue;
        y[n] = y[k];
        x[n] = x[k];
        ++n;
    }
    y.resize(n);
    x.resize(n);
}

bool clipband(int& a, int& b, int n) {
    if (a > b) std::swap(a, b);
    if (b < 1 || a > n) return false;
    a = std::max(a, 1);
    b = std::min(b, n);
    return true;
}

void bandprof(const Pics& p, int nfr, int ka, int kb, int ipar, std::vector<float>& y) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    // Each point is the mean of its valued pixels; a point whose pixels
    // are all blank has no value (NaN).
    if (ipar == kCutRows) {
        rowsums(p, nfr, ka, kb, sum1, cnt1);
        y.resize(static_cast<std::size_t>(ni));
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = cnt1[i] > 0 ? static_cast<float>(static_cast<double>(sum1[i]) / cnt1[i]) : kNoPoint;
    } else {
        y.resize(static_cast<std::size_t>(nj));
        for (int j = 1; j <= nj; ++j) {
            const std::int32_t* row = p.row(j, nfr).data();
            std::int64_t s = 0;
            int n = 0;
            for (int i = ka - 1; i < kb; ++i) {
                const bool valued = !is_blank(row[i]);
                s += valued ? row[i] : 0;
                n += valued;
            }
            y[static_cast<std::size_t>(j - 1)] = n > 0 ? static_cast<float>(static_cast<double>(s) / n) : kNoPoint;
        }
    }
}

void graphcut(std::string& device, int& ipinit, int k1, int k2, float rmin1, float rmax1, int nn, std::span<const float> x,
              std::span<const float> p, int ipar) {
    if (openpg(device, ipinit) != 0) return;
    nn = std::clamp(nn, 0, static_cast<int>(std::min(x.size(), p.size())));
    x = x.first(static_cast<std::size_t>(nn));
    p = p.first(static_cast<std::size_t>(nn));
    // The x range runs from the first to the last abscissa, so that a
    // spectrum that starts further on is drawn where it lies.
    float x0 = nn > 0 ? p.front() : 1.0f, x1 = nn > 0 ? p.back() : 1.0f;
    widen(x0, x1);
    const float y0 = 100.0f * static_cast<float>(trunc_int(rmin1 / 100.0f));
    const float y1 = 100.0f * static_cast<float>(trunc_int(rmax1 / 100.0f) + 1);
    float xmin = x0, xmax = x1, ymin = y0, ymax = y1;
    float cx = (xmin + xmax) / 2.0f, cy = (ymin + ymax) / 2.0f;
    const std::string top = title(k1, k2, ipar);
    for (;;) {
        pgenv(xmin, xmax, ymin, ymax, 0, 0);
        pglab(" pixel", "ADU", top);
        draw_runs(p, x);
        int code = kCurPosition;
        for (;;) {
            code = itacurb(xmin, xmax, ymin, ymax, cx, cy, p, x, device, ipinit);
            if (code != kCurPosition) break;
            outln(ff(cx, cy));
        }
        if (code == kCurLeave) {
            if (!keptscreen(device)) closepg(ipinit);
            return;
        }
        if (code == kCurOriginal) {
            xmin = x0;
            xmax = x1;
            ymin = y0;
            ymax = y1;
        } else if (code != kCurReplot && code != kCurNewDevice && code != kCurOverplot) {
            return;  // line/point switch and special command: the plot ends, the device stays open
        }
    }
}

bool cscut(int nfr, int ka, int kb, std::string_view str1, std::string_view str2, int ipar, int igraph, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (igraph == 1) {
        outln("  ...Cross-sectional plot:");
        outln(std::string("   [enter command m") + " (while in graphic mode) for cursor command menu]");
    }
    const bool rows = ipar == kCutRows;
    std::array<int, 2>& last = rows ? band_rows : band_cols;
    // A band of rows runs along J, one of columns along I.
    const int extent = rows ? pic.njj(nfr) : pic.nii(nfr);
    bool ask = ka == 0 && kb == 0;
    for (;;) {
        if (ask) {
            const std::string q = rows ? "   Enter limits of rows to be averaged (deflt:" : "   Enter limits of columns to be averaged (deflt:";
            // Nothing answered yet, or a band off this picture: the whole
            // extent is offered.
            offer_band(last, extent, 1, extent);
            ka = last[0];
            kb = last[1];
            if (!ask2i(q + two(ka, kb, 4) + "): ", ka, kb)) return true;
        }
        ask = true;
        if (ka <= 0 && kb <= 0) {
            refuse_band(extent);
            continue;
        }
        if (ka == 0) ka = kb;
        if (kb == 0) kb = ka;
        if (!clipband(ka, kb, extent)) {
            refuse_band(extent);
            continue;
        }
        last = {ka, kb};
        break;
    }
    bandprof(p, nfr, ka, kb, ipar, prof);
    count_abscissae(static_cast<int>(prof.size()));
    drop_nopoints(prof, absc);
    const int nn = static_cast<int>(prof.size());
    if (nn == 0) {
        outln(kOnlyBlankPixels);
        return true;
    }
    if (igraph != 0) {
        float lo = 40000.0f, hi = 0.0f;
        minmax(prof, lo, hi);
        float v = 0.0f;
        const bool number = isblank_text(str1) || read_real(trimr(str1), v);
        std::string device(number ? str2 : str1);
        if (isblank_text(device)) device = plotdev.splot;
        graphcut(device, plotdev.ipinit, ka, kb, lo, hi, nn, prof, absc, ipar);
        return true;
    }
    outln(ff("  MAX SIZE =", nn));
    for (;;) {
        int l = 0, r = 0;
        outln("  ENTER LEFT AND RIGHT LIMITS, 0 0 TO STOP");
        const int st = read2i(l, r);
        if (st == kReadEof) return true;
        if (st == kReadDone && l == 0 && r == 0) break;
    }
    std::string yn = " ";
    for (;;) {
        outln(" DO you want PLXY printer plot? y/n");
        const int st = readstr(1, yn);
        if (st != kReadError) break;
    }
    return true;
}

bool nodshuf(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const int nj = pic.njj(nfr), ni = pic.nii(nfr);
    // Offered: the last bands accepted, else the lower and the upper half.
    const auto band = [&](const char* q, std::array<int, 2>& last, int lo, int hi) {
        offer_band(last, nj, lo, hi);
        for (;;) {
            int a = last[0], b = last[1];
            if (!ask2i(std::string(q) + two(a, b, 5) + "]: ", a, b)) return false;
            if (a > 0 && b > 0 && clipband(a, b, nj)) {
                last = {a, b};
                return true;
            }
            refuse_band(nj);
        }
    };
    if (!band("   Enter limits in y for negative spectrum [", nass_neg, 1, std::max(1, nj / 2))) return true;
    if (!band("   Enter limits in y for positive spectrum [", nass_pos, std::min(nj, nj / 2 + 1), nj)) return true;
    rowsums(p, nfr, nass_neg[0], nass_neg[1], sum1, cnt1);
    rowsums(p, nfr, nass_pos[0], nass_pos[1], sum2, cnt2);
    const int nneg = nass_neg[1] - nass_neg[0] + 1, npos = nass_pos[1] - nass_pos[0] + 1;
    const double n = nneg + npos;
    prof.resize(static_cast<std::size_t>(ni));
    // Each band's sum is its valued pixels' mean times its rows, so that a
    // blank pixel counts as the band's mean there, not as a value; a column
    // with no valued pixel in either band has no point.
    for (std::size_t i = 0; i < prof.size(); ++i) {
        if (cnt1[i] == 0 || cnt2[i] == 0) {
            prof[i] = kNoPoint;
            continue;
        }
        const double neg = cnt1[i] == nneg ? static_cast<double>(sum1[i]) : static_cast<double>(sum1[i]) * nneg / cnt1[i];
        const double pos = cnt2[i] == npos ? static_cast<double>(sum2[i]) : static_cast<double>(sum2[i]) * npos / cnt2[i];
        prof[i] = static_cast<float>(cnt1[i] == nneg && cnt2[i] == npos ? static_cast<double>(sum2[i] - sum1[i]) / n : (pos - neg) / n);
    }
    count_abscissae(ni);
    drop_nopoints(prof, absc);
    if (prof.empty()) {
        outln(kOnlyBlankPixels);
        return true;
    }
    float lo = 100000.0f, hi = -100000.0f;
    minmax(prof, lo, hi);
    std::string device = plotdev.splot;
    graphcut(device, plotdev.ipinit, nass_neg[0], nass_neg[1], lo, hi, static_cast<int>(prof.size()), prof, absc, kCutRows);
    return true;
}

bool p2ptcut(std::array<int, 5> nfra, const Pics& p) {
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    // Offered: the points last accepted when they lie in this picture,
    // else the ends of its middle row (no more than 1000 pixels apart).
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    const auto refuse = [&] {
        outln(kIllegal);
        outln("  *** the point must lie in the picture: I 1 to" + fmt::I(ni, 5) + ", J 1 to" + fmt::I(nj, 5));
    };
    const auto point = [&](const char* q, std::array<int, 2>& pt, int gi, int gj, bool given, int di) {
        if (given) {
            if (inside(gi, gj, nfr)) {
                pt = {gi, gj};
                return true;
            }
            refuse();
        }
        if (!inside(pt[0], pt[1], nfr)) pt = {di, (nj + 1) / 2};
        for (;;) {
            int a = pt[0], b = pt[1];
            if (!ask2i(std::string(q) + two(a, b, 4) + "):", a, b)) return false;
            if (inside(a, b, nfr)) {
                pt = {a, b};
                return true;
            }
            refuse();
        }
    };
    bool given1 = nfra[1] > 0 && nfra[2] > 0, given2 = nfra[3] > 0 && nfra[4] > 0;
    for (;;) {
        if (!point("  Enter 1st point (2 int., default:", pt1, nfra[1], nfra[2], given1, 1)) return true;
        if (!point("  Enter 2nd point (2 int., default:", pt2, nfra[3], nfra[4], given2, std::min(ni, 1001))) return true;
        const long long di = pt2[0] - pt1[0], dj = pt2[1] - pt1[1];
        if (di * di + dj * dj < 1'000'001) break;
        outln(" ++++ DISTANCE BETWEEN POINTS > 1000, TRY AGAIN ");
        given1 = given2 = false;
    }
    prof.assign(kMaxCut, 0.0f);
    int npt = 0;
    mkline(pt1[0], pt1[1], pt2[0], pt2[1], npt, kMaxCut, prof, pic.nii(nfr), pic.njj(nfr), p.frame(nfr), p.nu, p.nv);
    // Two equal points: the sampler has said so, and there is nothing to plot.
    if (npt <= 0) return true;
    prof.resize(static_cast<std::size_t>(npt));
    // A sample that takes a blank pixel has no value.
    const std::vector<char> blank = blank_samples(p, nfr, pt1[0], pt1[1], pt2[0], pt2[1], npt);
    for (int k = 0; k < npt; ++k)
        if (blank[static_cast<std::size_t>(k)]) prof[static_cast<std::size_t>(k)] = kNoPoint;
    count_abscissae(npt);
    drop_nopoints(prof, absc);
    npt = static_cast<int>(prof.size());
    if (npt == 0) {
        outln(kOnlyBlankPixels);
        return true;
    }
    float lo = prof.front(), hi = lo;
    minmax(prof, lo, hi);
    std::string device = plotdev.splot;
    graphcut(device, plotdev.ipinit, pt1[0], pt1[1], lo, hi, npt, prof, absc, kCutPoints);
    return true;
}

}  // namespace xov

// Pixels without a value through the geometric transforms, the smoothing
// and median filters and the flattenings of the real program: the real
// M51 frame with a blank block and a blank column, and a made sky with a
// star, a blank block, a blank corner pixel and a blank stretch of its
// last row, each read with "rdis", changed by one command, written with
// "wdis" and read back.  A whole-pixel move carries the blanks along; an
// interpolated pixel with a blank among its inputs is blank (for the sinc
// shift, among the inputs it lies between; its other taps take the valued
// pixels, the weights normalised afresh); a window
// filter takes its valued pixels only; a flattening leaves blanks blank;
// and every other pixel is what the same command gives on the frame
// without blanks (or, next to the blanks, what its valued pixels give).
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov_many;
using xovtest::TempDir;
using xovtest::XovJob;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A picture as doubles, NaN where it has no value; pixels from (1, 1).
struct Grid {
    int ni = 0, nj = 0;
    std::vector<double> v;
    Grid() = default;
    Grid(int w, int h, double fill = 0.0) : ni(w), nj(h), v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
    bool inside(int i, int j) const { return i >= 1 && i <= ni && j >= 1 && j <= nj; }
    double& at(int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    double at(int i, int j) const {
        return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)];
    }
    bool blank(int i, int j) const { return std::isnan(at(i, j)); }
    // The nearest pixel inside the picture.
    double near(int i, int j) const { return at(std::clamp(i, 1, ni), std::clamp(j, 1, nj)); }
};

// A written picture read back: NaN, or the lowest 32-bit value where a
// writer does not mark blank pixels, is no value.
Grid read_back(const std::string& path) {
    const xovtest::RealPicture r = xovtest::read_fits_real(path);
    Grid g(static_cast<int>(r.n1), static_cast<int>(r.n2));
    for (std::size_t k = 0; k < g.v.size() && k < r.v.size(); ++k) g.v[k] = r.v[k] == -2147483648.0 ? kNaN : r.v[k];
    if (r.status != 0) g = Grid();
    return g;
}

// Half away from zero.
double nint(double x) { return x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }

// The (n + 1) / 2-th smallest value, NaN for none.
double lower_median(std::vector<double> w) {
    if (w.empty()) return kNaN;
    std::sort(w.begin(), w.end());
    return w[(w.size() + 1) / 2 - 1];
}

// What a case's command must give: from the picture with blanks (in), the
// same picture without them (plain) and the command's result on it
// (plain_out).
using Expect = std::function<Grid(const Grid& in, const Grid& plain, const Grid& plain_out)>;

struct Case {
    std::string name;
    std::string script;  // %IN%: the picture under test, %PLAIN%: the one without blanks
    int frame;           // the frame written
    Expect expect;
    double tol = 0.0;    // the largest relative difference allowed from the expected value
    bool real_only = false;
    // The pixels held to the tolerance (none given: all); the others must
    // be exact.
    std::function<bool(const Grid& in, int i, int j)> loose{};
    // The tolerance on the real frame, where it differs: its sky of about
    // 50 counts is whole counts, so a median level moves by a count or two
    // when a blank pixel leaves its window, and a flattening multiplies
    // that by the ratio of the galaxy's level to the sky's.
    double real_tol = -1.0;
};

// Whether row j of the picture holds a blank pixel: a flattening along
// rows takes such a row's level from fewer pixels.
bool row_with_blank(const Grid& in, int, int j) {
    for (int i = 1; i <= in.ni; ++i)
        if (in.blank(i, j)) return true;
    return false;
}

// A whole-pixel move: out(i, j) = in(from(i, j)), 0 from outside.
Expect moved(std::function<std::pair<int, int>(int, int, const Grid&)> from, bool turned = false) {
    return [from, turned](const Grid& in, const Grid&, const Grid&) {
        Grid out(turned ? in.nj : in.ni, turned ? in.ni : in.nj);
        for (int j = 1; j <= out.nj; ++j)
            for (int i = 1; i <= out.ni; ++i) {
                const auto [a, b] = from(i, j, in);
                out.at(i, j) = in.inside(a, b) ? in.at(a, b) : 0.0;
            }
        return out;
    };
}

// An interpolation: out(i, j) is blank where a pixel it is made from is
// blank, else what the frame without blanks gives.  inputs(i, j) lists the
// pixels (i, j) is made from, with a weight above 0; none: a pixel made
// from outside the picture.
Expect interpolated(std::function<std::vector<std::pair<int, int>>(int, int, const Grid&)> inputs) {
    return [inputs](const Grid& in, const Grid&, const Grid& plain_out) {
        Grid out = plain_out;
        for (int j = 1; j <= out.nj; ++j)
            for (int i = 1; i <= out.ni; ++i)
                for (const auto& [a, b] : inputs(i, j, in))
                    if (in.inside(a, b) && in.blank(a, b)) out.at(i, j) = kNaN;
        return out;
    };
}

// The bilinear inputs of a source position (x, y): the pixels below and,
// where the fraction is above 0, above it.
std::vector<std::pair<int, int>> bilinear(double x, double y) {
    const int ip = static_cast<int>(std::floor(x)), jp = static_cast<int>(std::floor(y));
    std::vector<std::pair<int, int>> r = {{ip, jp}};
    const bool fx = x > ip, fy = y > jp;
    if (fx) r.push_back({ip + 1, jp});
    if (fy) r.push_back({ip, jp + 1});
    if (fx && fy) r.push_back({ip + 1, jp + 1});
    return r;
}

// A window filter over (2 hi + 1) x (2 hj + 1) pixels, clipped to the
// picture or taking the nearest pixel beyond it, of the valued pixels
// only; a blank pixel stays blank.
Expect windowed(int hi, int hj, bool clip, std::function<double(const std::vector<double>&, const std::vector<int>&)> of,
                int out_ni = 0, int out_nj = 0) {
    return [=](const Grid& in, const Grid&, const Grid&) {
        Grid out(out_ni > 0 ? out_ni : in.ni, out_nj > 0 ? out_nj : in.nj);
        std::vector<double> w;
        std::vector<int> place;  // the window place (dx + hi) + (dy + hj) * (2 hi + 1) of each value
        for (int j = 1; j <= out.nj; ++j)
            for (int i = 1; i <= out.ni; ++i) {
                if (in.blank(i, j)) {
                    out.at(i, j) = kNaN;
                    continue;
                }
                w.clear();
                place.clear();
                for (int dy = -hj; dy <= hj; ++dy)
                    for (int dx = -hi; dx <= hi; ++dx) {
                        if (clip && !in.inside(i + dx, j + dy)) continue;
                        const double v = in.near(i + dx, j + dy);
                        if (std::isnan(v)) continue;
                        w.push_back(v);
                        place.push_back((dx + hi) + (dy + hj) * (2 * hi + 1));
                    }
                out.at(i, j) = of(w, place);
            }
        return out;
    };
}

// The smoothing mean: the sum over the count in single precision,
// truncated toward zero.
double window_mean(const std::vector<double>& w, const std::vector<int>&) {
    double s = 0.0;
    for (double v : w) s += v;
    return std::trunc(static_cast<double>(static_cast<float>(s) / static_cast<float>(w.size())));
}

// The tapered kernel of side n: weights 1 / (1 + distance), their float
// sum normalising them, then renormalised over the valued pixels; the
// border of n / 2 keeps its pixels.
Expect tapered(int n) {
    const int h = n / 2;
    std::vector<float> wt(static_cast<std::size_t>(n * n));
    float sum = 0.0f;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            const float da = static_cast<float>(h - a), db = static_cast<float>(h - b);
            wt[static_cast<std::size_t>(b * n + a)] = 1.0f / (1.0f + std::sqrt(da * da + db * db));
            sum += wt[static_cast<std::size_t>(b * n + a)];
        }
    for (float& v : wt) v /= sum;
    const Expect inner = windowed(h, h, false, [wt](const std::vector<double>& w, const std::vector<int>& place) {
        float acc = 0.0f, ws = 0.0f;
        for (std::size_t k = 0; k < w.size(); ++k) {
            acc += wt[static_cast<std::size_t>(place[k])] * static_cast<float>(w[k]);
            ws += wt[static_cast<std::size_t>(place[k])];
        }
        return nint(w.size() == wt.size() ? acc : acc / ws);
    });
    return [inner, h](const Grid& in, const Grid& plain, const Grid& plain_out) {
        Grid out = inner(in, plain, plain_out);
        for (int j = 1; j <= in.nj; ++j)
            for (int i = 1; i <= in.ni; ++i)
                if (i <= h || j <= h || i > in.ni - h || j > in.nj - h) out.at(i, j) = in.at(i, j);
        return out;
    };
}

// A flattening: the blank pixels stay blank and no other turns blank; the
// values are compared with the frame without blanks within the case's
// tolerance.
Expect flattened() {
    return [](const Grid& in, const Grid&, const Grid& plain_out) {
        Grid out = plain_out;
        for (std::size_t k = 0; k < out.v.size(); ++k)
            if (std::isnan(in.v[k])) out.v[k] = kNaN;
        return out;
    };
}

// The pixels the map of "rppi" flags: a patch across the block's edge and
// a stretch of the blank column (on the real frame).
bool flagged(int i, int j) { return (i >= 280 && i <= 320 && j >= 330 && j <= 360) || (i == 100 && j >= 10 && j <= 20); }

// The pixels of the sinc shift that read a blank pixel through any tap:
// the I pass reads columns i - is2 + ish + 1 .. + l - 1 of each row, the J
// pass rows j - is2 + ish + 1 .. + l - 1 of the I pass's result (l taps,
// is2 = (l + 2) / 2, ish the whole part of the negated shift).  With
// `lobe` only the taps the new pixel lies between count (the old pixels
// at the floor and the ceiling of its place before the shift, i - sx and
// j - sy): those a value cannot be had without.  NaN marks them.
Grid sinc_reach(const Grid& in, double sx, double sy, bool lobe) {
    const int l = 45, is2 = (l + 2) / 2;
    const int ishi = static_cast<int>(nint(-sx)), ishj = static_cast<int>(nint(-sy));
    const auto taps = [&](int p, double s, int ish, std::vector<int>& q) {
        q.clear();
        if (lobe) {
            const double at = p - s;
            q.push_back(static_cast<int>(std::floor(at)));
            if (at > std::floor(at)) q.push_back(static_cast<int>(std::floor(at)) + 1);
        } else {
            for (int k = 0; k < l; ++k) q.push_back(p - is2 + ish + 1 + k);
        }
    };
    std::vector<int> q;
    Grid mid(in.ni, in.nj);
    for (int j = 1; j <= in.nj; ++j)
        for (int i = 1; i <= in.ni; ++i) {
            taps(i, sx, ishi, q);
            for (int c : q)
                if (in.inside(c, j) && in.blank(c, j)) mid.at(i, j) = kNaN;
        }
    Grid out(in.ni, in.nj);
    for (int j = 1; j <= in.nj; ++j)
        for (int i = 1; i <= in.ni; ++i) {
            taps(j, sy, ishj, q);
            for (int c : q)
                if (mid.inside(i, c) && mid.blank(i, c)) out.at(i, j) = kNaN;
        }
    return out;
}

// The sinc shift of a picture with blank pixels: a pixel whose place lies
// on or between blank pixels is blank (its value cannot be had); every
// other is taken from the pixels with a value, near what the frame
// without blanks gives.
Expect sinc_shifted(double sx, double sy) {
    return [=](const Grid& in, const Grid&, const Grid& plain_out) {
        const Grid lost = sinc_reach(in, sx, sy, true);
        Grid out = plain_out;
        for (int j = 1; j <= in.nj; ++j)
            for (int i = 1; i <= in.ni; ++i)
                if (lost.blank(i, j)) out.at(i, j) = kNaN;
        return out;
    };
}

// The pixels of the sinc shift held to a tolerance: those whose taps
// reach a blank pixel (their weights are normalised afresh over the taps
// with a value) and those whose taps reach beyond the picture (the mode of
// the edge line, which a blank pixel on that line, not taken, may move by
// a count).
std::function<bool(const Grid&, int, int)> sinc_loose(double sx, double sy) {
    auto reach = std::make_shared<Grid>();
    return [=](const Grid& in, int i, int j) {
        if (reach->ni != in.ni || reach->nj != in.nj) *reach = sinc_reach(in, sx, sy, false);
        return i - 25 < 1 || i + 19 > in.ni || j - 20 < 1 || j + 24 > in.nj || reach->blank(i, j);
    };
}

// The running median along each row of "lmed": windows of n over the row
// between pads of alternately -500 and 30000, of the valued pixels only.
Expect row_medians(int n) {
    return [n](const Grid& in, const Grid&, const Grid&) {
        const int h = n / 2;
        Grid out(in.ni, in.nj);
        for (int j = 1; j <= in.nj; ++j) {
            std::vector<double> buf(static_cast<std::size_t>(in.ni + 2 * h));
            for (int k = 0; k < h; ++k) {
                buf[static_cast<std::size_t>(k)] = buf[static_cast<std::size_t>(in.ni + h + k)] = k % 2 == 0 ? -500.0 : 30000.0;
            }
            for (int i = 1; i <= in.ni; ++i) buf[static_cast<std::size_t>(i - 1 + h)] = in.at(i, j);
            for (int i = 1; i <= in.ni; ++i) {
                if (in.blank(i, j)) {
                    out.at(i, j) = kNaN;
                    continue;
                }
                std::vector<double> w;
                for (int k = 0; k < n; ++k)
                    if (!std::isnan(buf[static_cast<std::size_t>(i - 1 + k)])) w.push_back(buf[static_cast<std::size_t>(i - 1 + k)]);
                out.at(i, j) = lower_median(w);
            }
        }
        return out;
    };
}

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"whole shift", "rdis 1 %IN%\nshif 1 3 -2\n", 1,
                 moved([](int i, int j, const Grid&) { return std::pair{i - 3, j + 2}; })});
    c.push_back({"fractional shift", "rdis 1 %IN%\nshif 1 2.4 -1.7\n", 1,
                 [](const Grid& in, const Grid& plain, const Grid& plain_out) {
                     Grid out = interpolated([](int i, int j, const Grid&) { return bilinear(i - 2.4, j + 1.7); })(in, plain, plain_out);
                     // A pixel made from beyond the picture is 0.
                     for (int j = 1; j <= out.nj; ++j)
                         for (int i = 1; i <= out.ni; ++i)
                             for (const auto& [a, b] : bilinear(i - 2.4, j + 1.7))
                                 if (!in.inside(a, b)) out.at(i, j) = 0.0;
                     return out;
                 }});
    c.push_back({"rotation", "rdis 1 %IN%\nrot 1 %CX% %CY% 30\n", 1,
                 interpolated([](int i, int j, const Grid& in) -> std::vector<std::pair<int, int>> {
                     const float x0 = std::stof(std::to_string(in.ni / 2) + ".3"), y0 = std::stof(std::to_string(in.nj / 2) + ".2");
                     const double r = 30.0 * (3.14159265358979323846 / 180.0), cr = std::cos(r), sr = std::sin(r);
                     const double dx1 = i - static_cast<double>(x0), dy1 = j - static_cast<double>(y0);
                     const double x = std::nearbyint((x0 + dx1 * cr + dy1 * sr) * 1024.0) / 1024.0;
                     const double y = std::nearbyint((y0 + dy1 * cr - dx1 * sr) * 1024.0) / 1024.0;
                     if (!(x >= 1.0 && x <= in.ni && y >= 1.0 && y <= in.nj)) return {};
                     auto r4 = bilinear(x, y);
                     for (auto& [a, b] : r4) {
                         a = std::min(a, in.ni);
                         b = std::min(b, in.nj);
                     }
                     return r4;
                 })});
    c.push_back({"quarter turn", "rdis 1 %IN%\nr90 1\n", 1,
                 moved([](int a, int b, const Grid& in) { return std::pair{b, in.nj - a + 1}; }, true)});
    c.push_back({"mirror", "rdis 1 %IN%\nmirj 1\n", 1, moved([](int a, int b, const Grid& in) { return std::pair{in.ni + 1 - a, b}; })});
    c.push_back({"block shrink", "rdis 1 %IN%\nshk 1 2\n", 1, [](const Grid& in, const Grid&, const Grid&) {
                     Grid out(in.ni / 2, in.nj / 2);
                     for (int b = 1; b <= out.nj; ++b)
                         for (int a = 1; a <= out.ni; ++a) {
                             double s = 0.0;
                             int n = 0;
                             for (int j = 2 * b - 1; j <= 2 * b; ++j)
                                 for (int i = 2 * a - 1; i <= 2 * a; ++i)
                                     if (!in.blank(i, j)) {
                                         s += in.at(i, j);
                                         ++n;
                                     }
                             out.at(a, b) = n == 0 ? kNaN : nint(s / n);
                         }
                     return out;
                 }});
    c.push_back({"median filter", "rdis 1 %IN%\nmedf 1 %MCX% %MCY% %MEI% %MEJ%\n2\n5\n", 2, [](const Grid& in, const Grid& p, const Grid& po) {
                     const int ei = in.ni % 2 == 0 ? in.ni - 1 : in.ni, ej = in.nj % 2 == 0 ? in.nj - 1 : in.nj;
                     return windowed(2, 2, false, [](const std::vector<double>& w, const std::vector<int>&) { return lower_median(w); }, ei,
                                     ej)(in, p, po);
                 }});
    c.push_back({"window mean", "rdis 1 %IN%\nsmoo 1\n5\n", 1, windowed(2, 2, true, window_mean)});
    c.push_back({"tapered smoothing", "rdis 1 %IN%\ntsmo 1\n5\n", 1, tapered(5)});
    // Beside a blank pixel the shift's weights are normalised afresh over
    // the taps with a value: a pixel moves by a share of its neighbours'
    // noise (2 % of a sky of 1000; 10 % of the real frame's sky of about
    // 50, a few counts).
    c.push_back({"sinc shift", "rdis 1 %IN%\nsshi 1 2.5 -1.5\n", 1, sinc_shifted(2.5, -1.5), 0.02, false, sinc_loose(2.5, -1.5), 0.1});
    c.push_back({"row medians", "rdis 1 %IN%\nlmed 1 1 %NJ%\n31\n2\n", 2, row_medians(31)});
    c.push_back({"repair from a frame without blanks", "rdis 1 %IN%\nrdis 2 %PLAIN%\nrdis 3 map\nrppi 1 2 3\nc\n0 0\n1\n", 1,
                 [](const Grid& in, const Grid& plain, const Grid&) {
                     Grid out = in;
                     for (int j = 1; j <= in.nj; ++j)
                         for (int i = 1; i <= in.ni; ++i)
                             if (flagged(i, j)) out.at(i, j) = plain.at(i, j);
                     return out;
                 },
                 0.0, true});
    c.push_back({"repair from a frame with blanks", "rdis 1 %PLAIN%\nrdis 2 %IN%\nrdis 3 map\nrppi 1 2 3\nc\n0 0\n1\n", 1,
                 [](const Grid& in, const Grid& plain, const Grid&) {
                     Grid out = plain;
                     for (int j = 1; j <= in.nj; ++j)
                         for (int i = 1; i <= in.ni; ++i)
                             if (flagged(i, j)) out.at(i, j) = in.at(i, j);
                     return out;
                 },
                 0.0, true});
    // A flattening takes a level from fewer pixels where a line or block
    // holds blanks: the levels there may move by a few per cent.  A row
    // flattened by its own level alone is exact where the row holds no
    // blank.
    c.push_back({"line flattening", "rdis 1 %IN%\nlflt 1 1 %NJ%\n31\n", 1, flattened(), 0.03, false, row_with_blank, 0.3});
    c.push_back({"polynomial flattening", "rdis 1 %IN%\npflt 1 1 %NJ%\n31\n1\n", 1, flattened(), 0.03, false, row_with_blank, 0.3});
    c.push_back({"row flattening", "rdis 1 %IN%\nrfla 1 1 %NI%\n", 1, flattened(), 0.03, false, {}, 0.3});
    c.push_back({"column flattening", "rdis 1 %IN%\ncfla 1 1 %NJ%\n", 1, flattened(), 0.03, false, {}, 0.3});
    c.push_back({"block flattening", "rdis 1 %IN%\nsfla 1\n%BLOCK%\n", 1, flattened(), 0.03, false, {}, 0.3});
    return c;
}

// The made sky: 1000 with noise, a star, a blank block, a blank corner
// pixel and a blank stretch of the last row.
constexpr int kSmallNi = 120, kSmallNj = 100;
bool small_blank(int i, int j) {
    return (i >= 20 && i <= 27 && j >= 15 && j <= 20) || (i == 1 && j == 1) || (j == kSmallNj && i >= 90);
}
double small_value(int i, int j) {
    unsigned s = static_cast<unsigned>(i * 7919 + j * 104729);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    const double noise = static_cast<double>(s % 61) - 30.0;
    const double dx = i - 70.3, dy = j - 55.6;
    return std::round(1000.0 + noise + 8000.0 * std::exp(-(dx * dx + dy * dy) / 8.0));
}

struct Picture {
    std::string name;
    bool real;  // the real frame
};

class BlankTransformsE2E : public ::testing::TestWithParam<Picture> {};

TEST_P(BlankTransformsE2E, BlanksStayBlankAndValuesAreThoseOfTheValuedPixels) {
    const Picture pic = GetParam();
    TempDir dir;
    const int ni = pic.real ? 512 : kSmallNi, nj = pic.real ? 512 : kSmallNj;
    if (pic.real) {
        ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("withblanks.fits")), 0);
        ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("plain.fits"), xovtest::BlankLayout::none()), 0);
        ASSERT_EQ(xovtest::write_fits(dir.file("map.fits"), {{ni, nj, SHORT_IMG, {}, [](int i, int j) { return flagged(i, j) ? 1 : 0; }}}), 0);
    } else {
        xovtest::FitsUnit u{kSmallNi, kSmallNj, FLOAT_IMG};
        u.real = [](int i, int j) { return small_blank(i, j) ? kNaN : small_value(i, j); };
        ASSERT_EQ(xovtest::write_fits(dir.file("withblanks.fits"), {u}), 0);
        u.real = [](int i, int j) { return small_value(i, j); };
        ASSERT_EQ(xovtest::write_fits(dir.file("plain.fits"), {u}), 0);
    }
    const Grid in = read_back(dir.file("withblanks.fits")), plain = read_back(dir.file("plain.fits"));
    ASSERT_EQ(in.ni, ni);
    ASSERT_EQ(plain.ni, ni);

    const auto fill = [&](std::string s, const std::string& input) {
        const std::vector<std::pair<std::string, std::string>> subs = {
            {"%IN%", input},
            {"%PLAIN%", "plain"},
            {"%CX%", std::to_string(ni / 2) + ".3"},
            {"%CY%", std::to_string(nj / 2) + ".2"},
            {"%MCX%", std::to_string(((ni % 2 == 0 ? ni - 1 : ni) + 1) / 2)},
            {"%MCY%", std::to_string(((nj % 2 == 0 ? nj - 1 : nj) + 1) / 2)},
            {"%MEI%", std::to_string(ni % 2 == 0 ? ni - 1 : ni)},
            {"%MEJ%", std::to_string(nj % 2 == 0 ? nj - 1 : nj)},
            {"%NI%", std::to_string(ni)},
            {"%NJ%", std::to_string(nj)},
            {"%BLOCK%", pic.real ? "41" : "15"},
        };
        for (const auto& [from, to] : subs)
            for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from)) s.replace(at, from.size(), to);
        return s;
    };
    std::vector<Case> table;
    for (const Case& c : cases())
        if (pic.real || !c.real_only) table.push_back(c);
    std::vector<TempDir> dirs(table.size() * 2);
    std::vector<XovJob> jobs;
    for (std::size_t k = 0; k < table.size(); ++k)
        for (int plain_run = 0; plain_run < 2; ++plain_run) {
            const TempDir& d = dirs[2 * k + static_cast<std::size_t>(plain_run)];
            for (const char* f : {"withblanks.fits", "plain.fits", "map.fits"})
                if (std::filesystem::exists(dir.file(f))) std::filesystem::copy_file(dir.file(f), d.file(f));
            jobs.push_back({&d, fill(table[k].script, plain_run ? "plain" : "withblanks") + "wdis " +
                                    std::to_string(table[k].frame) + " out\nresult\nstop\n"});
        }
    const std::vector<xovtest::XovRun> runs = run_xov_many(jobs, 4);
    for (std::size_t k = 0; k < table.size(); ++k) {
        const Case& c = table[k];
        SCOPED_TRACE(c.name);
        const xovtest::XovRun& r = runs[2 * k];
        ASSERT_EQ(r.status, 0) << r.output;
        const Grid out = read_back(dirs[2 * k].file("out.fits"));
        const Grid plain_out = read_back(dirs[2 * k + 1].file("out.fits"));
        ASSERT_GT(out.ni, 0) << r.output;
        ASSERT_GT(plain_out.ni, 0) << runs[2 * k + 1].output;
        const Grid want = c.expect(in, plain, plain_out);
        ASSERT_EQ(out.ni, want.ni) << r.output;
        ASSERT_EQ(out.nj, want.nj) << r.output;
        long long wrong_blank = 0, wrong_value = 0;
        double worst = 0.0;  // the largest relative difference of a value
        std::string first;
        for (int j = 1; j <= want.nj; ++j)
            for (int i = 1; i <= want.ni; ++i) {
                const double v = out.at(i, j), w = want.at(i, j);
                const std::string where = std::to_string(i) + "," + std::to_string(j) + ": " + std::to_string(v) + " for " +
                                          std::to_string(w);
                if (std::isnan(v) != std::isnan(w)) {
                    if (wrong_blank++ == 0 && first.empty()) first = where;
                } else if (!std::isnan(v)) {
                    const double rel = std::fabs(v - w) / std::max(std::fabs(w), 100.0);
                    const bool loose = !c.loose || c.loose(in, i, j);
                    const double tol = pic.real && c.real_tol >= 0.0 ? c.real_tol : c.tol;
                    if (rel > (loose ? tol : 0.0)) {
                        if (wrong_value++ == 0 && first.empty()) first = where;
                    }
                    worst = std::max(worst, rel);
                }
            }
        EXPECT_EQ(wrong_blank, 0) << "first at " << first << "\n" << r.output;
        EXPECT_EQ(wrong_value, 0) << "first at " << first << ", largest relative difference " << worst << ", "
                                  << wrong_value << " values beyond the tolerance";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, BlankTransformsE2E,
                         ::testing::Values(Picture{"RealFrame", true}, Picture{"MadeSky", false}),
                         [](const ::testing::TestParamInfo<Picture>& info) { return info.param.name; });

}  // namespace

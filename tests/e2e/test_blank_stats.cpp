// Pixel statistics and skies of pictures with pixels without a value,
// through the real program: "psta", "pmod", "csta", "rsta", "cmod", "rmod"
// and "gsky" give the figures of the valued pixels (judged against the
// figures computed here from the file with its blank pixels as NaN, and
// against the same words on a picture with the blank pixels cut out); a
// region of blank pixels only says so and takes no part in a frame-wide
// figure.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "numeric/mmm.h"
#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The output lines with a leading command prompt ("xov  n>> ") removed.
std::vector<std::string> unprompted(const std::vector<std::string>& lines) {
    static const std::regex prompt("^xov +[0-9]+>> ");
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(std::regex_replace(l, prompt, "", std::regex_constants::format_first_only));
    return out;
}

// The lines that hold `key`, in order.
std::vector<std::string> with(const std::vector<std::string>& lines, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.find(key) != std::string::npos) out.push_back(l);
    return out;
}

// The number after `key` in line, NaN when there is none.
double after(const std::string& line, const std::string& key) {
    const auto at = line.find(key);
    if (at == std::string::npos) return kNaN;
    try {
        return std::stod(line.substr(at + key.size()));
    } catch (...) {
        return kNaN;
    }
}

// The nan-aware figures of a set of values: count, mean, sigma (n - 1),
// largest and smallest.
struct Figures {
    int n = 0;
    double mean = kNaN, sigma = kNaN, max = kNaN, min = kNaN;
};
Figures figures(const std::vector<double>& v) {
    Figures f;
    double s = 0.0;
    for (double x : v) {
        if (std::isnan(x)) continue;
        if (f.n == 0) f.max = f.min = x;
        ++f.n;
        s += x;
        f.max = std::max(f.max, x);
        f.min = std::min(f.min, x);
    }
    if (f.n == 0) return f;
    f.mean = s / f.n;
    double q = 0.0;
    for (double x : v)
        if (!std::isnan(x)) q += (x - f.mean) * (x - f.mean);
    f.sigma = f.n > 1 ? std::sqrt(q / (f.n - 1)) : 0.0;
    return f;
}

// The nan-aware median.
double nanmedian(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The robust estimator's mode, sigma and kept count on the valued values.
struct Robust {
    float mode = 0, sigma = 0;
    int kept = 0;
};
Robust robust(const std::vector<double>& v) {
    std::vector<float> z;
    for (double x : v)
        if (!std::isnan(x)) z.push_back(static_cast<float>(x));
    Robust r;
    int niter = 0;
    float mean = 0, med = 0, skew = 0, rej = 0, one = 0;
    xov::mmm(z, static_cast<int>(z.size()), r.kept, mean, med, r.mode, r.sigma, skew, rej, niter, 1.0f, one);
    return r;
}

// The strip sky's figures from its rows' robust figures: the median of the
// modes, the pooled sigma.
struct Pooled {
    double sky = 0, sig = 0;
};
Pooled pooled(std::vector<Robust> rows) {
    Pooled p;
    std::sort(rows.begin(), rows.end(), [](const Robust& a, const Robust& b) { return a.mode < b.mode; });
    const std::size_t n = rows.size();
    p.sky = n % 2 ? rows[n / 2].mode : (static_cast<double>(rows[n / 2 - 1].mode) + rows[n / 2].mode) / 2.0;
    double s = 0;
    int total = 0;
    for (const Robust& r : rows) {
        s += (r.kept - 1) * static_cast<double>(r.sigma) * r.sigma;
        total += r.kept;
    }
    p.sig = std::sqrt(s / total);
    return p;
}

// The pixels of a picture's window (inclusive, 1-based), row by row.
std::vector<double> window(const xovtest::RealPicture& p, int i1, int i2, int j1, int j2) {
    std::vector<double> v;
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) v.push_back(p.at(i, j));
    return v;
}

// Writes the valued values as a real picture w pixels wide (rows filled in
// order).
void write_valued(const std::string& path, const std::vector<double>& v, int w) {
    std::vector<double> kept;
    for (double x : v)
        if (!std::isnan(x)) kept.push_back(x);
    ASSERT_EQ(kept.size() % static_cast<std::size_t>(w), 0u);
    xovtest::FitsUnit u;
    u.w = w;
    u.h = static_cast<int>(kept.size()) / w;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return kept[static_cast<std::size_t>((j - 1) * w + (i - 1))]; };
    ASSERT_EQ(xovtest::write_fits(path, {u}), 0) << path;
}

void expect_average(const std::string& line, const Figures& f) {
    EXPECT_NEAR(after(line, "AVERAGE:"), f.mean, 0.0051) << line;
    EXPECT_NEAR(after(line, "SIGMA:"), f.sigma, 0.0006) << line;
    EXPECT_EQ(after(line, "MAX:"), f.max) << line;
    EXPECT_EQ(after(line, "MIN:"), f.min) << line;
}

void expect_mode(const std::string& line, const std::vector<double>& v) {
    const Robust r = robust(v);
    EXPECT_NEAR(after(line, "MODE:"), r.mode, 0.0006) << line;
    EXPECT_NEAR(after(line, "SIG:"), r.sigma, 0.0006) << line;
    // The kept count ends the line.
    EXPECT_EQ(std::stoi(line.substr(line.size() - 6)), r.kept) << line;
    // A sky-like sample: the mode lies near the valued pixels' median.
    const Figures f = figures(v);
    EXPECT_LT(std::fabs(after(line, "MODE:") - nanmedian(v)), f.sigma) << line;
}

// The real frame with a blank block and a blank column: a box that holds
// 41 blank pixels of 1681, a row and a column crossing the block, a blank
// column, and the frame-wide strip sky.
TEST(BlankStatsE2E, RealFrameBoxesRowsColumnsAndStripSky) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("pixnan.fits")), 0);
    const xovtest::RealPicture pic = xovtest::read_fits_real(dir.file("pixnan.fits"));
    ASSERT_EQ(pic.status, 0);
    // The box's pixels, the blank column cut out: 40 x 41.
    const std::vector<double> boxv = window(pic, 80, 120, 200, 240);
    write_valued(dir.file("boxcut.fits"), boxv, 40);
    // Row 320 and column 320 cross the block (row 320 also the column).
    const std::vector<double> rowv = window(pic, 1, 512, 320, 320);
    const std::vector<double> colv = window(pic, 320, 320, 1, 512);
    write_valued(dir.file("rowcut.fits"), rowv, 461);
    write_valued(dir.file("colcut.fits"), colv, 1);
    ASSERT_EQ(figures(boxv).n, 1640);

    auto r = run_xov(dir,
                     "rdis 1 pixnan\n"
                     "boxe 2 80 120 200 240\n"
                     "box 2\n"
                     "psta 1\n"
                     "pmod 1\n"
                     "rdis 2 boxcut\n"
                     "boxe 3 1 40 1 41\n"
                     "box 3\n"
                     "psta 2\n"
                     "pmod 2\n"
                     "rdis 3 rowcut\n"
                     "rdis 4 colcut\n"
                     "rsta 1 320\n"
                     "rsta 3 1\n"
                     "rmod 1 320\n"
                     "rmod 3 1\n"
                     "csta 1 320\n"
                     "csta 4 1\n"
                     "cmod 1 320\n"
                     "cmod 4 1\n"
                     "csta 1 100\n"
                     "cmod 1 0\n100\n"
                     "gsky 1\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = unprompted(r.lines);
    EXPECT_TRUE(with(lines, "*****").empty()) << r.output;
    EXPECT_EQ(with(lines, "NaN").size(), with(lines, "pixels without a value (NaN) read as").size()) << r.output;

    // The box: the valued pixels' figures, and the same lines as on the
    // picture with the blank column cut out.
    const auto avg = with(lines, "     AVERAGE:");
    const auto mod = with(lines, "   MODE:");
    ASSERT_EQ(avg.size(), 2u) << r.output;
    ASSERT_EQ(mod.size(), 2u) << r.output;
    expect_average(avg[0], figures(boxv));
    EXPECT_EQ(avg[0], avg[1]);
    expect_mode(mod[0], boxv);
    EXPECT_EQ(mod[0], mod[1]);

    // The row and the column across the block: the same figures as the cut
    // pictures' (the line's number aside).
    const auto rows = with(lines, "# AVERAGE:");
    ASSERT_EQ(rows.size(), 4u) << r.output;
    EXPECT_EQ(rows[0].substr(0, 5), "  320");
    expect_average(rows[0], figures(rowv));
    EXPECT_EQ(rows[0].substr(5), rows[1].substr(5));
    expect_average(rows[2], figures(colv));
    EXPECT_EQ(rows[2].substr(5), rows[3].substr(5));
    const auto modes = with(lines, ": MODE:");
    ASSERT_GE(modes.size(), 4u) << r.output;
    expect_mode(modes[0], rowv);
    EXPECT_EQ(modes[0].substr(6), modes[1].substr(6));
    expect_mode(modes[2], colv);
    EXPECT_EQ(modes[2].substr(6), modes[3].substr(6));

    // The blank column: nothing measured, for the average and the mode.
    EXPECT_EQ(with(lines, xov::kOnlyBlankPixels).size(), 2u) << r.output;

    // gsky: 25 rows (11, 31, ..., 491), each with its valued pixels'
    // robust figures; the total is theirs.
    std::vector<std::string> sky_rows(modes.begin() + 4, modes.end());
    ASSERT_EQ(sky_rows.size(), 25u) << r.output;
    int total = 0;
    std::vector<Robust> measured;
    for (int k = 0; k < 25; ++k) {
        const int j = 11 + 20 * k;
        const std::string& l = sky_rows[static_cast<std::size_t>(k)];
        EXPECT_EQ(std::stoi(l.substr(2, 4)), j) << l;
        const std::vector<double> v = window(pic, 1, 512, j, j);
        const Robust rb = robust(v);
        EXPECT_NEAR(after(l, "MODE:"), rb.mode, 0.0006) << l;
        EXPECT_NEAR(after(l, "SIG:"), rb.sigma, 0.0006) << l;
        EXPECT_EQ(std::stoi(l.substr(l.size() - 6)), rb.kept) << l;
        // The rows across the block keep most of their pixels and their noise.
        if (j >= 301 && j <= 350) {
            EXPECT_GT(rb.kept, 300) << l;
            EXPECT_GT(after(l, "SIG:"), 3.0) << l;
        }
        total += rb.kept;
        measured.push_back(rb);
    }
    const auto summary = with(lines, "  Sky from");
    ASSERT_EQ(summary.size(), 1u) << r.output;
    EXPECT_EQ(summary[0].substr(0, 14), "  Sky from 25 ");
    EXPECT_EQ(static_cast<int>(after(summary[0], "total pixels used:")), total) << summary[0];
    const Pooled want = pooled(measured);
    EXPECT_NEAR(after(summary[0], "rows: "), want.sky, 0.002) << summary[0];
    EXPECT_NEAR(after(summary[0], "sigma/pix: "), want.sig, 0.002) << summary[0];
    EXPECT_NEAR(after(with(lines, "sig/mode =").at(0), "sig/mode ="), want.sig / want.sky, 0.00006);
}

// A made real picture: a noisy sky of 100 with cosmic-ray hits, ten whole
// rows without a value and a 10 x 10 blank block.  The blank rows and the
// block measure nothing and say so; the strip sky leaves those rows out.
TEST(BlankStatsE2E, MadeFrameRegionsOfBlanksOnly) {
    TempDir dir;
    constexpr int kW = 60, kH = 50;
    std::vector<double> v(static_cast<std::size_t>(kW * kH));
    std::mt19937 rng(124);
    std::normal_distribution<double> noise(100.0, 5.0);
    for (auto& x : v) x = std::round(noise(rng));
    for (int k = 0; k < 12; ++k) v[static_cast<std::size_t>(rng() % v.size())] += 2000.0 + 100.0 * k;  // hits
    auto blank = [](int i, int j) { return (j >= 20 && j <= 29) || (i >= 10 && i <= 19 && j >= 35 && j <= 44); };
    for (int j = 1; j <= kH; ++j)
        for (int i = 1; i <= kW; ++i)
            if (blank(i, j)) v[static_cast<std::size_t>((j - 1) * kW + i - 1)] = kNaN;
    xovtest::FitsUnit u;
    u.w = kW;
    u.h = kH;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return v[static_cast<std::size_t>((j - 1) * kW + i - 1)]; };
    ASSERT_EQ(xovtest::write_fits(dir.file("made.fits"), {u}), 0);

    auto r = run_xov(dir,
                     "rdis 1 made\n"
                     "boxe 2 10 19 35 44\n"
                     "box 2\n"
                     "psta 1\n"
                     "pmod 1\n"
                     "rsta 1 25\n"
                     "rmod 1 25\n"
                     "gsky 1\n"
                     "sky 1 15 40\nb\n10 10\n2\n"  // a rectangle's border across the block
                     "sky 1 15 40\nc\n5\n"         // a circle inside the block
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = unprompted(r.lines);
    EXPECT_TRUE(with(lines, "*****").empty()) << r.output;
    EXPECT_EQ(with(lines, "NaN").size(), with(lines, "pixels without a value (NaN) read as").size()) << r.output;
    EXPECT_TRUE(with(lines, "AVERAGE:").empty()) << r.output;
    // Box, row average, row mode, the five blank rows of gsky (20, 22,
    // ..., 28 of the rows 2, 4, ..., 40) and the circle of "sky".
    EXPECT_EQ(with(lines, xov::kOnlyBlankPixels).size(), 4u + 5u + 1u) << r.output;
    const auto rowlines = with(lines, ": MODE:");
    ASSERT_EQ(rowlines.size(), 15u) << r.output;
    int total = 0;
    std::vector<Robust> measured;
    for (const auto& l : rowlines) {
        const int j = std::stoi(l.substr(2, 4));
        EXPECT_FALSE(j >= 20 && j <= 29) << l;
        std::vector<double> row(v.begin() + (j - 1) * kW, v.begin() + j * kW);
        const Robust rb = robust(row);
        EXPECT_NEAR(after(l, "MODE:"), rb.mode, 0.0006) << l;
        EXPECT_EQ(std::stoi(l.substr(l.size() - 6)), rb.kept) << l;
        total += rb.kept;
        measured.push_back(rb);
    }
    const auto summary = with(lines, "  Sky from");
    ASSERT_EQ(summary.size(), 1u) << r.output;
    EXPECT_EQ(summary[0].substr(0, 14), "  Sky from 15 ");
    EXPECT_EQ(static_cast<int>(after(summary[0], "total pixels used:")), total) << summary[0];
    const Pooled want = pooled(measured);
    EXPECT_NEAR(after(summary[0], "rows: "), want.sky, 0.002) << summary[0];
    EXPECT_NEAR(after(summary[0], "sigma/pix: "), want.sig, 0.002) << summary[0];
    // A sky of 100 with a noise of 5.
    EXPECT_NEAR(want.sky, 100.0, 2.0);
    EXPECT_NEAR(want.sig, 5.0, 1.0);
    EXPECT_NEAR(after(with(lines, "sig/mode =").at(0), "sig/mode ="), want.sig / want.sky, 0.00006);

    // "sky" of the border (2 pixels) of the rectangle I 9..21, J 34..46:
    // the strips left, bottom, right and top, each the robust figures of
    // its valued pixels; the sky is the median of the four.
    auto strip = [&](int i1, int j1, int i2, int j2) {
        std::vector<double> s;
        for (int j = j1; j <= j2; ++j)
            for (int i = i1; i <= i2; ++i) s.push_back(v[static_cast<std::size_t>((j - 1) * kW + i - 1)]);
        return s;
    };
    const std::vector<std::vector<double>> strips = {strip(9, 34, 10, 46), strip(9, 34, 21, 35), strip(20, 34, 21, 46),
                                                     strip(9, 45, 21, 46)};
    const auto stripl = with(lines, "   MODE:");
    ASSERT_EQ(stripl.size(), 4u) << r.output;
    std::vector<double> smodes;
    for (std::size_t k = 0; k < 4; ++k) {
        const Robust rb = robust(strips[k]);
        EXPECT_NEAR(after(stripl[k], "MODE:"), rb.mode, 0.0006) << stripl[k];
        EXPECT_EQ(std::stoi(stripl[k].substr(stripl[k].size() - 6)), rb.kept) << stripl[k];
        smodes.push_back(rb.mode);
    }
    std::sort(smodes.begin(), smodes.end());
    const auto modal = with(lines, "Modal Sky=");
    ASSERT_EQ(modal.size(), 1u) << r.output;
    EXPECT_NEAR(after(modal[0], "Modal Sky="), (smodes[1] + smodes[2]) / 2.0, 0.0002) << modal[0];
}

}  // namespace

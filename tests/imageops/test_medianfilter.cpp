// Median filters: the chosen method, the histogram walk and the sorting of
// every window against a per-pixel median computed here (windows reaching
// beyond the picture take its nearest pixel), over window shapes, sections
// at the picture's corners and edges, sections wider than one strip and
// data of wide, 16-bit, narrow and too-wide range; the column histograms
// of ranks against the histogram walk, with the cases they decline; the commands "medf", "mdfi" and
// "mfbf" with their questions, defaults, refusals and messages; the result
// frame's size and changed flag, its words beyond the result, a result
// frame equal to the source, and end of input at every question.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/store.h"
#include "imageops/mediancols.h"
#include "imageops/medianfilter.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

// The median of the si x sj window centred on every pixel of the section
// (columns ib..ib+ei-1, rows jb..jb+ej-1) of the picture `in`, each window
// pixel beyond the picture taken from the nearest pixel inside it, every
// window sorted afresh.  ej rows of ei values.
Rows reference(const Rows& in, int ib, int jb, int ei, int ej, int si, int sj) {
    const int nj = static_cast<int>(in.size()), ni = static_cast<int>(in[0].size());
    Rows out(static_cast<std::size_t>(ej), std::vector<int>(static_cast<std::size_t>(ei)));
    std::vector<int> win;
    for (int y = 0; y < ej; ++y)
        for (int x = 0; x < ei; ++x) {
            win.clear();
            const int ic = ib + x, jc = jb + y;  // 1-based centre
            for (int j = jc - sj / 2; j <= jc + sj / 2; ++j)
                for (int i = ic - si / 2; i <= ic + si / 2; ++i) {
                    const int ii = std::clamp(i, 1, ni), jj = std::clamp(j, 1, nj);
                    win.push_back(in[static_cast<std::size_t>(jj - 1)][static_cast<std::size_t>(ii - 1)]);
                }
            std::sort(win.begin(), win.end());
            out[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = win[win.size() / 2];
        }
    return out;
}

Rows random_rows(int ni, int nj, int lo, int hi, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    Rows r(static_cast<std::size_t>(nj), std::vector<int>(static_cast<std::size_t>(ni)));
    for (auto& row : r)
        for (int& v : row) v = d(gen);
    return r;
}

// A case of a picture's size and value range, a section and a window.
template <class Case>
std::string describe(const Case& c) {
    return std::to_string(c.ni) + " x " + std::to_string(c.nj) + " in " + std::to_string(c.lo) + ".." +
           std::to_string(c.hi) + ", section " + std::to_string(c.s.ib) + "," + std::to_string(c.s.jb) + " " +
           std::to_string(c.s.ei) + " x " + std::to_string(c.s.ej) + ", window " + std::to_string(c.si) + " x " +
           std::to_string(c.sj);
}

enum class Cmd { medf, mdfi, mfbf };

const char* name(Cmd c) { return c == Cmd::medf ? "medf" : c == Cmd::mdfi ? "mdfi" : "mfbf"; }

// Frames of 301 x 61 words, frame 3 the scratch frame; every word starts
// as kOutside.  Frame 1 holds a 20 x 12 picture of random pixels, frame 2 a
// 6 x 4 picture of kOld, so that what a command writes to it shows.
class MedianFilter : public ::testing::Test {
protected:
    static constexpr int kNu = 301, kNv = 61, kKf = 3, kNi = 20, kNj = 12, kOutside = -777, kOld = 4321;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
    Pics p{words.data(), kNu, kNv, kKf};
    Rows in;
    static constexpr std::int32_t kUnset = 123456789;

    // The section s of frame 1 filtered by method m with si x sj windows,
    // its output rows two values apart more than the section is wide: the
    // gaps must stay as they were.
    Rows filtered(const MedSection& s, int si, int sj, MedianMethod m) {
        const std::size_t stride = static_cast<std::size_t>(s.ei) + 2;
        std::vector<std::int32_t> out(stride * static_cast<std::size_t>(s.ej), kUnset);
        EXPECT_TRUE(median_section(p, 1, s, si, sj, m, out.data(), stride));
        Rows got(static_cast<std::size_t>(s.ej), std::vector<int>(static_cast<std::size_t>(s.ei)));
        for (int y = 0; y < s.ej; ++y) {
            for (int x = 0; x < s.ei; ++x)
                got[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
            EXPECT_EQ(out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(s.ei)], kUnset);
            EXPECT_EQ(out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(s.ei) + 1], kUnset);
        }
        return got;
    }

    void SetUp() override {
        pic = pic_t{};
        picc = picc_t{};
        std::fill(words.begin(), words.end(), kOutside);
        in = random_rows(kNi, kNj, -2000, 2000, 5);
        size(1, kNi, kNj);
        xovtest::set_rows(p, 1, in);
        size(2, 6, 4);
        xovtest::set_rows(p, 2, Rows(4, std::vector<int>(6, kOld)));
        size(3, kNi, kNj);
    }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
    }
    static void size(int f, int ni, int nj) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
    }
    Rows get(int f, int ni, int nj) { return xovtest::get_rows(p, f, ni, nj); }
    // Every word kOutside, then frame 1 a picture of the case's size of
    // random values in its range, both ends of the range present.
    template <class Case>
    Rows load_case(const Case& c, unsigned seed) {
        std::fill(words.begin(), words.end(), kOutside);
        size(1, c.ni, c.nj);
        Rows pix = random_rows(c.ni, c.nj, c.lo, c.hi, seed);
        pix[0][0] = c.lo;
        pix.back().back() = c.hi;
        xovtest::set_rows(p, 1, pix);
        return pix;
    }
    std::vector<std::int32_t> frame(int f) {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // Runs a command with the given arguments and answers; returns what it
    // printed.
    std::string run(Cmd c, std::array<int, 5> args, int result, const std::string& input, int square = 0) {
        ConsoleCapture cap(input);
        const std::span<const int, 5> a(args);
        bool done = false;
        switch (c) {
            case Cmd::medf: done = medfil(a, result, square, p); break;
            case Cmd::mdfi: done = medfil2(a, result, p); break;
            case Cmd::mfbf: done = medfil3(a, result, p); break;
        }
        EXPECT_TRUE(done);
        return cap.output();
    }
    // Every word of frame f equals `before` except those of its ni x nj
    // corner.
    ::testing::AssertionResult same_beyond(int f, const std::vector<std::int32_t>& before, int ni, int nj) {
        const auto now = frame(f);
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) {
                if (i <= ni && j <= nj) continue;
                const std::size_t k = static_cast<std::size_t>(j - 1) * kNu + static_cast<std::size_t>(i - 1);
                if (now[k] != before[k])
                    return ::testing::AssertionFailure() << "word " << i << "," << j << " of frame " << f << " is "
                                                         << now[k] << ", was " << before[k];
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(MedianFilter, HistogramAndSortingMatchAPerPixelMedian) {
    // Pictures in the corner of the frame (the words beyond them hold
    // kOutside, which must never enter a window); sections at the corners
    // and edges, reaching beyond the picture, wider than the picture, and
    // wider than the 256 columns the walk takes at a time; narrow ranges
    // (many equal values), wide ones (long walks), 16-bit data and a range
    // too wide for the histogram.
    struct Case {
        int ni, nj, lo, hi;
        MedSection s;
        int si, sj;
    };
    const std::vector<Case> cases = {
        {40, 30, -70000, 70000, {1, 1, 40, 30}, 1, 1},
        {40, 30, -70000, 70000, {1, 1, 40, 30}, 3, 3},
        {40, 30, -70000, 70000, {1, 1, 7, 5}, 5, 3},    // lower left corner
        {40, 30, 0, 65535, {34, 26, 7, 5}, 7, 7},       // upper right corner
        {40, 30, 0, 65535, {1, 10, 3, 9}, 1, 5},        // left edge
        {40, 30, -70000, 70000, {15, 1, 11, 2}, 5, 1},  // lower edge, even row count
        {40, 30, -70000, 70000, {-2, -1, 9, 7}, 3, 5},  // beyond the corner
        {40, 30, 0, 65535, {30, 20, 16, 16}, 9, 3},     // beyond the upper right
        {40, 30, 0, 3, {1, 1, 40, 30}, 3, 3},           // mostly ties
        {40, 30, 95, 105, {5, 5, 20, 20}, 7, 5},
        {40, 30, 0, 200, {1, 1, 40, 30}, 5, 5},  // short walks
        {40, 30, -2'000'000'000, 2'000'000'000, {2, 3, 30, 20}, 3, 7},
        {4, 3, -70000, 70000, {1, 1, 4, 3}, 9, 7},  // window beyond the picture
        {40, 1, 0, 65535, {1, 1, 40, 1}, 3, 5},     // one row
        {300, 5, 0, 200, {1, 1, 300, 5}, 3, 3},     // more than one strip
        {300, 4, -70000, 70000, {2, 1, 299, 4}, 5, 3},
        {299, 3, 0, 65535, {1, 1, 299, 3}, 1, 3},
        // 5 x 5 windows, filtered eight pixels at a time: sections whose
        // width is not a multiple of eight, ties, the whole range of pixel
        // values (the lowest 32-bit value marks a blank pixel), windows
        // beyond the picture on every side, one row.
        {40, 30, kLowestInt, INT_MAX, {3, 2, 13, 9}, 5, 5},
        {40, 30, 0, 3, {1, 1, 40, 30}, 5, 5},
        {40, 30, -70000, 70000, {-2, -1, 9, 7}, 5, 5},
        {40, 30, 0, 65535, {33, 25, 9, 7}, 5, 5},
        {4, 3, -70000, 70000, {1, 1, 4, 3}, 5, 5},
        {17, 1, 0, 65535, {1, 1, 17, 1}, 5, 5},
        {300, 6, 0, 65535, {1, 1, 300, 6}, 5, 5},
    };
    unsigned seed = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c));
        const Rows pix = load_case(c, seed++);
        const Rows want = reference(pix, c.s.ib, c.s.jb, c.s.ei, c.s.ej, c.si, c.sj);
        for (const MedianMethod m : {MedianMethod::histogram, MedianMethod::walk, MedianMethod::sort}) {
            SCOPED_TRACE(m == MedianMethod::histogram ? "histogram" : m == MedianMethod::walk ? "walk" : "sort");
            EXPECT_EQ(filtered(c.s, c.si, c.sj, m), want);
        }
    }
}

TEST_F(MedianFilter, BlankPixelsStayBlankAndWindowsTakeTheirValuedPixels) {
    // A sky with noise holding a blank block, a blank column, a blank
    // corner pixel and a scattered blank; windows of every method and
    // shape, sections reaching beyond the picture (its nearest pixel, blank
    // or not, stands for the pixels beyond).  The median of a window is the
    // (n + 1) / 2-th smallest of its n valued pixels; a blank pixel stays
    // blank; a picture of nothing but blanks gives blanks.
    struct Case {
        MedSection s;
        int si, sj;
        bool all_blank;
    };
    const std::vector<Case> cases = {
        {{1, 1, 40, 30}, 3, 3, false},   {{1, 1, 40, 30}, 5, 5, false},  {{1, 1, 40, 30}, 7, 5, false},
        {{1, 1, 40, 30}, 1, 1, false},   {{-2, -1, 12, 9}, 5, 3, false}, {{30, 20, 16, 16}, 9, 9, false},
        {{1, 1, 40, 30}, 15, 1, false},  {{1, 1, 40, 30}, 2 * 7 + 1, 11, false}, {{1, 1, 40, 30}, 5, 5, true},
        {{1, 1, 40, 30}, 3, 3, true},
    };
    auto blank = [](int i, int j) {
        return (i >= 10 && i <= 16 && j >= 12 && j <= 17) || i == 33 || (i == 1 && j == 1) || (i == 22 && j == 5);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("section " + std::to_string(c.s.ib) + "," + std::to_string(c.s.jb) + " " + std::to_string(c.s.ei) +
                     " x " + std::to_string(c.s.ej) + ", window " + std::to_string(c.si) + " x " + std::to_string(c.sj) +
                     (c.all_blank ? ", all blank" : ""));
        std::fill(words.begin(), words.end(), kOutside);
        size(1, 40, 30);
        Rows pix = random_rows(40, 30, 950, 1050, 77);
        for (int j = 1; j <= 30; ++j)
            for (int i = 1; i <= 40; ++i)
                if (c.all_blank || blank(i, j)) pix[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = kBlankPixel;
        xovtest::set_rows(p, 1, pix);
        Rows want(static_cast<std::size_t>(c.s.ej), std::vector<int>(static_cast<std::size_t>(c.s.ei)));
        for (int y = 0; y < c.s.ej; ++y)
            for (int x = 0; x < c.s.ei; ++x) {
                const int ic = c.s.ib + x, jc = c.s.jb + y;
                auto at = [&](int i, int j) {
                    return pix[static_cast<std::size_t>(std::clamp(j, 1, 30) - 1)][static_cast<std::size_t>(std::clamp(i, 1, 40) - 1)];
                };
                int& w = want[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                std::vector<int> win;
                for (int j = jc - c.sj / 2; j <= jc + c.sj / 2; ++j)
                    for (int i = ic - c.si / 2; i <= ic + c.si / 2; ++i)
                        if (at(i, j) != kBlankPixel) win.push_back(at(i, j));
                std::sort(win.begin(), win.end());
                w = at(ic, jc) == kBlankPixel || win.empty() ? kBlankPixel : win[(win.size() + 1) / 2 - 1];
            }
        for (const MedianMethod m : {MedianMethod::histogram, MedianMethod::walk, MedianMethod::sort}) {
            SCOPED_TRACE(m == MedianMethod::histogram ? "histogram" : m == MedianMethod::walk ? "walk" : "sort");
            EXPECT_EQ(filtered(c.s, c.si, c.sj, m), want);
            EXPECT_EQ(xovtest::get_rows(p, 1, 40, 30), pix);  // the source keeps its blanks
        }
    }
}

TEST_F(MedianFilter, ColumnHistogramsMatchTheRunningHistogram) {
    // The column histograms of ranks against the running histogram on the
    // same padded section: whether they take the section (they refuse more
    // distinct values than they rank, a range beyond their table, windows
    // too tall or too large), and where they do, the same medians; then
    // "medf"'s own choice of method against the running histogram alone.
    // Wide ranges, ties, negative values, windows taller than sixteen rows
    // (more than one vector per column), sections wider than one strip of
    // columns, pictures narrower and lower than the window, and counts
    // near the limit of the 16-bit lanes.
    struct Case {
        int ni, nj, lo, hi;
        MedSection s;
        int si, sj;
        bool taken;
    };
    const std::vector<Case> cases = {
        {40, 30, -70000, 70000, {1, 1, 40, 30}, 15, 15, true},
        {40, 30, -300, 300, {1, 1, 40, 30}, 7, 7, true},
        {40, 30, 0, 3, {1, 1, 40, 30}, 9, 9, true},  // mostly ties
        {40, 30, 5, 5, {1, 1, 40, 30}, 15, 15, true},  // one value
        {40, 30, -524288, 524287, {1, 1, 40, 30}, 3, 3, true},  // the widest range ranked
        {40, 30, -524288, 524288, {1, 1, 40, 30}, 3, 3, false},  // one more value of range
        {40, 30, INT_MIN, INT_MAX, {1, 1, 40, 30}, 15, 15, false},
        {6, 4, -70000, 70000, {1, 1, 6, 4}, 15, 15, true},  // picture smaller than the window
        {3, 20, 0, 65535, {1, 1, 3, 20}, 9, 33, true},      // narrower, window taller than 16 rows
        {30, 2, 0, 65535, {1, 1, 30, 2}, 49, 49, true},
        {40, 30, 0, 65535, {-5, -5, 50, 40}, 1, 63, true},  // four vectors per column
        {40, 30, 0, 65535, {1, 1, 40, 30}, 1, 65, false},   // too tall
        {20, 12, -1000, 1000, {1, 1, 20, 12}, 499, 63, true},  // 31437 pixels a window
        {20, 12, -1000, 1000, {1, 1, 20, 12}, 499, 67, false},
        {300, 40, -70000, 70000, {1, 1, 300, 40}, 15, 15, true},  // more than one strip
        {301, 20, 0, 200, {2, 3, 299, 17}, 31, 3, true},
        {300, 30, 0, 65535, {5, 1, 290, 30}, 11, 17, true},
    };
    unsigned seed = 61;
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c));
        const Rows pix = load_case(c, seed++);
        const std::size_t n = static_cast<std::size_t>(c.s.ei) * static_cast<std::size_t>(c.s.ej);
        std::vector<std::int32_t> walk(n, kUnset), chosen(n, kUnset), cols(n, kUnset);
        ASSERT_TRUE(median_section(p, 1, c.s, c.si, c.sj, MedianMethod::walk, walk.data(), static_cast<std::size_t>(c.s.ei)));
        ASSERT_TRUE(median_section(p, 1, c.s, c.si, c.sj, MedianMethod::histogram, chosen.data(), static_cast<std::size_t>(c.s.ei)));
        EXPECT_EQ(chosen, walk);
        // The padded section, built here: pixels beyond the picture take
        // the nearest inside it.
        const int pw = c.s.ei + c.si - 1, ph = c.s.ej + c.sj - 1;
        std::vector<std::int32_t> pad(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph));
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const int i = std::clamp(c.s.ib - c.si / 2 + x, 1, c.ni), j = std::clamp(c.s.jb - c.sj / 2 + y, 1, c.nj);
                pad[static_cast<std::size_t>(y) * static_cast<std::size_t>(pw) + static_cast<std::size_t>(x)] =
                    pix[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
            }
        ASSERT_EQ(median_by_columns(pad.data(), c.s.ei, c.s.ej, c.si, c.sj, cols.data(), static_cast<std::size_t>(c.s.ei)),
                  c.taken);
        if (c.taken) {
            EXPECT_EQ(cols, walk);
        } else {
            EXPECT_EQ(cols, std::vector<std::int32_t>(n, kUnset));  // nothing written
        }
    }
}

TEST_F(MedianFilter, ColumnHistogramsRankUpToTheirLimitOfDistinctValues) {
    // A section of kColsMaxRanks distinct values is ranked; one value more
    // and the method declines without writing.  Medians against every
    // window sorted.
    const int pw = 200, ph = 180, si = 13, sj = 11, ei = pw - si + 1, ej = ph - sj + 1;
    for (const int distinct : {kColsMaxRanks, kColsMaxRanks + 1}) {
        SCOPED_TRACE(distinct);
        std::vector<std::int32_t> pad(static_cast<std::size_t>(pw) * ph);
        std::mt19937 gen(static_cast<unsigned>(distinct));
        for (std::size_t k = 0; k < pad.size(); ++k)
            pad[k] = static_cast<std::int32_t>(k < static_cast<std::size_t>(distinct) ? 3 * k : 3 * (gen() % 100)) - 40000;
        std::shuffle(pad.begin(), pad.end(), gen);
        std::vector<std::int32_t> out(static_cast<std::size_t>(ei) * ej, kOutside);
        const bool taken = median_by_columns(pad.data(), ei, ej, si, sj, out.data(), static_cast<std::size_t>(ei));
        ASSERT_EQ(taken, distinct <= kColsMaxRanks);
        if (!taken) {
            EXPECT_EQ(out, std::vector<std::int32_t>(out.size(), kOutside));
            continue;
        }
        std::vector<std::int32_t> win;
        int wrong = 0;
        for (int y = 0; y < ej; ++y)
            for (int x = 0; x < ei; ++x) {
                win.clear();
                for (int dy = 0; dy < sj; ++dy)
                    for (int dx = 0; dx < si; ++dx) win.push_back(pad[static_cast<std::size_t>(y + dy) * pw + static_cast<std::size_t>(x + dx)]);
                std::nth_element(win.begin(), win.begin() + static_cast<std::ptrdiff_t>(win.size() / 2), win.end());
                wrong += out[static_cast<std::size_t>(y) * ei + static_cast<std::size_t>(x)] != win[win.size() / 2];
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(MedianFilter, CommandsMatchAPerPixelMedian) {
    // Arguments inside the picture ask no section questions; even extents
    // given there become odd.  A section reaching beyond the picture is cut
    // to it, with a line.  The result frame is passed, and so is the
    // square size of "medf".
    struct Case {
        Cmd cmd;
        std::array<int, 5> args;
        int si, sj;
        int ib, jb, ei, ej;  // the section the arguments give, on the picture
        bool cut = false;    // the section typed reaches beyond the picture
    };
    const std::vector<Case> cases = {
        {Cmd::mdfi, {1, 10, 6, 19, 11}, 5, 3, 1, 1, 19, 11},  {Cmd::mfbf, {1, 10, 6, 19, 11}, 5, 3, 1, 1, 19, 11},
        {Cmd::mdfi, {1, 2, 12, 6, 4}, 1, 7, 1, 10, 5, 3, true},  // beyond the upper left corner
        {Cmd::mfbf, {1, 2, 12, 6, 4}, 1, 7, 1, 10, 5, 3, true},  {Cmd::mdfi, {1, 19, 2, 9, 3}, 7, 3, 15, 1, 6, 3, true},
        {Cmd::mfbf, {1, 19, 2, 9, 3}, 7, 3, 15, 1, 6, 3, true},  {Cmd::medf, {1, 10, 6, 19, 11}, 3, 3, 1, 1, 19, 11},
        {Cmd::medf, {1, 20, 12, 5, 5}, 11, 11, 18, 10, 3, 3, true},  // the largest square on this picture
    };
    for (const bool wide : {false, true}) {
        // Values far beyond the old histogram's range: their true medians.
        const Rows pix = wide ? random_rows(kNi, kNj, -70000, 70000, 6) : random_rows(kNi, kNj, 0, 65535, 7);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(c.cmd)) + " at " + std::to_string(c.args[1]) + "," +
                         std::to_string(c.args[2]) + " window " + std::to_string(c.si) + " x " + std::to_string(c.sj) +
                         (wide ? " wide" : " 16 bit"));
            SetUp();
            xovtest::set_rows(p, 1, pix);
            const auto source = frame(1);
            const auto old = frame(2);
            const std::string out =
                c.cmd == Cmd::medf ? run(c.cmd, c.args, 2, "", c.si)
                                   : run(c.cmd, c.args, 2, std::to_string(c.si) + " " + std::to_string(c.sj) + "\n");
            if (c.cmd == Cmd::medf && !c.cut) {
                EXPECT_EQ(out, "");
            }
            EXPECT_EQ(out.find("  +++ section reaches beyond the picture, cut to I:") != std::string::npos, c.cut) << out;
            EXPECT_EQ(pic.nii(2), c.ei);
            EXPECT_EQ(pic.njj(2), c.ej);
            EXPECT_EQ(pic.nfl(6, 2), 1);
            EXPECT_EQ(get(2, c.ei, c.ej), reference(pix, c.ib, c.jb, c.ei, c.ej, c.si, c.sj));
            EXPECT_TRUE(same_beyond(2, old, c.ei, c.ej));
            EXPECT_EQ(frame(1), source);
            EXPECT_EQ(pic.nfl(6, 1), 0);
        }
    }
}

TEST_F(MedianFilter, HotPixelVanishesAndOneByOneCopiesTheSection) {
    // Hot pixels of 30000 in a flat field of 100, one inside and one in
    // the corner (which the edge rule counts four times in its window):
    // a 3 x 3 window gives 100 everywhere.
    Rows flat(kNj, std::vector<int>(kNi, 100));
    flat[5][9] = 30000;
    flat[0][0] = 30000;
    for (const Cmd c : {Cmd::medf, Cmd::mdfi, Cmd::mfbf}) {
        SCOPED_TRACE(name(c));
        SetUp();
        xovtest::set_rows(p, 1, flat);
        run(c, {1, 10, 6, 19, 11}, 2, c == Cmd::medf ? "" : "3 3\n", 3);
        EXPECT_EQ(get(2, 19, 11), Rows(11, std::vector<int>(19, 100)));
    }
    // A 1 x 1 window gives the 5 x 3 section as it is.
    Rows section(3);
    for (int j = 2; j <= 4; ++j)
        section[static_cast<std::size_t>(j - 2)].assign(in[static_cast<std::size_t>(j - 1)].begin() + 3,
                                                        in[static_cast<std::size_t>(j - 1)].begin() + 8);
    for (const Cmd c : {Cmd::medf, Cmd::mdfi, Cmd::mfbf}) {
        SCOPED_TRACE(name(c));
        SetUp();
        run(c, {1, 6, 3, 5, 3}, 2, c == Cmd::medf ? "" : "1 1\n", 1);
        EXPECT_EQ(get(2, 5, 3), section);
        EXPECT_EQ(pic.nii(2), 5);
        EXPECT_EQ(pic.njj(2), 3);
    }
}

TEST_F(MedianFilter, AsksForSectionFrameAndWindowWithTheLastAnswers) {
    // A first run of each command sets the answers the next questions
    // offer; the second takes them with blank answers.  The centre, the
    // extents and the result frame are shared by the three commands, the
    // window by "mdfi" and "mfbf".
    const std::string centre = "  Enter CENTER of picture section to be filtered  [";
    const std::string extent1 = "   Enter I J total extend of picture subsection,\n";
    const std::string extent2 = "     (if even, next odd integer is taken) [";
    const std::string result = "  Enter frame # for storing result: ";
    const std::string rect = "  Enter filter dimensions(2 ODD Integers) [";
    const std::string square = "  Enter filter (square) size: (ODD Integer) ";
    const std::string coords = "  Image section co-ords: I:    7   13  J:    4    8\n";
    const Rows want = reference(in, 7, 4, 7, 5, 3, 3);

    // Its questions offer what earlier runs left: only the texts around
    // the defaults are known.
    const auto first = xovtest::split_lines(run(Cmd::mdfi, {0, 0, 0, 0, 0}, 0, "1\n10 6\n7 5\n2\n3 3\n"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].rfind("  ....Enter frame number...: " + centre, 0), 0u) << first[0];
    EXPECT_NE(first[0].find("]: " + extent1.substr(0, extent1.size() - 1)), std::string::npos) << first[0];
    EXPECT_EQ(first[1].rfind(extent2, 0), 0u) << first[1];
    EXPECT_NE(first[1].find("]: " + result + rect), std::string::npos) << first[1];
    EXPECT_EQ(first[1].substr(first[1].size() - coords.size() + 1), coords.substr(0, coords.size() - 1));
    EXPECT_EQ(get(2, 7, 5), want);

    for (const Cmd c : {Cmd::mfbf, Cmd::mdfi}) {
        SCOPED_TRACE(name(c));
        SetUp();
        EXPECT_EQ(run(c, {1, 0, 0, 0, 0}, 0, "\n\n2\n\n"), centre + "   10    6]: " + extent1 + extent2 +
                                                               "    7    5]: " + result + rect + "   3   3]: " + coords);
        EXPECT_EQ(get(2, 7, 5), want);
        EXPECT_EQ(pic.nii(2), 7);
        EXPECT_EQ(pic.njj(2), 5);
    }

    // "medf": the square size is typed every time.
    SetUp();
    EXPECT_EQ(run(Cmd::medf, {1, 10, 6, 7, 5}, 2, "5\n"), square);
    EXPECT_EQ(get(2, 7, 5), reference(in, 7, 4, 7, 5, 5, 5));
    SetUp();
    EXPECT_EQ(run(Cmd::medf, {1, 0, 0, 0, 0}, 0, "\n\n2\n5\n"),
              centre + "   10    6]: " + extent1 + extent2 + "    7    5]: " + result + square);
    EXPECT_EQ(get(2, 7, 5), reference(in, 7, 4, 7, 5, 5, 5));

    // No result frame is offered (any frame may hold a picture the result
    // would overwrite): a blank answer ends the command with a line, every
    // frame as it was.
    for (const Cmd c : {Cmd::medf, Cmd::mdfi, Cmd::mfbf}) {
        SCOPED_TRACE(name(c));
        SetUp();
        const auto before = words;
        EXPECT_EQ(run(c, {1, 0, 0, 0, 0}, 0, "\n\n\n3\n"), centre + "   10    6]: " + extent1 + extent2 + "    7    5]: " +
                                                                result + "  *** a frame for the result is needed, nothing done ***\n");
        EXPECT_EQ(words, before);
        EXPECT_EQ(pic.nii(2), 6);
    }

    // An answer that does not read asks the same question again; extents
    // below 1 are refused with what is wanted and both lines asked again,
    // the extents last accepted offered.
    SetUp();
    const std::string wanted = "  +++ two extents of at least 1 wanted +++\n";
    EXPECT_EQ(run(Cmd::mdfi, {1, 0, 0, 0, 0}, 2, "a b\n10 6\n0 5\n3 -1\n7 5\n3 3\n"),
              centre + "   10    6]:      ++++ input ERROR, try again ++++   \n" + centre + "   10    6]: " + extent1 +
                  extent2 + "    7    5]: " + wanted + extent1 + extent2 + "    7    5]: " + wanted + extent1 + extent2 +
                  "    7    5]: " + rect + "   3   3]: " + coords);
    EXPECT_EQ(get(2, 7, 5), want);
}

TEST_F(MedianFilter, SectionArgumentsOutsideThePictureAreAsked) {
    // A centre outside 1..nii, 1..njj asks the centre only; extents above
    // the picture's sides ask the extents only.
    struct Case {
        std::array<int, 5> args;
        std::string input;
        bool centre, extent;
    };
    const std::vector<Case> cases = {
        {{1, 21, 6, 7, 5}, "10 6\n", true, false}, {{1, 10, 0, 7, 5}, "10 6\n", true, false},
        {{1, 10, 6, 21, 5}, "7 5\n", false, true}, {{1, 10, 6, 7, 13}, "7 5\n", false, true},
        {{1, 10, 6, 0, 5}, "7 5\n", false, true},  {{1, 10, 6, 7, 5}, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.args[1]) + "," + std::to_string(c.args[2]) + " " + std::to_string(c.args[3]) +
                     " x " + std::to_string(c.args[4]));
        SetUp();
        const std::string out = run(Cmd::mdfi, c.args, 2, c.input + "3 3\n");
        EXPECT_EQ(out.find("  Enter CENTER") != std::string::npos, c.centre) << out;
        EXPECT_EQ(out.find("   Enter I J total extend") != std::string::npos, c.extent) << out;
        EXPECT_NE(out.find("  Image section co-ords: I:    7   13  J:    4    8\n"), std::string::npos) << out;
        EXPECT_EQ(get(2, 7, 5), reference(in, 7, 4, 7, 5, 3, 3));
    }
}

TEST_F(MedianFilter, ExtentsBecomeOddAndAreCutToThePicture) {
    // Even extents become the next odd number (100 gives 101); a section
    // that then reaches beyond the picture (20 x 12 here) is cut to it,
    // with a line, and the result is the cut section's.
    struct Case {
        std::array<int, 5> args;
        std::string input;
        int ib, jb, ei, ej;
        std::string coords;
        bool cut;
    };
    const std::vector<Case> cases = {
        {{1, 10, 6, 4, 2}, "", 8, 5, 5, 3, "I:    8   12  J:    5    7", false},
        {{1, 10, 6, 0, 0}, "100 4\n", 1, 4, 20, 5, "I:    1   20  J:    4    8", true},
        {{1, 10, 6, 0, 0}, "1 1\n", 10, 6, 1, 1, "I:   10   10  J:    6    6", false},
        {{1, 10, 6, 0, 0}, "999 998\n", 1, 1, 20, 12, "I:    1   20  J:    1   12", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        SetUp();
        const std::string out = run(Cmd::mdfi, c.args, 2, c.input + "3 3\n");
        EXPECT_NE(out.find("  Image section co-ords: " + c.coords + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("  +++ section reaches beyond the picture, cut to " + c.coords + " +++\n") != std::string::npos, c.cut) << out;
        EXPECT_EQ(pic.nii(2), c.ei);
        EXPECT_EQ(pic.njj(2), c.ej);
        EXPECT_EQ(get(2, c.ei, c.ej), reference(in, c.ib, c.jb, c.ei, c.ej, 3, 3));
    }
}

TEST_F(MedianFilter, ResultFrameQuestion) {
    // Answers below 1 ask the same question again; a frame above kf is
    // refused by the frame question, and the scratch frame needs a yes.
    const std::string q = "  Enter frame # for storing result: ";
    const std::string again = "  Enter frame number for storing result...: ";
    const std::string scratch = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
    const std::string rect = "  Enter filter dimensions(2 ODD Integers) [   3   3]: ";
    const std::string coords = "  Image section co-ords: I:    7   13  J:    4    8\n";
    struct Case {
        std::string input, output;
        int r;
    };
    const std::vector<Case> cases = {
        {"0\n-2\n2\n", q + q + q, 2},
        {"4\n2\n", q + "   **** FRAME NUMBER MUST <= 3 *******\n" + again, 2},
        {"3\nn\n2\n", q + scratch + again, 2},
        {"3\ny\n", q + scratch, 3},
        {"1\n", q, 1},
    };
    const Rows want = reference(in, 7, 4, 7, 5, 3, 3);
    run(Cmd::mdfi, {1, 10, 6, 7, 5}, 2, "3 3\n");  // the window the questions below offer
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        SetUp();
        const auto before = frame(2);
        EXPECT_EQ(run(Cmd::mfbf, {1, 10, 6, 7, 5}, 0, c.input + "3 3\n"), c.output + rect + coords);
        EXPECT_EQ(get(c.r, 7, 5), want);
        EXPECT_EQ(pic.nii(c.r), 7);
        EXPECT_EQ(pic.njj(c.r), 5);
        EXPECT_EQ(pic.nfl(6, c.r), 1);
        if (c.r != 2) {
            EXPECT_EQ(frame(2), before);
            EXPECT_EQ(pic.nii(2), 6);
        }
    }
    // A result frame passed within 1..kf is taken without asking.
    SetUp();
    EXPECT_EQ(run(Cmd::mdfi, {1, 10, 6, 7, 5}, 3, "3 3\n"), rect + coords);
    EXPECT_EQ(get(3, 7, 5), want);
}

TEST_F(MedianFilter, SquareSizeQuestion) {
    // Odd, 1 to the smaller of 50 and the picture's sides (12 here); a
    // size passed but unusable is refused before the question.
    const std::string q = "  Enter filter (square) size: (ODD Integer) ";
    const std::string bad = "  +++ filter size must be ODD, 1 to 12 +++\n";
    struct Case {
        int size;
        std::string input, output;
        int used;
    };
    const std::vector<Case> cases = {
        {0, "4\n0\n-1\n13\n11\n", q + bad + q + bad + q + bad + q + bad + q, 11},
        {0, "qq\n1\n", q + "     ++++ input ERROR, try again ++++   \n" + q, 1},
        {4, "3\n", bad + q, 3},
        {13, "5\n", bad + q, 5},
        {12, "7\n", bad + q, 7},
        {11, "", "", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " answers " + c.input);
        SetUp();
        EXPECT_EQ(run(Cmd::medf, {1, 10, 6, 7, 5}, 2, c.input, c.size), c.output);
        EXPECT_EQ(get(2, 7, 5), reference(in, 7, 4, 7, 5, c.used, c.used));
        EXPECT_EQ(pic.nii(2), 7);
    }
    // The limit of 50 on a picture large enough, and the smaller side.
    SetUp();
    size(1, 60, 55);
    EXPECT_EQ(run(Cmd::medf, {1, 30, 30, 1, 1}, 2, "51\n49\n"), q + "  +++ filter size must be ODD, 1 to 50 +++\n" + q);
    size(1, 60, 9);
    EXPECT_EQ(run(Cmd::medf, {1, 30, 5, 1, 1}, 2, "11\n9\n"), q + "  +++ filter size must be ODD, 1 to  9 +++\n" + q);
    // No size is offered, not even the one last answered: a blank answer
    // ends the command with a line, the result frame as it was.
    SetUp();
    run(Cmd::medf, {1, 10, 6, 7, 5}, 2, "3\n");
    SetUp();
    const auto before = words;
    EXPECT_EQ(run(Cmd::medf, {1, 10, 6, 7, 5}, 2, "\n"), q + "  *** a filter size is needed, nothing done ***\n");
    EXPECT_EQ(words, before);
    EXPECT_EQ(pic.nii(2), 6);
}

TEST_F(MedianFilter, WindowQuestion) {
    // Both sizes odd and 1 to 499 for "mdfi" and "mfbf", asked again with
    // the window last accepted offered (3 x 3 here), never the refused one.
    const std::string q = "  Enter filter dimensions(2 ODD Integers) [";
    const std::string bad = "  +++ filter dimensions must be ODD, 1 to 499 +++\n";
    const std::string coords = "  Image section co-ords: I:    7   13  J:    4    8\n";
    // output: what follows the first question's default.
    struct Case {
        std::string input, output;
        int si, sj;
    };
    const std::vector<Case> cases = {
        {"4 3\n3 0\n501 3\n3 -1\n3 5\n",
         bad + q + "   3   3]: " + bad + q + "   3   3]: " + bad + q + "   3   3]: " + bad + q + "   3   3]: " + coords,
         3, 5},
        {"1 2\n499 1\n", bad + q + "   3   3]: " + coords, 499, 1},
        {"1 501\n1 499\n", bad + q + "   3   3]: " + coords, 1, 499},
    };
    for (const Cmd cmd : {Cmd::mdfi, Cmd::mfbf})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(cmd)) + " answers " + c.input);
            SetUp();
            run(cmd, {1, 10, 6, 7, 5}, 2, "3 3\n");
            SetUp();
            const std::string out = run(cmd, {1, 10, 6, 7, 5}, 2, c.input);
            // The first question offers the last window of an earlier run.
            ASSERT_EQ(out.rfind(q, 0), 0u) << out;
            const auto tail = out.find("]: ");
            EXPECT_EQ(out.substr(tail + 3), c.output);
            EXPECT_EQ(get(2, 7, 5), reference(in, 7, 4, 7, 5, c.si, c.sj));
        }
}

TEST_F(MedianFilter, ResultTakesTheSectionSizeAndKeepsItsOtherWords) {
    // Frame 2 held a 20 x 12 picture: a 5 x 3 section makes it a 5 x 3
    // picture; its words beyond keep their old values but lie outside.
    for (const Cmd c : {Cmd::medf, Cmd::mdfi, Cmd::mfbf}) {
        SCOPED_TRACE(name(c));
        SetUp();
        size(2, kNi, kNj);
        xovtest::set_rows(p, 2, random_rows(kNi, kNj, -9, 9, 8));
        const auto before = frame(2);
        run(c, {1, 12, 8, 5, 3}, 2, c == Cmd::medf ? "" : "3 3\n", 3);
        EXPECT_EQ(pic.nii(2), 5);
        EXPECT_EQ(pic.njj(2), 3);
        EXPECT_EQ(pic.nfl(6, 2), 1);
        EXPECT_EQ(get(2, 5, 3), reference(in, 10, 7, 5, 3, 3, 3));
        EXPECT_TRUE(same_beyond(2, before, 5, 3));
    }
}

TEST_F(MedianFilter, ResultOverTheSourceEqualsFilteringACopy) {
    // The 7 x 5 result lands in the source's corner, which overlaps the
    // rows the windows read: it must be what a copy of the source gives.
    for (const Cmd c : {Cmd::medf, Cmd::mdfi, Cmd::mfbf}) {
        SCOPED_TRACE(name(c));
        SetUp();
        const auto before = frame(1);
        run(c, {1, 6, 4, 7, 5}, 1, c == Cmd::medf ? "" : "5 3\n", 5);
        const int si = 5, sj = c == Cmd::medf ? 5 : 3;
        EXPECT_EQ(get(1, 7, 5), reference(in, 3, 2, 7, 5, si, sj));
        EXPECT_EQ(pic.nii(1), 7);
        EXPECT_EQ(pic.njj(1), 5);
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_TRUE(same_beyond(1, before, 7, 5));
    }
}

TEST_F(MedianFilter, EndOfInputLeavesEveryFrameAsItWas) {
    // At every question, also once the result frame is known: no pixel,
    // size or changed flag moves.
    struct Case {
        Cmd cmd;
        std::string input;
    };
    const std::vector<Case> cases = {
        {Cmd::mdfi, ""},                        // frame
        {Cmd::mdfi, "1\n"},                     // centre
        {Cmd::mdfi, "1\nq\n"},                  // centre, after an input error
        {Cmd::mdfi, "1\n10 6\n"},               // extents
        {Cmd::mdfi, "1\n10 6\n7 5\n"},          // result frame
        {Cmd::mdfi, "1\n10 6\n7 5\n0\n"},       // result frame, asked again
        {Cmd::mdfi, "1\n10 6\n7 5\n4\n"},       // frame question after a refusal
        {Cmd::mdfi, "1\n10 6\n7 5\n3\n"},       // scratch question
        {Cmd::mdfi, "1\n10 6\n7 5\n2\n"},       // window
        {Cmd::mfbf, "1\n10 6\n7 5\n2\n4 4\n"},  // window, asked again
        {Cmd::medf, "1\n10 6\n7 5\n2\n"},       // square size
        {Cmd::medf, "1\n10 6\n7 5\n2\n4\n"},    // square size, asked again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name(c.cmd)) + " answers " + c.input);
        SetUp();
        const auto before = words;
        run(c.cmd, {0, 0, 0, 0, 0}, 0, c.input);
        EXPECT_EQ(words, before);
        for (int f = 1; f <= kKf; ++f) EXPECT_EQ(pic.nfl(6, f), 0) << f;
        EXPECT_EQ(pic.nii(2), 6);
        EXPECT_EQ(pic.njj(2), 4);
        EXPECT_EQ(pic.nii(3), kNi);
        EXPECT_EQ(pic.njj(3), kNj);
    }
}

}  // namespace

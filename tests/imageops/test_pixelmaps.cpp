// Pixel-by-pixel operations: magnitudes and back ("amag", "dmag") with
// their zero point question, messages and limits; the median of frames
// ("medp") for 3, 4, 5 and 6 frames with its list and result questions,
// refusals and result records; trimming ("trim") with its questions,
// refusals, moved sub-picture and records.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/store.h"
#include "common/textfield.h"
#include "imageops/pixelmaps.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

// Frames of 6 x 5 words, frame 8 the scratch frame (so that up to 6 frames
// can be listed for a median); the pictures are 4 x 3 in the frame's
// corner and the words outside them hold kOutside.
class PixelMaps : public ::testing::Test {
protected:
    static constexpr int kNu = 6, kNv = 5, kKf = 8, kNi = 4, kNj = 3, kOutside = -777;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kNu * kNv * kKf, kOutside);
    Pics p{words.data(), kNu, kNv, kKf};

    void SetUp() override {
        pic = pic_t{};
        picc = picc_t{};
        for (int f = 1; f < kKf; ++f) {
            pic.nii(f) = kNi;
            pic.njj(f) = kNj;
            picc.ncomc(f) = padto("comment of frame " + std::to_string(f) + " that is rather long", kComcLen);
        }
    }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
    }
    void set(int f, const Rows& rows) { xovtest::set_rows(p, f, rows); }
    Rows get(int f) { return xovtest::get_rows(p, f, kNi, kNj); }
    std::vector<std::int32_t> frame(int f) {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // 12 values as the 4 x 3 picture, row by row.
    static Rows picture(const std::vector<int>& v) {
        Rows r(kNj, std::vector<int>(kNi));
        for (std::size_t k = 0; k < v.size(); ++k) r[k / kNi][k % kNi] = v[k];
        return r;
    }
    void expect_outside_untouched(int f) {
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i)
                if (i > kNi || j > kNj) {
                    ASSERT_EQ(p.ix(i, j, f), kOutside) << i << "," << j << " of frame " << f;
                }
    }
    std::string magn_run(int nfr, int mode, const std::string& input) {
        ConsoleCapture cap(input);
        EXPECT_TRUE(magn(nfr, mode, p));
        return cap.output();
    }
    std::string medp(const std::string& text, int nres, int check, const std::string& input) {
        ConsoleCapture cap(input);
        EXPECT_TRUE(smedian(text, nres, check, p));
        return cap.output();
    }
};

// ---- magnitudes ----

TEST_F(PixelMaps, MagnitudesAndBack) {
    // With zero point 25: 100 is magnitude 20 (-2000), and back exactly
    // 100; no intensity (0 or less) gives 0.  The way back truncates
    // 10^((p + 2500) / 250) and holds it at the 32-bit limit.
    struct Case {
        int intensity, mag, back;
    };
    const std::vector<Case> cases = {
        {100, -2000, 100},
        {0, 0, INT_MAX},
        {-5, 0, INT_MAX},
        {1, -2500, 1},
        {1000, -1750, 1000},
        {10000, -1500, 10000},
        {2, -2425, 1},                // 10^0.3 = 1.995
        {50, -2075, 50},              // 10^1.7 = 50.12
        {3, -2381, 2},                // -2380.72; 10^0.476 = 2.992
        {12345, -1477, 12359},        // 10^4.092 = 12359.47
        {3'162'278, -875, 3162277},   // 10^6.5 = 3162277.66
        {INT_MAX, -167, INT_MAX},     // 10^9.332 is beyond 32 bits
    };
    std::vector<int> in, mag, back;
    for (const Case& c : cases) {
        in.push_back(c.intensity);
        mag.push_back(c.mag);
        back.push_back(c.back);
    }
    set(1, picture(in));
    magn_run(1, 1, "25\n");
    EXPECT_EQ(get(1), picture(mag));
    EXPECT_EQ(pic.nfl(6, 1), 1);
    magn_run(1, 0, "25\n");
    EXPECT_EQ(get(1), picture(back));
    expect_outside_untouched(1);

    // Other zero points: 100 * zp is subtracted and added back.
    set(2, picture({100, 100, 100, 100, 1000, 1000, 1000, 1000, 1, 1, 1, 1}));
    magn_run(2, 1, "20.5\n");
    EXPECT_EQ(get(2), picture({-1550, -1550, -1550, -1550, -1300, -1300, -1300, -1300, -2050, -2050, -2050, -2050}));
    magn_run(2, 0, "20.5\n");
    EXPECT_EQ(get(2), picture({100, 100, 100, 100, 1000, 1000, 1000, 1000, 1, 1, 1, 1}));
    set(3, picture({100, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    magn_run(3, 1, "0\n");
    EXPECT_EQ(get(3), picture({500, 0, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PixelMaps, IntensitiesHeldWithin32Bits) {
    // Far above the limit, far below 1, 10^9 (within 32 bits) and 10^9.332
    // (just beyond), fractions below 1 truncated to 0.  10^8.5 is
    // 316227766.02: the power is taken in double precision (a float holds
    // only 316227776).  A blank pixel (the lowest value) stays blank.
    set(1, picture({1'000'000, -1'000'000, -2500, -167, -250, 0, INT_MIN, INT_MAX, -1250, -2749, -375, -3000}));
    magn_run(1, 0, "25\n");
    EXPECT_EQ(get(1), picture({INT_MAX, 0, 1, INT_MAX, 1'000'000'000, INT_MAX, INT_MIN, INT_MAX, 100000, 0, 316227766, 0}));
}

TEST_F(PixelMaps, MagnitudeQuestionAndMessages) {
    set(1, picture({100, 0, -5, 1, 1000, 10000, 2, 50, 3, 12345, 10, 10}));
    set(2, picture({100, 0, -5, 1, 1000, 10000, 2, 50, 3, 12345, 10, 10}));
    // An answer that does not read is asked again; the zero point answered
    // is the next default, and a blank answer takes it.
    EXPECT_TRUE(magn_run(1, 1, "abc\n25\n").starts_with("   Final pixel value = negative 100th mag\n"
                                                         "   ENTER zero point magnitude (in mag) (default"));
    EXPECT_EQ(get(1)[0][0], -2000);
    EXPECT_EQ(magn_run(2, 1, "\n"),
              "   Final pixel value = negative 100th mag\n"
              "   ENTER zero point magnitude (in mag) (default 25.000):    --- Frame 2 converted to mag, (-'ve 100th),\n"
              "           NOTE: NEGATIVE intensities set to ZERO\n");
    EXPECT_EQ(get(2), get(1));
    EXPECT_EQ(magn_run(1, 0, "x\n-1.25\n"),
              "  Input pixel values assumed to be in -'ve 100th mag\n"
              "   ENTER zero point magnitude (in mag) (default 25.000):      ++++ input ERROR, try again ++++   \n"
              "   ENTER zero point magnitude (in mag) (default 25.000): ");
    EXPECT_EQ(get(1)[0][0], 0);  // 10^((-2000 - 125) / 250) = 10^-8.5
    EXPECT_EQ(magn_run(2, 0, "\n"),
              "  Input pixel values assumed to be in -'ve 100th mag\n"
              "   ENTER zero point magnitude (in mag) (default -1.250): ");
}

TEST_F(PixelMaps, EndOfInputAtTheZeroPointChangesNothing) {
    for (const int mode : {1, 0}) {
        for (const char* input : {"", "abc\n"}) {
            SCOPED_TRACE(std::to_string(mode) + " " + input);
            set(1, picture({100, 0, -5, 1, 1000, 10000, 2, 50, 3, 12345, 10, 10}));
            const auto before = frame(1);
            magn_run(1, mode, input);
            EXPECT_EQ(frame(1), before);
            EXPECT_EQ(pic.nfl(6, 1), 0);
        }
    }
}

// ---- median of frames ----

TEST_F(PixelMaps, MedianOfThreeToSixFrames) {
    // Per pixel the values of the listed frames in list order, and the
    // median: the middle one of 3; of 4 the middle two summed and halved,
    // truncated toward zero; rank 3 of 5; ranks 3 and 4 of 6 averaged,
    // rounded half away from zero.
    struct Case {
        std::string list;
        std::vector<int> frames;               // the list's frames in order
        std::vector<std::vector<int>> values;  // 12 pixels, one value per listed frame
        std::vector<int> want;
        std::string ranks;  // the line printed before the pixel loop
    };
    const std::vector<Case> cases = {
        {"1 2 3",
         {1, 2, 3},
         {{1, 5, 9}, {1, 9, 5}, {5, 1, 9}, {5, 9, 1}, {9, 1, 5}, {9, 5, 1}, {2, 2, 7}, {7, 2, 7}, {-3, -8, 0}, {0, 0, 0},
          {kLowestInt, INT_MAX, 4}, {-1, -1, -2}},
         {5, 5, 5, 5, 5, 5, 2, 7, -3, 0, 4, -1},
         ""},
        {"1-4",
         {1, 2, 3, 4},
         {{1, 2, 3, 4}, {4, 1, 3, 2}, {-1, -2, -3, -4}, {-4, -1, -2, -3}, {5, 5, 5, 5}, {1, 1, 9, 9}, {10, 0, 0, 0},
          {-7, 8, 1, 2}, {0, -1, 0, -1}, {3, -4, 7, -6}, {-3, 6, -8, 1}, {2'000'000'000, 2'000'000'000, 2'000'000'000, 0}},
         {2, 2, -2, -2, 5, 5, 0, 1, 0, 0, -1, 2'000'000'000},
         ""},
        {"3 1 5 2 4",
         {3, 1, 5, 2, 4},
         {{5, 1, 4, 2, 3}, {-1, -5, -3, -2, -4}, {7, 7, 1, 1, 7}, {1, 1, 7, 7, 1}, {0, 0, 0, 0, 0}, {9, -9, 9, -9, 0},
          {100, 2, 3, 1, -100}, {3, 3, 3, 2, 4}, {-7, 6, 5, -4, 3}, {10, 20, 30, 40, 50}, {50, 40, 30, 20, 10},
          {kLowestInt, INT_MAX, kLowestInt, INT_MAX, 1}},
         {3, -3, 7, 1, 0, 0, 2, 3, 3, 30, 30, 1},
         " 3"},
        {"1-6",
         {1, 2, 3, 4, 5, 6},
         {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {-1, -2, -3, -4, -5, -6}, {0, 0, 1, 1, 0, 1}, {0, 0, -1, -1, 0, -1},
          {10, 10, 10, 10, 10, 10}, {1, 2, 3, 3, 100, -100}, {-1, -2, -3, -3, -100, 100}, {7, 9, 0, 0, 0, 0},
          {5, 1, 4, 2, 3, 0}, {-10, 10, -20, 20, -30, 30}, {2, 4, 6, 8, 10, 12}},
         {4, 4, -4, 1, -1, 10, 3, -3, 0, 3, 0, 7},
         " 0 3 4"},
    };
    for (const Case& c : cases) {
        // Result in frame 7, and in a listed frame (all values of a pixel
        // are read before it is written).
        for (const int nres : {7, 2}) {
            SCOPED_TRACE(c.list + " into " + std::to_string(nres));
            words.assign(words.size(), kOutside);
            SetUp();
            // The k-th listed frame holds value k of every pixel.
            for (std::size_t k = 0; k < c.frames.size(); ++k) {
                std::vector<int> v;
                for (const auto& px : c.values) v.push_back(px.at(k));
                set(c.frames[k], picture(v));
            }
            std::string echo = "  Medium filter for frs: ", listed = " ";
            for (const int f : c.frames) {
                echo += (f < 10 ? "  " : " ") + std::to_string(f);
                listed += "   " + std::to_string(f);
            }
            // The result frame given is taken without a question.
            const std::string out = medp(c.list, nres, 0, "");
            EXPECT_EQ(out, listed + "\n" + echo + "\n" + (c.ranks.empty() ? "" : c.ranks + "\n"));
            EXPECT_EQ(get(nres), picture(c.want));
            EXPECT_EQ(pic.nfl(6, nres), 1);
            expect_outside_untouched(nres);
        }
    }
}

TEST_F(PixelMaps, MedianLeavesOutFramesWithoutAValue) {
    // A frame blank at a pixel takes no part there: the median of the
    // others by the same rule as for that many frames (the middle one, the
    // middle two halved toward zero of four, averaged and rounded of an
    // even count otherwise), blank where every frame is blank.
    constexpr int B = kBlankPixel;
    struct Case {
        std::string list;
        std::vector<std::vector<int>> values;  // 12 pixels, one value per listed frame
        std::vector<int> want;
    };
    const std::vector<Case> cases = {
        {"1 2 3",
         {{B, 5, 9}, {1, B, 5}, {B, B, 9}, {B, B, B}, {9, 1, 5}, {B, 4, 7}, {-3, B, -8}, {0, 0, B}, {B, 2, 3}, {1, B, 1},
          {B, 100, 0}, {7, 7, 7}},
         {7, 3, 9, B, 5, 6, -6, 0, 3, 1, 50, 7}},
        {"1-5",
         {{B, 1, 2, 3, 4}, {B, B, 5, 9, 1}, {B, B, B, B, B}, {B, B, B, B, 6}, {1, 2, 3, 4, 5}, {1, B, 3, B, 5},
          {B, -1, -2, -3, -4}, {B, 10, 0, 0, 0}, {B, B, 2, 3, B}, {-7, B, 6, 5, -4}, {B, 1, 1, 9, 9}, {9, 8, B, 7, 6}},
         {2, 5, B, 6, 3, 3, -2, 0, 3, 0, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        words.assign(words.size(), kOutside);
        SetUp();
        const std::size_t n = c.values[0].size();
        for (std::size_t k = 0; k < n; ++k) {
            std::vector<int> v;
            for (const auto& px : c.values) v.push_back(px.at(k));
            set(static_cast<int>(k) + 1, picture(v));
        }
        medp(c.list, 7, 0, "");
        EXPECT_EQ(get(7), picture(c.want));
    }
}

TEST_F(PixelMaps, MedianResultRecords) {
    // The result takes the first listed frame's size and its comment cut to
    // 30 characters followed by "medn".
    for (int f = 1; f <= 3; ++f) {
        pic.nii(f) = 3;
        pic.njj(f) = 2;
    }
    picc.ncomc(3) = padto("short", kComcLen);
    pic.nii(6) = 0;
    pic.njj(6) = 0;
    medp("3 1 2", 6, 0, "\n");
    EXPECT_EQ(pic.nii(6), 3);
    EXPECT_EQ(pic.njj(6), 2);
    EXPECT_EQ(picc.ncomc(6), "short                         medn  ");
    medp("2 3 1", 6, 0, "\n");
    EXPECT_EQ(picc.ncomc(6), "comment of frame 2 that is ratmedn  ");
    EXPECT_EQ(picc.ncomc(6).size(), static_cast<std::size_t>(kComcLen));
    EXPECT_EQ(pic.nfl(6, 6), 1);
}

TEST_F(PixelMaps, MedianAsksAgainForWhatItCannotUse) {
    set(1, picture({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    set(2, picture({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    set(3, picture({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
    const std::string ask =
        "   Enter frame numbers for medium filtering: min 3, max  6 mfo format,\n"
        "  ....: ";
    const std::string must = "   **** FRAME NUMBER MUST <= 8 *******\n";
    const std::string result_q = "  Enter frame number for storing result, ctr d out: ";
    // Too few, too many, frames outside 1..kf, then a usable list; no
    // result frame given: 0 (asked again), above kf, not a number, then 5.
    EXPECT_EQ(medp("", 0, 0, "1 2\n1-7\n0 1 2\n1 2 9\n3 2 1\n0\n9\nq\n5\n"),
              ask + "    1   2\n" + ask + "    1   2   3   4   5   6   7\n" + ask + "    0   1   2\n" + must + ask +
                  "    1   2   9\n" + must + ask + "    3   2   1\n  Medium filter for frs:   3  2  1\n" + result_q +
                  result_q + must + result_q + "     ++++ input ERROR, try again ++++   \n" + result_q);
    EXPECT_EQ(get(5), get(2));
    EXPECT_EQ(get(4), Rows(kNj, std::vector<int>(kNi, kOutside)));
    // A list typed without quotes: the check value is set, everything is
    // asked again, the result frame too (a blank answer has none to keep).
    EXPECT_EQ(medp("1", 2, 3, "1 2 3\n\n6\n"),
              " ***CHECK COMMAND ENTRY: medm S N(res)  use \" to enclose string with blanks!!\n"
              "   RE-ENTER required infomation...\n" +
                  ask + "    1   2   3\n  Medium filter for frs:   1  2  3\n" + result_q + result_q);
    EXPECT_EQ(get(6), get(2));
    // Only the first 20 characters of the list text count.
    EXPECT_TRUE(medp("1 2 3               4", 7, 0, "\n").starts_with("    1   2   3\n  Medium filter for frs:   1  2  3\n"));
    EXPECT_EQ(get(7), get(2));
}

TEST_F(PixelMaps, MedianEndsWithoutAResult) {
    // An empty list, a list that is not in mfo format, end of input at
    // either question, and frames of unequal size (any neighbouring pair
    // in the list), change nothing.
    struct Case {
        const char* list;
        const char* input;
        int frame, nii, njj;  // a frame given another size (0: none)
        bool unequal;
    };
    const std::vector<Case> cases = {
        {"", "\n", 0, 0, 0, false},      {"", "", 0, 0, 0, false},         {"1 2 3", "", 0, 0, 0, false},
        {"1 x 3", "\n", 0, 0, 0, false},
        {"1 2 3", "\n", 1, 3, kNj, true}, {"1 2 3", "\n", 3, kNi, 2, true}, {"4 1 2 3", "\n", 2, 3, kNj, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.input + " / frame " + std::to_string(c.frame));
        words.assign(words.size(), kOutside);
        SetUp();
        for (int f = 1; f <= 4; ++f) set(f, picture({f, f, f, f, f, f, f, f, f, f, f, f}));
        if (c.frame != 0) {
            pic.nii(c.frame) = c.nii;
            pic.njj(c.frame) = c.njj;
        }
        const auto before = frame(7);
        // No result frame given: the end of input at its question ends the
        // command too.
        const std::string out = medp(c.list, 0, 0, c.input);
        EXPECT_EQ(frame(7), before);
        EXPECT_EQ(pic.nfl(6, 7), 0);
        EXPECT_EQ(picc.ncomc(7), padto("comment of frame 7 that is rather long", kComcLen));
        const bool told = out.find("  ***** FRAME SIZE NOT EQUAL, NO MEDIAN DONE ****\n") != std::string::npos;
        EXPECT_EQ(told, c.unequal);
        if (c.unequal) {
            EXPECT_EQ(out.find("storing result"), std::string::npos);
        }
    }
}

// ---- trim ----

// A 200 x 200 picture in frames of 200 x 200, frame 3 the scratch frame;
// pixel (i, j) of frame 1 holds i + 1000 j.
class Trim : public ::testing::Test {
protected:
    static constexpr int kNu = 200, kNv = 200, kKf = 3;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kNu * kNv * kKf, 0);
    Pics p{words.data(), kNu, kNv, kKf};

    void SetUp() override {
        pic = pic_t{};
        picc = picc_t{};
        for (int f = 1; f <= kKf; ++f) {
            pic.nii(f) = kNu;
            pic.njj(f) = kNv;
        }
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) p.ix(i, j, 1) = old(i, j);
        pic.nfl(1, 1) = 2;
    }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
    }
    static int old(int i, int j) { return i + 1000 * j; }
    std::vector<std::int32_t> frame(int f) {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    std::string trim(int nfr, int& i1, int& i2, int& j1, int& j2, int mode, const std::string& input) {
        ConsoleCapture cap(input);
        EXPECT_TRUE(trimp(nfr, i1, i2, j1, j2, mode, p));
        return cap.output();
    }
    // Trims frame 2 to its whole picture by answering, so that the limits
    // offered next are 1 to 200 for both.
    void prime_defaults() {
        int a = 0, b = 0, c = 0, d = 0;
        trim(2, a, b, c, d, 0, "1 200\n1 200\n");
    }
    // Frame 1 holds the old columns i1..i2 and rows j1..j2 in its corner,
    // zeros in the rest of the old picture, pixels beyond (ni0, nj0), the
    // old picture size, untouched.
    void expect_trimmed(int i1, int i2, int j1, int j2, int ni0 = kNu, int nj0 = kNv) {
        const int ni = i2 - i1 + 1, nj = j2 - j1 + 1;
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) {
                const int want = i > ni0 || j > nj0 ? old(i, j) : i <= ni && j <= nj ? old(i + i1 - 1, j + j1 - 1) : 0;
                ASSERT_EQ(p.ix(i, j, 1), want) << i << "," << j;
            }
        EXPECT_EQ(pic.nii(1), ni);
        EXPECT_EQ(pic.njj(1), nj);
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(pic.nfl(1, 1), 3);
    }
};

TEST_F(Trim, CutsAndMovesTheSubPictureToTheCorner) {
    struct Case {
        int i1, i2, j1, j2;
        const char* size;
    };
    const std::vector<Case> cases = {
        {10, 109, 1, 50, " 100 X  50"}, {1, 200, 151, 200, " 200 X  50"}, {1, 5, 1, 5, "   5 X   5"},
        {150, 200, 120, 200, "  51 X  81"}, {2, 200, 2, 200, " 199 X 199"}, {1, 200, 1, 200, " 200 X 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.i1) + ".." + std::to_string(c.i2) + " x " + std::to_string(c.j1) + ".." +
                     std::to_string(c.j2));
        SetUp();
        prime_defaults();
        int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
        const std::string out = trim(1, i1, i2, j1, j2, 0,
                                     std::to_string(c.i1) + " " + std::to_string(c.i2) + "\n" + std::to_string(c.j1) +
                                         " " + std::to_string(c.j2) + "\n");
        EXPECT_EQ(out, "   Trimming frame 1  SIZE   200 X   200\n"
                       "   Enter start & end of trimmed picture in I (deflt:    1  200):  " +
                           std::to_string(c.i1) + " " + std::to_string(c.i2) +
                           "\n"
                           "   Enter start & end of trimmed picture in J (deflt:    1  200):  " +
                           std::to_string(c.j1) + " " + std::to_string(c.j2) +
                           "\n"
                           "  ..... CURRENT PICTURE SIZE FOR FRAME 1 IS " +
                           c.size + " .....\n");
        expect_trimmed(c.i1, c.i2, c.j1, c.j2);
        // The limits answered are left in the arguments.
        EXPECT_EQ(i1, c.i1);
        EXPECT_EQ(i2, c.i2);
        EXPECT_EQ(j1, c.j1);
        EXPECT_EQ(j2, c.j2);
    }
}

TEST_F(Trim, AsksAgainForIllegalLimitsAndOffersTheLastOnes) {
    prime_defaults();
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    // I: start 0, start = end; J: start > end, not a number; a blank
    // answer keeps the offer.  A refusal says what is wanted; the limits
    // last accepted (here the whole picture) stay offered.
    const std::string out = trim(1, i1, i2, j1, j2, 0, "0 50\n50 50\n10 109\n60 50\nq\n1 50\n");
    const std::string qi = "   Enter start & end of trimmed picture in I (deflt:";
    const std::string qj = "   Enter start & end of trimmed picture in J (deflt:";
    const std::string bad = "  +++ illegal values, try again +++ \n  +++ wanted: 0 < start < end <=   200 +++\n";
    EXPECT_EQ(out, "   Trimming frame 1  SIZE   200 X   200\n" + qi + "    1  200): " + bad + qi + "    1  200): " + bad + qi +
                       "    1  200):  10 109\n" + qj + "    1  200): " + bad + qj +
                       "    1  200):      ++++ input ERROR, try again ++++   \n" + qj + "    1  200):  1 50\n" +
                       "  ..... CURRENT PICTURE SIZE FOR FRAME 1 IS  100 X  50 .....\n");
    expect_trimmed(10, 109, 1, 50);
    // The next trim offers 10 109 and 1 50; blank answers take them.
    SetUp();
    const std::string again = trim(1, i1, i2, j1, j2, 0, "\n\n");
    EXPECT_NE(again.find(qi + "   10  109):  10 109\n" + qj + "    1   50):  1 50\n"), std::string::npos);
    expect_trimmed(10, 109, 1, 50);
}

TEST_F(Trim, ThreeUnusableLimitsInARowEndTheCommandWithThePictureKept) {
    prime_defaults();
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    // End beyond the picture, start = end, not a number: the third ends the
    // command; the script's next line is never read as limits.
    const std::string out = trim(1, i1, i2, j1, j2, 0, "1 201\n7 7\nq\n10 109\n1 50\n");
    EXPECT_NE(out.find("  *** no usable answer: the command ends here ***\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("trimmed picture in J"), std::string::npos) << out;
    EXPECT_EQ(out.find("CURRENT PICTURE SIZE"), std::string::npos) << out;
    EXPECT_EQ(pic.nii(1), 200);
    EXPECT_EQ(pic.njj(1), 200);
}

TEST_F(Trim, LimitsWithinTheSmallerPicture) {
    // The limits are checked against the picture, not the frame; words
    // beyond the picture are left alone.
    pic.nii(1) = 150;
    pic.njj(1) = 120;
    prime_defaults();
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    const std::string out = trim(1, i1, i2, j1, j2, 0, "20 151\n20 150\n1 121\n101 120\n");
    EXPECT_EQ(out.find("   Trimming frame 1  SIZE   150 X   120\n"), 0u);
    EXPECT_NE(out.find("  ..... CURRENT PICTURE SIZE FOR FRAME 1 IS  131 X  20 .....\n"), std::string::npos);
    expect_trimmed(20, 150, 101, 120, 150, 120);
}

TEST_F(Trim, EndOfInputChangesNothing) {
    for (const char* input : {"", "10 109\n", "0 5\n"}) {
        SCOPED_TRACE(input);
        SetUp();
        const auto before = frame(1);
        int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
        trim(1, i1, i2, j1, j2, 0, input);
        EXPECT_EQ(frame(1), before);
        EXPECT_EQ(pic.nii(1), kNu);
        EXPECT_EQ(pic.njj(1), kNv);
        EXPECT_EQ(pic.nfl(1, 1), 2);
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

TEST_F(Trim, LimitsPassedAreTakenWithoutQuestions) {
    struct Case {
        int i1, i2, j1, j2;
        const char* size;
    };
    for (const Case& c : {Case{10, 109, 1, 50, " 100 X  50"}, Case{5, 5, 7, 7, "   1 X   1"},
                          Case{1, 200, 200, 200, " 200 X   1"}}) {
        SCOPED_TRACE(std::to_string(c.i1) + ".." + std::to_string(c.i2) + " x " + std::to_string(c.j1) + ".." +
                     std::to_string(c.j2));
        SetUp();
        int i1 = c.i1, i2 = c.i2, j1 = c.j1, j2 = c.j2;
        EXPECT_EQ(trim(1, i1, i2, j1, j2, 1, ""),
                  std::string("  ..... CURRENT PICTURE SIZE FOR FRAME 1 IS ") + c.size + " .....\n");
        expect_trimmed(c.i1, c.i2, c.j1, c.j2);
    }
}

TEST_F(Trim, LimitsPassedOutsideThePictureAreRefused) {
    struct Case {
        int i1, i2, j1, j2;
    };
    pic.nii(1) = 150;  // the picture, not the frame, sets the bounds
    pic.njj(1) = 120;
    const auto before = frame(1);
    for (const Case& c : {Case{0, 10, 1, 10}, Case{1, 151, 1, 10}, Case{1, 10, 0, 10}, Case{1, 10, 1, 121},
                          Case{10, 5, 1, 10}, Case{1, 10, 10, 5}, Case{-5, 10, 1, 10}}) {
        SCOPED_TRACE(std::to_string(c.i1) + ".." + std::to_string(c.i2) + " x " + std::to_string(c.j1) + ".." +
                     std::to_string(c.j2));
        int i1 = c.i1, i2 = c.i2, j1 = c.j1, j2 = c.j2;
        EXPECT_EQ(trim(1, i1, i2, j1, j2, 1, ""), " +++ illegal values, nothing trimmed +++ \n");
        EXPECT_EQ(frame(1), before);
        EXPECT_EQ(pic.nii(1), 150);
        EXPECT_EQ(pic.njj(1), 120);
        EXPECT_EQ(pic.nfl(1, 1), 2);
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

}  // namespace

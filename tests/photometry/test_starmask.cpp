// Star masks from a photometry file ("skma"): the disc sizes by class,
// isolation aperture and S/N, the macro's lines, the macro replayed
// through "crbp" against the discs of aparay, and the ring sky that skips
// masked pixels (masky).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "imageops/badpix.h"
#include "numeric/aperture.h"
#include "photometry/phmfile.h"
#include "photometry/starmask.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

TEST(StarDisc, SizesByClassApertureAndSn) {
    struct Case {
        const char* what;
        int icl, ids;
        float err, rad;
        int idsatlim;
        float radmax;
        int d;  // -1: no disc
    };
    const std::vector<Case> cases = {
        {"class 3, ids 2", 3, 2, 100.0f, 4.0f, 2, 10.0f, -1},
        {"class 1, ids 1", 1, 1, 100.0f, 4.0f, 2, 10.0f, -1},
        {"ids 3, S/N 4.9", 3, 3, 4.9f, 4.0f, 2, 10.0f, 6},
        {"ids 3, S/N 50", 3, 3, 50.0f, 4.0f, 2, 10.0f, 6},
        {"ids 4, S/N 50", 1, 4, 50.0f, 4.0f, 2, 10.0f, 6},
        {"ids 5, S/N 4.9", 1, 5, 4.9f, 4.0f, 2, 10.0f, 6},
        {"ids 5, S/N 5", 1, 5, 5.0f, 4.0f, 2, 10.0f, 8},
        {"3.4 x 1.5 truncated", 2, 3, 50.0f, 3.4f, 2, 10.0f, 5},
        {"saturated, ids below idsatlim", 4, 1, 50.0f, 3.0f, 2, 10.5f, 23},
        {"saturated, ids 0", 4, 0, 0.0f, 3.0f, 2, 10.5f, 23},
        {"saturated, ids at idsatlim", 4, 2, 50.0f, 3.0f, 2, 10.5f, 6},
        {"skipped object (class 0, ids 0)", 0, 0, 0.0f, 0.0f, 2, 10.0f, -1},
    };
    for (const Case& c : cases) {
        // star_disc answers with an optional diameter; value_or(-1) maps the no-disc answer onto
        // the -1 of the table.
        const auto d = star_disc(c.icl, c.ids, c.err, c.rad, c.idsatlim, c.radmax);
        EXPECT_EQ(d.value_or(-1), c.d) << c.what;
    }
    // The four limits fit two thirds of the count, rounded: 3 gives 2, 10 gives 6.67 and so 7.
    EXPECT_EQ(saturated_limit(3), 2);
    EXPECT_EQ(saturated_limit(10), 7);
    EXPECT_EQ(saturated_limit(1), 1);  // 0.67
    EXPECT_EQ(saturated_limit(0), 0);
}

// The picture size written into the file header, and the size the macro repeats on its fourth
// line.
constexpr int kNi = 200, kNj = 120;

// Each test runs in a temporary directory, so the macro file it writes is read back from there and
// removed with it; the saved records put the shared state back afterwards.
class Skma : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::Picture pict{kNi, kNj, 4};
    Pics p = pict.p();
    xovtest::InTempDir here;
    void SetUp() override {
        // Two position files, so that frame 1 is accepted by skymask; the refused-frame test
        // lowers this to 1.
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
    }
};

// Objects (x, y, ids = rad (first diameter 2, step 2), S/N, class).
struct Obj {
    float x, y;
    int ids;
    // Written as both S/N fields of the object, so the disc rule sees the same value whichever it
    // reads.
    float sn;
    int icl;
};

void write_phm(const std::string& name, const std::vector<Obj>& objs) {
    PhmHeader h;
    h.comment = "mask";
    h.date = "Tue Mar  3 14:05:09 2026";
    h.refs = {1};
    h.iap2 = 61;
    h.first = 2;
    // Diameters 2, 4, ... 24: twelve apertures, so ids k means a diameter of 2k and a radius of k.
    h.step = 2;
    h.nap = 12;
    h.last = 24;
    h.ni = kNi;
    h.nj = kNj;
    std::vector<PhmObject> out;
    int n = 0;
    for (const Obj& o : objs) {
        PhmObject p;
        p.num = ++n;
        p.x = o.x;
        p.y = o.y;
        p.magids = p.exmag = -10.0f;
        p.snids = p.snerr = o.sn;
        p.sky = 100.0f;
        p.sig = 3.0f;
        p.icls = o.icl;
        p.ids = o.ids;
        // One magnitude per aperture, matching nap 12.
        p.mags.assign(12, -9.0f);
        out.push_back(p);
    }
    std::ofstream f(name);
    write_xovh(f, h, out, 0);
}

TEST_F(Skma, MacroLinesAndReplay) {
    // napmax 12 (object 3, radius 12): idsatlim 8, 2.2 radmax = 26.4.
    const std::vector<Obj> objs = {
        {20, 20, 2, 100.0f, 3},    // ids 2: no disc
        {60, 30, 3, 4.9f, 3},      // 1.5 * 3 = 4.5 -> 4
        {100, 60, 12, 100.0f, 1},  // 2 * 12 = 24
        {150, 40, 5, 5.0f, 1},     // 2 * 5 = 10
        {30, 100, 5, 4.0f, 2},     // 1.5 * 5 = 7.5 -> 7
        {170, 100, 3, 100.0f, 4},  // saturated, ids 3 < 8: 26
        {190, 10, 9, 100.0f, 4},   // saturated, ids 9: 2 * 9 = 18
    };
    write_phm("fld.phm", objs);
    {
        // The answer is the file name without its extension; the macro takes that stem with
        // "bp.macro" added.
        ConsoleCapture cap("fld\n");
        skymask(1, p);
        const auto out = cap.lines();
        EXPECT_GE(xovtest::find_end(out, "  ...Output macro file name: fldbp.macro         "), 0) << xovtest::joined(out);
        EXPECT_GE(xovtest::find_line(out, "   ... macro automatically created for mask in frame 2"), 0);
    }
    // All seven objects are loaded into list 1, also the one that gets no disc.
    EXPECT_EQ(objcat.nob(1), 7);
    // Six disc lines for seven objects: the first, at ids 2, has none.
    const std::vector<std::string> want = {
        "# star mask pixel map macro created from fld.phm               ",
        "crbp",
        " 2",
        "   200   120",
        "p    60     30    4",
        "p   100     60   24",
        "p   150     40   10",
        "p    30    100    7",
        "p   170    100   26",
        "p   190     10   18",
        "",
        " end",
    };
    const auto got = xovtest::split_lines(here.dir().read("fldbp.macro"));
    EXPECT_EQ(got, want);

    // Replayed through "crbp" (the lines after the command word): frame 2
    // holds the discs of aparay at the objects, 1 inside and 0 outside.
    pict.fill(7, 2);
    {
        std::string answers;
        // Indices 2 to 10: the frame, the size, the six disc lines and the empty line, leaving off
        // the closing " end".
        for (std::size_t k = 2; k + 1 < got.size(); ++k) answers += got[k] + "\n";
        ConsoleCapture cap(answers);
        crbpix(0, p);
    }
    // The expected mask is rebuilt independently from the disc lines, not from the objects.
    std::vector<int> want2(static_cast<std::size_t>(kNi * kNj), 0);
    for (std::size_t k = 4; k < 10; ++k) {
        // Fixed columns of the "p" lines: x in characters 1 to 6, y in 8 to 13, the diameter in 15
        // to 18.
        const int i0 = std::stoi(got[k].substr(1, 6)), j0 = std::stoi(got[k].substr(8, 6)), d = std::stoi(got[k].substr(15, 4));
        std::vector<int> it(kMaxApDiam);
        int irow = 0, n = 0;
        float qq = 0, rr = 0, pp = 0;
        aparay(d, it, irow, qq, rr, pp, n, 0);
        for (int r = -irow; r <= irow; ++r) {
            // Each row of the disc spans i0 - h to i0 + h, with h half the row width from aparay,
            // and is cut to the picture by the test below.
            const int j = j0 + r, h = it[static_cast<std::size_t>(r + irow)] / 2;
            for (int i = i0 - h; i <= i0 + h; ++i)
                if (i >= 1 && i <= kNi && j >= 1 && j <= kNj) want2[static_cast<std::size_t>((j - 1) * kNi + i - 1)] = 1;
        }
    }
    int ones = 0;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            // Frame 2 was filled with 7 first, so a match with 0 outside the discs shows that
            // every pixel of the frame is written.
            ASSERT_EQ(p.ix(i, j, 2), want2[static_cast<std::size_t>((j - 1) * kNi + i - 1)]) << i << " " << j;
            ones += p.ix(i, j, 2);
        }
    // Guards against both sides being empty and matching trivially.
    EXPECT_GT(ones, 500);
}

TEST_F(Skma, RefusedFrameAndEndOfInput) {
    {
        ConsoleCapture cap("");
        objcat.nposfil = 1;
        skymask(2, p);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" *** FRAME NUMBER MUST <=2 FOR POSITION FILE"});
    }
    objcat.nposfil = 2;
    // No answer to the file-name prompt: nothing is written, not even a macro with an empty stem.
    ConsoleCapture cap("");
    skymask(1, p);
    EXPECT_FALSE(here.dir().exists("bp.macro"));
}

TEST(Masky, SkipsMaskedPixels) {
    xovtest::SavedRecords saved;
    const SkyMix mix{3.0f, 2.0f};
    xovtest::Picture pict(80, 80, 3);
    const Pics p = pict.p();
    // Sky 100 on the left half and 500 on the right; the right half masked.
    for (int j = 1; j <= 80; ++j)
        for (int i = 1; i <= 80; ++i) {
            pict.at(i, j, 1) = i <= 40 ? 100 : 500;
            pict.at(i, j, 2) = i <= 40 ? 0 : 1;
        }
    // A sky ring of diameter 31 and an aperture of 11 around the star position; both calls must
    // report success.
    ASSERT_GT(aparay_sky(apert, 31, 0), 0);
    ASSERT_GT(aparay_ap(apert, 1, 11, 0), 0);
    std::vector<float> buf(5000);
    struct Case {
        int irc;
        int msky;
        float sky;
        int ipr;
    };
    for (const Case& c : std::vector<Case>{{1, 5000, 100.0f, 0}, {0, 5000, 100.0f, 0}, {1, 50, 100.0f, 0}}) {
        // Sentinels, so that the checks show sky and sigma are written.
        float sky = -1.0f, zsig = -1.0f;
        int n3 = 0, ipr = -1;
        ConsoleCapture cap("");
        masky(apert, mix, c.irc, sky, zsig, 1, 41, 40, 80, 80, p.frame(1), 80, 80, p.frame(2), buf, c.msky, n3, 1, ipr);
        EXPECT_EQ(ipr, c.ipr);
        EXPECT_FLOAT_EQ(sky, c.sky);
        // The unmasked sky is exactly 100 everywhere, so its spread is 0.
        EXPECT_FLOAT_EQ(zsig, 0.0f);
        if (c.msky == 50) {
            // A buffer limit of 50 stops the count at 50 and the sky is still found, with the
            // incomplete-aperture warning.
            EXPECT_EQ(n3, 50);
            EXPECT_GE(xovtest::find_line(cap.lines(), " ...SKY DETERMINED FROM INCOMPLETE APERTURE"), 0);
        } else {
            // The left half of the ring (columns up to 40 of the disc about 41).
            EXPECT_GT(n3, 300);
        }
    }
    // Blank pixels in the unmasked half are no sky either.
    for (int j = 30; j <= 50; ++j)
        for (int i = 18; i <= 22; ++i) pict.at(i, j, 1) = INT32_MIN;
    {
        float sky = -1.0f, zsig = -1.0f;
        int n3 = 0, ipr = -1;
        ConsoleCapture cap("");
        masky(apert, mix, 1, sky, zsig, 1, 41, 40, 80, 80, p.frame(1), 80, 80, p.frame(2), buf, 5000, n3, 0, ipr);
        // Sky 100 and sigma 0 show that no blank value entered the sums.
        EXPECT_EQ(ipr, 0);
        EXPECT_FLOAT_EQ(sky, 100.0f);
        EXPECT_FLOAT_EQ(zsig, 0.0f);
    }
    // Everything masked: no pixel.
    pict.fill(1, 2);
    float sky = 5.0f, zsig = 5.0f;
    int n3 = 0, ipr = 0;
    ConsoleCapture cap("");
    masky(apert, mix, 1, sky, zsig, 1, 41, 40, 80, 80, p.frame(1), 80, 80, p.frame(2), buf, 5000, n3, 0, ipr);
    // With no pixel left, the call reports 999 and leaves the sky and sigma handed in untouched.
    EXPECT_EQ(ipr, 999);
    EXPECT_FLOAT_EQ(sky, 5.0f);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" **** Sky pixel number <= 0 ****"});
}

}  // namespace

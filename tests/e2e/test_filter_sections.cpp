// The section of the median filters ("medf", "mdfi", "mfbf") through the
// real program: a typed section reaching beyond the picture is cut to it,
// with one line, and the result is the filter of the cut section, pixel
// for pixel, of the cut section's size; a section inside the picture is
// filtered as typed, without the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kNi = 60, kNj = 50;

// A picture whose neighbouring pixels all differ, so that a result one
// pixel off shows everywhere.
int value(int i, int j) { return 1000 + (i * 37 + j * 91 + i * j * 13) % 101; }

// The median of the si x sj window centred on (i, j), pixels beyond the
// picture taken from the nearest pixel on it.
int window_median(int i, int j, int si, int sj) {
    std::vector<int> w;
    for (int b = j - sj / 2; b <= j + sj / 2; ++b)
        for (int a = i - si / 2; a <= i + si / 2; ++a) w.push_back(value(std::clamp(a, 1, kNi), std::clamp(b, 1, kNj)));
    std::nth_element(w.begin(), w.begin() + static_cast<long>(w.size() / 2), w.end());
    return w[w.size() / 2];
}

struct Case {
    const char* what;
    const char* command;  // the command line, section given
    const char* window;   // the answer to the window question
    int si, sj;           // the window
    int i1, i2, j1, j2;   // the section on the picture
    const char* line;     // the line of a cut section, or null
};

TEST(FilterSections, SectionBeyondThePictureIsCutWithALine) {
    const Case cases[] = {
        {"medf, beyond the upper corner", "medf 1 50 40 33 25", "5", 5, 5, 34, 60, 28, 50,
         "  +++ section reaches beyond the picture, cut to I:   34   60  J:   28   50 +++"},
        {"medf, beyond the lower corner", "medf 1 3 4 11 13", "3", 3, 3, 1, 8, 1, 10,
         "  +++ section reaches beyond the picture, cut to I:    1    8  J:    1   10 +++"},
        {"medf, the whole picture and one more", "medf 1 30 25 60 50", "5", 5, 5, 1, 60, 1, 50,
         "  +++ section reaches beyond the picture, cut to I:    1   60  J:    1   50 +++"},
        {"mdfi, beyond the right edge", "mdfi 1 55 20 21 9", "5 3", 5, 3, 45, 60, 16, 24,
         "  +++ section reaches beyond the picture, cut to I:   45   60  J:   16   24 +++"},
        {"mfbf, beyond the lower edge", "mfbf 1 20 2 9 15", "3 5", 3, 5, 16, 24, 1, 9,
         "  +++ section reaches beyond the picture, cut to I:   16   24  J:    1    9 +++"},
        {"medf, inside the picture", "medf 1 30 25 21 15", "5", 5, 5, 20, 40, 18, 32, nullptr},
        {"mdfi, inside the picture", "mdfi 1 30 25 21 15", "3 5", 3, 5, 20, 40, 18, 32, nullptr},
    };
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("pic.fits"), {{kNi, kNj, LONG_IMG, {}, value}}), 0);
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "out" + std::to_string(++k);
        const auto r = run_xov(dir, std::string("rdis 1 pic\n") + c.command + "\n2\n" + c.window + "\nwdis 2 " + name + "\nfiltered\nstop\n");
        const int shown = xovtest::occurrences(r.lines, "  +++ section reaches beyond the picture");
        if (c.line) {
            EXPECT_EQ(shown, 1) << r.output;
            EXPECT_GE(xovtest::find_out(r.lines, c.line), 0) << r.output;
        } else {
            EXPECT_EQ(shown, 0) << r.output;
        }
        const auto out = read_fits(dir.file(name + ".fits"));
        ASSERT_EQ(out.status, 0) << r.output;
        const int ni = c.i2 - c.i1 + 1, nj = c.j2 - c.j1 + 1;
        ASSERT_EQ(out.n1, ni) << r.output;
        ASSERT_EQ(out.n2, nj) << r.output;
        int wrong = 0;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                const int want = window_median(c.i1 + i - 1, c.j1 + j - 1, c.si, c.sj);
                const int got = out.pix[static_cast<std::size_t>((j - 1) * ni + i - 1)];
                if (got != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << i << "," << j << ": " << got << " for " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The cut section gives what the same section typed gives.
TEST(FilterSections, CutSectionIsTheTypedOne) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("pic.fits"), {{kNi, kNj, LONG_IMG, {}, value}}), 0);
    const auto r = run_xov(dir, "rdis 1 pic\nmedf 1 50 40 33 25\n2\n5\nwdis 2 cut\ncut\n"
                                "medf 1 47 39 27 23\n3\n5\nwdis 3 typed\ntyped\nstop\n");
    const auto cut = read_fits(dir.file("cut.fits")), typed = read_fits(dir.file("typed.fits"));
    ASSERT_EQ(cut.status, 0) << r.output;
    ASSERT_EQ(typed.status, 0) << r.output;
    EXPECT_EQ(cut.n1, typed.n1);
    EXPECT_EQ(cut.n2, typed.n2);
    EXPECT_EQ(cut.pix, typed.pix);
    EXPECT_EQ(xovtest::occurrences(r.lines, "  +++ section reaches beyond the picture"), 1) << r.output;
}

}  // namespace

// Pictures with pixels without a value (blank pixels) written by the real
// program: the real M51 frame with a 50 x 50 block and a whole column
// without values, as a real picture (NaN), as 16-bit and 32-bit pictures
// (BLANK) and tile-compressed, goes through "rdis", "wdis", "rdis" and
// "wdis" again; through the mfo level's write-back; and into the viewer's
// temporary file.  Every file written must read back, in a reader that
// honours BLANK, with exactly the original pixels blank and every other
// pixel its value, and pass fitsverify.  A picture without blanks is
// written with the same data bytes as its source.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::BlankLayout;
using xovtest::find_end;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

const std::string kPix = std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits";

// The real frame's values, read once.
const xovtest::FitsRead& m51() {
    static const xovtest::FitsRead r = xovtest::read_fits(kPix);
    return r;
}
int m51_at(int i, int j) { return m51().pix[static_cast<std::size_t>((j - 1) * m51().n1 + (i - 1))]; }

int cards_of(const xovtest::FitsRead& r, const std::string& key) {
    int n = 0;
    for (const std::string& c : r.cards) n += static_cast<int>(c.substr(0, key.size() + 1) == key + " ");
    return n;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The data unit of a single-picture file: everything after the header
// records.
std::string data_unit(const std::string& bytes) {
    for (std::size_t rec = 0; rec * 2880 < bytes.size(); ++rec)
        for (std::size_t c = 0; c < 36; ++c)
            if (bytes.compare(rec * 2880 + c * 80, 8, "END     ") == 0) return bytes.substr((rec + 1) * 2880);
    return {};
}

// The file `path` holds the real frame's values, transformed by `at`
// (pixel (i, j) of the file is the frame's pixel at(i, j)), blank exactly
// where the layout's pixel at(i, j) is blank; it is valid FITS and names
// its blank value with one BLANK card when it has blank pixels.
template <class At>
void expect_picture(const std::string& path, const BlankLayout& layout, At at, const std::string& what) {
    SCOPED_TRACE(what);
    const xovtest::RealPicture got = xovtest::read_fits_real(path);
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(got.n1, 512);
    ASSERT_EQ(got.n2, 512);
    long long wrong_blank = 0, wrong_value = 0, blanks = 0;
    for (int j = 1; j <= 512; ++j)
        for (int i = 1; i <= 512; ++i) {
            const auto [si, sj] = at(i, j);
            const bool blank = layout.blank(si, sj);
            blanks += static_cast<long long>(blank);
            const double v = got.at(i, j);
            if (std::isnan(v) != blank) {
                ++wrong_blank;
                if (wrong_blank < 4) ADD_FAILURE() << "pixel " << i << "," << j << " reads " << v;
            } else if (!blank && v != m51_at(si, sj)) {
                ++wrong_value;
                if (wrong_value < 4) ADD_FAILURE() << "pixel " << i << "," << j << " reads " << v;
            }
        }
    EXPECT_EQ(wrong_blank, 0);
    EXPECT_EQ(wrong_value, 0);
    const xovtest::FitsRead r = xovtest::read_fits(path);
    EXPECT_EQ(r.bitpix, 16);  // the frame's values and the blank value fit 16 bits
    EXPECT_EQ(cards_of(r, "BLANK"), blanks > 0 ? 1 : 0);
    if (blanks > 0) {
        EXPECT_EQ(r.keys.at("BLANK"), "-32768");
    }
    EXPECT_TRUE(xovtest::verified(path));
}

struct Identity {
    std::pair<int, int> operator()(int i, int j) const { return {i, j}; }
};

enum class Form { real, int16, int16_own, int32, packed16, plain };

struct SourceCase {
    std::string label;
    Form form;
    bool blanks;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.label; }

// Writes the real frame as src.fits (src.fz when packed) in the given
// form, blank where the layout says.
void write_source(const TempDir& dir, Form form, const BlankLayout& layout) {
    if (form == Form::real) {
        ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("src.fits"), layout), 0);
        return;
    }
    // The raw file value of a blank pixel, and the BLANK card naming it.
    long long blank = -32768;
    int bitpix = SHORT_IMG;
    if (form == Form::int16_own) blank = 32767;
    if (form == Form::int32) {
        blank = INT_MIN;
        bitpix = LONG_IMG;
    }
    std::vector<std::string> cards = {"OBJECT = 'm51 with gaps'"};
    if (form != Form::plain) cards.push_back("BLANK = " + std::to_string(blank));
    xovtest::FitsUnit u{512, 512, bitpix, cards};
    u.pixel = [&](int i, int j) { return layout.blank(i, j) ? static_cast<int>(blank) : m51_at(i, j); };
    ASSERT_EQ(xovtest::write_fits(dir.file("src.fits"), {u}), 0);
    if (form == Form::packed16) {
        ASSERT_EQ(std::system(("fpack -D -O '" + dir.file("src.fz") + "' '" + dir.file("src.fits") + "'").c_str()), 0);
        ASSERT_FALSE(dir.exists("src.fits"));
    }
}

class BlankRoundTrip : public ::testing::TestWithParam<SourceCase> {};

TEST_P(BlankRoundTrip, WrittenFilesKeepExactlyTheBlankPixels) {
    const SourceCase c = GetParam();
    ASSERT_EQ(m51().status, 0);
    const BlankLayout layout = c.blanks ? BlankLayout{} : BlankLayout::none();
    TempDir dir;
    write_source(dir, c.form, layout);
    const XovRun r = run_xov(dir,
                             "rdis 1 src\n"
                             "wdis 1 out\n"
                             "first copy\n"
                             "rdis 2 out\n"
                             "wdis 2 back\n"
                             "second copy\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    expect_picture(dir.file("out.fits"), layout, Identity{}, "out.fits");
    expect_picture(dir.file("back.fits"), layout, Identity{}, "back.fits");
    // Reading what xov wrote holds nothing at the limits and takes no
    // blank for a value.
    EXPECT_LT(find_end(r.lines, "pixels beyond 32 bits held at the limits"), 0) << r.output;
    EXPECT_LT(find_end(r.lines, "  +++ values do not fit 16 bits: picture written with 32-bit integers"), 0);
    if (!c.blanks) {
        // Without blanks the data are the source's bytes.
        const std::string want = data_unit(file_bytes(dir.file("src.fits")));
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(data_unit(file_bytes(dir.file("out.fits"))) == want);
        EXPECT_TRUE(data_unit(file_bytes(dir.file("back.fits"))) == want);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankRoundTrip,
                         ::testing::Values(SourceCase{"real picture with NaN", Form::real, true},
                                           SourceCase{"16 bits with BLANK", Form::int16, true},
                                           SourceCase{"16 bits with its own BLANK value", Form::int16_own, true},
                                           SourceCase{"32 bits with BLANK", Form::int32, true},
                                           SourceCase{"tile-compressed 16 bits", Form::packed16, true},
                                           SourceCase{"16 bits without blanks", Form::plain, false}),
                         xovtest::PrintedCaseName());

// The mfo level writes a picture back to its file: a mirrored picture with
// blanks keeps them, mirrored.
TEST(BlankWriteBack, MfoMirrorWritesTheBlanksBack) {
    ASSERT_EQ(m51().status, 0);
    const BlankLayout layout;
    for (const Form form : {Form::real, Form::int32}) {
        TempDir dir;
        write_source(dir, form, layout);
        const XovRun r = run_xov(dir, "rdis 1 src\nmfo\nmirj 1\nq\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        expect_picture(
            dir.file("src.fits"), layout, [](int i, int j) { return std::pair{512 - i + 1, j}; },
            form == Form::real ? "real source" : "32-bit source");
    }
}

// The viewer's temporary file of a changed frame marks the blank pixels;
// the stand-in viewer is a logging script, and the file is copied while
// the viewer runs.
TEST(BlankWriteBack, ViewerTemporaryFileMarksTheBlanks) {
    ASSERT_EQ(m51().status, 0);
    const BlankLayout layout;
    TempDir dir;
    write_source(dir, Form::real, layout);
    dir.write_executable("dslog.sh", "#!/bin/sh\nline=$(printf '[%s]' \"$@\")\necho \"$line\" >> ds.log\n");
    xovtest::write_wait_script(dir);
    ::unsetenv("XOV_DS");
    const XovRun r = run_xov(dir,
                             "set splot /xwin\n"
                             "rdis 3 src\n"
                             "r180 3\n"
                             "ds 3 50 500\n"
                             "%sh wait.sh ds.log 1\n"
                             "%cp xovtemp3.fits written.fits\n"
                             "stop\n",
                             {"XOV_DS=" + dir.file("dslog.sh")});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("written.fits")) << r.output;
    expect_picture(
        dir.file("written.fits"), layout, [](int i, int j) { return std::pair{512 - i + 1, 512 - j + 1}; },
        "viewer file");
}

}  // namespace

// Sectioned reading of large images: the section layouts, reading sections
// of 16-bit FITS files written by CFITSIO and comparing them with the whole
// file, scaling, refusals, the header slot, the directory entry, list
// limits, cutting a list to a section, and the section number.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/dirtable.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "picfile/sections.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::TempDir;

// Sentinel written over the whole frame store before each read, so expect_section and
// expect_untouched can spot any pixel a read wrote outside the section it was given.
constexpr int kUntouched = -77;  // pixels a read must not write

// One-based, inclusive first and last column (i) and row (j) of a section, compared as a whole so
// that a layout can be checked in one EXPECT_EQ.
struct Corners {
    int i1, j1, i2, j2;
};

// Reads the corners of sections 1 to section_count() from mosaic in section-number order, so the
// vector is empty when section_count() is 0.
std::vector<Corners> corners_set_up() {
    std::vector<Corners> v;
    for (int s = 1; s <= section_count(); ++s)
        v.push_back({mosaic.isec1(s), mosaic.jsec1(s), mosaic.isec2(s), mosaic.jsec2(s)});
    return v;
}

// Needed so EXPECT_EQ can compare vectors of Corners; PrintTo below makes gtest show a failing
// section as (i1,j1)-(i2,j2) instead of raw bytes.
bool operator==(const Corners& a, const Corners& b) {
    return a.i1 == b.i1 && a.j1 == b.j1 && a.i2 == b.i2 && a.j2 == b.j2;
}

void PrintTo(const Corners& c, std::ostream* os) { *os << "(" << c.i1 << "," << c.j1 << ")-(" << c.i2 << "," << c.j2 << ")"; }

// The list limits in whole-image coordinates as secposlim prints them.
std::string world_line(int i1, int j1, int i2, int j2) {
    // Built here so each test can compare a whole output line from corner numbers instead of
    // spelling out the padding.
    return "                 in world co-ord:" + fmt::I(i1, 5) + fmt::I(j1, 5) + fmt::X(10) + fmt::I(i2, 5) + fmt::I(j2, 5);
}

// Index of the first line that ends with text, or -1.
int ends_with_line(const std::vector<std::string>& lines, const std::string& text) {
    // Matches on the line's end because the size line is printed after the questions on the same
    // output line, since captured answers are not echoed. The size check keeps compare from being
    // given a start before the line's beginning.
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].size() >= text.size() && lines[k].compare(lines[k].size() - text.size(), text.size(), text) == 0)
            return static_cast<int>(k);
    return -1;
}

// Every test begins from cleared picture records and ibyte 1, the setting under which
// ByteOrderFollowsIbyte reads the file's values as CFITSIO wrote them.
void reset_state() {
    xovtest::reset_picture_records();
    xovarm.ibyte = 1;
}

// ---------------------------------------------------------------- layouts

TEST(SectionLayout, CornersOfTheGrid) {
    // isubim, nsi, nsj and nedge are the mosaic state before the call, mode is the second argument
    // to subimage, answers is the console input, and the want fields and sections are the layout
    // afterwards.
    struct Case {
        const char* what;
        int naxx, nayy;
        int isubim, nsi, nsj, nedge;  // set up before
        int mode;
        const char* answers;
        int want_nsi, want_nsj, want_isubim;
        std::vector<Corners> sections;
    };
    // In the first case, equal sizes split 10000 into three columns of 3333 and 8000 into two rows
    // of 4000. Each section reaches the edge of 100 past its inner sides, so section 1 is 1..3433
    // by 1..4100 and section 3 starts at 3334-100=3234. Numbering runs down the rows first, so
    // sections 1 and 2 share columns. In the 6000-wide case the third column starts at
    // 6001-20=5981 and ends at 6000.
    const std::vector<Case> cases = {
        {"equal sizes 10000 x 8000", 10000, 8000, 2, 0, 0, 100, 0, "", 3333, 4000, 2,
         {{1, 1, 3433, 4100}, {1, 3901, 3433, 8000}, {3234, 1, 6766, 4100}, {3234, 3901, 6766, 8000},
          {6567, 1, 10000, 4100}, {6567, 3901, 10000, 8000}}},
        {"user sizes 4100, edge 100, 12000 x 8000", 12000, 8000, 1, 4100, 4100, 100, 0, "", 4100, 4100, 1,
         {{1, 1, 4200, 4200}, {1, 4001, 4200, 8000}, {4001, 1, 8300, 4200}, {4001, 4001, 8300, 8000},
          {8101, 1, 12000, 4200}, {8101, 4001, 12000, 8000}}},
        // Nothing set up, read of a large image: the user's sizes, 4100
        // and an edge of 100 when none are given.
        {"mode -1 with nothing set up", 12000, 8000, 0, 0, 0, 0, -1, "", 4100, 4100, 1,
         {{1, 1, 4200, 4200}, {1, 4001, 4200, 8000}, {4001, 1, 8300, 4200}, {4001, 4001, 8300, 8000},
          {8101, 1, 12000, 4200}, {8101, 4001, 12000, 8000}}},
        // Asked again: equal sizes with an edge of 50.
        {"mode 1 answered equal sizes", 10000, 8000, 1, 4100, 4100, 100, 1, "2\n50\n", 3333, 4000, 2,
         {{1, 1, 3383, 4050}, {1, 3951, 3383, 8000}, {3284, 1, 6716, 4050}, {3284, 3951, 6716, 8000},
          {6617, 1, 10000, 4050}, {6617, 3951, 10000, 8000}}},
        // Asked again: the user's sizes, after an answer that does not read.
        {"mode 1 answered user sizes", 6000, 5000, 2, 0, 0, 100, 1, "q\n1\n3000 2600\n20\n", 3000, 2600, 1,
         {{1, 1, 3020, 2620}, {1, 2581, 3020, 5000}, {2981, 1, 6000, 2620}, {2981, 2581, 6000, 5000},
          {5981, 1, 6000, 2620}, {5981, 2581, 6000, 5000}}},
        // Nothing set up and no sectioning asked for: the questions come,
        // and end of input leaves equal sizes.
        {"mode 0 with nothing set up, end of input", 9001, 4600, 0, 0, 0, 0, 0, "", 3000, 2300, 2,
         {{1, 1, 3100, 2400}, {1, 2201, 3100, 4600}, {2901, 1, 6100, 2400}, {2901, 2201, 6100, 4600},
          {5901, 1, 9001, 2400}, {5901, 2201, 9001, 4600}}},
    };
    for (const Case& c : cases) {
        // The case name is attached to every failure in this loop, as the cases share one test.
        SCOPED_TRACE(c.what);
        reset_state();
        mosaic.isubim = c.isubim;
        mosaic.nsi = c.nsi;
        mosaic.nsj = c.nsj;
        mosaic.nedge = c.nedge;
        // subimage(2, mode) lays out the picture size recorded for frame 2, so that size is set
        // before the call.
        pic.naxx(2) = c.naxx;
        pic.nayy(2) = c.nayy;
        ConsoleCapture cap(c.answers);
        // subimage reports success in every case here, including the one whose input ends at the
        // questions.
        EXPECT_TRUE(subimage(2, c.mode));
        EXPECT_EQ(mosaic.nsi, c.want_nsi);
        EXPECT_EQ(mosaic.nsj, c.want_nsj);
        EXPECT_EQ(mosaic.isubim, c.want_isubim);
        EXPECT_EQ(corners_set_up(), c.sections);
        // The captured output is split into lines; the size line is found by its ending and the
        // section list is checked against the lines after it.
        const auto out = cap.lines();
        // The size line follows the questions on their line (answers are
        // not echoed).
        const int size_line = ends_with_line(out, "  Section size: " + fmt::I(c.want_nsi, 6) + fmt::I(c.want_nsj, 6) +
                                                      " section edge:" + fmt::I(mosaic.nedge, 5));
        ASSERT_GE(size_line, 0) << cap.output();
        // One line per section, as far as the sections are wide enough.
        int listed = 0;
        for (const Corners& s : c.sections) {
            // Mirrors where the listing stops: at the first section narrower than the edge. In the
            // 6000-wide case section 5 spans 5981..6000, and 6000-5981=19 is below the edge of 20,
            // so only four lines are listed.
            if (s.i2 - s.i1 < mosaic.nedge) break;
            ++listed;
            // Listed lines follow the size line directly, numbered from 1.
            EXPECT_EQ(out.at(static_cast<std::size_t>(size_line + listed)),
                      " Sec#" + fmt::I(listed, 2) + " :" + fmt::I(s.i1, 7) + fmt::I(s.j1, 7) + fmt::I(s.i2, 7) +
                          fmt::I(s.j2, 7));
        }
        // Nothing may be printed after the last listed section, so the line count is exact.
        EXPECT_EQ(static_cast<int>(out.size()), size_line + 1 + listed) << cap.output();
    }
}

// Sizes and edges whose section limits would pass the largest integer:
// typed, they are refused with one line and asked again; set beforehand
// (as "set nedge" can), the corners are still those of the picture,
// reckoned in 64 bits, not wrapped ones.
TEST(SectionLayout, LimitsPastTheLargestInteger) {
    const std::string refusal = "  *** section limits beyond the largest integer, try again ***";
    // User sizes of 4100 with an edge of 100 over 12000 x 8000: columns start at 1, 4101-100=4001
    // and 8201-100=8101, and the last ends at 12000.
    const std::vector<Corners> user = {{1, 1, 4200, 4200},       {1, 4001, 4200, 8000},    {4001, 1, 8300, 4200},
                                       {4001, 4001, 8300, 8000}, {8101, 1, 12000, 4200},   {8101, 4001, 12000, 8000}};
    // With an edge of INT_MAX every section is clamped to the whole picture, 1..12000 by 1..8000.
    const std::vector<Corners> whole(6, Corners{1, 1, 12000, 8000});
    struct Case {
        const char* what;
        int nedge, mode;
        const char* answers;
        int refusals;
        std::vector<Corners> sections;
    };
    // In each answered case the first answer keeps the sectioning type. A blank answer keeps the
    // value shown, one answer too large for the limits is refused once, and the next is taken. The
    // equal-size case on 12000 x 8000 gives sizes of 4000, so an edge of 50 yields 1..4050 and a
    // start of 4001-50=3951. These over-large values are also above 50000000, yet the line counted
    // is the integer-limit refusal.
    const std::vector<Case> cases = {
        {"edge answered", 100, 1, "1\n\n2147483647\n100\n", 1, user},
        {"sizes answered", 100, 1, "1\n2147483647 5\n4100 4100\n\n", 1, user},
        {"edge of equal sizes answered", 100, 1, "2\n2147483000\n50\n", 1,
         {{1, 1, 4050, 4050}, {1, 3951, 4050, 8000}, {3951, 1, 8050, 4050}, {3951, 3951, 8050, 8000}, {7951, 1, 12000, 4050}, {7951, 3951, 12000, 8000}}},
        {"edge set", INT_MAX, 0, "", 0, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        mosaic.isubim = 1;
        mosaic.nsi = 4100;
        mosaic.nsj = 4100;
        mosaic.nedge = c.nedge;
        ConsoleCapture cap(c.answers);
        // subimage_size takes the picture size directly; mode 0 in the last case asks nothing and
        // uses the preset edge.
        subimage_size(12000, 8000, c.mode);
        EXPECT_EQ(xovtest::occurrences(cap.lines(), refusal), c.refusals) << cap.output();
        EXPECT_EQ(corners_set_up(), c.sections);
        // Only the preset-edge case goes on to list limits, since only there does the edge reach
        // INT_MAX.
        if (c.nedge == INT_MAX) {
            // A list of section 1 keeps to the picture, past no limit.
            pic.nsct(1) = 1;
            pic.naxx(1) = 12000;
            pic.nayy(1) = 8000;
            pic.nii(1) = 4200;
            pic.njj(1) = 4200;
            secposlim(1);
            EXPECT_EQ(objcat.ilpos(1), 1);
            EXPECT_EQ(objcat.iupos(1), 4200);
        }
    }
}

// Sizes and edges the parameters nsi, nsj and nedge do not take (as "set"
// refuses them) are refused at the questions with the range's line and
// asked again.
TEST(SectionLayout, SizesOutsideTheParametersRangeAskedAgain) {
    // 60000000 lies above the 50000000 the refusal names; each case's last answers restore 4100,
    // 4100 and 100, so the checks below show the refused value was never stored.
    struct Case {
        const char* what;
        const char* answers;
        const char* refusal;
    } cases[] = {
        {"size below 0", "1\n-5 4100\n4100 4100\n\n", " *** nsi takes a whole number from 0 to 50000000 ***"},
        {"size past the store", "1\n4100 60000000\n4100 4100\n\n", " *** nsj takes a whole number from 0 to 50000000 ***"},
        {"edge below 0", "1\n\n-1\n100\n", " *** nedge takes a whole number from 0 to 50000000 ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        mosaic.isubim = 1;
        mosaic.nsi = 4100;
        mosaic.nsj = 4100;
        mosaic.nedge = 100;
        ConsoleCapture cap(c.answers);
        // Mode 1 asks all the questions even though a layout is already set up.
        subimage_size(12000, 8000, 1);
        EXPECT_EQ(xovtest::occurrences(cap.lines(), c.refusal), 1) << cap.output();
        EXPECT_EQ(mosaic.nsi, 4100);
        EXPECT_EQ(mosaic.nsj, 4100);
        EXPECT_EQ(mosaic.nedge, 100);
    }
}

TEST(SectionLayout, QuestionsAndListingStop) {
    // Nothing is set up and mode 0 asks, then end of input leaves equal sizes. For a 5000 x 100
    // picture the size line shows 2500 and 101. Row 2 therefore starts at 101+1-100=2, and column
    // 2 at 2501-100=2401. The third column would span 4901..5000, 99 wide, below the edge of 100.
    reset_state();
    pic.naxx(1) = 5000;
    pic.nayy(1) = 100;
    ConsoleCapture cap("");
    subimage(1, 0);
    const std::vector<std::string> want = {
        " ++ No subimage sectioning info, requesting set up:",
        "  Enter subsection parameter (1=user entered size, 2=equal size) [0]: "
        "  Section size:   2500   101 section edge:  100",
        " Sec# 1 :      1      1   2600    100",
        " Sec# 2 :      1      2   2600    100",
        " Sec# 3 :   2401      1   5000    100",
        " Sec# 4 :   2401      2   5000    100",
    };
    // Section 5 starts past the image (width below the edge): the list ends.
    EXPECT_EQ(cap.lines(), want);

    // Mode 1 with three blank answers keeps every value shown in brackets; all three questions and
    // the size line then form the first output line.
    reset_state();
    mosaic.isubim = 1;
    mosaic.nsi = 4100;
    mosaic.nsj = 4100;
    mosaic.nedge = 100;
    ConsoleCapture cap2("1\n\n\n");
    subimage_size(3000, 3000, 1);
    const auto out = cap2.lines();
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0],
              "  Enter subsection parameter (1=user entered size, 2=equal size) [1]: "
              "  Enter I, J sizes for subsection [ 4100 4100]: "
              "  Enter padding edge size in pixels [100]: "
              "  Section size:   4100  4100 section edge:  100");
}

// ---------------------------------------------------------------- files

// A 16-bit picture written with CFITSIO.  raw(i, j) is the value stored
// in the file; bitpix USHORT_IMG stores values 0..65535 with BZERO 32768.
struct Fits16 {
    // Width and height in pixels.
    int w = 0, h = 0;
    // Called for each pixel to give the value stored in the file.
    std::function<int(int, int)> raw;
    int bitpix = SHORT_IMG;
    std::vector<std::string> cards{};  // written after the pixels, so BSCALE/BZERO cards scale raw values
    std::vector<std::string> raw_cards{};  // the same, in free format as other programs write them
};

// Wraps the shared FITS writer for one unit. The ASSERT ends only this helper on failure, so a
// test keeps running and fails later on its reads.
void write_fits(const std::string& path, const Fits16& u) {
    xovtest::FitsUnit unit{u.w, u.h, u.bitpix, u.cards, u.raw};
    unit.raw_cards = u.raw_cards;
    ASSERT_EQ(xovtest::write_fits(path, {unit}), 0) << path;
}

// The whole picture of a file as CFITSIO reads it, with its scaling,
// rounded to integers: what a section's pixels must equal.
std::vector<int> whole_file(const std::string& path, int& w, int& h) {
    // st is shared by the whole chain: CFITSIO routines do nothing when given a nonzero status, so
    // one check after closing covers every call.
    fitsfile* f = nullptr;
    int st = 0;
    fits_open_file(&f, path.c_str(), READONLY, &st);
    long naxes[2] = {0, 0};
    int nfound = 0;
    fits_read_keys_lng(f, "NAXIS", 1, 2, naxes, &nfound, &st);
    w = static_cast<int>(naxes[0]);
    h = static_cast<int>(naxes[1]);
    std::vector<double> d(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    double nul = 0;
    int anynul = 0;
    // Reading as TDOUBLE applies the file's BSCALE and BZERO. The pixels come row after row with
    // the column index fastest, which is the layout expect_section indexes.
    fits_read_img(f, TDOUBLE, 1, static_cast<LONGLONG>(d.size()), &nul, d.data(), &anynul, &st);
    fits_close_file(f, &st);
    EXPECT_EQ(st, 0);
    std::vector<int> v;
    // Rounded with nint so the reference holds the same integers a frame would store.
    for (double x : d) v.push_back(nint(x));
    return v;
}

// For non-negative i and j the remainder lies in 0..65535, so the result spans -32768..32767, the
// range a 16-bit signed file holds.
int signed_pattern(int i, int j) { return (i * 37 + j * 1009) % 65536 - 32768; }

class Sections : public ::testing::Test {
protected:
    TempDir tmp;
    // Default frames of 2100 x 32, three of them, which is the buffer size the refusals print. nu,
    // nv and kf are declared before p, so they hold their values when p is built.
    int nu = 2100, nv = 32, kf = 3;
    Pics p{dumpic(), nu, nv, kf};

    void SetUp() override {
        reset_state();
        // Points the image directory at the temporary directory, padded to the field's fixed
        // length, so reads find the files the test writes there.
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
        fill_store(kUntouched);
    }
    void TearDown() override {
        fill_store(0);
        reset_state();
    }
    // The old store is zeroed while nu, nv and kf still describe it, before p is rebuilt for the
    // new sizes and refilled with the sentinel.
    void geometry(int u, int v, int k) {
        fill_store(0);
        nu = u;
        nv = v;
        kf = k;
        p = Pics{dumpic(), nu, nv, kf};
        fill_store(kUntouched);
    }
    // Covers every frame of the store, nu*nv*kf values starting at p.ixb.
    void fill_store(int value) { std::fill_n(p.ixb, static_cast<std::size_t>(nu) * nv * kf, value); }
    std::string path(const std::string& name) const { return tmp.file(name); }

    // The name goes in the third argument when no section is given and in the fourth when one is.
    // Every read here is expected to return true, refusals included.
    std::vector<std::string> read(int nfr, int nsec, const std::string& name, const std::string& answers = "") {
        ConsoleCapture cap(answers);
        EXPECT_TRUE(r8kfits(nfr, nsec, nsec > 0 ? "" : name, nsec > 0 ? name : "", 0, p));
        return cap.lines();
    }
    // Frame nfr holds columns i1.., rows j1.. of the whole picture `whole`
    // (w wide) over nii x njj, and the rest of the frame is untouched.
    void expect_section(int nfr, const std::vector<int>& whole, int w, int i1, int j1, int nii, int njj) const {
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) {
                const int want = i <= nii && j <= njj
                                     ? whole[static_cast<std::size_t>(j1 + j - 2) * static_cast<std::size_t>(w) +
                                             static_cast<std::size_t>(i1 + i - 2)]
                                     : kUntouched;
                if (p.ix(i, j, nfr) != want) {
                    ADD_FAILURE() << "frame pixel " << i << "," << j << ": " << p.ix(i, j, nfr) << ", want " << want;
                    return;
                }
            }
    }
    // Passes only if the read wrote no pixel of frame nfr.
    void expect_untouched(int nfr) const {
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i)
                if (p.ix(i, j, nfr) != kUntouched) {
                    ADD_FAILURE() << "frame pixel " << i << "," << j << " written";
                    return;
                }
    }
    // isubim 1 is the layout of user-given sizes, as the layout tests show after answering 1.
    void user_sizes(int nsi, int nsj, int nedge) {
        mosaic.isubim = 1;
        mosaic.nsi = nsi;
        mosaic.nsj = nsj;
        mosaic.nedge = nedge;
    }
};

TEST_F(Sections, EverySectionEqualsTheSamePixelsOfTheWholeFile) {
    // With sizes 2000 x 20 and edge 5, columns are 1..2005, 1996..4005 and 3996..4600; rows are
    // 1..25 and 16..30.
    write_fits(path("big.fits"), {4600, 30, signed_pattern});
    int w = 0, h = 0;
    const std::vector<int> whole = whole_file(path("big.fits"), w, h);
    user_sizes(2000, 20, 5);
    struct Case {
        int nsec;
        Corners c;
    };
    const std::vector<Case> cases = {
        {1, {1, 1, 2005, 25}},    {2, {1, 16, 2005, 30}},    {3, {1996, 1, 4005, 25}},
        {4, {1996, 16, 4005, 30}}, {5, {3996, 1, 4600, 25}}, {6, {3996, 16, 4600, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nsec);
        // Each case refills the store so pixels from the previous section cannot pass as this
        // one's.
        fill_store(kUntouched);
        const auto out = read(1, c.nsec, "big");
        const int nii = c.c.i2 - c.c.i1 + 1, njj = c.c.j2 - c.c.j1 + 1;
        EXPECT_EQ(pic.nsct(1), c.nsec);
        EXPECT_EQ(pic.nii(1), nii);
        EXPECT_EQ(pic.njj(1), njj);
        EXPECT_EQ(pic.naxx(1), 4600);
        EXPECT_EQ(pic.nayy(1), 30);
        // nfl(6, ...) is 1 after a section read and 0 after a whole-picture read.
        EXPECT_EQ(pic.nfl(6, 1), 1);
        expect_section(1, whole, w, c.c.i1, c.c.j1, nii, njj);
        expect_untouched(2);
        EXPECT_EQ(out.back(), "  Image " + padto("big.fits", 18) + " section" + fmt::I(c.nsec, 2) +
                                  " read from Disk to Frame  1");
        // An unscaled file reports a scale of 1 and an offset of 0.
        EXPECT_GE(find_line(out, " BSCALE  1.0     BZERO  0.0"), 0) << testing::PrintToString(out);
    }
}

TEST_F(Sections, ScaledFilesAreReadWithTheirScaling) {
    struct Case {
        const char* name;
        Fits16 file;
        float bzero, bscale;
    };
    // Section 3 with sizes 2000 and edge 50 spans columns 2001-50=1951 to 4000+50=4050. That is
    // 2100 columns, exactly the frame's width, and all 8 rows, since 2000 exceeds the height.
    const std::vector<Case> cases = {
        {"unsigned", {4700, 8, [](int i, int j) { return (i * 13 + j * 7919) % 65536; }, USHORT_IMG}, 32768.0f, 1.0f},
        {"scaled", {4700, 8, signed_pattern, SHORT_IMG, {"BSCALE = 2.5", "BZERO = -10"}}, -10.0f, 2.5f},
        {"offset", {4700, 8, signed_pattern, SHORT_IMG, {"BZERO = 1000"}}, 1000.0f, 1.0f},
        // Values from column 11 on.
        {"freeformat", {4700, 8, signed_pattern, SHORT_IMG, {}, {"BSCALE  = 2.5", "BZERO   = -10"}}, -10.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp steps are repeated per case because each read changes the shared
        // records.
        reset_state();
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
        fill_store(kUntouched);
        write_fits(path(std::string(c.name) + ".fits"), c.file);
        int w = 0, h = 0;
        const std::vector<int> whole = whole_file(path(std::string(c.name) + ".fits"), w, h);
        user_sizes(2000, 2000, 50);
        // The name is bare; expect_section then compares with CFITSIO's scaled values, so the
        // frame holds scaled pixels.
        read(2, 3, c.name);  // section 3: columns 1951 to 4050, all 8 rows
        EXPECT_EQ(pic.nii(2), 2100);
        EXPECT_EQ(pic.njj(2), 8);
        expect_section(2, whole, w, 1951, 1, 2100, 8);
        // The stored scale undoes the scaling when the frame is written.
        EXPECT_EQ(headerst.bzest(2), c.bzero);
        EXPECT_EQ(headerst.bscst(2), c.bscale);
    }
}

TEST_F(Sections, ByteOrderFollowsIbyte) {
    geometry(8, 4, 2);
    // Pixel (1,1) holds 1, stored as the bytes 00 01, and every other pixel holds 258, stored as
    // 01 02.
    write_fits(path("one.fits"), {6, 3, [](int i, int j) { return i == 1 && j == 1 ? 1 : 258; }});
    xovarm.ibyte = 0;
    read(1, 0, "one");
    // With ibyte 0 the two bytes are taken swapped: 00 01 gives 256 and 01 02 gives 513.
    EXPECT_EQ(p.ix(1, 1, 1), 256);  // 00 01 taken in the machine's own order
    EXPECT_EQ(p.ix(2, 1, 1), 513);
    xovarm.ibyte = 1;
    read(1, 0, "one");
    EXPECT_EQ(p.ix(1, 1, 1), 1);
    EXPECT_EQ(p.ix(2, 1, 1), 258);
}

TEST_F(Sections, WholePictureBelowTheLimit) {
    // The frame is made large enough to hold the 2048 x 4096 picture whole.
    geometry(2048, 4096, 2);
    write_fits(path("mid.fits"), {2048, 4096, [](int i, int j) { return (i + 3 * j) % 30000 - 15000; }});
    int w = 0, h = 0;
    const std::vector<int> whole = whole_file(path("mid.fits"), w, h);
    // Stale section number and list limits are preset so the checks below show the read resetting
    // them.
    pic.nsct(1) = 5;
    objcat.ilpos(1) = objcat.jlpos(1) = 101;
    const auto out = read(1, 0, "mid");
    ASSERT_GE(find_line(out, "  +++ image smaller than 4.5K, no subsectioning needed"), 0)
        << testing::PrintToString(out);
    EXPECT_EQ(pic.nsct(1), 0);
    EXPECT_EQ(pic.nfl(6, 1), 0);
    EXPECT_EQ(pic.nii(1), 2048);
    EXPECT_EQ(pic.njj(1), 4096);
    EXPECT_EQ(objcat.ilpos(1), 1);
    EXPECT_EQ(objcat.jlpos(1), 1);
    EXPECT_EQ(objcat.iupos(1), 2048);
    EXPECT_EQ(objcat.jupos(1), 4096);
    EXPECT_EQ(mosaic.isubim, 0);  // no layout was set up
    expect_section(1, whole, w, 1, 1, 2048, 4096);
    EXPECT_EQ(out.back(), "  Image " + padto("mid.fits", 18) + " section 0 read from Disk to Frame  1");
}

TEST_F(Sections, RefusedFilesChangeNothing) {
    // good.fits is read first as a baseline; every refused read below must leave frame 1 and its
    // records as this read left them.
    write_fits(path("good.fits"), {10, 5, signed_pattern});
    read(1, 0, "good");
    int w = 0, h = 0;
    const std::vector<int> good = whole_file(path("good.fits"), w, h);

    write_fits(path("long.fits"), {4600, 30, signed_pattern, LONG_IMG});
    write_fits(path("wide.fits"), {3000, 4, signed_pattern});  // below the limit but wider than the frame
    write_fits(path("big.fits"), {4600, 30, signed_pattern});
    // One record of text and a file shorter than a record: both fail the SIMPLE check.
    tmp.write("text.fits", std::string(2880, 'x'));
    tmp.write("short.fits", "SIMPLE  =                    T");
    // A header that ends before its END card.
    {
        std::string rec(2880, ' ');
        const std::string cards[] = {"SIMPLE  =                    T", "BITPIX  =                   16",
                                     "NAXIS   =                    2", "NAXIS1  =                 4600",
                                     "NAXIS2  =                   30"};
        // Five cards placed at 80-byte steps in one 2880-byte record, with no END card.
        for (std::size_t k = 0; k < 5; ++k) rec.replace(k * 80, cards[k].size(), cards[k]);
        tmp.write("nohead.fits", rec);
    }
    // 16-bit pictures whose scale or offset card holds no number.
    for (const auto& [name, card] : std::vector<std::pair<std::string, std::string>>{
             {"nanzero", "BZERO   =                  NaN"}, {"textscale", "BSCALE  = 'abc'"},
             {"hugescale", "BSCALE  =             1.0E+400"}}) {
        std::string rec(2880, ' ');
        const std::string cards[] = {"SIMPLE  =                    T", "BITPIX  =                   16",
                                     "NAXIS   =                    2", "NAXIS1  =                    4",
                                     "NAXIS2  =                    3", card, "END"};
        for (std::size_t k = 0; k < 7; ++k) rec.replace(k * 80, cards[k].size(), cards[k]);
        // A header record followed by one record of zero data, so only the bad card can cause the
        // refusal.
        tmp.write(name + ".fits", rec + std::string(2880, '\0'));
    }
    struct Case {
        const char* name;
        int nsec;
        int nsi, nsj, nedge;
        std::vector<std::string> message;
    };
    // Sizes 2200 with edge 50 make section 1 2250 wide. 1.0E+400 lies beyond the double range, and
    // wide.fits is 3000 columns against the frame's 2100.
    const std::vector<Case> cases = {
        {"long", 1, 2000, 20, 5, {"  *** cannot read fits not in short integer ***"}},
        {"text", 1, 2000, 20, 5, {"  **** NOT SIMPLE FITS ***"}},
        {"short", 1, 2000, 20, 5, {"  **** NOT SIMPLE FITS ***"}},
        {"nohead", 1, 2000, 20, 5, {"   **** CAN'T READ HEADER *** 2"}},
        {"nanzero", 0, 2000, 20, 5, {" *** BZERO card value NaN is not a number, image not read"}},
        {"textscale", 0, 2000, 20, 5, {" *** BSCALE card value 'abc' is not a number, image not read"}},
        {"hugescale", 0, 2000, 20, 5, {" *** BSCALE card value 1.0E+400 is not a number, image not read"}},
        {"wide", 0, 2000, 20, 5,
         {" *** buffer size (  2100    32) TOO SMALL, image not read", "     need to set nu and nv to the proper size"}},
        // Section 1 would be 2250 wide: more than the frame's 2100.
        {"big", 1, 2200, 20, 50,
         {" *** section size (  2250    30) larger than buffer (  2100    32), image not read",
          "     set smaller section sizes (setm) or larger nu and nv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user_sizes(c.nsi, c.nsj, c.nedge);
        const auto out = read(1, c.nsec, c.name);
        const int at = find_line(out, c.message[0]);
        ASSERT_GE(at, 0) << testing::PrintToString(out);
        for (std::size_t k = 1; k < c.message.size(); ++k)
            EXPECT_EQ(out.at(static_cast<std::size_t>(at) + k), c.message[k]);
        // The refusal must be the last output: nothing is read or printed after it.
        EXPECT_EQ(static_cast<std::size_t>(at) + c.message.size(), out.size()) << "nothing after the refusal";
        expect_section(1, good, w, 1, 1, 10, 5);
        EXPECT_EQ(pic.nii(1), 10);
        EXPECT_EQ(pic.njj(1), 5);
        EXPECT_EQ(pic.nsct(1), 0);
        EXPECT_EQ(pic.naxx(1), 10);
        EXPECT_EQ(picc.fitsname(1), padto("good.fits", kFitsnameLen));
        // Offset 240 is the fourth 80-byte card, NAXIS1, which still shows the baseline's width of
        // 10.
        EXPECT_EQ(headerst.headbst(1).substr(240, 30), "NAXIS1  =                   10");
    }
}

TEST_F(Sections, SectionNumberAskedAndCheckedAndSectionBeyondTheImage) {
    write_fits(path("big.fits"), {4600, 30, signed_pattern});
    int w = 0, h = 0;
    const std::vector<int> whole = whole_file(path("big.fits"), w, h);
    // Sizes 2000 x 20 with edge 5 over 4600 x 30: section 4 is columns 1996..4005 by rows 16..30,
    // so 2010 x 15.
    user_sizes(2000, 20, 5);
    // No section given: asked; 9 is not among the six set up; then 4.
    auto out = read(1, 0, "big", "9\n4\n");
    EXPECT_EQ(pic.nsct(1), 4);
    expect_section(1, whole, w, 1996, 16, 2010, 15);
    const std::string q0 = "  Enter subimage section number [0]: ";
    const std::string q9 = "  Enter subimage section number [9]: ";
    bool asked = false, refused = false;
    for (const auto& l : out) {
        asked = asked || l.find(q0) != std::string::npos;
        refused = refused || l.find(" *** no section 9 among the 6 sections set up ***") != std::string::npos;
    }
    EXPECT_TRUE(asked && refused) << testing::PrintToString(out);

    // End of input at the question: nothing read.
    fill_store(kUntouched);
    // Clearing the records lets nii(2) == 0 show that nothing was recorded.
    pic = pic_t{};
    out = read(2, 0, "big", "");
    expect_untouched(2);
    EXPECT_EQ(pic.nii(2), 0);

    // A grid larger than the image: section 2 starts below its last row.
    user_sizes(2000, 2000, 5);
    out = read(2, 2, "big");
    EXPECT_GE(find_line(out, " *** section requested beyond image, read aborted"), 0) << testing::PrintToString(out);
    expect_untouched(2);
    EXPECT_EQ(pic.nsct(2), 2);
    EXPECT_LT(pic.njj(2), 1);
    EXPECT_EQ(pic.nfl(6, 2), 0);
}

TEST_F(Sections, HeaderSlotDirectoryEntryAndListLimits) {
    write_fits(path("big.fits"),
               {4600, 30, [](int i, int j) { return (i * 13 + j * 7919) % 65536; }, USHORT_IMG,
                {"OBJECT = 'deep field'", "EXPTIME = 600", "CRPIX1 = 2300.5", "CRPIX2 = 15.0", "CRVAL1 = 150.0",
                 "CRVAL2 = 2.0", "CD1_1 = -0.0001", "CD2_2 = 0.0001"}});
    // A preset extension number shows the read resetting it to 0.
    pic.idext(1) = 3;
    user_sizes(2000, 20, 5);
    auto out = read(1, 4, "big");
    // Not listed: the NAXIS cards and the OBJECT card are shown.
    EXPECT_EQ(out.at(0), " ++ big.fits           ++ does not exist in xov DIRECTORY");
    EXPECT_EQ(out.at(1), "    attempting to locate unlisted .fits file....");
    const std::string object_card = " " + padto("OBJECT  = 'deep field'", 79);
    EXPECT_GE(find_line(out, " " + padto("NAXIS1  =                 4600 / length of data axis 1", 79)), 0)
        << testing::PrintToString(out);
    EXPECT_GE(find_line(out, " " + padto("NAXIS2  =                   30 / length of data axis 2", 79)), 0);
    EXPECT_GE(find_line(out, object_card), 0);
    // The list limits of frames 1 and 2: frame 1 holds section 4 (its
    // inner sides lie on the left and at the top).
    EXPECT_GE(find_line(out, "  Position file limits: lower IJ:    6    6  upper IJ 2005   15"), 0);
    EXPECT_GE(find_line(out, world_line(2001, 21, 4000, 30)), 0);
    // Frame 2 holds no section, so its limits use the largest size.
    EXPECT_GE(find_line(out, "   ++warning: Section#=0, largest size used"), 0);
    EXPECT_EQ(objcat.ilpos(1), 6);
    EXPECT_EQ(objcat.jlpos(1), 6);
    EXPECT_EQ(objcat.iupos(1), 2005);
    EXPECT_EQ(objcat.jupos(1), 15);

    // The header slot holds this file's header, its offset and keywords;
    // the reference pixel lies where the section puts it.
    EXPECT_EQ(pic.idext(1), 0);
    EXPECT_EQ(headerst.nhbst(1), 1);
    EXPECT_EQ(headerst.headbst(1).substr(0, 30), "SIMPLE  =                    T");
    EXPECT_EQ(headerst.bzest(1), 32768.0f);
    EXPECT_EQ(fitspar.exptime(1), 600.0f);
    // The section starts at column 1996 and row 16, so the reference pixel moves by 1995 and 15.
    EXPECT_DOUBLE_EQ(wcspar.crpix1(1), 2300.5 - 1995);
    EXPECT_DOUBLE_EQ(wcspar.crpix2(1), 15.0 - 15);
    EXPECT_EQ(picc.fitsname(1), padto("big.fits", kFitsnameLen));
    EXPECT_EQ(picc.ncomc(1), padto("deep field'", kComcLen));

    // The entry describes the whole image.
    ASSERT_EQ(dir.nof, 1);
    EXPECT_EQ(pic.nf(1), 1);
    EXPECT_EQ(dir.nfilen(1), padto("big", kDirNameLen));
    EXPECT_EQ(dir.nid(1), 4600);
    EXPECT_EQ(dir.njd(1), 30);
    EXPECT_EQ(dir.ncom(1), padto("deep field'", kDirComLen));
    EXPECT_NE(tmp.read("xovdir.dat").find(" big "), std::string::npos);

    // Read again: listed now, no header cards shown.
    out = read(2, 1, "big");
    EXPECT_EQ(out.at(0), " big                : '" + padto("deep field'", 35) + "' size: 4600 X   30");
    EXPECT_EQ(find_line(out, object_card), -1);
    EXPECT_EQ(pic.nf(2), 1);
    EXPECT_EQ(dir.nof, 1);
    EXPECT_DOUBLE_EQ(wcspar.crpix1(2), 2300.5);
}

TEST_F(Sections, MissingAndPackedFiles) {
    // The ';' in the name is passed through shquote so the shell takes it as part of the file
    // name. These steps need gzip and compress on the command path.
    write_fits(path("s;x.fits"), {4600, 6, signed_pattern});
    ASSERT_EQ(std::system(("gzip -f " + shquote(path("s;x.fits"))).c_str()), 0);
    write_fits(path("z.fits"), {4600, 6, signed_pattern});
    ASSERT_EQ(std::system(("compress -f " + shquote(path("z.fits"))).c_str()), 0);
    user_sizes(2000, 2000, 50);

    // nosuch.fits is missing, so the answer s;x names the packed file, which is unpacked and read.
    // Section 1 with sizes 2000 and edge 50 spans columns 1..2050 and all 6 rows.
    auto out = read(1, 1, "nosuch", "s;x\n");
    EXPECT_GE(find_line(out, "  +++ file [" + padto("nosuch.fits", 20) + "] does not exits"), 0)
        << testing::PrintToString(out);
    EXPECT_GE(find_line(out, "   +++ gunzipping .gz version ... "), 0);
    EXPECT_EQ(pic.nii(1), 2050);
    EXPECT_EQ(pic.njj(1), 6);
    EXPECT_TRUE(tmp.exists("s;x.fits"));
    int w = 0, h = 0;
    const std::vector<int> whole = whole_file(path("s;x.fits"), w, h);
    expect_section(1, whole, w, 1, 1, 2050, 6);

    // A name given with .fits finds the .Z file and unpacks it in place.
    out = read(2, 1, "z.fits");
    EXPECT_GE(find_line(out, "   +++ uncompressing .Z version ... "), 0) << testing::PrintToString(out);
    EXPECT_TRUE(tmp.exists("z.fits"));
    EXPECT_EQ(pic.nii(2), 2050);

    // Missing, and end of input at the name question: nothing changes.
    fill_store(kUntouched);
    pic = pic_t{};
    // No answer is given, so the read ends at the name question and neither the store nor the
    // records change.
    out = read(1, 1, "gone");
    EXPECT_EQ(out.back(), "     Enter file name: ");
    expect_untouched(1);
    EXPECT_EQ(pic.nii(1), 0);
}

// ---------------------------------------------------------------- lists

class SectionLists : public ::testing::Test {
protected:
    void SetUp() override {
        reset_state();
        // 10000 x 8000 in equal sizes; frame 1 holds section 4.
        mosaic.isubim = 2;
        mosaic.nedge = 100;
        ConsoleCapture cap("");
        subimage_size(10000, 8000, 0);
        pic.nsct(1) = 4;
        pic.naxx(1) = 10000;
        pic.nayy(1) = 8000;
        pic.nii(1) = 6766 - 3234 + 1;
        pic.njj(1) = 8000 - 3901 + 1;
    }
    void TearDown() override { reset_state(); }
};

TEST_F(SectionLists, LimitsOfASectionAndOfWholeFrames) {
    struct Case {
        const char* what;
        int isubim, nsct;
        std::vector<std::string> lines;
        Corners limits;
    };
    // Upper limits are the frame's nii and njj less the edge on inner sides: section 4 gives
    // 3533-100=3433, and its J of 4100 reaches the bottom. World limits add the section's start
    // less one: 3234+100=3334 and 3901+100=4001. Section 1 is cut on its right and bottom: 3433
    // and 4100-100=4000.
    const std::vector<Case> cases = {
        // A middle column: 100 kept off both sides; the last row reaches
        // the image's edge.
        {"section 4", 2, 4,
         {"  Position file limits: lower IJ:  101  101  upper IJ 3433 4100",
          world_line(3334, 4001, 6666, 8000)},
         {101, 101, 3433, 4100}},
        {"section 1", 2, 1,
         {"  Position file limits: lower IJ:    1    1  upper IJ 3433 4000",
          world_line(1, 1, 3433, 4000)},
         {1, 1, 3433, 4000}},
        {"whole picture", 2, 0,
         {"   ++warning: Section#=0, largest size used",
          "  Position file limits: lower IJ:    1    1  upper IJ 3533 4100",
          world_line(1, 1, 3533, 4100)},
         {1, 1, 3533, 4100}},
        {"nothing set up", 0, 0,
         {"   ++ no subimging, largest size used", "  Position file limits: lower IJ:    1    1  upper IJ 3533 4100",
          world_line(1, 1, 3533, 4100)},
         {1, 1, 3533, 4100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only isubim and the section number change between cases; the layout and frame size come
        // from SetUp.
        mosaic.isubim = c.isubim;
        pic.nsct(1) = c.nsct;
        ConsoleCapture cap("");
        secposlim(1);
        EXPECT_EQ(cap.lines(), c.lines);
        EXPECT_EQ((Corners{objcat.ilpos(1), objcat.jlpos(1), objcat.iupos(1), objcat.jupos(1)}), c.limits);
    }
}

TEST_F(SectionLists, ListOfTheWholeImageCutToTheSection) {
    // 500 objects over the whole image from a fixed sequence, with codes.
    struct Obj {
        int i, j, code;
    };
    std::vector<Obj> objs;
    unsigned s = 12345;
    // A fixed linear congruential sequence, so the list is the same on every run; next(n) returns
    // 1..n.
    auto next = [&s](int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 8) % static_cast<unsigned>(n)) + 1;
    };
    for (int k = 1; k <= 500; ++k) objs.push_back({next(10000), next(8000), k % 7 - 3});
    // Points on the limits themselves stay.
    objs[10] = {3334, 4001, 5};
    objs[11] = {6666, 8000, 6};
    objs[12] = {3333, 5000, 7};
    objs[13] = {6667, 5000, 8};
    objcat.nob(1) = 500;
    for (int k = 1; k <= 500; ++k) {
        objcat.ijoi(k, 1) = objs[static_cast<std::size_t>(k - 1)].i;
        objcat.ijoj(k, 1) = objs[static_cast<std::size_t>(k - 1)].j;
        objcat.idob(k, 1) = objs[static_cast<std::size_t>(k - 1)].code;
    }
    std::vector<Obj> want;
    for (const Obj& o : objs)
        if (o.i >= 3334 && o.i <= 6666 && o.j >= 4001 && o.j <= 8000) want.push_back({o.i - 3233, o.j - 3900, o.code});
    // The bounds only guard that the sequence put objects both inside and outside the section.
    ASSERT_GT(want.size(), 50u);
    ASSERT_LT(want.size(), 450u);

    ConsoleCapture cap("");
    EXPECT_TRUE(secpos(1));
    ASSERT_EQ(objcat.nob(1), static_cast<int>(want.size()));
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(objcat.ijoi(static_cast<int>(k) + 1, 1), want[k].i);
        EXPECT_EQ(objcat.ijoj(static_cast<int>(k) + 1, 1), want[k].j);
        EXPECT_EQ(objcat.idob(static_cast<int>(k) + 1, 1), want[k].code);
    }
    EXPECT_EQ(cap.lines().back(),
              "  .. pos file reduced to section 4:" + fmt::I(static_cast<int>(want.size()), 6) +
                  " objs (from original   500)");
    // The list of frame 2 is another list: untouched.
    EXPECT_EQ(objcat.nob(2), 0);
}

TEST_F(SectionLists, FramesWithoutAListAreRefused) {
    objcat.nob(1) = 3;
    ConsoleCapture cap("");
    // The refusal is printed but the call still returns true, and frame 1's list is left as it
    // was.
    EXPECT_TRUE(secpos(3));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"   *** position lists belong to frames 1 and 2, not to frame 3 ***"});
    EXPECT_EQ(objcat.nob(1), 3);
}

TEST(SectionNumber, SetAskedAndChecked) {
    struct Case {
        const char* what;
        int nfr, ns;
        const char* answers;
        // nsct(2) is preset to 7 before each case, so the end-of-input case shows the old value
        // kept.
        int want;  // nsct of frame 2 afterwards
        const char* output;
    };
    const std::vector<Case> cases = {
        {"given", 2, 3, "", 3, ""},
        {"asked", 2, 0, "5\n", 5, "  Enter section number: "},
        {"asked, blank keeps 0", 2, 0, "\n", 0, "  Enter section number: "},
        {"input error asks again", 2, -1, "q\n6\n", 6,
         "  Enter section number:      ++++ input ERROR, try again ++++   \n  Enter section number: "},
        {"outside the table", 2, 9, "2\n", 2, "   *** section number 9 outside 0 to 8 ***\n  Enter section number: "},
        {"end of input", 2, 0, "", 7, "  Enter section number: "},
        {"frame asked", 0, 4, "2\n", 4, "  ....Enter frame number...: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pic.nsct(2) = 7;
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(setnsct(c.nfr, c.ns, 5));
        EXPECT_EQ(pic.nsct(2), c.want);
        EXPECT_EQ(cap.output(), c.output);
    }
    // The section number is a shared record, so it is cleared for later tests.
    pic.nsct(2) = 0;
}

}  // namespace

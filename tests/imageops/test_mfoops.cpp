// Pieces of the mfo picture operations on small pictures in a temporary
// image directory: the entry list, the backup copy, the pixel loops of
// "pdiv", "psub" and "bias", pictures that a frame routine refuses, the
// words that hand their answers to a frame routine, and the rewrite of a
// picture over its own file.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/dirtable.h"
#include "common/frames.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "imageops/cubflat.h"
#include "imageops/mfoops.h"
#include "imageops/selflat.h"
#include "picfile/fitswrite.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::read_fits;
using xovtest::TempDir;

constexpr int kNu = 12, kNv = 6, kKf = 4;  // frames 1..3 and the scratch frame 4
const std::string kInputError = "     ++++ input ERROR, try again ++++   ";

class MfoOps : public ::testing::Test {
   protected:
    TempDir tmp;
    Pics p{dumpic(), kNu, kNv, kKf};
    xovarm_t saved = xovarm;

    void SetUp() override {
        xovtest::reset_picture_records();
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
        std::fill_n(p.ixb, kNu * kNv * kKf, 0);
        xovarm.ibackup = 0;
        xovarm.ibyte = 1;  // the byte order of this machine's parameter file
    }
    void TearDown() override {
        std::fill_n(p.ixb, kNu * kNv * kKf, 0);
        xovtest::reset_picture_records();
        xovarm = saved;
    }

    // Writes name.fits (pixels row 1 first) and lists it as the next
    // directory entry; returns the entry number.
    int add_picture(const std::string& name, int w, int h, const std::vector<int>& v, int bitpix = LONG_IMG) {
        EXPECT_EQ(
            xovtest::write_fits(
                tmp.file(name + ".fits"),
                {{w, h, bitpix, {}, [&](int i, int j) { return v[static_cast<std::size_t>((j - 1) * w + i - 1)]; }}}),
            0);
        const int n = ++dir.nof;
        dir.nfilen(n) = padto(name, kDirNameLen);
        dir.ncom(n) = padto("test " + name, kDirComLen);
        dir.nid(n) = w;
        dir.njd(n) = h;
        return n;
    }
    // Puts the pixels into frame f as a w x h picture.
    void set_frame(int f, int w, int h, const std::vector<int>& v) {
        pic.nii(f) = w;
        pic.njj(f) = h;
        for (int j = 1; j <= h; ++j)
            for (int i = 1; i <= w; ++i) p.ix(i, j, f) = v[static_cast<std::size_t>((j - 1) * w + i - 1)];
    }
    std::vector<int> pixels(const std::string& name) const {
        const auto r = read_fits(tmp.file(name + ".fits"));
        EXPECT_EQ(r.status, 0) << name;
        return r.pix;
    }
};

TEST_F(MfoOps, ListKeepsDirectoryEntriesAndSkipsOthers) {
    for (const char* n : {"a", "b", "c"}) add_picture(n, 2, 2, {1, 2, 3, 4});
    {
        ConsoleCapture cap("");
        EXPECT_EQ(mfo_list("2 4 1 3 9"), (std::vector<int>{2, 1, 3}));
        const auto lines = cap.lines();
        EXPECT_NE(find_line(lines, "  *** no directory entry 4 , skipped ***"), -1) << cap.output();
        EXPECT_NE(find_line(lines, "  *** no directory entry 9 , skipped ***"), -1) << cap.output();
    }
    // A blank list text is asked for; end of input gives nothing to do.
    {
        ConsoleCapture cap("3 1\n");
        EXPECT_EQ(mfo_list(""), (std::vector<int>{3, 1}));
    }
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(mfo_list("").empty());
    }
}

TEST_F(MfoOps, BackupCopyOrRefusal) {
    enum class Before { none, file, nonempty_dir };
    struct Case {
        int ibackup;
        Before before;
        bool ok;
        std::string message;  // "" none
    };
    const std::vector<Case> cases = {
        {0, Before::none, true, ""},
        {1, Before::none, true, "   ++ original saved in pic.B ++"},
        {1, Before::file, true, "   ++ original saved in pic.B ++"},
        {1, Before::nonempty_dir, false, "   *** backup copy of pic failed, picture not written ***"},
    };
    const std::string file = tmp.file("pic.fits"), backup = file + ".B";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before) * 10 + c.ibackup);
        std::filesystem::remove_all(backup);
        tmp.write("pic.fits", "the picture");
        if (c.before == Before::file) tmp.write("pic.fits.B", "an older copy");
        if (c.before == Before::nonempty_dir) {
            std::filesystem::create_directory(backup);
            tmp.write("pic.fits.B/x", "x");
        }
        ConsoleCapture cap("");
        EXPECT_EQ(autopurge(c.ibackup, padto("pic", kDirNameLen)), c.ok);
        EXPECT_EQ(cap.output(), c.message.empty() ? "" : c.message + "\n");
        EXPECT_EQ(tmp.read("pic.fits"), "the picture");
        if (c.ibackup == 0)
            EXPECT_FALSE(tmp.exists("pic.fits.B"));
        else if (c.ok)
            EXPECT_EQ(tmp.read("pic.fits.B"), "the picture");
        else
            EXPECT_EQ(tmp.read("pic.fits.B/x"), "x");
    }
}

// Each pixel p becomes p * scale / max(d, 1), rounded with halves away from
// zero and held at the 32-bit limits.
TEST_F(MfoOps, DivisionByAFrame) {
    const int n = add_picture("p", 4, 1, {7, 2'000'000'000, 5, -9});
    set_frame(2, 4, 1, {0, 1, -4, 2});
    ConsoleCapture cap("2\n2.5\n");
    EXPECT_TRUE(mpdiv(std::to_string(n), 0, p));
    EXPECT_EQ(pixels("p"), (std::vector<int>{18, INT_MAX, 13, -11})) << cap.output();
}

// Differences beyond 32 bits are held at the limits (the lower one above
// the blank marker); a pixel blank in the subtracted frame is blank; frame
// 1 and frames beyond the store are refused as the subtracted frame.
TEST_F(MfoOps, SubtractionOfAFrame) {
    const int n = add_picture("p", 4, 1, {2'000'000'000, -2'000'000'000, 5, 0});
    set_frame(2, 4, 1, {-2'000'000'000, 2'000'000'000, 7, INT_MIN});
    ConsoleCapture cap("1\n5\n2\n");
    EXPECT_TRUE(mpsub(std::to_string(n), p));
    // The refusals stand behind the questions on their lines.
    const std::string out = cap.output();
    int refused = 0;
    for (std::size_t at = 0; (at = out.find(kInputError + "\n", at)) != std::string::npos; ++at) ++refused;
    EXPECT_EQ(refused, 2) << out;
    EXPECT_EQ(pixels("p"), (std::vector<int>{INT_MAX, INT_MIN + 1, -2, INT_MIN})) << cap.output();
}

// The strip 100, 101 has the mode 100.5; differences are truncated toward
// zero.
TEST_F(MfoOps, BiasSubtraction) {
    const int n = add_picture("p", 4, 2, {100, 101, 99, 102, 1000, -1000, 150, 100});
    ConsoleCapture cap("1 2\n1 1\n");
    EXPECT_TRUE(mbiasub(std::to_string(n), p));
    EXPECT_EQ(pixels("p"), (std::vector<int>{0, 0, -1, 1, 899, -1100, 49, 0})) << cap.output();
}

// A picture that the frame routine refuses is neither backed up nor
// written, and its entry stays as it was; the other pictures go on.
TEST_F(MfoOps, RefusedPicturesAreSkipped) {
    xovarm.ibackup = 1;
    std::vector<int> wide(10 * 4), small(4 * 3);
    for (std::size_t k = 0; k < wide.size(); ++k) wide[k] = static_cast<int>(k);
    for (std::size_t k = 0; k < small.size(); ++k) small[k] = 100 + static_cast<int>(k);
    const int a = add_picture("a", 10, 4, wide), b = add_picture("b", 4, 3, small), c = add_picture("c", 4, 3, small);
    const std::string a_bytes = tmp.read("a.fits"), b_bytes = tmp.read("b.fits");

    // A quarter turn of a 10 x 4 picture does not fit the 12 x 6 frame.
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(mrot90(std::to_string(a) + " " + std::to_string(c), 0, p));
        EXPECT_EQ(tmp.read("a.fits"), a_bytes) << cap.output();
        EXPECT_FALSE(tmp.exists("a.fits.B"));
        EXPECT_EQ(dir.nid(a), 10);
        EXPECT_EQ(dir.njd(a), 4);
        EXPECT_EQ(dir.nflag(4, a), 0);
        // The 4 x 3 picture turns.
        EXPECT_TRUE(tmp.exists("c.fits.B"));
        EXPECT_EQ(dir.nid(c), 3);
        EXPECT_EQ(dir.njd(c), 4);
        EXPECT_EQ(dir.nflag(4, c), 1);
    }
    // Limits checked against the first picture only: the later, smaller
    // one is refused by the trimmer.
    {
        ConsoleCapture cap("2 6\n1 3\n");
        EXPECT_TRUE(mtrim(std::to_string(a) + " " + std::to_string(b), p));
        EXPECT_EQ(tmp.read("b.fits"), b_bytes) << cap.output();
        EXPECT_FALSE(tmp.exists("b.fits.B"));
        EXPECT_EQ(dir.nid(b), 4);
        EXPECT_EQ(dir.nflag(1, b), 0);
        EXPECT_EQ(tmp.read("a.fits.B"), a_bytes);
        const auto r = read_fits(tmp.file("a.fits"));
        EXPECT_EQ(r.n1, 5);
        EXPECT_EQ(r.n2, 3);
        EXPECT_EQ(r.pix.front(), wide[1]);
        EXPECT_EQ(dir.nid(a), 5);
        EXPECT_EQ(dir.njd(a), 3);
        EXPECT_EQ(dir.nflag(1, a), 1);
    }
}

// The words that hand the picture to a frame routine give what that routine
// gives with the same answers.
TEST_F(MfoOps, FrameRoutineWordsGiveTheRoutinesResult) {
    std::vector<int> v(12 * 6);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 12; ++i)
            v[static_cast<std::size_t>((j - 1) * 12 + i - 1)] =
                200 + 30 * j + 7 * i + (i * j) % 5 * 3 + (j == 4 ? 60 : 0);
    struct Case {
        std::string what;
        std::function<void(const std::string&)> word;
        std::string answers;
        std::function<void()> routine;  // on frame 1
    };
    const FlatRanges whole{1, 12, 0, 0, 0, 0}, part{1, 12, 3, 4, 1, 2}, whole_c{1, 6, 0, 0, 0, 0},
        part_c{1, 6, 5, 6, 1, 3};
    const std::vector<Case> cases = {
        {"rfla", [&](const std::string& l) { mflatrc(l, 0, p); }, "1 12\n",
         [&] { flatrow(1, whole, 0, p, xovarm.ijflat, xovarm.iprt); }},
        {"cfla", [&](const std::string& l) { mflatrc(l, 1, p); }, "1 6\n",
         [&] { flatcol(1, whole_c, 0, p, xovarm.ijflat, xovarm.iprt); }},
        {"prfl", [&](const std::string& l) { mflatrc(l, 2, p); }, "1 12\n3 4\n1 2\n",
         [&] { flatrow(1, part, 1, p, xovarm.ijflat, xovarm.iprt); }},
        {"pcfl", [&](const std::string& l) { mflatrc(l, 3, p); }, "1 6\n5 6\n1 3\n",
         [&] { flatcol(1, part_c, 1, p, xovarm.ijflat, xovarm.iprt); }},
        {"lflt", [&](const std::string& l) { mcubflat(l, 1, p); }, "0 0\n3\n", [&] { cubflat(1, 1, 6, 3, 1, p); }},
        // Ranges are clipped to the picture's rows; an even length is raised.
        {"lflt rows -3 to 4", [&](const std::string& l) { mcubflat(l, 1, p); }, "-3 4\n4\n",
         [&] { cubflat(1, 1, 4, 5, 1, p); }},
        {"lflt rows 3 to 9", [&](const std::string& l) { mcubflat(l, 1, p); }, "3 9\n3\n",
         [&] { cubflat(1, 3, 6, 3, 1, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.nof = 0;
        const int n = add_picture("f", 12, 6, v);
        std::vector<int> want;
        {
            ConsoleCapture cap("");
            ASSERT_TRUE(mfo_read(n, p));
            c.routine();
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 12; ++i) want.push_back(p.ix(i, j, 1));
        }
        ASSERT_NE(want, v) << "the routine changes the picture";
        ConsoleCapture cap(c.answers);
        c.word(std::to_string(n));
        EXPECT_EQ(pixels("f"), want) << cap.output();
    }
}

// A frame written over its own file: the new file takes the old one's name
// by a rename (a second link to the old file keeps the old contents), no
// temporary file stays, the directory is untouched, and values beyond 16
// bits are kept.
TEST_F(MfoOps, RewriteReplacesTheFileByRename) {
    const int n = add_picture("pic", 3, 1, {1, 2, 3}, SHORT_IMG);
    const std::string old_bytes = tmp.read("pic.fits");
    std::filesystem::create_hard_link(tmp.file("pic.fits"), tmp.file("link"));
    {
        ConsoleCapture cap("");
        ASSERT_TRUE(mfo_read(n, p));
        p.ix(1, 1, 1) = 40000;
        p.ix(2, 1, 1) = -40000;
        EXPECT_TRUE(fits_rewrite(1, "pic", p)) << cap.output();
    }
    const auto r = read_fits(tmp.file("pic.fits"));
    EXPECT_EQ(r.pix, (std::vector<int>{40000, -40000, 3}));
    EXPECT_TRUE(xovtest::verified(tmp.file("pic.fits")));
    EXPECT_EQ(tmp.read("link"), old_bytes);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link", "pic.fits"}));
    EXPECT_EQ(dir.nof, 1);
    EXPECT_EQ(trimr(dir.nfilen(1)), "pic");
    EXPECT_EQ(dir.nid(1), 3);

    // An empty frame writes nothing.
    pic.nii(1) = 0;
    const std::string bytes = tmp.read("pic.fits");
    ConsoleCapture cap("");
    EXPECT_FALSE(fits_rewrite(1, "pic", p));
    EXPECT_EQ(tmp.read("pic.fits"), bytes);
}

}  // namespace

// The averaging and matching words of the "mfo" sub-level through the real
// program: "aver" and "wave" of listed directory pictures (values, rounding,
// averages beyond 16 bits, the save question and the refusals), and "mpic" trimming
// pictures on a reference object, either in place (with or without backup
// copies) or as new versions beside them.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/textfield.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

using PixelFn = std::function<int(int, int)>;

void write_picture(const TempDir& dir, const std::string& name, int w, int h, int bitpix, const PixelFn& f) {
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{w, h, bitpix, {}, f}}), 0) << name;
}

// The two lines of a directory entry in xovdir.dat: name, comment, size,
// then the extension count and the five flags.
std::string entry(const std::string& name, const std::string& com, int w, int h, int ext,
                  const std::vector<int>& flags) {
    auto i5 = [](int v) {
        const std::string s = std::to_string(v);
        return std::string(5 - s.size(), ' ') + s;
    };
    std::string l2 = " " + std::string(ext < 10 ? " " : "") + std::to_string(ext) + " ";
    for (const int f : flags) l2 += std::to_string(f) + "   ";
    return " " + xov::padto(name, 12) + " " + xov::padto(com, 35) + i5(w) + i5(h) + "\n" + l2 + "\n";
}

const std::vector<int> kNoFlags = {0, 0, 0, 0, 0};

std::string bytes_of(const TempDir& dir, const std::string& name) {
    std::ifstream in(dir.file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> files_in(const TempDir& dir) {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) s.insert(e.path().filename().string());
    return s;
}

// Success when lines ending with each text of `want` follow one another in
// that order (a text may follow a prompt or a question on its line); a
// failure names the first text missing.
::testing::AssertionResult ends_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    int at = -1;
    for (const std::string& t : want) {
        const int k = xovtest::find_end(lines, t, at + 1);
        if (k < 0) return ::testing::AssertionFailure() << "missing or out of order: [" << t << "]\n" << xovtest::joined(lines);
        at = k;
    }
    return ::testing::AssertionSuccess();
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// ---------------------------------------------------------------- aver, wave

// One pixel of a pair of pictures: its values in the two pictures, the plain
// average and the average with weights 1 and 3.
struct PixelCase {
    int a, b, aver, wave13;
};

// Values that fit 16 bits: rounding half away from zero both ways.
const std::vector<PixelCase> kSmall = {
    {10, 13, 12, 12},      // 11.5 and 12.25
    {-10, -13, -12, -12},  // -11.5 and -12.25
    {100, 200, 150, 175},  // the weighted mean leans to the weight 3
    {11, 12, 12, 12},      // 11.5 and 11.75
    {-11, -12, -12, -12},  // -11.5 and -11.75
    {0, 1, 1, 1},          // 0.5 and 0.75
    {2, 0, 1, 1},          // 1 and 0.5
    {-2, 0, -1, -1},       // -1 and -0.5
};

// 32-bit values: averages beyond 16 bits either way come through whole.
const std::vector<PixelCase> kLarge = {
    {40000, 50000, 45000, 47500},
    {32767, 32768, 32768, 32768},  // 32767.5 and 32767.75
    {32766, 32767, 32767, 32767},  // 32766.5 and 32766.75
    {-40000, -50000, -45000, -47500},
    {100000, -100000, 0, -50000},
    {70000, 0, 35000, 17500},
    {-70000, 0, -35000, -17500},
    {0, 0, 0, 0},
};

constexpr int kW = 4, kH = 2;  // the pictures of a table: 4 x 2 pixels, row by row

std::size_t at(int i, int j, int w = kW) { return static_cast<std::size_t>((j - 1) * w + i - 1); }

PixelFn from_table(const std::vector<PixelCase>& t, int PixelCase::*field) {
    return [&t, field](int i, int j) { return t[at(i, j)].*field; };
}

std::vector<int> column(const std::vector<PixelCase>& t, int PixelCase::*field) {
    std::vector<int> v;
    for (const PixelCase& c : t) v.push_back(c.*field);
    return v;
}

// A picture for frame 2 that must come through "mfo" untouched.
int keep_pixel(int i, int j) { return 1000 * j + 7 * i - 300; }

TEST(MfoAverE2E, PlainAndWeightedAveragesRoundHalfAwayFromZero) {
    TempDir dir;
    write_picture(dir, "s1", kW, kH, SHORT_IMG, from_table(kSmall, &PixelCase::a));
    write_picture(dir, "s2", kW, kH, SHORT_IMG, from_table(kSmall, &PixelCase::b));
    write_picture(dir, "l1", kW, kH, LONG_IMG, from_table(kLarge, &PixelCase::a));
    write_picture(dir, "l2", kW, kH, LONG_IMG, from_table(kLarge, &PixelCase::b));
    write_picture(dir, "keep", 5, 3, SHORT_IMG, keep_pixel);
    const std::string s1 = bytes_of(dir, "s1.fits"), l2 = bytes_of(dir, "l2.fits");

    const auto r = run_xov(dir,
                           "rdis 1 s1\nrdis 1 s2\nrdis 1 l1\nrdis 1 l2\nrdis 2 keep\n"
                           "mfo\n"
                           "aver 1 2\ny\nas\nplain 16\n"
                           "wave 1 2\n1\n3\ny\nws\nweighted 16\n"
                           // Blank answers keep the weight 1: the plain average.
                           "wave 1 2\n\n\ny\nwb\nblank weights\n"
                           "aver 3 4\ny\nal\nplain 32\n"
                           "wave 3-4\n1\n3\ny\nwl\nweighted 32\n"
                           "q\n"
                           // Frame 2 is not touched by the sums; frame 1 holds the last average.
                           "wdis 2 kept\nframe 2\n"
                           "wdis 1 last\nframe 1\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The questions have no line end: the second follows the first.
    EXPECT_NE(r.output.find("   Enter WEIGHT for FILE#   1, NAME: s1               (deflt:      1.0000): "
                            "   Enter WEIGHT for FILE#   2, NAME: s2               (deflt:      1.0000): "),
              std::string::npos)
        << r.output;
    EXPECT_EQ(count_of(r.output, "    RESULT IS IN FRAME 1, DO YOU WANT TO SAVE? Y/N\n"), 5u) << r.output;

    struct Out {
        const char* file;
        const std::vector<PixelCase>& table;
        int PixelCase::*field;
    } outs[] = {{"as", kSmall, &PixelCase::aver},  {"ws", kSmall, &PixelCase::wave13},
                {"wb", kSmall, &PixelCase::aver},  {"al", kLarge, &PixelCase::aver},
                {"wl", kLarge, &PixelCase::wave13}, {"last", kLarge, &PixelCase::wave13}};
    for (const Out& o : outs) {
        const auto f = read_fits(dir.file(std::string(o.file) + ".fits"));
        ASSERT_EQ(f.status, 0) << o.file << "\n" << r.output;
        EXPECT_EQ(f.n1, kW) << o.file;
        EXPECT_EQ(f.n2, kH) << o.file;
        EXPECT_EQ(f.pix, column(o.table, o.field)) << o.file;
    }
    EXPECT_TRUE(xovtest::verified(dir.file("wl.fits")));

    const auto kept = read_fits(dir.file("kept.fits"));
    ASSERT_EQ(kept.status, 0) << r.output;
    ASSERT_EQ(kept.n1, 5);
    ASSERT_EQ(kept.n2, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(kept.pix[at(i, j, 5)], keep_pixel(i, j)) << i << "," << j;

    // The averaged pictures and their entries stay as they were; each saved
    // average has its entry with its comment.
    EXPECT_EQ(bytes_of(dir, "s1.fits"), s1);
    EXPECT_EQ(bytes_of(dir, "l2.fits"), l2);
    const std::string dat = dir.read("xovdir.dat");
    const std::string read_in = entry("s1", "", kW, kH, 1, kNoFlags) + entry("s2", "", kW, kH, 1, kNoFlags) +
                                entry("l1", "", kW, kH, 1, kNoFlags) + entry("l2", "", kW, kH, 1, kNoFlags) +
                                entry("keep", "", 5, 3, 1, kNoFlags);
    EXPECT_EQ(dat.rfind(read_in, 0), 0u) << dat;
    for (const auto& [name, com] : std::vector<std::pair<std::string, std::string>>{
             {"as", "plain 16"}, {"ws", "weighted 16"}, {"wb", "blank weights"}, {"al", "plain 32"}, {"wl", "weighted 32"}})
        EXPECT_NE(dat.find(" " + xov::padto(name, 12) + " " + xov::padto(com, 35) + "    4    2\n"), std::string::npos)
            << name << "\n" << dat;
}

TEST(MfoAverE2E, FramesNear40000AverageToTheirMean) {
    // Two pictures with values near 40,000: the saved average holds their
    // mean in every pixel (the writer takes 32 bits for it).
    TempDir dir;
    const auto a = [](int i, int j) { return 39000 + 37 * i + 101 * j; };
    const auto b = [](int i, int j) { return 40500 + 13 * i - 29 * j + (i * j) % 7; };
    write_picture(dir, "a", 20, 10, LONG_IMG, a);
    write_picture(dir, "b", 20, 10, LONG_IMG, b);
    const auto r = run_xov(dir, "rdis 1 a\nrdis 1 b\nmfo\naver 1 2\ny\nab\nnear 40000\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto f = read_fits(dir.file("ab.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    ASSERT_EQ(f.pix.size(), 200u);
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 20; ++i)
            EXPECT_NEAR(f.pix[at(i, j, 20)], (a(i, j) + b(i, j)) / 2.0, 1.0) << i << "," << j;
    EXPECT_TRUE(xovtest::verified(dir.file("ab.fits")));
}

// The pair of 3 x 2 pictures 10 and 13 read into the directory.
void two_pictures(const TempDir& dir) {
    write_picture(dir, "a", 3, 2, SHORT_IMG, [](int, int) { return 10; });
    write_picture(dir, "b", 3, 2, SHORT_IMG, [](int, int) { return 13; });
}

const std::string kTwoEntries = entry("a", "", 3, 2, 1, kNoFlags) + entry("b", "", 3, 2, 1, kNoFlags);
const std::string kSaveWarning = " **** WARNING further operation in MFO will overwrite frame 1: ";
const std::string kFileQuestion = "Enter output .fits file name:";

TEST(MfoAverE2E, OnlyAnUppercaseNAtTheSaveQuestionSavesNothing) {
    struct Case {
        const char* answer;
        bool saved;
    } cases[] = {{"N", false}, {"n", true}, {"y", true}, {"", true}, {"Y", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer [") + c.answer + "]");
        TempDir dir;
        two_pictures(dir);
        const std::string a = bytes_of(dir, "a.fits");
        const auto r = run_xov(dir, std::string("rdis 1 a\nrdis 1 b\nmfo\naver 1 2\n") + c.answer + "\n" +
                                        (c.saved ? "out\nsaved by aver\n" : "") + "q\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(xovtest::find_line(r.lines, "    RESULT IS IN FRAME 1, DO YOU WANT TO SAVE? Y/N"), -1) << r.output;
        EXPECT_NE(r.output.find(kSaveWarning), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(kFileQuestion) != std::string::npos, c.saved) << r.output;
        EXPECT_EQ(dir.exists("out.fits"), c.saved);
        EXPECT_EQ(dir.read("xovdir.dat"), kTwoEntries + (c.saved ? entry("out", "saved by aver", 3, 2, 0, kNoFlags) : ""));
        EXPECT_EQ(bytes_of(dir, "a.fits"), a);
        if (c.saved) {
            const auto f = read_fits(dir.file("out.fits"));
            ASSERT_EQ(f.status, 0) << r.output;
            EXPECT_EQ(f.pix, std::vector<int>(6, 12));
        }
    }
}

TEST(MfoAverE2E, AveragesWithOneUserFrame) {
    TempDir dir;
    two_pictures(dir);
    // 5000 x 5000 frames leave room for one frame besides the scratch frame.
    const auto r = run_xov(dir, "msiz\n5000 5000\nrdis 1 a\nrdis 1 b\nmfo\nwave 1 2\n1\n3\ny\nout\none frame\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Maximum # of frames allowed in core directory:  1 +1"), std::string::npos) << r.output;
    const auto f = read_fits(dir.file("out.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    EXPECT_EQ(f.pix, std::vector<int>(6, 12));  // (10 + 3 * 13) / 4 = 12.25
    EXPECT_EQ(dir.read("xovdir.dat"), kTwoEntries + entry("out", "one frame", 3, 2, 0, kNoFlags));
}

TEST(MfoAverE2E, RefusalsSaveNothing) {
    TempDir dir;
    two_pictures(dir);
    write_picture(dir, "c", 4, 2, SHORT_IMG, [](int, int) { return 1; });
    // Entry 4 names a picture whose file is gone.
    const std::string dat = kTwoEntries + entry("c", "", 4, 2, 1, kNoFlags) + entry("gone", "", 3, 2, 1, kNoFlags);
    dir.write("xovdir.dat", dat);
    const std::set<std::string> before = files_in(dir);

    const auto r = run_xov(dir,
                           "mfo\n"
                           "aver 1 3\n"       // the second picture has another size
                           "aver 3 1\n"       // so has the second one here
                           "aver 1 7\n"       // no entry 7
                           "wave 1 4\n\n\n"   // no file for entry 4
                           "wave 1 2\n2\n-2\n"  // weights adding up to 0
                           "q\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_in_order(r.lines, {" ****** ERROR *****  FRAME#   3 PICTURE SIZE INCONSISTENT",
                                        " ****** ERROR *****  FRAME#   1 PICTURE SIZE INCONSISTENT",
                                        "  ***ABORTED*** : FILE  2  DOES NOT HAVE PROPER  FILE NAME",
                                        "  ***ABORTED*** : FILE  2  DOES NOT HAVE PROPER  FILE NAME",
                                        "(deflt:      1.0000):   *** the weights add up to 0, nothing averaged ***"}))
        << r.output;
    // The weights are refused before any picture is read: the mfo prompt
    // follows at once.
    const int refused = xovtest::find_end(r.lines, "  *** the weights add up to 0, nothing averaged ***");
    ASSERT_GE(refused, 0);
    ASSERT_LT(static_cast<std::size_t>(refused + 1), r.lines.size());
    EXPECT_EQ(r.lines[static_cast<std::size_t>(refused + 1)].rfind(" xov-mfo>> ", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("RESULT IS IN FRAME 1"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kFileQuestion), std::string::npos) << r.output;
    // Nothing written but the directory's copy made at start-up.
    std::set<std::string> after = files_in(dir);
    after.erase("xovdir.dat.bk");
    after.erase("xovarm.dat");
    std::set<std::string> expected = before;
    expected.erase("xovarm.dat");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(dir.read("xovdir.dat"), dat);
}

// ---------------------------------------------------------------------- mpic

constexpr int kN = 100;

// Pixel values that tell where they came from.
int orion_pixel(int i, int j) { return 100 * j + i; }
int m42_pixel(int i, int j) { return 20000 + 100 * j + i; }

// Checks that `file` is the w x h window of the 100 x 100 picture `f`
// starting at column i0, row j0.
void expect_window(const TempDir& dir, const std::string& file, const PixelFn& f, int i0, int j0, int w, int h) {
    SCOPED_TRACE(file);
    const auto r = read_fits(dir.file(file));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.n1, w);
    ASSERT_EQ(r.n2, h);
    for (int j = 1; j <= h; ++j)
        for (int i = 1; i <= w; ++i) ASSERT_EQ(r.pix[at(i, j, w)], f(i0 + i - 1, j0 + j - 1)) << i << "," << j;
}

void two_fields(const TempDir& dir) {
    write_picture(dir, "orion", kN, kN, SHORT_IMG, orion_pixel);
    write_picture(dir, "m42", kN, kN, SHORT_IMG, m42_pixel);
}

const std::vector<int> kOrionFlags = {1, 2, 3, 4, 5};
const std::vector<int> kM42Flags = {0, 0, 1, 0, 2};
const std::string kOrion = entry("orion", "orion nebula", kN, kN, 1, kOrionFlags);
const std::string kM42 = entry("m42", "m42 field", kN, kN, 1, kM42Flags);

// The first flag counts the trims.
std::vector<int> trimmed(std::vector<int> flags) {
    ++flags[0];
    return flags;
}

const std::string kTitle = "  MULTIPLE PICTURE MATCHING AND TRIMMING ";
const std::string kAsk = "  Enter I,J co-ord of ref obj for disk file";

TEST(MfoMatchE2E, TrimsInPlaceWithOrWithoutBackups) {
    for (const int ibackup : {0, 1}) {
        SCOPED_TRACE("ibackup " + std::to_string(ibackup));
        TempDir dir;
        two_fields(dir);
        write_picture(dir, "small", 50, 50, SHORT_IMG, [](int, int) { return 7; });
        const std::string small_entry = entry("small", "", 50, 50, 1, kNoFlags);
        dir.write("xovdir.dat", kOrion + kM42 + small_entry);
        const std::string small = bytes_of(dir, "small.fits");

        const auto r = run_xov(dir, "set iversion 0\nset ibackup " + std::to_string(ibackup) +
                                        "\nmfo\n"
                                        "mpic 1 3 2\n10 20\n10 20\n13 18\n"
                                        // One number, or two of which one names no entry: nothing to match.
                                        "mpic 1\nmpic 1 9\n"
                                        "q\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(ends_in_order(
            r.lines, {" 0", kTitle, "    1   3   2",
                      "     1" + kAsk + "   1 [    1    1]: " + "     2" + kAsk + "   3 [   10   20]: " + "     3" + kAsk +
                          "   2 [   10   20]:  10 18 13 20",
                      "   Trim size for   1: I --    1   97  J --    3  100", "  -- Directory File #  1  MATCHED & TRIMMED",
                      " ****** ERROR *****  FRAME#   3 PICTURE SIZE INCONSISTENT",
                      "   Trim size for   2: I --    4  100  J --    1   98", "  -- Directory File #  2  MATCHED & TRIMMED",
                      // The picture refused for its size is not counted.
                      " ++++ Total    2 files TRIMMED ++++", " 0", kTitle, "    1", " 0", kTitle, "    1   9"}))
            << r.output;
        // Only the first "mpic" asks.
        EXPECT_EQ(count_of(r.output, kAsk), 3u) << r.output;
        EXPECT_EQ(r.output.find("Trim size for   3"), std::string::npos) << r.output;

        // Both 97 x 98 with the object at (10, 18).
        expect_window(dir, "orion.fits", orion_pixel, 1, 3, 97, 98);
        expect_window(dir, "m42.fits", m42_pixel, 4, 1, 97, 98);
        EXPECT_EQ(read_fits(dir.file("orion.fits")).pix[at(10, 18, 97)], orion_pixel(10, 20));
        EXPECT_EQ(read_fits(dir.file("m42.fits")).pix[at(10, 18, 97)], m42_pixel(13, 18));
        EXPECT_TRUE(xovtest::verified(dir.file("m42.fits")));
        EXPECT_EQ(bytes_of(dir, "small.fits"), small);
        EXPECT_FALSE(dir.exists("small.fits.B"));
        if (ibackup == 1) {
            expect_window(dir, "orion.fits.B", orion_pixel, 1, 1, kN, kN);
            expect_window(dir, "m42.fits.B", m42_pixel, 1, 1, kN, kN);
        } else {
            EXPECT_FALSE(dir.exists("orion.fits.B"));
            EXPECT_FALSE(dir.exists("m42.fits.B"));
        }
        EXPECT_EQ(dir.read("xovdir.dat"), entry("orion", "orion nebula", 97, 98, 1, trimmed(kOrionFlags)) +
                                              entry("m42", "m42 field", 97, 98, 1, trimmed(kM42Flags)) + small_entry);
    }
}

TEST(MfoMatchE2E, NewVersionsLeaveTheOriginalsAndNeverOverwriteAFile) {
    TempDir dir;
    two_fields(dir);
    dir.write("xovdir.dat", kOrion + kM42);
    // A file of a version's name that the directory does not know.
    write_picture(dir, "m422", 5, 5, SHORT_IMG, [](int i, int j) { return i * j; });
    const std::string orion = bytes_of(dir, "orion.fits"), m42 = bytes_of(dir, "m42.fits");

    const auto r = run_xov(dir,
                           "set iversion 2\nset ibackup 1\nmfo\n"
                           "mpic 1 2\n10 20\n13 18\n"
                           // Blank answers keep the last pair: nothing trimmed off.
                           "mpic 1 2\n\n\n"
                           "mpic 1 2\n10 20\n13 18\n"
                           "q\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_in_order(r.lines, {" 2", kTitle, "   Trim size for   1: I --    1   97  J --    3  100",
                                        "   Trim size for   2: I --    4  100  J --    1   98",
                                        " ++++ Total    2 files TRIMMED ++++",
                                        "     1" + kAsk + "   1 [   13   18]: " + "     2" + kAsk + "   2 [   13   18]:  13 18 13 18",
                                        "   Trim size for   1: I --    1  100  J --    1  100",
                                        "   Trim size for   2: I --    1  100  J --    1  100",
                                        "     1" + kAsk + "   1 [   13   18]: " + "     2" + kAsk + "   2 [   10   20]:  10 18 13 20"}))
        << r.output;
    EXPECT_EQ(r.output.find("MATCHED & TRIMMED"), std::string::npos) << r.output;

    // The originals stay, without backup copies.
    EXPECT_EQ(bytes_of(dir, "orion.fits"), orion);
    EXPECT_EQ(bytes_of(dir, "m42.fits"), m42);
    EXPECT_FALSE(dir.exists("orion.fits.B"));
    EXPECT_FALSE(dir.exists("m42.fits.B"));
    // Each version moved its predecessor aside: .B the first, .BB the next.
    expect_window(dir, "orion2.fits", orion_pixel, 1, 3, 97, 98);
    expect_window(dir, "orion2.fits.B", orion_pixel, 1, 3, 97, 98);
    expect_window(dir, "orion2.fits.BB", orion_pixel, 1, 1, kN, kN);
    EXPECT_FALSE(dir.exists("orion2.fits.BBB"));
    expect_window(dir, "m422.fits", m42_pixel, 4, 1, 97, 98);
    expect_window(dir, "m422.fits.B", [](int i, int j) { return i * j; }, 1, 1, 5, 5);
    expect_window(dir, "m422.fits.BB", m42_pixel, 4, 1, 97, 98);
    expect_window(dir, "m422.fits.BBB", m42_pixel, 1, 1, kN, kN);
    // One entry per version, updated by each run: the comment and the
    // flags 2 to 5 of the original.
    EXPECT_EQ(dir.read("xovdir.dat"), kOrion + kM42 + entry("orion2", "orion nebula", 97, 98, 0, trimmed(kOrionFlags)) +
                                          entry("m422", "m42 field", 97, 98, 0, trimmed(kM42Flags)));
}

TEST(MfoMatchE2E, AFullDirectoryTakesNoNewVersion) {
    TempDir dir;
    two_fields(dir);
    // 250 entries: the two pictures, fillers, and the version name of orion
    // (the units digit of iversion 12).
    std::string dat = kOrion + kM42;
    for (int n = 3; n <= 249; ++n) dat += entry("f" + std::to_string(n), "", 10, 10, 0, kNoFlags);
    const std::string head = dat;
    dat += entry("orion2", "old version", 50, 50, 0, kNoFlags);
    dir.write("xovdir.dat", dat);

    const auto r = run_xov(dir, "set iversion 12\nmfo\nmpic 1 2\n10 20\n13 18\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_in_order(r.lines, {" 12", kTitle, "   Trim size for   1: I --    1   97  J --    3  100",
                                        "   Trim size for   2: I --    4  100  J --    1   98",
                                        "  ******DIRECTORY FULL******, NO FILE SAVED", " ++++ Total    1 files TRIMMED ++++"}))
        << r.output;
    EXPECT_EQ(count_of(r.output, "******DIRECTORY FULL******"), 1u) << r.output;
    // The version already listed is updated in place; the other is not saved.
    expect_window(dir, "orion2.fits", orion_pixel, 1, 3, 97, 98);
    EXPECT_FALSE(dir.exists("m422.fits"));
    EXPECT_EQ(dir.read("xovdir.dat"), head + entry("orion2", "orion nebula", 97, 98, 0, trimmed(kOrionFlags)));
}

TEST(MfoMatchE2E, TheClosingLineCountsThePicturesWritten) {
    // Six entries, the file of the fourth missing: five pictures trimmed
    // and written, and the closing line says five.
    TempDir dir;
    std::string dat;
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "p" + std::to_string(n);
        if (n != 4) write_picture(dir, name, kN, kN, SHORT_IMG, orion_pixel);
        dat += entry(name, "", kN, kN, 1, kNoFlags);
    }
    dir.write("xovdir.dat", dat);
    const auto r = run_xov(dir, "set iversion 0\nmfo\nmpic 1-6\n10 20\n10 20\n10 20\n10 20\n10 20\n12 21\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count_of(r.output, "MATCHED & TRIMMED"), 5u) << r.output;
    EXPECT_GE(xovtest::find_end(r.lines, " ++++ Total    5 files TRIMMED ++++"), 0) << r.output;
    EXPECT_FALSE(dir.exists("p4.fits"));
}

// New versions on a disk that fills: orion2.fits and its six backups are
// there, and the new version cannot be written whole.  Every older file
// keeps its name and its bytes and a line says the file was not written;
// with room the new version takes the name, and only then does the sixth
// backup give way.
TEST(MfoMatchE2E, AVersionThatCannotBeWrittenKeepsEveryOlderFile) {
    TempDir dir;
    two_fields(dir);
    dir.write("xovdir.dat", kOrion + kM42 + entry("orion2", "old version", 5, 5, 0, kNoFlags));
    std::string name = "orion2.fits";
    for (int k = 0; k <= 6; ++k, name += k == 1 ? ".B" : "B")
        ASSERT_EQ(xovtest::write_fits(dir.file(name), {{5, 5, SHORT_IMG, {}, [k](int i, int j) { return 100 * k + i * j; }}}), 0);
    const std::string script = "set iversion 2\nmfo\nmpic 1 2\n10 20\n13 18\nq\nstop\n";
    run_xov(dir, "stop\n");  // the parameter file, before the disk fills
    const auto before = xovtest::folder_contents(dir, "orion2");
    ASSERT_EQ(before.size(), 7u);
    {
        // Room for the directory and the parameter files, not for a picture.
        const xovtest::FileSizeLimit full(12000);
        const auto r = run_xov(dir, script);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_GE(xovtest::find_out(r.lines, " *** cannot write orion2.fits: file too large, NO file written ***"), 0) << r.output;
    }
    EXPECT_EQ(xovtest::folder_contents(dir, "orion2"), before);

    const auto r = run_xov(dir, script);
    expect_window(dir, "orion2.fits", orion_pixel, 1, 3, 97, 98);
    expect_window(dir, "orion2.fits.BBBBBB", [](int i, int j) { return i * j; }, 1, 1, 5, 5);
    expect_window(dir, "orion2.fits.BBBBB", [](int i, int j) { return 500 + i * j; }, 1, 1, 5, 5);
    EXPECT_FALSE(dir.exists("orion2.fits.BBBBBBB"));
}

}  // namespace

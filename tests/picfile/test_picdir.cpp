// The picture directory: entries added, looked up and deleted, the file
// xovdir.dat read and written (title lines, values too wide for their
// columns, damaged entries), "del" and the listing of "dir".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/dirtable.h"
#include "common/textfield.h"
#include "picfile/picdir.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::split_lines;
using xovtest::TempDir;

// Wraps padto so that sizes given as std::size_t can be passed.
std::string pad(const std::string& s, std::size_t n) { return xov::padto(s, static_cast<int>(n)); }

// Holds five flags in one value, so a brace list such as {{0, 0, 0, 0, 0}} can be passed by value.
struct Flags {
    int f[5];
};

// Puts an entry straight into the table.
void put_entry(int n, const std::string& name, const std::string& com, int w, int h, int ext, Flags fl) {
    // Writes the fields straight into the table. No file is written, and the caller sets dir.nof
    // itself.
    dir.nfilen(n) = pad(name, kDirNameLen);
    dir.ncom(n) = pad(com, kDirComLen);
    dir.nid(n) = w;
    dir.njd(n) = h;
    dir.nextend(n) = ext;
    for (int c = 1; c <= 5; ++c) dir.nflag(c, n) = fl.f[c - 1];
}

// Clears the directory and both frame tables. A blank image directory makes every file name
// relative to the working directory.
void reset_records() {
    dir = dir_t{};
    pic = pic_t{};
    picc = picc_t{};
    imagedir.imdir = blanks(kImdirLen);
}

// Each test runs in its own temporary directory as the working directory
// (the image directory is blank: the working directory).
class PicDir : public ::testing::Test {
protected:
    // Moves into the temporary directory, so direc and rwdir read and write files there under
    // their plain names.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        reset_records();
    }
    void TearDown() override {
        // TearDown runs before tmp_ is destroyed, so the working directory is back where it was
        // before the temporary directory is removed.
        std::filesystem::current_path(old_);
        reset_records();
    }
    TempDir tmp_;

private:
    std::filesystem::path old_;
};

// The two lines of an entry in the plain layout.
std::string plain(const std::string& name, const std::string& com, const std::string& w5, const std::string& h5,
                  const std::string& line2) {
    return " " + pad(name, 12) + " " + pad(com, 35) + w5 + h5 + "\n" + line2 + "\n";
}

TEST_F(PicDir, EntryIsWrittenAsTwoLinesAndReadBack) {
    // Frame 2's size, five counters and comment are what an add in frame mode copies into the new
    // entry.
    pic.nii(2) = 2048;
    pic.njj(2) = 4096;
    for (int c = 1; c <= 5; ++c) pic.nfl(c, 2) = c + 2;  // 3 4 5 6 7
    picc.ncomc(2) = pad("M31 field", kComcLen);
    {
        ConsoleCapture cap("");
        int ip = -5, i = -5;
        // Adding in frame mode to an empty table gives ip 0 and entry 1, writes xovdir.dat, and
        // prints nothing.
        direc("m31", "", 2, ip, kDirAddFrame, i);
        EXPECT_EQ(ip, 0);
        EXPECT_EQ(i, 1);
        EXPECT_EQ(cap.output(), "");
    }
    // The file holds the name in 12 columns and the comment in 35. The second line has the
    // extension in 3 columns, then the five counters.
    EXPECT_EQ(tmp_.read("xovdir.dat"), " " + pad("m31", 12) + " " + pad("M31 field", 35) + " 2048 4096\n" +
                                           "  0 3   4   5   6   7   \n");

    // rwdir(0) writes the edited table. The width -12 fits its 5 columns as "  -12", and the
    // extension 7 replaces 0.
    dir.nextend(1) = 7;
    dir.nid(1) = -12;
    rwdir(0);
    EXPECT_EQ(tmp_.read("xovdir.dat"), " " + pad("m31", 12) + " " + pad("M31 field", 35) + "  -12 4096\n" +
                                           "  7 3   4   5   6   7   \n");
    // rwdir(1) writes the .bk copy, which must match the main file exactly.
    rwdir(1);
    EXPECT_EQ(tmp_.read("xovdir.dat.bk"), tmp_.read("xovdir.dat"));

    dir = dir_t{};
    pic.nf(2) = 9;
    // rwdir(-1) reads the file back into a cleared table. Name and comment are held at 24 and 36
    // characters, wider than their columns in the file.
    rwdir(-1);
    ASSERT_EQ(dir.nof, 1);
    EXPECT_EQ(dir.nfilen(1), pad("m31", 24));
    EXPECT_EQ(dir.ncom(1), pad("M31 field", 36));
    EXPECT_EQ(dir.nid(1), -12);
    EXPECT_EQ(dir.njd(1), 4096);
    EXPECT_EQ(dir.nextend(1), 7);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(dir.nflag(c, 1), c + 2);
    // Frame 2's nf was set to 9 before the read, and reading resets it to 0.
    EXPECT_EQ(pic.nf(2), 0);  // reading unlinks every frame

    int ip = -5, i = -5;
    // A lookup finds "m31" at entry 1, with ip 1. The prefix "m3" is not a match and gives ip 0.
    direc("m31", "", 1, ip, kDirLookup, i);
    EXPECT_EQ(ip, 1);
    EXPECT_EQ(i, 1);
    direc("m3", "", 1, ip, kDirLookup, i);
    EXPECT_EQ(ip, 0);
}

// The three add modes differ in where the comment comes from and in whether xovdir.dat is written.
TEST_F(PicDir, AddModesTakeTheirComments) {
    struct Case {
        int mode;
        std::string input;
        std::string comment;      // of the new entry
        std::string frame_com;    // of frame 1 afterwards
        bool file_rewritten;
        std::string output;
    } cases[] = {
        {kDirAddAsk, "dark 300s\n", "dark 300s", "dark 300s", true,
         "  ENTER comment , MAX 30 CHAR\n" + std::string(30, ' ') + "| end here\n"},
        {kDirAddFrame, "", "frame text", "frame text", true, ""},
        // The caller completes the entry and rewrites the file itself.
        {kDirAddCaller, "", "", "frame text", false, ""},
    };
    for (const auto& c : cases) {
        reset_records();
        // The file is removed first, so its existence afterwards shows whether this case wrote it.
        std::filesystem::remove("xovdir.dat");
        put_entry(1, "old", "kept", 10, 10, 0, {{0, 0, 0, 0, 0}});
        dir.nof = 1;
        pic.nii(1) = 64;
        pic.njj(1) = 32;
        picc.ncomc(1) = pad("frame text", kComcLen);
        // In ask mode the comment is read from the input. Its prompt and a 30-column ruler line
        // are the only output.
        ConsoleCapture cap(c.input);
        int ip = -5, i = -5;
        direc("new", "", 1, ip, c.mode, i);
        EXPECT_EQ(ip, 0) << c.mode;
        EXPECT_EQ(i, 2) << c.mode;
        EXPECT_EQ(dir.nof, 2) << c.mode;
        EXPECT_EQ(dir.nfilen(2), pad("new", 24)) << c.mode;
        EXPECT_EQ(dir.ncom(2), pad(c.comment, 36)) << c.mode;
        EXPECT_EQ(dir.nid(2), 64) << c.mode;
        EXPECT_EQ(dir.njd(2), 32) << c.mode;
        EXPECT_EQ(dir.nextend(2), 0) << c.mode;
        EXPECT_EQ(picc.ncomc(1), pad(c.frame_com, 36)) << c.mode;
        EXPECT_EQ(tmp_.exists("xovdir.dat"), c.file_rewritten) << c.mode;
        EXPECT_EQ(cap.output(), c.output) << c.mode;

        // Adding it again finds it: nothing changes.
        direc("new", "", 1, ip, c.mode, i);
        EXPECT_EQ(ip, 1);
        EXPECT_EQ(i, 2);
        EXPECT_EQ(dir.nof, 2);
    }
}

TEST_F(PicDir, SearchComparesAllCharacters) {
    put_entry(1, "abc", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    put_entry(2, "abcd", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    put_entry(3, "abcd", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = 3;
    struct Case {
        std::string name;
        int ip, i;
    } cases[] = {{"abc", 1, 1}, {"abcd", 1, 2}, {"ab", 0, 0}, {"abcde", 0, 0}, {"ABC", 0, 0}, {"abc" + std::string(21, ' '), 1, 1}};
    for (const auto& c : cases) {
        int ip = -5, i = -5;
        direc(c.name, "", 1, ip, kDirLookup, i);
        EXPECT_EQ(ip, c.ip) << c.name;
        if (c.ip == 1) {
            EXPECT_EQ(i, c.i) << c.name;
        }
    }
}

TEST_F(PicDir, TitleLineIsSkippedAndDroppedAtTheNextRewrite) {
    const std::string entries = plain("first", "one", "  100", "  200", "  1 1   0   0   0   0   ") +
                                plain("second", "two", "   10", "   20", "  0 0   0   0   0   0   ");
    // A first line that is not an entry is skipped when reading and is missing from the next
    // rewrite.
    tmp_.write("xovdir.dat", "PICTURE DIRECTORY of the night\n" + entries);
    rwdir(-1);
    ASSERT_EQ(dir.nof, 2);
    EXPECT_EQ(dir.nfilen(1), pad("first", 24));
    EXPECT_EQ(dir.nfilen(2), pad("second", 24));
    EXPECT_EQ(dir.nid(1), 100);
    EXPECT_EQ(dir.nextend(1), 1);
    rwdir(0);
    EXPECT_EQ(tmp_.read("xovdir.dat"), entries);

    // Without a title the first line is an entry.
    tmp_.write("xovdir.dat", entries);
    dir = dir_t{};
    rwdir(-1);
    EXPECT_EQ(dir.nof, 2);
    EXPECT_EQ(dir.nfilen(1), pad("first", 24));
}

TEST_F(PicDir, MissingFileIsCreatedEmpty) {
    // A stale entry and a frame nf of 1 show that reading a missing file empties the table and
    // clears the frame link, as well as creating the file.
    put_entry(1, "stale", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = 1;
    pic.nf(3) = 1;
    ConsoleCapture cap("");
    rwdir(-1);
    EXPECT_EQ(dir.nof, 0);
    EXPECT_EQ(pic.nf(3), 0);
    ASSERT_TRUE(tmp_.exists("xovdir.dat"));
    EXPECT_EQ(tmp_.read("xovdir.dat"), "");
    EXPECT_EQ(cap.output(), "");
}

TEST_F(PicDir, ImageDirectoryPrefixesTheFiles) {
    // The image directory is put in front of the names of both the directory file and the picture
    // files. A blank image directory leaves names as they are.
    std::filesystem::create_directory("pics");
    imagedir.imdir = pad("pics/", kImdirLen);
    EXPECT_EQ(imdir_path("xovdir.dat"), "pics/xovdir.dat");
    imagedir.imdir = blanks(kImdirLen);
    EXPECT_EQ(imdir_path("a.fits"), "a.fits");

    imagedir.imdir = pad("pics/", kImdirLen);
    pic.nii(1) = 5;
    int ip = -5, i = -5;
    direc("img", "", 1, ip, kDirAddFrame, i);
    EXPECT_EQ(ip, 0);
    // The add writes xovdir.dat inside pics/ only.
    EXPECT_TRUE(tmp_.exists("pics/xovdir.dat"));
    EXPECT_FALSE(tmp_.exists("xovdir.dat"));
}

TEST_F(PicDir, MissingImageDirectoryGivesTheOpenErrorAndKeepsTheTable) {
    const std::string err = "  ** xov directory open error, no such directory  or no write privilege **\n";
    imagedir.imdir = pad("nosuchdir/", kImdirLen);
    put_entry(1, "kept", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = 1;
    pic.nf(1) = 1;
    // Reading, writing and writing the backup all print the same open error and leave the table,
    // the count and the frame link unchanged.
    for (int np : {-1, 0, 1}) {
        ConsoleCapture cap("");
        rwdir(np);
        EXPECT_EQ(cap.output(), err) << np;
        EXPECT_EQ(dir.nof, 1) << np;
        EXPECT_EQ(pic.nf(1), 1) << np;
    }
    // The missing image directory is not created.
    EXPECT_FALSE(std::filesystem::exists("nosuchdir"));
}

TEST_F(PicDir, DeletingEntry3Of5RenumbersTheFrames) {
    for (int n = 1; n <= 5; ++n)
        put_entry(n, "e" + std::to_string(n), "comment " + std::to_string(n), 100 * n, 200 * n, 10 * n,
                  {{n, 1, 2, 3, 4}});
    dir.nof = 5;
    // Frames point at entries 5, 3, 4 and 2. Deleting entry 3 must move 5 to 4 and 4 to 3, clear
    // the link to 3, and leave 2 alone.
    pic.nf(2) = 5;
    pic.nf(9) = 3;
    pic.nf(1) = 4;
    pic.nf(4) = 2;
    tmp_.write("e3.fits", "x");
    tmp_.write("e4.fits", "x");

    ConsoleCapture cap("");
    int ip = -5, i = -5;
    // Mode kDirDelete with the file name e3.fits removes that file and the entry and reports entry
    // 3 with ip 1.
    direc("e3", "e3.fits", 0, ip, kDirDelete, i);
    EXPECT_EQ(ip, 1);
    EXPECT_EQ(i, 3);
    // The report gives the name, then the comment with width and height, then the five counters of
    // entry 3: 3 1 2 3 4.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  ***  e3  ***  DELETED", " comment 3 300 600",
                                                     "    FLAGS=  3 1 2 3 4"}));
    EXPECT_FALSE(tmp_.exists("e3.fits"));
    EXPECT_TRUE(tmp_.exists("e4.fits"));

    ASSERT_EQ(dir.nof, 4);
    const int was[] = {1, 2, 4, 5};
    // Entries 4 and 5 move down one place with every field intact.
    for (int n = 1; n <= 4; ++n) {
        const int w = was[n - 1];
        EXPECT_EQ(dir.nfilen(n), pad("e" + std::to_string(w), 24)) << n;
        EXPECT_EQ(dir.ncom(n), pad("comment " + std::to_string(w), 36)) << n;
        EXPECT_EQ(dir.nid(n), 100 * w) << n;
        EXPECT_EQ(dir.njd(n), 200 * w) << n;
        EXPECT_EQ(dir.nextend(n), 10 * w) << n;
        EXPECT_EQ(dir.nflag(1, n), w) << n;
    }
    // Slot 5, now past the count, is blanked.
    EXPECT_EQ(dir.nfilen(5), blanks(24));  // the freed slot is cleared
    EXPECT_EQ(pic.nf(2), 4);
    EXPECT_EQ(pic.nf(9), 0);
    EXPECT_EQ(pic.nf(1), 3);
    EXPECT_EQ(pic.nf(4), 2);

    // The file was rewritten with the four entries.
    const auto lines = split_lines(tmp_.read("xovdir.dat"));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], plain("e4", "comment 4", "  400", "  800", "").substr(0, 59));
    EXPECT_EQ(lines[5], " 40 4   1   2   3   4   ");
}

TEST_F(PicDir, DeleteRemovesTheFileFoundOrSaysItIsMissing) {
    struct Case {
        std::vector<std::string> present;  // files there before
        std::string file;                  // the file given to direc
        std::vector<std::string> gone;     // deleted
        std::vector<std::string> kept;     // still there
        std::string first_line;            // before the DELETED lines
    } cases[] = {
        {{"p.fits", "p.fits.Z"}, "p.fits", {"p.fits"}, {"p.fits.Z"}, ""},
        {{"p.fits.Z"}, "p.fits", {"p.fits.Z"}, {}, ""},
        {{"p.pic", "p.fhd"}, "p.pic", {"p.pic", "p.fhd"}, {}, ""},
        {{"p.pic.Z", "p.fhd"}, "p.pic", {"p.pic.Z", "p.fhd"}, {}, ""},
        {{"p.pic"}, "p.pic", {"p.pic"}, {}, ""},
        // No file: the entry goes all the same; a header file is not touched.
        {{"p.fhd"}, "p.pic", {}, {"p.fhd"}, "  file: " + pad("p.pic", 18) + " does not exist, deleting XOVDIR entry"},
        {{"p.fits", "p.fhd"}, "p.fits", {"p.fits"}, {"p.fhd"}, ""},
    };
    // Each case starts with entry "p" and its own files. Deleting always removes the entry, and
    // the first output line depends on whether a file was found.
    for (const auto& c : cases) {
        reset_records();
        put_entry(1, "p", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
        dir.nof = 1;
        for (const auto& f : c.present) tmp_.write(f, "x");
        ConsoleCapture cap("");
        int ip = -5, i = -5;
        direc("p", c.file, 0, ip, kDirDelete, i);
        EXPECT_EQ(ip, 1) << c.file;
        EXPECT_EQ(dir.nof, 0) << c.file;
        for (const auto& f : c.gone) EXPECT_FALSE(tmp_.exists(f)) << c.file << " " << f;
        for (const auto& f : c.kept) EXPECT_TRUE(tmp_.exists(f)) << c.file << " " << f;
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty());
        if (c.first_line.empty())
            EXPECT_EQ(lines[0], "  ***  p  ***  DELETED") << c.file;
        else
            EXPECT_EQ(lines[0], c.first_line) << c.file;
        // Files that were kept are removed, because reset_records does not touch the disk and the
        // next case needs a clean directory.
        for (const auto& f : c.kept) std::filesystem::remove(f);
    }
}

// The name "q" is not in the table, so nothing changes: q.fits stays, no file is written, nothing
// is printed, and ip is 0.
TEST_F(PicDir, DeleteOfAnUnlistedNameChangesNothing) {
    put_entry(1, "p", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = 1;
    pic.nf(1) = 1;
    tmp_.write("q.fits", "x");
    ConsoleCapture cap("");
    int ip = -5, i = -5;
    direc("q", "q.fits", 0, ip, kDirDelete, i);
    EXPECT_EQ(ip, 0);
    EXPECT_EQ(dir.nof, 1);
    EXPECT_EQ(pic.nf(1), 1);
    EXPECT_TRUE(tmp_.exists("q.fits"));
    EXPECT_FALSE(tmp_.exists("xovdir.dat"));
    EXPECT_EQ(cap.output(), "");
}

TEST_F(PicDir, The251stAddIsRefused) {
    // The table is filled to kMaxDirEntries, so any add of a new name is refused.
    for (int n = 1; n <= kMaxDirEntries; ++n) put_entry(n, "p" + std::to_string(n), "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = kMaxDirEntries;
    pic.nii(1) = 10;
    // Each mode, including a repeat of frame mode, gives ip 2 and the DIRECTORY FULL line. The
    // ask-mode input is never read, because it would otherwise show up in the output.
    for (int mode : {kDirAddFrame, kDirAddAsk, kDirAddCaller, kDirAddFrame}) {
        ConsoleCapture cap("never read\n");
        int ip = -5, i = -5;
        direc("new", "", 1, ip, mode, i);
        EXPECT_EQ(ip, 2) << mode;
        EXPECT_EQ(dir.nof, kMaxDirEntries) << mode;
        EXPECT_EQ(cap.output(), "   ******DIRECTORY FULL******, NO FILE SAVED\n") << mode;
    }
    // The slot after the last entry stays blank and no file is written.
    EXPECT_EQ(dir.nfilen(kMaxDirEntries + 1), blanks(24));
    EXPECT_FALSE(tmp_.exists("xovdir.dat"));
    // A listed name is still found.
    int ip = -5, i = -5;
    // Adding a name that is already listed still finds it, with ip 1 and entry 250, when the table
    // is full.
    direc("p250", "", 1, ip, kDirAddFrame, i);
    EXPECT_EQ(ip, 1);
    EXPECT_EQ(i, 250);
}

// The file is written first, so an unchanged file afterwards shows that end of input at the
// comment question rewrote nothing.
TEST_F(PicDir, EndOfInputAtTheCommentQuestionChangesNothing) {
    put_entry(1, "a", "first", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = 1;
    rwdir(0);
    const std::string before = tmp_.read("xovdir.dat");
    pic.nii(1) = 10;
    picc.ncomc(1) = pad("frame", kComcLen);
    ConsoleCapture cap("");
    int ip = -5, i = -5;
    direc("b", "", 1, ip, kDirAddAsk, i);
    // ip -1 marks the abandoned add. The count, the next slot and the frame comment all stay as
    // they were.
    EXPECT_EQ(ip, -1);
    EXPECT_EQ(dir.nof, 1);
    EXPECT_EQ(dir.nfilen(2), blanks(24));
    EXPECT_EQ(picc.ncomc(1), pad("frame", kComcLen));
    EXPECT_EQ(tmp_.read("xovdir.dat"), before);
}

TEST_F(PicDir, OverWideValuesKeepThePlainColumnsAndRoundTrip) {
    // A value too wide for its column is written as the widest value of its sign that fits: 123456
    // as 99999, -20000 as -9999, 150 as 99, 12 as 9, -10 as -9. The true values then follow " = "
    // at the end of the line.
    struct Case {
        std::string name;
        int w, h, ext;
        Flags fl;
        std::string name12, sizes;  // the fixed name and size columns
        std::string line1_tail, line2_fixed, line2_tail;
    } cases[] = {
        {"abcdefghijklmnopqrst", 123456, 50, 150, {{1, 12, 0, 0, 3}}, "abcdefghijkl", "99999   50",
         " = 123456 50 abcdefghijklmnopqrst", " 99 1   9   0   0   3   ", " = 150 1 12 0 0 3"},
        {"short", -20000, 7, -10, {{0, 0, -1, 0, 0}}, "short", "-9999    7", " = -20000 7 short",
         " -9 0   0   0   0   0   ", " = -10 0 0 -1 0 0"},
        // A name of 13 characters; the name stands last in its tail, so
        // blanks and "=" inside it read back.
        {"x = 1 2 3 4 5", 99999, -9999, 99, {{9, 9, 9, 9, 9}}, "x = 1 2 3 4 ", "99999-9999",
         " = 99999 -9999 x = 1 2 3 4 5", " 99 9   9   9   9   9   ", ""},
        {"twelve_chars", 1, 1, 0, {{0, 0, 0, 0, 10}}, "twelve_chars", "    1    1", "", "  0 0   0   0   0   9   ",
         " = 0 0 0 0 0 10"},
    };
    for (const auto& c : cases) {
        reset_records();
        // Entries 1 and 3 fit their columns. They check that a neighbouring line with extra text
        // leaves them unchanged.
        put_entry(1, "before", "b", 1, 2, 3, {{1, 1, 1, 1, 1}});
        put_entry(2, c.name, "cmt", c.w, c.h, c.ext, c.fl);
        put_entry(3, "after", "a", 4, 5, 6, {{2, 2, 2, 2, 2}});
        dir.nof = 3;
        rwdir(0);
        const auto lines = split_lines(tmp_.read("xovdir.dat"));
        ASSERT_EQ(lines.size(), 6u) << c.name;
        EXPECT_EQ(lines[2], " " + pad(c.name12, 12) + " " + pad("cmt", 35) + c.sizes + c.line1_tail) << c.name;
        EXPECT_EQ(lines[3], c.line2_fixed + c.line2_tail) << c.name;
        // An entry that fits keeps exactly 59 and 24 columns.
        EXPECT_EQ(lines[0].size(), 59u);  // entries that fit have no tail
        EXPECT_EQ(lines[1].size(), 24u);

        dir = dir_t{};
        // Reading back must give the true values, not the clipped ones shown in the columns.
        rwdir(-1);
        ASSERT_EQ(dir.nof, 3) << c.name;
        EXPECT_EQ(dir.nfilen(2), pad(c.name, 24)) << c.name;
        EXPECT_EQ(dir.ncom(2), pad("cmt", 36)) << c.name;
        EXPECT_EQ(dir.nid(2), c.w) << c.name;
        EXPECT_EQ(dir.njd(2), c.h) << c.name;
        EXPECT_EQ(dir.nextend(2), c.ext) << c.name;
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(dir.nflag(k, 2), c.fl.f[k - 1]) << c.name << " " << k;
        EXPECT_EQ(dir.nfilen(3), pad("after", 24)) << c.name;
        EXPECT_EQ(dir.nextend(3), 6) << c.name;

        // The full name is found again: adding it makes no second entry.
        pic.nii(1) = 1;
        int ip = -5, i = -5;
        // The full name, longer than its 12 columns, is found on lookup, so an add makes no second
        // entry.
        direc(c.name, "", 1, ip, kDirAddFrame, i);
        EXPECT_EQ(ip, 1) << c.name;
        EXPECT_EQ(i, 2) << c.name;
        EXPECT_EQ(dir.nof, 3) << c.name;
    }
}

TEST_F(PicDir, DamagedEntryIsSkippedAndTheOthersKept) {
    const std::string good1 = plain("one", "c1", "   11", "   12", "  1 1   1   1   1   1   ");
    const std::string good3 = plain("three", "c3", "   31", "   32", "  3 3   3   3   3   3   ");
    // This line is printed once for each unreadable entry.
    const std::string skipped = "   +++ xovdir.dat: unreadable entry skipped\n";
    struct Case {
        std::string what, middle;
        int nof;
        int messages;
    } cases[] = {
        {"width not a number", plain("two", "c2", "  2x1", "   22", "  2 2   2   2   2   2   "), 2, 1},
        {"counter not a number", plain("two", "c2", "   21", "   22", "  2 2   a   2   2   2   "), 2, 1},
        {"extension not a number", plain("two", "c2", "   21", "   22", " -- 2   2   2   2   2   "), 2, 1},
        {"asterisks", plain("two", "c2", "*****", "   22", "  2 2   2   2   2   2   "), 2, 1},
        {"bad tail", " " + pad("two", 12) + " " + pad("c2", 35) + "   21   22 = x 22 two\n  2 2   2   2   2   2   \n", 2, 1},
        {"tail without name", " " + pad("two", 12) + " " + pad("c2", 35) + "   21   22 = 21 22\n  2 2   2   2   2   2   \n", 2,
         1},
        {"short tail", " " + pad("two", 12) + " " + pad("c2", 35) + "   21   22\n  2 2   2   2   2   2    = 2 2 2\n", 2, 1},
        // Blank fields read as 0 and short lines as blanks, as before.
        {"blank fields", " two\n\n", 3, 0},
        // Text after the fixed columns without the marker is ignored.
        {"other text after the columns", plain("two", "c2", "   21", "   22", "  2 2   2   2   2   2   ").substr(0, 59) +
                                             "  junk\n  2 2   2   2   2   2   more\n", 3, 0},
    };
    for (const auto& c : cases) {
        reset_records();
        // Any earlier .OLD copy is removed, so each case shows whether it wrote one, with no
        // moving aside.
        std::filesystem::remove(tmp_.file("xovdir.dat.OLD"));
        tmp_.write("xovdir.dat", good1 + c.middle + good3);
        ConsoleCapture cap("");
        rwdir(-1);
        ASSERT_EQ(dir.nof, c.nof) << c.what;
        EXPECT_EQ(dir.nfilen(1), pad("one", 24)) << c.what;
        EXPECT_EQ(dir.nfilen(c.nof), pad("three", 24)) << c.what;
        EXPECT_EQ(dir.nid(c.nof), 31) << c.what;
        EXPECT_EQ(dir.nflag(5, c.nof), 3) << c.what;
        std::string expect;
        for (int k = 0; k < c.messages; ++k) expect += skipped;
        // The text of a file not read whole is kept beside it.
        if (c.messages > 0) expect += " Old version saved as xovdir.dat.OLD\n";
        EXPECT_EQ(cap.output(), expect) << c.what;
        if (c.messages > 0) {
            EXPECT_EQ(tmp_.read("xovdir.dat.OLD"), good1 + c.middle + good3) << c.what;
        } else {
            EXPECT_FALSE(tmp_.exists("xovdir.dat.OLD")) << c.what;
        }
        if (c.nof == 3) {
            EXPECT_EQ(dir.nfilen(2), pad("two", 24)) << c.what;
            // The "blank fields" entry has empty fields, which read as 0. The "other text" entry
            // keeps its width 21 because the trailing junk is ignored.
            EXPECT_EQ(dir.nid(2), c.what == "blank fields" ? 0 : 21) << c.what;
        }
    }
}

TEST_F(PicDir, ReadingStopsAtTheTableSizeAndAtAHalfEntry) {
    std::string text;
    // kDirSlots + 2 entries are written. Only kDirSlots are read, and the last one read must be
    // n254.
    for (int n = 1; n <= kDirSlots + 2; ++n) text += plain("n" + std::to_string(n), "", "    1", "    1", "  0 0   0   0   0   0   ");
    tmp_.write("xovdir.dat", text);
    rwdir(-1);
    EXPECT_EQ(dir.nof, kDirSlots);
    EXPECT_EQ(dir.nfilen(kDirSlots), pad("n254", 24));

    // The entry being read at the end of the file is not counted.
    tmp_.write("xovdir.dat", plain("a", "", "    1", "    1", "  0 0   0   0   0   0   ") + " b            x\n");
    rwdir(-1);
    EXPECT_EQ(dir.nof, 1);
}

// A file cut off inside its last entry (the second line missing, or the
// last line short of its last field without its line end): that entry is
// not read, a line says so and the file's text is kept as xovdir.dat.OLD;
// an older copy of that name is moved aside.  A whole last line without
// its line end reads as ever.
TEST_F(PicDir, AnEntryCutShortIsSaidAndTheTextKept) {
    const std::string one = plain("one", "c1", "   11", "   12", "  1 1   1   1   1   1   ");
    const std::string two = plain("two", "c2", "   21", "   22", "  2 2   2   2   2   2   ");
    struct Case {
        std::string what, text;
        int nof;
        bool cut;
    } cases[] = {
        {"second line missing", one + two.substr(0, two.find('\n') + 1), 1, true},
        {"inside the first line", one + two.substr(0, 30), 1, true},
        {"inside the second line", one + two.substr(0, two.size() - 10), 1, true},
        {"whole without line end", one + two.substr(0, two.size() - 1), 2, false},
    };
    for (const auto& c : cases) {
        reset_records();
        // An older .OLD is put in place, so a cut-short file must move it to .OLD.B before writing
        // its own copy.
        tmp_.write("xovdir.dat.OLD", "an older copy\n");
        std::filesystem::remove(tmp_.file("xovdir.dat.OLD.B"));
        tmp_.write("xovdir.dat", c.text);
        ConsoleCapture cap("");
        rwdir(-1);
        EXPECT_EQ(dir.nof, c.nof) << c.what;
        if (c.cut) {
            // The messages come in this order: the cut entry, the move of the older copy, the new
            // copy.
            EXPECT_EQ(cap.lines(), (std::vector<std::string>{"   +++ xovdir.dat: last entry cut short, not read",
                                                             " +++ file already exists, original moved to xovdir.dat.OLD.B",
                                                             " Old version saved as xovdir.dat.OLD"}))
                << c.what;
            EXPECT_EQ(tmp_.read("xovdir.dat.OLD"), c.text) << c.what;
            EXPECT_EQ(tmp_.read("xovdir.dat.OLD.B"), "an older copy\n") << c.what;
        } else {
            // A last line that is complete but has no line end reads normally, with no message and
            // no copy.
            EXPECT_EQ(cap.output(), "") << c.what;
            EXPECT_EQ(dir.nid(2), 21) << c.what;
            EXPECT_EQ(dir.nflag(5, 2), 2) << c.what;
        }
    }
}

// The copy cannot be written (a full disk): the older copy keeps its name
// and its text, and one line says the copy was not written.
TEST_F(PicDir, AnOlderCopyKeepsItsNameWhenTheNewOneCannotBeWritten) {
    const std::string one = plain("one", "c1", "   11", "   12", "  1 1   1   1   1   1   ");
    tmp_.write("xovdir.dat.OLD", "an older copy\n");
    // The file ends in " two", a cut-short first line, which asks for a copy to be written.
    tmp_.write("xovdir.dat", one + " two");
    ConsoleCapture cap("");
    // The variable is set only around this read and removed at once, so no later test runs with
    // it. ENOSPC matches the "disk full" message expected.
    setenv("XOV_TEST_WRITE_ERRNO", std::to_string(ENOSPC).c_str(), 1);
    rwdir(-1);
    unsetenv("XOV_TEST_WRITE_ERRNO");
    EXPECT_EQ(dir.nof, 1);
    EXPECT_EQ(cap.lines().back(), " *** cannot write xovdir.dat.OLD: disk full, NO file written ***") << cap.output();
    EXPECT_EQ(tmp_.read("xovdir.dat.OLD"), "an older copy\n");
    // No .OLD.B exists and the older copy keeps its text, so the older copy was left where it was.
    EXPECT_FALSE(tmp_.exists("xovdir.dat.OLD.B"));
    // Reading never rewrites xovdir.dat.
    EXPECT_EQ(tmp_.read("xovdir.dat"), one + " two");
}

TEST_F(PicDir, DelFindsTheFileToDelete) {
    // A typed name without an extension chooses among .fits, .fits.Z and .pic with .fhd. A typed
    // name with an extension is used as given. An empty name asks, and end of input at that
    // question deletes nothing.
    struct Case {
        std::string typed;        // command-line name ("" asks)
        std::string input;        // answer lines
        std::vector<std::string> present;
        std::vector<std::string> gone, kept;
        std::vector<std::string> lines;  // output lines
        int nof;                         // entries left of "img" and "other"
    } cases[] = {
        {"img", "", {"img.fits", "img.pic"}, {"img.fits"}, {"img.pic"},
         {"  ***  img  ***  DELETED", " flat 10 20", "    FLAGS=  0 0 0 0 0"}, 1},
        {"img", "", {"img.fits.Z"}, {"img.fits.Z"}, {},
         {"  .... compressed version deleted...", "  ***  img  ***  DELETED", " flat 10 20", "    FLAGS=  0 0 0 0 0"}, 1},
        {"img", "", {"img.pic", "img.fhd"}, {"img.pic", "img.fhd"}, {},
         {"  ***  img  ***  DELETED", " flat 10 20", "    FLAGS=  0 0 0 0 0"}, 1},
        // With an extension the file is the name as typed.
        {"img.pic", "", {"img.fits", "img.pic", "img.fhd"}, {"img.pic", "img.fhd"}, {"img.fits"},
         {"  ***  img  ***  DELETED", " flat 10 20", "    FLAGS=  0 0 0 0 0"}, 1},
        {"", "img.fits\n", {"img.fits"}, {"img.fits"}, {},
         {"  Enter name of the file to be DELETED, Ctr d out:   ***  img  ***  DELETED", " flat 10 20",
          "    FLAGS=  0 0 0 0 0"}, 1},
        {"", "", {"img.fits"}, {}, {"img.fits"}, {"  Enter name of the file to be DELETED, Ctr d out: "}, 2},
        {"nope", "", {"nope.fits"}, {}, {"nope.fits"}, {" ---  nope  NO SUCH FILE"}, 2},
    };
    for (const auto& c : cases) {
        reset_records();
        put_entry(1, "img", "flat", 10, 20, 0, {{0, 0, 0, 0, 0}});
        put_entry(2, "other", "", 1, 1, 0, {{0, 0, 0, 0, 0}});
        dir.nof = 2;
        for (const auto& f : c.present) tmp_.write(f, "x");
        ConsoleCapture cap(c.input);
        // deldir returns true in every case, including refusals.
        EXPECT_TRUE(deldir(0, c.typed));
        EXPECT_EQ(cap.lines(), c.lines) << c.typed << "|" << c.input;
        EXPECT_EQ(dir.nof, c.nof) << c.typed;
        // After img is deleted, "other" moves to slot 1.
        EXPECT_EQ(dir.nfilen(1), pad(c.nof == 1 ? "other" : "img", 24)) << c.typed;
        for (const auto& f : c.gone) EXPECT_FALSE(tmp_.exists(f)) << c.typed << " " << f;
        for (const auto& f : c.kept) EXPECT_TRUE(tmp_.exists(f)) << c.typed << " " << f;
        for (const auto& f : c.kept) std::filesystem::remove(f);
    }
}

// The listing of "dir" on the terminal.
const std::string kHead0 = " //// Disk Picture Directory ////";

TEST_F(PicDir, ListingShowsEntriesAndFrames) {
    // The 22-character name is shown cut to 20 characters in the entry list.
    put_entry(1, "a_name_of_twenty_two_x", "first comment", 2048, 4096, 4, {{0, 0, 0, 0, 0}});
    put_entry(2, "b", "", 12, 3, 0, {{0, 0, 0, 0, 0}});
    // The width 100000 does not fit its 5 columns and shows as "*****". The extension 123 shows as
    // "[**]".
    put_entry(3, "c", "third", 100000, 1, 123, {{0, 0, 0, 0, 0}});
    dir.nof = 3;
    // Frame 1: an entry with an extension; 2: a long name hides it; 3: not
    // in the directory; 4: empty; 5: an entry without extension.
    auto frame = [](int f, int nii, int njj, int nf, int idext, const std::string& com) {
        pic.nii(f) = nii;
        pic.njj(f) = njj;
        pic.nf(f) = nf;
        pic.idext(f) = idext;
        picc.ncomc(f) = pad(com, kComcLen);
        for (int c = 1; c <= 5; ++c) pic.nfl(c, f) = c - 1;
    };
    // The frame with nf 2 is listed under entry 2's name, b, with " ^3" for its idext of 3.
    frame(1, 2048, 4096, 2, 3, "from b");
    // Here the 20-character name fills the field, and no idext mark appears, though idext is 12.
    frame(2, 2048, 4096, 1, 12, "from a");
    frame(3, 64, 64, 0, 0, "");
    // This value appears as "Not in DIR 2" for frame 3, which has nf 0.
    pic.nsct(3) = 2;
    frame(4, 0, 0, 0, 0, "");
    for (int c = 1; c <= 5; ++c) pic.nfl(c, 4) = 0;
    frame(5, 7, 8, 3, 0, "xyz");

    ConsoleCapture cap("");
    // A range of 0 to 0 lists every entry, and 5 frames are shown.
    EXPECT_TRUE(wdirec("TT", 0, 0, 5));
    const std::string counters = " 0 1 2 3 4";
    const std::vector<std::string> expect = {
        "",
        "",
        kHead0 + "       3 files",
        "",
        "  1 - a_name_of_twenty_two   " + pad("first comment", 35) + " 2048 4096 [ 4]",
        "  2 - " + pad("b", 20) + "   " + pad("", 35) + "   12    3 [ 0]",
        "  3 - " + pad("c", 20) + "   " + pad("third", 35) + "*****    1 [**]",
        "",
        "",
        " Pictures currently in xov buffer",
        "",
        " 1- " + pad("b ^3", 16) + ": " + pad("from b", 35) + " 2048 4096" + counters,
        " 2- a_name_of_twenty: " + pad("from a", 35) + " 2048 4096" + counters,
        " 3 -Not in DIR 2: " + pad("", 30) + "   64   64" + counters,
        " 4" + pad("", 20) + "------- empty -------" + pad("", 14) + "    0    0 0 0 0 0 0",
        " 5- " + pad("c", 16) + ": " + pad("xyz", 35) + "    7    8" + counters,
    };
    EXPECT_EQ(cap.lines(), expect);
}

TEST_F(PicDir, ListingRangeOfEntries) {
    for (int n = 1; n <= 4; ++n) put_entry(n, "e" + std::to_string(n), "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = 4;
    struct Case {
        int first, last;
        std::vector<int> listed;
    } cases[] = {{0, 0, {1, 2, 3, 4}}, {-3, 2, {1, 2}}, {2, 3, {2, 3}}, {3, 99, {3, 4}}, {5, 3, {}}, {3, -1, {}}};
    for (const auto& c : cases) {
        ConsoleCapture cap("");
        wdirec("TT", c.first, c.last, 1);
        const auto lines = cap.lines();
        std::vector<int> listed;
        for (const auto& l : lines)
            if (l.size() > 8 && l.substr(3, 4) == " - e") listed.push_back(l[7] - '0');
        EXPECT_EQ(listed, c.listed) << c.first << " " << c.last;
        // 4 heading lines, the entries, 4 lines of frame heading and one frame line, since kf is
        // 1.
        EXPECT_EQ(lines.size(), 4 + c.listed.size() + 4 + 1) << c.first << " " << c.last;
    }
}

TEST_F(PicDir, ListingPagesOnTheTerminal) {
    const std::string prompt = " <CR> to continue.... Ctr d or q to quit: ";
    const std::string empty_frame = "------- empty -------";
    // A prompt comes after the 21st entry line. "q", "qu" or end of input there ends the listing
    // before the frame heading, while any other answer continues. Cases with 14 entries and 5
    // frames place the next prompt inside the frame list. At most 15 frame lines are shown,
    // whatever kf is.
    struct Case {
        int entries, kf;
        std::string input;
        int prompts;
        bool heading;  // of the frame list
        int frames;    // frame lines shown
    } cases[] = {
        {10, 5, "", 0, true, 5},
        {21, 1, "\n", 1, true, 1},    // the prompt after the 21st entry line
        {21, 1, "x\n", 1, true, 1},
        {21, 1, "q\n", 1, false, 0},  // "q" ends the listing
        {21, 1, "qu\n", 1, false, 0},
        {21, 1, "", 1, false, 0},      // so does end of input
        // 14 entry lines + 4 for the heading: the 4th frame line passes 21.
        {14, 5, "\n", 1, true, 5},
        {14, 5, "", 1, true, 3},
        {14, 3, "", 0, true, 3},
        {20, 2, "q\n", 1, true, 0},
        {40, 15, "\n\n", 2, true, 15},
        {42, 15, "\n\n", 2, true, 15},
        {1, 20, "", 0, true, 15},      // at most 15 frames
    };
    for (const auto& c : cases) {
        reset_records();
        for (int n = 1; n <= c.entries; ++n) put_entry(n, "p" + std::to_string(n), "", 1, 1, 0, {{0, 0, 0, 0, 0}});
        dir.nof = c.entries;
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(wdirec("TT", 0, 0, c.kf));
        const std::string out = cap.output();
        // Counts the occurrences of a text by searching again one character past each match.
        auto count = [&](const std::string& what) {
            int n = 0;
            for (std::size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++n;
            return n;
        };
        const std::string at = std::to_string(c.entries) + " " + std::to_string(c.kf) + " \"" + c.input + "\"";
        EXPECT_EQ(count(prompt), c.prompts) << at;
        EXPECT_EQ(count(" Pictures currently in xov buffer"), c.heading ? 1 : 0) << at;
        EXPECT_EQ(count(empty_frame), c.frames) << at;
        // Every entry before the end is listed.
        EXPECT_EQ(count(" - p"), c.heading ? c.entries : 21) << at;
    }
    // Where the prompt of the frame list stands: before the 4th frame line.
    reset_records();
    for (int n = 1; n <= 14; ++n) put_entry(n, "p" + std::to_string(n), "", 1, 1, 0, {{0, 0, 0, 0, 0}});
    dir.nof = 14;
    ConsoleCapture cap("\n");
    wdirec("TT", 0, 0, 5);
    const auto lines = cap.lines();
    // The frame-list prompt shares its line with the 4th frame line, and the line before it is
    // frame 3.
    const int k = find_line(lines, prompt + " 4" + pad("", 20) + empty_frame + pad("", 14) + "    0    0 0 0 0 0 0");
    ASSERT_GE(k, 1) << cap.output();
    EXPECT_EQ(lines[static_cast<std::size_t>(k - 1)].substr(0, 2), " 3");
}

}  // namespace

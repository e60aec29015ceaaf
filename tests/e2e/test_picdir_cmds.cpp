// The picture directory through the real program: xovdir.dat read and copied
// at start-up, "dir" and "dirp" listings, "del" deleting files and entries,
// and the pager of the terminal listing.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/textfield.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

std::string pad(const std::string& s, std::size_t n) { return xov::padto(s, static_cast<int>(n)); }

// The two lines of an entry in xovdir.dat.
std::string entry(const std::string& name, const std::string& com, const std::string& sizes, const std::string& line2) {
    return " " + pad(name, 12) + " " + pad(com, 35) + sizes + "\n" + line2 + "\n";
}

const std::string kA = entry("a", "first picture", "  100  200", "  1 1   0   0   0   0   ");
const std::string kB = entry("b", "packed", " 2048 4096", "  0 0   1   0   2   0   ");
const std::string kC = entry("c", "old pic", "  512  512", "  0 0   0   0   0   3   ");

const std::string kHeading = " //// Disk Picture Directory ////";
const std::string kFrames = " Pictures currently in xov buffer";
const std::string kPrompt = " <CR> to continue.... Ctr d or q to quit: ";

std::string empty_frame(int f) {
    return " " + std::to_string(f) + std::string(20, ' ') + "------- empty -------" + std::string(14, ' ') +
           "    0    0 0 0 0 0 0";
}

// A small 16-bit picture whose pixels tell it from the others.
void write_picture(const TempDir& dir, const std::string& file, int seed) {
    ASSERT_EQ(xovtest::write_fits(dir.file(file), {{6, 4, SHORT_IMG, {}, [seed](int i, int j) { return seed + 10 * j + i; }}}), 0)
        << file;
}

// The names of the entries of a directory file, in their order.
std::vector<std::string> entry_names(const std::string& text) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = split_lines(text);
    for (std::size_t k = 0; k < lines.size(); k += 2) names.emplace_back(xov::trimr(lines[k].substr(1, 12)));
    return names;
}

// The listing lines after its heading line: entries, the frame heading and
// the five empty frames of a fresh start.
std::vector<std::string> listing(const std::vector<std::string>& entries) {
    std::vector<std::string> v = {""};
    v.insert(v.end(), entries.begin(), entries.end());
    v.insert(v.end(), {"", "", kFrames, ""});
    for (int f = 1; f <= 5; ++f) v.push_back(empty_frame(f));
    return v;
}

const std::string kLineA = "  1 - " + pad("a", 20) + "   " + pad("first picture", 35) + "  100  200 [ 1]";
const std::string kLineB = "  2 - " + pad("b", 20) + "   " + pad("packed", 35) + " 2048 4096 [ 0]";
const std::string kLineC = "  3 - " + pad("c", 20) + "   " + pad("old pic", 35) + "  512  512 [ 0]";

// Checks that the lines from `at` on are `expect`.
void expect_block(const std::vector<std::string>& lines, int at, const std::vector<std::string>& expect,
                  const std::string& what) {
    ASSERT_GE(at, 0) << what;
    ASSERT_LE(static_cast<std::size_t>(at) + expect.size(), lines.size()) << what;
    for (std::size_t k = 0; k < expect.size(); ++k) EXPECT_EQ(lines[static_cast<std::size_t>(at) + k], expect[k]) << what << " " << k;
}

// Index of the n-th (from 0) line equal to `line`, or -1.
int nth_line(const std::vector<std::string>& lines, const std::string& line, int n) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == line && n-- == 0) return static_cast<int>(k);
    return -1;
}

TEST(PicDirCommands, ListPrintAndDelete) {
    TempDir dir;
    dir.write("xovdir.dat", kA + kB + kC);
    dir.write("a.fits", "a");
    dir.write("b.fits.Z", "b");
    dir.write("c.pic", "c");
    dir.write("c.fhd", "c");
    dir.write("fort.8", "from an earlier run\n");

    auto r = run_xov(dir, "dir\ndir 5 3\ndirp\ndirp 2 2\ndel a\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(find_line(r.lines, " No. of files in directory 3"), -1) << r.output;
    EXPECT_EQ(dir.read("xovdir.dat.bk"), kA + kB + kC);

    const std::string head3 = kHeading + "       3 files";
    const int first = nth_line(r.lines, head3, 0);
    ASSERT_GE(first, 2) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(first - 1)], "");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(first - 2)], "xov  1>> ");
    expect_block(r.lines, first + 1, listing({kLineA, kLineB, kLineC}), "dir");
    // "dir 5 3": the headings and the frames only.
    expect_block(r.lines, nth_line(r.lines, head3, 1) + 1, listing({}), "dir 5 3");
    // "dirp" lists nothing on the terminal.
    EXPECT_EQ(nth_line(r.lines, head3, 2), -1) << r.output;

    // The print file was started anew and holds both "dirp" listings.
    std::vector<std::string> print = {"", "", head3};
    for (const auto& l : listing({kLineA, kLineB, kLineC})) print.push_back(l);
    print.insert(print.end(), {"", "", head3});
    for (const auto& l : listing({kLineB})) print.push_back(l);
    EXPECT_EQ(split_lines(dir.read("fort.8")), print);

    EXPECT_NE(r.output.find("  ***  a  ***  DELETED\n first picture 100 200\n    FLAGS=  1 0 0 0 0\n"), std::string::npos)
        << r.output;
    EXPECT_FALSE(dir.exists("a.fits"));
    EXPECT_EQ(dir.read("xovdir.dat"), kB + kC);

    // The next start copies the directory as it is now.
    auto r2 = run_xov(dir, "del b\ndel c\ndel zz\ndir\nstop\n");
    EXPECT_EQ(r2.status, 0) << r2.output;
    EXPECT_EQ(dir.read("xovdir.dat.bk"), kB + kC);
    EXPECT_NE(r2.output.find("  .... compressed version deleted...\n  ***  b  ***  DELETED\n packed 2048 4096\n"
                             "    FLAGS=  0 1 0 2 0\n"),
              std::string::npos)
        << r2.output;
    EXPECT_NE(r2.output.find("  ***  c  ***  DELETED\n old pic 512 512\n    FLAGS=  0 0 0 0 3\n"), std::string::npos)
        << r2.output;
    EXPECT_NE(r2.output.find(" ---  zz  NO SUCH FILE\n"), std::string::npos) << r2.output;
    for (const char* f : {"b.fits.Z", "c.pic", "c.fhd"}) EXPECT_FALSE(dir.exists(f)) << f;
    expect_block(r2.lines, find_line(r2.lines, kHeading + "       0 files") + 1, listing({}), "dir after del");
    EXPECT_EQ(dir.read("xovdir.dat"), "");
    // No "dirp" in this run: the print file stays.
    EXPECT_EQ(split_lines(dir.read("fort.8")), print);
}

// A damaged directory file: an entry that does not read and one cut off
// at the end.  Start-up says so and keeps the file's text as
// xovdir.dat.OLD; after the rewrites of the run (xovdir.dat.bk at start,
// xovdir.dat at "stop") the damaged entries' text is still in the folder.
TEST(PicDirCommands, ADamagedDirectoryKeepsItsText) {
    TempDir dir;
    const std::string bad = entry("b", "packed", " 20x8 4096", "  0 0   1   0   2   0   ");
    const std::string cut = kC.substr(0, 40);
    dir.write("xovdir.dat", kA + bad + cut);
    const auto r = run_xov(dir, "dir\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {"   +++ xovdir.dat: unreadable entry skipped",
                                            "   +++ xovdir.dat: last entry cut short, not read",
                                            " Old version saved as xovdir.dat.OLD"}))
        << r.output;
    EXPECT_EQ(dir.read("xovdir.dat"), kA);
    const std::string old = dir.read("xovdir.dat.OLD");
    EXPECT_NE(old.find(bad), std::string::npos);
    EXPECT_NE(old.find(cut), std::string::npos);
}

TEST(PicDirCommands, LongListingPagesOnTheTerminal) {
    std::string text;
    for (int n = 1; n <= 25; ++n) text += entry("p" + std::to_string(n), "", "   10   10", "  0 0   0   0   0   0   ");
    struct Case {
        std::string answer;
        bool rest_listed;
    } cases[] = {{"q", false}, {"", true}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("xovdir.dat", text);
        auto r = run_xov(dir, "dir\n" + c.answer + "\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        auto line = [](int n) {
            const std::string num = std::to_string(n);
            return std::string(3 - num.size(), ' ') + num + " - " + pad("p" + num, 20) + "   " + std::string(35, ' ') +
                   "   10   10 [ 0]";
        };
        // The prompt follows the 21st entry line; what comes after it stands
        // on the prompt's line.
        const int k21 = find_line(r.lines, line(21));
        ASSERT_GE(k21, 0) << r.output;
        const std::string& next = r.lines[static_cast<std::size_t>(k21 + 1)];
        EXPECT_EQ(next.rfind(kPrompt, 0), 0u) << next;
        EXPECT_EQ(find_line(r.lines, line(20)), k21 - 1);
        if (c.rest_listed) {
            EXPECT_EQ(next, kPrompt + line(22));
            EXPECT_NE(find_line(r.lines, line(25)), -1) << r.output;
            EXPECT_NE(find_line(r.lines, kFrames), -1) << r.output;
            EXPECT_NE(find_line(r.lines, empty_frame(5)), -1) << r.output;
        } else {
            // The listing ends there; the command's closing line end follows.
            EXPECT_EQ(next, kPrompt);
            ASSERT_GT(r.lines.size(), static_cast<std::size_t>(k21 + 2));
            EXPECT_EQ(r.lines[static_cast<std::size_t>(k21 + 2)].rfind("xov  2>>   ...Exit xov: ", 0), 0u) << r.output;
            EXPECT_EQ(r.output.find(" - p22 "), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find(kFrames), std::string::npos) << r.output;
        }
    }
}

// A picture is deleted with its entry whichever way it was read ("mstar"
// or "mstar.fits") and whichever way its name is typed to "del", or listed
// for the "mfo" word "del"; the pictures read before and after it keep
// their files and entries.
TEST(PicDirCommands, DeleteFindsThePictureWithOrWithoutItsExtension) {
    struct Case {
        std::string read_as, del;
    } cases[] = {
        {"mstar.fits", "del mstar.fits\n"},
        {"mstar.fits", "del mstar\n"},
        {"mstar", "del mstar.fits\n"},
        {"mstar", "del mstar\n"},
        {"mstar.fits", "mfo\ndel 2\ny\nq\n"},
        {"mstar", "mfo\ndel 2\ny\nq\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read_as + " / " + c.del);
        TempDir dir;
        write_picture(dir, "other.fits", 100);
        write_picture(dir, "mstar.fits", 200);
        write_picture(dir, "third.fits", 300);
        const std::string other = dir.read("other.fits"), third = dir.read("third.fits");
        const auto r = run_xov(dir, "rdis 1 other\nrdis 2 " + c.read_as + "\nrdis 3 third.fits\n" + c.del + "dir\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("NO SUCH FILE"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("does not exist, deleting XOVDIR entry"), std::string::npos) << r.output;
        EXPECT_FALSE(dir.exists("mstar.fits")) << r.output;
        EXPECT_EQ(dir.read("other.fits"), other);
        EXPECT_EQ(dir.read("third.fits"), third);
        EXPECT_EQ(entry_names(dir.read("xovdir.dat")), (std::vector<std::string>{"other", "third.fits"})) << r.output;
        EXPECT_NE(find_line(r.lines, kHeading + "       2 files"), -1) << r.output;
    }
}

// A folder where the directory file should be, in the working folder or in
// the image folder chosen with "set imdir": one line says the file cannot
// be read, and the run goes on: a picture is read into a frame, listed,
// and the program ends normally (the directory file cannot be written
// over the folder, and says so).
TEST(PicDirCommands, DirectoryFileThatIsAFolderIsReportedAndTheRunGoesOn) {
    struct Case {
        std::string imdir;  // the image folder, "" for the working folder
        std::string script;
    } cases[] = {
        {"", "rdis 1 a\ndir\nstop\n"},
        {"pics/", "set imdir pics\nrdis 1 a\ndir\nstop\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imdir);
        TempDir dir;
        if (!c.imdir.empty()) std::filesystem::create_directory(dir.path() / "pics");
        std::filesystem::create_directory(dir.path() / (c.imdir + "xovdir.dat"));
        dir.write(c.imdir + "xovdir.dat/keep", "x");
        write_picture(dir, c.imdir + "a.fits", 100);
        const auto r = run_xov(dir, c.script);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(xovtest::find_out(r.lines, " *** cannot read " + c.imdir + "xovdir.dat: it is a folder ***"), -1) << r.output;
        const int listed = find_line(r.lines, kHeading + "       1 files");
        ASSERT_NE(listed, -1) << r.output;
        EXPECT_EQ(r.lines[static_cast<std::size_t>(listed) + 2].substr(0, 9), "  1 - a  ") << r.output;
        EXPECT_NE(find_line(r.lines, " 1- a               :                                        6    4 0 0 0 0 0"), -1)
            << r.output;
        EXPECT_NE(r.output.find("  ...Exit xov: "), std::string::npos) << r.output;
        EXPECT_EQ(dir.read(c.imdir + "xovdir.dat/keep"), "x");
    }
}

}  // namespace

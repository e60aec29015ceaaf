// opennew (new output files, older ones moved aside or deleted) and mfnum
// (lists of file numbers).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/outfiles.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::TempDir;

const std::string kFatal = "   +++ FATAL open error, NO file written  +++\n";
std::string moved(const std::string& bak) { return " +++ file already exists, original moved to " + bak + "\n"; }

using xovtest::InTempDir;

// Opens name through opennew and writes text into it; gives the outcome and
// what the console showed.
int write_through(const std::string& name, int mode, const std::string& text, std::string& shown, int len = 35) {
    ConsoleCapture cap("");
    OutFile f;
    const int rc = opennew(f, mode, len, name);
    if (rc == 0) {
        EXPECT_TRUE(f.is_open());
        f << text;
        f.close();
    } else {
        EXPECT_FALSE(f.is_open());
    }
    shown = cap.output();
    return rc;
}

TEST(Opennew, ThreeWritesKeepTheTwoOlderFiles) {
    InTempDir t;
    std::string shown;
    ASSERT_EQ(write_through("abc.pos", kOpennewMoveAside, "first\n", shown), 0);
    EXPECT_EQ(shown, "");
    ASSERT_EQ(write_through("abc.pos", kOpennewMoveAside, "second\n", shown), 0);
    EXPECT_EQ(shown, moved("abc.pos.B"));
    ASSERT_EQ(write_through("abc.pos", kOpennewMoveAside, "third\n", shown), 0);
    EXPECT_EQ(shown, moved("abc.pos.BB"));
    EXPECT_EQ(t.dir().read("abc.pos"), "third\n");
    EXPECT_EQ(t.dir().read("abc.pos.B"), "first\n");
    EXPECT_EQ(t.dir().read("abc.pos.BB"), "second\n");
    EXPECT_FALSE(t.dir().exists("abc.pos.BBB"));
}

TEST(Opennew, BackupNamesFillTheFirstFreeSlot) {
    InTempDir t;
    EXPECT_EQ(backupname("x.dat"), "x.dat.B");
    t.dir().write("x.dat.B", "b\n");
    t.dir().write("x.dat.BBB", "bbb\n");
    EXPECT_EQ(backupname("x.dat"), "x.dat.BB");  // a gap is filled before later slots
    t.dir().write("x.dat", "cur\n");
    std::string shown;
    ASSERT_EQ(write_through("x.dat", kOpennewMoveAside, "new\n", shown), 0);
    EXPECT_EQ(shown, moved("x.dat.BB"));
    EXPECT_EQ(t.dir().read("x.dat.BB"), "cur\n");
    EXPECT_EQ(t.dir().read("x.dat.BBB"), "bbb\n");
}

TEST(Opennew, AllSixBackupsTakenReplacesOnlyTheLast) {
    InTempDir t;
    t.dir().write("abc.pos", "current\n");
    for (int nb = 1; nb <= 6; ++nb) t.dir().write("abc.pos." + std::string(static_cast<std::size_t>(nb), 'B'), "old" + std::to_string(nb) + "\n");
    EXPECT_EQ(backupname("abc.pos"), "abc.pos.BBBBBB");
    std::string shown;
    ASSERT_EQ(write_through("abc.pos", kOpennewMoveAside, "newest\n", shown), 0);
    EXPECT_EQ(shown, moved("abc.pos.BBBBBB"));
    EXPECT_EQ(t.dir().read("abc.pos"), "newest\n");
    EXPECT_EQ(t.dir().read("abc.pos.BBBBBB"), "current\n");
    for (int nb = 1; nb <= 5; ++nb)
        EXPECT_EQ(t.dir().read("abc.pos." + std::string(static_cast<std::size_t>(nb), 'B')), "old" + std::to_string(nb) + "\n") << nb;
    EXPECT_FALSE(t.dir().exists("abc.pos.BBBBBBB"));
}

// While the new file is being written, the older file and all six backups
// stay as they are (a run killed then loses nothing); only the close that
// finds the new file whole shifts them.
TEST(Opennew, OlderFilesStayUntilTheNewOneIsWhole) {
    InTempDir t;
    t.dir().write("abc.pos", "current\n");
    for (int nb = 1; nb <= 6; ++nb) t.dir().write("abc.pos." + std::string(static_cast<std::size_t>(nb), 'B'), "old" + std::to_string(nb) + "\n");
    const auto before = xovtest::folder_contents(t.dir());
    ConsoleCapture cap("");
    OutFile f;
    ASSERT_EQ(opennew(f, kOpennewMoveAside, 35, "abc.pos"), 0);
    f << "newest\n" << std::flush;
    EXPECT_EQ(cap.output(), "");  // nothing has moved yet
    // One file more, of its own name, holding what is written so far (and
    // the record of it as this run's temporary).
    auto during = xovtest::folder_contents(t.dir());
    ASSERT_EQ(during.size(), before.size() + 2);
    std::erase_if(during, [&](const auto& e) { return (e.second == "newest\n" && e.first.starts_with("abc.pos.")) || e.first == ".xovtemps"; });
    EXPECT_EQ(during, before);
    ASSERT_TRUE(f.close());
    EXPECT_EQ(cap.output(), moved("abc.pos.BBBBBB"));
    EXPECT_EQ(t.dir().read("abc.pos"), "newest\n");
    EXPECT_EQ(t.dir().read("abc.pos.BBBBBB"), "current\n");
    for (int nb = 1; nb <= 5; ++nb)
        EXPECT_EQ(t.dir().read("abc.pos." + std::string(static_cast<std::size_t>(nb), 'B')), "old" + std::to_string(nb) + "\n") << nb;
    EXPECT_EQ(xovtest::folder_contents(t.dir()).size(), before.size());
}

TEST(Opennew, DeleteModeReplacesSilently) {
    InTempDir t;
    t.dir().write("log.txt", "old contents that are longer\n");
    std::string shown;
    ASSERT_EQ(write_through("log.txt", kOpennewDelete, "new\n", shown), 0);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(t.dir().read("log.txt"), "new\n");
    EXPECT_FALSE(t.dir().exists("log.txt.B"));
}

TEST(Opennew, NameRules) {
    struct Case {
        std::string given;
        int len;
        std::string written;  // the file that must appear
        std::string shown;    // the line that names it, when the name is cut
    } cases[] = {
        // Up to the first blank, and the file written named.
        {"out.dat extra words", 35, "out.dat", "  +++ the name is cut at its first blank: the file is out.dat +++\n"},
        {"abcdefghij", 4, "abcd", ""},                      // at most len characters
        {"ab cdefghij", 8, "ab", "  +++ the name is cut at its first blank: the file is ab +++\n"},
        {std::string(40, 'n'), 80, std::string(35, 'n'), ""},  // never more than 35
        {"short.txt", 80, "short.txt", ""},
    };
    for (const auto& c : cases) {
        InTempDir t;
        std::string shown;
        ASSERT_EQ(write_through(c.given, kOpennewMoveAside, "x\n", shown, c.len), 0) << c.given;
        EXPECT_EQ(shown, c.shown) << c.given;
        EXPECT_EQ(t.dir().read(c.written), "x\n") << c.given;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.dir().path())) ++files;
        EXPECT_EQ(files, 1u) << c.given;
    }
}

TEST(Opennew, FailuresWriteNothing) {
    InTempDir t;
    std::string shown;
    // A file inside a directory that is not there: the line names the file
    // and the cause.
    EXPECT_EQ(write_through("nodir/abc.pos", kOpennewMoveAside, "x\n", shown), 1);
    EXPECT_EQ(shown, kFatal + " *** cannot write nodir/abc.pos: no such file or directory, NO file written ***\n");
    EXPECT_FALSE(t.dir().exists("nodir"));
    // A blank name.
    EXPECT_EQ(write_through("   ", kOpennewMoveAside, "x\n", shown), 1);
    EXPECT_EQ(shown, kFatal);
    // A directory of that name cannot be deleted by mode 2 when it holds
    // something: it stays, and no file is written.
    std::filesystem::create_directory("busy");
    t.dir().write("busy/inside", "keep\n");
    EXPECT_EQ(write_through("busy", kOpennewDelete, "x\n", shown), 1);
    EXPECT_EQ(shown, kFatal + " *** cannot write busy: directory not empty, NO file written ***\n");
    EXPECT_EQ(t.dir().read("busy/inside"), "keep\n");
    // An existing file with a mode that neither moves nor deletes stays.
    t.dir().write("keep.dat", "keep\n");
    EXPECT_EQ(write_through("keep.dat", 0, "x\n", shown), 1);
    EXPECT_EQ(shown, kFatal + " *** cannot write keep.dat: file exists, NO file written ***\n");
    EXPECT_EQ(t.dir().read("keep.dat"), "keep\n");
}

// ---- mfnum ----

const std::string kQuestion = "   Enter file numbers (CTR d OUT): \n";
const std::string kNotMfo = "  **** Input string NOT MFO format  ****\n";
std::string too_many(int nmax) { return "  ***ERROR***, Number of files exceed max:  " + std::to_string(nmax) + "\n"; }

struct MfCase {
    std::string strs;
    int lent;
    int nmax;
    int ip;
    std::string input;
    std::vector<int> result;
    std::string shown;
};

void run_cases(const std::vector<MfCase>& cases) {
    for (const auto& c : cases) {
        ConsoleCapture cap(c.input);
        std::vector<int> nff{77, 78};  // left over from an earlier call
        int nfile = -5;
        mfnum(c.strs, c.lent, nff, c.nmax, nfile, c.ip);
        EXPECT_EQ(nff, c.result) << "[" << c.strs << "] / [" << c.input << "]";
        EXPECT_EQ(nfile, static_cast<int>(c.result.size())) << "[" << c.strs << "] / [" << c.input << "]";
        EXPECT_EQ(cap.output(), c.shown) << "[" << c.strs << "] / [" << c.input << "]";
    }
}

TEST(Mfnum, ListsGiven) {
    run_cases({
        {"2 5 8-11 18", 120, 100, 1, "", {2, 5, 8, 9, 10, 11, 18},
         " 7  entries:\n" "    2   5   8   9  10  11  18\n"},
        // ip 0: no count line, the numbers still shown.
        {"2 5 8-11 18", 120, 100, 0, "", {2, 5, 8, 9, 10, 11, 18}, "    2   5   8   9  10  11  18\n"},
        {"  3-3  7 7", 120, 100, 0, "", {3, 7, 7}, "    3   7   7\n"},  // repeats stay
        {"1 2 3 4", 3, 100, 0, "", {1, 2}, "    1   2\n"},           // only lent characters
        {"5", 0, 100, 0, "", {5}, "    5\n"},                        // lent clipped up to 1
        {"12345", 120, 100, 0, "", {12345}, " ****\n"},               // a number too wide for its column
        {"9999", 120, 100, 1, "", {}, " 1  entries:\n" " 9999\n"},    // shown, then counts as empty
        {"9999 3", 120, 100, 0, "", {}, " 9999   3\n"},
        {"3 9999", 120, 100, 0, "", {3, 9999}, "    39999\n"},         // only a first 9999 empties it
    });
}

TEST(Mfnum, LinesOfTwenty) {
    std::string line1 = " ", line2 = " ";
    std::vector<int> all;
    for (int k = 1; k <= 25; ++k) {
        all.push_back(k);
        (k <= 20 ? line1 : line2) += (k < 10 ? "   " : "  ") + std::to_string(k);
    }
    run_cases({{"1-25", 120, 100, 1, "", all, " 25  entries:\n" + line1 + "\n" + line2 + "\n"}});
}

TEST(Mfnum, BadLists) {
    run_cases({
        {"11-8", 120, 100, 1, "", {}, kNotMfo},
        {"8-", 120, 100, 1, "", {}, kNotMfo},
        {"-3", 120, 100, 1, "", {}, kNotMfo},
        {"a", 120, 100, 1, "", {}, kNotMfo},
        {"2 5 x7 9", 120, 100, 1, "", {}, kNotMfo},  // the whole list is refused
        {"1.5", 120, 100, 0, "", {}, kNotMfo},
        {"3-x", 120, 100, 0, "", {}, kNotMfo},
        {"3-5-7", 120, 100, 0, "", {}, kNotMfo},
        {"1-11", 120, 10, 1, "", {}, too_many(10)},
        {"1 2 3 4 5 6 7 8 9 10 11", 120, 10, 1, "", {}, too_many(10)},
        {"1 2 3 4 5 6 7 8 9 10", 120, 10, 0, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         "    1   2   3   4   5   6   7   8   9  10\n"},  // exactly nmax is fine
        {"1-2000000000", 120, 3, 0, "", {}, too_many(3)},
    });
}

TEST(Mfnum, ListsAnswered) {
    run_cases({
        {"", 10, 100, 1, "4 6-7\n", {4, 6, 7}, kQuestion + " 3  entries:\n" + "    4   6   7\n"},
        // A blank strs with ip 0 reads a line without a question; the answer
        // is taken at its full width whatever lent was.
        {"   ", 3, 100, 0, "1 2 3 4 5 6\n", {1, 2, 3, 4, 5, 6}, "    1   2   3   4   5   6\n"},
        {"  ", 120, 100, 1, "", {}, kQuestion},  // end of input
        {"", 120, 100, 0, "", {}, ""},
        {"", 120, 100, 1, "\n", {}, kQuestion + " 0  entries:\n"},  // a blank answer is an empty list
        {"", 120, 100, 1, "8-\n", {}, kQuestion + kNotMfo},        // no second question
        {"   7", 120, 100, 0, "2\n", {2}, "    2\n"},              // three blanks: the line is read
    });
}

}  // namespace

// The checked text writer: a write that fails (the device /dev/full, or the
// test hook XOV_TEST_WRITE_ERRNO standing in for a full disk or a refusing
// file system) gives one line naming the file and the reason, leaves no
// partial file, gives an older file moved aside its name back and cuts an
// appended file back to what it held; the whole-file writer leaves the old
// file untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/outfiles.h"
#include "common/textout.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

// Every checked write fails with err while the object lives.
class FailingWrites {
public:
    explicit FailingWrites(int err) { setenv("XOV_TEST_WRITE_ERRNO", std::to_string(err).c_str(), 1); }
    ~FailingWrites() { unsetenv("XOV_TEST_WRITE_ERRNO"); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};

std::string failure(const std::string& name, const std::string& reason) {
    return " *** cannot write " + name + ": " + reason + ", NO file written ***\n";
}

std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFailureReason, NamesTheCause) {
    EXPECT_EQ(write_failure_reason(ENOSPC), "disk full");
    EXPECT_EQ(write_failure_reason(EDQUOT), "disk full");
    EXPECT_EQ(write_failure_reason(EACCES), "permission denied");
    EXPECT_EQ(write_failure_reason(EPERM), "permission denied");
    EXPECT_EQ(write_failure_reason(EROFS), "read-only file system");
    EXPECT_EQ(write_failure_reason(EIO), "input/output error");
    EXPECT_EQ(write_failure_reason(0), "write error");
}

TEST(OutFile, AFullDeviceFailsOnCloseAndStaysWhereItIs) {
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    ConsoleCapture cap("");
    OutFile f;
    ASSERT_TRUE(f.open("/dev/full"));
    f << "a line\n";
    EXPECT_FALSE(f.close());
    EXPECT_EQ(cap.output(), failure("/dev/full", "disk full"));
    EXPECT_FALSE(f.is_open());
    EXPECT_FALSE(f.close());  // the outcome stays
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(OutFile, AGoodFileIsWholeAndSaysNothing) {
    InTempDir t;
    // More than the writer holds at once, in small and large pieces.
    std::string big;
    for (int k = 0; big.size() < 200000; ++k) big += "line " + std::to_string(k) + "\n";
    ConsoleCapture cap("");
    OutFile f;
    ASSERT_TRUE(f.open("big.txt"));
    f << "head\n";
    f.write(big.data(), static_cast<std::streamsize>(big.size()));
    for (int k = 0; k < 20000; ++k) f << 'x';
    f << '\n';
    EXPECT_TRUE(f.close());
    EXPECT_EQ(cap.output(), "");
    EXPECT_EQ(t.dir().read("big.txt"), "head\n" + big + std::string(20000, 'x') + "\n");
}

TEST(OutFile, AFailedNewFileGivesTheOlderOneItsNameBack) {
    InTempDir t;
    const std::string older = "12 objects\n   1  2  3\n";
    t.dir().write("abc.pos", older);
    t.dir().write("abc.pos.B", "oldest\n");
    ConsoleCapture cap("");
    {
        FailingWrites full(ENOSPC);
        OutFile f;
        ASSERT_EQ(opennew(f, kOpennewMoveAside, 35, "abc.pos"), 0);
        f << "new contents\n";
        EXPECT_FALSE(f.close());
    }
    // Nothing was moved: no line says so.
    EXPECT_EQ(cap.output(), failure("abc.pos", "disk full"));
    EXPECT_EQ(t.dir().read("abc.pos"), older);
    EXPECT_EQ(t.dir().read("abc.pos.B"), "oldest\n");
    EXPECT_EQ(listing(t.dir().path()), (std::vector<std::string>{"abc.pos", "abc.pos.B"}));
}

TEST(OutFile, AFileLeftOpenIsCheckedWhenItGoes) {
    InTempDir t;
    t.dir().write("r.ref", "older\n");
    ConsoleCapture cap("");
    {
        FailingWrites refused(EACCES);
        OutFile f;
        ASSERT_EQ(opennew(f, kOpennewMoveAside, 35, "r.ref"), 0);
        f << "lines\n";
    }
    EXPECT_EQ(cap.output(), failure("r.ref", "permission denied"));
    EXPECT_EQ(listing(t.dir().path()), std::vector<std::string>{"r.ref"});
    EXPECT_EQ(t.dir().read("r.ref"), "older\n");
}

TEST(OutFile, AFailedNewFileWithoutOlderLeavesNothing) {
    InTempDir t;
    ConsoleCapture cap("");
    FailingWrites full(ENOSPC);
    for (int mode : {kOpennewMoveAside, kOpennewDelete}) {
        OutFile f;
        ASSERT_EQ(opennew(f, mode, 35, "n.phm"), 0);
        f << "x\n";
        EXPECT_FALSE(f.close()) << mode;
        EXPECT_TRUE(listing(t.dir().path()).empty()) << mode;
    }
}

TEST(OutFile, AFailedAppendCutsTheFileBack) {
    InTempDir t;
    t.dir().write("s.reg", "# region\n BOX(1,2)\n");
    ConsoleCapture cap("");
    {
        FailingWrites full(ENOSPC);
        OutFile f;
        ASSERT_TRUE(f.open("s.reg", true));
        f << " TEXT(3,4)\n";
        EXPECT_FALSE(f.close());
    }
    EXPECT_EQ(cap.output(), failure("s.reg", "disk full"));
    EXPECT_EQ(t.dir().read("s.reg"), "# region\n BOX(1,2)\n");
    // Without the failure the lines are added.
    OutFile g;
    ASSERT_TRUE(g.open("s.reg", true));
    g << " TEXT(3,4)\n";
    EXPECT_TRUE(g.close());
    EXPECT_EQ(t.dir().read("s.reg"), "# region\n BOX(1,2)\n TEXT(3,4)\n");
}

TEST(WriteWhole, AFailureKeepsTheOldFileAndLeavesNoTemporary) {
    InTempDir t;
    t.dir().write("xovdir.dat", "old entries\n");
    {
        FailingWrites full(ENOSPC);
        EXPECT_EQ(write_whole("xovdir.dat", "new entries\n"), ENOSPC);
    }
    EXPECT_EQ(t.dir().read("xovdir.dat"), "old entries\n");
    EXPECT_EQ(listing(t.dir().path()), std::vector<std::string>{"xovdir.dat"});
    EXPECT_EQ(write_whole("xovdir.dat", "new entries\n"), 0);
    EXPECT_EQ(t.dir().read("xovdir.dat"), "new entries\n");
    EXPECT_EQ(write_whole("nosuchdir/xovdir.dat", "x\n"), ENOENT);
}

// The file's inode: a rewrite renames a new file over the old one, so the
// inode changes only when the file was written again.
ino_t inode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

TEST(WriteWhole, LeavesAFileHoldingTheSameText) {
    struct Case {
        const char* what;
        std::string old, text;
        bool rewritten;
    };
    const std::vector<Case> cases = {
        {"the same text", "line 1\nline 2\n", "line 1\nline 2\n", false},
        {"both empty", "", "", false},
        {"a text of the same length", "line 1\nline 2\n", "line 1\nline 3\n", true},
        {"a longer text starting alike", "line 1\n", "line 1\nline 2\n", true},
        {"a shorter text", "line 1\nline 2\n", "line 1\n", true},
        {"an empty text", "line 1\n", "", true},
    };
    for (const Case& c : cases) {
        xovtest::TempDir dir;
        dir.write("state.dat", c.old);
        const ino_t before = inode(dir.file("state.dat"));
        EXPECT_EQ(write_whole(dir.file("state.dat"), c.text), 0) << c.what;
        EXPECT_EQ(dir.read("state.dat"), c.text) << c.what;
        EXPECT_EQ(inode(dir.file("state.dat")) != before, c.rewritten) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;  // no temporary left
    }
    xovtest::TempDir dir;
    EXPECT_EQ(write_whole(dir.file("new.dat"), "text\n"), 0);
    EXPECT_EQ(dir.read("new.dat"), "text\n");
}

}  // namespace

namespace {

// Writes x.dat and its six backups, each holding its own number.
void seven_files(const xovtest::TempDir& d) {
    std::string name = "x.dat";
    for (int k = 0; k <= 6; ++k, name += k == 1 ? ".B" : "B") d.write(name, std::to_string(k));
}

// The one move-aside rule: with all six backups taken the sixth waits
// under a name of its own; kept, it goes and the older file takes its
// place; restored, every file has its name and contents back.
TEST(Aside, TheSixthWaitsUntilTheNewFileIsWhole) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        InTempDir t;
        seven_files(t.dir());
        const auto before = xovtest::folder_contents(t.dir());
        ConsoleCapture cap("");
        Aside a;
        ASSERT_TRUE(a.move("x.dat"));
        EXPECT_EQ(a.older(), "x.dat.BBBBBB");
        // Said only when the move stands.
        EXPECT_EQ(cap.output(), "");
        EXPECT_FALSE(t.dir().exists("x.dat"));
        EXPECT_EQ(t.dir().read("x.dat.BBBBBB"), "0");
        EXPECT_EQ(listing(t.dir().path()).size(), 7u);  // the sixth waits beside them
        if (whole) {
            t.dir().write("x.dat", "new");
            a.keep();
            EXPECT_EQ(listing(t.dir().path()).size(), 7u);
            EXPECT_EQ(t.dir().read("x.dat"), "new");
            EXPECT_EQ(t.dir().read("x.dat.BBBBB"), "5");
            EXPECT_EQ(cap.output(), " +++ file already exists, original moved to x.dat.BBBBBB\n");
        } else {
            a.restore();
            EXPECT_EQ(xovtest::folder_contents(t.dir()), before);
            EXPECT_EQ(cap.output(), "");
        }
    }
}

// A file made under a name of its own takes its name: the older file is
// moved aside first; where there was none, nothing moves.
TEST(PutInPlace, TheOlderFileGoesAsideFirst) {
    InTempDir t;
    t.dir().write("y.fits", "older");
    t.dir().write("made1", "first");
    t.dir().write("made2", "second");
    ConsoleCapture cap("");
    EXPECT_TRUE(put_in_place("made1", "z.fits"));
    EXPECT_TRUE(put_in_place("made2", "y.fits"));
    EXPECT_EQ(cap.output(), " +++ file already exists, original moved to y.fits.B\n");
    EXPECT_EQ(t.dir().read("z.fits"), "first");
    EXPECT_EQ(t.dir().read("y.fits"), "second");
    EXPECT_EQ(t.dir().read("y.fits.B"), "older");
    EXPECT_EQ(listing(t.dir().path()), (std::vector<std::string>{"y.fits", "y.fits.B", "z.fits"}));
}


// What killed writes of x.dat left beside it: its temporaries go, the
// sixth backup set aside gets its name back; files of other names, names
// a person gives, folders and links stay.
TEST(ClearLeftovers, OnlyTheWritersOwnLeftoversGo) {
    InTempDir t;
    const std::vector<std::pair<std::string, bool>> files = {
        {"x.dat", true},            {"x.dat.Ab3dEf", false},    {"x.dat.9qQ0zz", false},   {"x.dat.backup", true},
        {"x.dat.OLD", true},        {"x.dat.ABC123", true},     {"x.dat.abc123", true},    {"x.dat.Abcdef", true},
        {"x.dat.Ab3dEfg", true},    {"x.dat.gz.Ab3dEf", true},  {"y.dat.Ab3dEf", true},    {"x.dat.B", true},
        {"x.dat.BBBBB", true},      {"x.da.Ab3dEf", true},
    };
    for (const auto& [n, stays] : files) t.dir().write(n, n);
    t.dir().write("x.dat.BBBBBB.Zz9Qq1", "the sixth");
    t.dir().write("x.dat.BBBBBB.Yy8Pp2", "");  // made empty, not yet moved there
    std::filesystem::create_directory(t.dir().path() / "x.dat.Fo1der");
    std::filesystem::create_symlink("x.dat", t.dir().path() / "x.dat.L1nkzz");
    clear_leftovers("x.dat");
    for (const auto& [n, stays] : files) EXPECT_EQ(t.dir().exists(n), stays) << n;
    EXPECT_EQ(t.dir().read("x.dat.BBBBBB"), "the sixth");
    EXPECT_FALSE(t.dir().exists("x.dat.BBBBBB.Zz9Qq1"));
    EXPECT_FALSE(t.dir().exists("x.dat.BBBBBB.Yy8Pp2"));
    EXPECT_TRUE(std::filesystem::is_directory(t.dir().path() / "x.dat.Fo1der"));
    EXPECT_TRUE(std::filesystem::is_symlink(t.dir().path() / "x.dat.L1nkzz"));
}

// A sixth backup set aside after the older file took the sixth's name was
// given up: it goes, and the sixth backup stays as it is.
TEST(ClearLeftovers, ASixthGivenUpGoes) {
    InTempDir t;
    t.dir().write("x.dat.BBBBBB", "the older file");
    t.dir().write("x.dat.BBBBBB.Zz9Qq1", "the former sixth");
    clear_leftovers("x.dat");
    EXPECT_EQ(t.dir().read("x.dat.BBBBBB"), "the older file");
    EXPECT_EQ(listing(t.dir().path()), std::vector<std::string>{"x.dat.BBBBBB"});
}

// In another folder, by a path: the leftovers there go.
TEST(ClearLeftovers, InAFolderNamedByThePath) {
    InTempDir t;
    std::filesystem::create_directory("sub");
    t.dir().write("sub/p.pos.Ab3dEf", "cut");
    t.dir().write("p.pos.Ab3dEf", "elsewhere");
    clear_leftovers("sub/p.pos");
    EXPECT_FALSE(t.dir().exists("sub/p.pos.Ab3dEf"));
    EXPECT_TRUE(t.dir().exists("p.pos.Ab3dEf"));
}

// The writers' own temporaries are named so that they are known as such,
// never as a backup name.
TEST(ClearLeftovers, TemporariesAreKnownAsSuch) {
    InTempDir t;
    for (int k = 0; k < 50; ++k) {
        const std::string n = temp_name_beside("q.phm");
        ASSERT_FALSE(n.empty());
        ASSERT_TRUE(t.dir().exists(n));
        clear_leftovers("q.phm");
        EXPECT_FALSE(t.dir().exists(n)) << n;
    }
}

}  // namespace

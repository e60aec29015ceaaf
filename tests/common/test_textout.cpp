// The checked text writer: a write that fails (the device /dev/full, or the
// test hook XOV_TEST_WRITE_ERRNO standing in for a full disk or a refusing
// file system) gives one line naming the file and the reason, leaves no
// partial file, gives an older file moved aside its name back and cuts an
// appended file back to what it held; the whole-file writer leaves the old
// file untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // The sixth waits beside them, recorded as this run's temporary.
        EXPECT_EQ(listing(t.dir().path()).size(), 8u);
        EXPECT_TRUE(t.dir().exists(".xovtemps"));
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


// Runs fn in a process of its own that then ends at once, as a run of the
// program killed in the middle of its writes: what fn made stays behind.
template <class Fn>
void in_killed_run(Fn fn) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fn();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// What a killed run left beside x.dat: its temporaries go (and the record
// of them with them), the sixth backup it had set aside gets its name back;
// files that only look like temporaries (a user's copies, names a person
// gives, files of other names), folders and links stay, byte for byte.
TEST(ClearLeftovers, OnlyTheTemporariesOfEndedRunsGo) {
    InTempDir t;
    const std::vector<std::string> users = {"x.dat",        "x.dat.Ab3dEf",  "x.dat.9qQ0zz",  "x.dat.backup", "x.dat.OLD",
                                            "x.dat.Keep01", "x.dat.Run2ok", "x.dat.gz.Ab3dEf", "y.dat.Ab3dEf", "x.dat.B",
                                            "x.dat.BBBBB",  "x.dat.BBBBBB.Zz9Qq1"};
    for (const std::string& n : users) t.dir().write(n, "kept " + n);
    std::filesystem::create_directory(t.dir().path() / "x.dat.Fo1der");
    std::filesystem::create_symlink("x.dat", t.dir().path() / "x.dat.L1nkzz");
    std::vector<std::string> made;
    in_killed_run([] {
        std::ofstream(temp_name_beside("x.dat")) << "part written";
        (void)temp_name_beside("x.dat");  // left empty
        (void)temp_name_beside("other.pos");
    });
    for (const auto& e : std::filesystem::directory_iterator(t.dir().path())) {
        const std::string n = e.path().filename().string();
        if (std::find(users.begin(), users.end(), n) == users.end() && n != "x.dat.Fo1der" && n != "x.dat.L1nkzz") made.push_back(n);
    }
    ASSERT_EQ(made.size(), 4u);  // three temporaries and the record
    clear_leftovers("x.dat");
    for (const std::string& n : users) EXPECT_EQ(t.dir().read(n), "kept " + n) << n;
    for (const std::string& n : made) EXPECT_FALSE(t.dir().exists(n)) << n;
    EXPECT_TRUE(std::filesystem::is_directory(t.dir().path() / "x.dat.Fo1der"));
    EXPECT_TRUE(std::filesystem::is_symlink(t.dir().path() / "x.dat.L1nkzz"));
}

// The sixth backup set aside by a killed run: it gets its name back while
// the name is free; once another file holds it, it was given up and goes.
TEST(ClearLeftovers, ASixthSetAsideByAKilledRunGetsItsNameBackOrGoes) {
    InTempDir t;
    t.dir().write("x.dat.BBBBBB", "the sixth");
    in_killed_run([] { (void)set_aside("x.dat.BBBBBB"); });
    EXPECT_FALSE(t.dir().exists("x.dat.BBBBBB"));
    clear_leftovers("x.dat");
    EXPECT_EQ(t.dir().read("x.dat.BBBBBB"), "the sixth");
    EXPECT_EQ(listing(t.dir().path()), std::vector<std::string>{"x.dat.BBBBBB"});

    in_killed_run([] { (void)set_aside("x.dat.BBBBBB"); });
    t.dir().write("x.dat.BBBBBB", "the older file");
    clear_leftovers("x.dat");
    EXPECT_EQ(t.dir().read("x.dat.BBBBBB"), "the older file");
    EXPECT_EQ(listing(t.dir().path()), std::vector<std::string>{"x.dat.BBBBBB"});
}

// The temporaries of runs still going are theirs: neither this run's own
// nor another's are touched until that run has ended.
TEST(ClearLeftovers, RunsStillGoingKeepTheirTemporaries) {
    InTempDir t;
    const std::string own = temp_name_beside("q.phm");
    ASSERT_FALSE(own.empty());
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const std::string n = temp_name_beside("q.phm");
        char c = 'x';
        if (::write(ready[1], n.data(), n.size()) < 0 || ::read(release[0], &c, 1) < 0) {}
        ::_exit(0);
    }
    char name[64] = {};
    ASSERT_GT(::read(ready[0], name, sizeof name - 1), 0);
    clear_leftovers("q.phm");
    EXPECT_TRUE(t.dir().exists(own));
    EXPECT_TRUE(t.dir().exists(name));
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    clear_leftovers("q.phm");
    EXPECT_TRUE(t.dir().exists(own));
    EXPECT_FALSE(t.dir().exists(name));
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    ::unlink(own.c_str());
}

// In another folder, named by the path, the leftovers there go and those
// here stay.  A run killed after its temporary took the file's name (the
// write was done, the record not yet settled) left nothing: a user's file
// later made under the temporary's name is no leftover.
TEST(ClearLeftovers, OnlyTheFileRecordedInItsOwnFolder) {
    InTempDir t;
    std::filesystem::create_directory("sub");
    std::string here, there;
    in_killed_run([&] {
        here = temp_name_beside("p.pos");
        there = temp_name_beside("sub/p.pos");
        std::ofstream("names") << here << "\n" << there << "\n";
    });
    std::ifstream names("names");
    ASSERT_TRUE(std::getline(names, here) && std::getline(names, there));
    ASSERT_TRUE(t.dir().exists(here) && t.dir().exists(there));
    clear_leftovers("sub/p.pos");
    EXPECT_FALSE(t.dir().exists(there));
    EXPECT_TRUE(t.dir().exists(here));
    ASSERT_EQ(std::rename(here.c_str(), "p.pos"), 0);
    t.dir().write(here, "a user's file");
    clear_leftovers("p.pos");
    EXPECT_EQ(t.dir().read(here), "a user's file");
    EXPECT_TRUE(t.dir().exists("p.pos"));
}

}  // namespace

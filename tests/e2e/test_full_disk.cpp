// A full disk through the real program: "find", posf "save", "phot",
// "xovh", "auph", "savh" and "aref", the print file of "dirp", the history
// file and a hard-copy plot each give one line naming the file and the
// reason, no success line, no empty file, and an older file of the same
// name is back under its name byte for byte (so are its six backups); the
// directory file keeps its older contents and names the reason instead of
// a missing folder.  The
// full disk is the test hook XOV_TEST_WRITE_ERRNO (every checked write
// fails with ENOSPC); where a small tmpfs can be mounted (root with mount
// rights) one run also fills a real one.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/reffield.h"
#include "support/testsupport.h"

namespace {

using xovtest::folder_contents;
using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

const std::vector<std::string> kFullDisk = {"XOV_TEST_WRITE_ERRNO=" + std::to_string(ENOSPC)};
const std::string kOlder = "    3 the older file, kept byte for byte\n \t  1 2 3\n";

std::string failure(const std::string& name) { return " *** cannot write " + name + ": disk full, NO file written ***"; }

// Three stars on a noisy sky, as stars.fits with its list stars.pos.
void star_field(const TempDir& dir) {
    xovtest::Picture pict = xovtest::noisy_field(160, 120, 7, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}});
    xovtest::write_field(dir, "stars", pict, "three stars", std::vector<xovtest::Obj>{{40, 31, 0}, {101, 70, 0}, {120, 96, 0}});
}

// The reference-star field of "aref", as field.fits and field.pos.
void reference_field(const TempDir& dir) {
    xovtest::SimField sf;
    xovtest::reset_picture_records();
    xovtest::write_field(dir, "field", sf.pict, "reference field", sf.list);
}

struct Case {
    const char* command;
    void (*field)(const TempDir&);
    std::string script;   // ends the run itself
    std::string target;   // the file the command writes
    bool older;           // an older file of that name is there
    std::string success;  // a line that must not appear
};

TEST(FullDisk, EachWriterFailsCleanly) {
    const std::vector<Case> cases = {
        {"find", star_field, "rdis 1 stars\nfind 1 out c\n0\nstop\n", "out.pos", true, "  .....Position file saved"},
        {"posf save", star_field, "rdis 1 stars\nrpof 1 stars\nposf\nsave 1 out\nsaved list\nq\nstop\n", "out.pos", true, ""},
        {"phot", star_field, "rdis 1 stars\nrpof 1 stars\nphot 1 out comment 10 30\nstop\n", "out.phm", true, ""},
        {"xovh", star_field, "rdis 1 stars\nrpof 1 stars\nxovh 1 out c 21\nn\n\n\nn\nn\n\n\nstop\n", "out.phm", true, ""},
        {"auph", star_field, "rdis 1 stars\nrpof 1 stars\nauph 1 out c 23\n\n", "out.phm", true, ""},
        {"savh", star_field, "boxa 3 2 3 4 2\nsavh out\nstop\n", "out.scr", false, ""},
        {"aref", reference_field, "rdis 1 field\nrpof 1 field\naref 1\n0.1\n15\nout\nstop\n", "out.ref", true, ""},
        {"dirp", star_field, "rdis 1 stars\ndirp\nstop\n", "fort.8", true, ""},
        {"history", star_field, "set idhis 45\nrdis 1 stars\nstop\n", "fort.45", true, ""},
        {"cplt", star_field, "rdis 1 stars\ncplt 1 /ps\n40 31\n21 21\n\n4\ns\n-1\n\nstop\n", "pgplot.ps", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        c.field(dir);
        run_xov(dir, "stop\n");  // the parameter and directory files
        if (c.older) dir.write(c.target, kOlder);
        const auto before = folder_contents(dir);

        // Without the failure the command writes its file.
        {
            TempDir good;
            c.field(good);
            const XovRun r = run_xov(good, c.script);
            ASSERT_TRUE(good.exists(c.target)) << r.output;
            EXPECT_FALSE(good.read(c.target).empty());
        }

        const XovRun r = run_xov(dir, c.script, kFullDisk);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, failure(c.target)), 1) << r.output;
        // The directory file fails too, each time it is rewritten.
        EXPECT_EQ(occurrences(r.lines, " *** cannot write "), 1 + occurrences(r.lines, failure("xovdir.dat"))) << r.output;
        if (!c.success.empty()) {
            EXPECT_EQ(occurrences(r.lines, c.success), 0) << r.output;
        }
        // Nothing new, nothing moved: the folder is as it was, and no line
        // says that an older file was moved.
        EXPECT_EQ(folder_contents(dir), before) << r.output;
        EXPECT_EQ(occurrences(r.lines, "original moved to"), 0) << r.output;
    }
}

// A failing write keeps every older file: with out.phm and its six
// backups there, "xovh" on a full disk leaves all seven as they were (the
// sixth backup is not given up for a file that was never written).
TEST(FullDisk, SixBackupsStay) {
    TempDir dir;
    star_field(dir);
    run_xov(dir, "stop\n");
    std::string name = "out.phm";
    for (int k = 0; k <= 6; ++k, name += k == 1 ? ".B" : "B") dir.write(name, kOlder + std::to_string(k) + "\n");
    ASSERT_TRUE(dir.exists("out.phm.BBBBBB"));
    const auto before = folder_contents(dir);
    const XovRun r = run_xov(dir, "rdis 1 stars\nrpof 1 stars\nxovh 1 out c 21\nn\n\n\nn\nn\n\n\nstop\n", kFullDisk);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, failure("out.phm")), 1) << r.output;
    EXPECT_EQ(folder_contents(dir), before) << r.output;
    EXPECT_EQ(occurrences(r.lines, "original moved to"), 0) << r.output;

    // Written, the new file takes the name, the oldest backup gives way.
    const XovRun good = run_xov(dir, "rdis 1 stars\nrpof 1 stars\nxovh 1 out c 21\nn\n\n\nn\nn\n\n\nstop\n");
    EXPECT_EQ(dir.read("out.phm.BBBBBB"), kOlder + "0\n") << good.output;
    EXPECT_EQ(dir.read("out.phm.BBBBB"), kOlder + "5\n");
    EXPECT_NE(dir.read("out.phm").find("SKY APERT"), std::string::npos);
}

// "find" with a name given: the list keeps "Positions not saved" as its
// comment when the file failed.
TEST(FullDisk, FindKeepsNoSavedComment) {
    TempDir dir;
    star_field(dir);
    run_xov(dir, "stop\n");
    const XovRun r = run_xov(dir, "rdis 1 stars\nfind 1 out c\n0\nposf\nt 1\nq\nstop\n", kFullDisk);
    EXPECT_GE(occurrences(r.lines, "objects --  Positions not saved"), 1) << r.output;
}

// The directory file: its rewrite fails on the full disk; the older file
// stays whole and the line names it and the reason, not a missing folder.
TEST(FullDisk, DirectoryFileKeepsItsOlderContents) {
    TempDir dir;
    star_field(dir);
    run_xov(dir, "rdis 1 stars\nwdis 1 first\nfirst copy\nstop\n");
    const std::string older = dir.read("xovdir.dat");
    ASSERT_NE(older.find("first"), std::string::npos);
    const XovRun r = run_xov(dir, "rdis 1 stars\nwdis 1 second\nsecond copy\nstop\n", kFullDisk);
    EXPECT_GE(occurrences(r.lines, failure("xovdir.dat")), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "no such directory"), 0) << r.output;
    EXPECT_EQ(dir.read("xovdir.dat"), older);
}

// A real full disk: a small tmpfs mounted over a test folder, filled up,
// with an older out.pos on it.
class Tmpfs {
public:
    explicit Tmpfs(const std::string& dir) : dir_(dir) { mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0; }
    ~Tmpfs() {
        if (mounted_) ::umount(dir_.c_str());
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

// The position file of "find" and a plot file, which the plotting library
// writes itself (a cut file is found by its missing ending).
TEST(FullDisk, ARealFullTmpfs) {
    struct Case {
        std::string script, target, success;
    };
    const Case cases[] = {
        {"rdis 1 stars\nfind 1 out c\n0\nstop\n", "out.pos", "  .....Position file saved"},
        {"rdis 1 stars\ncplt 1 /ps\n40 31\n21 21\n\n4\ns\n-1\n\nstop\n", "pgplot.ps", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir dir;
        const Tmpfs fs(dir.path().string());  // goes before the folder is removed
        if (!fs.mounted()) GTEST_SKIP() << "no rights to mount a tmpfs here; the hook tests stand for it";
        star_field(dir);
        run_xov(dir, "stop\n");
        dir.write(c.target, kOlder);
        // Fill the disk: blocks of 4 KiB until no more will go.
        {
            std::ofstream fill(dir.file("filler"), std::ios::binary);
            const std::string block(4096, 'f');
            while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
            }
        }
        const auto before = folder_contents(dir);
        const XovRun r = run_xov(dir, c.script);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, failure(c.target)), 1) << r.output;
        if (!c.success.empty()) {
            EXPECT_EQ(occurrences(r.lines, c.success), 0) << r.output;
        }
        EXPECT_EQ(folder_contents(dir), before) << r.output;
    }
}

}  // namespace

// A file of the user's that bears the name of xov's record of its
// temporary files (.xovtemps) is never changed, removed or followed: a
// text of the user's, a binary file, lines in the record's own form that
// name other files, and links (to nothing in another folder, to a file of
// the user's, to another folder) stay as they were through writes, kills
// in the middle of them and reruns; nothing appears in the other folder,
// and one line says the record is not kept there; the pictures are
// written all the same, and the record kept under a name of its own
// beside the user's file lets the rerun clear what a killed run left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/outputruns.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using xovtest::TempDir;
using xovtest::XovRun;

struct UsersFile {
    const char* label;
    // Puts the user's .xovtemps in `dir`; `other` is another folder.
    std::function<void(const TempDir& dir, const TempDir& other)> make;
};

std::string binary_bytes() {
    std::string b;
    for (int k = 0; k < 600; ++k) b += static_cast<char>((k * 37 + 11) % 256);
    return b;
}

// Lines of the record's own form naming a file of the folder by its real
// device and inode, and others that name files no more there.
void lines_naming_files(const TempDir& dir, const TempDir&) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a.fits").c_str(), &st), 0);
    dir.write(".xovtemps", "1 1 " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " a.fits\n" +
                               "2 5 " + std::to_string(st.st_dev) + " 99999999 notes.txt\n7 9 0 0 b.fits.Ab12Cd\n");
}

const std::vector<UsersFile>& users_files() {
    static const std::vector<UsersFile> files = {
        {"the user's text", [](const TempDir& dir, const TempDir&) { dir.write(".xovtemps", "my own notes\nnot xov's\n"); }},
        {"a binary file", [](const TempDir& dir, const TempDir&) { dir.write(".xovtemps", binary_bytes()); }},
        {"lines naming other files", lines_naming_files},
        {"a link to nothing in another folder",
         [](const TempDir& dir, const TempDir& other) { fs::create_symlink(other.file("target"), dir.path() / ".xovtemps"); }},
        {"a link to a file of the user's",
         [](const TempDir& dir, const TempDir&) { fs::create_symlink("notes.txt", dir.path() / ".xovtemps"); }},
        {"a link to another folder", [](const TempDir& dir, const TempDir& other) { fs::create_symlink(other.path(), dir.path() / ".xovtemps"); }},
    };
    return files;
}

// Every file of a folder with its bytes (a link by its target).
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (fs::is_symlink(e.symlink_status()))
            m[n] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
        {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            m[n] = text.str();
        }
        else
            m[n] = "(folder)";
    }
    return m;
}

const std::string kScript = "rdis 1 a\nwdis 1 out\nmine\nwdis 1 out\nagain\nstop\n";

void write_picture(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("a.fits"), {{20, 10, SHORT_IMG, {}, [](int i, int j) { return 100 + i + j; }}}), 0);
    dir.write("notes.txt", "the user's notes\n");
}

void expect_left_alone(const TempDir& dir, const std::map<std::string, std::string>& before, const TempDir& other,
                       const std::map<std::string, std::string>& other_before, const std::string& why) {
    const std::map<std::string, std::string> after = contents(dir.path());
    for (const char* n : {".xovtemps", "notes.txt", "a.fits"}) {
        ASSERT_TRUE(after.count(n)) << n << " is gone " << why;
        EXPECT_EQ(after.at(n), before.at(n)) << n << " changed " << why;
    }
    EXPECT_EQ(contents(other.path()), other_before) << "the other folder changed " << why;
}

TEST(UsersRecord, AFileNamedLikeTheRecordIsLeftAlone) {
    for (const UsersFile& f : users_files()) {
        SCOPED_TRACE(f.label);
        TempDir dir, other;
        write_picture(dir);
        f.make(dir, other);
        const auto before = contents(dir.path());
        const auto other_before = contents(other.path());
        const XovRun r = xovtest::run_xov(dir, kScript);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(dir.exists("out.fits")) << r.output;
        expect_left_alone(dir, before, other, other_before, r.output);
        EXPECT_GE(xovtest::find_out(r.lines, "  +++ " + (dir.path() / ".xovtemps").string() +
                                                 " is not xov's record of its temporary files: left as it is, no temporary recorded there +++"),
                  0)
            << r.output;
    }
}

// The same runs killed before each step on the pictures they write and on
// the user's file, then run again.
TEST(UsersRecord, KillsAndRerunsLeaveItAlone) {
    for (const UsersFile& f : users_files()) {
        SCOPED_TRACE(f.label);
        int kills = 0;
        for (int step = 1; step <= 60; ++step) {
            SCOPED_TRACE("killed before step " + std::to_string(step));
            TempDir dir, other;
            write_picture(dir);
            f.make(dir, other);
            const auto before = contents(dir.path());
            const auto other_before = contents(other.path());
            const XovRun r = xovtest::run_xov(dir, kScript, xovtest::kill_at_step({"out.fits", "xovdir.dat", ".xovtemps"}, step, ""));
            if (r.status != -1) break;
            ++kills;
            expect_left_alone(dir, before, other, other_before, "after the kill");
            const XovRun again = xovtest::run_xov(dir, kScript);
            EXPECT_EQ(again.status, 0) << again.output;
            expect_left_alone(dir, before, other, other_before, again.output);
            // The record kept beside the user's file let the rerun clear
            // what the killed run left, and went with it.
            for (const auto& [name, bytes] : contents(dir.path()))
                EXPECT_TRUE(before.count(name) != 0 || name == "out.fits" || name == "out.fits.B" || name == "xovdir.dat" ||
                            name == "xovdir.dat.bk" || name == "xovarm.dat")
                    << name << " left behind\n" << again.output;
        }
        EXPECT_GE(kills, 3);
    }
}

}  // namespace

namespace {

// An empty .xovtemps is what a run killed while it made its record leaves
// where the folder's file system cannot make a file whole before naming
// it: it is taken as the record, and gone after the run.
TEST(UsersRecord, AnEmptyRecordIsTakenUpAndCleared) {
    TempDir dir;
    write_picture(dir);
    dir.write(".xovtemps", "");
    const XovRun r = xovtest::run_xov(dir, kScript);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(dir.exists("out.fits")) << r.output;
    EXPECT_FALSE(dir.exists(".xovtemps")) << r.output;
    EXPECT_EQ(r.output.find("is not xov's record"), std::string::npos) << r.output;
}

}  // namespace

// Start-up with a parameter file: its geometry is used, refused when it
// leaves no user frame, and a directory without write permission loses
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::run_xov_in_read_only_folder;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::write_parmfile;

TEST(ParmStart, GeometryFromTheFile) {
    TempDir dir;
    run_xov(dir, "stop\n");
    struct Case {
        const char* nu;
        const char* nv;
        std::vector<std::string> lines;
    } cases[] = {
        {" 1000", " 2000",
         {"  Maximum picture size:  1000 X  2000", "  Maximum # of frames allowed in core directory: 14 +1"}},
        {" 5000", " 5000",
         {"  Maximum picture size:  5000 X  5000", "  Maximum # of frames allowed in core directory:  1 +1"}},
        {" 5000", " 5001",
         {" *** frame size 5000 X 5001 from xovarm.dat leaves no user frame ***", " --- default size used: 2150 X 4650",
          "  Maximum picture size:  2150 X  4650", "  Maximum # of frames allowed in core directory:  4 +1"}},
        {" 0", " 4650",
         {" *** frame size 0 X 4650 from xovarm.dat leaves no user frame ***", " --- default size used: 2150 X 4650",
          "  Maximum picture size:  2150 X  4650"}},
    };
    for (const Case& c : cases) {
        const std::string before =
            write_parmfile(dir, {{78, std::string(c.nu) + "    /  nu"}, {79, std::string(c.nv) + "    /  nv"}});
        auto r = run_xov(dir, "stop\n");
        EXPECT_EQ(r.status, 0);
        int at = find_line(r.lines, c.lines[0]);
        ASSERT_GE(at, 0) << r.output;
        for (std::size_t k = 1; k < c.lines.size(); ++k)
            EXPECT_GT(find_line(r.lines, c.lines[k]), at) << c.lines[k] << "\n" << r.output;
        // The start reads the file and does not rewrite it.
        EXPECT_EQ(dir.read("xovarm.dat"), before);
    }
}

TEST(ParmStart, ReadOnlyDirectoryLosesNothing) {
    XOV_SKIP_UNLESS_UNPRIVILEGED_RUNS();
    TempDir dir;
    run_xov(dir, "stop\n");
    // A short file (an older version) with a geometry of its own.
    auto lines = split_lines(write_parmfile(dir, {{78, " 1000    /  nu"}}));
    std::string shortfile;
    for (int k = 0; k < 100; ++k) shortfile += lines[static_cast<std::size_t>(k)] + "\n";
    dir.write("xovarm.dat", shortfile);
    auto listing = [&] {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = listing();
    auto r = run_xov_in_read_only_folder(dir, "stop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_line(r.lines, "  +++ xovarm.dat file not up to date, creating default version"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, " *** cannot write xovarm.dat: the parameters are not saved ***"), 0) << r.output;
    // The defaults are in force ...
    EXPECT_GE(find_line(r.lines, "  Maximum picture size:  2150 X  4650"), 0) << r.output;
    // ... and the old file is untouched, with nothing beside it.
    EXPECT_EQ(dir.read("xovarm.dat"), shortfile);
    EXPECT_EQ(listing(), before);
}

}  // namespace

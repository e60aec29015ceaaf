// A run whose folder another program holds locked waits for it with a
// line that names the folder, and then does its work.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

TEST(FolderLock, AWaitNamesTheFolder) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("pic.fits"), {{20, 10, SHORT_IMG, {}, [](int i, int j) { return 100 + i + j; }}}), 0);
    // An outside holder of the folder's lock for a second.
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::flock(fd, LOCK_UN);
        ::close(fd);
    });
    const XovRun r = xovtest::run_xov(dir, "rdis 1 pic\nstop\n");
    release.join();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, "  +++ waiting for the lock on the folder " + dir.path().string() + ", held by another run +++"), 0)
        << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, " Image size: 20 10"), 0) << r.output;
}

}  // namespace

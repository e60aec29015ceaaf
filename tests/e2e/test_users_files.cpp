// Copies a user keeps beside the program's outputs, under names that look
// like the writers' temporaries (x9.phm.Keep01, new.fits.Orig01,
// o1.pos.Run2ok, xovdir.dat.Keep01, xovarm.dat.Mine01 ...), are the user's:
// every writer and every rewrite of the directory and parameter files
// leaves them byte for byte, and the program's own bookkeeping of its
// temporaries is gone when it is done.  A file that cannot be written is
// refused with a line that names it and the cause, and a typed name cut at
// its first blank names the file written instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/lists.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

TEST(UsersFiles, CopiesNamedLikeTemporariesSurviveEveryWriter) {
    TempDir dir;
    xovtest::Picture pict = xovtest::noisy_field(160, 120, 7, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}});
    xovtest::write_field(dir, "stars", pict, "three stars", std::vector<xovtest::Obj>{{40, 31, 0}, {101, 70, 0}, {120, 96, 0}});
    ASSERT_EQ(run_xov(dir, "stop\n").status, 0);  // the parameter and directory files
    const std::vector<std::string> users = {"x9.phm.Keep01",    "new.fits.Orig01",  "o1.pos.Run2ok", "xovdir.dat.Keep01",
                                            "xovarm.dat.Mine01", "fld.pos.9qQ0zz",  "stars.fits.Ab3dEf", "xovdir.dat.bk.Zz9Qq1",
                                            "x9.phm.BBBBBB.Yy8Pp2"};
    for (const std::string& n : users) dir.write(n, "the user's own " + n + "\n");

    const XovRun r = run_xov(dir,
                             "rdis 1 stars\n"
                             "rpof 1 stars\n"
                             "xovh 1 x9 c 21\nn\n\n\nn\nn\n\n\n"
                             "xovh 1 x9 c 21\nn\n\n\nn\nn\n\n\n"
                             "wdis 1 new\nnew picture\n"
                             "posf\nsave 1 o1\nsaved list\nq\n"
                             "find 1 fld c\n0\n"
                             "rdis 2 stars\n"
                             "set ibell 0\nset save\n"
                             "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* made : {"x9.phm", "x9.phm.B", "new.fits", "o1.pos", "fld.pos"}) EXPECT_TRUE(dir.exists(made)) << made << "\n" << r.output;
    for (const std::string& n : users) EXPECT_EQ(dir.read(n), "the user's own " + n + "\n") << n;
    EXPECT_FALSE(dir.exists(".xovtemps"));
}

// find, xovh and savh in a folder the program may read but not write:
// each refusal names its file and the cause.
TEST(UsersFiles, RefusalsToWriteNameTheFileAndTheCause) {
    XOV_SKIP_UNLESS_UNPRIVILEGED_RUNS();
    TempDir dir;
    xovtest::Picture pict = xovtest::noisy_field(160, 120, 7, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}});
    xovtest::write_field(dir, "stars", pict, "three stars", std::vector<xovtest::Obj>{{40, 31, 0}, {101, 70, 0}, {120, 96, 0}});
    ASSERT_EQ(run_xov(dir, "stop\n").status, 0);
    const XovRun r = xovtest::run_xov_in_read_only_folder(
        dir, "rdis 1 stars\nfind 1 fnd c\n0\nrpof 1 stars\nxovh 1 out c 21\nn\n\n\nn\nn\n\n\nboxa 3 2 3 4 2\nsavh hist\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* f : {"fnd.pos", "out.phm", "hist.scr"}) {
        EXPECT_GE(xovtest::find_line(r.lines, std::string(" *** cannot write ") + f + ": permission denied, NO file written ***"), 0)
            << f << "\n" << r.output;
        EXPECT_FALSE(dir.exists(f));
    }
}

// A name typed with a blank in it (in quotes on the command line) is taken
// up to that blank, and a line names the file written.
TEST(UsersFiles, ANameCutAtItsFirstBlankIsNamed) {
    TempDir dir;
    xovtest::Picture pict = xovtest::noisy_field(160, 120, 7, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}});
    xovtest::write_field(dir, "stars", pict, "three stars", std::vector<xovtest::Obj>{{40, 31, 0}, {101, 70, 0}, {120, 96, 0}});
    const XovRun r = run_xov(dir, "rdis 1 stars\nwdis 1 \"q r2\"\nnew\nfind 1 \"ab cd\" c\n0\nrpof 1 stars\nphot 1 \"ph q\" c 10 30\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* f : {"q.fits", "ab.pos", "ph.phm"}) {
        EXPECT_GE(xovtest::find_end(r.lines, std::string("  +++ the name is cut at its first blank: the file is ") + f + " +++"), 0)
            << f << "\n" << r.output;
        EXPECT_TRUE(dir.exists(f)) << f;
    }
}

}  // namespace

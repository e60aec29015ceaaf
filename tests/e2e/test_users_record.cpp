// A file of the user's that bears the name of xov's record of its
// temporary files (.xovtemps) is never changed, removed or followed: a
// text of the user's, and a link to a file that does not exist in another
// folder, stay as they were, nothing appears in the other folder, and one
// line says the record is not kept there; the picture is written all the
// same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

TEST(UsersRecord, AFileNamedLikeTheRecordIsLeftAlone) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to nothing" : "the user's text");
        TempDir dir, other;
        ASSERT_EQ(xovtest::write_fits(dir.file("a.fits"), {{20, 10, SHORT_IMG, {}, [](int i, int j) { return 100 + i + j; }}}), 0);
        const std::string text = "my own notes\nnot xov's\n";
        if (link)
            std::filesystem::create_symlink(other.file("target"), dir.path() / ".xovtemps");
        else
            dir.write(".xovtemps", text);
        const XovRun r = xovtest::run_xov(dir, "rdis 1 a\nwdis 1 out\nmine\nwdis 1 out\nagain\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(dir.exists("out.fits")) << r.output;
        if (link) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / ".xovtemps"));
            EXPECT_FALSE(std::filesystem::exists(other.file("target"))) << "the link was followed";
        } else {
            EXPECT_EQ(dir.read(".xovtemps"), text);
        }
        EXPECT_GE(xovtest::find_out(r.lines, "  +++ " + (dir.path() / ".xovtemps").string() +
                                                 " is not xov's record of its temporary files: left as it is, no temporary recorded there +++"),
                  0)
            << r.output;
    }
}

}  // namespace

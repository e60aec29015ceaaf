// The reference stars: the record `refobj` filled from a selection (at
// most 200 stars), the file name with its section digit, and the .ref file
// with its header, one line per star, and an existing file moved aside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/refobj.h"
#include "photometry/reffile.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;
using xovtest::split_lines;

// n stars: number 3k, centre (k + 0.25, 2k + 0.5), integer position
// (k, 2k + 1).
std::vector<RefStar> stars(int n) {
    // Every field of star k comes from k alone, so the checks can recompute each expected value
    // from the index. For example, star 250 is number 750 at integer position (250, 501).
    std::vector<RefStar> v;
    for (int k = 1; k <= n; ++k)
        v.push_back({3 * k, static_cast<float>(k) + 0.25f, static_cast<float>(2 * k) + 0.5f, k, 2 * k + 1});
    return v;
}

TEST(RefRecord, HoldsTheFirst200Stars) {
    for (const int n : {0, 1, 200, 250}) {
        SCOPED_TRACE(n);
        // refobj is a process-wide record, so each case resets it. Setting nobref to 9, a count no
        // case expects, exposes a fill that leaves the count untouched, even for n = 0.
        refobj = refobj_t{};
        refobj.nobref = 9;
        const std::vector<RefStar> v = stars(n);
        fill_refobj(v);
        // The expected count is n capped at 200, which gives 0, 1, 200 and 200 for the four cases.
        const int held = n < 200 ? n : 200;
        EXPECT_EQ(refobj.nobref, held);
        for (int k = 1; k <= held; ++k) {
            SCOPED_TRACE(k);
            // The record's accessors take a 1-based index, matching the stars' k.
            EXPECT_EQ(refobj.nxovref(k), 3 * k);
            EXPECT_EQ(refobj.refx(k), static_cast<float>(k) + 0.25f);
            EXPECT_EQ(refobj.refy(k), static_cast<float>(2 * k) + 0.5f);
            EXPECT_EQ(refobj.newi(k), k);
            EXPECT_EQ(refobj.newj(k), 2 * k + 1);
        }
    }
}

TEST(RefFile, NameCarriesTheSectionDigit) {
    struct Case {
        const char* name;
        int nsct;
        const char* file;
    };
    // Trailing blanks are dropped from the name. Section 0 adds no suffix, and any other section
    // appends a dot and its digit. A 24-character name stays whole in the file name.
    const std::vector<Case> cases = {
        {"field", 0, "field.ref"},
        {"field   ", 0, "field.ref"},
        {"field", 3, "field.ref.3"},
        {"field", 8, "field.ref.8"},
        {"abcdefghijklmnopqrstuvwx", 0, "abcdefghijklmnopqrstuvwx.ref"},
        {"abcdefghijklmnopqrstuvwx", 1, "abcdefghijklmnopqrstuvwx.ref.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(refname(c.name, c.nsct), c.file) << c.name << " " << c.nsct;
}

TEST(RefFile, HeaderAndOneLinePerStar) {
    struct Case {
        const char* what;
        std::string name;
        int nsct;
        int n;
        RefHeader header;
        std::string file;
        std::string head;
    };
    // The two headers differ only in their separator. Each case appends the file name padded or
    // cut to 18 characters, the count right-aligned in 5 and " objs entered".
    const std::string aref = "  xov#   I   J  // PSF input for ";
    const std::string dsutil = "  xov#   I   J   //// PSF input for ";
    const std::string long_name = "abcdefghijklmnopqrstuvwx";
    const std::vector<Case> cases = {
        {"short name", "field", 0, 3, RefHeader::aref, "field.ref", aref + "field.ref         " + "    3" + " objs entered"},
        {"section 3", "field", 3, 2, RefHeader::aref, "field.ref.3", aref + "field.ref.3       " + "    2" + " objs entered"},
        {"24-character name", long_name, 0, 1, RefHeader::aref, long_name + ".ref",
         aref + "abcdefghijklmnopqr" + "    1" + " objs entered"},
        {"no stars", "none", 0, 0, RefHeader::aref, "none.ref", aref + "none.ref          " + "    0" + " objs entered"},
        {"display utility header", "field", 0, 2, RefHeader::dsutil, "field.ref",
         dsutil + "field.ref         " + "    2" + " objs entered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InTempDir tmp;
        const std::vector<RefStar> v = stars(c.n);
        ConsoleCapture cap("");
        EXPECT_EQ(write_reffile(c.name, c.nsct, v, c.header), 0);
        ASSERT_TRUE(tmp.dir().exists(c.file)) << cap.output();
        const std::vector<std::string> lines = split_lines(tmp.dir().read(c.file));
        // There is one header line plus one line per star, so an empty selection still writes the
        // header alone.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.n) + 1);
        EXPECT_EQ(lines[0], c.head);
        // A star line holds the star's number and its integer position (newi, newj), each preceded
        // by one space, and not its fractional centre.
        for (int k = 1; k <= c.n; ++k)
            EXPECT_EQ(lines[static_cast<std::size_t>(k)],
                      " " + std::to_string(3 * k) + " " + std::to_string(k) + " " + std::to_string(2 * k + 1));
    }
}

// fill_refobj caps the record at 200 stars, while write_reffile writes from the vector. The file
// therefore keeps all 250 stars and the record stops at star 200, number 600.
TEST(RefFile, AllStarsInTheFileThoughTheRecordHolds200) {
    InTempDir tmp;
    const std::vector<RefStar> v = stars(250);
    fill_refobj(v);
    ConsoleCapture cap("");
    ASSERT_EQ(write_reffile("many", 0, v, RefHeader::aref), 0);
    const std::vector<std::string> lines = split_lines(tmp.dir().read("many.ref"));
    ASSERT_EQ(lines.size(), 251u);
    EXPECT_EQ(lines[0], "  xov#   I   J  // PSF input for many.ref            250 objs entered");
    EXPECT_EQ(lines[250], " 750 250 501");
    EXPECT_EQ(refobj.nobref, 200);
    EXPECT_EQ(refobj.nxovref(200), 600);
}

// An existing file is moved to its name plus ".B" before the new one is written. On the next write
// ".B" is already taken, so that file goes to ".BB" and the first backup is kept.
TEST(RefFile, AnExistingFileIsMovedAside) {
    InTempDir tmp;
    tmp.dir().write("field.ref.3", "old list\n");
    ConsoleCapture cap("");
    ASSERT_EQ(write_reffile("field", 3, stars(1), RefHeader::aref), 0);
    EXPECT_EQ(tmp.dir().read("field.ref.3.B"), "old list\n");
    const std::vector<std::string> lines = split_lines(tmp.dir().read("field.ref.3"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], " 3 1 3");
    // A second writing keeps both older files.
    ASSERT_EQ(write_reffile("field", 3, stars(2), RefHeader::aref), 0);
    EXPECT_EQ(tmp.dir().read("field.ref.3.B"), "old list\n");
    // The ".BB" copy is the first write's file, which holds the header and one star.
    EXPECT_EQ(split_lines(tmp.dir().read("field.ref.3.BB")).size(), 2u);
    EXPECT_EQ(split_lines(tmp.dir().read("field.ref.3")).size(), 3u);
}

TEST(RefFile, AFileThatCannotBeOpenedIsReported) {
    InTempDir tmp;
    ConsoleCapture cap("");
    // The name's directory does not exist, so opening fails. The call returns 1, creates nothing
    // and reports on the console.
    EXPECT_EQ(write_reffile("nodir/field", 0, stars(1), RefHeader::aref), 1);
    EXPECT_FALSE(tmp.dir().exists("nodir"));
    EXPECT_NE(cap.output(), "");
}

}  // namespace

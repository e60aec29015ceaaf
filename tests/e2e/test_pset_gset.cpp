// The real program: "pset" and "gset" change settings for the rest of the
// run, and every run starts again from the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::TempDir;

// Expected listing lines, compared whole with ==, so each space matters; the two values of each
// setting differ only in the number.
const std::string kCdiam65 = " ciadmpipe:  6.5 - diameter for centroiding routine";
const std::string kCdiam50 = " ciadmpipe:  5.0 - diameter for centroiding routine";
const std::string kSnlim20 = " snlim:  20.00 -  if positive, S/N ratio limit for inclusion";
const std::string kSnlim30 = " snlim:  30.00 -  if positive, S/N ratio limit for inclusion";
// Header of each list; the tests prefix it with the prompt "xov  N>> " because the list starts on
// the prompt's own line.
const std::string kPsetHead = "  TQS Pipeline SET parameters (command setp): ";
const std::string kGsetHead = "  -- XOV GALFIT wrapper SET parameters (gset) --";

// Index of the first line at or after `from` equal to `line`, or -1.
int find_from(const std::vector<std::string>& lines, int from, const std::string& line) {
    // A negative `from` is clamped to 0, so a failed find_line result of -1 passed in searches the
    // whole output instead of indexing before the start.
    for (std::size_t k = static_cast<std::size_t>(from < 0 ? 0 : from); k < lines.size(); ++k)
        if (lines[k] == line) return static_cast<int>(k);
    return -1;
}

// Two runs in the same TempDir: the first changes and lists the settings; the second only lists
// them, to show nothing carried over.
TEST(PsetGset, ChangesLastForTheRunOnly) {
    TempDir dir;
    // Each command gets its own numbered prompt, 1 to 4 here, and a changed setting is echoed on
    // that prompt's line.
    auto r = run_xov(dir, "pset cdiampipe 6.5\ngset snlim 20\npset list\ngset list\nstop\n");
    EXPECT_EQ(r.status, 0);
    // The changed lines follow the prompts.
    EXPECT_GE(find_line(r.lines, "xov  1>> " + kCdiam65), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "xov  2>> " + kSnlim20), 0) << r.output;
    // The lists show the new values beside the defaults.
    const int ph = find_line(r.lines, "xov  3>> " + kPsetHead);
    ASSERT_GE(ph, 0) << r.output;
    EXPECT_EQ(find_from(r.lines, ph, kCdiam65), ph + 13) << r.output;
    EXPECT_EQ(find_from(r.lines, ph, " iapmaxpipe: 41 - max aperture diameter for photometry"), ph + 12) << r.output;
    EXPECT_EQ(find_from(r.lines, ph, " adulowfil(1-5): 0.1000 0.1000 0.1000 0.1000 0.1000"), ph + 21) << r.output;
    const int gh = find_line(r.lines, "xov  4>> " + kGsetHead);
    // The gset list must follow the pset list, so the searches from gh cannot match any pset line.
    ASSERT_GT(gh, ph) << r.output;
    EXPECT_EQ(find_from(r.lines, gh, kSnlim20), gh + 1) << r.output;
    EXPECT_EQ(find_from(r.lines, gh, " gsts:  2.50 - size of galaxy image stamp, in units of xov optimal diameter"), gh + 3)
        << r.output;
    // The path sits in a padded field: 15 characters plus 33 spaces make 48, as the 22-character
    // path below plus 26 spaces also does.
    EXPECT_EQ(find_from(r.lines, gh, " galfitpath: ~/galfit/galfit" + std::string(33, ' ')), gh + 13) << r.output;

    // Nothing is saved: the next run starts from the defaults.  The words
    // alone list, as "list" does.
    auto r2 = run_xov(dir, "pset\ngset\nstop\n");
    EXPECT_EQ(r2.status, 0);
    const int ph2 = find_line(r2.lines, "xov  1>> " + kPsetHead);
    ASSERT_GE(ph2, 0) << r2.output;
    EXPECT_EQ(find_from(r2.lines, ph2, kCdiam50), ph2 + 13) << r2.output;
    // Searched over the whole output: 6.5 must appear nowhere in the second run.
    EXPECT_EQ(find_line(r2.lines, kCdiam65), -1) << r2.output;
    const int gh2 = find_line(r2.lines, "xov  2>> " + kGsetHead);
    ASSERT_GE(gh2, 0) << r2.output;
    EXPECT_EQ(find_from(r2.lines, gh2, kSnlim30), gh2 + 1) << r2.output;
}

TEST(PsetGset, AnswersFromTheCommandScript) {
    TempDir dir;
    // An unfinished "pset irplim" takes its value from the next script line, and so does each
    // question of ngftype; asking for component 5 is cut back to 2, expdisk is its type and 0 ends
    // the questions.
    const std::string script =
        "pset irplim\n-10\n"                   // asked for
        "pset irp 3\ngset Snlim 5\n"  // refused
        "gset ngftype\n5\nexpdisk\n0\n"        // one component added
        "gset galfitpath\n/opt/galfit/bin/galfit\n"
        "pset list\ngset list\nstop\n";
    auto r = run_xov(dir, script);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> expect = {
        "xov  1>>  irplim:    0 - lower limit for replacement for rple",
        " Enter new value:  irplim:  -10 - lower limit for replacement for rple",
        "",
        "xov  2>>   *** no such tqspipe set parameter ",
        "",
        "xov  3>>   +++ no such GALFIT wrapper variable +++",
        "",
        "xov  4>>  Enter fitting component# you want to change/add (<=10), 0 to end :  +++ Can only increment "
        "component# by 1 over current; set to add component  2",
        "  ... fitting components increased to 2",
        "  Enter type for fitting component   2, choices: ",
        "   psf,seric,devauc,expdisk,nuker,moffat,guassian,sky : ... fitting component 2 changed",
        " Enter fitting component# you want to change/add (<=10), 0 to end :   ... Final components for fitting ",
        "       1         sersic              ",
        "       2         expdisk             ",
        "",
        "xov  5>>  galfitpath: ~/galfit/galfit" + std::string(33, ' '),
        "             - full path of galfit",
        " Enter new value:  galfitpath: /opt/galfit/bin/galfit" + std::string(26, ' '),
        "             - full path of galfit",
        "",
    };
    const int first = find_line(r.lines, expect[0]);
    ASSERT_GE(first, 0) << r.output;
    // Checked first so that r.lines[first + k] below stays in range; ASSERT stops the test if it
    // does not.
    ASSERT_GE(r.lines.size(), static_cast<std::size_t>(first) + expect.size()) << r.output;
    // Streaming k names the first expected entry that differs.
    for (std::size_t k = 0; k < expect.size(); ++k) EXPECT_EQ(r.lines[first + k], expect[k]) << k;
    // The lists that follow hold the new values.
    EXPECT_GE(find_line(r.lines, " irplim:  -10 - lower limit for replacement for rple"), 0) << r.output;
    // Prompt 7, because the five commands above take prompts 1 to 5 and "pset list" takes 6.
    const int gh = find_line(r.lines, "xov  7>> " + kGsetHead);
    ASSERT_GE(gh, 0) << r.output;
    // The count is now 2, since one component was added to the default one.
    EXPECT_EQ(find_from(r.lines, gh, " ngftype:  2 - Number of fitting types used "), gh + 8) << r.output;
    EXPECT_EQ(find_from(r.lines, gh, "       2         expdisk             "), gh + 11) << r.output;
    EXPECT_EQ(find_from(r.lines, gh, " galfitpath: /opt/galfit/bin/galfit" + std::string(26, ' ')), gh + 14)
        << r.output;
}

}  // namespace

// Every word of the " posf> " prompt through the real program: each word
// given list 1 reaches its routine, each word given list 3 refuses it and
// leaves both lists as they were; "help", "%" lines, leaving with "q" and
// "xov 9", and the bell before the prompt.
//
// Every run starts with frames 1 and 2 holding the same 30 x 20 picture
// (pixel (i, j) holds i + 100 j), list 1 three stars and list 2 two stars,
// and ends with the end of input: a word whose question meets it is
// abandoned, " posf> " comes again, meets it too, and the command level
// prints its invalid-command message.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "interp/helppages.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

const std::string kBanner = "  /// POSITION FILE MANIPULATOR,  \"xov\" to return to xov ///";
const std::string kPrompt = " posf> ";
const std::string kGuard = "   **** Max POSITION buffer NUMBER = 6 ****";
const std::string kInvalidPosf = " #### Invalid posf command ####";
const std::string kInvalid = " **** Invalid command ****";
const std::string kNotAList = "   *** OBJECT FILE NUMBER MUST BE <=  2";
const std::string kNotAListBare = "   *** OBJECT FILE NUMBER MUST BE <= ***";
const std::string kNotAFrameList = "  *** FRAME NUMBER MUST <= FOR POSITION FILE";
const std::string kScratch = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
const std::string kOverlay1 = " ... writing temp posfile to disk: xovtemp1.coo        ";
const std::string kNoViewerList = "  +++ no position file on frame # >= 3";

// The listings of the two lists as they are read.
const std::string kList1 =
    "   CURRENT POSITION FILE FOR FRAME 1\n"
    "       3 objects -- three stars\n"
    "     1    0       3    4      403\n"
    "     2    0      10   12     1210\n"
    "     3    0      26   18     1826\n";
const std::string kList2 =
    "   CURRENT POSITION FILE FOR FRAME 2\n"
    "       2 objects -- two stars\n"
    "     1    0       5    6      605\n"
    "     2    0      20   15     1520\n";

// A listing of list 1 after a word: the header and the given entries.
std::string list1_as(const std::string& entries) {
    return "   CURRENT POSITION FILE FOR FRAME 1\n       3 objects -- three stars\n" + entries;
}

// Runs the program on the two lists with `lines` typed at " posf> " and
// returns its output from the line that ends with the banner on.
std::string run_posf(const std::string& lines, const std::string& before = "") {
    TempDir dir;
    EXPECT_EQ(xovtest::write_fits(dir.file("grad.fits"), {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
    dir.write("star.pos", "     3 three stars\n"
                          "      3     4    0      403      1\n"
                          "     10    12    0     1210      2\n"
                          "     26    18    0     1826      3\n");
    dir.write("two.pos", "     2 two stars\n"
                         "      5     6    0      605      1\n"
                         "     20    15    0     1520      2\n");
    // No matching script, whatever the caller's environment names.
    const auto r = run_xov(dir, before + "rdis 1 grad\nrdis 2 grad\nrpof 1 star\nrpof 2 two\nposf\n" + lines, {"POS_MATCH="});
    const std::size_t at = r.output.find(kBanner);
    EXPECT_NE(at, std::string::npos) << r.output;
    return at == std::string::npos ? std::string() : r.output.substr(at);
}

// Success when the pieces appear in `text` in this order, none overlapping.
::testing::AssertionResult in_sequence(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& p : pieces) {
        const std::size_t k = text.find(p, at);
        if (k == std::string::npos) return ::testing::AssertionFailure() << "missing or out of order: [" << p << "]\nin:\n" << text;
        at = k + p.size();
    }
    return ::testing::AssertionSuccess();
}

// A word given list 1 (or the line shown), and what it prints in order.
struct Reach {
    const char* name;
    const char* lines;
    std::vector<std::string> want;
};

void PrintTo(const Reach& c, std::ostream* os) { *os << c.name; }

class ReachesItsRoutine : public ::testing::TestWithParam<Reach> {};

TEST_P(ReachesItsRoutine, WithList1) {
    const Reach& c = GetParam();
    const std::string out = run_posf(c.lines);
    std::vector<std::string> want = c.want;
    const std::string left = kPrompt + kInvalid;  // the end of input at " posf> "
    if (want.back().ends_with(kPrompt))
        want.back() += kInvalid;
    else if (!want.back().ends_with(left))
        want.push_back(left);
    EXPECT_TRUE(in_sequence(out, want));
    bool invalid = false;
    for (const std::string& w : c.want) invalid = invalid || w.find(kInvalidPosf) != std::string::npos;
    if (!invalid) {
        EXPECT_EQ(out.find(kInvalidPosf), std::string::npos) << out;
    }
}

// Words whose question meets the end of input show it and then the prompt.
std::string asks(const std::string& question) { return kPrompt + question + kPrompt + kInvalid; }

INSTANTIATE_TEST_SUITE_P(
    Words, ReachesItsRoutine,
    ::testing::Values(
        Reach{"t", "t 1\n", {kPrompt + kList1 + kPrompt}},
        Reach{"tp", "tp 1 4 12\n", {kPrompt + list1_as("     1    0       3    4      403\n     2    0      10   12     1210\n") + kPrompt}},
        // The word after the list is the file name; the warning rings the bell.
        Reach{"save", "save 1 out\n", {kPrompt + " \a\n  ++++ warning, SAOreg file has not been read +\n   Enter comment, <60 characters:\n (three stars"}},
        Reach{"edit", "edit 1\n", {kPrompt + "  ENTER editing code: a=add, x=delete,  c=change, t=type, r=rearrange, <cr> = end\n" + kPrompt + kInvalid}},
        Reach{"trim", "trim 1\n", {asks("  Enter pixel limits for I (dftl:    1   30): ")}},
        Reach{"trimx", "trimx 1\n", {asks("  Enter pixel limits for I (dftl:    1   30): ")}},
        // Without a hand-mark file "coo" writes the list's overlay and
        // "dcoo" does nothing.
        Reach{"coo", "coo 1\n", {kPrompt + kOverlay1 + "\n" + kPrompt}},
        Reach{"coo asked", "coo\n2\n",
              {kPrompt + "  ....Enter frame number...:  ... writing temp posfile to disk: xovtemp2.coo        \n" + kPrompt}},
        Reach{"dcoo", "dcoo 1\n", {kPrompt + kPrompt}},
        Reach{"scoo", "scoo 2\n",
              {kPrompt + " ... posfil written out as: saoimage2.reg       \n"
                         "  SAO image posfil display: BOX=original objects,\n"
                         "    add obj: CIRCLE(e); delete obj: CIRCLE(s) or d\n" + kPrompt}},
        Reach{"spos", "spos 1\n", {kPrompt + " ** saoimage1.reg        file does not exist\n" + kPrompt}},
        Reach{"scpf", "scpf 1\n", {asks("  Enter scaling constant [  1.0000] : ")}},
        Reach{"rfps", "rfps 1\n", {asks(" Enter pixel layers to be checked (max=3) [1]: ")}},
        Reach{"rot", "rot 1\n", {asks("  Enter rotation in deg (+ = counter-clockwise seen with (1,1) at lower left) [    0.00] : ")}},
        Reach{"tfpo", "tfpo 1 2\n", {asks("  Enter 2 ref. obj #s from fr.  1: ")}},
        Reach{"miri", "miri 1\nt 1\n", {kPrompt + kPrompt + list1_as(
                          "     1    0       3   17     1703\n"
                          "     2    0      10    9      910\n"
                          "     3    0      26    3      326\n")}},
        Reach{"mirj", "mirj 1\nt 1\n", {kPrompt + kPrompt + list1_as(
                          "     1    0      28    4      428\n"
                          "     2    0      21   12     1221\n"
                          "     3    0       5   18     1805\n")}},
        Reach{"tran", "tran 1\nt 1\n", {kPrompt + kPrompt + list1_as(
                          "     1    0       4    3      304\n"
                          "     2    0      12   10     1012\n"
                          "     3    0         18      26    *** Object out of bound ***\n")}},
        Reach{"r90", "r90 1\n\nt 1\n", {kPrompt + "  Enter original I,J dimension of image: " + kPrompt + list1_as(
                          "     1    0      17    3      317\n")}},
        Reach{"r90c", "r90c 1\n\nt 1\n", {kPrompt + "  Enter original I,J dimension of image: " + kPrompt + list1_as(
                          "     1    0          4      28    *** Object out of bound ***\n")}},
        Reach{"r180", "r180 1\nt 1\n", {kPrompt + kPrompt + list1_as(
                          "     1    0      28   17     1728\n"
                          "     2    0      21    9      921\n"
                          "     3    0       5    3      305\n")}},
        Reach{"frpo", "frpo 1\n", {asks("  Enter (FULL) position filename (deft:                     ): ")}},
        Reach{"frps", "frps 1\n", {asks("  Enter (FULL) position filename (deft:                     ): ")}},
        // The name offered is the one read last.
        Reach{"rpof", "rpof 1\n", {asks("  Enter input .pos file name [two.pos                     ]: ")}},
        Reach{"rpau", "rpau 1\n", {asks("  Enter input .phm file name [two.pos                     ]: ")}},
        Reach{"rrpa", "rrpa 1\n", {asks("  Enter input .phm file name [two.pos                     ]: ")}},
        Reach{"pfli", "pfli 1\n", {kPrompt + " Current Section#= 0  IJ bounds: lower     1     1 ; upper:    30    20\n"
                                             "  Enter lower I,J or ``auto' (for subsection limits)[    1    1]: " + kPrompt + kInvalid}},
        // The matching and cross-correlation words: in the table, and the
        // prompt comes again.
        Reach{"matp", "matp 1 2\n", {kPrompt}},
        Reach{"matc", "matc 1 2\n", {kPrompt}},
        Reach{"del", "del 1\nt 1\n",
              {kPrompt + "   ... 3 objects of list 1 set aside; \"rec\" brings them back\n" + kPrompt +
               "   CURRENT POSITION FILE FOR FRAME 1\n       0 objects -- three stars\n" + kPrompt}},
        Reach{"rec", "rec 1\n", {asks("  Enter NOB (number of objects) (df:    3): ")}},
        Reach{"merp", "merp 1\n", {"   0 groupings found --\n" + kPrompt + kInvalid}},
        Reach{"zapc", "zapc 1\n", {kPrompt + "  Sharp object rejection: criterion: RWD=  4.00 = (peak/adjacent pix)\n"}},
        Reach{"objn", "objn 1\n", {asks("  Enter I and J co-ordinate [    1    1]: ")}},
        Reach{"shif", "shif 1\n", {kPrompt + "  Enter integer shift of position file (default:    0    0)\n"}},
        Reach{"shtr", "shtr 1\n", {kPrompt + " *** no match made yet: no shift known, list not shifted ***\n" + kPrompt + kInvalid}},
        Reach{"comb", "comb 1 2\n", {asks("  Enter max radius of recognition (default:  0): ")}},
        Reach{"move", "move 1 2\nt 2\n", {kPrompt + kPrompt + "   CURRENT POSITION FILE FOR FRAME 2\n       3 objects -- three stars\n"}},
        Reach{"copy", "copy 1\n", {asks("  ....Enter SECOND frame number...: ")}},
        Reach{"icro", "icro 1 2\n", {kPrompt}},
        Reach{"rcro", "rcro 1 2\n", {kPrompt}},
        Reach{"pcro", "pcro 1 2\n", {kPrompt}},
        // Not words of the table: a capital letter, and a list number past
        // the guard.
        Reach{"T", "T 1\n", {kPrompt + kInvalidPosf + "\n" + kPrompt + kInvalid}},
        Reach{"t 9", "t 9\n", {kPrompt + kGuard + "\n" + kPrompt + kInvalid}}),
    [](const auto& info) { return xovtest::case_name(info.param.name); });

// A word given list 3, the answers that its questions take, and its
// refusal (empty: the word's routine is not asserted here).
struct Refuse {
    const char* name;
    const char* lines;
    std::string refusal;
};

void PrintTo(const Refuse& c, std::ostream* os) { *os << c.name; }

class RefusesList3 : public ::testing::TestWithParam<Refuse> {};

TEST_P(RefusesList3, AndKeepsBothLists) {
    const Refuse& c = GetParam();
    const std::string out = run_posf(std::string(c.lines) + "t 1\nt 2\n");
    std::vector<std::string> want;
    if (!c.refusal.empty()) want.push_back(kPrompt + c.refusal + "\n");
    want.push_back(kPrompt + kList1 + kPrompt + kList2 + kPrompt + kInvalid);
    EXPECT_TRUE(in_sequence(out, want));
    if (!c.refusal.empty()) {
        // Nothing between the refusal and the listings.
        EXPECT_TRUE(in_sequence(out, {kPrompt + c.refusal + "\n" + kPrompt + kList1}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, RefusesList3,
    ::testing::Values(Refuse{"t", "t 3\n", kNotAList}, Refuse{"tp", "tp 3\n", kNotAList},
                      Refuse{"save", "save 3 out\n", kNotAList},
                      Refuse{"edit", "edit 3\n", "   *** OBJECT FILE NUMBER MUST BE < ***"},
                      Refuse{"trim", "trim 3\n", kNotAListBare},
                      Refuse{"coo", "coo 3\ny\n", kScratch + kNoViewerList},
                      Refuse{"dcoo", "dcoo 3\ny\n", kScratch + kNoViewerList},
                      Refuse{"scoo", "scoo 3\ny\n", kScratch + kNoViewerList},
                      Refuse{"spos", "spos 3\ny\n", kScratch + "  no pos file allow for frame 3"},
                      Refuse{"scpf", "scpf 3\n", kNotAList}, Refuse{"rfps", "rfps 3\n", kNotAFrameList},
                      Refuse{"rot", "rot 3\n", kNotAList}, Refuse{"tfpo", "tfpo 3 1\n", kNotAList},
                      Refuse{"miri", "miri 3\n", kNotAFrameList}, Refuse{"mirj", "mirj 3\n", kNotAFrameList},
                      Refuse{"tran", "tran 3\n", kNotAFrameList}, Refuse{"r90", "r90 3\n", kNotAFrameList},
                      Refuse{"r90c", "r90c 3\n", kNotAFrameList}, Refuse{"r180", "r180 3\n", kNotAFrameList},
                      Refuse{"frpo", "frpo 3\n", kNotAListBare}, Refuse{"frps", "frps 3\n", kNotAListBare},
                      Refuse{"rpof", "rpof 3 star\n", kNotAListBare}, Refuse{"rpau", "rpau 3\n", kNotAListBare},
                      Refuse{"rrpa", "rrpa 3\n", kNotAListBare}, Refuse{"pfli", "pfli 3\n", kNotAList},
                      // The scratch question of a frame question may come.
                      Refuse{"matp", "matp 3 1\ny\n", ""}, Refuse{"matc", "matc 3 1\ny\n", ""},
                      Refuse{"del", "del 3\ny\n", kScratch + kNotAList},
                      Refuse{"rec", "rec 3\ny\n", kScratch + kNotAList},
                      Refuse{"merp", "merp 3\n", kNotAFrameList},
                      Refuse{"zapc", "zapc 3\n", "  *** Frame number must be <= 2  for Position File"},
                      Refuse{"objn", "objn 3 5 7\n", kNotAList},
                      Refuse{"shif", "shif 3 1 1\n", kNotAListBare}, Refuse{"shtr", "shtr 3\n", kNotAListBare},
                      Refuse{"comb", "comb 3\ny\n", kScratch + kNotAList},
                      Refuse{"comb given two", "comb 3 1\ny\n", kScratch + kNotAList},
                      Refuse{"move", "move 3 1\n", kNotAListBare}, Refuse{"copy", "copy 3 1\n", kNotAListBare},
                      Refuse{"icro", "icro 3 1\ny\n", ""}, Refuse{"rcro", "rcro 3 1\ny\n", ""},
                      Refuse{"pcro", "pcro 3 1\ny\n", ""}),
    [](const auto& info) { return xovtest::case_name(info.param.name); });

// The text of the page "pf" as the help prints it.
std::string pf_page() {
    const xov::HelpTopic* t = xov::find_help_topic("pf");
    EXPECT_NE(t, nullptr);
    std::string s;
    if (t != nullptr)
        xov::write_page(t->pages.at(0), [&s](std::string_view line) {
            s += line;
            s += '\n';
        });
    return s;
}

TEST(PosfWordsE2E, HelpShellLineLeavingAndHistory) {
    TempDir dir;
    const auto r = run_xov(dir,
                           "posf\n"
                           "help\n"
                           "\n"  // the keyword question: out
                           "%touch f\n"
                           "xov 9\n"  // leaves before the guard
                           "hist\n"
                           "posf\n"
                           "q\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string question = "  Enter keyword for list: pp,io,op,fi,ds,cc,ph,st,ms,pf,mf,pi,sp,si, <cr>=out: ";
    // A history line of the sub-level, without its command number.
    auto hist = [](const std::string& text) {
        std::string t = "posf : " + text;
        t.resize(60, ' ');
        return ":: " + t + "\n";
    };
    EXPECT_TRUE(in_sequence(r.output,
                            {"xov  1>> " + kBanner + "\n" + kPrompt + pf_page() + "\n" + question +
                                 // "%touch f" ran in the shell and nothing else of it: the prompt again.
                                 kPrompt + kPrompt + "\nxov  2>>   ///// List of previous (<= 41) commands ////\n",
                             hist("help"), hist("%touch f"), hist("xov 9"), ":: hist",
                             "xov  3>> " + kBanner + "\n" + kPrompt + "\nxov  4>>   ...Exit xov: "}));
    EXPECT_TRUE(dir.exists("f"));
    EXPECT_EQ(r.output.find(kGuard), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kInvalidPosf), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kInvalid), std::string::npos) << r.output;
}

TEST(PosfWordsE2E, BellBeforeThePromptAfterALongWord) {
    struct Case {
        const char* belltime;
        bool rings;
    } cases[] = {
        {"-9999", true},  // every word has taken long enough, whatever the clock shows
        {"9999", false},
    };
    for (const Case& c : cases) {
        const std::string out = run_posf("t 9\nq\nstop\n", "set ibelltime " + std::string(c.belltime) + "\n");
        const std::string bell = c.rings ? " \a\n" : "";
        EXPECT_TRUE(in_sequence(out, {kBanner + "\n" + bell + kPrompt + kGuard + "\n" + bell + kPrompt})) << c.belltime;
    }
}

}  // namespace

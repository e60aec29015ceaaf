// "help" and "phel" through the real program.
#include <gtest/gtest.h>

#include <filesystem>

#include <sstream>
#include <string>
#include <vector>

#include "display/helptv.h"
#include "interp/helppages.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::find_line;
using xovtest::run_xov;
using xovtest::TempDir;

const std::string kQuestion = "  Enter keyword for list: pp,io,op,fi,ds,cc,ph,st,ms,pf,mf,pi,sp,si, <cr>=out: ";
const std::string kPause = "  <Cr> to continue ..... ";

std::string text_of(const HelpPage& page) {
    std::string s;
    write_page(page, [&s](std::string_view line) {
        s += line;
        s += '\n';
    });
    return s;
}

std::string topic_list() {
    std::string s;
    for (std::string_view l : help_topic_list()) s += std::string(l) + "\n";
    return s;
}

const HelpTopic& topic(const char* code) {
    const HelpTopic* t = find_help_topic(code);
    EXPECT_NE(t, nullptr) << code;
    return *t;
}

TEST(HelpCommand, TopicListAndBlankAnswer) {
    TempDir dir;
    auto r = run_xov(dir, "help\n\nstop\n");
    EXPECT_EQ(r.status, 0);
    const int at = find_line(r.lines, "xov  1>>    LIST OF AVAILABLE COMMANDS BY TOPICS");
    ASSERT_GE(at, 0) << r.output;
    const std::vector<std::string> rest = {
        "    pp - overview of xov",
        "    io - I/O COMMANDS",
        "    op - OPERATION COMMANDS",
        "    fi - IMAGE COSMETIC FIXING COMMANDS",
        "    ds - INTERACTIVE DISPLAY (TV AND GRAPHICS) COMMANDS",
        "    cc - GRAPHICS CURSOR COMMANDS",
        "    st - STATISTICS COMMANDS",
        "    ph - PHOTOMETRY COMMANDS",
        "    ms - MISCELLANEOUS COMMANDS",
        "    pf - OBJECT POSITION FILE MANIPULATION SUBSECTION",
        "    mf - MULTIPLE FILE OPERATOR SUBSECTION",
        "    pi - TQS pipeline commands",
        "    sp - spectral data commands",
        "    si - SIMULATION OF IMAGING DATA",
        "",
        kQuestion,
    };
    ASSERT_GT(r.lines.size(), static_cast<std::size_t>(at) + rest.size() + 1);
    for (std::size_t k = 0; k < rest.size(); ++k) EXPECT_EQ(r.lines[static_cast<std::size_t>(at) + 1 + k], rest[k]) << k;
    // The blank answer returns to the command prompt.
    EXPECT_EQ(r.lines[static_cast<std::size_t>(at) + 1 + rest.size()].rfind("xov  2>> ", 0), 0u);
}

struct SessionCase {
    const char* name;
    const char* script;
    std::string (*expect)();  // the output from the first prompt to the second
};

std::string photometry() {
    const HelpTopic& ph = topic("ph");
    return "xov  1>> " + text_of(ph.pages[0]) + kPause + text_of(ph.pages[1]) + "\n" + kQuestion + "\nxov  2>> ";
}

std::string unknown_then_io() {
    return "xov  1>> " + topic_list() + "\n" + kQuestion + "\n" + kQuestion + text_of(topic("io").pages[0]) + "\n" +
           kQuestion + "\nxov  2>> ";
}

std::string display_then_q() {
    const HelpTopic& ds = topic("ds");
    std::ostringstream tv;
    helptv(tv);
    return "xov  1>> " + text_of(ds.pages[0]) + kPause + tv.str() + "\n" + kQuestion + "\nxov  2>> ";
}

std::string cursor_page() {
    return "xov  1>> " + text_of(topic("cc").pages[0]) + "\n" + kQuestion + "\nxov  2>> ";
}

class HelpSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(HelpSession, PagesPausesAndQuestions) {
    TempDir dir;
    auto r = run_xov(dir, GetParam().script);
    EXPECT_EQ(r.status, 0);
    const std::string want = GetParam().expect();
    EXPECT_NE(r.output.find(want), std::string::npos) << "want:\n" << want << "\ngot:\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpSession,
    ::testing::Values(SessionCase{"PhotometryPagesWithPause", "help ph\n\n\nstop\n", photometry},
                      SessionCase{"UnknownKeywordAsksAgain", "help\nzz\nio\n\nstop\n", unknown_then_io},
                      SessionCase{"DisplayTopicEndsWithTheViewerHelp", "help ds\n\nq\nstop\n", display_then_q},
                      SessionCase{"CursorTopic", "help cc\n\nstop\n", cursor_page}),
    [](const auto& info) { return std::string(info.param.name); });

// The operation lines promise what the commands do: "medp" takes 3 to
// kf-2 frames (exactly 3 with the 5 frames of the full size, where 4 are
// asked again), and "isht" is "shtr" rounded to whole pixels.
TEST(HelpCommand, OperationLinesSayWhatTheCommandsDo) {
    TempDir dir;
    auto r = run_xov(dir, "help op\n\n\nmedp \"1 2 3 4\" 4\n");
    EXPECT_EQ(r.status, 0);
    for (const char* line : {"   medp  <S> <F> - pixel by pixel median of 3 to kf-2 frames into F",
                             "   ishtr <F>     - as shtr, the shift rounded to whole pixels"})
        EXPECT_GE(find_line(r.lines, line), 0) << line << "\n" << r.output;
    EXPECT_GE(find_line(r.lines, "  Maximum # of frames allowed in core directory:  4 +1"), 0) << r.output;
    const std::string ask = "   Enter frame numbers for medium filtering: min 3, max  3 mfo format,";
    int asked = 0;
    for (const std::string& l : r.lines) asked += l == ask;
    EXPECT_EQ(asked, 1) << "the 4 frames given are refused and asked again\n" << r.output;
}

TEST(HelpCommand, EndOfInputAtThePauseReturnsToThePrompt) {
    TempDir dir;
    auto r = run_xov(dir, "help op\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find(text_of(topic("op").pages[0]) + kPause), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(text_of(topic("op").pages[1])), std::string::npos);
    EXPECT_EQ(r.output.find(kQuestion), std::string::npos);
}

std::string manual() {
    std::string s;
    for (const HelpPage& p : manual_pages()) s += text_of(p);
    return s;
}

// In a folder it may not write, "phel" says so and never that the manual
// was written.
TEST(PhelCommand, AFolderThatCannotBeWrittenGetsNoWrittenLine) {
    TempDir dir;
    run_xov(dir, "stop\n");
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    auto r = xovtest::run_xov_unprivileged(dir, "phel\nstop\n");
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.find("Menu written"), std::string::npos) << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, "   +++ FATAL open error, NO file written  +++"), 0) << r.output;
    EXPECT_FALSE(dir.exists("xovmenu.doc"));
}

TEST(PhelCommand, WritesTheManualAndMovesAnOlderOneAside) {
    TempDir dir;
    auto r = run_xov(dir, "phel\nphel\nstop\n");
    EXPECT_EQ(r.status, 0);
    // The line that says the file is written follows the writing.
    const int first = find_line(r.lines, "xov  1>>    +++ Menu written to file xovmenu.doc +++ ");
    const int second = find_line(r.lines, "xov  2>>  +++ file already exists, original moved to xovmenu.doc.B");
    ASSERT_GE(first, 0) << r.output;
    ASSERT_GT(second, first) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(second) + 1], "   +++ Menu written to file xovmenu.doc +++ ");
    ASSERT_TRUE(dir.exists("xovmenu.doc"));
    ASSERT_TRUE(dir.exists("xovmenu.doc.B"));
    EXPECT_FALSE(dir.exists("xovmenu.doc.BB"));
    const std::string doc = dir.read("xovmenu.doc");
    EXPECT_EQ(doc, manual());
    EXPECT_EQ(dir.read("xovmenu.doc.B"), doc);
    // The order of the file: pp (with the topic list as its third page),
    // io, op, fi, st, ph, ms, pf, mf, the first display page, the cursor
    // page, the viewer-display help and si; not pi or sp.
    const std::vector<std::string> order = {"     //// Xovarium, APR 1990 ////",
                                            "   LIST OF AVAILABLE COMMANDS BY TOPICS",
                                            " INPUT/OUTPUT",
                                            " PICTURE OPERATIONS",
                                            "  IMAGE COSMETIC FIXING COMMANDS:",
                                            " STATISTIC COMMANDS:",
                                            " PHOTOMETRY COMMANDS",
                                            " MISCELLANEOUS COMMANDS",
                                            " POSITION FILE (PF) MANIPULATION COMMANDS:",
                                            " MULTIPLE FILE COMMANDS:",
                                            " DISPLAY COMMANDS (system dependent, Tek compatible terminal assumed)",
                                            "  sdis/cplt CURSOR COMMANDS:",
                                            "     --- SUNview DISPLAY MONITOR COMMAND: ---",
                                            "  SIMULATION COMMANDS: Simulate CCD direct imaging,"};
    std::size_t pos = 0;
    for (const auto& heading : order) {
        const std::size_t at = doc.find("\n" + heading + "\n", pos);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GE(at, pos) << heading;
        pos = at + 1;
    }
    EXPECT_EQ(doc.find(" TQS MEF File Pipeline Commands:"), std::string::npos);
    EXPECT_EQ(doc.find("  Spectral Data Inspection Commands:"), std::string::npos);
    EXPECT_EQ(doc.find(kPause), std::string::npos);
}

}  // namespace

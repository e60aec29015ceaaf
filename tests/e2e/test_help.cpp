// "help" and "phel" through the real program.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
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
    XOV_SKIP_UNLESS_UNPRIVILEGED_RUNS();
    TempDir dir;
    run_xov(dir, "stop\n");
    auto r = xovtest::run_xov_in_read_only_folder(dir, "phel\nstop\n");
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
    // page, the viewer-display help, pi, sp and si: every page of the help.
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
                                            " TQS MEF File Pipeline Commands:",
                                            "  Spectral Data Inspection Commands:",
                                            "  SIMULATION COMMANDS: Simulate CCD direct imaging,"};
    std::size_t pos = 0;
    for (const auto& heading : order) {
        const std::size_t at = doc.find("\n" + heading + "\n", pos);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GE(at, pos) << heading;
        pos = at + 1;
    }
    EXPECT_EQ(doc.find(kPause), std::string::npos);
}

// Where a word of the manual is typed: at the command prompt, in "posf" or
// in "mfo"; the cursor keys are no words.
enum class Level { main, posf, mfo, keys };

struct ListedWord {
    Level level;
    std::string word;
    bool marked;       // its line says it is not available here
    std::string line;  // the manual's line
};

// The words of a manual line's first group: "a/b" stands for a and b, a
// short second part taking the place of the first one's ending ("rple/ge"
// is rple and rpge, "mac1/2" mac1 and mac2) or of its beginning ("g/uran":
// gran and uran); "a,b" and "a or b" list words.
std::vector<std::string> group_words(const std::string& group) {
    std::vector<std::string> out;
    std::string g = group;
    for (std::size_t at; (at = g.find(" or ")) != std::string::npos;) g.replace(at, 4, ",");
    std::stringstream ss(g);
    for (std::string item; std::getline(ss, item, ',');) {
        std::vector<std::string> parts;
        std::stringstream ps(item);
        for (std::string p; std::getline(ps, p, '/');) parts.push_back(p);
        const std::string& a = parts.front();
        for (std::size_t k = 1; k < parts.size(); ++k) {
            const std::string& b = parts[k];
            if (b.size() == a.size() || b[0] == a[0]) {
                out.push_back(b);
            } else if (b.size() < a.size()) {
                out.push_back(a.substr(0, a.size() - b.size()) + b);
            } else {
                // "g/uran": the first part is the beginning of a word.
                out.push_back(a + b.substr(a.size()));
                out.push_back(b);
                continue;
            }
            if (k == 1) out.push_back(a);
        }
        if (parts.size() == 1) out.push_back(a);
    }
    return out;
}

// Every word that a usage line of the manual names, with its level.
std::vector<ListedWord> listed_words(const std::string& doc) {
    static const std::regex usage(R"(^ {2,3}([^ ]+(?: or [^ ]+)?)(?: .*?)?(?: - | -- )(.*)$)");
    std::vector<ListedWord> words;
    bool started = false;
    Level level = Level::keys;
    for (const std::string& l : xovtest::split_lines(doc)) {
        // Headings set the level of the lines below them.
        if (l == " INPUT/OUTPUT") started = true;
        if (!started) continue;
        if (l == " POSITION FILE (PF) MANIPULATION COMMANDS:")
            level = Level::posf;
        else if (l == " MULTIPLE FILE COMMANDS:")
            level = Level::mfo;
        else if (l == "  sdis/cplt CURSOR COMMANDS:" || l.rfind("  CANVAS keybroad function", 0) == 0)
            level = Level::keys;
        else if (!l.empty() && l[0] == ' ' && l.find_first_not_of(' ') <= 5 && l.find(" - ") == std::string::npos &&
                 l.find(" -- ") == std::string::npos &&
                 (l.find("COMMAND") != std::string::npos || l.find("Commands") != std::string::npos ||
                  l.find("OPERATIONS") != std::string::npos || l == " INPUT/OUTPUT"))
            level = Level::main;
        std::smatch m;
        if (level == Level::keys || !std::regex_match(l, m, usage)) continue;
        // Lines of the position-list page marked (xov>>) are words of the
        // command prompt.
        const Level at = level == Level::posf && l.find("(xov>>)") != std::string::npos ? Level::main : level;
        for (const std::string& w : group_words(m[1]))
            words.push_back({at, w, l.find("not available here") != std::string::npos, l});
    }
    return words;
}

// What is typed for a word: the reader's own forms take their number or text.
std::string typed(const std::string& w) {
    if (w == "!n") return "!1";
    if (w == "-i") return "-1";
    if (w == "%") return "% true";
    if (w == "#") return "# a comment";
    return w;
}

// Every word that the manual lists (with the pi and sp pages, which the
// manual now holds) either runs at its prompt or its line says that it is
// not available here, and a word so marked is indeed refused.  Each word is
// typed alone, its questions ended by the end of the input.
TEST(PhelCommand, EveryListedWordRunsOrIsMarked) {
    TempDir dir;
    run_xov(dir, "phel\nstop\n");
    ASSERT_TRUE(dir.exists("xovmenu.doc"));
    const auto words = listed_words(dir.read("xovmenu.doc"));
    // The parse found the pages: main, posf and mfo words, the pipeline's.
    int n[3] = {};
    for (const ListedWord& w : words) ++n[static_cast<int>(w.level)];
    EXPECT_GT(n[0], 150);
    EXPECT_GT(n[1], 30);
    EXPECT_GT(n[2], 20);
    for (const char* w : {"pipe", "pmk2", "xspx", "nass", "ds", "dscmap", "gran", "uran", "rpge", "mac2", "ftrs", "scon",
                          "comm", "stop", "quit", "cwin", "-i"}) {
        bool found = false;
        for (const ListedWord& l : words) found = found || l.word == w;
        EXPECT_TRUE(found) << w;
    }

    // Each word in a run of its own, four runs at a time.
    std::vector<char> refused(words.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next++) < words.size();) {
            const ListedWord& w = words[k];
            TempDir run;
            std::string script, refusal;
            switch (w.level) {
                case Level::main:
                    script = typed(w.word) + "\n";
                    refusal = "xov  1>>  **** Invalid command ****";
                    break;
                case Level::posf:
                    script = "posf\n" + w.word + "\n";
                    refusal = "#### Invalid posf command ####";
                    break;
                default:
                    script = "mfo\n" + w.word + "\n";
                    refusal = " **** Invalid mfo>> command ";
                    break;
            }
            const auto r = run_xov(run, script);
            for (const std::string& l : r.lines) refused[k] = refused[k] || l.find(refusal) != std::string::npos;
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) workers.emplace_back(work);
    for (std::thread& t : workers) t.join();
    for (std::size_t k = 0; k < words.size(); ++k)
        EXPECT_EQ(refused[k] != 0, words[k].marked)
            << words[k].word << (words[k].marked ? " marked but runs" : " is refused") << "\n" << words[k].line;
}

}  // namespace

// The help: the topic list, the topic pages with their pause, the keyword
// question, the manual file, and the manual's coverage of every command word.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "display/helptv.h"
#include "interp/cmdtable.h"
#include "interp/help.h"
#include "interp/helppages.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::split_lines;
using xovtest::TempDir;

// The exact prompt help prints after a blank line, with no newline after it; the tests count its
// occurrences to learn how many times the keyword question was asked.
const std::string kQuestion = "  Enter keyword for list: pp,io,op,fi,ds,cc,ph,st,ms,pf,mf,pi,sp,si, <cr>=out: ";
// The prompt between pages of a multi-page topic; finding it absent from the output or from the
// manual file shows that no pause happened.
const std::string kPause = "  <Cr> to continue ..... ";

// Shown for a blank topic and as the last page of "pp"; it is compared line for line, so the
// leading blanks of each entry must stay as they are.
const std::vector<std::string> kTopicList = {
    "   LIST OF AVAILABLE COMMANDS BY TOPICS",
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
};

// Collects a page's lines through write_page with a newline after each one, so the result can be
// compared directly with the console output and with the manual file.
std::string text_of(const HelpPage& page) {
    std::string s;
    write_page(page, [&s](std::string_view line) {
        s += line;
        s += '\n';
    });
    return s;
}

// A newline follows every line, including the last; {"a", "b"} gives "a\nb\n".
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Runs help at the terminal with the given answers; gives the output and
// the first line left unread (or "<eof>").
std::string run_terminal(std::string_view topic, const std::string& answers, std::string* unread = nullptr) {
    // The answers become the console input, and everything help writes is kept for comparison.
    ConsoleCapture cap(answers);
    // help is expected to report true whether the answers end it normally or run out.
    EXPECT_TRUE(help("TT", topic));
    // One more line is read after help returns, which shows how many answer lines help consumed.
    // Trailing blanks are cut first; for an all-blank line, find_last_not_of gives npos, npos + 1
    // wraps to 0, and the result is "".
    if (unread) {
        std::string line;
        *unread = read_raw(line, 80) == ReadStatus::ok ? line.substr(0, line.find_last_not_of(' ') + 1) : "<eof>";
    }
    return cap.output();
}

TEST(Help, BlankTopicShowsTheTopicListAndAsksForAKeyword) {
    std::string unread;
    const std::string out = run_terminal("", "\nnext\n", &unread);
    // The extra "\n" is the empty line between the topic list and the question.
    EXPECT_EQ(out, joined(kTopicList) + "\n" + kQuestion);
    EXPECT_EQ(unread, "next");  // a blank answer returns at once
}

// A topic made only of blanks must behave exactly like an empty one.
TEST(Help, TopicOfBlanksCountsAsBlank) {
    EXPECT_EQ(run_terminal("      ", "\n"), joined(kTopicList) + "\n" + kQuestion);
}

// One row per topic; the topic may be longer than two letters ("photometry"), because only its
// first two characters pick the topic.
struct TopicCase {
    const char* topic;     // as typed after "help"
    int pages;             // pages shown
    const char* heading;   // second line of the first page
    const char* after;     // first line after the pause (multi-page topics)
};

class TopicPages : public ::testing::TestWithParam<TopicCase> {};

// Builds the expected output from the page table itself, so the test checks the order of pages,
// the pause and the question rather than the page texts.
TEST_P(TopicPages, FirstPageThenPauseThenTheRestThenTheQuestion) {
    const TopicCase& c = GetParam();
    // "photometry" becomes "ph", the same two-letter code that help looks up.
    const std::string code = std::string(c.topic).substr(0, 2);
    const HelpTopic* topic = find_help_topic(code);
    ASSERT_NE(topic, nullptr);
    // The page count is checked first, so a table with a different number of pages stops the case
    // before the output is compared.
    ASSERT_EQ(static_cast<int>(topic->pages.size()), c.pages);

    std::string unread;
    // On a multi-page topic, the first blank line answers the pause and the second answers the
    // question, leaving "rest"; on a one-page topic, the first blank answers the question and the
    // empty second line is left unread.
    const std::string out = run_terminal(c.topic, "\n\nrest\n", &unread);
    const auto lines = split_lines(out);
    ASSERT_GE(lines.size(), 2u);
    // Every first page opens with an empty line, with the heading on the line after it.
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], c.heading);

    // Only one pause is expected, after the first page; later pages follow each other directly, so
    // "pp" shows page 1, the pause, then pages 2 and 3.
    std::string expect = text_of(topic->pages[0]);
    if (c.pages > 1) {
        expect += kPause;
        for (std::size_t k = 1; k < topic->pages.size(); ++k) expect += text_of(topic->pages[k]);
        // The pause prompt ends without a newline, so the first line of the second page starts
        // right after it; that line is checked together with its newline.
        const std::size_t at = out.find(kPause);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(out.substr(at + kPause.size(), std::string(c.after).size() + 1), std::string(c.after) + "\n");
        EXPECT_EQ(unread, "rest");  // the pause read one line, the question the other
    } else {
        // A one-page topic never pauses.
        EXPECT_EQ(out.find(kPause), std::string::npos);
        EXPECT_EQ(unread, "");  // the question read only the first line
    }
    EXPECT_EQ(out, expect + "\n" + kQuestion);
}

// Rows whose "after" is "" are one-page topics, for which that field is not read.
INSTANTIATE_TEST_SUITE_P(
    EveryTopic, TopicPages,
    ::testing::Values(TopicCase{"pp", 3, "     //// Xovarium, APR 1990 ////", "   DIRECTORY: every picture read or written is entered in the xov"},
                      TopicCase{"io", 1, " INPUT/OUTPUT", ""},
                      TopicCase{"op", 2, " PICTURE OPERATIONS", "   trans <F>     - transform position file F by the fit of ftra"},
                      TopicCase{"fi", 2, "  IMAGE COSMETIC FIXING COMMANDS:", "   nega  <F> <I> <B> - count pixels less than limit I"},
                      TopicCase{"st", 1, " STATISTIC COMMANDS:", ""},
                      TopicCase{"photometry", 2, " PHOTOMETRY COMMANDS", "   apph  <F> <N> <S> - as xovh, partial pixel photometry"},
                      TopicCase{"ms", 1, " MISCELLANEOUS COMMANDS", ""},
                      TopicCase{"pf", 1, " POSITION FILE (PF) MANIPULATION COMMANDS:", ""},
                      TopicCase{"mf", 2, " MULTIPLE FILE COMMANDS:", "   scbr  <list>  - scale bad rows"},
                      TopicCase{"ds", 2, " DISPLAY COMMANDS (system dependent, Tek compatible terminal assumed)",
                                "     --- SUNview DISPLAY MONITOR COMMAND: ---"},
                      TopicCase{"cc", 1, "  sdis/cplt CURSOR COMMANDS:", ""},
                      TopicCase{"si", 1, "  SIMULATION COMMANDS: Simulate CCD direct imaging,", ""},
                      TopicCase{"pi", 1, " TQS MEF File Pipeline Commands:", ""},
                      TopicCase{"sp", 1, "  Spectral Data Inspection Commands:", ""}),
    [](const auto& info) { return xovtest::case_name(info.param.topic); });

// The answers "\n\n" cover the single pause and the question; the third page of "pp" is the topic
// list, so the output ends with the list, a blank line and the question.
TEST(Help, OverviewEndsWithTheTopicListAsItsThirdPage) {
    const std::string out = run_terminal("pp", "\n\n");
    const std::string tail = joined(kTopicList) + "\n" + kQuestion;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(Help, PhotometryFirstPageUpToThePause) {
    const std::string out = run_terminal("ph", "\n\n");
    // Only the text before the pause prompt is examined, so the last line found is the last line
    // of the first page.
    const std::string first = out.substr(0, out.find(kPause));
    const auto lines = split_lines(first);
    // The page starts with an empty line and the heading, so lines[0] is "" and lines[1] is the
    // heading.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], " PHOTOMETRY COMMANDS");
    EXPECT_EQ(lines.back(), "   xovh  <F> <N> <S> - crowded field photometry with classification");
    // The second page holds the quoted lines of the surface photometry,
    // "ssph" saying which frame it takes over.
    const std::string second = out.substr(out.find(kPause));
    // Each line is searched for between newlines, so only a whole matching line counts.
    EXPECT_NE(second.find("\n   sphot <F> - surface photometry of an object (circular apt).\n"), std::string::npos);
    EXPECT_NE(second.find("\n   ssph  <F> - sectional surface photometry of an object (overwrites frame kf-1)\n"),
              std::string::npos);
    EXPECT_NE(second.find("\n   isop  <F> - isophotal surface photometry.\n"), std::string::npos);
}

// Each row is one run of help: "name" becomes the test name, and "input" holds the answer lines in
// order.
struct AnswerCase {
    const char* name;
    const char* topic;
    const char* input;
    const char* expect_unread;  // "<eof>" when everything was read
    int questions;              // keyword questions asked
    const char* shown;          // a heading that must be shown ("" none)
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, KeywordQuestion) {
    const AnswerCase& c = GetParam();
    std::string unread;
    const std::string out = run_terminal(c.topic, c.input, &unread);
    int n = 0;
    // Each search restarts one character past the last find, so every question is counted once.
    for (std::size_t at = out.find(kQuestion); at != std::string::npos; at = out.find(kQuestion, at + 1)) ++n;
    EXPECT_EQ(n, c.questions) << out;
    EXPECT_EQ(unread, c.expect_unread);
    // An empty "shown" skips the check; otherwise the heading must stand on a line of its own.
    if (*c.shown) {
        EXPECT_NE(out.find(std::string("\n") + c.shown + "\n"), std::string::npos) << out;
    }
}

// In "QWithMoreLettersIsNotQ", "qz" is not taken as q: it is an unknown code, so the question is
// asked again and the blank line then ends help. In "EndOfInputAtThePause", input runs out at the
// first pause of "op", so the question is never asked. In "TwoTopicsInARow", the one page of "st"
// is followed by the question, the answer "cc" shows its page, and the question comes again.
INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(
        AnswerCase{"BlankAnswerReturns", "", "\nmore\n", "more", 1, ""},
        AnswerCase{"QReturns", "", "q\nmore\n", "more", 1, ""},
        AnswerCase{"QWithMoreLettersIsNotQ", "", "qz\n\nmore\n", "more", 2, ""},
        AnswerCase{"UnknownCodeAsksAgain", "", "zz\n\nmore\n", "more", 2, ""},
        AnswerCase{"UpperCaseIsUnknown", "", "PH\n\nmore\n", "more", 2, ""},
        AnswerCase{"KnownCodeThenAsksAgain", "", "io\n\nmore\n", "more", 2, " INPUT/OUTPUT"},
        AnswerCase{"OnlyTheFirstTwoLettersCount", "", "stats\n\nmore\n", "more", 2, " STATISTIC COMMANDS:"},
        AnswerCase{"EndOfInputAtTheQuestion", "", "", "<eof>", 1, ""},
        AnswerCase{"EndOfInputAtThePause", "op", "", "<eof>", 0, " PICTURE OPERATIONS"},
        AnswerCase{"UnknownTopicGoesToTheQuestion", "zz", "\nmore\n", "more", 1, ""},
        AnswerCase{"TopicQEndsAtOnce", "q", "more\n", "more", 0, ""},
        AnswerCase{"TwoTopicsInARow", "st", "cc\n\nmore\n", "more", 2, "  sdis/cplt CURSOR COMMANDS:"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown keyword writes nothing but a line break before the question is asked again.
TEST(Help, UnknownKeywordPrintsNothingBeforeTheNextQuestion) {
    const std::string out = run_terminal("", "zz\n\n");
    EXPECT_EQ(out, joined(kTopicList) + "\n" + kQuestion + "\n" + kQuestion);
}

TEST(Help, CursorPageKeysInTheirOrder) {
    const HelpTopic* cc = find_help_topic("cc");
    ASSERT_NE(cc, nullptr);
    ASSERT_EQ(cc->pages.size(), 1u);
    const auto lines = split_lines(text_of(cc->pages[0]));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "  sdis/cplt CURSOR COMMANDS:");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "  h -- home (return to xov)");
    // The key of every line; the zoom pairs take two letters and "l + r"
    // a second line.
    std::vector<std::string> keys;
    // Starts at the first key line, which is the "h" line found at index 3.
    for (std::size_t k = 3; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        // A line starting with eleven blanks continues the line before it and is recorded as
        // "(more)".
        if (l.rfind("           ", 0) == 0) {
            keys.push_back("(more)");
            continue;
        }
        // The key is the text from column 2 up to " --"; "  h -- home" gives "h", and "  l + r --
        // ..." gives "l + r".
        keys.push_back(l.substr(2, l.find(" --") - 2));
    }
    const std::vector<std::string> expect = {"h", "?", "s", "c",     "e",      "n", "N", "m", "M", "f",
                                             "l + r", "(more)", "z + v", "u", "y", "b", "a", "d", "x",
                                             "p", "+", "*", "w", "t", "k"};
    EXPECT_EQ(keys, expect);
}

// The command words of the two levels that the command table reaches as
// whole levels: the display level and the section level.
const char* const kDisplayWords[] = {"ds",   "dsd",  "dsl",  "dds",  "ddsl", "sao",  "saod", "saol", "dsut", "e",
                                     "x",    "rdap", "rdhf", "cpap", "cpat", "coo",  "scoo", "scor", "scon", "spos",
                                     "rdma", "dcoo", "clea", "dssp", "dssl", "dsob", "lcob", "ppc2"};
// These words, like the display words, are checked for coverage alongside the rows of the command
// table.
const char* const kSectionWords[] = {"rd8k", "setm", "scpo", "sect", "mkba"};

// The words of the whole manual.  A word written "a/b" stands for a and b
// and for the shortened forms ("rple/ge" is rple and rpge, "g/uran" is
// gran and uran, "mac1/2" is mac1 and mac2).
std::set<std::string> manual_words() {
    // The text of every page of every topic is joined, so a word counts as documented wherever it
    // appears.
    std::string all;
    for (const HelpTopic& t : help_topics())
        for (const HelpPage& p : t.pages) all += text_of(p);
    std::set<std::string> words;
    std::string tok;
    // Trailing dots are cut ("rdis." becomes "rdis"), and the token is split at '/'. Each part is
    // added, and every later part b is then combined with the first part a. "rple/ge": b is
    // shorter, so the first 4-2 letters of a, "rp", plus "ge" gives "rpge". "g/uran": a is
    // shorter, so "g" plus "uran" from its second letter gives "gran". Parts of equal length add
    // only themselves.
    auto flush = [&] {
        while (!tok.empty() && tok.back() == '.') tok.pop_back();
        if (tok.empty()) return;
        std::vector<std::string> parts;
        std::size_t start = 0;
        // The loop runs up to and including tok.size(), so the text after the last '/' becomes a
        // part as well.
        for (std::size_t k = 0; k <= tok.size(); ++k)
            if (k == tok.size() || tok[k] == '/') {
                parts.push_back(tok.substr(start, k - start));
                start = k + 1;
            }
        for (const auto& p : parts)
            if (!p.empty()) words.insert(p);
        // parts always holds at least one element, because the split pushes once at the end.
        const std::string& a = parts.front();
        for (std::size_t k = 1; k < parts.size(); ++k) {
            const std::string& b = parts[k];
            if (b.empty() || a.empty()) continue;
            if (b.size() < a.size()) words.insert(a.substr(0, a.size() - b.size()) + b);
            if (a.size() < b.size()) words.insert(a + b.substr(a.size()));
        }
        tok.clear();
    };
    // Only these characters end a token; '-', '<', '>' and digits stay inside it.
    for (char ch : all) {
        if (ch == ' ' || ch == '\n' || ch == ',' || ch == '(' || ch == ')' || ch == ':' || ch == ';' || ch == '"' ||
            ch == '=')
            flush();
        else
            tok += ch;
    }
    // Flushes the last token in case the text does not end with a separator.
    flush();
    return words;
}

// A word of four letters matches any longer word that begins with it (only
// four letters count); a shorter word only itself.
bool documented(const std::set<std::string>& words, const std::string& w) {
    // Below four letters only an exact match counts, so "sum" is not covered by "sumx".
    if (w.size() < 4) return words.count(w) > 0;
    // Otherwise the whole word must begin some manual word; "rdis" is covered by "rdisk".
    for (const auto& m : words)
        if (m.rfind(w, 0) == 0) return true;
    return false;
}

TEST(Help, EveryCommandWordIsOnSomePage) {
    const auto words = manual_words();
    std::vector<std::string> missing;
    // Every word of every table row is checked, then the two level lists, then "stop", "quit" and
    // "quco".
    for (const CmdRow& row : cmdtable())
        for (std::string_view w : row.words)
            if (!documented(words, std::string(w))) missing.push_back(std::string(w));
    for (const char* w : kDisplayWords)
        if (!documented(words, w)) missing.push_back(w);
    for (const char* w : kSectionWords)
        if (!documented(words, w)) missing.push_back(w);
    for (const char* w : {"stop", "quit", "quco"})
        if (!documented(words, w)) missing.push_back(w);
    // All the missing words are printed together, so one run shows every gap.
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST(Help, ShortWordsAreNotTakenForPrefixes) {
    // "sum" must not count as documented through "sumx", nor "dir" through
    // "dirp": guards the coverage test above.
    const std::set<std::string> words = {"sumx", "dirp"};
    EXPECT_FALSE(documented(words, "sum"));
    EXPECT_FALSE(documented(words, "dir"));
    EXPECT_TRUE(documented(words, "dirp"));
    EXPECT_TRUE(documented({"rdisk"}, "rdis"));
}

// A topic code and a piece of text that must appear somewhere in that topic's pages.
struct Oddity {
    const char* topic;
    const char* text;
};

class OldText : public ::testing::TestWithParam<Oddity> {};

// The manual keeps the words and figures of its older text.
TEST_P(OldText, IsPrintedUnchanged) {
    const HelpTopic* t = find_help_topic(GetParam().topic);
    ASSERT_NE(t, nullptr);
    std::string all;
    for (const HelpPage& p : t->pages) all += text_of(p);
    // Most texts carry a blank on each side, so they match a whole word and not the inside of a
    // longer one.
    EXPECT_NE(all.find(GetParam().text), std::string::npos) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Manual, OldText,
    ::testing::Values(Oddity{"io", " wpic "}, Oddity{"io", " rdao/rfig "}, Oddity{"io", " wdao/wfig "},
                      Oddity{"io", " rffd "}, Oddity{"io", " blck "}, Oddity{"io", " print "},
                      Oddity{"op", " cmap "}, Oddity{"op", " trans "}, Oddity{"ph", " cc1 "},
                      Oddity{"pi", " pmk2 "}, Oddity{"pi", " pmk3 "}, Oddity{"ms", " rqsl "},
                      Oddity{"ms", " wqsl "}, Oddity{"ms", " corh "}, Oddity{"ms", " snak "},
                      Oddity{"ms", " dsin "}, Oddity{"ms", " ur1 "}, Oddity{"ms", " ur2 "},
                      Oddity{"ms", " shear "}, Oddity{"ms", " sfuz "}, Oddity{"ms", " wvcm "},
                      Oddity{"mf", " rfit "}, Oddity{"mf", " wfit "}, Oddity{"mf", " wsum "},
                      Oddity{"mf", "   comm  <list>  - change directory comments"}, Oddity{"mf", "2 5 8-11 18"}, Oddity{"pp", "530 x 530"},
                      Oddity{"pp", "9 frames"}, Oddity{"pp", ".sph"}, Oddity{"pp", "xovdir.dat"},
                      Oddity{"pp", "CTRL<d>"}, Oddity{"pp", "phelp"},
                      Oddity{"pp", "   format:     NAME <F1> <F2> <Optional inputs>"}),
    [](const auto& info) {
        // The name is built from the topic and the text trimmed of its outer blanks; {"io", " wpic
        // "} gives case_name("io_wpic").
        std::string text = info.param.text;
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return xovtest::case_name(std::string(info.param.topic) + "_" + text);
    });

// The pages written here fit a terminal of 80 columns (the viewer-display
// page is given as it stands).
TEST(Help, PagesFitTheTerminal) {
    for (const HelpTopic& t : help_topics()) {
        for (const HelpPage& p : t.pages) {
            // Pages that have a writer are not measured.
            if (p.writer) continue;
            for (const auto& l : split_lines(text_of(p))) EXPECT_LE(l.size(), 80u) << t.code << ": " << l;
        }
    }
}

using xovtest::InTempDir;

// The manual in its order: pp (three pages), io, op, fi, st, ph, ms, pf,
// mf, the first ds page, cc, the viewer-display help, pi, sp, si.
std::string expected_manual() {
    std::string s;
    for (const char* code : {"pp", "io", "op", "fi", "st", "ph", "ms", "pf", "mf"})
        for (const HelpPage& p : find_help_topic(code)->pages) s += text_of(p);
    // Only the first "ds" page is added; the viewer-display help written by helptv follows the
    // cursor page in its place.
    s += text_of(find_help_topic("ds")->pages[0]);
    s += text_of(find_help_topic("cc")->pages[0]);
    std::ostringstream tv;
    helptv(tv);
    s += tv.str();
    // Only the first page of each of these three topics is added.
    for (const char* code : {"pi", "sp", "si"}) s += text_of(find_help_topic(code)->pages[0]);
    return s;
}

TEST(Help, ManualFileHoldsThePagesInOrder) {
    InTempDir t;
    ConsoleCapture cap("");
    // With "LP", help writes the manual to xovmenu.doc in the current directory and prints only
    // one line.
    EXPECT_TRUE(help("LP", ""));
    EXPECT_EQ(cap.output(), "   +++ Menu written to file xovmenu.doc +++ \n");
    const std::string doc = t.dir().read("xovmenu.doc");
    EXPECT_EQ(doc, expected_manual());
    // The file must begin with an empty line followed by the "pp" heading.
    EXPECT_EQ(doc.rfind("\n     //// Xovarium, APR 1990 ////\n", 0), 0u);
    EXPECT_NE(doc.find("TQS MEF File Pipeline Commands"), std::string::npos);
    EXPECT_NE(doc.find("Spectral Data Inspection"), std::string::npos);
    EXPECT_EQ(doc.find(kPause), std::string::npos);
    // These joins show that the sections follow one another directly: the cursor page into the
    // viewer-display help, that help into "pi", and "sp" into "si", with one blank line or none
    // between them.
    EXPECT_NE(doc.find("  k -- (not in operation)\n     --- SUNview DISPLAY MONITOR COMMAND: ---\n"), std::string::npos);
    EXPECT_NE(doc.find("      y,n,b,u - same as above, but move in diagonal\n\n TQS MEF File Pipeline Commands:"), std::string::npos);
    EXPECT_NE(doc.find("   nass  <F>     - nod and shuffle difference spectrum plot\n\n  SIMULATION COMMANDS:"), std::string::npos);
}

// Every page that "help" shows, of every topic, is in the manual file.
TEST(Help, EveryHelpPageIsInTheManual) {
    InTempDir t;
    {
        // The capture is scoped, so it ends before the file is read.
        ConsoleCapture cap("");
        help("LP", "");
    }
    const std::string doc = t.dir().read("xovmenu.doc");
    // The second "ds" page is not added by expected_manual, so this holds for it only if its text
    // turns up within another section of the file.
    for (const HelpTopic& topic : help_topics())
        for (const HelpPage& p : topic.pages) EXPECT_NE(doc.find(text_of(p)), std::string::npos) << topic.code;
}

TEST(Help, SecondManualMovesTheFirstAside) {
    InTempDir t;
    {
        ConsoleCapture cap("");
        help("LP", "");
    }
    // Replaces the first manual with known text, so the backup can be recognised after it is
    // moved.
    t.dir().write("xovmenu.doc", "older\n");
    ConsoleCapture cap("");
    // With "LP", the topic argument plays no part in what is written.
    help("LP", "ignored topic");
    // The written line comes once the file is written.
    EXPECT_EQ(cap.output(),
              " +++ file already exists, original moved to xovmenu.doc.B\n"
              "   +++ Menu written to file xovmenu.doc +++ \n");
    EXPECT_EQ(t.dir().read("xovmenu.doc.B"), "older\n");
    EXPECT_EQ(t.dir().read("xovmenu.doc"), expected_manual());
}

TEST(Help, SubLevelEntriesOpenTheirTopics) {
    struct Case {
        bool (*entry)();
        const char* heading;
    };
    for (const Case& c : {Case{help_posf, " POSITION FILE (PF) MANIPULATION COMMANDS:"},
                          Case{help_cursor, "  sdis/cplt CURSOR COMMANDS:"}}) {
        // A single blank line answers the one question that these one-page topics ask.
        ConsoleCapture cap("\n");
        EXPECT_TRUE(c.entry());
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.heading);
        EXPECT_EQ(lines.back(), kQuestion);
    }
    // Two answers cover the pause and the question; the second page of "mf" starts right after the
    // pause prompt.
    ConsoleCapture cap("\n\n");
    EXPECT_TRUE(help_mfo("mf"));
    EXPECT_NE(cap.output().find(kPause + "   scbr  <list>  - scale bad rows\n"), std::string::npos);
}

}  // namespace

// Threshold search and replacement, saving the history as a command script,
// the cursor readings, switchord and the random-number lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/marks.h"
#include "common/pipeparm.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "common/inputs.h"
#include "interp/smallcmds.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::TempDir;

// A 10 x 10 frame geometry with five frames; frame 1 holds i + 10 (j - 1)
// (1 to 100), frame 2 holds 1000 + the same, so that a write to the wrong
// frame shows.
class SmallCmds : public ::testing::Test {
protected:
    // Five 10 x 10 frames over one pixel block; the tests use only frames 1 and 2, and reset
    // zeroes all 500 pixels.
    Pics p{dumpic(), 10, 10, 5};
    // Row j holds 10(j - 1) + 1 to 10j, so each threshold count is simple arithmetic: values below
    // 50 are 1 to 49, 49 pixels, and values above 90 are 91 to 100, 10 pixels.
    static int value(int i, int j) { return i + 10 * (j - 1); }
    // The table-driven tests call SetUp again for every case, so reset runs first and the frames
    // and boxes are rebuilt after a previous case replaced pixels.
    void SetUp() override {
        reset();
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 10; ++i) {
                p.ix(i, j, 1) = value(i, j);
                p.ix(i, j, 2) = 1000 + value(i, j);
            }
        // Only frames 1 and 2 get a picture size; frames 3 to 5 keep the sizes cleared by reset.
        pic.nii(1) = 10;
        pic.njj(1) = 10;
        pic.nii(2) = 10;
        pic.njj(2) = 10;
        // Box 3: I 2..4, J 4..5; box 4 reaches past the picture's corner.
        box.ibox(1, 3) = 2;
        box.ibox(2, 3) = 4;
        box.ibox(3, 3) = 4;
        box.ibox(4, 3) = 5;
        // Box 4 spans I 8..15 and J 9..12; cut to the 10 x 10 picture it keeps I 8..10 and J
        // 9..10, which is 6 pixels.
        box.ibox(1, 4) = 8;
        box.ibox(2, 4) = 15;
        box.ibox(3, 4) = 9;
        box.ibox(4, 4) = 12;
    }
    // Cases change iprt, adusat and itqspipe, so the copies saved when the fixture was built are
    // written back here, after reset.
    void TearDown() override {
        reset();
        xovarm = saved_xovarm_;
        pipeparm = saved_pipeparm_;
    }
    // Clears the global records that searchpix, curpos and savecur read, so no case sees another
    // case's cursor readings, boxes or pipeline switch.
    void reset() {
        std::fill_n(p.ixb, 10 * 10 * 5, 0);
        pic = pic_t();
        box = box_t();
        curspos = curspos_t();
        pipeparm = pipeparm_t();
        // With SATURATE at 0 the saturation offered falls back to adusat, as the next comment
        // states.
        fitspar.saturate(1) = 0.0f;
        // The frames have no header: the saturation offered is adusat.
        xovarm.adusat = 32767.0f;
    }

private:
    // Member initializers run when the fixture is constructed, before SetUp changes xovarm, so
    // this copy holds the values from before the test.
    const xovarm_t saved_xovarm_ = xovarm;
    const pipeparm_t saved_pipeparm_ = pipeparm;
};

// "rpge" and "rple" offer the frame's saturation (here adusat) as the
// replacement value, "rpge" as its limit too; "rple" offers no lower limit.
const std::string kReplPrompt = "  Enter replacement value (dlft: 32767): ";
// The plain lower and upper limit prompts offer 0, unlike the rpge upper-limit prompt, which
// offers the saturation.
const std::string kLowPrompt = "  Enter lower limit of search (dflt:     0): ";
const std::string kUpPrompt = "  Enter upper limit of search (dflt:     0): ";
const std::string kRpgeUpPrompt = "  Enter upper limit of search (dflt: 32767): ";
const std::string kRpleLowPrompt = "  Enter lower limit of search: ";

// mode 1 is rple, 2 rpge, 3 nega and 4 posi. nfr 0 makes the command ask for the frame. n2 is the
// numeric limit and t2 its text, which may be a box word instead; t3 may also carry the box word.
// A null hit means no pixel changes.
struct SearchCase {
    const char* what;
    int nfr, n2;
    std::string t2, t3;
    int mode;
    std::string input;
    std::vector<std::string> lines;
    std::function<bool(int, int)> hit;  // pixels of frame 1 that change
    int rep;                            // their new value
};

TEST_F(SmallCmds, SearchAndReplace) {
    // Worked counts: box 3 holds 32, 33, 34, 42, 43, 44, so nega below 40 locates 3, and below 95
    // it locates 6. rpge above -1 in the cut box 4 replaces 6. A typed limit of 21 for rple
    // replaces 1 to 20. In "frame asked", the answer 1 picks the frame and 5 is the limit, which
    // locates 1 to 4.
    const std::vector<SearchCase> cases = {
        {"rple, limit given, default replacement", 1, 50, "50", "", 1, "\n",
         {kReplPrompt + "   ...  49  Pixels replaced"}, [](int i, int j) { return value(i, j) < 50; }, 32767},
        {"rple, replacement typed", 1, 11, "11", "", 1, "-3\n",
         {kReplPrompt + "   ...  10  Pixels replaced"}, [](int i, int j) { return value(i, j) < 11; }, -3},
        {"rpge", 1, 90, "90", "", 2, "7\n",
         {kReplPrompt + "   ...  10  Pixels replaced"}, [](int i, int j) { return value(i, j) > 90; }, 7},
        {"posi counts strictly above", 1, 50, "50", "", 4, "",
         {"   ...  50  pixels located"}, nullptr, 0},
        {"nega counts strictly below", 1, 50, "50", "", 3, "",
         {"   ...  49  pixels located"}, nullptr, 0},
        {"posi asks the limit when none is given", 1, 0, "", "", 4, "98\n",
         {kUpPrompt + "   ...  2  pixels located"}, nullptr, 0},
        {"nega in box 3 from the second argument", 1, 0, "box3", "", 3, "40\n",
         {kLowPrompt + "  .. search in box i=     2    4 j=     4    5", "   ...  3  pixels located"}, nullptr, 0},
        {"box word in the third argument", 1, 95, "95", "box3", 3, "",
         {"  .. search in box i=     2    4 j=     4    5", "   ...  6  pixels located"}, nullptr, 0},
        {"box 0 names no box and is refused", 1, 0, "box0", "", 4, "0\n",
         {"  *** box0 names no box (BOX1 ... BOX9), nothing done ***"}, nullptr, 0},
        {"a box word in capitals", 1, 95, "95", "BOX3", 3, "",
         {"  .. search in box i=     2    4 j=     4    5", "   ...  6  pixels located"}, nullptr, 0},
        {"a box past the edge is cut to the picture", 1, 0, "box4", "", 2, "-1\n0\n",
         {kRpgeUpPrompt + kReplPrompt + "  .. search in box i=     8   15 j=     9   12", "   ...  6  Pixels replaced"},
         [](int i, int j) { return i >= 8 && j >= 9; }, 0},
        {"input error asks again", 1, 0, "", "", 3, "abc\n3\n",
         {kLowPrompt + kInputError, kLowPrompt + "   ...  2  pixels located"}, nullptr, 0},
        {"frame asked", 0, 0, "", "", 3, "1\n5\n",
         {"  ....Enter frame number...: " + kLowPrompt + "   ...  4  pixels located"}, nullptr, 0},
        {"end of input at the limit", 1, 0, "", "", 1, "", {kRpleLowPrompt}, nullptr, 0},
        {"rple asks its limit offering none, a blank answer ends", 1, 0, "", "", 1, "\n",
         {kRpleLowPrompt + "  *** a lower limit is needed, nothing done ***"}, nullptr, 0},
        {"rple with a typed limit and the offered replacement", 1, 0, "", "", 1, "21\n\n",
         {kRpleLowPrompt + kReplPrompt + "   ...  20  Pixels replaced"}, [](int i, int j) { return value(i, j) < 21; }, 32767},
        {"rple, an answer that does not read asks again", 1, 0, "box3", "", 1, "abc\n35\n7\n",
         {kRpleLowPrompt + kInputError, kRpleLowPrompt + kReplPrompt + "  .. search in box i=     2    4 j=     4    5",
          "   ...  3  Pixels replaced"},
         [](int i, int j) { return i >= 2 && i <= 4 && j == 4; }, 7},
        {"end of input at the replacement", 1, 50, "50", "", 1, "", {kReplPrompt}, nullptr, 0},
        {"box word without its digit", 1, 0, "boxa", "", 1, "5\n1\n",
         {"  *** boxa names no box (BOX1 ... BOX9), nothing done ***"}, nullptr, 0},
    };
    // SetUp is called by hand so each case starts from the original pixels and boxes rather than
    // from the previous case's replacements.
    for (const SearchCase& c : cases) {
        SetUp();
        // iprt starts at 5 so the check below shows that searchpix leaves it at 0 on every path,
        // including refusals and end of input.
        xovarm.iprt = 5;
        ConsoleCapture cap(c.input);
        // searchpix returns true even when it refuses a box word or its input runs out.
        EXPECT_TRUE(searchpix(c.nfr, c.n2, c.t2, c.t3, c.mode, p));
        EXPECT_EQ(cap.lines(), c.lines) << c.what;
        EXPECT_EQ(xovarm.iprt, 0) << c.what;
        int changed = 0;
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 10; ++i) {
                const bool h = c.hit && c.hit(i, j);
                changed += h;
                EXPECT_EQ(p.ix(i, j, 1), h ? c.rep : value(i, j)) << c.what << " " << i << "," << j;
                // Frame 2 holds 1000 more than frame 1 at every pixel, so any write that reaches
                // the wrong frame fails here.
                EXPECT_EQ(p.ix(i, j, 2), 1000 + value(i, j)) << c.what;
            }
        // nfl(6, 1) must become 1 exactly when the output ends with a replacement line;
        // located-only searches, refusals and ended input leave it 0.
        const bool replaced = !c.lines.empty() && c.lines.back().find("Pixels replaced") != std::string::npos;
        EXPECT_EQ(pic.nfl(6, 1), replaced ? 1 : 0) << c.what;
    }
}

// The offers of "rpge" and "rple" come from the frame's saturation:
// SATURATE, else adusat; with none known nothing is offered and a blank
// answer ends the command with one line.
TEST_F(SmallCmds, ReplacementOffersTheSaturation) {
    // limit is the threshold the pixels are compared with, and rep is the value written; rep 0
    // marks a case where no pixel changes.
    struct Case {
        const char* what;
        float saturate, adusat;
        int n2;
        std::string t2;
        int mode;
        std::string input;
        std::vector<std::string> lines;
        int limit, rep;  // pixels above (rpge) or below (rple) the limit become rep; rep 0: none changes
    };
    // Traces: SATURATE 90 makes rpge replace 91 to 100 (10 pixels) with 90. adusat 95 replaces 96
    // to 100. The 1234567 level fills the whole field with no leading blank. A typed limit of 97
    // replaces 98 to 100. rple below 5 replaces 1 to 4.
    const std::vector<Case> cases = {
        {"rpge takes SATURATE", 90.0f, 32767.0f, 0, "", 2, "\n\n",
         {"  Enter upper limit of search (dflt:    90):   Enter replacement value (dlft:    90):    ...  10  Pixels replaced"},
         90, 90},
        {"rpge takes adusat", 0.0f, 95.0f, 0, "", 2, "\n\n",
         {"  Enter upper limit of search (dflt:    95):   Enter replacement value (dlft:    95):    ...  5  Pixels replaced"},
         95, 95},
        {"rpge, a level wider than its field", 1234567.0f, 95.0f, 50, "50", 2, "\n",
         {"  Enter replacement value (dlft:1234567):    ...  50  Pixels replaced"}, 50, 1234567},
        {"rpge with nothing known", 0.0f, 0.0f, 0, "", 2, "\n",
         {"  Enter upper limit of search:   *** an upper limit is needed, nothing done ***"}, 0, 0},
        {"rpge with nothing known, values typed", 0.0f, 0.0f, 0, "", 2, "97\n-1\n",
         {"  Enter upper limit of search:   Enter replacement value:    ...  3  Pixels replaced"}, 97, -1},
        {"rple with nothing known", 0.0f, 0.0f, 10, "10", 1, "\n",
         {"  Enter replacement value:   *** a replacement value is needed, nothing done ***"}, 0, 0},
        {"rple takes SATURATE as the replacement", 60.0f, 32767.0f, 0, "", 1, "5\n\n",
         {kRpleLowPrompt + "  Enter replacement value (dlft:    60):    ...  4  Pixels replaced"}, 5, 60},
    };
    for (const Case& c : cases) {
        SetUp();
        // These are set after SetUp because reset puts SATURATE back to 0 and adusat to 32767.
        fitspar.saturate(1) = c.saturate;
        xovarm.adusat = c.adusat;
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(searchpix(1, c.n2, c.t2, "", c.mode, p));
        EXPECT_EQ(cap.lines(), c.lines) << c.what;
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 10; ++i) {
                const int v = value(i, j);
                // rpge (kSearchReplaceAbove) replaces strictly above the limit; rple replaces
                // strictly below it.
                const bool hit = c.rep != 0 && (c.mode == kSearchReplaceAbove ? v > c.limit : v < c.limit);
                EXPECT_EQ(p.ix(i, j, 1), hit ? c.rep : v) << c.what << " " << i << "," << j;
            }
        EXPECT_EQ(pic.nfl(6, 1), c.rep != 0 ? 1 : 0) << c.what;
    }
}

// Limit 1000 is above every value, so rple with replacement 0 would clear all 100 pixels if it
// read the whole frame; only the 15 pixels with i <= 5 and j <= 3 may change.
TEST_F(SmallCmds, SearchStaysInsideASmallPicture) {
    // A picture of 5 x 3 in the 10 x 10 frame: only its pixels are looked at.
    pic.nii(1) = 5;
    pic.njj(1) = 3;
    ConsoleCapture cap("0\n");
    searchpix(1, 1000, "1000", "", 1, p);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{kReplPrompt + "   ...  15  Pixels replaced"});
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(p.ix(i, j, 1), (i <= 5 && j <= 3) ? 0 : value(i, j)) << i << "," << j;
}

// In the pipeline the limit and replacement come from piperun, and no prompt is written. Below 10
// means values 1 to 9 in row 1, so pixel (9,1) becomes -5 and pixel (10,1), equal to the limit,
// stays.
TEST_F(SmallCmds, PipelineTakesItsLimitAndReplacementAndAsksNothing) {
    pipeparm.itqspipe = 1;
    piperun.irplim = 10;
    piperun.irprep = -5;
    ConsoleCapture cap("");
    searchpix(1, 0, "", "", 1, p);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"   ...  9  Pixels replaced"});
    EXPECT_EQ(p.ix(9, 1, 1), -5);
    EXPECT_EQ(p.ix(10, 1, 1), 10);
}

using xovtest::InTempDir;

// Fills only the listed history slots, each padded to kLineLen; all other slots stay empty.
History history_of(const std::vector<std::pair<int, std::string>>& slots) {
    History h;
    for (const auto& [k, line] : slots) h.cstr(k) = padto(line, kLineLen);
    return h;
}

// The expected record is a leading blank, the line padded to 70 with padto, and a newline. It uses
// the same padto call, so the 80-character line is expected exactly as padto leaves it.
std::string record(const std::string& line) { return " " + padto(line, 70) + "\n"; }

// The filled slots 1, 5, 38 and 40 appear in slot order and the empty slots are skipped. A name
// keeps its own extension, gets ".scr" when it has none or only a dot, and is cut at the first
// blank. An empty name is asked for, and end of input writes no file.
TEST(Comfil, WritesTheHistoryAsAScript) {
    const std::string longline(80, 'x');
    const History h = history_of({{1, "first 1"}, {5, "macr t"}, {38, longline}, {40, "savh abc"}});
    const std::string script = record("first 1") + record("macr t") + record(longline) + record("savh abc");
    struct Case {
        std::string name;   // the command-line argument
        std::string input;  // answers
        std::string prompt_lines;
        std::string file;   // the file written, empty for none
    };
    const std::string q = "   Enter output command script name, dflt: xovcom.scr: ";
    const std::vector<Case> cases = {
        {"abc", "", "", "abc.scr"},
        {"abc.txt", "", "", "abc.txt"},
        {"abc.", "", "", "abc.scr"},
        {"abc def", "", "", "abc.scr"},
        {"", "\n", q, "xovcom.scr"},
        {"", "mine\n", q, "mine.scr"},
        {"", "", q, ""},
    };
    for (const Case& c : cases) {
        // A fresh temporary directory per case lets the listing below demand exactly one file, or
        // none.
        InTempDir tmp;
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(comfil(c.name, h));
        EXPECT_EQ(cap.output(), c.prompt_lines) << c.name;
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(tmp.dir().path())) files.push_back(e.path().filename().string());
        if (c.file.empty()) {
            EXPECT_TRUE(files.empty()) << c.name;
        } else {
            EXPECT_EQ(files, std::vector<std::string>{c.file}) << c.name;
            EXPECT_EQ(tmp.dir().read(c.file), script) << c.name;
        }
    }
}

// An existing script is neither overwritten nor backed up to a ".B" copy, and the command still
// returns true.
TEST(Comfil, AnExistingScriptIsLeftAsItIs) {
    InTempDir tmp;
    tmp.dir().write("abc.scr", "old\n");
    const History h = history_of({{40, "savh abc"}});
    ConsoleCapture cap("");
    EXPECT_TRUE(comfil("abc", h));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" +++ file abc.scr exists, nothing written +++"});
    EXPECT_EQ(tmp.dir().read("abc.scr"), "old\n");
    EXPECT_FALSE(tmp.dir().exists("abc.scr.B"));
}

TEST_F(SmallCmds, SavecurKeepsTenReadingsNewestFirst) {
    // Eleven readings go into ten slots: slot n ends up with reading 12 - n, so reading 1 is
    // dropped. jcur is 100 + k and ipro is k % 2.
    for (int k = 1; k <= 11; ++k) savecur(k, 100 + k, k % 2);
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(curspos.icur(n), 12 - n);
        EXPECT_EQ(curspos.jcur(n), 112 - n);
        EXPECT_EQ(curspos.ipro(n), (12 - n) % 2);
    }
}

// After four readings, slot 1 holds (4,0), slot 2 (10,10), slot 3 (11,5) and slot 4 (2,3). The
// printed number is 11 minus the slot (#7 and #9). IX is frame 1's value, so 2 + 20 = 22. ipro 0
// prints sdis and 1 prints cplt.
TEST_F(SmallCmds, CurposListsReadingsInsideThePictureOldestFirst) {
    savecur(2, 3, 0);
    savecur(11, 5, 1);   // outside the 10 x 10 picture
    savecur(10, 10, 1);
    savecur(4, 0, 0);    // outside
    ConsoleCapture cap("");
    EXPECT_TRUE(curpos(1, 1, p));
    const std::vector<std::string> want = {
        "  Cursor values:    I        J      IX(I,J)",
        "          #  7 :      2       3        22   sdis",
        "          #  9 :     10      10       100   cplt",
    };
    EXPECT_EQ(cap.lines(), want);
}

TEST_F(SmallCmds, CurposAsksTheFrame) {
    savecur(1, 2, 0);
    // The answer 2 picks frame 2, so reading (1,2) shows 1000 + 11 = 1011; the only reading sits
    // in slot 1 and prints as #10.
    ConsoleCapture cap("2\n");
    curpos(0, 1, p);
    const std::vector<std::string> want = {
        "  ....Enter frame number...:   Cursor values:    I        J      IX(I,J)",
        "          # 10 :      1       2      1011   sdis",
    };
    EXPECT_EQ(cap.lines(), want);
}

TEST(Switchord, Exchanges) {
    float a = 1.5f, b = -2.0f;
    switchord(a, b);
    EXPECT_EQ(a, -2.0f);
    EXPECT_EQ(b, 1.5f);
}

// Formats a value the way genrandoms shows its defaults: G format, width 10, 5 significant digits.
std::string g(float v) { return fmt::G(v, 10, 5); }
const std::string kCountQ = "  Enter total number of randoms wanted [";
const std::string kSeedQ = "  Enter an integer seed (<cr>=auto): ";

// genrandoms(0) asks for a uniform range and genrandoms(1) for a mean and sigma. The count default
// is shared between the two modes, and each answer becomes the next call's default.
TEST(Genrandoms, ListsWithTypedAndAutomaticSeeds) {
    // Expected deviates of seed -7: see tests/numeric/test_random.cpp.
    const std::string uprompt = "  Enter range of uniform distr [";
    {
        ConsoleCapture cap("0 1\n3\n-7\n");
        EXPECT_TRUE(genrandoms(0));
        const std::vector<std::string> want = {
            uprompt + g(0) + g(0) + "]: " + kCountQ + "    0]: " + kSeedQ + "#   1         0.12284",
            "#   2         0.42847",
            "#   3         0.64375",
        };
        EXPECT_EQ(cap.lines(), want);
    }
    {
        // Blank answers keep what is shown; the same typed seed gives the
        // same numbers.
        ConsoleCapture cap("\n\n-7\n");
        // The defaults are now 0 1 and 3, taken from the previous call.
        genrandoms(0);
        const std::vector<std::string> want = {
            uprompt + g(0) + g(1) + "]: " + kCountQ + "    3]: " + kSeedQ + "#   1         0.12284",
            "#   2         0.42847",
            "#   3         0.64375",
        };
        EXPECT_EQ(cap.lines(), want);
    }
    {
        // The normal mode offers 0 0, so it keeps its own pair apart from the uniform range.
        ConsoleCapture cap("10 2\n3\n-7\n");
        EXPECT_TRUE(genrandoms(1));
        const std::vector<std::string> want = {
            "  Enter mean and sigma [" + g(0) + g(0) + "]: " + kCountQ + "    3]: " + kSeedQ + "#   1         9.61686",
            "#   2         7.97976",
            "#   3         9.03617",
        };
        EXPECT_EQ(cap.lines(), want);
    }
    {
        // End of input at the seed: nothing printed, nothing kept.
        ConsoleCapture cap("5 6\n8\n");
        // After this, the next call still offers 0 1 and 3, not 5 6 and 8: answers are kept only
        // when the list is produced.
        genrandoms(0);
        EXPECT_EQ(cap.output(), uprompt + g(0) + g(1) + "]: " + kCountQ + "    3]: " + kSeedQ);
    }
    {
        // An automatic seed is printed; a range from 5 to 6.
        ConsoleCapture cap("5 6\n4\n\n");
        genrandoms(0);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 5u) << cap.output();
        const std::string head = uprompt + g(0) + g(1) + "]: " + kCountQ + "    3]: " + kSeedQ + "   .... seed = ";
        ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
        EXPECT_TRUE(std::regex_match(lines[0].substr(head.size()), std::regex(" *-?[0-9]+"))) << lines[0];
        // The automatic seed fills a field of 7 characters after "seed = ".
        EXPECT_EQ(lines[0].size(), head.size() + 7);
        for (int k = 1; k <= 4; ++k) {
            // Each list line is "#", the index in a field of 4 and four blanks, with the value
            // starting at column 9.
            ASSERT_EQ(lines[static_cast<std::size_t>(k)].substr(0, 9), "#" + fmt::I(k, 4) + "    ");
            const float v = std::stof(lines[static_cast<std::size_t>(k)].substr(9));
            EXPECT_TRUE(v >= 5.0f && v <= 6.0f) << v;
        }
    }
    {
        // A refused answer shows the same defaults again.
        ConsoleCapture cap("7\n2 3\n0\n-1\n");
        // The single number 7 is refused and the range is asked again with 5 6 still offered.
        // Count 0 then lists nothing, though the seed is still asked.
        genrandoms(0);
        const std::vector<std::string> want = {
            uprompt + g(5) + g(6) + "]: " + kInputError,
            uprompt + g(5) + g(6) + "]: " + kCountQ + "    4]: " + kSeedQ,
        };
        EXPECT_EQ(cap.lines(), want);
    }
}

}  // namespace

// Output names and comments of the pipeline steps, the mask word of a
// filter and the split of the image and mask lines.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/header.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "pipeline/outnames.h"
#include "pipeline/pipefiles.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

class OutNames : public ::testing::Test {
protected:
    // Frame 2 is given filter g; teardown resets the global fitspar and pipeparm so later tests
    // start clean.
    void SetUp() override { fitspar.filter(2) = 'g'; }
    void TearDown() override {
        fitspar = fitspar_t{};
        pipeparm = pipeparm_t{};
    }
};

TEST_F(OutNames, EveryStepCode) {
    struct Case {
        const char* step;
        const char* name;
        const char* comm;
    };
    const std::vector<Case> cases = {
        {"ss", "D3^12gsat", "D3 chip 12 g Saturated stars"},
        {"rf", "D3^12g", "D3 chip 12"},
        {"ph", "D3^12g", "D3 chip 12 g"},
        {"mk", "D3g_12mk", "D3 chip 12 g mask"},
        {"tr", "D3^12gtrf", "D3 chip 12 g transformed"},
        {"cr", "D3^12", "D3 chip 12 g CR reject"},
        {"of", "D3^12", "D3 chip 12"},
        {"xx", "D3^12", "D3 chip 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ConsoleCapture cap("");
        // Pointing and chip texts padded as the callers hold them.
        mkoutname(padto("D3", 60), 2, "12", c.step);
        mkoutcomm(padto("D3", 60), 2, "12", c.step);
        // The name is held padded to 24 characters and the comment to 60.
        EXPECT_EQ(pipeparm.poutname, padto(c.name, 24));
        EXPECT_EQ(pipeparm.poutcomm, padto(c.comm, 60));
        // Only the name is printed.
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  mkoutname:  " + std::string(c.name)});
    }
}

TEST_F(OutNames, OneDigitChipAndBlankFilter) {
    ConsoleCapture cap("");
    // The blank of chip "5 " is dropped from the name.
    mkoutname("D3", 2, "5 ", "ss");
    EXPECT_EQ(pipeparm.poutname, padto("D3^5gsat", 24));
    // A frame without FILTER has no letter.
    mkoutname("D3", 3, "5 ", "mk");
    EXPECT_EQ(pipeparm.poutname, padto("D3_5mk", 24));
    mkoutcomm("D3", 3, "5", "ss");
    // The blank filter still takes its place in the comment, which leaves two spaces after the
    // chip.
    EXPECT_EQ(pipeparm.poutcomm, padto("D3 chip 5  Saturated stars", 60));
}

TEST_F(OutNames, LongNamesCutAtTheirMembers) {
    ConsoleCapture cap("");
    const std::string p(22, 'P');  // P^12gsat would be 30 characters
    mkoutname(p, 2, "12", "ss");
    // 22 P's followed by "^12gsat" are cut to their first 24 characters; likewise 50 Q's followed
    // by the 26-character tail are cut to 60.
    EXPECT_EQ(pipeparm.poutname, (p + "^12gsat").substr(0, 24));
    const std::string q(50, 'Q');
    mkoutcomm(q, 2, "12", "ss");
    EXPECT_EQ(pipeparm.poutcomm, (q + " chip 12 g Saturated stars").substr(0, 60));
    EXPECT_EQ(pipeparm.poutname.size(), 24u);
    EXPECT_EQ(pipeparm.poutcomm.size(), 60u);
}

// The letters of a run's output names from its images' FILTER values:
// the first character, or, where first characters meet, the first that
// tells the images apart; a run whose images would write the same files is
// refused.
TEST(FilterLetters, FirstCharacterOrTheFirstThatTellsThemApart) {
    using Filters = std::vector<std::optional<std::string>>;
    struct Case {
        const char* what;
        Filters filters;
        std::string letters;  // empty: refused
        const char* line;     // the line printed, if any
    };
    // B_Harris and B_Bessell first differ at their third character, giving H and B, while V keeps
    // its own first letter; an unread header (nullopt) gets a blank.
    const std::vector<Case> cases = {
        {"distinct first letters", {"g", "r", "i"}, "gri", nullptr},
        {"a common prefix", {"SDSS-g", "SDSS-r"}, "gr", "  +++ filters SDSS-g SDSS-r share the letter S: their output names take g r"},
        {"three of a prefix", {"SDSS-g", "SDSS-r", "SDSS-i"}, "gri", nullptr},
        {"the first telling place", {"B_Harris", "B_Bessell", "V"}, "HBV", nullptr},
        {"a header not read", {std::nullopt, "g"}, " g", nullptr},
        {"one filter twice", {"r", "g", "r"}, "",
         " *** images 1 and 3 have the same filter (r): their output files would share names; image list refused"},
        {"two images without FILTER", {"", ""}, "",
         " *** images 1 and 2 have the same filter (none): their output files would share names; image list refused"},
        {"no place free of the others' letters", {"g", "SDSS-g", "SDSS-g2"}, "",
         " *** images 2 and 3 share the filter letter S and no letter of their filters tells them apart: image list "
         "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture cap("");
        const bool ok = setfilterletters(c.filters);
        // A run is accepted exactly when the case expects letters; refused cases have no letters
        // to check, and nullopt entries have no value to look up.
        EXPECT_EQ(ok, !c.letters.empty());
        if (c.line != nullptr) {
            EXPECT_TRUE(xovtest::in_order(cap.lines(), {c.line}));
        }
        if (!ok) continue;
        for (std::size_t k = 0; k < c.filters.size(); ++k) {
            if (c.filters[k]) {
                EXPECT_EQ(filterletter(*c.filters[k]), c.letters[k]) << *c.filters[k];
            }
        }
    }
    // A value the run did not give a letter keeps its first character.
    EXPECT_EQ(filterletter("V_Bessell  "), 'V');
    EXPECT_EQ(filterletter(""), ' ');
    // Resets the global filter table set up by setfilterletters.
    filinfo = filinfo_t{};
}

// Frames of both filters name their files with the run's letters, and the
// per-filter tables take them for the control file.
TEST(FilterLetters, NamesOfTheFrames) {
    ConsoleCapture cap("");
    ASSERT_TRUE(setfilterletters({"SDSS-g", "SDSS-r"}));
    fitspar.filtname(1) = padto("SDSS-r", 20);
    // The frame's filter character is S, but the name takes r, the run's letter for SDSS-r.
    fitspar.filter(1) = 'S';
    mkoutname("D3", 1, "12", "ph");
    EXPECT_EQ(pipeparm.poutname, padto("D3^12r", 24));
    EXPECT_EQ(frameletter(1), 'r');
    fitspar = fitspar_t{};
    pipeparm = pipeparm_t{};
    filinfo = filinfo_t{};
}

TEST(MaskName, WordOfTheFilter) {
    const std::string line = "D3_g.mask  D3_r.mask   D3_i.mask";
    const PipeLine pl = splitpipeline(line);
    ASSERT_EQ(pl.nwords, 3);
    std::string res;
    const std::vector<std::pair<int, const char*>> cases = {{1, "D3_g.mask"}, {2, "D3_r.mask"}, {3, "D3_i.mask"}, {4, ""}};
    for (const auto& [n, want] : cases) {
        ConsoleCapture cap("");
        // A word number past the line's three words still succeeds, gives 60 blanks and prints
        // nothing.
        EXPECT_TRUE(getmasknam(n, pl.ib, pl.ie, line, res));
        EXPECT_EQ(res, padto(want, 60)) << n;
        EXPECT_TRUE(cap.lines().empty());
    }
}

TEST(MaskName, WordNumberOutsideOneToSixRefused) {
    const std::string line = "a b c d e f";
    // The begin and end columns count from 1; "a b c d e f" has its letters at the odd columns 1
    // to 11.
    const std::array<int, 7> ib{1, 3, 5, 7, 9, 11, 13}, ie{1, 3, 5, 7, 9, 11, 13};
    for (int n : {0, 7, -1}) {
        ConsoleCapture cap("");
        std::string res = "old";
        EXPECT_FALSE(getmasknam(n, ib, ie, line, res));
        // A refused number still overwrites the result with 60 blanks and prints one line.
        EXPECT_EQ(res, blanks(60));
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(cap.lines()[0], "  *** mask word number must be 1 to 6 not " + std::to_string(n));
    }
    std::string res;
    EXPECT_TRUE(getmasknam(6, ib, ie, line, res));
    EXPECT_EQ(res, padto("f", 60));
}

TEST(PipeLine, WordsColumnsAndPointing) {
    struct Case {
        const char* line;
        int nwords;
        bool too_many;
        const char* pointing;
        std::vector<std::string> words;
    };
    // The pointing is the first word up to its first underscore; a seventh word is counted and
    // flagged too_many, and the empty line gives no words and an empty pointing.
    const std::vector<Case> cases = {
        {"D3_g D3_r", 2, false, "D3", {"D3_g", "D3_r"}},
        {"  W1p2m3_u   W1p2m3_g  ", 2, false, "W1p2m3", {"W1p2m3_u", "W1p2m3_g"}},
        {"field", 1, false, "field", {"field"}},
        {"A_1_x B", 2, false, "A", {"A_1_x", "B"}},
        {"a_1 b c d e f", 6, false, "a", {"a_1", "b", "c", "d", "e", "f"}},
        {"a_1 b c d e f g", 7, true, "a", {"a_1", "b", "c", "d", "e", "f"}},
        {"", 0, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PipeLine pl = splitpipeline(c.line);
        EXPECT_EQ(pl.nwords, c.nwords);
        EXPECT_EQ(pl.too_many, c.too_many);
        EXPECT_EQ(pl.pointing, c.pointing);
        for (std::size_t k = 0; k < c.words.size(); ++k) EXPECT_EQ(pl.word(c.line, static_cast<int>(k) + 1), c.words[k]);
    }
    const PipeLine pl = splitpipeline("  ab  cde");
    // In "  ab  cde" the word ab covers columns 3 to 4 and cde covers columns 7 to 9, counted from
    // 1.
    EXPECT_EQ(pl.ib[0], 3);
    EXPECT_EQ(pl.ie[0], 4);
    EXPECT_EQ(pl.ib[1], 7);
    EXPECT_EQ(pl.ie[1], 9);
}

}  // namespace

// Box words on a command line: "box" in any case and one digit 1 to 9;
// words that begin like one but name no box are told apart from words that
// are no box words at all.
#include <gtest/gtest.h>

#include <string>

#include "common/boxes.h"
#include "common/boxword.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

TEST(BoxWord, AnyCaseNamesTheBoxAndLookalikesNameNone) {
    struct Case {
        const char* word;
        int word_says, text_says;  // box_word, box_text
    } cases[] = {
        {"box2", 2, 2},        {"BOX2", 2, 2},         {"Box9", 9, 9},       {"bOx1", 1, 1},
        {"  box3  ", 3, 3},    {"box0", kBadBoxWord, kBadBoxWord},          {"BOXA", kBadBoxWord, kBadBoxWord},
        {"box", kBadBoxWord, kBadBoxWord},          {"box12", kBadBoxWord, kBadBoxWord},
        {"boxes", kBadBoxWord, kBadBoxWord},        {"", kNoBoxWord, 0},  {"    ", kNoBoxWord, 0},
        {"20000", kNoBoxWord, kBadBoxWord},         {"xyz2", kNoBoxWord, kBadBoxWord},
        {"bo", kNoBoxWord, kBadBoxWord},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box_word(c.word), c.word_says) << '"' << c.word << '"';
        EXPECT_EQ(box_text(c.word), c.text_says) << '"' << c.word << '"';
    }
}

// A box that cannot be worked on in a picture of 64 x 64 pixels is
// refused with a line naming it: never defined, or none of its pixels on
// the picture; a box partly on it, or a frame without a picture, is not.
TEST(BoxWord, UnusableBoxesAreRefusedByName) {
    struct Case {
        int i1, i2, j1, j2;
        int nii, njj;
        const char* line;  // empty: not refused
    } cases[] = {
        {0, 0, 0, 0, 64, 64, "  *** box5 is not defined (boxa, boxc or boxe defines it), nothing done ***\n"},
        {100, 120, 100, 120, 64, 64, "  *** box5 lies off the picture (64 x 64 pixels), nothing done ***\n"},
        {10, 20, 70, 80, 64, 64, "  *** box5 lies off the picture (64 x 64 pixels), nothing done ***\n"},
        {-9, -1, 5, 9, 64, 64, "  *** box5 lies off the picture (64 x 64 pixels), nothing done ***\n"},
        {20, 10, 5, 9, 64, 64, "  *** box5 lies off the picture (64 x 64 pixels), nothing done ***\n"},
        {60, 90, 0, 1, 64, 64, ""},
        {10, 20, 10, 20, 64, 64, ""},
        {100, 120, 100, 120, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.i1) + " " + std::to_string(c.i2) + " " + std::to_string(c.j1) + " " + std::to_string(c.j2));
        box.ibox(1, 5) = c.i1;
        box.ibox(2, 5) = c.i2;
        box.ibox(3, 5) = c.j1;
        box.ibox(4, 5) = c.j2;
        xovtest::ConsoleCapture cap("");
        EXPECT_EQ(refuse_unusable_box(" box5 ", 5, c.nii, c.njj), *c.line != 0);
        EXPECT_EQ(cap.output(), c.line);
    }
    box.ibox(1, 5) = box.ibox(2, 5) = box.ibox(3, 5) = box.ibox(4, 5) = 0;
}

}  // namespace

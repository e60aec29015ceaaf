// Box words on a command line: "box" in any case and one digit 1 to 9;
// words that begin like one but name no box are told apart from words that
// are no box words at all.
#include <gtest/gtest.h>

#include "common/boxword.h"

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

}  // namespace

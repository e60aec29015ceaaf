// Slit files (.axf): the spectral shift and length from fixed columns of
// the first line, the slits from the third line on, the name tried with
// ".axf" appended and asked again, the length asked when the file gives
// none, an empty file, short files, lines that do not read and the limit
// of 200 slits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/axffile.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

// A first line: 66 ignored characters, then the shift and the length as
// fields of 6 characters (columns 67-72 and 73-78).
std::string first_line(const std::string& shift, const std::string& length) {
    // The head is padded with dots, or cut, to exactly 66 characters, so the shift always starts
    // at column 67; the numbers in the filler text must not be taken for fields.
    std::string head = " mask of field 3, 2 objects  1.0 2.0 3.0 4.0 5.0";
    head.resize(66, '.');
    // A field of any other width would move the length out of columns 73-78, so a wrong-sized
    // argument is reported here and not as a confusing misread value later.
    EXPECT_EQ(shift.size(), 6u);
    EXPECT_EQ(length.size(), 6u);
    return head + shift + length;
}

// Every file written below puts this header second, so its slit lines always begin on line three.
const std::string kSecond = "  id    xm     ym   right  left  w   mag\n";
// Outputs are compared against whole copies of this prompt, so the number of copies counts the
// names asked for.
const std::string kPrompt = "  Enter axf file name: ";

// The numbers of a text such as "[  300.   2.]".
std::vector<float> numbers(const std::string& text) {
    // strtof reads from s; where nothing converts (end == s), one stray character such as '[' or
    // ']' is skipped and the scan goes on, stopping at the terminating null. For example, "[  300.
    // 2.]" skips '[', reads 300 and 2 (strtof takes the leading blanks), skips ']', and gives
    // {300, 2}.
    std::vector<float> v;
    const char* s = text.c_str();
    for (;;) {
        char* end = nullptr;
        const float x = std::strtof(s, &end);
        if (end == s) {
            if (*s == '\0') break;
            ++s;
            continue;
        }
        v.push_back(x);
        s = end;
    }
    return v;
}

TEST(Readaxf, ShiftAndLengthFromTheFirstLineThenOneSlitPerLine) {
    InTempDir tmp;
    tmp.dir().write("mask1.axf", first_line("   2.5", " 300.0") + "\n" + kSecond +
                                     "1 100.0 200.0 -5.0 5.0 0 19.5\n"
                                     "2,  50, 60.5, -3, 4, 7, 22\n"
                                     "3 1e2 -20 -1.5 1.5 9 18.25 extra words\n");
    ConsoleCapture cap("mask1.axf\n");
    SlitList s;
    // The count is preset to 99, so a result of 3 shows readaxf sets the count and does not add to
    // it.
    s.count = 99;
    ASSERT_TRUE(readaxf(s));
    // Only the name prompt is shown: a length of 300 raises no length question, and all three
    // lines read without a message.
    EXPECT_EQ(cap.output(), kPrompt);
    EXPECT_EQ(s.sshift, 2.5f);
    EXPECT_EQ(s.speclen, 300.0f);
    ASSERT_EQ(s.count, 3);
    ASSERT_GE(s.xm.size(), 3u);
    const float want[3][5] = {{100.0f, 200.0f, -5.0f, 5.0f, 19.5f},
                              {50.0f, 60.5f, -3.0f, 4.0f, 22.0f},
                              {100.0f, -20.0f, -1.5f, 1.5f, 18.25f}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(s.xm[k], want[k][0]) << k;
        EXPECT_EQ(s.ym[k], want[k][1]) << k;
        EXPECT_EQ(s.xright[k], want[k][2]) << k;
        EXPECT_EQ(s.xleft[k], want[k][3]) << k;
        EXPECT_EQ(s.rmagm[k], want[k][4]) << k;
    }
}

TEST(Readaxf, FieldsOfTheFirstLine) {
    struct Case {
        std::string shift, length;
        float want_shift, want_length;
    } cases[] = {
        {"    -4", "   300", -4.0f, 300.0f},   // whole units without a point
        {"  1 2.", " 3 0 0", 12.0f, 300.0f},   // blanks inside are ignored
        {"      ", "  45.5", 0.0f, 45.5f},     // a blank field reads as 0
        {" -0.25", "1.5E+2", -0.25f, 150.0f},
    };
    // Each case gets a fresh InTempDir, so each reads only its own f.axf.
    for (const Case& c : cases) {
        InTempDir tmp;
        tmp.dir().write("f.axf", first_line(c.shift, c.length) + "\n" + kSecond + "1 10 20 -1 1 0 20\n");
        ConsoleCapture cap("f.axf\n");
        SlitList s;
        ASSERT_TRUE(readaxf(s)) << c.shift << "|" << c.length;
        EXPECT_EQ(s.sshift, c.want_shift) << c.shift << "|" << c.length;
        EXPECT_EQ(s.speclen, c.want_length) << c.shift << "|" << c.length;
        EXPECT_EQ(s.count, 1);
        // None of the four lengths (300, 300, 45.5 and 150) raises the length question.
        EXPECT_EQ(cap.output(), kPrompt);
    }
}

TEST(Readaxf, NameAsTypedThenWithTheExtensionThenAskedAgain) {
    InTempDir tmp;
    const std::string body = "\n" + kSecond + "1 10 20 -1 1 0 20\n";
    tmp.dir().write("slits.axf", first_line("   0.0", "  10.0") + body);
    tmp.dir().write("plain", first_line("   0.0", "  20.0") + body);
    tmp.dir().write("both", first_line("   0.0", "  30.0") + body);
    // Both "both" and "both.axf" exist. The case "both\n" expects 30, so the name as typed is
    // tried before the ".axf" form.
    tmp.dir().write("both.axf", first_line("   0.0", "  40.0") + body);
    struct Case {
        std::string input;
        int prompts;
        float length;  // tells which file was read
    } cases[] = {
        {"slits.axf\n", 1, 10.0f},
        {"slits\n", 1, 10.0f},
        {"plain\n", 1, 20.0f},
        {"both\n", 1, 30.0f},
        {"nosuch\nslits\n", 2, 10.0f},  // a missing file asks again
    };
    for (const Case& c : cases) {
        ConsoleCapture cap(c.input);
        SlitList s;
        ASSERT_TRUE(readaxf(s)) << c.input;
        EXPECT_EQ(s.speclen, c.length) << c.input;
        EXPECT_EQ(s.count, 1) << c.input;
        std::string want;
        for (int k = 0; k < c.prompts; ++k) want += kPrompt;
        EXPECT_EQ(cap.output(), want) << c.input;
    }
    // No name is offered: a blank answer ends the question (its line stands
    // where the question would be shown again); the next line is not taken
    // for a name.
    ConsoleCapture cap("nosuch\n\nslits\n");
    SlitList s;
    EXPECT_FALSE(readaxf(s));
    // The count stays 0 although slits.axf exists, because the "slits" line after the blank is
    // never read as a name.
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(cap.output(), kPrompt + kPrompt + xov::kNoUsableAnswer + "\n");
}

TEST(Readaxf, EndOfInputAtTheNameGivesNoSlits) {
    InTempDir tmp;
    // With "" the input ends at the first prompt; with "nosuch\n" it ends at the second, after the
    // missing file. Both times readaxf fails, the preset count of 5 is cleared and the slit
    // storage is left empty.
    for (const std::string input : {"", "nosuch\n"}) {
        ConsoleCapture cap(input);
        SlitList s;
        s.count = 5;
        EXPECT_FALSE(readaxf(s)) << input;
        EXPECT_EQ(s.count, 0) << input;
        EXPECT_TRUE(s.xm.empty());
    }
}

TEST(Readaxf, EmptyAndShortFilesGiveNoSlits) {
    InTempDir tmp;
    tmp.dir().write("empty.axf", "");
    tmp.dir().write("one.axf", first_line("   3.0", " 120.0") + "\n");
    tmp.dir().write("two.axf", first_line("   3.0", " 120.0") + "\n" + kSecond);
    {
        ConsoleCapture cap("empty.axf\n");
        SlitList s;
        s.count = 5;
        // An empty file still counts as read: readaxf returns true with no slits, and only the
        // message marks it.
        EXPECT_TRUE(readaxf(s));
        EXPECT_EQ(s.count, 0);
        EXPECT_EQ(cap.output(), kPrompt + "  +++ axf file empty +++\n");
    }
    // A file with only the first line, or only the first two lines, still gives its shift and
    // length, but no slits and no message.
    for (const std::string name : {"one", "two"}) {
        ConsoleCapture cap(name + "\n");
        SlitList s;
        s.count = 5;
        EXPECT_TRUE(readaxf(s)) << name;
        EXPECT_EQ(s.count, 0) << name;
        EXPECT_EQ(s.sshift, 3.0f) << name;
        EXPECT_EQ(s.speclen, 120.0f) << name;
        EXPECT_EQ(cap.output(), kPrompt) << name;
    }
}

TEST(Readaxf, LengthAskedWhenTheFileGivesNone) {
    // Each case pairs a first line with the answer to the length question. The answer holds the
    // length, then the shift. A blank answer keeps the values from the file, even a negative
    // length.
    struct Case {
        std::string line1;
        std::string answer;
        float shift, length;          // offered in the prompt
        float want_shift, want_length;
    } cases[] = {
        {first_line("   1.0", "   0.0"), "250 -4\n", 1.0f, 0.0f, -4.0f, 250.0f},
        {first_line("   1.0", " 0.001"), "250 -4\n", 1.0f, 0.001f, -4.0f, 250.0f},
        {first_line("   7.0", "  -5.0"), "\n", 7.0f, -5.0f, 7.0f, -5.0f},  // blank: the values stand
        {"short line", "80 2\n", 0.0f, 0.0f, 2.0f, 80.0f},
        {first_line("  abc ", " 300.0"), "80 2\n", 0.0f, 0.0f, 2.0f, 80.0f},  // unreadable: both 0
        {first_line("   1.0", "   0.0"), "x\n90 3\n", 1.0f, 0.0f, 3.0f, 90.0f},  // asked again
    };
    for (const Case& c : cases) {
        InTempDir tmp;
        tmp.dir().write("m.axf", c.line1 + "\n" + kSecond + "1 10 20 -1 1 0 20\n");
        ConsoleCapture cap("m.axf\n" + c.answer);
        SlitList s;
        ASSERT_TRUE(readaxf(s)) << c.line1;
        EXPECT_EQ(s.sshift, c.want_shift) << c.line1;
        EXPECT_EQ(s.speclen, c.want_length) << c.line1;
        EXPECT_EQ(s.count, 1) << c.line1;
        const std::string out = cap.output();
        const std::string ask = "  Enter spectral length and shift in pixels [";
        // The length question must follow the name prompt directly, with nothing printed between
        // them.
        ASSERT_EQ(out.find(kPrompt + ask), 0u) << out;
        const std::size_t close = out.find("]: ");
        ASSERT_NE(close, std::string::npos) << out;
        // Two fields of 5 characters: the length, then the shift.
        const std::string offered = out.substr(kPrompt.size() + ask.size(), close - kPrompt.size() - ask.size());
        EXPECT_EQ(offered.size(), 10u) << out;
        const std::vector<float> v = numbers(offered);
        ASSERT_EQ(v.size(), 2u) << out;
        // A 5-character field cannot show a value such as 0.001 exactly, so the offered numbers
        // only have to lie within 0.5 of the file's values.
        EXPECT_NEAR(v[0], c.length, 0.5f) << out;
        EXPECT_NEAR(v[1], c.shift, 0.5f) << out;
    }
}

TEST(Readaxf, EndOfInputAtTheLengthQuestion) {
    InTempDir tmp;
    tmp.dir().write("m.axf", first_line("   1.0", "   0.0") + "\n" + kSecond + "1 10 20 -1 1 0 20\n");
    ConsoleCapture cap("m.axf\n");
    SlitList s;
    // The file itself reads, but the length question gets no answer. readaxf then fails and keeps
    // no slits, although a slit line was present.
    EXPECT_FALSE(readaxf(s));
    EXPECT_EQ(s.count, 0);
}

TEST(Readaxf, SlitLinesThatDoNotReadKeepTheirValuesAndTheirSlots) {
    InTempDir tmp;
    tmp.dir().write("bad.axf", first_line("   0.0", " 100.0") + "\n" + kSecond +
                                   "1 10 20 -1 1 0 19\n"
                                   "2 30 40 -2 2\n"           // five numbers
                                   "3 50 60 abc 3 0 21\n"     // a word that is no number
                                   "4 70 80 -4 4 0 22\n");
    ConsoleCapture cap("bad.axf\n");
    SlitList s;
    ASSERT_TRUE(readaxf(s));
    ASSERT_EQ(s.count, 4);
    const std::vector<std::string> lines = cap.lines();
    // There are exactly two message lines. The first shares its line with the name prompt, since
    // the prompt ends without a line end; the readable slits 1 and 4 add none.
    ASSERT_EQ(lines.size(), 2u) << cap.output();
    ASSERT_EQ(lines[0].rfind(kPrompt, 0), 0u) << lines[0];
    const std::string tag = "  ++ error in reading slit ";
    for (int k = 0; k < 2; ++k) {
        std::string l = lines[static_cast<std::size_t>(k)];
        // The prompt is stripped from the first line before the tag is looked for.
        if (k == 0) l = l.substr(kPrompt.size());
        ASSERT_EQ(l.rfind(tag, 0), 0u) << l;
        // After the tag the only number is the slit's 1-based position, 2 and then 3.
        const std::vector<float> n = numbers(l.substr(tag.size()));
        ASSERT_EQ(n.size(), 1u) << l;
        EXPECT_EQ(n[0], static_cast<float>(k + 2)) << l;  // slits 2 and 3
    }
    // The values read before the fault are kept; the next line fills the next slot.
    EXPECT_EQ(s.xm[1], 30.0f);
    EXPECT_EQ(s.ym[1], 40.0f);
    EXPECT_EQ(s.xright[1], -2.0f);
    EXPECT_EQ(s.xleft[1], 2.0f);
    EXPECT_EQ(s.xm[2], 50.0f);
    EXPECT_EQ(s.ym[2], 60.0f);
    EXPECT_EQ(s.xm[3], 70.0f);
    EXPECT_EQ(s.ym[3], 80.0f);
    EXPECT_EQ(s.xright[3], -4.0f);
    EXPECT_EQ(s.xleft[3], 4.0f);
    // rmagm of slit 4 is 22, so the faulty slit 3 did not shift later values into another slot.
    EXPECT_EQ(s.rmagm[3], 22.0f);
    EXPECT_EQ(s.rmagm[0], 19.0f);
}

TEST(Readaxf, AtMostTwoHundredSlits) {
    InTempDir tmp;
    std::string text = first_line("   0.0", " 100.0") + "\n" + kSecond;
    // There are 205 lines, and each line's xm equals its position k. xm[199] == 200 therefore
    // shows that the first 200 lines were kept in order.
    for (int k = 1; k <= 205; ++k) text += std::to_string(k) + " " + std::to_string(k) + ".0 7 -1 1 0 20\n";
    tmp.dir().write("many.axf", text);
    ConsoleCapture cap("many.axf\n");
    SlitList s;
    ASSERT_TRUE(readaxf(s));
    EXPECT_EQ(s.count, 200);
    ASSERT_GE(s.xm.size(), 200u);
    EXPECT_EQ(s.xm[0], 1.0f);
    EXPECT_EQ(s.xm[199], 200.0f);
    // The five lines past the limit are dropped without a message: only the name prompt is
    // printed.
    EXPECT_EQ(cap.output(), kPrompt);
}

}  // namespace

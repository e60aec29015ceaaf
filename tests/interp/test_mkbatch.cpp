// "mkba": a template command file and a field list make one command file
// per image and a batch script; the template's lines are filled in with
// the image's names, shifts and saturation level.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/textfield.h"
#include "interp/mkbatch.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::split_lines;
using xovtest::TempDir;

// Shorter expected lines are padded to 24 columns, the width at which the filled template writes
// them; longer lines stay as they are.
std::string pad24(const std::string& s) { return s.size() >= 24 ? s : padto(s, 24); }

// Arguments are taken in the order name, field, chip, x shift, y shift, sky.
BatchImage image(const char* name, const char* field, const char* chip, float xs, float ys, float sky) {
    return BatchImage{name, field, chip, xs, ys, sky};
}

// The cases show the rules: the field is the text before the first '_', cut to 12 characters, and
// the chip is the two characters after that '_' ("a_b_c" gives "b_"). Missing shifts and sky are
// 0, a numeric fifth word is ignored, and a bad number or a non-numeric fifth word drops the line
// without a message.
TEST(BatchFieldLine, WordsOfALine) {
    struct Case {
        const char* line;
        std::optional<BatchImage> want;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"F1_05 10.4 -3.6 250", image("F1_05", "F1", "05", 10.4f, -3.6f, 250.0f), ""},
        {"F1_05 10.4 -3.6 250 7.5", image("F1_05", "F1", "05", 10.4f, -3.6f, 250.0f), ""},
        {"  F2_11   1   2  ", image("F2_11", "F2", "11", 1.0f, 2.0f, 0.0f), ""},
        {"F3_07", image("F3_07", "F3", "07", 0.0f, 0.0f, 0.0f), ""},
        {"LONGFIELDNAME12_3x 0 0", image("LONGFIELDNAME12_3x", "LONGFIELDNAM", "3x", 0, 0, 0), ""},
        {"a_b_c 1 1", image("a_b_c", "a", "b_", 1, 1, 0), ""},
        {"F1_05 x 1", std::nullopt, ""},
        {"F1_05 1 1 sky", std::nullopt, ""},
        {"F1_05 1 1 1 fifth", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"F1_05 3", std::nullopt, " +++ F1_05: one shift only, image skipped"},
        {"nochip 1 2", std::nullopt, " +++ nochip: no field_chip name, image skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleCapture cap("");
        const auto got = parse_field_line(c.line);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->image, c.want->image);
            EXPECT_EQ(got->field, c.want->field);
            EXPECT_EQ(got->chip, c.want->chip);
            EXPECT_EQ(got->xs, c.want->xs);
            EXPECT_EQ(got->ys, c.want->ys);
            EXPECT_EQ(got->sky, c.want->sky);
        }
        // A case with a message expects exactly that line, and a case without one expects no
        // output.
        EXPECT_EQ(cap.output(), *c.message ? std::string(c.message) + "\n" : std::string());
    }
}

// Shifts are rounded to whole numbers, 10.4 to 10 and -3.6 to -4, in five-column fields. Z becomes
// the sky plus 1000, so 250 gives 1250, and the rest of the word after Z is dropped.
TEST(BatchTemplate, Substitutions) {
    const BatchImage im = image("F1_05", "F1", "05", 10.4f, -3.6f, 250.0f);
    struct Case {
        const char* what;
        std::vector<std::string> tmpl;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"shif marks the next line", {"shif 1 2", "0 0 anything"}, {"shif 1 2", "   10   -4"}},
        {"wtav marks the line two further on", {"wtav 1 2 3", "middle", "old shifts", "after"},
         {"wtav 1 2 3", "middle", "   10   -4", "after"}},
        // The marked line is replaced even when it would match another rule,
        // and then marks nothing itself.
        {"a marked shif line", {"shif", "shif", "kept"}, {"shif", "   10   -4", "kept"}},
        {"mask: only the first YY", {"maskYY mYYfile YY"}, {"mask05 mYYfile YY"}},
        {"mask: YY after the word", {"mask 1 chipYY.mask YY"}, {"mask 1 chip05.mask YY"}},
        {"mask without YY", {"mask 3 frame"}, {"mask 3 frame"}},
        {"saturation level", {"set adusat Z", "set adusat Zoo"}, {"set adusat 1250", "set adusat 1250"}},
        {"saturation needs the Z", {"set adusat 5"}, {"set adusat 5"}},
        {"field and chip", {"XX_YY rest"}, {"F1_05 rest"}},
        {"run of X", {"XXXX_YY.fits YY"}, {"F1_05.fits YY"}},
        // The chip search starts at the second character after the run.
        {"YY right after the run", {"XXYY_YY"}, {"F1YY_05"}},
        {"X run alone", {"XX"}, {"F1"}},
        {"other lines", {"rdis 1 XX_YY", "  shif", "stop"}, {"rdis 1 XX_YY", "  shif", "stop"}},
    };
    // Each expected line is padded as the filled template writes it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> want;
        for (const auto& w : c.want) want.push_back(pad24(w));
        EXPECT_EQ(fill_template(c.tmpl, im), want);
    }
}

// A line longer than 24 columns loses its trailing blanks and is neither padded nor cut.
TEST(BatchTemplate, LongLinesKeepTheirLengthAndLevelsStayIntegers) {
    const std::string long_line = "rdis 1 " + std::string(50, 'a') + "   ";
    const auto out = fill_template({long_line, "set adusat Z", "shif", "x"}, image("A_01", "A", "01", -2.5f, 2.5f, 40000.0f));
    EXPECT_EQ(out[0], "rdis 1 " + std::string(50, 'a'));
    // 41000 is written whole, not in exponent form.
    EXPECT_EQ(out[1], pad24("set adusat 41000"));
    // -2.5 gives -3 and 2.5 gives 3.
    EXPECT_EQ(out[3], pad24("   -3    3"));  // halves away from zero
    // 31766.9 plus 1000 is written as 32766, so the fraction is dropped.
    EXPECT_EQ(fill_template({"set adusat Z"}, image("A_01", "A", "01", 0, 0, 31766.9f))[0], pad24("set adusat 32766"));
    EXPECT_EQ(fill_template({"set adusat Z"}, image("A_01", "A", "01", 0, 0, 1.0e6f))[0], pad24("set adusat 1001000"));
}

// Names that begin with "of" give "of"; other names give their first four characters, or the whole
// name when it is shorter ("ab").
TEST(BatchPrefix, FirstFourCharactersOrOf) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"phot1", "phot"}, {"phot", "phot"}, {"offset", "of"}, {"of", "of"}, {"ab", "ab"}, {"xofy", "xofy"}};
    for (const auto& [name, prefix] : cases) EXPECT_EQ(batch_prefix(name), prefix) << name;
}

class MkBatch : public ::testing::Test {
protected:
    // Each test runs inside its own temporary directory, and the program path is set for the
    // script lines to name.
    TempDir tmp;
    std::filesystem::path old;
    void SetUp() override {
        old = std::filesystem::current_path();
        std::filesystem::current_path(tmp.path());
        xovname.xovpath = padto("/opt/xov/bin/xov", 48);
    }
    // Restores the working directory and clears the path, so later tests see neither change.
    void TearDown() override {
        std::filesystem::current_path(old);
        xovname.xovpath.clear();
    }
    // One expected script line: "nice", the padded program path, then the command file and the
    // log, each padded to 20.
    static std::string batch_line(const std::string& cmd, const std::string& log) {
        return "nice " + padto("/opt/xov/bin/xov", 48) + " < " + padto(cmd, 20) + " > " + padto(log, 20);
    }
};

TEST_F(MkBatch, TemplateAndFieldListMakeCommandFilesAndScript) {
    tmp.write("phot1.xovin",
              "XX_YY\n"
              "mask 1 chipYY.mask\n"
              "shif 1 2\n"
              "0 0\n"
              "set adusat Z\n"
              "wtav 1 2 3\n"
              "y\n"
              "0 0\n"
              "stop\n");
    // "bad" makes F1_06 drop out silently; F2_11 carries a fifth word, and F3_07 has no numbers,
    // so its shifts and sky are 0.
    tmp.write("fields.dat",
              "F1_05 10.4 -3.6 250\n"
              "F1_06 bad 1 1\n"
              "F2_11 -2.5 2.5 40000 1.0\n"
              "F3_07\n");
    // The template is named without ".xovin"; the field file is named in full.
    ConsoleCapture cap("phot1\nfields.dat\n");
    EXPECT_TRUE(mkbatch());
    const std::vector<std::string> out = cap.lines();
    // The prompts end without a newline, so each answer's report shares its line: the 9 template
    // lines read, then each accepted image with its rounded shifts in six-column fields.
    const std::vector<std::string> want_out = {
        "  Enter template .xovin name (.xovin appended):  9",
        "  Enter full field and shift data file name: " + padto("F1_05", 20) + "    10    -4",
        padto("F2_11", 20) + "    -3     3",
        padto("F3_07", 20) + "     0     0",
    };
    EXPECT_EQ(out, want_out);

    // The prefix "phot" comes from "phot1", and the script has one line per accepted image.
    EXPECT_EQ(split_lines(tmp.read("phot.batch")),
              (std::vector<std::string>{batch_line("photF1_05.xovin", "photF1_05.xovout"),
                                        batch_line("photF2_11.xovin", "photF2_11.xovout"),
                                        batch_line("photF3_07.xovin", "photF3_07.xovout")}));
    std::vector<std::string> want = {"F1_05", "mask 1 chip05.mask", "shif 1 2", "   10   -4",
                                     "set adusat 1250", "wtav 1 2 3", "y", "   10   -4", "stop"};
    for (auto& w : want) w = pad24(w);
    EXPECT_EQ(split_lines(tmp.read("photF1_05.xovin")), want);
    const auto f2 = split_lines(tmp.read("photF2_11.xovin"));
    ASSERT_EQ(f2.size(), 9u);
    EXPECT_EQ(f2[0], pad24("F2_11"));
    EXPECT_EQ(f2[3], pad24("   -3    3"));
    EXPECT_EQ(f2[4], pad24("set adusat 41000"));
    const auto f3 = split_lines(tmp.read("photF3_07.xovin"));
    ASSERT_EQ(f3.size(), 9u);
    EXPECT_EQ(f3[7], pad24("    0    0"));
    // A rejected image gets no command file.
    EXPECT_FALSE(tmp.exists("photF1_06.xovin"));

    // A second run keeps the first files under their backup names.
    ConsoleCapture cap2("phot1\nfields.dat\n");
    mkbatch();
    EXPECT_TRUE(tmp.exists("phot.batch.B"));
    EXPECT_TRUE(tmp.exists("photF1_05.xovin.B"));
    EXPECT_EQ(tmp.read("phot.batch"), tmp.read("phot.batch.B"));
}

TEST_F(MkBatch, QuestionsAskAgainAndEndOfInputWritesNothing) {
    tmp.write("off.xovin", "XX_YY\n");
    tmp.write("list", "G_01 1 1\n");
    struct Case {
        const char* what;
        const char* answers;
        bool written;
        int questions;  // questions asked in all
    };
    // "off" gives the prefix "of". A missing file is asked for again, and end of input at any
    // question writes nothing.
    const std::vector<Case> cases = {
        {"end at the template question", "", false, 1},
        {"missing template, then end", "nosuch\n", false, 2},
        {"end at the field question", "off\n", false, 2},
        {"missing list asked again", "off\nnolist\nlist\n", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Outputs are removed before each case, so the existence checks reflect only that case.
        std::filesystem::remove(tmp.file("of.batch"));
        std::filesystem::remove(tmp.file("ofG_01.xovin"));
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(mkbatch());
        const std::string o = cap.output();
        int questions = 0;
        // Counts every prompt that starts with "  Enter ", which covers both questions and their
        // repeats.
        for (std::size_t at = 0; (at = o.find("  Enter ", at)) != std::string::npos; ++at) ++questions;
        EXPECT_EQ(questions, c.questions) << o;
        EXPECT_EQ(tmp.exists("of.batch"), c.written);
        EXPECT_EQ(tmp.exists("ofG_01.xovin"), c.written);
    }
    // A one-line template gives a one-line command file.
    EXPECT_EQ(split_lines(tmp.read("ofG_01.xovin")), std::vector<std::string>{pad24("G_01")});
}

// 905 template lines and 503 images go past the limits of 900 lines and 500 images, so both lists
// are cut and a warning is printed for each.
TEST_F(MkBatch, LongListsAreCut) {
    std::string t, f;
    for (int k = 0; k < 905; ++k) t += "line\n";
    for (int k = 0; k < 503; ++k) f += "A_" + std::to_string(k) + "\n";
    tmp.write("big.xovin", t);
    tmp.write("many", f);
    ConsoleCapture cap("big\nmany\n");
    mkbatch();
    const std::string o = cap.output();
    EXPECT_NE(o.find("  **** WARNING **** line exceeds  900\n"), std::string::npos) << o.substr(0, 300);
    EXPECT_NE(o.find("  *** warning: number of images exceeds  500\n"), std::string::npos);
    EXPECT_NE(o.find(" 900\n"), std::string::npos);
    EXPECT_EQ(split_lines(tmp.read("big.batch")).size(), 500u);
    // The first image, "A_0", gets the prefix "big" from the template name.
    EXPECT_EQ(split_lines(tmp.read("bigA_0.xovin")).size(), 900u);
}

}  // namespace

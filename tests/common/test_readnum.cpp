// Number readers: read1i, read1r, read2i, read2r, readi4, readr4, and the
// named values they accept (checkvar).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/marks.h"
#include "common/inputs.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

const std::string kErr = std::string(kInputError) + "\n";

// Input that fails to read: a directory opened as a file reports an error on
// every read.
class BrokenInput {
public:
    BrokenInput() : in_(std::fopen("/", "r")), out_(std::tmpfile()) { console_reset_for_test(in_, out_); }
    ~BrokenInput() {
        console_reset_for_test(nullptr, nullptr);
        std::fclose(in_);
        std::fclose(out_);
    }
    std::string output() {
        std::fflush(out_);
        std::rewind(out_);
        std::string s;
        for (int c; (c = std::fgetc(out_)) != EOF;) s += static_cast<char>(c);
        return s;
    }

private:
    std::FILE* in_;
    std::FILE* out_;
};

TEST(Read1i, Answers) {
    struct Case {
        const char* input;
        int outcome;
        int value;  // the default is 5
        std::string out;
    } cases[] = {
        {"42\n", kReadDone, 42, ""},
        {"\n", kReadDone, 5, ""},
        {"   -17   99\n", kReadDone, -17, ""},      // first word only
        {"\"1 2\"\n", kReadDone, 12, ""},           // blanks in a word are ignored
        {"abc\n", kReadError, 5, kErr},
        {"4.5\n", kReadError, 5, kErr},
        {"i\n", kReadDone, 0, ""},                  // named values: the record is zero
        {"nf\n", kReadDone, 0, ""},
        {"j\n", kReadDone, 0, ""},
        {"ij\n", kReadDone, 0, ""},
        {"sky\n", kReadDone, 5, ""},                // a real name: the integer stays
        {"xy\n", kReadDone, 5, ""},
        {"nfx\n", kReadError, 5, kErr},
        {"skyline\n", kReadError, 5, kErr},         // first five characters "skyli"
        {"                   1234\n", kReadDone, 1, ""},  // only 20 columns are read
        {"", kReadEof, 5, ""},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        int v = 5;
        EXPECT_EQ(read1i(v), c.outcome) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.input;
    }
}

TEST(Read1i, ReadErrorPrintsMessage) {
    BrokenInput in;
    int v = 5;
    EXPECT_EQ(read1i(v), kReadError);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(in.output(), kErr);
}

// Named values with a filled record, so that each name shows which member it
// takes.
class NamedValues : public ::testing::Test {
protected:
    void SetUp() override { variables = variables_t{1.5f, 3, 4, 9, 10.5f, 20.5f, 30.5f}; }
    void TearDown() override { variables = variables_t{}; }
};

TEST_F(NamedValues, Checkvar) {
    struct Case {
        const char* var;
        int result;
        int i1, i2;
        float r1, r2;  // starting from -1 each
    } cases[] = {
        {"sky", 0, -1, -1, 1.5f, -1},  {"nf", 0, 9, -1, -1, -1},     {"i", 0, 3, -1, -1, -1},
        {"j", 0, 4, -1, -1, -1},       {"c1", 0, -1, -1, 10.5f, -1}, {"c2", 0, -1, -1, 20.5f, -1},
        {"c3", 0, -1, -1, 30.5f, -1},  {"ij", 0, 3, 4, -1, -1},      {"x", 0, -1, -1, 3.0f, -1},
        {"y", 0, -1, -1, -1, 4.0f},    {"xy", 0, -1, -1, 3.0f, 4.0f}, {"nf   ", 0, 9, -1, -1, -1},
        {"NF", 1, -1, -1, -1, -1},     {"c4", 1, -1, -1, -1, -1},    {"", 1, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        int i1 = -1, i2 = -1;
        float r1 = -1, r2 = -1;
        EXPECT_EQ(checkvar(c.var, i1, i2, r1, r2), c.result) << c.var;
        EXPECT_EQ(i1, c.i1) << c.var;
        EXPECT_EQ(i2, c.i2) << c.var;
        EXPECT_EQ(r1, c.r1) << c.var;
        EXPECT_EQ(r2, c.r2) << c.var;
    }
}

TEST_F(NamedValues, Read1iTakesIntegerMembers) {
    struct Case {
        const char* input;
        int value;
    } cases[] = {{"nf\n", 9}, {"i\n", 3}, {"j\n", 4}, {"ij\n", 3}, {"sky\n", 5}, {"c1\n", 5}, {"x\n", 5}};
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        int v = 5;
        EXPECT_EQ(read1i(v), kReadDone) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
    }
}

TEST(Read1r, Answers) {
    struct Case {
        const char* input;
        int outcome;
        float value;  // the default is 2.5
        std::string out;
    } cases[] = {
        {"5\n", kReadDone, 5.0f, ""},
        {"1e3\n", kReadDone, 1000.0f, ""},
        {"-0.5E-2 7\n", kReadDone, -0.005f, ""},
        {".25\n", kReadDone, 0.25f, ""},
        {"\n", kReadDone, 2.5f, ""},
        {"sky\n", kReadError, 2.5f, kErr},  // no named values
        {"1.2.3\n", kReadError, 2.5f, kErr},
        {"                             9876\n", kReadDone, 9.0f, ""},  // 30 columns
        {"", kReadEof, 2.5f, ""},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        float v = 2.5f;
        EXPECT_EQ(read1r(v), c.outcome) << c.input;
        EXPECT_FLOAT_EQ(v, c.value) << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.input;
    }
}

TEST(Read2i, Answers) {
    struct Case {
        const char* input;
        int outcome;
        int v1, v2;  // the defaults are 5 and 6
        std::string out;
    } cases[] = {
        {"3 4\n", kReadDone, 3, 4, ""},
        {"\n", kReadDone, 5, 6, ""},
        {"1 2 3\n", kReadDone, 1, 2, ""},
        {"7\n", kReadError, 5, 6, kErr},
        {"x 4\n", kReadError, 5, 6, kErr},
        {"3 x\n", kReadError, 3, 6, kErr},  // the first value is stored before the second is read
        {"3 4.5\n", kReadError, 3, 6, kErr},
        {"1                                      23\n", kReadDone, 1, 2, ""},  // 40 columns
        {"", kReadEof, 5, 6, ""},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        int a = 5, b = 6;
        EXPECT_EQ(read2i(a, b), c.outcome) << c.input;
        EXPECT_EQ(a, c.v1) << c.input;
        EXPECT_EQ(b, c.v2) << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.input;
    }
}

TEST(Read2r, Answers) {
    struct Case {
        const char* input;
        int outcome;
        float v1, v2;  // the defaults are 5 and 6
        std::string out;
    } cases[] = {
        {"1.5 2\n", kReadDone, 1.5f, 2.0f, ""},
        {"\n", kReadDone, 5.0f, 6.0f, ""},
        {"1e2 -3.25 9\n", kReadDone, 100.0f, -3.25f, ""},
        {"7.5\n", kReadError, 5.0f, 6.0f, kErr},
        {"3 y\n", kReadError, 3.0f, 6.0f, kErr},
        {"1                                                          23\n", kReadDone, 1.0f, 2.0f, ""},  // 60 columns
        {"", kReadEof, 5.0f, 6.0f, ""},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        float a = 5.0f, b = 6.0f;
        EXPECT_EQ(read2r(a, b), c.outcome) << c.input;
        EXPECT_FLOAT_EQ(a, c.v1) << c.input;
        EXPECT_FLOAT_EQ(b, c.v2) << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.input;
    }
}

// Cursor readings: reading k at (100 + k, 200 + k).
class CursorReadings : public ::testing::Test {
protected:
    void SetUp() override {
        for (int k = 1; k <= 10; ++k) {
            curspos.icur(k) = 100 + k;
            curspos.jcur(k) = 200 + k;
        }
    }
    void TearDown() override { curspos = curspos_t{}; }
};

TEST_F(CursorReadings, Read2iAndRead2r) {
    struct Case {
        const char* input;
        int k;  // the reading used
    } cases[] = {
        {"cur\n", 1}, {"cur3\n", 3}, {"cur 3\n", 1}, {"cur9\n", 9}, {"cur0\n", 1}, {"curx\n", 1}, {"cur3 7 8\n", 3},
    };
    for (const auto& c : cases) {
        {
            xovtest::ConsoleCapture cap(c.input);
            int a = 5, b = 6;
            EXPECT_EQ(read2i(a, b), kReadDone) << c.input;
            EXPECT_EQ(a, 100 + c.k) << c.input;
            EXPECT_EQ(b, 200 + c.k) << c.input;
            EXPECT_EQ(cap.output(), " ... cursor value:   " + std::to_string(100 + c.k) + "   " +
                                        std::to_string(200 + c.k) + "  used.\n")
                << c.input;
        }
        {
            xovtest::ConsoleCapture cap(c.input);
            float a = 5, b = 6;
            EXPECT_EQ(read2r(a, b), kReadDone) << c.input;
            EXPECT_EQ(a, static_cast<float>(100 + c.k)) << c.input;
            EXPECT_EQ(b, static_cast<float>(200 + c.k)) << c.input;
            EXPECT_EQ(cap.output(), " ... cursor value:  " + std::to_string(100 + c.k) + ".0  " +
                                        std::to_string(200 + c.k) + ".0  used.\n")
                << c.input;
        }
    }
}

TEST_F(CursorReadings, OnlyLowerCaseInFirstColumns) {
    for (const char* input : {"CUR\n", " cur\n"}) {
        xovtest::ConsoleCapture cap(input);
        int a = 5, b = 6;
        EXPECT_EQ(read2i(a, b), kReadError) << input;  // one word that is no number
        EXPECT_EQ(a, 5);
        EXPECT_EQ(cap.output(), kErr) << input;
    }
}

TEST(Readi4, Answers) {
    const std::string bell = " \a\n";
    struct Case {
        int nn;
        const char* input;
        int outcome;
        int v1, v2, v3;  // the defaults are 7, 8 and 9
        std::string out;
    } cases[] = {
        {2, "1 2\n", kRead4Done, 1, 2, 9, ""},
        {3, "1 2 3 4\n", kRead4Done, 1, 2, 3, ""},
        {1, "4 x\n", kRead4Done, 4, 8, 9, ""},  // words after the nn-th are ignored
        {2, "\n", kRead4Blank, 7, 8, 9, ""},
        {2, "1\n", kRead4Error, 7, 8, 9, ""},   // too few words: no message
        {3, "1 2\n", kRead4Error, 7, 8, 9, ""},
        {2, "1 x\n", kRead4Error, 7, 8, 9, kErr + bell},  // nothing stored
        {3, "1 2 3.5\n", kRead4Error, 7, 8, 9, kErr + bell},
        {2, "1                                                          23\n", kRead4Done, 1, 2, 9, ""},  // 60 columns
        {2, "", kRead4Eof, 7, 8, 9, ""},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        int a = 7, b = 8, d = 9;
        EXPECT_EQ(readi4(c.nn, a, b, d), c.outcome) << c.nn << ": " << c.input;
        EXPECT_EQ(a, c.v1) << c.input;
        EXPECT_EQ(b, c.v2) << c.input;
        EXPECT_EQ(d, c.v3) << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.input;
    }
}

TEST(Readr4, Answers) {
    const std::string bell = " \a\n";
    struct Case {
        int nn;
        const char* input;
        int outcome;
        float v1, v2, v3;  // the defaults are 7, 8 and 9
        std::string out;
    } cases[] = {
        {2, "1.5 2e1\n", kRead4Done, 1.5f, 20.0f, 9.0f, ""},
        {3, "1 2 3\n", kRead4Done, 1.0f, 2.0f, 3.0f, ""},
        {2, "\n", kRead4Blank, 7.0f, 8.0f, 9.0f, ""},
        {3, "1 2\n", kRead4Error, 7.0f, 8.0f, 9.0f, ""},
        {2, "1.5 sky\n", kRead4Error, 7.0f, 8.0f, 9.0f, kErr + bell},
        {1, "", kRead4Eof, 7.0f, 8.0f, 9.0f, ""},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        float a = 7, b = 8, d = 9;
        EXPECT_EQ(readr4(c.nn, a, b, d), c.outcome) << c.nn << ": " << c.input;
        EXPECT_FLOAT_EQ(a, c.v1) << c.input;
        EXPECT_FLOAT_EQ(b, c.v2) << c.input;
        EXPECT_FLOAT_EQ(d, c.v3) << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.input;
    }
}

TEST(NumberReaders, ReadErrorPrintsMessage) {
    {
        BrokenInput in;
        int a = 1, b = 2;
        EXPECT_EQ(read2i(a, b), kReadError);
        EXPECT_EQ(in.output(), kErr);
    }
    {
        BrokenInput in;
        float a = 1, b = 2, d = 3;
        EXPECT_EQ(readr4(2, a, b, d), kRead4Error);
        EXPECT_EQ(in.output(), kErr);
    }
}

// Every answer, blank or not, goes to the history file at the reader's width.
TEST(NumberReaders, AnswersReachHistoryFile) {
    xovtest::TempDir dir;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    iodev.idhis = 77;
    {
        xovtest::ConsoleCapture cap("12\n\n3 4\n1.5 2\n1 2 3\nabc\n");
        int i = 0, j = 0, k = 0;
        float x = 0, y = 0;
        read1i(i);
        read1r(x);
        read2i(i, j);
        read2r(x, y);
        readi4(3, i, j, k);
        read1i(i);   // an error is written too
        read1i(i);   // the end of input writes nothing
    }
    hist_close();
    iodev.idhis = 0;
    std::filesystem::current_path(here);
    auto pad = [](std::string s, std::size_t n) { return s + std::string(n - s.size(), ' ') + "\n"; };
    EXPECT_EQ(dir.read("fort.77"), pad("12", 20) + pad("", 30) + pad("3 4", 40) + pad("1.5 2", 60) +
                                       pad("1 2 3", 60) + pad("abc", 20));
}

// The asking loop: an answer that does not read is asked again at most
// three times in a row; the question (its lines before the prompt
// included) is not shown a fourth time, the command ends with one line,
// and the lines after it are not read.
TEST(AskLoop, ThreeAnswersThatDoNotReadEndTheQuestion) {
    const std::string q = "   Enter time (df:      1.)\n   ..(sky= 12.0): ";
    const std::string err = std::string(kInputError) + "\n";
    struct Case {
        const char* input;
        bool ok;
        float want;
        std::string output;
    } cases[] = {
        {"7\n", true, 7.0f, q},
        {"zq1\n8\n", true, 8.0f, q + err + q},
        {"zq1\nzq2\n9\n", true, 9.0f, q + err + q + err + q},
        {"zq1\nzq2\nzq3\n5\n", false, 1.0f, q + err + q + err + q + err + kNoUsableAnswer + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        xovtest::ConsoleCapture cap(c.input);
        float v = 1.0f;
        EXPECT_EQ(ask1r(q, v), c.ok);
        EXPECT_EQ(v, c.want);
        EXPECT_EQ(cap.output(), c.output);
        // The command that got no usable answer reads nothing more.
        if (!c.ok) {
            int n = 0;
            EXPECT_FALSE(ask1i("  Enter n: ", n));
        }
    }
}

// The same answer given again: to a question that refuses it silently it
// counts as refused (three in a row end the question); where it was taken
// (the output between changed, as a table stepped by a move) it is a new
// answer, however often it comes.  A prompt that offers the answer last
// given back is the same question as the one that offered the default.
TEST(AskLoop, AnAnswerTakenIsNeverCountedAsRefused) {
    {
        SCOPED_TRACE("a silent refusal");
        xovtest::ConsoleCapture cap("x\nx\nx\nx\nafter\n");
        int shown = 0;
        for (;;) {
            out("  Enter a letter (a-c): ");
            std::string a;
            if (readstr(1, a) != kReadDone) break;
            ++shown;
        }
        EXPECT_EQ(shown, 3);
        EXPECT_NE(cap.output().find(kNoUsableAnswer), std::string::npos);
    }
    {
        SCOPED_TRACE("a move taken eight times");
        std::string input;
        for (int k = 0; k < 8; ++k) input += "d1\n";
        xovtest::ConsoleCapture cap(input + "\n");
        int moves = 0;
        for (int row = 100;; ++row) {
            outln(" # " + std::to_string(row) + ":  83");
            out("  ln,rn,un,dn (n=INT) to MOVE window, <cr>=out: ");
            std::string a;
            if (readstr(2, a) != kReadDone || a == "  ") break;
            ++moves;
        }
        EXPECT_EQ(moves, 8);
        EXPECT_EQ(cap.output().find(kNoUsableAnswer), std::string::npos) << cap.output();
    }
    {
        SCOPED_TRACE("the last answer offered back");
        xovtest::ConsoleCapture cap("zq1\nzq22\nzq3\nnext\n");
        std::string last;
        int shown = 0;
        for (;;) {
            out("  Enter file name (deft: " + last + std::string(20 - last.size(), ' ') + "): ");
            std::string a(20, ' ');
            if (readstr(20, a) != kReadDone) break;
            ++shown;
            last = std::string(a.substr(0, a.find(' ')));
            outln(" **** ERR in opening file ****");
            answer_refused();
        }
        EXPECT_EQ(shown, 3);
        EXPECT_NE(cap.output().find(kNoUsableAnswer), std::string::npos);
    }
}

}  // namespace

// querynfr: the frame-number question.
#include <gtest/gtest.h>

#include <string>

#include "common/inputs.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// The question for numf 1; every row of the Answers table below asks with numf 1 except the last,
// so this string makes up most of their expected output.
const std::string kFirst = "  ....Enter FIRST frame number...: ";
// Shown when the chosen number equals kf (nfr 5 with kf 5, or an answer of 12 with kf 12); an
// answer whose first character is n or N refuses that frame and asks the number again, and any
// other answer, blank included, accepts it.
const std::string kScratch = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
// Printed after an answer that does not read as a number, such as "abc"; the question is then
// shown again.
const std::string kErr = std::string(kInputError) + "\n";
// The line that ends the question with kQnfrEof, after a blank answer or after three refusals in a
// row.
const std::string kNone = std::string(kNoUsableAnswer) + "\n";

// The line for a number above kf; for example, limit(5) is printed for an answer of 7 or 9 when kf
// is 5.
std::string limit(int kf) { return "   **** FRAME NUMBER MUST <= " + std::to_string(kf) + " *******\n"; }

// Each numf selects its own question; 0, 5 and any other unlisted kind share the generic one. The
// input "2" is valid with kf 5, so the captured output is exactly one question.
TEST(Querynfr, QuestionByKind) {
    struct Case {
        int numf;
        const char* question;
    } cases[] = {
        {1, "  ....Enter FIRST frame number...: "},
        {2, "  ....Enter SECOND frame number...: "},
        {3, "  ....Enter THIRD frame number...: "},
        {4, "  Enter frame number for storing result...: "},
        {6, "  ...Enter mask frame number: "},
        {-1, "  ...Enter frame number again..: "},
        {0, "  ....Enter frame number...: "},
        {5, "  ....Enter frame number...: "},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap("2\n");
        // A start of 0 is no valid frame, so the question is always asked.
        int nfr = 0;
        EXPECT_EQ(querynfr(nfr, 5, c.numf), kQnfrDone) << c.numf;
        EXPECT_EQ(nfr, 2) << c.numf;
        EXPECT_EQ(cap.output(), c.question) << c.numf;
    }
}

// A given nfr from 1 to kf-1 is kept without asking. nfr equal to kf asks the scratch question,
// unless numf is -1. Anything else asks for a number.
TEST(Querynfr, Answers) {
    struct Case {
        int nfr;  // given
        int kf;
        int numf;
        const char* input;
        int outcome;
        int result;
        std::string out;
    } cases[] = {
        {3, 5, 1, "", kQnfrDone, 3, ""},                       // a valid number asks nothing
        {4, 5, 1, "", kQnfrDone, 4, ""},
        {5, 5, -1, "", kQnfrDone, 5, ""},                      // the scratch frame without question
        {0, 5, 1, "1\n", kQnfrDone, 1, kFirst},
        {-3, 5, 1, "4\n", kQnfrDone, 4, kFirst},
        {0, 5, 1, "\n3\n", kQnfrEof, 0, kFirst + kNone},      // nothing offered: a blank ends
        {0, 5, 1, "-2\n3\n", kQnfrDone, 3, kFirst + kFirst},
        {0, 5, 1, "abc\n3\n", kQnfrDone, 3, kFirst + kErr + kFirst},
        {0, 5, 1, "i\n3\n", kQnfrDone, 3, kFirst + kFirst},    // the named value is 0
        {0, 5, 1, "", kQnfrEof, 0, kFirst},
        {7, 5, 1, "2\n", kQnfrDone, 2, limit(5) + kFirst},
        {0, 5, 1, "7\n2\n", kQnfrDone, 2, kFirst + limit(5) + kFirst},
        {0, 12, 1, "13\n12\ny\n", kQnfrDone, 12, kFirst + limit(12) + kFirst + kScratch},
        {0, 5, 1, "7\n\n1\n", kQnfrEof, 7, kFirst + limit(5) + kFirst + kNone},  // a blank after a refusal ends
        {5, 5, 1, "y\n", kQnfrDone, 5, kScratch},
        {5, 5, 1, "\n", kQnfrDone, 5, kScratch},               // blank accepts
        {5, 5, 1, "no\n3\n", kQnfrDone, 3, kScratch + kFirst},  // the first character decides
        {5, 5, 1, " n\n", kQnfrDone, 5, kScratch},
        {5, 5, 1, "n\n2\n", kQnfrDone, 2, kScratch + kFirst},
        {5, 5, 1, "N\n", kQnfrDone, 5, kScratch},
        {0, 5, 1, "5\nn\n\ny\n", kQnfrEof, 5, kFirst + kScratch + kFirst + kNone},
        {0, 5, 1, "9\n9\n1\n", kQnfrDone, 1, kFirst + limit(5) + kFirst + limit(5) + kFirst},
        // Read at most three times in a row, whether the answers do not
        // read or name no frame: the line stands where the question would
        // be shown a fourth time.
        {0, 5, 1, "9\n9\n9\n1\n", kQnfrEof, 9, kFirst + limit(5) + kFirst + limit(5) + kFirst + limit(5) + kNone},
        {0, 5, 1, "abc\nqq\nzz\n1\n", kQnfrEof, 0, kFirst + kErr + kFirst + kErr + kFirst + kErr + kNone},
        {5, 5, 1, "", kQnfrEof, 5, kScratch},
        {0, 5, -1, "5\n", kQnfrDone, 5, "  ...Enter frame number again..: "},
    };
    // nfr is checked even on kQnfrEof: a refused number stays in it. For example, "7\n\n1" ends
    // with nfr 7 and leaves "1" unread.
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        int nfr = c.nfr;
        EXPECT_EQ(querynfr(nfr, c.kf, c.numf), c.outcome) << c.nfr << " / " << c.input;
        EXPECT_EQ(nfr, c.result) << c.nfr << " / " << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.nfr << " / " << c.input;
    }
}

}  // namespace

// Matching through the outside script, with stand-in C-shell scripts:
// one answers with the coefficients the test leaves in want.dat, one with
// the starting transform of a.mch (keeping copies of the exchange files),
// one with nothing.  The exchange files column by column, the slave list
// carried exactly with the master's codes, the score and its tolerance,
// rounding of halves, the starting transform of "mttp" and the scale
// answers, coeff.dat kept or removed, and the refusals that leave both
// lists unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/objcat.h"
#include "objects/liststore.h"
#include "objects/posmatch.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

std::string script(const std::string& name) { return std::string(XOV_TESTS_DIR) + "/objects/scripts/" + name; }

const std::string kScore66 = "  Matching Score =  66% (>50%=success, 0-5% failed)";

class PosMatch : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::Picture pict{50, 50, 4};
    Pics p = pict.p();
    xovtest::InTempDir here;
    const Objs master = {{100, 100, 1}, {200, 150, 3}, {21, 5, -1}};
    const Objs slave = {{90, 105, 0}, {193, 155, 0}, {7, 7, 0}};

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        objcat.pcomment(2) = "slave list";
        set_list(1, master);
        set_list(2, slave);
    }
    void TearDown() override { unsetenv("POS_MATCH"); }

    std::vector<std::string> match(const std::string& script_name, const std::string& input, int ipar = 0, int itrs = 0, int a = 1,
                                   int b = 2) {
        setenv("POS_MATCH", script(script_name).c_str(), 1);
        ConsoleCapture cap(input);
        posmatch(a, b, ipar, itrs, p);
        return cap.lines();
    }
    const xovtest::TempDir& dir() const { return here.dir(); }
};

TEST_F(PosMatch, TheSlaveListBecomesTheCarriedMasterList) {
    // b.temp positions carry into a.temp's frame by (+10, -5): the master
    // list lands in the slave frame moved by (-10, +5).
    dir().write("want.dat", "10 -5\n1, 0\n0 1\n");
    dir().write("other.temp", "not ours\n");
    const auto out = match("want_coeffs.csh", "");
    EXPECT_EQ(out, std::vector<std::string>{kScore66});  // (90, 105) and (193, 155): 3 pixels off
    EXPECT_EQ(get_list(2), (Objs{{90, 105, 1}, {190, 155, 3}, {11, 10, -1}}));
    EXPECT_EQ(get_list(1), master);
    EXPECT_EQ(objcat.pcomment(2), "slave list");
    // Every .temp file and a.mch go; coeff.dat goes after "matp";
    // the script's output stays.
    for (const char* gone : {"a.temp", "b.temp", "other.temp", "a.mch", "coeff.dat"}) EXPECT_FALSE(dir().exists(gone)) << gone;
    EXPECT_EQ(dir().read("cshift.out"), "");

    // Halves round away from zero; "matc" keeps coeff.dat.
    set_list(1, {{21, 5, 0}, {0, 7, 2}});
    set_list(2, slave);
    dir().write("want.dat", "10.5 0 1 0 0 1\n");
    const auto kept = match("want_coeffs.csh", "", 1);
    EXPECT_EQ(get_list(2), (Objs{{11, 5, 0}, {-11, 7, 2}}));
    EXPECT_EQ(kept.back(), "   Transformation coefficent stored in coeff.dat ");
    EXPECT_EQ(dir().read("coeff.dat"), "10.5 0 1 0 0 1\n");
}

TEST_F(PosMatch, ExchangeFilesColumnByColumn) {
    const auto out = match("start_coeffs.csh", "", 1);
    const std::string identity = "      0.00      0.00   1.00000   0.00000   0.00000   1.00000";
    EXPECT_EQ(xovtest::split_lines(dir().read("kept.mch")),
              (std::vector<std::string>{" 'a.temp" + std::string(24, ' ') + "'" + identity, " 'b.temp" + std::string(24, ' ') + "'" + identity}));
    EXPECT_EQ(xovtest::split_lines(dir().read("kept_a.txt")),
              (std::vector<std::string>{"     1  100.000  100.000   21.000   0.1000   1.000   1.000",
                                        "     2  200.000  150.000   21.000   0.1000   1.000   1.000",
                                        "     3   21.000    5.000   21.000   0.1000   1.000   1.000"}));
    EXPECT_EQ(xovtest::split_lines(dir().read("kept_b.txt")).size(), slave.size());
    EXPECT_EQ(xovtest::split_lines(dir().read("kept_b.txt"))[2], "     3    7.000    7.000   21.000   0.1000   1.000   1.000");
    // The identity carries the master list unchanged; 0 of 3 slave
    // objects lie within 3 pixels of it.
    EXPECT_EQ(get_list(2), master);
    EXPECT_EQ(out.front(), "  Matching Score =   0% (>50%=success, 0-5% failed)");
    EXPECT_EQ(xovtest::split_lines(dir().read("coeff.dat")), std::vector<std::string>{identity});
}

TEST_F(PosMatch, TheStartingTransformFromTheAnswers) {
    // Scales 1 1, reference 1 at (100, 100) in the master list and at
    // (110, 95) in the slave list, no second reference.
    const auto out = match("start_coeffs.csh", "1 1\n100 100\n110 95\n0 0\n", 0, 1);
    EXPECT_EQ(xovtest::split_lines(dir().read("kept.mch"))[1],
              " 'b.temp" + std::string(24, ' ') + "'" + "    -10.00      5.00   1.00000   0.00000   0.00000   1.00000");
    const int at = xovtest::find_end(out, "   ....No scaling used");
    ASSERT_GE(at, 0);
    EXPECT_EQ(out[0], "  Enter CCD names *or* pix sizes, or scales for  1 and  2");
    EXPECT_EQ(std::vector<std::string>(out.begin() + at + 1, out.begin() + at + 4),
              (std::vector<std::string>{"  ....No rotation used (by default)", "  ...Shift of  10.0  along X axis", "  ...Shift of  -5.0  along Y axis"}));
    EXPECT_EQ(get_list(2), (Objs{{110, 95, 1}, {210, 145, 3}, {31, 0, -1}}));
    EXPECT_FALSE(dir().exists("coeff.dat"));

    struct Case {
        std::string answer, line;
    };
    for (const Case& c : {Case{"15 21", " .....Scaling frame  2 by  0.71429"}, Case{"orbit stis2", " .....Scaling frame  2 by  0.71429"},
                          Case{"loral orbit", "   ....No scaling used"},
                          Case{"ORBIT stis2\n1 1", "  ++ ccd (ORBIT   ) not recognized ++"}}) {
        SCOPED_TRACE(c.answer);
        set_list(2, slave);
        const auto lines = match("start_coeffs.csh", c.answer + "\n100 100\n110 95\n0 0\n", 0, 1);
        EXPECT_GE(xovtest::find_end(lines, c.line), 0);
    }
}

TEST_F(PosMatch, RefusalsLeaveBothListsAlone) {
    struct Case {
        const char* what;
        std::string script, want, coeff, message;
    };
    const std::vector<Case> cases = {
        {"no coefficients", "no_coeffs.csh", "", "", "  +++ no six coefficients in coeff.dat: lists unchanged +++"},
        {"five numbers", "want_coeffs.csh", "1 2 3 4 5\n", "", "  +++ no six coefficients in coeff.dat: lists unchanged +++"},
        {"D = 0", "want_coeffs.csh", "0 0 0 0 0 0\n", "", "  +++ the coefficients in coeff.dat have no inverse (D = 0): lists unchanged +++"},
        // A coeff.dat of an earlier run is not taken for the answer; with
        // no answer written it takes its name back.
        {"stale coeff.dat", "no_coeffs.csh", "", "0 0 1 0 0 1\n", "  +++ no six coefficients in coeff.dat: lists unchanged +++"},
        {"no such script", "absent.csh", "", "", "  +++ POS_MATCH names no readable script: no matching +++"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir().file("coeff.dat"));
        if (!c.want.empty()) dir().write("want.dat", c.want);
        if (!c.coeff.empty()) dir().write("coeff.dat", c.coeff);
        const auto out = match(c.script, "");
        EXPECT_EQ(out.back(), c.message);
        EXPECT_EQ(get_list(1), master);
        EXPECT_EQ(get_list(2), slave);
        EXPECT_FALSE(dir().exists("a.temp"));
        if (c.coeff.empty()) {
            EXPECT_FALSE(dir().exists("coeff.dat"));
        } else {
            EXPECT_EQ(dir().read("coeff.dat"), c.coeff);
        }
        EXPECT_FALSE(dir().exists("coeff.dat.B"));
    }

    // POS_MATCH unset: refused before any question.
    unsetenv("POS_MATCH");
    ConsoleCapture cap("1\n");
    posmatch(0, 0, 0, 0, p);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  +++ POS_MATCH names no readable script: no matching +++"});
    EXPECT_EQ(get_list(2), slave);
}

// With coeff.dat and its six backups in the folder, a script that writes
// nothing leaves all seven older files under their names, byte for byte;
// one that answers takes the name, and only then does the sixth backup
// give way.
TEST_F(PosMatch, SixBackupsOfCoeffDatStayWhenTheScriptWritesNothing) {
    std::string name = "coeff.dat";
    for (int k = 0; k <= 6; ++k, name += k == 1 ? ".B" : "B") dir().write(name, std::to_string(k) + " 0 1 0 0 1\n");
    const auto before = xovtest::folder_contents(dir());
    const auto out = match("no_coeffs.csh", "", 1);
    EXPECT_EQ(out.back(), "  +++ no six coefficients in coeff.dat: lists unchanged +++");
    auto after = xovtest::folder_contents(dir());
    std::erase_if(after, [](const auto& e) { return e.first == "cshift.out"; });
    EXPECT_EQ(after, before);

    dir().write("want.dat", "10 -5 1 0 0 1\n");
    match("want_coeffs.csh", "", 1);
    EXPECT_EQ(dir().read("coeff.dat"), "10 -5 1 0 0 1\n");
    EXPECT_EQ(dir().read("coeff.dat.BBBBBB"), "0 0 1 0 0 1\n");
    EXPECT_EQ(dir().read("coeff.dat.BBBBB"), "5 0 1 0 0 1\n");
    EXPECT_EQ(dir().read("coeff.dat.B"), "1 0 1 0 0 1\n");
}

TEST_F(PosMatch, ListNumbersAskedAndNeverTheSame) {
    dir().write("want.dat", "0 0 1 0 0 1\n");
    const auto out = match("want_coeffs.csh", "1\n1\n2\n", 0, 0, 0, 0);
    EXPECT_EQ(out.front(), "  Enter master pos file (<= 2):   Enter slave pos file (<= 2):   +++ the two position files cannot be the same");
    EXPECT_EQ(out[1], "  Enter slave pos file (<= 2):   Matching Score =   0% (>50%=success, 0-5% failed)");
    EXPECT_EQ(get_list(2), master);
    // End of input at a question: nothing written, nothing run.
    std::filesystem::remove("cshift.out");
    set_list(2, slave);
    match("want_coeffs.csh", "1\n", 0, 0, 0, 0);
    EXPECT_EQ(get_list(2), slave);
    EXPECT_FALSE(dir().exists("cshift.out"));
    match("start_coeffs.csh", "1 1\n100 100\n", 0, 1);
    EXPECT_EQ(get_list(2), slave);
    EXPECT_FALSE(dir().exists("a.mch"));
}

TEST_F(PosMatch, LongListsMatch) {
    Objs big;
    for (int k = 0; k < 30'000; ++k) big.push_back({1 + 7 * (k % 300), 1 + 7 * (k / 300), k % 5});
    set_list(1, big);
    set_list(2, big);
    dir().write("want.dat", "0 0 1 0 0 1\n");
    const auto out = match("want_coeffs.csh", "");
    EXPECT_EQ(out, std::vector<std::string>{"  Matching Score = 100% (>50%=success, 0-5% failed)"});
    EXPECT_EQ(get_list(2), big);
}

}  // namespace

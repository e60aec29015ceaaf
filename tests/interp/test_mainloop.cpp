// The pieces of the main program that work without the binary: the frame
// count, the geometry check, the frame guard, the command-line split and the
// cancellation of typed-ahead lines.
#include <gtest/gtest.h>

#include "common/store.h"
#include "interp/cmdtable.h"
#include "interp/command.h"
#include "interp/geometry.h"
#include "interp/mainprog.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

TEST(FrameCount, FromGeometry) {
    struct Case {
        long long nbuff, nu, nv;
        int kf;
    } cases[] = {
        {50'000'000, 2150, 4650, 5},   // the default: four user frames and the scratch frame
        {50'000'000, 5000, 5000, 2},   // 25,000,000 words: one user frame
        {50'000'000, 5000, 5001, 1},   // any larger frame leaves no user frame
        {50'000'000, 100, 100, 15},    // small frames are capped at 15
        {50'000'000, 3000, 3000, 5},   // 49,000,000 div 9,000,000 + 1 = 6, 50,000,000 div 9,000,000 = 5
        {50'000'000, 0, 4650, 0},
        {50'000'000, 2150, -3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(framecount(c.nbuff, c.nu, c.nv), c.kf) << c.nu << " x " << c.nv;
}

TEST(CheckGeometry, RefusesSizesWithoutUserFrame) {
    struct Case {
        int nu, nv;
        bool kept;
    } cases[] = {
        {2150, 4650, true}, {5000, 5000, true}, {1000, 2000, true},
        {5000, 5001, false}, {0, 4650, false}, {2150, -1, false}, {100000, 100000, false},
    };
    for (const Case& c : cases) {
        buffsize = {50'000'000, c.nu, c.nv};
        xovtest::ConsoleCapture cap("");
        checkgeometry();
        if (c.kept) {
            EXPECT_EQ(buffsize.nu, c.nu);
            EXPECT_EQ(buffsize.nv, c.nv);
            EXPECT_EQ(cap.output(), "");
        } else {
            EXPECT_EQ(buffsize.nu, 2150);
            EXPECT_EQ(buffsize.nv, 4650);
            auto lines = cap.lines();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find("leaves no user frame"), std::string::npos);
        }
    }
}

TEST(Maxsize, PrintsGeometryLines) {
    xovtest::ConsoleCapture cap("");
    int nu = 2150, nv = 4650, kf = 5;
    maxsize(nu, nv, kf, 50'000'000, 1);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  Maximum picture size:  2150 X  4650",
                                                      "  Maximum # of frames allowed in core directory:  4 +1", ""}));
}

TEST(ParseCommand, WordAndArguments) {
    Command c;
    parse_command("rdis 2 abc.fits 3.5 -7 1e3 extra words", c);
    EXPECT_EQ(c.mnd, "rdis");
    EXPECT_EQ(c.scom[1], "rdis");
    EXPECT_EQ(c.T(1), "2");
    EXPECT_EQ(c.T(2), "abc.fits");
    EXPECT_EQ(c.T(5), "1e3");
    EXPECT_EQ(c.I(1), 2);
    EXPECT_EQ(c.I(2), 0);      // a name does not read as an integer
    EXPECT_EQ(c.I(3), 0);      // nor does a real
    EXPECT_FLOAT_EQ(c.R(3), 3.5f);
    EXPECT_EQ(c.I(4), -7);
    EXPECT_FLOAT_EQ(c.R(4), -7.0f);
    EXPECT_FLOAT_EQ(c.R(5), 1000.0f);
    EXPECT_EQ(c.I(5), 0);

    parse_command("ds", c);
    EXPECT_EQ(c.mnd, "ds  ");
    EXPECT_EQ(c.T(1), "");
    EXPECT_EQ(c.I(1), 0);

    parse_command("stopnow", c);
    EXPECT_EQ(c.mnd, "stop");  // the word is its first four characters

    // An argument is taken whole, as long as the line (80 characters)
    // holds it: a picture name of 70 characters stays one.
    const std::string longword(70, 'a');
    parse_command("head " + longword, c);
    EXPECT_EQ(c.T(1), longword);

    parse_command("  tty 1 \"two words\" 3", c);
    EXPECT_EQ(c.mnd, "tty ");
    EXPECT_EQ(c.T(2), "two words");
    EXPECT_EQ(c.I(3), 3);
}

TEST(FrameGuard, ClearsArgumentsUnlessUserFrame) {
    struct Case {
        const char* line;
        bool kept;
    } cases[] = {
        {"rdis 2 abc", true}, {"rdis 4 abc", true}, {"rdis 5 abc", false},  // 5 is the scratch frame
        {"rdis 0 abc", false}, {"rdis -1 abc", false}, {"rdis abc", false},  {"rdis 9 abc", false},
    };
    for (const Case& c : cases) {
        MainState m;
        m.kf = 5;
        parse_command(c.line, m.cmd);
        Command before = m.cmd;
        frameguard(m);
        EXPECT_EQ(m.cmd.mnd, "rdis");
        if (c.kept) {
            EXPECT_EQ(m.cmd.T(2), before.T(2)) << c.line;
            EXPECT_EQ(m.cmd.I(1), before.I(1)) << c.line;
        } else {
            for (int k = 1; k <= 5; ++k) {
                EXPECT_EQ(m.cmd.T(k), "") << c.line;
                EXPECT_EQ(m.cmd.I(k), 0) << c.line;
                EXPECT_EQ(m.cmd.R(k), 0.0f) << c.line;
            }
        }
    }
}

bool seen_done(MainState& m, int mode) {
    m.cmd.nfr[5] = 100 + mode;
    return true;
}
bool seen_notdone(MainState& m, int mode) {
    m.cmd.nfr[4] = 200 + mode;
    return false;
}

TEST(Dispatch, OrderGuardAndNotDone) {
    const std::vector<CmdRow> table = {
        {RowKind::words, {"aaa", "bbb"}, {1, 2}, seen_done},
        {RowKind::words, {"ccc"}, {}, seen_notdone},  // not done: runs on down the table
        {RowKind::level, {}, {}, seen_notdone},
        {RowKind::guard, {}, {}, nullptr},
        {RowKind::words, {"ccc"}, {7}, seen_done},
        {RowKind::words, {"ddd"}, {}, nullptr},  // not available yet
    };
    MainState m;
    m.kf = 5;
    parse_command("bbb 9 x", m.cmd);
    EXPECT_TRUE(dispatch(m, table));
    EXPECT_EQ(m.cmd.I(5), 102);
    EXPECT_EQ(m.cmd.T(2), "x");  // before the guard: arguments as typed

    parse_command("ccc 9 x", m.cmd);
    EXPECT_TRUE(dispatch(m, table));
    EXPECT_EQ(m.cmd.I(5), 107);
    EXPECT_EQ(m.cmd.I(4), 0);    // cleared by the guard after the first row had run
    EXPECT_EQ(m.cmd.T(2), "");

    parse_command("ddd 1", m.cmd);
    EXPECT_FALSE(dispatch(m, table));
    parse_command("AAA", m.cmd);
    EXPECT_FALSE(dispatch(m, table));  // exact comparison
}

TEST(CancelQueue, QueuedLinesBecomeCancelled) {
    History h;
    h.cstr(38) = "posf";
    h.cstr(39) = "rdis 1 a";
    h.cstr(40) = "rdis 2 b";
    h.kop = 38;  // "posf" runs now; 39 and 40 are still queued
    {
        xovtest::ConsoleCapture cap("");
        cancelqueue(h);
        EXPECT_EQ(cap.output(), " ****Warning typed-ahead commands CANCELLED****\n");
    }
    EXPECT_EQ(h.kop, 40);
    EXPECT_EQ(h.cstr(38), "posf");
    EXPECT_EQ(h.cstr(39), "CANCELLED" + std::string(71, ' '));
    EXPECT_EQ(h.cstr(40), "CANCELLED" + std::string(71, ' '));

    xovtest::ConsoleCapture cap("");
    cancelqueue(h);  // nothing queued: no message
    EXPECT_EQ(cap.output(), "");
}

TEST(Quco, CompressionCommand) {
    EXPECT_EQ(quco_command("", 1), "gzip -- *.fits");
    EXPECT_EQ(quco_command("    ", 0), "compress -- *.fits");
    EXPECT_EQ(quco_command("", -1), "compress -- *.fits");
    EXPECT_EQ(quco_command("/data/run 1/   ", 0), "compress -- '/data/run 1/'*.fits");
    EXPECT_EQ(quco_command("/data/x/", -1), "gzip -- '/data/x/'*.fits");
    EXPECT_EQ(quco_command("/data/it's/", 1), "gzip -- '/data/it'\\''s/'*.fits");
}

}  // namespace

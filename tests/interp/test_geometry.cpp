// The frame geometry ("msiz"), the picture size of a frame ("size") and the
// statistics boxes ("box", "boxa", "boxc", "boxe").
#include <gtest/gtest.h>

#include <string>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/marks.h"
#include "common/objcat.h"
#include "common/store.h"
#include "interp/geometry.h"
#include "common/inputs.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// The lines printed after an unreadable answer, and after an answer that gives no usable value.
const std::string kErr = std::string(kInputError) + "\n";
const std::string kNone = std::string(kNoUsableAnswer) + "\n";
// The number readers of several values ring the bell after the message.
const std::string kErrBell = kErr + " \a\n";

// Every test starts from the default geometry, empty frames and boxes, and
// leaves them so.
class Geometry : public ::testing::Test {
protected:
    // buffsize, pic, box and curspos are shared globals, so each test puts them back both before
    // and after itself.
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        curspos = curspos_t{};
    }
    static void reset() {
        // A 50,000,000-word buffer with a largest picture of 2150 by 4650, which allows 5 frames.
        buffsize = {50'000'000, 2150, 4650};
        pic = pic_t{};
        box = box_t{};
    }
};

// ---- msiz ----

std::string geometry(int nu, int nv, int kf) {
    // Right-aligns v in a field of w characters. For example, i(13, 3) gives " 13". The frame line
    // prints kf - 1 followed by "+1".
    auto i = [](int v, int w) {
        std::string s = std::to_string(v);
        return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
    };
    return "  Maximum picture size:" + i(nu, 6) + " X" + i(nv, 6) + "\n" +
           "  Maximum # of frames allowed in core directory:" + i(kf - 1, 3) + " +1\n\n";
}

const std::string kAsk =
    "  ++ WARNING: changing max size will cause current core pictures to disappear ++\n"
    "  ENTER new maixmum size (NI, NJ), integer : ";
const std::string kNoChange = "   ------ NO CHANGE MADE -------\n";
const std::string kTooLarge = "   *** Size too large, (# of frame<2) ***\n    -- NO change made...\n";
const std::string kOneFrame = "  +++ Warning: size too large, only 1 frame available\n";

// In start-up mode the geometry is printed and nothing is read. The typed size stays unread and
// nu, nv and kf stay as they were.
TEST_F(Geometry, StartupModeOnlyPrints) {
    ConsoleCapture cap("1000 1000\n");
    int nu = 2150, nv = 4650, kf = 5;
    EXPECT_TRUE(maxsize(nu, nv, kf, 50'000'000, 1));
    EXPECT_EQ(cap.output(), "  Maximum picture size:  2150 X  4650\n"
                            "  Maximum # of frames allowed in core directory:  4 +1\n\n");
    EXPECT_EQ(nu, 2150);
    EXPECT_EQ(nv, 4650);
    EXPECT_EQ(kf, 5);
}

// The cases fit kf = nbuff / (NI*NJ) rounded down, at most 14. For example, 2150*4650 = 9,997,500
// gives 5. 5000*5000 = 25,000,000 gives 2, with the one-frame warning. 5000*5001 = 25,005,000
// gives 1, which is refused. 1000*1000 would give 50 but is held to 14. With an nbuff of
// 20,000,000, 2150*4650 gives 2.
TEST_F(Geometry, Msiz) {
    struct Case {
        int nbuff;
        std::string input;
        int nu, nv, kf;  // afterwards
        std::string shown;  // after the first geometry lines
    } cases[] = {
        {50'000'000, "5000 5000\n", 5000, 5000, 2, kAsk + kOneFrame + geometry(5000, 5000, 2)},
        {50'000'000, "6000 6000\n", 2150, 4650, 5, kAsk + kTooLarge},
        {50'000'000, "1000 1000\n", 1000, 1000, 14, kAsk + geometry(1000, 1000, 14)},  // 15 at start-up
        {50'000'000, "\n", 2150, 4650, 5, kAsk + kNoChange},
        {50'000'000, "0 5\n", 2150, 4650, 5, kAsk + kNoChange},
        {50'000'000, "5 -1\n", 2150, 4650, 5, kAsk + kNoChange},
        {50'000'000, "2150 4650\n", 2150, 4650, 5, kAsk + geometry(2150, 4650, 5)},
        {50'000'000, "2000 1000\n", 2000, 1000, 14, kAsk + geometry(2000, 1000, 14)},
        {50'000'000, "5000 5001\n", 2150, 4650, 5, kAsk + kTooLarge},  // one word past two frames
        {50'000'000, "4000 6000\n", 4000, 6000, 2, kAsk + kOneFrame + geometry(4000, 6000, 2)},
        {50'000'000, "7072 7072\n", 2150, 4650, 5, kAsk + kTooLarge},  // just over 50,000,000
        {50'000'000, "100000 100000\n", 2150, 4650, 5, kAsk + kTooLarge},  // the product needs 64 bits
        {50'000'000, "65536 65537\n", 2150, 4650, 5, kAsk + kTooLarge},   // wraps to 65536 in 32 bits
        {20'000'000, "2150 4650\n", 2150, 4650, 2, kAsk + kOneFrame + geometry(2150, 4650, 2)},  // nbuff counts
        {50'000'000, "5\n3000 3000\n", 3000, 3000, 5, kAsk + kAsk + geometry(3000, 3000, 5)},   // one number: asked again
        {50'000'000, "x y\n\n", 2150, 4650, 5, kAsk + kErrBell + kAsk + kNoChange},
        {50'000'000, "", 2150, 4650, 5, kAsk},  // end of input
    };
    // Every case starts from 2150 by 4650 with 5 frames. The output always opens with that
    // geometry, and maxsize returns true whatever the answer.
    for (const auto& c : cases) {
        ConsoleCapture cap(c.input);
        int nu = 2150, nv = 4650, kf = 5;
        EXPECT_TRUE(maxsize(nu, nv, kf, c.nbuff, 0));
        EXPECT_EQ(nu, c.nu) << c.input;
        EXPECT_EQ(nv, c.nv) << c.input;
        EXPECT_EQ(kf, c.kf) << c.input;
        EXPECT_EQ(cap.output(), geometry(2150, 4650, 5) + c.shown) << c.input;
    }
}

// 1000 by 2000 gives 2,000,000 words per frame and 14 frames. Only frames 1 to 14 are emptied, and
// only their sizes, nf and flags 1 to 5. Flag 6, nsct, frame 15, the comments and the object
// catalogue all stay.
TEST_F(Geometry, MsizEmptiesTheNewFramesOnly) {
    for (int f = 1; f <= kMaxFrames; ++f) {
        pic.nii(f) = 100 + f;
        pic.njj(f) = 200 + f;
        pic.nf(f) = f;
        for (int c = 1; c <= 6; ++c) pic.nfl(c, f) = c;
        pic.nsct(f) = 3;
    }
    picc.ncomc(1) = "kept comment";
    // reset() does not cover objcat or picc, so their old values are kept here and put back at the
    // end.
    const int nob1 = objcat.nob(1), ilpos1 = objcat.ilpos(1), jupos2 = objcat.jupos(2);
    objcat.nob(1) = 17;
    objcat.ilpos(1) = 5;
    objcat.jupos(2) = 900;
    {
        ConsoleCapture cap("1000 2000\n");
        int nu = 2150, nv = 4650, kf = 5;
        maxsize(nu, nv, kf, 50'000'000, 0);
        ASSERT_EQ(kf, 14);
    }
    for (int f = 1; f <= 14; ++f) {
        EXPECT_EQ(pic.nii(f), 0) << f;
        EXPECT_EQ(pic.njj(f), 0) << f;
        EXPECT_EQ(pic.nf(f), 0) << f;
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(pic.nfl(c, f), 0) << f << " " << c;
        EXPECT_EQ(pic.nfl(6, f), 6) << f;  // the changed flag stays
        EXPECT_EQ(pic.nsct(f), 3) << f;
    }
    EXPECT_EQ(pic.nii(15), 115);  // beyond the new frame count: untouched
    EXPECT_EQ(pic.nf(15), 15);
    EXPECT_EQ(picc.ncomc(1), "kept comment");
    EXPECT_EQ(objcat.nob(1), 17);
    EXPECT_EQ(objcat.ilpos(1), 5);
    EXPECT_EQ(objcat.jupos(2), 900);
    picc = picc_t{};
    objcat.nob(1) = nob1;
    objcat.ilpos(1) = ilpos1;
    objcat.jupos(2) = jupos2;
}

// A size that is too large, a blank, 0 0 and end of input all leave frame 1's data as it was.
TEST_F(Geometry, MsizRefusedKeepsTheFrames) {
    pic.nii(1) = 2000;
    pic.nf(1) = 4;
    for (const char* input : {"6000 6000\n", "\n", "0 0\n", ""}) {
        ConsoleCapture cap(input);
        int nu = 2150, nv = 4650, kf = 5;
        maxsize(nu, nv, kf, 50'000'000, 0);
        EXPECT_EQ(pic.nii(1), 2000) << input;
        EXPECT_EQ(pic.nf(1), 4) << input;
    }
}

// ---- size ----

TEST_F(Geometry, Size) {
    // The bounds in the prompt are the ones passed to size.
    const std::string ask = "  Enter NEW picture size, NI, NJ <= 2150 4650: ";
    const std::string refused = "   *** size must be 0 to 2150 x 4650 ***\n";
    const std::string now = "  Current size for frame #2 is  100x 200\n";
    // The rules shown by the cases: 0 0 and a blank keep the old size. A single 0 is stored (100 0
    // gives 100 by 0). Values from 0 up to the bounds are accepted, and anything outside them is
    // refused and asked again. A frame number above kf is refused, and 0 asks for one.
    struct Case {
        int nfr;
        int kf;
        std::string input;
        int frame;  // the frame looked at
        int nii, njj;
        std::string shown;
    } cases[] = {
        {2, 5, "300 400\n", 2, 300, 400, now + ask},
        {2, 5, "0 0\n", 2, 100, 200, now + ask},
        {2, 5, "100 0\n", 2, 100, 0, now + ask},
        {2, 5, "0 50\n", 2, 0, 50, now + ask},
        {2, 5, "\n", 2, 100, 200, now + ask},
        {2, 5, "", 2, 100, 200, now + ask},
        {2, 5, "2150 4650\n", 2, 2150, 4650, now + ask},  // the bounds themselves
        {2, 5, "2151 10\n20 30\n", 2, 20, 30, now + ask + refused + ask},
        {2, 5, "10 4651\n", 2, 100, 200, now + ask + refused + ask},
        {2, 5, "-1 5\n5 -1\n", 2, 100, 200, now + ask + refused + ask + refused + ask},
        {2, 5, "7\n7 8\n", 2, 7, 8, now + ask + ask},  // one number: asked again
        {2, 5, "a b\n\n", 2, 100, 200, now + ask + kErrBell + ask},
        {0, 5, "2\n1 1\n", 2, 1, 1, "  ....Enter frame number...: " + now + ask},
        {0, 5, "", 0, 0, 0, "  ....Enter frame number...: "},
        {6, 5, "2\n\n", 2, 100, 200, "   **** FRAME NUMBER MUST <= 5 *******\n  ....Enter frame number...: " + now + ask},
        {12, 14, "9 9\n", 12, 9, 9, "  Current size for frame #12 is    0x   0\n" + ask},
    };
    // Each case starts with only frame 2 set, to 100 by 200.
    for (const auto& c : cases) {
        pic = pic_t{};
        pic.nii(2) = 100;
        pic.njj(2) = 200;
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(size(c.nfr, 2150, 4650, c.kf));
        EXPECT_EQ(cap.output(), c.shown) << c.nfr << " / " << c.input;
        if (c.frame > 0) {
            EXPECT_EQ(pic.nii(c.frame), c.nii) << c.input;
            EXPECT_EQ(pic.njj(c.frame), c.njj) << c.input;
        }
        // Frames other than the one looked at and frame 2 must stay at zero size.
        for (int f = 1; f <= kMaxFrames; ++f) {
            if (f == c.frame || f == 2) continue;
            EXPECT_EQ(pic.nii(f) + pic.njj(f), 0) << f << " / " << c.input;
        }
        if (c.frame != 2) {
            EXPECT_EQ(pic.nii(2), 100);
            EXPECT_EQ(pic.njj(2), 200);
        }
    }
}

// 12000 does not fit the field of four and is shown as stars, while 3 is right-aligned as usual.
TEST_F(Geometry, SizeShowsWideValuesAsStars) {
    pic.nii(1) = 12000;
    pic.njj(1) = 3;
    ConsoleCapture cap("\n");
    size(1, 20000, 2000, 5);
    EXPECT_EQ(cap.lines().at(0), "  Current size for frame #1 is ****x   3");
}

// ---- boxes ----

const std::string kSelect1 = "   ..Current default BOX = ";
const std::string kSelect2 = "  Enter new box number (dflt=<cr>, 0=central 31x31): ";
// Box numbers below 10 get a leading space, so the number always fills two characters.
std::string select(int current) {
    return kSelect1 + (current < 10 ? " " : "") + std::to_string(current) + "\n" + kSelect2;
}
const std::string kCentral = "   ...Box# 0 = central 31x31 pixels\n";
const std::string kBoxNo = "   Enter box number (1-9): ";
const std::string kBadNo = "   *** box number must be 1 to 9 ***\n";
const std::string kIllegal = "   *** ILLEGAL box, try again ***\n";
const std::string kStartI = "  Enter starting col (I) and extend: ";
const std::string kStartJ = "  Enter starting row (J) and extend: ";
const std::string kCentre = "  Enter center I,J: ";
const std::string kSizes = "  Enter total size in I, J: ";
const std::string kLow = "  Enter co-ord of upper right (smallest I,J): ";
const std::string kHigh = "  Enter co-ord of lower left (largest I,J): ";

std::string w5(int v) {
    std::string s = std::to_string(v);
    return std::string(5 - s.size(), ' ') + s;
}
std::string report(int n, int i1, int i2, int j1, int j2) {
    return "  ...Box#" + std::string(n < 10 ? " " : "") + std::to_string(n) + "   I=" + w5(i1) + " to" + w5(i2) +
           ",   J=" + w5(j1) + " to" + w5(j2) + "\n";
}

// The four limits in the order ibox(1..4, box): first I, last I, first J, last J.
struct Limits {
    int i1, i2, j1, j2;
};

TEST_F(Geometry, MakeBox) {
    // Mode 0 selects a box, 1 takes a start and an extent, 2 a centre and a size, and 3 two
    // corners. A negative mode does the same but prints nothing. An empty str makes the command
    // ask for the values, while a non-empty one uses a to d. For mode 1, start 100 with extent 50
    // ends at 149. For mode 2, the low limit is centre - size/2 and the high is low + size - 1:
    // centre 100 with size 31 gives 85..115, and size 30 gives 85..114.
    struct Case {
        int n, a, b, c, d;
        std::string str;  // the second argument's text
        int mode;
        std::string input;
        int nbox;         // current box afterwards
        int slot;         // the box looked at (0: none)
        Limits limits;    // its limits afterwards
        std::string shown;
    } cases[] = {
        // "box": selection.
        {3, 0, 0, 0, 0, "", 0, "", 3, 3, {0, 0, 0, 0}, report(3, 0, 0, 0, 0)},
        {4, 0, 0, 0, 0, "", 0, "", 4, 4, {1, 2, 3, 4}, report(4, 1, 2, 3, 4)},  // (box 4 preset below)
        {0, 0, 0, 0, 0, "", 0, "0\n", 0, 0, {}, select(7) + kCentral},
        {0, 0, 0, 0, 0, "", 0, "\n", 7, 0, {}, select(7) + report(7, 0, 0, 0, 0)},  // blank keeps the current box
        {12, 0, 0, 0, 0, "", 0, "4\n", 4, 0, {}, select(7) + report(4, 1, 2, 3, 4)},
        {-2, 0, 0, 0, 0, "", 0, "2\n", 2, 0, {}, select(7) + report(2, 0, 0, 0, 0)},
        {10, 0, 0, 0, 0, "", 0, "10\n", 10, 0, {}, select(7) + report(10, 0, 0, 0, 0)},  // 10 is accepted here
        {0, 0, 0, 0, 0, "", 0, "11\n-1\nq\n5\n", 5, 0, {},
         select(7) + select(7) + select(7) + kErr + select(7) + report(5, 0, 0, 0, 0)},
        {0, 0, 0, 0, 0, "", 0, "", 7, 0, {}, select(7)},  // end of input: nothing more
        {3, 0, 0, 0, 0, "", 0, "", 3, 0, {}, report(3, 0, 0, 0, 0)},
        // "boxa": start and extent.
        {2, 100, 50, 200, 60, "50", 1, "", 2, 2, {100, 149, 200, 259}, report(2, 100, 149, 200, 259)},
        {2, 0, 0, 0, 0, "", 1, "100 50\n200 60\n", 2, 2, {100, 149, 200, 259},
         kStartI + kStartJ + report(2, 100, 149, 200, 259)},
        {2, 0, 0, 0, 0, "", 1, "100 0\n-5 3\n100 50\n7\n200 60\n", 2, 2, {100, 149, 200, 259},
         kStartI + kIllegal + kStartI + kIllegal + kStartI + kStartJ + kErr + kStartJ +
             report(2, 100, 149, 200, 259)},
        // A blank answer after a refusal offers the refused values again:
        // the command ends.
        {2, 0, 0, 0, 0, "", 1, "100 0\n\n100 50\n200 60\n", 7, 2, {0, 0, 0, 0},
         kStartI + kIllegal + kStartI + kIllegal + kNone},
        {2, 0, 0, 0, 0, "", 1, "100 50\n", 7, 2, {0, 0, 0, 0}, kStartI + kStartJ},  // end of input: unchanged
        {0, 100, 50, 200, 60, "50", 1, "6\n", 6, 6, {100, 149, 200, 259}, kBoxNo + report(6, 100, 149, 200, 259)},
        {0, 0, 0, 0, 0, "", 1, "", 7, 0, {}, kBoxNo},
        {2, 100, 0, 200, -3, "0", 1, "", 2, 2, {100, 99, 200, 196}, report(2, 100, 99, 200, 196)},  // unchecked
        // "boxc": centre and size.
        {3, 100, 100, 31, 31, "100", 2, "", 3, 3, {85, 115, 85, 115}, report(3, 85, 115, 85, 115)},
        {3, 100, 100, 30, 30, "100", 2, "", 3, 3, {85, 114, 85, 114}, report(3, 85, 114, 85, 114)},
        {3, 100, 50, 1, 2, "50", 2, "", 3, 3, {100, 100, 49, 50}, report(3, 100, 100, 49, 50)},
        {3, 0, 0, 0, 0, "", 2, "100 200\n31 10\n", 3, 3, {85, 115, 195, 204}, kCentre + kSizes + report(3, 85, 115, 195, 204)},
        {3, 0, 0, 0, 0, "", 2, "cur\n31 31\n", 3, 3, {85, 115, 185, 215},
         kCentre + " ... cursor value:   100   200  used.\n" + kSizes + report(3, 85, 115, 185, 215)},
        // "boxe": corners, stored as given.
        {5, 10, 20, 30, 40, "20", 3, "", 5, 5, {10, 20, 30, 40}, report(5, 10, 20, 30, 40)},
        {5, 50, 20, 30, 10, "20", 3, "", 5, 5, {50, 20, 30, 10}, report(5, 50, 20, 30, 10)},
        {5, 0, 0, 0, 0, "", 3, "10 30\n20 40\n", 5, 5, {10, 20, 30, 40}, kLow + kHigh + report(5, 10, 20, 30, 40)},
        {9, 0, 0, 0, 0, "", 3, "10 30\n5 0\n20 40\n", 9, 9, {10, 20, 30, 40},
         kLow + kHigh + kIllegal + kHigh + report(9, 10, 20, 30, 40)},
        // Box numbers outside 1 to 9 for the define commands.
        {10, 10, 20, 30, 40, "20", 3, "4\n", 4, 4, {10, 20, 30, 40}, kBadNo + kBoxNo + report(4, 10, 20, 30, 40)},
        {-1, 10, 20, 30, 40, "20", 3, "4\n", 4, 4, {10, 20, 30, 40}, kBadNo + kBoxNo + report(4, 10, 20, 30, 40)},
        {0, 10, 20, 30, 40, "20", 3, "10\n0\nq\n8\n", 8, 8, {10, 20, 30, 40},
         kBoxNo + kBadNo + kBoxNo + kBadNo + kBoxNo + kErr + kBoxNo + report(8, 10, 20, 30, 40)},
        {0, 10, 20, 30, 40, "20", 3, "10\n\n8\n", 7, 0, {}, kBoxNo + kBadNo + kBoxNo + kNone},
        {12, 100, 50, 200, 60, "50", 1, "", 7, 0, {}, kBadNo + kBoxNo},  // end of input
        // A negative mode reports nothing.
        {2, 100, 50, 200, 60, "50", -1, "", 2, 2, {100, 149, 200, 259}, ""},
        {3, 100, 100, 30, 30, "100", -2, "", 3, 3, {85, 114, 85, 114}, ""},
    };
    // Each case starts with box 7 current, box 4 preset to 1 2 3 4 and the cursor at 100 200. The
    // cursor is the value that "cur" picks up in the centre mode.
    for (const auto& c : cases) {
        box = box_t{};
        box.nbox = 7;
        box.ibox(1, 4) = 1;
        box.ibox(2, 4) = 2;
        box.ibox(3, 4) = 3;
        box.ibox(4, 4) = 4;
        curspos.icur(1) = 100;
        curspos.jcur(1) = 200;
        ConsoleCapture cap(c.input);
        // makebox returns true in every case, including refusals and end of input.
        EXPECT_TRUE(makebox(c.n, c.a, c.b, c.c, c.d, c.str, c.mode));
        const std::string what = std::to_string(c.mode) + " " + std::to_string(c.n) + " / " + c.input;
        EXPECT_EQ(cap.output(), c.shown) << what;
        EXPECT_EQ(box.nbox, c.nbox) << what;
        if (c.slot > 0) {
            EXPECT_EQ(box.ibox(1, c.slot), c.limits.i1) << what;
            EXPECT_EQ(box.ibox(2, c.slot), c.limits.i2) << what;
            EXPECT_EQ(box.ibox(3, c.slot), c.limits.j1) << what;
            EXPECT_EQ(box.ibox(4, c.slot), c.limits.j2) << what;
        }
        // No other box changes (box 4 keeps its preset unless it is the one defined).
        for (int k = 1; k <= 10; ++k) {
            if (k == c.slot) continue;
            const bool four = k == 4;
            EXPECT_EQ(box.ibox(1, k), four ? 1 : 0) << what << " box " << k;
            EXPECT_EQ(box.ibox(4, k), four ? 4 : 0) << what << " box " << k;
        }
    }
}

TEST_F(Geometry, HugeCommandLineNumbersStayInRange) {
    ConsoleCapture cap("");
    makebox(1, 2'147'483'000, 2'000, 5, 5, "2000", 1);
    EXPECT_EQ(box.ibox(1, 1), 2'147'483'000);
    EXPECT_EQ(box.ibox(2, 1), 2'147'483'647);
    EXPECT_EQ(box.ibox(4, 1), 9);
}

}  // namespace

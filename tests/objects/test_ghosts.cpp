// Ghost images of bright objects removed from a list (ghostbuster).
//
// One offset of (30, 0): the object at the ghost position goes and
// nothing else, within 3 pixels of it for an object above 90 % of the
// saturation level and within 2 above 75 %, none for fainter objects or
// for a list position outside the picture (whatever lies next to it in
// the store); at most ngh ghosts for one bright object; a ghost of two
// bright objects deleted once; more than 600 ghosts with the message and
// exactly the first 600 deleted; the count line.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "objects/ghosts.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/lists.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

using xovtest::get_list;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

std::string deleted_line(int n) { return "+++ " + fmt::I(n, 4) + " ghosht positions deleted +++"; }

// Saturation level 10,000: bright above 7,500, very bright above 9,000.
constexpr int kSat = 10000;

class GhostBuster : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kN = 100;
    xovtest::Picture pict{kN, kN, 2};
    Pics p = pict.p();

    void SetUp() override {
        pic.nii(1) = kN;
        pic.njj(1) = kN;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        pict.fill(100);
    }

    std::vector<std::string> bust(const std::vector<int>& di, const std::vector<int>& dj, int ngh, const Pics& q) {
        ConsoleCapture cap("");
        ghostbuster(1, q, kSat, di, dj, ngh);
        return cap.lines();
    }
    std::vector<std::string> bust(const std::vector<int>& di, const std::vector<int>& dj, int ngh) { return bust(di, dj, ngh, p); }
};

TEST_F(GhostBuster, DeletesTheObjectAtTheOffsetWithinTheMatchRadius) {
    struct Case {
        const char* what;
        int value;   // pixel of the object at (20, 30)
        int di, dj;  // where the other object sits from it
        bool gone;
    };
    const std::vector<Case> cases = {
        {"exactly at the offset", 9500, 30, 0, true},
        {"3 off, very bright", 9500, 33, 3, true},
        {"4 off, very bright", 9500, 34, 0, false},
        {"2 off, bright", 8000, 32, -2, true},
        {"3 off, bright", 8000, 30, 3, false},
        {"at 90 % the radius is 2", 9000, 33, 0, false},
        {"at the offset, faint", 7000, 30, 0, false},
        {"at 75 % not bright", 7500, 30, 0, false},
        {"at the offset the other way", 9500, -30, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pict.at(20, 30) = c.value;
        const Obj bright{20, 30, 0}, other{20 + c.di, 30 + c.dj, 5}, far{80, 31, 0}, near{22, 35, 0};
        Objs before = c.dj < 0 ? Objs{other, bright, far, near} : Objs{bright, other, far, near};
        if (c.dj > 1) before = {bright, far, other, near};
        set_list(1, before);
        const std::vector<std::string> lines = bust({30}, {0}, 1);
        Objs want = before;
        if (c.gone) std::erase(want, other);
        EXPECT_EQ(lines, std::vector<std::string>{deleted_line(c.gone ? 1 : 0)});
        EXPECT_EQ(get_list(1), want);
    }
}

TEST_F(GhostBuster, AtMostNghGhostsForOneBrightObject) {
    pict.at(20, 30) = 9500;
    // Two objects within the match radius of the one ghost position.
    const Objs before = {{20, 30, 0}, {50, 30, 0}, {51, 30, 0}, {49, 31, 0}};
    struct Case {
        int ngh;
        Objs after;
    };
    const std::vector<Case> cases = {
        {1, {{20, 30, 0}, {51, 30, 0}, {49, 31, 0}}},
        {2, {{20, 30, 0}, {49, 31, 0}}},
        {0, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ngh);
        set_list(1, before);
        // ngh offsets, all the same.
        const std::vector<int> di(static_cast<std::size_t>(c.ngh), 30), dj(static_cast<std::size_t>(c.ngh), 0);
        EXPECT_EQ(bust(di, dj, c.ngh), std::vector<std::string>{deleted_line(static_cast<int>(before.size() - c.after.size()))});
        EXPECT_EQ(get_list(1), c.after);
    }
}

TEST_F(GhostBuster, SecondOffsetAndAGhostOfTwoBrightObjectsDeletedOnce) {
    pict.at(20, 30) = 9500;
    pict.at(21, 32) = 9500;
    // (50, 31) is a ghost of both bright objects; (21, 52) a ghost of the
    // second by the second offset.
    set_list(1, {{20, 30, 0}, {50, 31, 0}, {21, 32, 0}, {60, 40, 0}, {21, 52, 0}});
    EXPECT_EQ(bust({30, 0}, {0, 20}, 2), std::vector<std::string>{deleted_line(2)});
    EXPECT_EQ(get_list(1), (Objs{{20, 30, 0}, {21, 32, 0}, {60, 40, 0}}));
}

TEST_F(GhostBuster, APositionOutsideThePictureIsNotBright) {
    // The store word before pixel (1, 30) is the last pixel of row 29: a
    // bright value there must not make (0, 30) a bright object.
    pict.at(kN, 29) = 9500;
    const Objs before = {{0, 30, 0}, {30, 30, 0}};
    set_list(1, before);
    EXPECT_EQ(bust({30}, {0}, 1), std::vector<std::string>{deleted_line(0)});
    EXPECT_EQ(get_list(1), before);
}

TEST_F(GhostBuster, MoreThan600GhostsDeletesTheFirst600) {
    // 601 bright objects, ten rows apart, each with its ghost 30 columns to
    // the right.
    constexpr int kBright = 601;
    xovtest::Picture tall(50, 10 * kBright + 10, 1);
    tall.fill(100);
    Objs before;
    for (int t = 1; t <= kBright; ++t) {
        tall.at(10, 10 * t) = 9500;
        before.push_back({10, 10 * t, 0});
        before.push_back({40, 10 * t, 7});
    }
    set_list(1, before);
    EXPECT_EQ(bust({30}, {0}, 1, tall.p()),
              (std::vector<std::string>{"  ++ total ghosts:  601  -- > 600, only first 600 deleted", deleted_line(600)}));
    Objs want;
    for (int t = 1; t <= kBright; ++t) want.push_back({10, 10 * t, 0});
    want.push_back({40, 10 * kBright, 7});
    EXPECT_EQ(get_list(1), want);
}

}  // namespace

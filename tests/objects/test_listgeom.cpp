// List geometry: the transforms of "scpf", "rot", "miri", "mirj", "tran",
// "r90", "r90c" and "r180" on a table of examples (codes, count, order and
// limits kept); "tfpo" from two reference objects centred in two frames,
// shifted, and rotated and scaled; its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "objects/listgeom.h"
#include "objects/liststore.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::in_order;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

class ListGeometry : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kNi = 100, kNj = 200;
    xovtest::Picture pict{kNi, kNj, 4};
    // Built from pict, declared above it: members are built in declaration order, so moving this
    // line above pict would read a picture not yet built.
    Pics p = pict.p();

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        // Sixty 'c' characters make the scpf mark visible: afterwards the first 40 stay, and "
        // SCALED" plus 13 spaces fill the other 20.
        objcat.pcomment(1) = std::string(60, 'c');
        // The first test expects these two values, 3 and 190, after every transform.
        objcat.ilpos(1) = 3;
        objcat.jupos(1) = 190;
    }

    // Runs f with the answers given; the lines printed.
    template <class F>
    std::vector<std::string> run(const std::string& input, F f) {
        ConsoleCapture cap(input);
        // The command's bool result is dropped; each test judges it by the list and the printed
        // lines.
        f();
        return cap.lines();
    }
};

TEST_F(ListGeometry, TransformsMapEveryPositionAndKeepTheRest) {
    // word is the command under test, input its typed answers, and before and after the list 1
    // entries as (I, J, code).
    struct Case {
        const char* what;
        std::string input;
        bool (*word)(const Pics&);
        Objs before, after;
    };
    const std::vector<Case> cases = {
        // 1.5 rounds to 2 and 2.5 to 3.
        {"scpf 0.5", "0.5\n", [](const Pics& q) { return scalepf(1, q); }, {{3, 5, 0}, {10, 21, -1}}, {{2, 3, 0}, {5, 11, -1}}},
        // About the centre (50, 100) of the 100 x 200 picture, from +I
        // towards +J as "rot" turns a picture.
        {"rot 90 about (0,0)", "90\n0 0\n", [](const Pics& q) { return rotpof(1, q); }, {{50, 150, 4}, {50, 100, 1}, {60, 100, 0}},
         {{0, 100, 4}, {50, 100, 1}, {50, 110, 0}}},
        {"rot 0 about (10,10)", "0\n10 10\n", [](const Pics& q) { return rotpof(1, q); }, {{50, 150, 4}, {3, 7, 1}}, {{50, 150, 4}, {3, 7, 1}}},
        {"miri", "", [](const Pics& q) { return mirrorpf(1, kMirrorJ, q); }, {{3, 5, 0}, {7, 200, 1}}, {{3, 196, 0}, {7, 1, 1}}},
        {"mirj", "", [](const Pics& q) { return mirrorpf(1, kMirrorI, q); }, {{3, 5, 0}, {100, 9, 1}}, {{98, 5, 0}, {1, 9, 1}}},
        {"tran", "", [](const Pics& q) { return transppf(1, q); }, {{3, 5, 0}, {7, 200, 1}}, {{5, 3, 0}, {200, 7, 1}}},
        {"r90 of 100 x 200", "100 200\n", [](const Pics& q) { return rot90pf(1, kTurn90, q); }, {{3, 5, 0}, {100, 200, 1}},
         {{196, 3, 0}, {1, 100, 1}}},
        {"r90c of 200 x 100", "200 100\n", [](const Pics& q) { return rot90pf(1, kTurn90Back, q); }, {{196, 3, 0}, {1, 100, 1}},
         {{3, 5, 0}, {100, 200, 1}}},
        {"r180", "", [](const Pics& q) { return rot90pf(1, kTurn180, q); }, {{1, 1, 0}, {100, 200, 1}, {30, 40, 5}},
         {{100, 200, 0}, {1, 1, 1}, {71, 161, 5}}},
    };
    for (const Case& c : cases) {
        // Names the failing case in gtest's output, since all cases share one test.
        SCOPED_TRACE(c.what);
        set_list(1, c.before);
        run(c.input, [&] { c.word(p); });
        EXPECT_EQ(get_list(1), c.after);
        EXPECT_EQ(objcat.ilpos(1), 3);
        EXPECT_EQ(objcat.jupos(1), 190);
    }
    // Twice the flip restores; scpf marks the comment.
    set_list(1, {{3, 5, 0}, {8, 9, 2}});
    // Each flip sends j to 201 - j, so a second call gives back the list exactly.
    run("", [&] { mirrorpf(1, kMirrorJ, p); });
    run("", [&] { mirrorpf(1, kMirrorJ, p); });
    EXPECT_EQ(get_list(1), (Objs{{3, 5, 0}, {8, 9, 2}}));
    // Only the loop's scpf case ran scpf, once, so the comment carries one mark.
    EXPECT_EQ(objcat.pcomment(1), std::string(40, 'c') + " SCALED" + std::string(13, ' '));
}

TEST_F(ListGeometry, QuestionsAskAgainAndEndOfInputChangesNothing) {
    set_list(1, {{3, 5, 0}});
    // A size below 1 is asked again.
    const auto out = run("0 5\n100 -1\n100 200\n", [&] { rot90pf(1, kTurn90, p); });
    const std::string q = "  Enter original I,J dimension of image: ";
    // The question has no line break, so each refusal's message lands on the question's own line
    // and the last question stays bare.
    EXPECT_EQ(out, (std::vector<std::string>{q + kInputError, q + kInputError, q}));
    EXPECT_EQ(get_list(1), (Objs{{196, 3, 0}}));
    // End of input at a question changes nothing.
    for (bool (*word)(const Pics&) : {+[](const Pics& q) { return scalepf(1, q); }, +[](const Pics& q) { return rotpof(1, q); },
                                     +[](const Pics& q) { return rot90pf(1, kTurn90Back, q); }}) {
        // With no input the first question meets end of input; the list from the step above must
        // stay as it is.
        run("", [&] { word(p); });
        EXPECT_EQ(get_list(1), (Objs{{196, 3, 0}}));
    }
}

// "tfpo" on stars drawn in frame 1 and at their mapped places in frame 2.
class Tfpo : public ListGeometry {
protected:
    struct Star {
        double x, y;
    };
    // The fractional parts keep the true centres off the pixel grid, so the centroid lines can be
    // checked against these values.
    const std::vector<Star> stars = {{20.3, 30.6}, {70.8, 40.1}, {40.5, 150.4}, {60.2, 90.7}, {30.6, 110.2}};

    // The list of frame 1: each star at its nearest pixel, codes 0..4.
    Objs list1() const {
        Objs v;
        for (std::size_t k = 0; k < stars.size(); ++k)
            v.push_back({static_cast<int>(std::lround(stars[k].x)), static_cast<int>(std::lround(stars[k].y)), static_cast<int>(k)});
        return v;
    }
    // Frame 2: the stars mapped by f.
    template <class F>
    void draw(F f) {
        pict.fill(1000, 1);
        pict.fill(1000, 2);
        for (const Star& s : stars) {
            // Each star goes into frame 1 at its true place and, with the same other arguments,
            // into frame 2 at f's image of it.
            pict.star(s.x, s.y, 5000.0, 1.5, 1);
            const Star t = f(s);
            pict.star(t.x, t.y, 5000.0, 1.5, 2);
        }
    }
    // Reads the number in the 8 characters after label, on the first line that contains label.
    static double number_after(const std::vector<std::string>& out, const std::string& label) {
        for (const std::string& l : out)
            if (const auto at = l.find(label); at != std::string::npos) return std::stod(l.substr(at + label.size(), 8));
        // With no such line the test is failed and 0.0 returned, so the caller's EXPECT_NEAR fails
        // too.
        ADD_FAILURE() << "no " << label;
        return 0.0;
    }
};

TEST_F(Tfpo, AShiftMovesEveryObjectByTheShift) {
    draw([](Star s) { return Star{s.x + 5.0, s.y - 3.0}; });
    set_list(1, list1());
    set_list(2, {{1, 1, 9}});
    objcat.pcomment(2) = "frame two";
    // References: objects 1 and 3, given at their pixels in frame 2.
    const auto out = run("1 3\n25 28\n46 147\n", [&] { transpof(1, 2, p); });
    Objs want;
    // A whole-pixel shift maps each rounded pixel exactly: list 1 moved by (5, -3), with its
    // codes.
    for (const Obj& o : list1()) want.push_back({o.i + 5, o.j - 3, o.code});
    EXPECT_EQ(get_list(2), want);
    EXPECT_EQ(get_list(1), list1());
    EXPECT_EQ(objcat.pcomment(2), "frame two");
    ASSERT_EQ(out.size(), 7u);
    // The three questions stand in front of the first centroid line.
    const std::size_t first = out[0].find("  Centroids:");
    ASSERT_NE(first, std::string::npos);
    const std::vector<std::string> heads = {"  Centroids: fr  1 obj#   1 @(   20   31):", "                   obj#   3 @(   41  150):",
                                            "             fr  2          @(   25   28):", "                            @(   46  147):"};
    const std::vector<Star> centres = {{20.3, 30.6}, {40.5, 150.4}, {25.3, 27.6}, {45.5, 147.4}};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const std::string l = k == 0 ? out[0].substr(first) : out[k];
        ASSERT_EQ(l.size(), heads[k].size() + 20);
        EXPECT_EQ(l.substr(0, heads[k].size()), heads[k]);
        // The measured centroids must lie within 0.05 of the true centres, not of the rounded
        // pixels in the headings.
        EXPECT_NEAR(std::stod(l.substr(heads[k].size(), 10)), centres[k].x, 0.05);
        EXPECT_NEAR(std::stod(l.substr(heads[k].size() + 10, 10)), centres[k].y, 0.05);
    }
    EXPECT_EQ(out[4], "  Scale (2/1): 1.0000");
    EXPECT_EQ(out[5].substr(30), " Rot(2-1):    0.00");
    EXPECT_EQ(out[6], "   Transform completed ");
}

TEST_F(Tfpo, ARotationAndScaleAreFoundAndApplied) {
    // 10 degrees (from +J towards +I) and 1.2 about (50, 100).
    const double rho = 10.0 / 57.2958, s = 1.2;
    const auto map = [&](Star a) {
        const double di = a.x - 50.0, dj = a.y - 100.0;
        // atan2(di, dj) measures the angle from +J towards +I, the sense in which tfpo's printed
        // rotation is expected to read +10.
        const double r = s * std::hypot(di, dj), phi = std::atan2(di, dj) + rho;
        return Star{50.0 + r * std::sin(phi), 100.0 + r * std::cos(phi)};
    };
    draw(map);
    set_list(1, list1());
    // References 4 and 3, which stay on the picture.
    const Star r1 = map(stars[3]), r2 = map(stars[2]);
    const std::string input = "4 3\n" + std::to_string(std::lround(r1.x)) + " " + std::to_string(std::lround(r1.y)) + "\n" +
                              std::to_string(std::lround(r2.x)) + " " + std::to_string(std::lround(r2.y)) + "\n";
    const auto out = run(input, [&] { transpof(1, 2, p); });
    EXPECT_NEAR(number_after(out, "  Scale (2/1):"), 1.2, 0.001);
    EXPECT_NEAR(number_after(out, " Rot(2-1):"), 10.0, 0.05);
    ASSERT_EQ(objcat.nob(2), 5);
    const Objs got = get_list(2);
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        // The expected place maps the rounded frame 1 pixel, not the true star, and one pixel of
        // difference is allowed.
        const Star t = map({static_cast<double>(list1()[k].i), static_cast<double>(list1()[k].j)});
        EXPECT_LE(std::abs(got[k].i - t.x), 1.0);
        EXPECT_LE(std::abs(got[k].j - t.y), 1.0);
        EXPECT_EQ(got[k].code, static_cast<int>(k));
    }
}

TEST_F(Tfpo, RefusalsLeaveTheReceivingListAsItWas) {
    draw([](Star s) { return Star{s.x + 5.0, s.y - 3.0}; });
    set_list(1, list1());
    const Objs two = {{1, 1, 9}};
    struct Case {
        const char* what;
        std::string input;
        std::string message;
    };
    // "2 2" names one object twice; (90, 190) lies far from every shifted star; 0 and 6 fall
    // outside 1..5, and then the input ends.
    const std::vector<Case> cases = {
        {"one reference twice", "2 2\n76 37\n76 37\n", "   *** the two reference objects coincide: no transform ***"},
        {"a reference on bare sky in frame 2", "1 3\n90 190\n46 147\n", "   *** no signal at a reference object: no transform ***"},
        // Numbers outside list 1 are asked again; end of input then.
        {"reference numbers outside the list", "0 3\n1 6\n", "  **** Object nmber out of bound ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(2, two);
        const auto out = run(c.input, [&] { transpof(1, 2, p); });
        EXPECT_GE(xovtest::find_end(out, c.message), 0);
        // A refused transform leaves list 2 untouched.
        EXPECT_EQ(get_list(2), two);
    }
}

}  // namespace

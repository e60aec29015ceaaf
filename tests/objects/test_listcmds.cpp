// The commands on whole position lists: "objn" (the object near a point
// with its pixel value), "del" and "rec" (the count cleared and restored),
// "pfli" (the list limits, from answers or from the frame's section) and
// "move"/"copy" (one list copied onto the other), with their refusals of
// list numbers that name no list.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "objects/listcmds.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// One list entry as the tests see it: position i, j and the entry's code; the defaulted equality
// lets EXPECT_EQ compare whole lists entry by entry.
struct Obj {
    int i, j, code;
    bool operator==(const Obj&) const = default;
};

// GoogleTest uses this overload in failure messages, so a mismatched entry shows as (i,j,code)
// rather than as raw bytes.
void PrintTo(const Obj& o, std::ostream* os) { *os << "(" << o.i << "," << o.j << "," << o.code << ")"; }

using Objs = std::vector<Obj>;

// Sets the count first, then writes entries 1 to size with 1-based numbers; entries past the new
// count are not cleared, so what an earlier list left there stays in the store.
void set_list(int l, const Objs& v) {
    objcat.nob(l) = static_cast<int>(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        objcat.ijoi(n, l) = v[k].i;
        objcat.ijoj(n, l) = v[k].j;
        objcat.idob(n, l) = v[k].code;
    }
}

// Reads the first n entries whatever the list's count is, so a test can still see entries after
// "del" has set the count to 0.
Objs entries(int l, int n) {
    Objs v;
    for (int k = 1; k <= n; ++k) v.push_back({objcat.ijoi(k, l), objcat.ijoj(k, l), objcat.idob(k, l)});
    return v;
}

// Reads exactly as many entries as the list's current count.
Objs get_list(int l) { return entries(l, objcat.nob(l)); }

// A list's limits and section data.
struct ListFrame {
    // Lower and upper I,J limits, then the section number, the two section corners and the edge
    // width stored with the list.
    int il, jl, iu, ju;
    int nsec, is1, js1, is2, js2, nedge;
    bool operator==(const ListFrame&) const = default;
};

void PrintTo(const ListFrame& f, std::ostream* os) {
    *os << "limits " << f.il << " " << f.jl << " " << f.iu << " " << f.ju << " section " << f.nsec << " " << f.is1 << " "
        << f.js1 << " " << f.is2 << " " << f.js2 << " " << f.nedge;
}

// The accessors are read in the same order as the fields of ListFrame, so the braced initialiser
// fills each field from its own accessor.
ListFrame list_frame(int l) {
    return {objcat.ilpos(l),    objcat.jlpos(l),    objcat.iupos(l),    objcat.jupos(l),    objcat.nsecpos(l),
            objcat.isecpos1(l), objcat.jsecpos1(l), objcat.isecpos2(l), objcat.jsecpos2(l), objcat.nedgepos(l)};
}

// Passing {} writes zero to all ten values; the fixture relies on this to start every list with an
// empty frame.
void set_list_frame(int l, const ListFrame& f) {
    objcat.ilpos(l) = f.il;
    objcat.jlpos(l) = f.jl;
    objcat.iupos(l) = f.iu;
    objcat.jupos(l) = f.ju;
    objcat.nsecpos(l) = f.nsec;
    objcat.isecpos1(l) = f.is1;
    objcat.jsecpos1(l) = f.js1;
    objcat.isecpos2(l) = f.is2;
    objcat.jsecpos2(l) = f.js2;
    objcat.nedgepos(l) = f.nedge;
}

// The records put back before the picture of the fixture sets its sizes.
struct ResetLists {
    // Clears the count, blanks the comment to its full length and zeroes the frame of every stored
    // list, after the shared records are reset; nposfil 2 makes lists 1 and 2 the only lists, and
    // nobmax is the capacity that "rec" checks against.
    ResetLists() {
        xovtest::reset_picture_records();
        objcat.nposfil = 2;
        objcat.nobmax = 150000;
        for (int l = 1; l <= kListStore; ++l) {
            objcat.nob(l) = 0;
            objcat.pcomment(l) = std::string(kPcommentLen, ' ');
            set_list_frame(l, {});
        }
    }
};

// Three frames of 20 x 20 and the scratch frame 4: a list number 3 names a
// frame but no list.
class ListCmds : public ::testing::Test {
protected:
    // Declared before pict_, so members are built in this order and the reset always runs before
    // the picture sets its sizes.
    ResetLists reset_;
    xovtest::Picture pict_{20, 20, 4};
};

// The refusal printed when a list number above nposfil (2) is given.
const std::string kNotAList = "   *** OBJECT FILE NUMBER MUST BE <=  2";
// The confirmation some commands ask before working on a number that is a frame but no list; a "y"
// lets them go on to the list check.
const std::string kScratch = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";

// Builds the expected objn line; w right-aligns v in n columns, so w(7, 5) is "    7", and a
// number wider than n is kept whole. For example, nearest(2, 5, 6, 1065) gives object 2 at (5, 6)
// with value 1065.
std::string nearest(int k, int i, int j, int value) {
    auto w = [](int v, std::size_t n) {
        std::string s = std::to_string(v);
        return std::string(n > s.size() ? n - s.size() : 0, ' ') + s;
    };
    return "  Nearest object: xov#" + w(k, 5) + " @(i,j) " + w(i, 6) + w(j, 6) + ", pix value: " + w(value, 7);
}

// ---------------------------------------------------------------- objn

TEST_F(ListCmds, ObjnShowsTheObjectInTheFiveByFiveBox) {
    // Pixel (i, j) of frame f holds 1000 f + 10 j + i, so the value names
    // the frame it was read from.
    for (int f = 1; f <= 3; ++f)
        for (int j = 1; j <= 20; ++j)
            for (int i = 1; i <= 20; ++i) pict_.at(i, j, f) = 1000 * f + 10 * j + i;
    // One objn call: the list number and point passed in, the list stored before the call and the
    // single line expected.
    struct Case {
        const char* what;
        int nfr, iint, jint;
        Objs list;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"object at the point", 1, 5, 6, {{1, 1, 0}, {5, 6, 0}}, nearest(2, 5, 6, 1065)},
        {"object at the corner of the box", 1, 7, 4, {{9, 6, 0}}, nearest(1, 9, 6, 1069)},
        {"lowest number kept, not the nearest", 1, 10, 10, {{12, 12, 0}, {10, 10, 0}}, nearest(1, 12, 12, 1132)},
        {"no object in the box: the point asked", 1, 10, 10, {{13, 10, 0}, {10, 13, 0}}, nearest(0, 10, 10, 1110)},
        {"empty list", 1, 3, 4, {}, nearest(0, 3, 4, 1043)},
        {"list 2 reads frame 2", 2, 5, 6, {{5, 6, 0}}, nearest(1, 5, 6, 2065)},
        {"object outside the picture: value 0", 1, 20, 20, {{22, 20, 0}}, nearest(1, 22, 20, 0)},
        {"point outside the picture: value 0", 1, 100, 100, {{1, 1, 0}}, nearest(0, 100, 100, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both lists are emptied each time, so only the list under test holds objects; the last
        // check shows objn leaves the list as it was.
        set_list(1, {});
        set_list(2, {});
        set_list(c.nfr, c.list);
        ConsoleCapture cap("");
        EXPECT_TRUE(objnum(c.nfr, c.iint, c.jint, pict_.p()));
        EXPECT_EQ(cap.output(), c.line + "\n");
        EXPECT_EQ(get_list(c.nfr), c.list);
    }
}

TEST_F(ListCmds, ObjnAsksForWhatTheLineDidNotGive) {
    pict_.at(7, 9, 1) = 321;
    set_list(1, {{7, 9, 0}});
    const std::string ask = "  ....Enter frame number...: ";
    const std::string asked = "  Enter I and J co-ordinate [";
    struct Case {
        const char* what;
        int nfr, iint, jint;
        std::string answers;
        std::string output;
    };
    // The first answer to the point question fixes the default the second
    // question shows.
    {
        // The output of this call is not checked; the cases below only rely on the default it
        // leaves behind.
        ConsoleCapture cap("7 8\n");
        objnum(1, 0, 8, pict_.p());
    }
    // nfr 0 makes objnum ask for the list number, and iint 0 or jint -1 make it ask for the point;
    // at end of input the prompt stays without a newline, and a list number of 3 is refused before
    // any point is asked.
    const std::vector<Case> cases = {
        {"list number asked", 0, 7, 8, "1\n", ask + nearest(1, 7, 9, 321) + "\n"},
        {"point asked: I missing", 1, 0, 8, "7 8\n", asked + "    7    8]: " + nearest(1, 7, 9, 321) + "\n"},
        {"point asked: J missing, an input error first", 1, 7, -1, "x y\n7 8\n",
         asked + "    7    8]:      ++++ input ERROR, try again ++++   \n" + asked + "    7    8]: " + nearest(1, 7, 9, 321) + "\n"},
        {"end of input at the point", 1, 0, 0, "", asked + "    7    8]: "},
        {"end of input at the list number", 0, 7, 8, "", ask},
        {"list 3 refused", 3, 7, 8, "", kNotAList + "\n"},
        {"list 3 asked, refused", 0, 7, 8, "3\n", ask + kNotAList + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(objnum(c.nfr, c.iint, c.jint, pict_.p()));
        EXPECT_EQ(cap.output(), c.output);
        // No case, refused or not, changes list 1.
        EXPECT_EQ(get_list(1), (Objs{{7, 9, 0}}));
    }
}

// ---------------------------------------------------------------- del, rec

TEST_F(ListCmds, DelThenRecWithTheOldCountRestoresTheList) {
    // The codes differ, -1 among them, so the restore must bring back each entry's code as well as
    // its position.
    const Objs five = {{1, 10, 0}, {2, 20, 1}, {3, 30, 3}, {4, 40, -1}, {5, 50, 6}};
    set_list(1, five);
    set_list(2, {{9, 9, 0}});
    {
        ConsoleCapture cap("");
        // ipar 0 is "del": it sets the count to 0 and reports the old count.
        EXPECT_TRUE(delrec(1, 0, pict_.p()));
        EXPECT_EQ(cap.output(), "   ... 5 objects of list 1 set aside; \"rec\" brings them back\n");
    }
    EXPECT_EQ(objcat.nob(1), 0);
    EXPECT_EQ(entries(1, 5), five);  // the entries stay
    EXPECT_EQ(get_list(2), (Objs{{9, 9, 0}}));
    {
        // The count set aside is offered: Enter brings the list back.
        ConsoleCapture cap("\n");
        // ipar 1 is "rec": the default offered is the count set aside by del, 5, and the blank
        // answer takes it.
        EXPECT_TRUE(delrec(1, 1, pict_.p()));
        EXPECT_EQ(cap.output(), "  Enter NOB (number of objects) (df:    5): ");
    }
    EXPECT_EQ(get_list(1), five);
    EXPECT_EQ(get_list(2), (Objs{{9, 9, 0}}));
}

TEST_F(ListCmds, RecTakesACountFrom0ToTheCapacity) {
    const std::string q = "  Enter NOB (number of objects) (df:    5): ";
    // The refusal names the allowed range 0 to nobmax, the capacity set in ResetLists.
    const std::string bad = "   *** number of objects must be 0 to 150000 ***\n";
    struct Case {
        const char* what;
        std::string answers;
        int nob;
        std::string output;
    };
    // A count outside 0..150000 or an unreadable answer prints a line and asks again; when the
    // input ends, even after a refusal, the count stays 5.
    const std::vector<Case> cases = {
        {"smaller count keeps the first objects", "3\n", 3, q},
        {"blank keeps the count", "\n", 5, q},
        {"0", "0\n", 0, q},
        {"the capacity", "150000\n", 150000, q},
        {"input error asks again", "abc\n2\n", 2, q + "     ++++ input ERROR, try again ++++   \n" + q},
        {"below 0 refused, asked again", "-1\n4\n", 4, q + bad + q},
        {"above the capacity refused, asked again", "150001\n1\n", 1, q + bad + q},
        {"refused, then end of input", "150001\n", 5, q + bad + q},
        {"end of input", "", 5, q},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // List 2 is refilled with five objects for each case, and list 1 holds one object so the
        // test can show rec changes only the list it is given.
        set_list(2, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}});
        set_list(1, {{7, 7, 0}});
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(delrec(2, 1, pict_.p()));
        EXPECT_EQ(cap.output(), c.output);
        EXPECT_EQ(objcat.nob(2), c.nob);
        EXPECT_EQ(objcat.nob(1), 1);
    }
}

TEST_F(ListCmds, DelAndRecRefuseNumbersThatNameNoList) {
    const std::string ask = "  ....Enter frame number...: ";
    // Numbers above the frame count get this line and the frame number question; with no more
    // input the command ends there.
    const std::string too_big = "   **** FRAME NUMBER MUST <= 3 *******\n";
    struct Case {
        const char* what;
        int nfp, ipar;
        std::string answers;
        std::string output;
    };
    // A 3 is a frame, so the scratch question comes first: "y" leads to the list refusal, and "n"
    // goes back to asking the frame number.
    const std::vector<Case> cases = {
        {"del 3 after the scratch confirmation", 3, 0, "y\n", kScratch + kNotAList + "\n"},
        {"rec 3 after the scratch confirmation", 3, 1, "y\n", kScratch + kNotAList + "\n"},
        {"del 3 declined, then end of input", 3, 0, "n\n", kScratch + ask},
        {"del 9", 9, 0, "", too_big + ask},
        {"rec 9", 9, 1, "", too_big + ask},
        {"del asked: 3", 0, 0, "3\ny\n", ask + kScratch + kNotAList + "\n"},
    };
    const Objs list = {{1, 1, 0}, {2, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(1, list);
        set_list(2, list);
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(delrec(c.nfp, c.ipar, pict_.p()));
        EXPECT_EQ(cap.output(), c.output);
        EXPECT_EQ(get_list(1), list);
        EXPECT_EQ(get_list(2), list);
    }
}

TEST_F(ListCmds, DelAskedForTheListNumber) {
    set_list(2, {{1, 1, 0}});
    ConsoleCapture cap("2\n");
    delrec(0, 0, pict_.p());
    // The prompt ends without a newline, so the set-aside report follows it on the same line.
    EXPECT_EQ(cap.output(), "  ....Enter frame number...:    ... 1 objects of list 2 set aside; \"rec\" brings them back\n");
    EXPECT_EQ(objcat.nob(2), 0);
}

// ---------------------------------------------------------------- pfli

std::string bounds(int nsct, int il, int jl, int iu, int ju) {
    char b[120];
    // The buffer is large enough for the fixed text plus two-column and six-column fields, so
    // snprintf does not cut the line in these tests.
    std::snprintf(b, sizeof b, " Current Section#=%2d  IJ bounds: lower%6d%6d ; upper:%6d%6d", nsct, il, jl, iu, ju);
    return b;
}

std::string ask_lower(int il, int jl) {
    char b[120];
    std::snprintf(b, sizeof b, "  Enter lower I,J or ``auto' (for subsection limits)[%5d%5d]: ", il, jl);
    return b;
}

std::string ask_upper(int iu, int ju) {
    char b[60];
    std::snprintf(b, sizeof b, "  Enter upper I,J [%5d%5d]: ", iu, ju);
    return b;
}

std::string world(int i1, int j1, int i2, int j2) {
    char b[80];
    std::snprintf(b, sizeof b, "  posf limits in world co-ord: %6d%6d  %6d%6d", i1, j1, i2, j2);
    return b;
}

TEST_F(ListCmds, PfliSetsTheLimitsFromTheAnswers) {
    struct Case {
        const char* what;
        int nfr;
        std::string answers;
        ListFrame before;
        int il, jl, iu, ju;  // after
        std::string output;
    };
    // Limits (1, 2) to (18, 19), with every section field 0.
    const ListFrame start = {1, 2, 18, 19, 0, 0, 0, 0, 0, 0};
    // No section is set up in this test, so the current section is shown as 0.
    const std::string head = bounds(0, 1, 2, 18, 19) + "\n" + ask_lower(1, 2);
    // The lower and upper answers are read from separate lines; one number or a word repeats the
    // lower question with the same default, a blank keeps a default, and at end of input any
    // limits already answered stay stored.
    const std::vector<Case> cases = {
        {"both given", 1, "3 4\n15 16\n", start, 3, 4, 15, 16, head + ask_upper(18, 19) + world(3, 4, 15, 16) + "\n"},
        {"comma between the lower numbers", 1, "3,4\n15 16\n", start, 3, 4, 15, 16,
         head + ask_upper(18, 19) + world(3, 4, 15, 16) + "\n"},
        {"blanks keep both", 1, "\n\n", start, 1, 2, 18, 19, head + ask_upper(18, 19) + world(1, 2, 18, 19) + "\n"},
        {"list 2", 2, "5 6\n\n", start, 5, 6, 18, 19, head + ask_upper(18, 19) + world(5, 6, 18, 19) + "\n"},
        {"one number asks the lower limits again", 1, "7\n7 8\n\n", start, 7, 8, 18, 19,
         head + ask_lower(1, 2) + ask_upper(18, 19) + world(7, 8, 18, 19) + "\n"},
        {"a word asks the lower limits again", 1, "a b\n7 8\n\n", start, 7, 8, 18, 19,
         head + ask_lower(1, 2) + ask_upper(18, 19) + world(7, 8, 18, 19) + "\n"},
        {"upper input error asks again", 1, "\nx y\n9 9\n", start, 1, 2, 9, 9,
         head + ask_upper(18, 19) + "     ++++ input ERROR, try again ++++   \n" + ask_upper(18, 19) + world(1, 2, 9, 9) + "\n"},
        {"end of input at the lower limits", 1, "", start, 1, 2, 18, 19, head},
        {"end of input at the upper limits: the lower stay", 1, "3 4\n", start, 3, 4, 18, 19, head + ask_upper(18, 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list_frame(1, c.before);
        set_list_frame(2, c.before);
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(pfbound(c.nfr, pict_.p()));
        EXPECT_EQ(cap.output(), c.output);
        // Only the four limits may change; the section fields must come out as they went in.
        ListFrame want = c.before;
        want.il = c.il;
        want.jl = c.jl;
        want.iu = c.iu;
        want.ju = c.ju;
        EXPECT_EQ(list_frame(c.nfr), want);
        // 3 - c.nfr is the other list, 2 for 1 and 1 for 2, which must stay untouched.
        EXPECT_EQ(list_frame(3 - c.nfr), c.before);
    }
}

TEST_F(ListCmds, PfliAsksOrRefusesTheListNumber) {
    const std::string ask = "  ....Enter frame number...: ";
    struct Case {
        const char* what;
        int nfr;
        std::string answers;
        std::string output;
    };
    // The fixture leaves both frames zeroed, so every default shown in the "asked" case is 0.
    const std::vector<Case> cases = {
        {"asked", 0, "2\n\n\n", ask + bounds(0, 0, 0, 0, 0) + "\n" + ask_lower(0, 0) + ask_upper(0, 0) + world(0, 0, 0, 0) + "\n"},
        {"list 3", 3, "", kNotAList + "\n"},
        {"asked: 3", 0, "3\n", ask + kNotAList + "\n"},
        {"end of input at the number", 0, "", ask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(pfbound(c.nfr, pict_.p()));
        EXPECT_EQ(cap.output(), c.output);
        // Blank answers keep the zeros, and refusals write nothing, so both frames stay empty.
        EXPECT_EQ(list_frame(1), ListFrame{});
        EXPECT_EQ(list_frame(2), ListFrame{});
    }
}

// A whole image of 200 x 100 in two sections side by side with an edge of
// 5: section 1 columns 1..105, section 2 columns 96..200; frame 1 holds
// section 2 (105 x 100 pixels).
void two_sections() {
    // Turns the section set-up on; the last test turns it off again with isubim 0 to show the
    // other path.
    mosaic.isubim = 1;
    mosaic.nedge = 5;
    mosaic.nxsec = 2;
    mosaic.nysec = 1;
    mosaic.nsi = 100;
    mosaic.nsj = 100;
    mosaic.isec1(1) = 1;
    mosaic.isec2(1) = 105;
    mosaic.isec1(2) = 96;
    mosaic.isec2(2) = 200;
    for (int s = 1; s <= 2; ++s) {
        mosaic.jsec1(s) = 1;
        mosaic.jsec2(s) = 100;
    }
    // Frame 1 is section 2, 105 x 100 pixels, inside a whole image of 200 x 100.
    pic.nii(1) = 105;
    pic.njj(1) = 100;
    pic.naxx(1) = 200;
    pic.nayy(1) = 100;
    pic.nsct(1) = 2;
}

TEST_F(ListCmds, PfliAutoTakesTheSectionLimits) {
    two_sections();
    // The starting limits cover the whole frame.
    set_list_frame(1, {1, 1, 105, 100, 0, 0, 0, 0, 0, 0});
    ConsoleCapture cap("auto\n");
    EXPECT_TRUE(pfbound(1, pict_.p()));
    // The padding that section 1 covers again is left out on the left; the
    // other sides are the image's edges.
    EXPECT_EQ(cap.output(), bounds(2, 1, 1, 105, 100) + "\n" + ask_lower(1, 1) +
                                "  Position file limits: lower IJ:    6    1  upper IJ  105  100\n"
                                "                 in world co-ord:  101    1            200  100\n");
    EXPECT_EQ(list_frame(1), (ListFrame{6, 1, 105, 100, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ListCmds, PfliShowsTheLimitsInTheWholeImage) {
    two_sections();
    {
        ConsoleCapture cap("10 20\n50 60\n");
        pfbound(1, pict_.p());
        // With image = frame + 95 for I, the limits (10, 20)-(50, 60) become 105 and 145 in I,
        // while J is unchanged because there is only one row of sections.
        EXPECT_EQ(cap.output(), bounds(2, 0, 0, 0, 0) + "\n" + ask_lower(0, 0) + ask_upper(0, 0) + world(105, 20, 145, 60) + "\n");
    }
    EXPECT_EQ(list_frame(1), (ListFrame{10, 20, 50, 60, 0, 0, 0, 0, 0, 0}));
    // Without the section set-up the whole-image limits cannot be had: the
    // list limits are shown.
    mosaic.isubim = 0;
    ConsoleCapture cap("\n\n");
    pfbound(1, pict_.p());
    // Without the set-up, the "world" line repeats the list limits unchanged.
    EXPECT_EQ(cap.output(), bounds(2, 10, 20, 50, 60) + "\n" + ask_lower(10, 20) + ask_upper(50, 60) +
                                "  +++ no subimaging parameter +++ .pos section field info not computed +++\n" +
                                world(10, 20, 50, 60) + "\n");
}

// ---------------------------------------------------------------- move, copy

TEST_F(ListCmds, CopyTakesCountCommentAndObjectsButNotLimits) {
    // A code of -999 must be copied as it stands.
    const Objs src = {{1, 10, 0}, {2, 20, 1}, {3, 30, -999}};
    const ListFrame f1 = {1, 1, 20, 20, 1, 1, 1, 105, 100, 5};
    const ListFrame f2 = {3, 4, 15, 16, 2, 96, 1, 200, 100, 5};
    struct Case {
        const char* what;
        int from, to;
        Objs source, target;
        std::string comment_from, comment_to;
        Objs after_target;
        std::string comment_after;
    };
    const std::string c1 = "list one", c2 = "list two";
    // The copy takes the source's count, entries and comment, and leaves the source as it was; an
    // empty source leaves the target empty with a blank comment.
    const std::vector<Case> cases = {
        {"1 onto 2", 1, 2, src, {{5, 5, 0}, {6, 6, 0}, {7, 7, 0}, {8, 8, 0}}, c1, c2, src, c1},
        {"2 onto 1", 2, 1, src, {{5, 5, 0}}, c2, c1, src, c2},
        {"empty source empties the target", 1, 2, {}, {{5, 5, 0}}, std::string(kPcommentLen, ' '), c2, {},
         std::string(kPcommentLen, ' ')},
        {"onto itself", 1, 1, src, src, c1, c1, src, c1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is written first, so when from equals to, the source's entries and comment
        // are the ones that stay.
        set_list(c.to, c.target);
        set_list(c.from, c.source);
        objcat.pcomment(c.to) = c.comment_to;
        objcat.pcomment(c.from) = c.comment_from;
        set_list_frame(1, f1);
        set_list_frame(2, f2);
        ConsoleCapture cap("");
        EXPECT_TRUE(pfmove(c.from, c.to, pict_.p()));
        // A copy between two real lists prints nothing.
        EXPECT_EQ(cap.output(), "");
        EXPECT_EQ(get_list(c.to), c.after_target);
        EXPECT_EQ(objcat.pcomment(c.to), c.comment_after);
        EXPECT_EQ(get_list(c.from), c.source);
        EXPECT_EQ(objcat.pcomment(c.from), c.comment_from);
        EXPECT_EQ(list_frame(1), f1);
        EXPECT_EQ(list_frame(2), f2);
    }
}

TEST_F(ListCmds, CopyAfterPfliKeepsTheTargetsLimits) {
    set_list(1, {{4, 4, 0}});
    {
        ConsoleCapture cap("2 3\n12 13\n");
        // Sets list 2's limits to (2, 3)-(12, 13) before the copy.
        pfbound(2, pict_.p());
    }
    ConsoleCapture cap("1\n2\n");
    // Both numbers 0 make pfmove ask for each list number in turn; the two prompts end without
    // newlines, so they share one output line.
    pfmove(0, 0, pict_.p());
    EXPECT_EQ(cap.output(), "  ....Enter FIRST frame number...:   ....Enter SECOND frame number...: ");
    EXPECT_EQ(get_list(2), (Objs{{4, 4, 0}}));
    EXPECT_EQ(list_frame(2), (ListFrame{2, 3, 12, 13, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ListCmds, CopyRefusesNumbersThatNameNoList) {
    // Unlike kNotAList, this refusal shows no number after "<=".
    const std::string refused = "   *** OBJECT FILE NUMBER MUST BE <= ***\n";
    const std::string first = "  ....Enter FIRST frame number...: ";
    const std::string second = "  ....Enter SECOND frame number...: ";
    const std::string too_big = "   **** FRAME NUMBER MUST <= 7 *******\n";
    struct Case {
        const char* what;
        int from, to;
        std::string answers;
        std::string output;
    };
    // A 3 is refused at once, a 7 only after the scratch question, and a 9 brings the frame count
    // line and then the question for the number it replaced; a target of 0 is asked, and end of
    // input ends the command.
    const std::vector<Case> cases = {
        {"source 3", 3, 2, "", refused},
        {"target 3", 1, 3, "", refused},
        {"target 7 after the scratch confirmation", 1, 7, "y\n", kScratch + refused},
        {"source 9", 9, 2, "", too_big + first},
        {"target 9", 1, 9, "", too_big + second},
        {"target asked, end of input", 1, 0, "", second},
    };
    const Objs l1 = {{1, 1, 0}}, l2 = {{2, 2, 0}, {3, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(1, l1);
        set_list(2, l2);
        objcat.pcomment(1) = "one";
        objcat.pcomment(2) = "two";
        ConsoleCapture cap(c.answers);
        // pfmove returns true even when it refuses, and neither the lists nor their comments
        // change.
        EXPECT_TRUE(pfmove(c.from, c.to, pict_.p()));
        EXPECT_EQ(cap.output(), c.output);
        EXPECT_EQ(get_list(1), l1);
        EXPECT_EQ(get_list(2), l2);
        EXPECT_EQ(objcat.pcomment(1), "one");
        EXPECT_EQ(objcat.pcomment(2), "two");
    }
}

}  // namespace

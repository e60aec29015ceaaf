// Position lists from the columns of text files: "frpo" takes the
// positions as they stand, "frps" scaled.  First data line and step, the
// two columns (counted in words, quotes kept together), lines that add no
// object, the comment, the file order, the defaults a blank answer keeps,
// and the end of input at each question, which leaves the list alone.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "common/objcat.h"
#include "objects/textlists.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

struct Obj {
    int i, j, code;
    bool operator==(const Obj&) const = default;
};

void PrintTo(const Obj& o, std::ostream* os) { *os << "(" << o.i << "," << o.j << "," << o.code << ")"; }

using Objs = std::vector<Obj>;

void set_list(int l, const Objs& v) {
    objcat.nob(l) = static_cast<int>(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        objcat.ijoi(n, l) = v[k].i;
        objcat.ijoj(n, l) = v[k].j;
        objcat.idob(n, l) = v[k].code;
    }
}

Objs get_list(int l) {
    Objs v;
    for (int k = 1; k <= objcat.nob(l); ++k) v.push_back({objcat.ijoi(k, l), objcat.ijoj(k, l), objcat.idob(k, l)});
    return v;
}

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Objects, comment, limits and section data of a list.
struct ListState {
    Objs objs;
    std::string comment;
    std::vector<int> frame;
    bool operator==(const ListState&) const = default;
};

void PrintTo(const ListState& s, std::ostream* os) {
    *os << "{";
    for (const Obj& o : s.objs) PrintTo(o, os);
    *os << " [" << s.comment << "]";
    for (const int v : s.frame) *os << " " << v;
    *os << "}";
}

ListState state(int l) {
    return {get_list(l),
            objcat.pcomment(l),
            {objcat.ilpos(l), objcat.jlpos(l), objcat.iupos(l), objcat.jupos(l), objcat.nsecpos(l), objcat.isecpos1(l),
             objcat.jsecpos1(l), objcat.isecpos2(l), objcat.jsecpos2(l), objcat.nedgepos(l)}};
}

void write_file(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary);
    f << text;
}

std::string comment_for(const std::string& name) { return pad("  Read from file - " + pad(name, 18), 60); }

const std::string kOpenError = "  **** ERR in opening file ****";
const std::string kInputErrorLine = "     ++++ input ERROR, try again ++++   ";

// Both lists hold something else, with limits and section data that the
// readers must leave alone; the test works in a directory of its own.
class TextLists : public ::testing::Test {
protected:
    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = 150000;
        for (int l = 1; l <= kListStore; ++l) {
            set_list(l, {{9, 8, 7}, {6, 5, 4}});
            objcat.pcomment(l) = pad("the list before", 60);
            objcat.ilpos(l) = 2;
            objcat.jlpos(l) = 3;
            objcat.iupos(l) = 4;
            objcat.jupos(l) = 5;
            objcat.nsecpos(l) = 6;
            objcat.isecpos1(l) = 7;
            objcat.jsecpos1(l) = 8;
            objcat.isecpos2(l) = 9;
            objcat.jsecpos2(l) = 10;
            objcat.nedgepos(l) = 11;
        }
    }

    xovtest::InTempDir tmp_;
};

// A catalogue whose data lines are 3, 5, 7 ...: the lines a step of 2
// passes over hold numbers, so reading them would add objects.
const std::string kCatalogue =
    "# catalogue of stars\n"        // 1
    "name x y mag\n"                // 2
    "star1 10.5 20.5 17.2\n"        // 3: (11, 21)
    "skip 99 99\n"                  // 4
    "star2 -3.5 4\n"                // 5: (-4, 4)
    "skip 98 98\n"                  // 6
    "ABC DEF GHI\n"                 // 7: letters, no object; line 8 is read at once
    "star3 1 2\n"                   // 8: whole numbers, (1, 2)
    "skip 97 97\n"                  // 9
    "short\n"                       // 10: too few words; line 11 is read at once
    "star4 7 8 extra words\n"       // 11: (7, 8)
    "skip 96 96\n"                  // 12
    "\"a quoted name\" 5.5 6.4\n"   // 13: one word in quotes, (6, 6)
    "skip 95 95\n"                  // 14
    "\n"                            // 15: no words
    "star5 -0.5 0.5\n";             // 16: (-1, 1)

TEST_F(TextLists, ColumnsOfTextFiles) {
    write_file("cat.txt", kCatalogue);
    write_file("scale.txt", "a 101 51\nb -101 -51\nc 3 4\n");
    write_file("wide.txt", "s 1 2 3\nt 7 8 9 10\nu 5 6\n");
    write_file("three.txt", "a 1 1\nb 2 2\nc 3 3\n");
    struct Case {
        const char* what;
        bool scaled;
        std::string file, lines, columns, scale;
        Objs want;
    };
    const std::vector<Case> cases = {
        {"first line 3, step 2, columns 2 and 3", false, "cat.txt", "3 2", "2 3", "",
         {{11, 21, 0}, {-4, 4, 0}, {1, 2, 0}, {7, 8, 0}, {6, 6, 0}, {-1, 1, 0}}},
        {"frps with 1 keeps the positions", true, "cat.txt", "3 2", "2 3", "1",
         {{11, 21, 0}, {-4, 4, 0}, {1, 2, 0}, {7, 8, 0}, {6, 6, 0}, {-1, 1, 0}}},
        {"frps with 0.5: halves away from zero", true, "scale.txt", "1 1", "2 3", "0.5", {{51, 26, 0}, {-51, -26, 0}, {2, 2, 0}}},
        {"columns swapped", false, "scale.txt", "1 1", "3 2", "", {{51, 101, 0}, {-51, -101, 0}, {4, 3, 0}}},
        {"x column beyond y: a line must reach the larger", false, "wide.txt", "1 1", "4 2", "", {{3, 1, 0}, {9, 7, 0}}},
        {"a column no line reaches", false, "three.txt", "1 1", "2 4", "", {}},
        {"step 3", false, "three.txt", "1 3", "2 3", "", {{1, 1, 0}}},
        {"step 0 counts as 1", false, "three.txt", "2 0", "2 3", "", {{2, 2, 0}, {3, 3, 0}}},
        {"the file ends within the lines passed over", false, "three.txt", "5 1", "2 3", "", {}},
        {"first line 0 reads from the top", false, "three.txt", "0 2", "3 2", "", {{1, 1, 0}, {3, 3, 0}}},
    };
    for (const Case& c : cases) {
        std::string answers = c.file + "\n" + c.lines + "\n" + c.columns + "\n";
        if (c.scaled) answers += c.scale + "\n";
        ConsoleCapture cap(answers);
        EXPECT_TRUE(c.scaled ? frpofscale(1) : frpof(1));
        EXPECT_EQ(get_list(1), c.want) << c.what << "\n" << cap.output();
        EXPECT_EQ(objcat.pcomment(1), comment_for(c.file)) << c.what;
        // Nothing is printed after a read; limits and section data stay.
        EXPECT_EQ(cap.output().back(), ' ') << c.what;
        EXPECT_EQ(state(1).frame, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << c.what;
        EXPECT_EQ(get_list(2), (Objs{{9, 8, 7}, {6, 5, 4}})) << c.what;
    }
}

TEST_F(TextLists, DialogueDefaultsAndRefusedAnswers) {
    write_file("scale.txt", "a 101 51\nb -101 -51\n");
    const Objs want = {{51, 26, 0}, {-51, -26, 0}};
    {
        // A file that does not open, then one that does; an answer that
        // does not read; a column number below 1.
        ConsoleCapture cap("missing.txt\nscale.txt\n1 a\n1 1\n0 3\n2 3\n0.5\n");
        frpofscale(2);
        EXPECT_EQ(get_list(2), want);
        const auto lines = cap.lines();
        const std::string name_q = "  Enter (FULL) position filename (deft: ";
        ASSERT_EQ(lines.size(), 4u) << cap.output();
        EXPECT_EQ(lines[0].rfind(name_q, 0), 0u) << cap.output();
        EXPECT_TRUE(lines[0].ends_with(kOpenError)) << cap.output();
        EXPECT_EQ(lines[1].rfind(name_q, 0), 0u) << cap.output();
        EXPECT_NE(lines[1].find("): " "  Enter initial data line and line increment (dflt:"), std::string::npos) << cap.output();
        EXPECT_TRUE(lines[1].ends_with(kInputErrorLine)) << cap.output();
        EXPECT_TRUE(lines[2].ends_with(kInputErrorLine)) << cap.output();
        EXPECT_NE(lines[2].find("  Enter column numbers for x and y (dflt:"), std::string::npos) << cap.output();
        EXPECT_EQ(lines[3].rfind("  Enter column numbers for x and y (dflt:", 0), 0u) << cap.output();
        // The scale shown is whatever the last use left.
        EXPECT_TRUE(std::regex_search(lines[3], std::regex(R"(\): {3}Enter multiplicative scale factor \[[ 0-9.-]{9}\]: $)")))
            << cap.output();
    }
    set_list(1, {{9, 8, 7}});
    // Blank answers keep what was given last time, which the questions show.
    ConsoleCapture cap("\n\n\n\n");
    frpofscale(1);
    EXPECT_EQ(get_list(1), want);
    EXPECT_EQ(objcat.pcomment(1), comment_for("scale.txt"));
    EXPECT_EQ(cap.output(),
              "  Enter (FULL) position filename (deft:            scale.txt): "
              "  Enter initial data line and line increment (dflt:  1  1): "
              "  Enter column numbers for x and y (dflt:  2  3): "
              "  Enter multiplicative scale factor [ 0.500000]: ");
}

TEST_F(TextLists, TheNameIsTakenAsTypedUpTo18Characters) {
    write_file("eighteen_chars_abc", "a 1 2\n");
    ConsoleCapture cap("eighteen_chars_abcXYZ\n1 1\n2 3\n");
    frpof(1);
    EXPECT_EQ(get_list(1), (Objs{{1, 2, 0}}));
    EXPECT_EQ(objcat.pcomment(1), comment_for("eighteen_chars_abc"));
}

TEST_F(TextLists, AtMostNobmaxObjects) {
    {
        std::ofstream f("many.txt", std::ios::binary);
        for (int k = 1; k <= 150001; ++k) f << "s " << k << " 3\n";
    }
    ConsoleCapture cap("many.txt\n1 1\n2 3\n");
    frpof(1);
    ASSERT_EQ(objcat.nob(1), 150000);
    EXPECT_EQ(objcat.ijoi(1, 1), 1);
    EXPECT_EQ(objcat.ijoi(150000, 1), 150000);
    // The line past the capacity is told.
    EXPECT_TRUE(cap.output().ends_with("): " "  +++ only the first 150000 objects of the file read, 1 more left out +++\n")) << cap.output();
}

TEST_F(TextLists, ObjectsPastTheCapacityAreCounted) {
    // The catalogue's six objects against smaller capacities: the objects
    // beyond the capacity are counted by the rules that read them (lines
    // the step passes over, lines of letters and short lines give none).
    struct Capacity {
        int was = objcat.nobmax;
        ~Capacity() { objcat.nobmax = was; }
    } capacity;
    write_file("cat.txt", kCatalogue);
    struct Case {
        const char* what;
        bool scaled;
        int nobmax;
        Objs want;
        std::string told;  // the last line printed, blank for none
    };
    const std::vector<Case> cases = {
        {"frpo, two kept", false, 2, {{11, 21, 0}, {-4, 4, 0}}, "  +++ only the first 2 objects of the file read, 4 more left out +++"},
        {"frps, five kept", true, 5, {{11, 21, 0}, {-4, 4, 0}, {1, 2, 0}, {7, 8, 0}, {6, 6, 0}},
         "  +++ only the first 5 objects of the file read, 1 more left out +++"},
        {"exactly the capacity: nothing told", false, 6, {{11, 21, 0}, {-4, 4, 0}, {1, 2, 0}, {7, 8, 0}, {6, 6, 0}, {-1, 1, 0}}, ""},
    };
    for (const Case& c : cases) {
        objcat.nobmax = c.nobmax;
        ConsoleCapture cap(std::string("cat.txt\n3 2\n2 3\n") + (c.scaled ? "1\n" : ""));
        EXPECT_TRUE(c.scaled ? frpofscale(1) : frpof(1));
        EXPECT_EQ(get_list(1), c.want) << c.what;
        const std::string out = cap.output();
        if (c.told.empty())
            EXPECT_EQ(out.back(), ' ') << c.what << "\n" << out;
        else
            EXPECT_TRUE(out.ends_with(": " + c.told + "\n")) << c.what << "\n" << out;
    }
}

TEST_F(TextLists, ListNumbers) {
    write_file("three.txt", "a 1 1\nb 2 2\nc 3 3\n");
    {
        const ListState before = state(1);
        ConsoleCapture cap("");
        frpof(3);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"   *** OBJECT FILE NUMBER MUST BE <= ***"});
        EXPECT_EQ(state(1), before);
    }
    // A number of 0 or less is asked for until one reads.
    ConsoleCapture cap("zz\n2\nthree.txt\n1 1\n2 3\n");
    frpof(-1);
    const std::string ask = " ..Enter position file number: ";
    EXPECT_EQ(cap.output().rfind(ask + kInputErrorLine + "\n" + ask + "  Enter (FULL)", 0), 0u) << cap.output();
    EXPECT_EQ(get_list(2), (Objs{{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}));
}

TEST_F(TextLists, EndOfInputAtEachQuestionChangesNothing) {
    write_file("three.txt", "a 1 1\nb 2 2\nc 3 3\n");
    struct Case {
        const char* what;
        bool scaled;
        int list;
        std::string answers;
    };
    const std::vector<Case> cases = {
        {"the list number", false, 0, ""},
        {"the name", false, 1, ""},
        {"the name after a file that does not open", false, 1, "missing.txt\n"},
        {"first line and step", false, 1, "three.txt\n"},
        {"first line and step after an error", false, 1, "three.txt\nq q\n"},
        {"columns", false, 1, "three.txt\n1 1\n"},
        {"columns after one below 1", false, 1, "three.txt\n1 1\n2 -1\n"},
        {"the scale", true, 1, "three.txt\n1 1\n2 3\n"},
    };
    for (const Case& c : cases) {
        const ListState before1 = state(1), before2 = state(2);
        ConsoleCapture cap(c.answers);
        c.scaled ? frpofscale(c.list) : frpof(c.list);
        EXPECT_EQ(state(1), before1) << c.what;
        EXPECT_EQ(state(2), before2) << c.what;
    }
}

}  // namespace

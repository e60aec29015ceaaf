// Position files: every .pos line layout column by column; the listing
// words "t" and "tp"; the save (header, section lines, object lines with
// their pixel values, the warning for objects outside the frame, the new
// list comment, the file name with its section digit); the section lines
// of `wtsecinfo`; and the reader in its four modes (.pos files, files of
// real positions, photometry files, "rrpa"), which replaces a list whole or
// leaves it exactly as it was.
#include <gtest/gtest.h>

#include <span>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/linebuf.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "objects/posfile.h"
#include "objects/posfile_cmd.h"
#include "objects/poslines.h"
#include "photometry/phmfile.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// ------------------------------------------------------------ helpers

struct Obj {
    int i, j, code;
    bool operator==(const Obj&) const = default;
};

// gtest finds this overload by argument-dependent lookup, so a failed comparison prints entries as
// (i,j,code) instead of raw bytes.
void PrintTo(const Obj& o, std::ostream* os) { *os << "(" << o.i << "," << o.j << "," << o.code << ")"; }

using Objs = std::vector<Obj>;

// Writes the entries 1-based into list l and sets its count to their number. For example,
// {{3,4,0}} gives nob(l) = 1 and ijoi(1,l) = 3. Slots past the new count keep whatever they held.
void set_list(int l, const Objs& v) {
    objcat.nob(l) = static_cast<int>(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        // objcat entries are numbered from 1, so vector index 0 becomes entry 1.
        const int n = static_cast<int>(k) + 1;
        objcat.ijoi(n, l) = v[k].i;
        objcat.ijoj(n, l) = v[k].j;
        objcat.idob(n, l) = v[k].code;
    }
}

// Reads the first n entries whatever the list's count is, so a test can also see slots beyond the
// count that a read must not touch.
Objs entries(int l, int n) {
    Objs v;
    for (int k = 1; k <= n; ++k) v.push_back({objcat.ijoi(k, l), objcat.ijoj(k, l), objcat.idob(k, l)});
    return v;
}

// Only the entries up to the list's own count, i.e. what the list holds.
Objs get_list(int l) { return entries(l, objcat.nob(l)); }

// A list's limits and section data.
struct ListFrame {
    // Limits (ilpos, jlpos) to (iupos, jupos), then the section number, the section's two corners
    // and nedgepos, in the order list_frame fills them.
    int il, jl, iu, ju;
    int nsec, is1, js1, is2, js2, nedge;
    bool operator==(const ListFrame&) const = default;
};

// Prints the ten fields on one line, so a failed frame comparison shows which number differs.
void PrintTo(const ListFrame& f, std::ostream* os) {
    *os << "limits " << f.il << " " << f.jl << " " << f.iu << " " << f.ju << " section " << f.nsec << " " << f.is1 << " "
        << f.js1 << " " << f.is2 << " " << f.js2 << " " << f.nedge;
}

// The brace list follows the member order of ListFrame, so each objcat field lands in the member
// of the same meaning.
ListFrame list_frame(int l) {
    return {objcat.ilpos(l),    objcat.jlpos(l),    objcat.iupos(l),    objcat.jupos(l),    objcat.nsecpos(l),
            objcat.isecpos1(l), objcat.jsecpos1(l), objcat.isecpos2(l), objcat.jsecpos2(l), objcat.nedgepos(l)};
}

// An empty brace list {} zeroes all ten fields, which is how ResetLists clears every list's frame.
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

// Everything a read may change: objects and count, comment, limits and
// section data.
struct ListState {
    // Entries up to the count only; slots past it are checked separately through entries().
    Objs objs;
    std::string comment;
    ListFrame frame;
    bool operator==(const ListState&) const = default;
};

// One line for a whole state, so a failed read test shows objects, comment and frame together.
void PrintTo(const ListState& s, std::ostream* os) {
    *os << "{";
    for (const Obj& o : s.objs) PrintTo(o, os);
    *os << " [" << s.comment << "] ";
    PrintTo(s.frame, os);
    *os << "}";
}

// A snapshot taken before and after a call; equality proves the call changed none of these fields
// of list l.
ListState state(int l) { return {get_list(l), objcat.pcomment(l), list_frame(l)}; }

// resize pads with blanks or cuts to n. For example, pad("abc", 5) is "abc  ", and a 70-character
// string comes back with its first n characters only.
std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// n blanks.
std::string bl(std::size_t n) { return std::string(n, ' '); }

// Binary mode keeps the bytes exactly as written, so split_lines sees the file's own line ends.
std::vector<std::string> file_lines(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return xovtest::split_lines(s.str());
}

// Binary mode writes each "\n" as a single byte, as the readers under test get it in the tests'
// texts.
void write_file(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary);
    f << text;
}

// The fixture runs each test in a directory of its own, so the set holds only the files that test
// wrote.
std::set<std::string> files_here() {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path()))
        s.insert(e.path().filename().string());
    return s;
}

// The layout of a date as saves append it: weekday, month, a day padded with a blank, hh:mm:ss and
// a four-digit year.
const std::regex kDate("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");

// The list comment a save leaves: the text given (already cut and with its
// blank), the date, blanks to 60 columns; the comment holds 60 characters,
// so after a text of more than 36 the date loses its end.
::testing::AssertionResult saved_comment(const std::string& got, const std::string& text) {
    // The stored comment is exactly 60 characters whatever text was given.
    if (got.size() != 60) return ::testing::AssertionFailure() << "length " << got.size() << ": [" << got << "]";
    // The text given, trailing blank included, must stand first.
    if (got.compare(0, text.size(), text) != 0) return ::testing::AssertionFailure() << "[" << got << "] lacks [" << text << "]";
    // A fixed date of the right layout whose tail fills in what the 60 columns cut off.
    const std::string sample = "Mon Jan  1 00:00:00 2024";
    // With a text of 40 characters only 20 date characters fit. substr returns those 20, and the
    // next line appends the sample's last 4 so the regex still checks the 20 present.
    std::string date = got.substr(text.size(), 24);
    date += sample.substr(date.size());
    if (!std::regex_match(date, kDate)) return ::testing::AssertionFailure() << "no date in [" << got << "]";
    // Only when the whole date fits, i.e. a text under 36 characters, must blanks alone follow it
    // up to column 60.
    if (text.size() + 24 < 60 && got.find_first_not_of(' ', text.size() + 24) != std::string::npos)
        return ::testing::AssertionFailure() << "more after the date: [" << got << "]";
    return ::testing::AssertionSuccess();
}

// Messages matched whole. The list-number message of ptype and that of rpof differ in their
// ending, so each has its own constant.
const std::string kNotAList = "   *** OBJECT FILE NUMBER MUST BE <=  2";
const std::string kReaderNotAList = "   *** OBJECT FILE NUMBER MUST BE <= ***";
const std::string kEmpty = "   ****** POSITION FILE IS EMPTY ******";
const std::string kReadError = "  *** error in reading file ***";
const std::string kNoFile = "   ****** NO SUCH FILE IN DISK *****";
const std::string kOpened = "  rpof: file opened ";

// ------------------------------------------------------------ fixture

// The records put back before the picture of the fixture sets its sizes.
struct ResetLists {
    // The fixture declares reset_ before pict_, so these records are reset before the picture is
    // built. nposfil 2 makes 3 no list number, nobmax 150000 is the cap AtMostNobmaxObjectLines
    // relies on, and ireadsaoreg 1 keeps the warning of SaveWarnsWhenNoRegionFileWasRead out of
    // the other tests.
    ResetLists() {
        xovtest::reset_picture_records();
        objcat.nposfil = 2;
        objcat.nobmax = 150000;
        objcat.ireadsaoreg = 1;
        pipeparm.itqspipe = 0;
        // Each store slot starts empty: count 0, an all-blank comment of kPcommentLen and a zero
        // frame. A test therefore sees only what it set.
        for (int l = 1; l <= kListStore; ++l) {
            objcat.nob(l) = 0;
            objcat.pcomment(l) = std::string(kPcommentLen, ' ');
            set_list_frame(l, {});
        }
    }
};

// Frames 1 to 3 of 20 x 20 and the scratch frame 4 (so a list number 3
// names a frame but no list); pixel (i, j) of frame 1 holds 100 j + i, of
// frame 2 5000 + 100 j + i.  The test works in a directory of its own.
class PosFile : public ::testing::Test {
protected:
    // Frame 1 pixels give 100 j + i and frame 2 pixels 5000 more, so a listed value names its
    // pixel and frame. For example, (3, 4) shows 403 in frame 1 and 5403 in frame 2.
    void SetUp() override {
        for (int j = 1; j <= 20; ++j)
            for (int i = 1; i <= 20; ++i) {
                pict_.at(i, j, 1) = 100 * j + i;
                pict_.at(i, j, 2) = 5000 + 100 * j + i;
            }
        // Photometry tests set ideld to 2; the value saved here is put back in TearDown so later
        // tests start from it.
        ideld_ = xovarm.ideld;
    }
    void TearDown() override {
        // Restores ideld and clears itqspipe after each test, whatever the test set.
        xovarm.ideld = ideld_;
        pipeparm.itqspipe = 0;
    }

    // Frame 1 holds section 3 of a mosaic whose section 3 starts at
    // (1001, 2001); list 1 has the limits (5, 6) to (15, 16).
    static void section3() {
        // Section 3's corner (1001, 2001) turns the list limits into world limits as corner minus
        // 1 plus limit. For example, I 5 gives 1001 - 1 + 5 = 1005 and J 6 gives 2001 - 1 + 6 =
        // 2006, which gives the #posinfo values 1005 2006 1015 2016 expected throughout.
        pic.nsct(1) = 3;
        mosaic.isubim = 1;
        mosaic.isec1(3) = 1001;
        mosaic.jsec1(3) = 2001;
        mosaic.isec2(3) = 1400;
        mosaic.jsec2(3) = 2500;
        mosaic.nedge = 20;
        objcat.ilpos(1) = 5;
        objcat.jlpos(1) = 6;
        objcat.iupos(1) = 15;
        objcat.jupos(1) = 16;
    }

    // A list quite unlike anything the tests read: what a failed read must
    // leave in place.
    static void other_list(int l) {
        // Entries, comment and all ten frame numbers differ from anything the tests read. Any
        // field a read wrote would therefore show in state().
        set_list(l, {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}});
        objcat.pcomment(l) = pad("the list before", 60);
        set_list_frame(l, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    }

    // Save mode of ptype with j2 0; the name, second text and section number come from the test.
    bool save(int nfp, const std::string& strf, const std::string& strf2, int js1) {
        return ptype(nfp, strf, strf2, js1, 0, kPtypeSave, pict_.p());
    }
    // js is passed by reference and starts at 5; its value after the read is not looked at here.
    bool read(int nfr, const std::string& name, int mode) {
        int js = 5;
        const bool done = rpof(nfr, name, js, mode, pict_.p());
        return done;
    }

    // Declared first, so it runs before pict_ is built; see ResetLists.
    ResetLists reset_;
    // Four frames of 20 x 20: frames 1 and 2 filled in SetUp, frame 3 a frame that is no list,
    // frame 4 scratch.
    xovtest::Picture pict_{20, 20, 4};
    // Changes into a directory of the test's own, so files_here() and the saved names see no other
    // files.
    xovtest::InTempDir tmp_;
    int ideld_ = 0;
};

// ------------------------------------------------------------ line layouts

TEST(PosLines, EveryLayoutColumnByColumn) {
    // Each case builds one line with a pos_* layout and compares the whole text, so a shift of one
    // column fails.
    struct Case {
        const char* what;
        std::function<void(Line&)> build;
        std::string want;
    };
    // The comment padded to 60 columns, as the headers write it.
    const std::string c60 = pad("a comment", 60);
    const std::vector<Case> cases = {
        {"save header", [](Line& l) { pos_save_header(l, 3, "a comment"); }, "     3" " " + c60},
        {"save header cuts the comment at 60", [](Line& l) { pos_save_header(l, 150000, std::string(70, 'x')); },
         "150000" " " + std::string(60, 'x')},
        {"save object line", [](Line& l) { pos_save_line(l, 12, 345, -1, 6789, 7); },
         " " "    12" "   345" " " "  -1" "  " "   6789" "  " "    7"},
        {"save object line, wide values", [](Line& l) { pos_save_line(l, -99999, 150000, -999, -123456, 99999); },
         " " "-99999" " 150000" " " "-999" "  " "-123456" "  " "99999"},
        // A number too wide for its field, or filling it after a number,
        // keeps a blank before it and moves what follows on.
        {"save object line, J filling its field after I", [](Line& l) { pos_save_line(l, -3555, -11999, 0, 0, 1); },
         " " " -3555" " -11999" " " "   0" "  " "      0" "  " "    1"},
        {"save object line, I past its field", [](Line& l) { pos_save_line(l, 1234567, 5, 0, 0, 1); },
         "1234567" "     5" " " "   0" "  " "      0" "  " "    1"},
        {"save object line, code and value past their fields",
         [](Line& l) { pos_save_line(l, 1, 2, 123456, -2147483647, 3); },
         " " "     1" "     2" " " "123456" " " "-2147483647" "  " "    3"},
        {"finder header", [](Line& l) { pos_finder_header(l, 12, 0.5f, "a comment"); },
         " " "   12" " TH=" "0.5000" " " + c60},
        {"finder object line", [](Line& l) { pos_finder_line(l, 1, 2, 3, 4, 5); },
         " " "     1" "     2" " " " 3" " " "     4" " " "    5"},
        {"finder code too wide for 2 columns", [](Line& l) { pos_finder_line(l, 1, 2, -10, 4, 5); },
         " " "     1" "     2" " " "**" " " "     4" " " "    5"},
        {"cfin header", [](Line& l) { pos_cfin_header(l, 7, "a comment", 100, 50, 4); },
         " " "   7" + bl(10) + c60 + " min. peak" "  100" " limit" "   50" " min pix" "  4"},
        {"cfin object line", [](Line& l) { pos_cfin_line(l, 1234567, 2, 33, 44, 5); },
         " " "1234567" "      2" " " " 0" " " "    33" "    " "    44" " " "    5"},
        // Counts and numbers past their fields take the blanks before them
        // (one kept after a value), or are written whole at the line's end.
        {"save object line, number past 5 columns", [](Line& l) { pos_save_line(l, 12, 345, 0, 6789, 150000); },
         " " "    12" "   345" " " "   0" "  " "   6789" " " "150000"},
        {"finder header, count past 5 columns", [](Line& l) { pos_finder_header(l, 123456, 0.5f, "a comment"); },
         "123456" " TH=" "0.5000" " " + c60},
        {"finder object line, number past 5 columns", [](Line& l) { pos_finder_line(l, 1, 2, 3, 4, 100000); },
         " " "     1" "     2" " " " 3" " " "     4" " " "100000"},
        {"finder object line, value and number filling their fields", [](Line& l) { pos_finder_line(l, 1, 2, 3, 123456, 123456); },
         " " "     1" "     2" " " " 3" " " "123456" " " "123456"},
        {"cfin header, count past 4 columns", [](Line& l) { pos_cfin_header(l, 12345, "a comment", 100, 50, 4); },
         "12345" + bl(10) + c60 + " min. peak" "  100" " limit" "   50" " min pix" "  4"},
        {"cfin object line, number past 5 columns", [](Line& l) { pos_cfin_line(l, 1, 2, 33, 44, 100000); },
         " " "      1" "      2" " " " 0" " " "    33" "    " "    44" " " "100000"},
        {"reject header", [](Line& l) { pos_reject_header(l, 12); }, "    12" " Post-verification rejects "},
        {"section line", [](Line& l) { pos_secinfo(l, 3, 1001, 2001, 1400, 2500, 20); },
         "#secinfo:sect " " 3" + bl(10) + "  1001" "  2001" "  1400" "  2500" + bl(9) + "  20"},
        {"limits line", [](Line& l) { pos_posinfo(l, 5, 6, 15, 16, 1005, 2006, 1015, 2016); },
         "#posinfo" "     5" "     6" "    15" "    16" + bl(5) + "  1005" "  2006" "  1015" "  2016"},
    };
    // A fresh Line for each case, so no text from an earlier layout is carried into the next.
    for (const Case& c : cases) {
        Line l;
        c.build(l);
        EXPECT_EQ(l.view(), c.want) << c.what;
    }
}

// ------------------------------------------------------------ listing

TEST_F(PosFile, ListingLinesInsideAndOutsideTheFrame) {
    // Sorted by J, as "tp" needs; entry 6 lies beyond the count.
    set_list(1, {{3, 4, 0}, {0, 5, -1}, {21, 7, 3}, {20, 20, 1}, {7, 21, -999}, {11, 12, 0}});
    // Six entries are stored but the count says 5, so entry (11,12,0) must never be listed.
    objcat.nob(1) = 5;
    objcat.pcomment(1) = pad("listed", 60);
    // A value of seven characters fills the widest value column on object 4's line.
    pict_.at(20, 20, 1) = -123456;
    // The listing header: frame number, then the count and the comment cut at its last non-blank.
    const std::string head1 = "   CURRENT POSITION FILE FOR FRAME 1";
    const std::string head2 = "       5 objects -- listed";
    // l[0] is an empty placeholder, so l[k] is object k. Objects 2 (I 0), 3 (I 21) and 5 (J 21)
    // lie outside 1..20 and get wider position columns and the out-of-bound text instead of a
    // pixel value.
    const std::vector<std::string> l = {
        "",
        "  " "   1" " " "   0" "   " "    3" "    4" "  " "    403",
        "  " "   2" " " "  -1" "   " "       0" "       5" "  " "  *** Object out of bound ***",
        "  " "   3" " " "   3" "   " "      21" "       7" "  " "  *** Object out of bound ***",
        "  " "   4" " " "   1" "   " "   20" "   20" "  " "-123456",
        "  " "   5" " " "-999" "   " "       7" "      21" "  " "  *** Object out of bound ***",
    };
    struct Case {
        const char* what;
        int mode, js1, j2;
        std::vector<std::string> listed;
    };
    // "t" takes object numbers: 0 means all, a single js1 means one, and a range is cut at the
    // count. "tp" takes a J range: 5..20 gives objects 2, 3 and 4 (J 5, 7, 20), leaving out object
    // 1 (J 4) and object 5 (J 21).
    const std::vector<Case> cases = {
        {"t: all", kPtypeList, 0, 0, {l[1], l[2], l[3], l[4], l[5]}},
        {"t: one", kPtypeList, 2, 0, {l[2]}},
        {"t: a range", kPtypeList, 2, 4, {l[2], l[3], l[4]}},
        {"t: only up to the count", kPtypeList, 4, 9, {l[4], l[5]}},
        {"t: beyond the count", kPtypeList, 6, 6, {}},
        {"tp: J from 5 to 20", kPtypeJRange, 5, 20, {l[2], l[3], l[4]}},
        {"tp: J from 7 to 7", kPtypeJRange, 7, 7, {l[3]}},
        {"tp: J below every object", kPtypeJRange, -5, 0, {}},
    };
    // Every case must return true and print the two header lines before its objects.
    for (const Case& c : cases) {
        ConsoleCapture cap("");
        EXPECT_TRUE(ptype(1, "", "", c.js1, c.j2, c.mode, pict_.p()));
        std::vector<std::string> want = {head1, head2};
        want.insert(want.end(), c.listed.begin(), c.listed.end());
        EXPECT_EQ(cap.lines(), want) << c.what;
    }
    // "tp" stops at the first object above j2 and relies on J order.
    set_list(1, {{3, 4, 0}, {5, 30, 0}, {6, 6, 0}});
    ConsoleCapture cap("");
    ptype(1, "", "", 1, 10, kPtypeJRange, pict_.p());
    const std::vector<std::string> want = {"   CURRENT POSITION FILE FOR FRAME 1", "       3 objects -- listed",
                                           "  " "   1" " " "   0" "   " "    3" "    4" "  " "    403"};
    EXPECT_EQ(cap.lines(), want);
}

TEST_F(PosFile, ListingListTwoShowsFrameTwo) {
    // A single object at (3, 4) in list 2 must show frame 2's value 5403, not frame 1's 403.
    set_list(2, {{3, 4, 0}});
    ConsoleCapture cap("");
    ptype(2, "", "", 0, 0, kPtypeList, pict_.p());
    EXPECT_EQ(cap.lines().back(), "  " "   1" " " "   0" "   " "    3" "    4" "  " "   5403");
}

TEST_F(PosFile, ListNumbersThatNameNoList) {
    set_list(1, {{3, 4, 0}});
    {
        // 3 is a frame but not a list.
        ConsoleCapture cap("");
        // List number 3 is a frame but above nposfil 2, so only the message is printed.
        ptype(3, "", "", 0, 0, kPtypeList, pict_.p());
        EXPECT_EQ(cap.lines(), std::vector<std::string>{kNotAList});
    }
    {
        ConsoleCapture cap("");
        // The same message in save mode, and no file is written even though a name is given.
        ptype(3, "name", "", 0, 0, kPtypeSave, pict_.p());
        EXPECT_EQ(cap.lines(), std::vector<std::string>{kNotAList});
        EXPECT_TRUE(files_here().empty());
    }
    {
        other_list(2);
        // A well-formed file, so the failure can come only from the list number.
        write_file("good.pos", "     1 c\n 1 2 0\n");
        const ListState before = state(2);
        ConsoleCapture cap("");
        // Reading into 3 prints the reader's own form of the message and leaves list 2 untouched.
        read(3, "good", kRpofPos);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{kReaderNotAList});
        EXPECT_EQ(state(2), before);
    }
    {
        // The reader asks for a list number of 0 or less until one reads.
        write_file("good.pos", "     1 one object\n 1 2 0\n");
        // "zz" is refused and the prompt repeated, then "2" is taken. The file fills list 2, and
        // js comes back 0.
        ConsoleCapture cap("zz\n2\n");
        int js = 5;
        rpof(0, "good", js, kRpofPos, pict_.p());
        const std::string out = cap.output();
        const std::string ask = " ..Enter position file number: ";
        // rfind at position 0 checks that the output starts with prompt, error line and prompt
        // again.
        EXPECT_EQ(out.rfind(ask + "     ++++ input ERROR, try again ++++   \n" + ask, 0), 0u) << out;
        EXPECT_EQ(get_list(2), (Objs{{1, 2, 0}}));
        EXPECT_EQ(js, 0);
    }
    {
        // No number is offered: a blank answer ends the reading, and the
        // next line is not taken for the number.
        const auto before = state(2);
        // The blank first answer is given up on; "2" stays unread, so the output holds one prompt
        // and kNoUsableAnswer, and list 2 keeps its state.
        ConsoleCapture cap("\n2\n");
        int js = 5;
        rpof(0, "good", js, kRpofPos, pict_.p());
        const std::string ask = " ..Enter position file number: ";
        EXPECT_EQ(cap.output(), ask + xov::kNoUsableAnswer + "\n");
        EXPECT_EQ(state(2), before);
    }
}

// ------------------------------------------------------------ save

TEST_F(PosFile, SaveWritesEveryLineColumnByColumn) {
    section3();
    // Three of the five objects lie outside 1..20, so the save must warn about objects 2, 3 and 5
    // and write 0 as their pixel value.
    set_list(1, {{3, 4, 0}, {0, 5, -1}, {21, 7, 3}, {20, 20, 1}, {7, 21, 4}});
    objcat.pcomment(1) = pad("old comment", 60);
    pict_.at(20, 20, 1) = -123456;
    // The name is given, so the only question asked is the comment, and this answers it.
    ConsoleCapture cap("my comment\n");
    EXPECT_TRUE(save(1, "name", "", 0));

    // The frame holds section 3: the digit goes after the name.
    EXPECT_EQ(files_here(), std::set<std::string>{"name.pos.3"});
    EXPECT_TRUE(saved_comment(objcat.pcomment(1), "my comment "));
    const std::string comment = objcat.pcomment(1);

    // Header (count, blank, comment), the two control lines, then one line per object with its
    // pixel value and a running number from 1.
    const std::vector<std::string> want_file = {
        "     5" " " + comment,
        "#secinfo:sect " " 3" + bl(10) + "  1001" "  2001" "  1400" "  2500" + bl(9) + "  20",
        "#posinfo" "     5" "     6" "    15" "    16" + bl(5) + "  1005" "  2006" "  1015" "  2016",
        " " "     3" "     4" " " "   0" "  " "    403" "  " "    1",
        " " "     0" "     5" " " "  -1" "  " "      0" "  " "    2",
        " " "    21" "     7" " " "   3" "  " "      0" "  " "    3",
        " " "    20" "    20" " " "   1" "  " "-123456" "  " "    4",
        " " "     7" "    21" " " "   4" "  " "      0" "  " "    5",
    };
    EXPECT_EQ(file_lines("name.pos.3"), want_file);

    // The comment prompt shows the old comment in parentheses. The listing header then shows the
    // new comment cut at its last non-blank, followed by one warning per object outside the frame.
    const std::vector<std::string> want_out = {
        "   Enter comment, <60 characters:",
        " (" + pad("old comment", 60) + ")",
        "   CURRENT POSITION FILE FOR FRAME 1",
        "       5 objects -- " + std::string(comment, 0, comment.find_last_not_of(' ') + 1),
        " ** warning ** obj#" "   2" " @ " "    0" "    5" " position outside of range",
        " ** warning ** obj#" "   3" " @ " "   21" "    7" " position outside of range",
        " ** warning ** obj#" "   5" " @ " "    7" "   21" " position outside of range",
    };
    EXPECT_EQ(cap.lines(), want_out);

    // The list's section data now are those of its frame's section; its
    // objects and limits are as they were.
    EXPECT_EQ(list_frame(1), (ListFrame{5, 6, 15, 16, 3, 1001, 2001, 1400, 2500, 20}));
    EXPECT_EQ(get_list(1), (Objs{{3, 4, 0}, {0, 5, -1}, {21, 7, 3}, {20, 20, 1}, {7, 21, 4}}));
}

TEST_F(PosFile, SavedListReadsBackEqual) {
    section3();
    // The last object lies outside the frame with wide numbers, yet the read must return it as
    // written.
    set_list(1, {{3, 4, 0}, {0, 5, -1}, {21, 7, 3}, {20, 20, 1}, {-7, 99999, -999}});
    {
        ConsoleCapture cap("round trip\n");
        save(1, "name", "", 0);
    }
    const ListState saved = state(1);
    ASSERT_TRUE(saved_comment(saved.comment, "round trip "));

    // Overwrites list 1 with other values, so the equality below can only hold if the read
    // restored everything.
    other_list(1);
    ConsoleCapture cap("");
    // The full name with its digit opens that file directly.
    EXPECT_TRUE(read(1, "name.pos.3", kRpofPos));
    EXPECT_EQ(state(1), saved);
    // The comment as the reader echoes it, cut at its last non-blank.
    const std::string c = saved.comment.substr(0, saved.comment.find_last_not_of(' ') + 1);
    // The read echoes the file name, the limits from #posinfo in list and world coordinates, the
    // comment, then the count and the first object.
    const std::vector<std::string> want = {
        "  posfil name  name.pos.3",
        kOpened,
        "  Section posfil limits (I,J): " "     5" "     6" "  " "    15" "    16",
        "     in world co-ordinates   : " "  1005" "  2006" "  " "  1015" "  2016",
        " " + c,
        "  # of objs" "     5" "   first obj: " "    3" "    4",
    };
    EXPECT_EQ(cap.lines(), want);
}

TEST_F(PosFile, SaveCommentIsTheAnswerCutAtFortyThenTheDate) {
    struct Case {
        const char* what;
        std::string answer, kept;
    };
    // 49 characters, so the answer must be cut to 40 with no trailing blank.
    const std::string forty_nine(49, 'a');
    // 38 'b's then 'c' make 39, so with the added blank the kept text is exactly 40 and its last
    // character is still visible.
    const std::string thirty_nine = std::string(38, 'b') + "c";
    const std::vector<Case> cases = {
        {"a short answer and one blank", "short\n", "short "},
        {"inner blanks kept, trailing blanks dropped", "two  words   \n", "two  words "},
        {"39 characters and the blank make 40", thirty_nine + "\n", thirty_nine + " "},
        {"a long answer cut at 40", forty_nine + "\n", std::string(40, 'a')},
        {"a blank answer keeps the list's comment", "\n", "old comment "},
    };
    // Each case gets a fresh one-object list and the old comment, which the blank answer must
    // keep.
    for (const Case& c : cases) {
        set_list(1, {{3, 4, 0}});
        objcat.pcomment(1) = pad("old comment", 60);
        // Removed first, so a second save does not move the earlier file aside as
        // SaveMovesAnExistingFileAside shows.
        std::filesystem::remove("name.pos");
        ConsoleCapture cap(c.answer);
        save(1, "name", "", 0);
        EXPECT_TRUE(saved_comment(objcat.pcomment(1), c.kept)) << c.what;
        const std::vector<std::string> lines = file_lines("name.pos");
        ASSERT_FALSE(lines.empty()) << c.what;
        // The saved header is the count in 6 columns, a blank, then the stored 60-character
        // comment.
        EXPECT_EQ(lines[0], "     1 " + objcat.pcomment(1)) << c.what;
    }
}

TEST_F(PosFile, SaveNamesAndSectionNumbers) {
    struct Case {
        const char* what;
        std::string strf, strf2;
        int js1, nsct;
        std::string answers;
        std::set<std::string> files;
        std::string line;  // a line the output holds ("" none looked for)
    };
    // The prompt that begins the output whenever no name is given.
    const std::string ask = "  Enter output .pos file name, n=no save (dflt: ";
    // When js1 is given, strf carries the section number and strf2 the name; the message tells
    // which section number was replaced. Only sections 0 to 9 fit after the name, so 10 saves
    // nothing. An answer "n" or a refused name also saves nothing.
    const std::vector<Case> cases = {
        {"the name given", "name", "", 0, 0, "c\n", {"name.pos"}, ""},
        {"a name ending in pos keeps it", "name.pos", "", 0, 0, "c\n", {"name.pos"}, ""},
        {"the frame's section", "name", "", 0, 3, "c\n", {"name.pos.3"}, ""},
        {"section given: the second text is the name", "3", "other", 5, 3, "c\n", {"other.pos.5"},
         "  Section number  3 over-ridden by   5"},
        {"section given over a whole frame", "2", "other", 2, 0, "c\n", {"other.pos.2"},
         "  Section number  0 over-ridden by   2"},
        {"section 9 still fits", "9", "other", 9, 0, "c\n", {"other.pos.9"}, ""},
        {"section 10 does not fit", "10", "other", 10, 0, "c\n", {},
         "   *** section number must be 0 to 9, nothing saved ***"},
        {"name asked", "", "", 0, 0, "asked\nc\n", {"asked.pos"}, ""},
        {"n saves nothing", "", "", 0, 0, "n\nc\n", {}, ""},
        {"a refused name", "$bad", "", 0, 0, "c\n", {}, " *** output aborted *** "},
    };
    for (const Case& c : cases) {
        // The directory is emptied each case, so the expected set of files is exact.
        for (const auto& f : files_here()) std::filesystem::remove(f);
        set_list(1, {{3, 4, 0}});
        objcat.pcomment(1) = pad("untouched", 60);
        // The frame's own section, which decides whether a digit follows the name when js1 is 0.
        pic.nsct(1) = c.nsct;
        ConsoleCapture cap(c.answers);
        save(1, c.strf, c.strf2, c.js1);
        EXPECT_EQ(files_here(), c.files) << c.what;
        if (!c.line.empty()) {
            EXPECT_GE(xovtest::find_line(cap.lines(), c.line), 0) << c.what << "\n" << cap.output();
        }
        // A save that writes nothing must not touch the list's comment either.
        if (c.files.empty()) {
            EXPECT_EQ(objcat.pcomment(1), pad("untouched", 60)) << c.what;
        }
        if (c.strf.empty()) {
            // With no name given, the name prompt comes first in the output.
            EXPECT_EQ(cap.output().rfind(ask, 0), 0u) << c.what << "\n" << cap.output();
        }
    }
}

TEST_F(PosFile, SaveMovesAnExistingFileAside) {
    set_list(1, {{3, 4, 0}});
    {
        ConsoleCapture cap("first\n");
        // The first save writes a one-object file: header, two control lines, one object line.
        save(1, "name", "", 0);
    }
    set_list(1, {{5, 6, 0}, {7, 8, 0}});
    ConsoleCapture cap("second\n");
    // The second save finds name.pos, moves it to name.pos.B, then writes its two objects. That
    // gives 5 lines against the moved file's 4.
    save(1, "name", "", 0);
    EXPECT_EQ(files_here(), (std::set<std::string>{"name.pos", "name.pos.B"}));
    EXPECT_GE(xovtest::find_line(cap.lines(), " +++ file already exists, original moved to name.pos.B"), 0) << cap.output();
    EXPECT_EQ(file_lines("name.pos").size(), 5u);
    EXPECT_EQ(file_lines("name.pos.B").size(), 4u);
}

TEST_F(PosFile, SaveWarnsWhenNoRegionFileWasRead) {
    // With no region file read, the save rings the bell and warns, but still writes the file.
    objcat.ireadsaoreg = 0;
    set_list(1, {{3, 4, 0}});
    ConsoleCapture cap("c\n");
    save(1, "name", "", 0);
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], " \a");
    EXPECT_EQ(lines[1], "  ++++ warning, SAOreg file has not been read +");
    EXPECT_EQ(files_here(), std::set<std::string>{"name.pos"});
}

TEST_F(PosFile, SaveWithNameAndCommentGivenAsksNothingAndWarnsOfNothing) {
    set_list(1, {{3, 4, 0}, {0, 5, 1}});
    ConsoleCapture cap("");
    // Name and comment are given, so nothing is asked. No out-of-range warning appears even for
    // the object at I 0.
    save_pos_given(1, "pipe", "pipeline comment", pict_.p());
    const std::string c = objcat.pcomment(1);
    EXPECT_TRUE(saved_comment(c, "pipeline comment "));
    const std::vector<std::string> want_out = {"   CURRENT POSITION FILE FOR FRAME 1",
                                               "       2 objects -- " + c.substr(0, c.find_last_not_of(' ') + 1)};
    EXPECT_EQ(cap.lines(), want_out);
    const auto lines = file_lines("pipe.pos");
    // Header, two control lines and two object lines. The object outside the frame gets pixel
    // value 0 and running number 2.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], " " "     0" "     5" " " "   1" "  " "      0" "  " "    2");
}

TEST_F(PosFile, WritePosWarnsOnlyWhenAsked) {
    set_list(1, {{0, 5, 1}});
    // The file text is the same with or without warn; only the console line for the object at I 0
    // depends on it.
    for (const bool warn : {false, true}) {
        ConsoleCapture cap("");
        std::ostringstream o;
        write_pos(o, 1, pict_.p(), warn);
        EXPECT_EQ(xovtest::split_lines(o.str()).size(), 4u);
        EXPECT_EQ(cap.lines().size(), warn ? 1u : 0u) << cap.output();
    }
}

// Numbers of six columns or more must each be preceded by a blank, so a reader splitting on blanks
// gets them back.
TEST_F(PosFile, WideNumbersOfASavedListReadBack) {
    // Positions and limits that fill their six columns or pass them, as a
    // list read from another program's file may have: each number stands
    // apart, and the file reads back to the same list.
    const Objs objs = {{-3555, -11999, 0},  {100000, -10000, 1},   {123456, 654321, -999},
                       {-99999, 150000, 6}, {1234567, -1234567, 4}, {12, 34, 0}};
    set_list(1, objs);
    // nsec 0, so the world limits written equal the list limits, as in the whole-frame case of
    // SectionLines.
    set_list_frame(1, {-20000, -123456, 1000000, 999999, 0, 0, 0, 0, 0, 0});
    std::ostringstream o;
    {
        // The capture keeps any console output of the write out of the test log.
        ConsoleCapture cap("");
        write_pos(o, 1, pict_.p(), false);
    }
    const auto lines = xovtest::split_lines(o.str());
    // Header and two control lines before the six objects.
    ASSERT_EQ(lines.size(), objs.size() + 3);
    // Wide limits keep a single blank between them instead of running together.
    EXPECT_EQ(lines[2], "#posinfo" " -20000" " -123456" " 1000000" " 999999" + bl(5) + "-20000" " -123456" " 1000000" " 999999");
    EXPECT_EQ(lines[3], " " " -3555" " -11999" " " "   0" "  " "      0" "  " "    1");
    // An ordinary object keeps its columns.
    EXPECT_EQ(lines[8], " " "    12" "    34" " " "   0" "  " "      0" "  " "    6");
    ConsoleCapture cap("");
    // Read into list 2, whose frame must then match list 1's, proving the #posinfo limits read
    // back too.
    ASSERT_TRUE(read_pos_text(o.str(), 2)) << cap.output();
    EXPECT_EQ(get_list(2), objs);
    EXPECT_EQ(list_frame(2), list_frame(1));
}

TEST_F(PosFile, EmptyListSavesHeaderAndControlLinesAndDoesNotReadBack) {
    // The fixture left list 1 empty with a zero frame and frame 1 with section 0, so only the
    // header and zeroed control lines are written.
    ConsoleCapture cap("empty list\n");
    save(1, "empty", "", 0);
    const std::string comment = objcat.pcomment(1);
    const std::vector<std::string> want = {
        "     0" " " + comment,
        "#secinfo:sect " " 0" + bl(10) + "     0" "     0" "     0" "     0" + bl(9) + "   0",
        "#posinfo" "     0" "     0" "     0" "     0" + bl(5) + "     0" "     0" "     0" "     0",
    };
    EXPECT_EQ(file_lines("empty.pos"), want);

    // A file with no object line is refused as empty and changes nothing in list 1.
    other_list(1);
    const ListState before = state(1);
    ConsoleCapture cap2("");
    read(1, "empty", kRpofPos);
    EXPECT_EQ(cap2.lines().back(), kEmpty) << cap2.output();
    EXPECT_EQ(state(1), before);
}

// ------------------------------------------------------------ section lines

TEST_F(PosFile, SectionLines) {
    // For each case: the frame's section and mosaic switch, the list's frame before and after,
    // both lines written and any console message.
    struct Case {
        const char* what;
        int nsct, isubim;
        ListFrame before;
        std::string sec, pos;
        ListFrame after;
        std::string message;
    };
    // Four zero corners in the 6-column fields.
    const std::string zeros = "     0" "     0" "     0" "     0";
    // When the list's section number already equals the frame's, its own corners are kept. Section
    // 0 means a whole frame, so corners and edge are zeroed and world limits equal list limits.
    // Without subimaging, or with a section the table lacks, the list limits are repeated as world
    // limits and a message is printed.
    const std::vector<Case> cases = {
        {"refreshed from the frame's section, world limits from the mosaic", 3, 1, {5, 6, 15, 16, 0, 0, 0, 0, 0, 0},
         "#secinfo:sect " " 3" + bl(10) + "  1001" "  2001" "  1400" "  2500" + bl(9) + "  20",
         "#posinfo" "     5" "     6" "    15" "    16" + bl(5) + "  1005" "  2006" "  1015" "  2016",
         {5, 6, 15, 16, 3, 1001, 2001, 1400, 2500, 20}, ""},
        {"the list's own section data kept when the number agrees", 3, 1, {5, 6, 15, 16, 3, 1, 2, 3, 4, 5},
         "#secinfo:sect " " 3" + bl(10) + "     1" "     2" "     3" "     4" + bl(9) + "   5",
         "#posinfo" "     5" "     6" "    15" "    16" + bl(5) + "  1005" "  2006" "  1015" "  2016",
         {5, 6, 15, 16, 3, 1, 2, 3, 4, 5}, ""},
        {"a whole frame: zero corners and edge", 0, 1, {5, 6, 15, 16, 2, 1, 2, 3, 4, 5},
         "#secinfo:sect " " 0" + bl(10) + zeros + bl(9) + "   0",
         "#posinfo" "     5" "     6" "    15" "    16" + bl(5) + "     5" "     6" "    15" "    16",
         {5, 6, 15, 16, 0, 0, 0, 0, 0, 0}, ""},
        {"no mosaic set up: the list limits again", 3, 0, {5, 6, 15, 16, 3, 1, 2, 3, 4, 5},
         "#secinfo:sect " " 3" + bl(10) + "     1" "     2" "     3" "     4" + bl(9) + "   5",
         "#posinfo" "     5" "     6" "    15" "    16" + bl(5) + "     5" "     6" "    15" "    16",
         {5, 6, 15, 16, 3, 1, 2, 3, 4, 5}, "  +++ no subimaging parameter +++ .pos section field info not computed +++"},
        {"a section the table lacks: zero corners, the list limits again", 9, 1, {5, 6, 15, 16, 0, 0, 0, 0, 0, 0},
         "#secinfo:sect " " 9" + bl(10) + zeros + bl(9) + "   0",
         "#posinfo" "     5" "     6" "    15" "    16" + bl(5) + "     5" "     6" "    15" "    16",
         {5, 6, 15, 16, 9, 0, 0, 0, 0, 0}, "   *** no section 9 ***"},
    };
    // section3() is reapplied each case, so the overrides of one case do not reach the next.
    for (const Case& c : cases) {
        section3();
        pic.nsct(1) = c.nsct;
        mosaic.isubim = c.isubim;
        set_list_frame(1, c.before);
        ConsoleCapture cap("");
        std::ostringstream o;
        // Writes the #secinfo line and then the #posinfo line, and may update the list's section
        // data as it goes.
        wtsecinfo(1, o);
        EXPECT_EQ(xovtest::split_lines(o.str()), (std::vector<std::string>{c.sec, c.pos})) << c.what;
        EXPECT_EQ(list_frame(1), c.after) << c.what;
        // Cases with no message expect no console output at all.
        if (c.message.empty())
            EXPECT_EQ(cap.output(), "") << c.what;
        else
            EXPECT_EQ(cap.lines(), std::vector<std::string>{c.message}) << c.what;
    }
}

// ------------------------------------------------------------ reading .pos

// A .pos text: the header, then the lines given.
std::string pos_text(const std::string& header, const std::vector<std::string>& lines) {
    // Each line gets its own "\n", the last included.
    std::string s = header + "\n";
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// A header claiming 2 objects with a 60-column comment.
const std::string kHeader = "     2 " + pad("read comment", 60);

TEST_F(PosFile, ControlLines) {
    struct Case {
        const char* what;
        int nsct;
        std::vector<std::string> control;
        ListFrame after;
        std::vector<std::string> printed;  // before the comment line
    };
    // Frame values matching nothing in the control lines, so the after-state shows which lines
    // were taken.
    const ListFrame was{2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Section 3 with the same corners and edge that section3() gives the mosaic.
    const std::string sec3 = "#secinfo:sect  3          1001  2001  1400  2500          20";
    const std::string pos = "#posinfo     5     6    15    16       1005  2006  1015  2016";
    const std::vector<std::string> limits = {"  Section posfil limits (I,J):      5     6      15    16",
                                              "     in world co-ordinates   :   1005  2006    1015  2016"};
    // Control lines are taken in either order, and other # lines are passed over. A section number
    // or corners disagreeing with the image print a warning, yet the file's values are still
    // stored. Lines that do not read leave the frame as it was.
    const std::vector<Case> cases = {
        {"both, agreeing with the frame", 3, {sec3, pos}, {5, 6, 15, 16, 3, 1001, 2001, 1400, 2500, 20}, limits},
        {"either order", 3, {pos, sec3}, {5, 6, 15, 16, 3, 1001, 2001, 1400, 2500, 20}, limits},
        {"other # lines are passed over", 3, {"# a note", sec3, "#", pos, "#posinfo x"},
         {5, 6, 15, 16, 3, 1001, 2001, 1400, 2500, 20}, limits},
        {"none: limits and section data stay", 3, {}, was, {}},
        {"unreadable ones are skipped", 3, {"#secinfo:sect  3  x", "#posinfo     5     6    15"}, was, {}},
        {"section number mismatch: the file's values kept", 0, {sec3},
         {2, 3, 4, 5, 3, 1001, 2001, 1400, 2500, 20}, {"  +++ warning, section number mismatch -- pos: 3 image: 0"}},
        {"boundaries mismatch: the file's values kept", 3,
         {"#secinfo:sect  3             1     1   400   500           0"},
         {2, 3, 4, 5, 3, 1, 1, 400, 500, 0},
         {"  +++ warning, section boundries mismatch:", "         IMAGE:    1001  2001  1400  2500",
          "         POSFIL:      1     1   400   500"}},
    };
    for (const Case& c : cases) {
        // Frame 1's section is reset each case and then set to the case's number, and list 1's
        // frame is reset to was.
        section3();
        pic.nsct(1) = c.nsct;
        other_list(1);
        set_list_frame(1, was);
        std::vector<std::string> lines = c.control;
        // Two object lines after the control lines give the list the reads expect.
        lines.push_back(" 1 2 0");
        lines.push_back(" 3 4 1");
        ConsoleCapture cap("");
        EXPECT_TRUE(read_pos_text(pos_text(kHeader, lines), 1)) << c.what;
        EXPECT_EQ(list_frame(1), c.after) << c.what;
        EXPECT_EQ(get_list(1), (Objs{{1, 2, 0}, {3, 4, 1}})) << c.what;
        // Messages from the control lines come first, then the comment and the count line.
        std::vector<std::string> want = c.printed;
        want.push_back(" read comment");
        want.push_back("  # of objs     2   first obj:     1    2");
        EXPECT_EQ(cap.lines(), want) << c.what;
    }
}

TEST_F(PosFile, ObjectLinesDecideTheList) {
    struct Case {
        const char* what;
        std::string text;
        Objs want;
        std::string comment;
    };
    // The header's count is ignored; the object lines alone decide the list. Fields past the third
    // are ignored, tabs and commas separate, and the comment is taken from columns 8 to 67, so a
    // character in column 7 is dropped.
    const std::vector<Case> cases = {
        {"the header says 5, two lines follow", pos_text("     5 five", {"#posinfo", " 1 2 0", " 3 4 1"}), {{1, 2, 0}, {3, 4, 1}},
         "five"},
        {"the header says 0", pos_text("     0 none", {" 1 2 0"}), {{1, 2, 0}}, "none"},
        {"a blank count", pos_text("       blank count", {" 1 2 0"}), {{1, 2, 0}}, "blank count"},
        {"the file's order, the rest of a line ignored",
         pos_text("     3 order", {"  10  30  -1  99  7", "  20  10   4 x y z", "\t5,\t5,\t0"}),
         {{10, 30, -1}, {20, 10, 4}, {5, 5, 0}}, "order"},
        {"no object line after the header: no #-lines needed", pos_text("     1 bare", {" 7 8 9"}), {{7, 8, 9}}, "bare"},
        {"the comment is columns 8 to 67", pos_text("     1 " + std::string(60, 'k') + "TAIL", {" 7 8 9"}), {{7, 8, 9}},
         std::string(60, 'k')},
        {"a comment from column 8 only", pos_text("     1Xshifted", {" 7 8 9"}), {{7, 8, 9}}, "shifted"},
    };
    for (const Case& c : cases) {
        // List 1 gets other values each time, so each field read is seen to change.
        other_list(1);
        ConsoleCapture cap("");
        EXPECT_TRUE(read_pos_text(c.text, 1)) << c.what;
        EXPECT_EQ(get_list(1), c.want) << c.what;
        EXPECT_EQ(objcat.pcomment(1), pad(c.comment, 60)) << c.what;
        // Limits and section data come only from control lines that read.
        EXPECT_EQ(list_frame(1), (ListFrame{2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << c.what;
    }
}

TEST_F(PosFile, FailedReadsLeaveTheListAsItWas) {
    // Valid control lines, so each failure below comes from the header or the object lines.
    const std::string sec = "#secinfo:sect  0             0     0     0     0           0";
    const std::string pos = "#posinfo     1     1    20    20          1     1    20    20";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // No object line gives the empty message; an unreadable object line or count gives the read
    // error.
    const std::vector<Case> cases = {
        {"an empty file", "", kEmpty},
        {"a header only", "     2 only a header\n", kEmpty},
        {"control lines only", pos_text("     2 controls", {sec, pos}), kEmpty},
        {"broken mid-list", pos_text("     3 broken", {sec, pos, " 1 2 0", " 3 4 0", " 5 five 0"}), kReadError},
        {"letters in the count", pos_text("  abc! letters", {sec, pos, " 1 2 0"}), kReadError},
    };
    for (const Case& c : cases) {
        other_list(1);
        // A slot past the count with a value of its own, so a read that wrote entries before
        // failing would show here.
        objcat.ijoi(4, 1) = 77;  // beyond the count
        const ListState before = state(1);
        const Objs held = entries(1, 4);
        ConsoleCapture cap("");
        EXPECT_FALSE(read_pos_text(c.text, 1)) << c.what;
        ASSERT_FALSE(cap.lines().empty()) << c.what;
        EXPECT_EQ(cap.lines().back(), c.message) << c.what;
        EXPECT_EQ(state(1), before) << c.what;
        EXPECT_EQ(entries(1, 4), held) << c.what;
    }
}

TEST_F(PosFile, AtMostNobmaxObjectLines) {
    {
        std::ofstream f("many.pos", std::ios::binary);
        // The header's count is over the cap and only a #secinfo line follows; reading still goes
        // by the lines.
        f << "150001 many\n#secinfo:sect  0             0     0     0     0           0\n";
        for (int k = 1; k <= 150001; ++k) f << ' ' << k << ' ' << k % 20 + 1 << " 0\n";
    }
    ConsoleCapture cap("");
    read(1, "many", kRpofPos);
    EXPECT_EQ(objcat.nob(1), 150000);
    EXPECT_EQ(entries(1, 1), (Objs{{1, 2, 0}}));
    // The last object read is that of line 150,000.
    EXPECT_EQ(objcat.ijoi(150000, 1), 150000);
    EXPECT_EQ(objcat.ijoj(150000, 1), 1);
    // The count stands apart from its label, and the line left out is
    // told.
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 2u);
    // The six-digit count fills its field, and a blank still separates it from the label.
    EXPECT_EQ(lines[lines.size() - 2], "  # of objs 150000   first obj:     1    2");
    EXPECT_EQ(lines.back(), "  +++ only the first 150000 objects of the file read, 1 more left out +++");
}

TEST_F(PosFile, ObjectsPastTheCapacityAreCounted) {
    // With room for three objects, the lines beyond them (blank lines not
    // counted) are told, in the .pos and in the real-coordinate form.
    struct Capacity {
        // Restores the cap on scope exit, so a failed ASSERT cannot leave it at 3 for later tests.
        int was = objcat.nobmax;
        ~Capacity() { objcat.nobmax = was; }
    } capacity;
    objcat.nobmax = 3;
    struct Case {
        const char* what;
        const char* name;
        int mode;
        std::string text;
    };
    // Six objects with a blank line among them: three read, three told as left out. The blank line
    // is not counted. In the real form the first line is the comment.
    const std::vector<Case> cases = {
        {".pos", "cap", kRpofPos, "     6 six\n 1 1 0\n 2 2 0\n 3 3 0\n 4 4 0\n\n 5 5 0\n 6 6 0\n"},
        {"real", "capr", kRpofReal, " six\n1 1.0 1.0\n2 2.0 2.0\n3 3.0 3.0\n4 4.0 4.0\n5 5.0 5.0\n\n6 6.0 6.0\n"},
    };
    for (const Case& c : cases) {
        write_file(std::string(c.name) + ".pos", c.text);
        ConsoleCapture cap("");
        read(1, c.name, c.mode);
        // Both forms stop at three objects and report the same count of lines left out.
        EXPECT_EQ(objcat.nob(1), 3) << c.what;
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), "  +++ only the first 3 objects of the file read, 3 more left out +++") << c.what;
    }
}

TEST_F(PosFile, EveryWriterFormReadsBackItsPositionsAndCodes) {
    // Each form written through its own line layouts, then read.
    const Objs objs = {{3, 4, 0}, {1500, 17, 1}, {-2, 9, -1}};
    struct Form {
        const char* what;
        std::function<std::string()> write;
        Objs want;
    };
    // Writes a header, a section-0 #secinfo line, a #posinfo of 1..20, then one object line per
    // entry numbered from 1.
    auto text = [&](auto header, auto line) {
        std::ostringstream o;
        {
            Sink s(o);
            Line l;
            header(l);
            // The same Line is rebuilt by each layout call and emitted after each.
            l.emit(s);
            pos_secinfo(l, 0, 0, 0, 0, 0, 0);
            l.emit(s);
            pos_posinfo(l, 1, 1, 20, 20, 1, 1, 20, 20);
            l.emit(s);
            for (std::size_t k = 0; k < objs.size(); ++k) {
                line(l, objs[k], static_cast<int>(k) + 1);
                l.emit(s);
            }
        }
        return o.str();
    };
    // The save and finder forms carry the codes through. The cfin line has no code field for the
    // entry's code, so the read gives 0 for every object.
    const std::vector<Form> forms = {
        {"save", [&] { return text([](Line& l) { pos_save_header(l, 3, "save form"); },
                                   [](Line& l, const Obj& o, int n) { pos_save_line(l, o.i, o.j, o.code, 55, n); }); },
         objs},
        {"finder", [&] { return text([](Line& l) { pos_finder_header(l, 3, 0.25f, "finder form"); },
                                     [](Line& l, const Obj& o, int n) { pos_finder_line(l, o.i, o.j, o.code, 55, n); }); },
         objs},
        {"connected-area finder: codes 0",
         [&] { return text([](Line& l) { pos_cfin_header(l, 3, "cfin form", 100, 50, 4); },
                           [](Line& l, const Obj& o, int n) { pos_cfin_line(l, o.i, o.j, 55, 12 + n, n); }); },
         {{3, 4, 0}, {1500, 17, 0}, {-2, 9, 0}}},
    };
    for (const Form& f : forms) {
        other_list(1);
        // The text is built before the capture starts, so only the read's output is captured.
        const std::string t = f.write();
        ConsoleCapture cap("");
        EXPECT_TRUE(read_pos_text(t, 1)) << f.what;
        EXPECT_EQ(get_list(1), f.want) << f.what;
        // The comment is what stands in columns 8 to 67 of the header.
        const std::string header = t.substr(0, t.find('\n'));
        // substr(7, 60) is columns 8 to 67 of the header, padded to 60 as stored.
        EXPECT_EQ(objcat.pcomment(1), pad(header.substr(7, 60), 60)) << f.what;
        // Limits 1..20 and section 0 come from the control lines each form writes.
        EXPECT_EQ(list_frame(1), (ListFrame{1, 1, 20, 20, 0, 0, 0, 0, 0, 0})) << f.what;
    }
}

TEST_F(PosFile, SectionFilesAndMissingFiles) {
    write_file("sec.pos.1", "     1 section one\n 1 1 0\n");
    write_file("sec.pos.3", "     1 section three\n 3 3 0\n");
    write_file("both.pos", "     1 plain\n 5 5 0\n");
    write_file("both.pos.1", "     1 section one\n 1 1 0\n");
    // The name read in its place is padded to 18 columns between the underscores.
    const std::string fallback = " +++ WARNing +++ pos file for section 0 not found, file __" + pad("sec.pos.1", 18) + "__ read instead";
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> opening;  // the lines before the comment
        Objs want;
    };
    // A name without a section file falls back to its .1 file with a warning. A full name with its
    // digit opens as given, and a plain .pos file is taken before its .1 file.
    const std::vector<Case> cases = {
        {"name falls back to name.pos.1", "sec",
         {"  posfil name  sec.pos", fallback},
         {{1, 1, 0}}},
        {"name.pos falls back too", "sec.pos",
         {"  posfil name  sec.pos", fallback},
         {{1, 1, 0}}},
        {"a section file typed whole opens as given", "sec.pos.3", {"  posfil name  sec.pos.3", kOpened}, {{3, 3, 0}}},
        {"the plain file comes first", "both", {"  posfil name  both.pos", kOpened}, {{5, 5, 0}}},
    };
    for (const Case& c : cases) {
        other_list(1);
        ConsoleCapture cap("");
        read(1, c.name, kRpofPos);
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), c.opening.size()) << c.what;
        // Only the opening lines are compared; the rest is the usual comment and count.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.opening.size())), c.opening)
            << c.what;
        // The list holds the object of whichever file was actually opened.
        EXPECT_EQ(get_list(1), c.want) << c.what;
    }
    // Neither the name nor name.1 is there.
    for (const std::string name : {"none", "sec.pos.2"}) {
        other_list(1);
        const ListState before = state(1);
        ConsoleCapture cap("");
        read(1, name, kRpofPos);
        // "none" is echoed with .pos appended, while the name with its digit is echoed as typed.
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  posfil name  " + name + (name == "none" ? ".pos" : ""), kNoFile}));
        EXPECT_EQ(state(1), before);
    }
}

TEST_F(PosFile, NameAskedWhenNoneOrRefused) {
    write_file("asked.pos", "     1 asked\n 1 2 0\n");
    // An empty name and a refused one both lead to the prompt, whose answer "asked" then reads
    // asked.pos.
    for (const std::string given : {"", "$bad"}) {
        other_list(1);
        ConsoleCapture cap("asked\n");
        read(1, given, kRpofPos);
        EXPECT_NE(cap.output().find("  Enter input .pos file name ["), std::string::npos) << given << "\n" << cap.output();
        EXPECT_EQ(get_list(1), (Objs{{1, 2, 0}})) << given;
    }
}

// ------------------------------------------------------------ real positions

TEST_F(PosFile, RealCoordinateFile) {
    struct Case {
        const char* what;
        std::string text;
        Objs want;
        std::string comment;
    };
    // I = trunc(x + 0.5) and J = trunc(y + 0.5). For example, 200.49 + 0.5 = 200.99 gives 200,
    // -0.7 + 0.5 = -0.2 gives 0, and -1.6 + 0.5 = -1.1 gives -1. Every object gets code 3, and the
    // first number of a line is not kept. The first line is always the comment, taken from column
    // 2.
    const std::vector<Case> cases = {
        {"I and J are x and y plus a half, cut toward zero",
         " real positions\n7 100.5 200.49\n8 12.5 -0.7\n9 -3.2 4.6\n10 -0.4 -1.6\n",
         {{101, 200, 3}, {13, 0, 3}, {-2, 5, 3}, {0, -1, 3}},
         "real positions"},
        {"a line that does not read ends the list", " c\n1 1.0 2.0\nend of list\n2 3.0 4.0\n", {{1, 2, 3}}, "c"},
        {"the first line is the comment, whatever it holds", "1 10.0 20.0\n2 30.0 40.0\n", {{30, 40, 3}}, " 10.0 20.0"},
        {"the comment is columns 2 to 61", "x" + std::string(60, 'r') + "TAIL\n", {}, std::string(60, 'r')},
        {"only the comment: an empty list", " nothing else\n", {}, "nothing else"},
        {"commas separate too", " c\n1,5.5,6.4\n", {{6, 6, 3}}, "c"},
    };
    for (const Case& c : cases) {
        other_list(1);
        write_file("real.pos", c.text);
        ConsoleCapture cap("");
        read(1, "real", kRpofReal);
        EXPECT_EQ(get_list(1), c.want) << c.what << "\n" << cap.output();
        EXPECT_EQ(objcat.pcomment(1), pad(c.comment, 60)) << c.what;
        // Limits and section data are not the reader's to change here.
        EXPECT_EQ(list_frame(1), (ListFrame{2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << c.what;
    }
    // A one-object read's console output: name, opened, comment, then the count and the first
    // object's rounded position.
    ConsoleCapture cap("");
    write_file("real.pos", " real positions\n7 100.5 200.49\n");
    read(1, "real", kRpofReal);
    const std::vector<std::string> want = {"  posfil name  real.pos", kOpened, " real positions",
                                           "  # of objs     1   first obj:   101  200"};
    EXPECT_EQ(cap.lines(), want);
}

// ------------------------------------------------------------ photometry files

using PhmWriter = void (*)(std::ostream&, const PhmHeader&, std::span<const PhmObject>);

// Adapts write_xovh to the PhmWriter signature with last argument 0.
void xovh3(std::ostream& o, const PhmHeader& h, std::span<const PhmObject> objs) { write_xovh(o, h, objs, 0); }
// The same with last argument 1, used where the case calls for magnitudes with 4 decimals.
void xovh4(std::ostream& o, const PhmHeader& h, std::span<const PhmObject> objs) { write_xovh(o, h, objs, 1); }

// Apertures run from first by step, so last = 2 + (nap - 1) * 2, e.g. 40 for nap 20. The 20 x 20
// size and limits 1..20 match the fixture's frames.
PhmHeader phm_header(int nap) {
    PhmHeader h;
    h.comment = "phm comment";
    h.date = "Mon Jan  1 00:00:00 2024";
    h.refs = {2, 3};
    h.iap2 = 70;
    h.first = 2;
    h.step = 2;
    h.nap = nap;
    // Derived from nap, so the header never names an aperture past those written for each object.
    h.last = h.first + (nap - 1) * h.step;
    h.ni = 20;
    h.nj = 20;
    h.ise = 1;
    h.iexap = nap;
    h.fwhm = 2.5f;
    h.nsecpos = 0;
    h.ilpos = h.jlpos = 1;
    h.iupos = h.jupos = 20;
    h.wi1 = h.wj1 = 1;
    h.wi2 = h.wj2 = 20;
    return h;
}

std::vector<PhmObject> phm_objects(int nap) {
    // Codes 0, 3, 1 and -1 are written, but the read below expects 0 for all, so the file's code
    // does not reach the list.
    const Objs pos = {{5, 7, 0}, {-3, 12, 3}, {1234, 9999, 1}, {18, 2, -1}};
    std::vector<PhmObject> v;
    for (std::size_t k = 0; k < pos.size(); ++k) {
        PhmObject o;
        o.num = static_cast<int>(k) + 1;
        // x and y lie within 0.3 of ii and jj, so the expected list (i, j) holds whether the
        // reader takes the integer fields or rounds the real ones.
        o.x = static_cast<float>(pos[k].i) + 0.2f;
        o.y = static_cast<float>(pos[k].j) - 0.3f;
        o.ii = pos[k].i;
        o.jj = pos[k].j;
        o.idob = pos[k].code;
        o.magids = 15.0f + static_cast<float>(k);
        o.ids = 3;
        // One magnitude per aperture, so the writer's line count per object follows nap.
        for (int a = 1; a <= nap; ++a) o.mags.push_back(16.0f - 0.1f * static_cast<float>(a));
        v.push_back(o);
    }
    return v;
}

TEST_F(PosFile, PhotometryFilePositions) {
    struct Case {
        const char* what;
        PhmWriter write;
        int nap;
        std::function<void(PhmHeader&, std::vector<PhmObject>&)> change;
    };
    const auto none = [](PhmHeader&, std::vector<PhmObject>&) {};
    // Each writer and aperture count changes the lines per object or the header. Sector lines, a
    // bright-galaxy tag, long reference lines and a sinc tag add lines that the reader must pass
    // over while still finding the same four objects.
    const std::vector<Case> cases = {
        {"auph, 20 apertures: three lines an object", write_auph, 20, none},
        {"auph, 25 apertures: four lines an object", write_auph, 25, none},
        {"auph, 5 apertures", write_auph, 5, none},
        {"aucp, 12 apertures (its step comes from the parameters)", write_aucp, 12, none},
        {"xovh, 25 apertures", xovh3, 25, none},
        {"xovh, 8 apertures, magnitudes with 4 decimals", xovh4, 8, none},
        {"xovh with sector lines and a bright-galaxy tag", xovh3, 10,
         [](PhmHeader& h, std::vector<PhmObject>& o) {
             h.npsfsec = 4;
             for (int l = 1; l <= 2; ++l)
                 for (int m = 1; m <= 2; ++m) h.sectors.push_back({m, l, 2.0f, {1, 2}});
             o[1].bgdiam = 12.0f;
             o[1].bgap = 6;
         }},
        {"xovh with references beyond 9999 on Ref lines", xovh3, 30,
         [](PhmHeader& h, std::vector<PhmObject>&) {
             h.npsfsec = -1;
             h.refs = {1, 2, 3, 4, 5, 6, 7, 8, 12345, 10, 11, 12};
         }},
        {"psph, 30 apertures", write_psph, 30, none},
        {"psph, 15 apertures, sinc-shift tag", write_psph, 15,
         [](PhmHeader&, std::vector<PhmObject>& o) { o[0].sinc = 1.0f; }},
    };
    // The four positions of phm_objects with code 0 for each.
    const Objs want = {{5, 7, 0}, {-3, 12, 0}, {1234, 9999, 0}, {18, 2, 0}};
    for (const Case& c : cases) {
        // Set per case, since TearDown restores it only after the test.
        xovarm.ideld = 2;
        PhmHeader h = phm_header(c.nap);
        std::vector<PhmObject> objs = phm_objects(c.nap);
        c.change(h, objs);
        {
            std::ofstream f("run.phm", std::ios::binary);
            c.write(f, h, objs);
        }
        // The comment expected is columns 2 to 61 of the file's first line.
        const std::string first = file_lines("run.phm").at(0);
        other_list(1);
        ConsoleCapture cap("");
        read(1, "run", kRpofPhm);
        EXPECT_EQ(get_list(1), want) << c.what << "\n" << cap.output();
        EXPECT_EQ(objcat.pcomment(1), first.substr(1, 60)) << c.what;
        // A photometry read leaves limits and section data as they were.
        EXPECT_EQ(list_frame(1), (ListFrame{2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << c.what;
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty()) << c.what;
        // The count and the first object, (5, 7), close the output in every layout.
        EXPECT_EQ(lines.back(), "  # of objs     4   first obj:     5    7") << c.what;
    }
}

TEST_F(PosFile, PhotometryFilesWithoutObjects) {
    // A file holding its header lines only gives an empty list with the
    // file's comment.
    struct Case {
        const char* what;
        PhmWriter write;
    };
    // Each writer with no objects still writes its header lines, and the read must succeed with
    // count 0.
    for (const Case& c : std::vector<Case>{{"auph", write_auph}, {"aucp", write_aucp}, {"xovh", xovh3}, {"psph", write_psph}}) {
        xovarm.ideld = 2;
        const PhmHeader h = phm_header(20);
        {
            std::ofstream f("none.phm", std::ios::binary);
            c.write(f, h, {});
        }
        const std::string first = file_lines("none.phm").at(0);
        other_list(1);
        ConsoleCapture cap("");
        read(1, "none", kRpofPhm);
        EXPECT_EQ(objcat.nob(1), 0) << c.what << "\n" << cap.output();
        EXPECT_EQ(objcat.pcomment(1), first.substr(1, 60)) << c.what;
    }
}

TEST_F(PosFile, FilesWithoutASkyLineAreNotRead) {
    struct Case {
        const char* what;
        std::string text;
    };
    PhmObject o;
    o.num = 1;
    o.x = 5.2f;
    o.y = 6.1f;
    // A line of a phot file; three of them make a file with no sky line.
    const std::string phot = phot_line(o);
    // The first aperture (columns 28 and 29) does not read.
    const std::string bad_sky = " SKY APERT: 70  1ST APERT: xx  LAST APERT: 40 2 SIZE:   20   20";
    // Text without a readable sky line as the file's second line is refused with the read error,
    // even a .pos file or a sky line whose first aperture is "xx".
    const std::vector<Case> cases = {
        {"a phot file", phot + "\n" + phot + "\n" + phot + "\n"},
        {"a .pos file", "     1 c\n 1 2 0\n 3 4 0\n"},
        {"a comment line only", " only a comment\n"},
        {"a sky line whose numbers do not read", " c\n" + bad_sky + "\n    1 5.2 6.1\n     5   7   0\n\n"},
        {"two header lines whose sky line does not read", " c\n" + bad_sky + "\n"},
    };
    for (const Case& c : cases) {
        write_file("bad.phm", c.text);
        other_list(1);
        const ListState before = state(1);
        ConsoleCapture cap("");
        read(1, "bad", kRpofPhm);
        // The read error is the last line, and list 1 is unchanged.
        EXPECT_EQ(cap.lines().back(), kReadError) << c.what << "\n" << cap.output();
        EXPECT_EQ(state(1), before) << c.what;
    }
}

TEST_F(PosFile, RrpaReadsNothing) {
    const PhmHeader h = phm_header(20);
    {
        std::ofstream f("run.phm", std::ios::binary);
        // A well-formed photometry file, so nothing but the mode accounts for the message.
        write_auph(f, h, phm_objects(20));
    }
    other_list(1);
    const ListState before = state(1);
    ConsoleCapture cap("");
    read(1, "run", kRpofRrpa);
    // rrpa opens the file, prints that it reads no layout, and leaves the list as it was.
    const std::vector<std::string> want = {"  posfil name  run.phm", kOpened,
                                           "  *** rrpa reads no layout of photometry file, list unchanged ***"};
    EXPECT_EQ(cap.lines(), want);
    EXPECT_EQ(state(1), before);
}

// ------------------------------------------------------------ end of input

TEST_F(PosFile, EndOfInputAtEachQuestionChangesNothing) {
    write_file("good.pos", "     1 good\n 1 2 0\n");
    struct Case {
        const char* what;
        std::function<void(const xov::Pics&)> run;
        std::string answers;
    };
    // Each case runs out of input at one question: an empty answer string, or one refused answer
    // followed by nothing.
    const std::vector<Case> cases = {
        {"rpof: the list number", [](const Pics& p) { int js = 0; rpof(0, "good", js, kRpofPos, p); }, ""},
        {"rpof: the list number after an error", [](const Pics& p) { int js = 0; rpof(0, "good", js, kRpofPos, p); }, "zz\n"},
        {"rpof: the name", [](const Pics& p) { int js = 0; rpof(1, "", js, kRpofPos, p); }, ""},
        {"rpof: the name after a refused one", [](const Pics& p) { int js = 0; rpof(1, "$bad", js, kRpofPos, p); }, ""},
        {"rrpo: the name", [](const Pics& p) { int js = 0; rpof(1, "", js, kRpofReal, p); }, ""},
        {"rpau: the name", [](const Pics& p) { int js = 0; rpof(1, "", js, kRpofPhm, p); }, ""},
        {"rrpa: the list number", [](const Pics& p) { int js = 0; rpof(0, "", js, kRpofRrpa, p); }, ""},
        {"save: the list number", [](const Pics& p) { ptype(0, "name", "", 0, 0, kPtypeSave, p); }, ""},
        {"save: the name", [](const Pics& p) { ptype(1, "", "", 0, 0, kPtypeSave, p); }, ""},
        {"save: the comment", [](const Pics& p) { ptype(1, "name", "", 0, 0, kPtypeSave, p); }, ""},
        {"t: the list number", [](const Pics& p) { ptype(0, "", "", 0, 0, kPtypeList, p); }, ""},
    };
    // Both lists get other values, so a change to either shows.
    for (const Case& c : cases) {
        section3();
        other_list(1);
        other_list(2);
        const ListState before1 = state(1), before2 = state(2);
        ConsoleCapture cap(c.answers);
        c.run(pict_.p());
        EXPECT_EQ(state(1), before1) << c.what;
        EXPECT_EQ(state(2), before2) << c.what;
        // Only the file written above may exist afterwards, so no save reached the disk.
        EXPECT_EQ(files_here(), std::set<std::string>{"good.pos"}) << c.what;
        // No listing header may appear, so no save or "t" got as far as printing.
        EXPECT_EQ(cap.output().find("CURRENT POSITION FILE"), std::string::npos) << c.what;
    }
}

}  // namespace

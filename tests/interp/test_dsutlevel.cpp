// The viewer utility level in the process: the answers at its prompt, the
// label file and the crbp macro built from hand marks, and the reference-
// star list editor with the hand-mark file as the list's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/xovarm.h"
#include "display/viewerfixture.h"
#include "common/console.h"
#include "interp/dsutlevel.h"
#include "support/picture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::file_lines;
using xovtest::Objs;
using Lines = std::vector<std::string>;

// The line printed after an answer the utility level does not know, matched in AnswersAtThePrompt
// for the answer "xx".
const std::string kInvalid = "  +++ invalid ds utility command ++";

// Each test drives dsutil on a 40 by 40 picture, typing answers through the console capture. The
// hand marks of frame N are read from xovtempN.COO in the records' temporary directory:
// xovtemp1.COO for frame 1 and xovtemp4.COO for frame 4.
class Dsut : public ::testing::Test {
protected:
    Dsut() : pict(40, 40, 3) {}
    // The capture must outlive the dsutil call, because the level reads every answer from it and
    // prints through it. The lines are taken only after the level returns, which it does on "q" or
    // at the end of the typed input.
    Lines run(const std::string& input, int nfr = 1) {
        ConsoleCapture cap(input);
        dsutil(nfr, pict.p());
        return cap.lines();
    }
    // All files the level reads or writes are looked up here, so tests never touch the working
    // directory.
    const xovtest::TempDir& dir() const { return rec.dir(); }
    xovtest::ViewerRecords rec;
    xovtest::Picture pict;
};

// Success when each of want ends a line of lines, in that order (a prompt
// without line end stands in front of the next output).
::testing::AssertionResult ends_in_order(const Lines& lines, const Lines& want) {
    int from = 0;
    for (const std::string& w : want) {
        const int k = xovtest::find_end(lines, w, from);
        if (k < 0) return ::testing::AssertionFailure() << "missing or out of order: [" << w << "]\n" << xovtest::joined(lines);
        from = k + 1;
    }
    return ::testing::AssertionSuccess();
}

// The output line that holds text, or an empty text.
std::string line_with(const Lines& lines, const std::string& text) {
    // The first matching line is returned. Tests use a non-empty result to mean "printed" and an
    // empty one to mean "not printed".
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return l;
    return {};
}

// Each case types one answer at the ds>> prompt and looks for one line anywhere in the output.
TEST_F(Dsut, AnswersAtThePrompt) {
    struct Case {
        const char* marks;  // null: no hand-mark file
        const char* answer;
        const char* want;   // the line printed after the prompt
    };
    // The distance is taken between the last two marks. With 100 200 and 103 204 it is sqrt(3*3 +
    // 4*4) = 5. With three marks, the first (1 1) is ignored and 100,200 to 97 196 gives 5 again,
    // which also shows a comma is read as a separator.
    const Case cases[] = {
        {nullptr, "", " ++++ no current position +++"},
        {nullptr, "d", " ++++ no current position +++"},
        {"100 200\n", "d", "  ++ Only 1 marked position, no distance determined ++"},
        {"100 200\n103 204\n", "d", "  distance from   100  200 =     5.00"},
        {"1 1\n100,200\n97 196\n", "d", "  distance from   100  200 =     5.00"},
        {"100 200\n", "xx", kInvalid.c_str()},
    };
    for (const Case& c : cases) {
        // The file is removed first so a case with null marks does not see the file an earlier
        // case wrote.
        std::filesystem::remove(dir().file("xovtemp1.COO"));
        if (c.marks != nullptr) dir().write("xovtemp1.COO", c.marks);
        // After the single answer the input ends, so the level returns with whatever it printed.
        const Lines out = run(std::string(c.answer) + "\n");
        EXPECT_NE(line_with(out, c.want), "") << c.answer << "\n" << xovtest::joined(out);
    }
}

// The command list is printed once on entry. Each blank answer reports the last mark (105 7), not
// the first, and the final prompt stands alone because the input has ended.
TEST_F(Dsut, BlankAnswerShowsOnlyTheLastMark) {
    dir().write("xovtemp1.COO", "  10  20\n 105   7\n");
    const Lines out = run("\n\n");
    EXPECT_EQ(out, (Lines{"  ds utility commands: +,*,w,d,t,con,bp,st,ref,rfe,pen,h(elp),q",
                          "    (use \"a\"/\"e\" on canvas to enter position(s))",
                          "    ds>>  ..last marked coordinate:    105     7", "    ds>>  ..last marked coordinate:    105     7",
                          "    ds>> "}));
}

// "q" deletes the current frame's mark file and returns at once.
TEST_F(Dsut, QuitClearsTheMarksAndLeaves) {
    dir().write("xovtemp1.COO", "  10  20\n");
    const Lines out = run("q\n\n");
    EXPECT_TRUE(ends_in_order(out, {"    ds>>   ... .COO file cleared"}));
    EXPECT_FALSE(dir().exists("xovtemp1.COO"));
    // The blank line after "q" is not read by the level.
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.find("ds>>") != std::string::npos; }), 1);
}

// The "4" after "q" is left unread: the last output line is the clear message, so no further
// question was printed for frame 4.
TEST(DsutFrames, QuitOnAFrameWithoutAListAsksNothing) {
    xovtest::ViewerRecords rec;
    xovtest::Picture pict(20, 20, 5);
    rec.dir().write("xovtemp4.COO", "  10  20\n");
    ConsoleCapture cap("q\n4\n");
    dsutil(4, pict.p());
    EXPECT_EQ(cap.lines().back(), "    ds>>   ... .COO file cleared");
    EXPECT_FALSE(rec.dir().exists("xovtemp4.COO"));
}

// "cfr" offers the current frame as the default ([ 1]). After the switch the command list is
// printed again and frame 2's marks are read. "q" then deletes only the current frame's file:
// xovtemp2.COO goes and xovtemp1.COO stays.
TEST_F(Dsut, ChangeFrameReadsTheNewFramesMarks) {
    dir().write("xovtemp1.COO", "  10  20\n");
    dir().write("xovtemp2.COO", "  30  40\n");
    const Lines out = run("cfr\n2\n\nq\n");
    EXPECT_TRUE(ends_in_order(out, {"    ds>>  ..last marked coordinate:     10    20",
                               "  Enter new frame number [ 1]:   ds utility commands: +,*,w,d,t,con,bp,st,ref,rfe,pen,h(elp),q",
                               "    ds>>  ..last marked coordinate:     30    40", "    ds>>   ... .COO file cleared"}));
    EXPECT_TRUE(dir().exists("xovtemp1.COO"));
    EXPECT_FALSE(dir().exists("xovtemp2.COO"));
}

// The first line holds the first answered pair (2.6 is written as 3, 1.5 as 1.50). The mark 12 34
// comes out swapped and multiplied by the scaling 2 as 68.00 24.00, followed by the second pair 30
// 0.50. A file already named "lab" is moved to "lab.B" before the new one is written.
TEST_F(Dsut, LabelFileWithEndAtOnce) {
    dir().write("xovtemp1.COO", "  12  34\n");
    dir().write("lab", "old\n");
    run("st\nlab\n2.6 1.5\n30 0.5\n2\nend\n");
    EXPECT_EQ(file_lines(dir(), "lab"), (Lines{"  3   1.50", "     68.00    24.00    30.00 0.50", "end                           "}));
    EXPECT_EQ(file_lines(dir(), "lab.B"), (Lines{"old"}));
    // The visit's answers are the next defaults; the scaling floor is 1.
    const Lines out = run("st\nlab2\n\n\n0\nend\nst\nlab2\n\n\n\nend\n");
    EXPECT_NE(line_with(out, "(dflt:  1.  1.00): "), "");
    EXPECT_NE(line_with(out, "(dflt:   0.00.00): "), "");
    // No name is offered: a blank name ends the labels, and the next line
    // is a command of the level, not a name.
    const Lines blank = run("st\n\nlab3\n");
    EXPECT_NE(line_with(blank, std::string("Enter output file name: ") + xov::kNoUsableAnswer), "");
    EXPECT_FALSE(dir().exists("lab3"));
    // A scaling of 0 is taken as typed, and offered as 1 next time.
    EXPECT_EQ(file_lines(dir(), "lab2.B"), (Lines{"  1   1.00", "      0.00     0.00     0.00 0.00", "end                           "}));
    EXPECT_EQ(file_lines(dir(), "lab2"), (Lines{"  1   1.00", "     34.00    12.00     0.00 0.00", "end                           "}));
}

// The macro's size line comes from pic.nii(1) and pic.njj(1), here 123 and 4567. The description
// is padded to a fixed width after "## ", and the blank answer after the count ends the entries at
// once.
TEST_F(Dsut, MacroEndedAtOnce) {
    dir().write("xovtemp1.COO", "  12  34\n");
    dir().write("dscrbp.macro", "older\n");
    // pic is shared state, and these two values are what the size line of the macro must show.
    pic.nii(1) = 123;
    pic.njj(1) = 4567;
    const Lines out = run("bp\nbad columns\n2\n\n");
    EXPECT_EQ(file_lines(dir(), "dscrbp.macro"),
              (Lines{"## bad columns                             ", "crbp", "  2", "    123  4567", " ", "end"}));
    EXPECT_EQ(file_lines(dir(), "dscrbp.macro.B"), (Lines{"older"}));
    EXPECT_NE(line_with(out, " ..MACRO creation ended, stored in dscrbp.macro"), "");
}

TEST_F(Dsut, MacroEntriesFromASingleMark) {
    dir().write("xovtemp1.COO", "  12  34\n");
    const Lines out = run("bp\nc\n3\nb\nm 2\np q\np\np 7\nn\n\n");
    // A box and a meteor need two marks.
    EXPECT_EQ(std::count(out.begin(), out.end(), "  +++ illegal entry +++"), 2);
    EXPECT_EQ(std::count(out.begin(), out.end(), "  +++ input error +++"), 1);
    EXPECT_TRUE(ends_in_order(out, {"p    12    34", "  +++ warning: co-ordinates the same as last entry", "p    12    34     7"}));
    EXPECT_EQ(file_lines(dir(), "dscrbp.macro"), (Lines{"## c                                       ", "crbp", "  3",
                                                        "     40    40", "p    12    34", "p    12    34     7", " ", "end"}));
}

// The box takes the last two marks in file order. Since 20 > 12, the first corner is not smaller
// and the box is refused. The six lines are those of a macro with no entries: header, crbp, count,
// size, blank and end.
TEST_F(Dsut, MacroBoxCornersInOrder) {
    dir().write("xovtemp1.COO", "  20  30\n  12  34\n");
    const Lines out = run("bp\nc\n3\nb\n\n");
    EXPECT_TRUE(ends_in_order(out, {"     20   30   12   34", "  First pt must be smaller than 2nd pt +++TRY AGAIN+++"}));
    EXPECT_EQ(file_lines(dir(), "dscrbp.macro").size(), 6u);
}

// ---- The reference-star list editor ------------------------------------

class RefEditor : public Dsut {
protected:
    // Each pixel is 100*i + j, so a listed peak shows where it was read. For example, the object
    // at 15 22 has peak 1522.
    RefEditor() {
        xovtest::set_list(1, {{10, 20, 0}, {15, 22, 0}, {30, 25, 1}, {8, 31, 0}, {25, 38, 0}});
        for (int j = 1; j <= 40; ++j)
            for (int i = 1; i <= 40; ++i) pict.at(i, j) = 100 * i + j;
    }
    // The editor rewrites the hand-mark file to follow the list, so the marks show the list's
    // current order.
    Lines marks() const { return file_lines(dir(), "xovtemp1.COO"); }
};

// The first line of every saved .ref file; the name and the object count follow.
const std::string kSaveHead = "  xov#   I   J   //// PSF input for ";

// Entering "ref" clears the mark file, so the list starts empty. Saving then writes only the
// header, with 0 objects.
TEST_F(RefEditor, SaveAtOnceWritesTheHeaderOnly) {
    dir().write("xovtemp1.COO", "   1   1\n");
    const Lines out = run("ref\ns\nrun\n");
    EXPECT_EQ(file_lines(dir(), "run.ref"), (Lines{kSaveHead + "run                   0 objs entered"}));
    EXPECT_TRUE(ends_in_order(out, {"  ... .COO file cleared", "  Creating input file for reference stars for a/xovh:",
                               "   Enter output file name (.ref appended)[                  ]:   +++ no .COO file +++",
                               kSaveHead + "run                   0 objs entered"}));
}

// The list after the inserts is 2,5,1,4. "x 3" removes the third entry (xov# 1). "i 9" is refused
// with only five objects. The bare "i" asks for a number; -1 brings the prompt back with -1 as its
// default, and 3 is then added, giving 2,5,4,3. "x 0" asks for numbers, and "2 2" removes xov# 5,
// leaving 2,4,3.
TEST_F(RefEditor, InsertDeleteAndTheMarks) {
    const Lines out = run("ref\ni 2\ni 5\ni 1\ni 4\nx 3\ni 9\ni\n-1\n3\nx 0\n2 2\nt\n");
    EXPECT_EQ(marks(), (Lines{"  15   22", "   8   31", "  30   25"}));
    EXPECT_TRUE(ends_in_order(out, {" .. obj(s) to be removed:", "  xov#    1 @    10   20  peak:   1020", "  +++ obj number too large ",
                               "    >>ref>:   Enter psf # to be added [    0]:   Enter psf # to be added [   -1]:     >>ref>:   Enter psf #s to be deleted (MFO format):     2   2",
                               " .. obj(s) to be removed:",
                               "  xov#    5 @    25   38  peak:   2538", "  N   xov#     I       J      peak ",
                               "   1      2     15     22    1522", "   2      4      8     31     831",
                               "   3      3     30     25    3025"}));
    // Entry 2 of "2 2" is shown for each time it is listed and removed once.
    EXPECT_EQ(std::count(out.begin(), out.end(), "  xov#    5 @    25   38  peak:   2538"), 2);
}

// A save writes one " xov# I J" line per entry in list order. "rfe" reads them back in that order,
// rebuilds the mark file and reports 3 new entries.
TEST_F(RefEditor, SavedListReadsBack) {
    run("ref\ni 4\ni 2\ni 5\ns\nstars\n");
    EXPECT_EQ(file_lines(dir(), "stars.ref"), (Lines{kSaveHead + "stars                 3 objs entered", " 4 8 31", " 2 15 22", " 5 25 38"}));
    const Lines out = run("rfe\nstars\nt\n");
    EXPECT_TRUE(ends_in_order(out, {" .. new .COO file created from ref file ", "  ...updating psf file, last update:  0 new   3",
                               "   1      4      8     31     831", "   2      2     15     22    1522",
                               "   3      5     25     38    2538"}));
    EXPECT_EQ(marks(), (Lines{"   8   31", "  15   22", "  25   38"}));
}

TEST_F(RefEditor, CirclesOfTheRegionFileJoinTheList) {
    // Excluded circles 1 pixel from object 3 and 2 from object 5, and an
    // included one, which is passed over.
    dir().write("saoimage1.reg", "# a\n# b\n# c\n-CIRCLE(31,24,4)\n CIRCLE(10,20,4)\n-CIRCLE(27,40,4)\n");
    // Object 1 is entered first, so the two excluded circles become psf numbers 2 and 3.
    const Lines out = run("ref\ni 1\nR\n");
    EXPECT_TRUE(ends_in_order(out, {"... psf#  2 xov#    3  @    31   24 added...", "... psf#  3 xov#    5  @    27   40 added..."}));
    EXPECT_EQ(marks(), (Lines{"  10   20", "  30   25", "  25   38"}));
}

// With nsct 2 on frame 1, the saved name gets ".2" after ".ref". The unknown "z" is reported and
// the editor keeps reading commands.
TEST_F(RefEditor, SectionSuffixAndUnknownCommand) {
    pic.nsct(1) = 2;
    const Lines out = run("ref\nz\ni 3\ns\nsect\n");
    EXPECT_NE(line_with(out, " ... invalid >ref> command "), "");
    EXPECT_EQ(file_lines(dir(), "sect.ref.2"), (Lines{kSaveHead + "sect                  1 objs entered", " 3 30 25"}));
}

// Sixty objects lie on a 10-column grid with spacing 8. The listing pauses after entries 25 and
// 50, and there is no third pause before entry 60 ends it. The two blank answers go to the pauses.
TEST_F(RefEditor, ListingPausesEvery25Lines) {
    Objs objs;
    std::string ref = "header\n";
    for (int k = 1; k <= 60; ++k) {
        // For example, k = 11 gives (5, 13) and k = 60 gives (77, 45).
        objs.push_back({5 + 8 * ((k - 1) % 10), 5 + 8 * ((k - 1) / 10), 0});
        ref += " " + std::to_string(k) + " " + std::to_string(objs.back().i) + " " + std::to_string(objs.back().j) + "\n";
    }
    xovtest::set_list(1, objs);
    dir().write("sixty.ref", ref);
    ConsoleCapture cap("rfe\nsixty\nt\n\n\n");
    dsutil(1, pict.p());
    // The raw text is searched because the pause prompt has no line end and runs into the next
    // output.
    const std::string all = cap.output();
    const std::string pause = "     ..... <cr> to continue : ";
    const std::size_t first = all.find(pause);
    ASSERT_NE(first, std::string::npos) << all;
    const std::size_t second = all.find(pause, first + 1);
    ASSERT_NE(second, std::string::npos) << all;
    EXPECT_EQ(all.find(pause, second + 1), std::string::npos) << all;
    // Entry 25 stands just before the first pause, 50 before the second.
    EXPECT_NE(all.rfind("  25     25", first), std::string::npos);
    EXPECT_GT(all.find("  26     26"), first);
    EXPECT_LT(all.find("  50     50"), second);
    EXPECT_GT(all.find("  51     51"), second);
    EXPECT_NE(all.find("  60     60"), std::string::npos);
}

TEST_F(RefEditor, RegionFileWithTheEntriesCircled) {
    xovarm.iorient = 1;
    xovarm.iir = 11;
    // The region file holds boxes for all five objects, then for each list entry a text and a
    // circle. The text sits 5 pixels right and 5 down from the object: 15 22 gives 20 27. The
    // label is the object's xov#, and with iir at 11 the radius shown is 5.5.
    const Lines out = run("ref\ni 2\ni 4\nT\n");
    const Lines f = file_lines(dir(), "saoimage1.reg");
    ASSERT_GE(f.size(), 9u);
    // The whole list's boxes first, then a text and a circle per entry.
    EXPECT_EQ(std::count_if(f.begin(), f.end(), [](const std::string& l) { return l.rfind("-BOX(", 0) == 0; }), 5);
    const Lines tail(f.end() - 4, f.end());
    EXPECT_EQ(tail, (Lines{" TEXT(   20,   27, 4,\"   2\")", " CIR(   15,   22,  5.5)", " TEXT(   13,   36, 4,\"   4\")",
                           " CIR(    8,   31,  5.5)"}));
    // The line before the four entry lines is still a box, so nothing stands between the boxes and
    // the entries.
    EXPECT_EQ(f[f.size() - 5].rfind("-BOX(", 0), 0u);
    EXPECT_TRUE(ends_in_order(out, {" .. To add: mark obj with CIRCLE (e), then  \"R\" in dsut "}));
    // Without the closing lines of the display words.
    EXPECT_EQ(line_with(out, "  SAO image posfil display"), "");
}

// The ref file has 3001 comma-separated lines. Reading stops at 3000 objects with an error for
// obj# 3001, and a later insert is refused as the list is full. The save therefore writes the
// header plus 3000 lines.
TEST_F(RefEditor, FullListRefusesMore) {
    Objs objs;
    std::string ref = "header\n";
    for (int k = 1; k <= 3001; ++k) {
        objs.push_back({5 + 8 * ((k - 1) % 60), 5 + 8 * ((k - 1) / 60), 0});
        ref += std::to_string(k) + "," + std::to_string(objs.back().i) + "," + std::to_string(objs.back().j) + "\n";
    }
    xovtest::set_list(1, objs);
    dir().write("full.ref", ref);
    const Lines out = run("rfe\nfull\ni 3001\ns\nfull2\n");
    EXPECT_TRUE(ends_in_order(out, {"  *** error in reading ref file, obj# 3001", "  +++ ref list full (3000 objs), obj not added +++"}));
    const Lines saved = file_lines(dir(), "full2.ref");
    ASSERT_EQ(saved.size(), 3001u);
    EXPECT_EQ(saved[0], kSaveHead + "full2              3000 objs entered");
}

TEST_F(RefEditor, MarksThatCannotBeWrittenKeepTheList) {
    // A hand-mark "file" that will not go away.
    std::filesystem::create_directories(dir().path() / "xovtemp1.COO" / "x");
    // The list still holds both inserts after the write fails, as the save shows.
    const Lines out = run("ref\ni 2\ni 3\nt\ns\nkept\n");
    EXPECT_NE(line_with(out, "  *** xovtemp1.COO could not be written, list kept in memory ***"), "");
    EXPECT_EQ(file_lines(dir(), "kept.ref"), (Lines{kSaveHead + "kept                  2 objs entered", " 2 15 22", " 3 30 25"}));
}

TEST_F(RefEditor, FrameWithoutAList) {
    dir().write("xovtemp1.COO", "   1   1\n");
    // Frame 3 has no list set, so "ref" stops with the message. The save prompt is never printed.
    const Lines out = run("y\nref\ny\n", 3);
    EXPECT_NE(line_with(out, "  +++ no position file on frame # >= 3"), "");
    EXPECT_EQ(line_with(out, "  Creating input file"), "");
}

}  // namespace

// Photometry files (.phm): the name and its opening, and the xovh, psph,
// auph, aucp and phot layouts written from small records, checked column by
// column against lines built here from the layouts' column tables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/textfield.h"
#include "common/textfmt.h"
#include "photometry/phmfile.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;
using xovtest::split_lines;

// The header date; its 24 characters enter the column sums of the reference line. For example, a
// 30-character comment, a blank, the date and ":xovh" make 30 + 1 + 24 + 5 = 60 columns.
const std::string kDate = "Tue Mar  3 14:05:09 2026";  // 24 characters

// xovh4 is the xovh layout written with icflag 1. It goes through the same write_xovh and differs
// only in the flag passed (see write).
enum class Layout { xovh, xovh4, psph, auph, aucp };

// These names label SCOPED_TRACE messages only; the "?" return is reached only for a value outside
// the five enumerators.
const char* layout_name(Layout l) {
    switch (l) {
        case Layout::xovh: return "xovh";
        case Layout::xovh4: return "xovh icflag 1";
        case Layout::psph: return "psph";
        case Layout::auph: return "auph";
        case Layout::aucp: return "aucp";
    }
    return "?";
}

// The file's lines; every line must end with a line end.
std::vector<std::string> write(Layout l, const PhmHeader& h, const std::vector<PhmObject>& objs) {
    // The layouts are written to a string stream, not a file, so each case compares the exact text
    // the writer produced without touching the disk.
    std::ostringstream out;
    switch (l) {
        // Both xovh variants use write_xovh. The last argument, 0 or 1, is the icflag that selects
        // three or four decimals for the growth-line magnitudes.
        case Layout::xovh: write_xovh(out, h, objs, 0); break;
        case Layout::xovh4: write_xovh(out, h, objs, 1); break;
        case Layout::psph: write_psph(out, h, objs); break;
        case Layout::auph: write_auph(out, h, objs); break;
        case Layout::aucp: write_aucp(out, h, objs); break;
    }
    const std::string text = out.str();
    // EXPECT rather than ASSERT: a missing final line end is reported, but the lines are still
    // split and returned, so the caller's column checks run as well.
    EXPECT_TRUE(!text.empty() && text.back() == '\n');
    return split_lines(text);
}

// Header lines before the first object: reference and sky lines, then the
// section and position lines in the xovh and psph layouts (detail lines
// not counted).
int head_lines(Layout l) { return l == Layout::auph || l == Layout::aucp ? 2 : 4; }

// Columns a..b (1-based) of a line; columns beyond its end read as blanks.
std::string cols(std::string line, int a, int b) {
    // The line is taken by value, so padding it to b columns changes only the copy, and substr
    // never runs past the end. For example, cols("abc", 2, 5) pads to "abc  " and gives "bc  ", so
    // a line that stops early compares as blanks.
    if (line.size() < static_cast<std::size_t>(b)) line.resize(static_cast<std::size_t>(b), ' ');
    return line.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
}

// Blanks for building expected lines column by column.
std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The header used by the layout cases, chosen so that each value shows up distinctly in its
// columns: iap2 51 after "SKY APERT:", ni and nj as the two SIZE numbers, ise 3 after "ERR APER",
// fwhm 2.36 after "FWHM:".
PhmHeader header(int nap = 10) {
    PhmHeader h;
    h.comment = "test run";
    h.listcomment = "list of frame 2";
    h.date = kDate;
    h.refs = {12, 345, 6};
    h.npsfsec = 0;
    // The class limits are written on the reference line in reverse order, " 2.750 1.250 0.500",
    // so distinct values reveal an order mistake.
    h.clsc = {0.5f, 1.25f, 2.75f};
    h.iap2 = 51;
    h.first = 3;
    h.step = 2;
    h.nap = nap;
    // last follows from first, step and nap. With the defaults it is 3 + (10 - 1) * 2 = 21, the "
    // 21" after "LAST APERT:" in the sky line.
    h.last = 3 + (nap - 1) * 2;
    h.ni = 2048;
    h.nj = 4096;
    h.ise = 3;
    h.iexap = 30;
    h.fwhm = 2.36f;
    // nsecpos and the four secpos values fill the #secinfo line; the lpos values and the w values
    // fill the two halves of #posinfo (see PhmSectionLines).
    h.nsecpos = 3;
    h.isecpos1 = 1;
    h.jsecpos1 = 2001;
    h.isecpos2 = 2048;
    h.jsecpos2 = 4096;
    h.nedgepos = 50;
    h.ilpos = 10;
    h.jlpos = 20;
    h.iupos = 2040;
    h.jupos = 4090;
    h.wi1 = 10;
    h.wj1 = 2020;
    h.wi2 = 2040;
    h.wj2 = 6090;
    return h;
}

// Aperture magnitudes -11.63, -11.26, ... (no rounding ties at 3 or 4
// decimals).
std::vector<float> series(int nap) {
    // k counts from 1, so aperture k gets -12 + 0.37k: -11.63 for the first, -8.30 for the tenth,
    // -4.23 for the 21st. Every value differs from its neighbours, so a magnitude written in the
    // wrong place is caught.
    std::vector<float> m;
    for (int k = 1; k <= nap; ++k) m.push_back(-12.0f + 0.37f * static_cast<float>(k));
    return m;
}

PhmObject star(int nap = 10) {
    // Each value formats to a recognisable field. x 123.456 becomes " 123.46", sky 1234.5678
    // becomes "  1234.568" and sig 12.3456 becomes "  12.346". ii 123 and jj 46 open the growth
    // line, and ids 5 ends it.
    PhmObject o;
    o.num = 17;
    o.x = 123.456f;
    o.y = 45.678f;
    o.magids = -9.876f;
    o.exmag = -10.123f;
    o.snids = 456.78f;
    o.snerr = 55.54f;
    o.peak = 12345.67f;
    o.nnei = 3;
    o.sky = 1234.5678f;
    o.sig = 12.3456f;
    o.delmag = 0.25f;
    o.iclp = 1;
    o.c2 = 1.5f;
    o.icls = 2;
    o.ids = 5;
    o.ii = 123;
    o.jj = 46;
    o.idob = 1;
    o.mags = series(nap);
    return o;
}

// The magnitudes of apertures from..to as the layouts write them.
// Fields written one after another as the object blocks write them: a
// field that fills its columns right after a number takes one blank first
// (the line grows), so that every number reads on its own.
std::string joined(const std::vector<std::string>& fields, char before = ' ') {
    // Mirrors the writer's spacing rule: a blank is added only when a field starts with a
    // non-blank and the character before it (before, for the first field) is not a blank. For
    // example, {"-11.6300", "-10.8900"} gives "-11.6300 -10.8900", while {"  -9.88", " -10.12"}
    // joins unchanged. With the default before of ' ', the first field never takes a blank.
    std::string s;
    for (const std::string& f : fields) {
        const char last = s.empty() ? before : s.back();
        if (!f.empty() && f[0] != ' ' && last != ' ') s += ' ';
        s += f;
    }
    return s;
}

// from and to are 1-based aperture numbers while mags is 0-based, hence k - 1. Each value goes
// through fmt::F with width w and d decimals, and the fields are joined with the spacing rule
// above.
std::string magfields(const PhmObject& o, int from, int to, int w, int d) {
    std::vector<std::string> f;
    for (int k = from; k <= to; ++k) f.push_back(fmt::F(o.mags[static_cast<std::size_t>(k - 1)], w, d));
    return joined(f);
}

// Columns 20-111 of star()'s object line in the xovh layout.
const std::string kStarTail = "  -9.88" " -10.12" "  456.8" "   55.5" " 12345.7" "      3" "  0.000" "    0.0"
                              "  1234.568" "  12.346" " " "  0.25" " 1" "  1.50" " 2";

// The growth line's start (columns 1-23) of star().
const std::string kStarGrowthHead = "    " " 123" "   " "  46" "   " " 1" "   ";

// ---------------------------------------------------------------- name

TEST(PhmName, ExtensionAndSectionDigitNeverCut) {
    // name may carry trailing blanks; nsct 0 means no section suffix.
    struct Case {
        const char* name;
        int nsct;
        const char* file;
    };
    // Trailing blanks are trimmed from the name, and a section number n adds ".n". A 24-character
    // name is kept in full, with or without that digit.
    const std::vector<Case> cases = {
        {"field", 0, "field.phm"},
        {"field    ", 0, "field.phm"},
        {"field", 3, "field.phm.3"},
        {"field  ", 7, "field.phm.7"},
        {"abcdefghijklmnopqrstuvwx", 0, "abcdefghijklmnopqrstuvwx.phm"},
        {"abcdefghijklmnopqrstuvwx", 1, "abcdefghijklmnopqrstuvwx.phm.1"},
    };
    // The failure message quotes the name so that trailing blanks in it are visible.
    for (const Case& c : cases) EXPECT_EQ(phmname(c.name, c.nsct), c.file) << '"' << c.name << "\" " << c.nsct;
}

TEST(PhmOpen, LongNameWithSectionDigitWrittenWholeAndOldFileMovedAside) {
    // Files are written and then inspected through tmp.dir(). The first open must find no file of
    // that name, since the checks after it expect no console line and no .B file from it.
    InTempDir tmp;
    // The captured console text is checked twice: empty after the first open, one line after the
    // second.
    ConsoleCapture cap("");
    const std::string name = "abcdefghijklmnopqrstuvwx";  // 24 characters
    const std::string file = name + ".phm.1";
    const std::vector<PhmObject> objs = {star()};

    // The expected content is the same header and object written to a string, so the comparison
    // covers the whole file byte for byte.
    std::ostringstream want;
    write_xovh(want, header(), objs, 0);
    {
        // Each OutFile lives in its own block, so it is destroyed before the file is read back or
        // opened again.
        OutFile out;
        // phmopen reports success with 0. ASSERT stops the case when the open fails, since nothing
        // after it could pass.
        ASSERT_EQ(phmopen(out, name, 1), 0);
        write_xovh(out, header(), objs, 0);
    }
    ASSERT_TRUE(tmp.dir().exists(file));
    EXPECT_EQ(tmp.dir().read(file), want.str());
    EXPECT_EQ(cap.output(), "");

    // A second run of the same name keeps the first file under .B.
    PhmHeader h2 = header();
    // A different comment makes the second file's text differ from the first, so the checks can
    // tell the moved older file from the new one.
    h2.comment = "second run";
    std::ostringstream want2;
    write_xovh(want2, h2, objs, 0);
    {
        OutFile out;
        // The name with trailing blanks must reach the same file as before; only then is the
        // existing file found and moved aside.
        ASSERT_EQ(phmopen(out, name + "  ", 1), 0);
        write_xovh(out, h2, objs, 0);
    }
    EXPECT_EQ(tmp.dir().read(file), want2.str());
    ASSERT_TRUE(tmp.dir().exists(file + ".B"));
    EXPECT_EQ(tmp.dir().read(file + ".B"), want.str());
    // Exactly one console line is printed, and it names the .B file.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" +++ file already exists, original moved to " + file + ".B"});

    // Without a section no digit follows.
    {
        OutFile out;
        // Section 0 gives the plain ".phm" name.
        ASSERT_EQ(phmopen(out, "field", 0), 0);
    }
    EXPECT_TRUE(tmp.dir().exists("field.phm"));
}

// ---------------------------------------------------------------- header

TEST(PhmReferenceLine, FileCommentOfEachLayout) {
    // Comments of 30, 31, 33, 38 and 40 characters are the lengths at which the tag, then the
    // date, start to be cut from the 60 file-comment columns.
    const std::string c30 = "abcdefghijklmnopqrstuvwxyz0123";
    const std::string c31 = c30 + "4";
    const std::string c33 = c31 + "56";
    const std::string c38 = c33 + "78901";
    const std::string c40 = c38 + "23";
    // Pads a shorter expected file comment with blanks to its 60 columns.
    auto pad60 = [](std::string s) {
        s.resize(60, ' ');
        return s;
    };
    struct Case {
        Layout layout;
        std::string comment;
        std::string file_comment;  // columns 2-61
    };
    // Each file comment reads comment, blank, date, tag, as far as 60 columns allow. A
    // 31-character comment leaves 60 - 31 - 1 - 24 = 4 columns, so ":xovh" becomes ":xov". A
    // 40-character comment is cut to 32 with no blank. In auph, 38 characters leave 21 columns for
    // the date. A one-character comment gives way to the list comment; two characters are kept.
    const std::vector<Case> cases = {
        {Layout::xovh, c30, c30 + " " + kDate + ":xovh"},
        {Layout::xovh, c31, c31 + " " + kDate + ":xov"},
        {Layout::xovh, c40, c40.substr(0, 32) + kDate + ":xov"},
        {Layout::xovh, "run 7", pad60("run 7 " + kDate + ":xovh")},
        {Layout::xovh, "run 7     ", pad60("run 7 " + kDate + ":xovh")},
        {Layout::xovh, "c", pad60("list of frame 2 " + kDate + ":xovh")},
        {Layout::xovh, "c    ", pad60("list of frame 2 " + kDate + ":xovh")},
        {Layout::xovh, "cc", pad60("cc " + kDate + ":xovh")},
        {Layout::xovh4, c30, c30 + " " + kDate + ":xovh"},
        {Layout::psph, c30, c30 + " " + kDate + ":xovh"},
        {Layout::psph, c31, c31 + " " + kDate + ":xov"},
        {Layout::psph, "c", pad60("list of frame 2 " + kDate + ":xovh")},
        {Layout::auph, "run 7", pad60("run 7 " + kDate + " auph")},
        {Layout::auph, c33, c33 + " " + kDate + " a"},
        {Layout::auph, c38, c38 + " " + kDate.substr(0, 21)},
        {Layout::auph, c40, c40.substr(0, 39) + kDate.substr(0, 21)},
        {Layout::auph, "c", pad60("list of frame 2 " + kDate + " auph")},
        {Layout::aucp, "run 7", pad60("run 7 " + kDate + " AUCP")},
        {Layout::aucp, c31, c31 + " " + kDate + " AUC"},
        {Layout::aucp, "c", pad60("list of frame 2 " + kDate + " AUCP")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " comment \"" + c.comment + "\"");
        // The expected texts are built by hand. This guards that each is exactly 60 columns, so a
        // slip in a case fails here rather than as a puzzling column mismatch.
        ASSERT_EQ(c.file_comment.size(), 60u);
        PhmHeader h = header();
        h.comment = c.comment;
        const std::vector<std::string> lines = write(c.layout, h, {star()});
        ASSERT_FALSE(lines.empty());
        const std::string& l = lines[0];
        // Column 1 is a blank in every layout, and " REF *:" and " C2" stand at fixed columns
        // whatever the comment's length.
        EXPECT_EQ(cols(l, 1, 1), " ");
        EXPECT_EQ(cols(l, 2, 61), c.file_comment);
        EXPECT_EQ(cols(l, 62, 68), " REF *:");
        EXPECT_EQ(cols(l, 98, 100), " C2");
    }
}

TEST(PhmReferenceLine, ReferencePlacesAndClassLimits) {
    // The line up to the reference numbers is 68 columns: a blank, then "test run " (9) + date
    // (24) + ":xovh" (5) = 38 padded by 22 to 60, then " REF *:" (7).
    const std::string head = " " + std::string("test run " + kDate + ":xovh").append(60 - 38, ' ') + " REF *:";
    ASSERT_EQ(head.size(), 68u);
    // Columns 98-118 hold " C2" and the three class limits of header() in reverse order, six
    // columns each.
    const std::string tail = " C2" " 2.750 1.250 0.500";
    struct Case {
        std::vector<int> refs;
        int npsfsec;
        std::string places;  // columns 69-97
    };
    // The 29 columns 69-97 hold up to seven references in four columns each (28) and one blank.
    // References beyond the seventh are left off this line, an empty list leaves it blank, 9999
    // fills its four columns, and npsfsec does not change it.
    const std::vector<Case> cases = {
        {{12, 345, 6}, 0, "  12 345   6" + sp(17)},
        {{12, 345, 6}, -1, "  12 345   6" + sp(17)},
        {{12, 345, 6}, 2, "  12 345   6" + sp(17)},
        {{}, 0, sp(29)},
        {{9999}, 0, "9999" + sp(25)},
        {{1, 2, 3, 4, 5, 6, 7}, 0, "   1   2   3   4   5   6   7 "},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, "   1   2   3   4   5   6   7 "},
    };
    for (const Layout layout : {Layout::xovh, Layout::psph, Layout::auph, Layout::aucp}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout_name(layout)) + " refs " + std::to_string(c.refs.size()) + " npsfsec " +
                         std::to_string(c.npsfsec));
            PhmHeader h = header();
            h.refs = c.refs;
            h.npsfsec = c.npsfsec;
            // With npsfsec 2, a 2 x 2 set of sectors is supplied, each with fwhm 2.0 and reference
            // 1, so the writer has sector data for that case.
            if (c.npsfsec == 2)
                for (int l = 1; l <= 2; ++l)
                    for (int m = 1; m <= 2; ++m) h.sectors.push_back({m, l, 2.0f, {1}});
            const std::vector<std::string> lines = write(layout, h, {star()});
            ASSERT_FALSE(lines.empty());
            const std::string& l = lines[0];
            // The reference line is 118 columns in every layout and every case.
            EXPECT_EQ(l.size(), 118u);
            EXPECT_EQ(cols(l, 69, 97), c.places);
            EXPECT_EQ(cols(l, 98, 118), tail);
            // auph and aucp end their file comment with a different tag (see
            // FileCommentOfEachLayout), so only the xovh and psph lines match head in full.
            if (layout != Layout::auph && layout != Layout::aucp) {
                EXPECT_EQ(l, head + c.places + tail);
            }
        }
    }
}

TEST(PhmSkyLine, ColumnsOfEachLayout) {
    // The sky line up to the step: iap2 51 in columns 12-14, then the first aperture 3 and the
    // last aperture 21, three columns each.
    const std::string start = " SKY APERT:" " 51" "  1ST APERT:" "  3" "  LAST APERT:" " 21";
    // From SIZE on: ni and nj in five columns each, ise 3, the extrapolation aperture, then fwhm
    // 2.36 and " PIX", ending at column 110.
    const std::string end = " 2048" " 4096" "   ERR APER " " 3" "   EXTRP APER " "10" "   FWHM:" " 2.36" " PIX";
    struct Case {
        Layout layout;
        int step, iexap;
        std::string line;
    };
    // The same tail for iexap 7, which stands as " 7" where iexap 30 stands as "10".
    const std::string end7 = " 2048" " 4096" "   ERR APER " " 3" "   EXTRP APER " " 7" "   FWHM:" " 2.36" " PIX";
    // The step takes columns 46-47 in xovh, psph and auph, and a step of 12 fills them. aucp
    // writes no step: its "   SIZE:" takes the same eight columns as " 2 SIZE:", so every line is
    // 110 columns.
    const std::vector<Case> cases = {
        {Layout::xovh, 2, 30, start + " 2" + " SIZE:" + end},
        {Layout::xovh, 12, 7, start + "12" + " SIZE:" + end7},
        {Layout::psph, 2, 30, start + " 2" + " SIZE:" + end},
        {Layout::auph, 2, 30, start + " " + "2" + " SIZE:" + end},
        {Layout::aucp, 2, 30, start + "   SIZE:" + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " step " + std::to_string(c.step));
        PhmHeader h = header();
        h.step = c.step;
        h.iexap = c.iexap;
        const std::vector<std::string> lines = write(c.layout, h, {star()});
        ASSERT_GE(lines.size(), 2u);
        const std::string& l = lines[1];
        EXPECT_EQ(l, c.line);
        // Fixed columns are checked on top of the whole line, so a failure names the field that
        // moved.
        EXPECT_EQ(cols(l, 2, 11), "SKY APERT:");
        EXPECT_EQ(cols(l, 12, 14), " 51");
        EXPECT_EQ(cols(l, 27, 29), "  3");
        EXPECT_EQ(cols(l, 43, 45), " 21");
        EXPECT_EQ(cols(l, 49, 53), "SIZE:");
        EXPECT_EQ(cols(l, 54, 63), " 2048 4096");
        EXPECT_EQ(cols(l, 67, 77), "ERR APER  3");
        EXPECT_EQ(cols(l, 81, 91), "EXTRP APER ");
        EXPECT_EQ(cols(l, 97, 110), "FWHM: 2.36 PIX");
        EXPECT_EQ(l.size(), 110u);
    }
}

// A continuation reference line: " Ref * ", 29 blanks and the numbers in
// 5 columns from column 37.
std::string ref_line(const std::vector<int>& nums) {
    // " Ref * " is 7 columns and 29 blanks follow, so the first number's five columns are 37-41;
    // each further number takes the next five.
    std::string s = " Ref * " + sp(29);
    for (const int n : nums) s += fmt::I(n, 5);
    return s;
}

// Inclusive on both ends: numbers(108, 117) holds ten values, one full continuation line.
std::vector<int> numbers(int from, int to) {
    std::vector<int> v;
    for (int k = from; k <= to; ++k) v.push_back(k);
    return v;
}

// With npsfsec -1, references past the seventh go onto continuation lines of ten each, right after
// the sky line. For example, 8 references give one line with 108, 18 give ten and one, and 30 give
// ten, ten and three. npsfsec 0 or 1 writes none, however many references there are.
TEST(PhmDetailLines, ContinuationReferenceLinesWithoutSectors) {
    struct Case {
        Layout layout;
        int npsfsec, nrefs;  // references 101, 102, ...
        std::vector<std::string> detail;
    };
    const std::vector<Case> cases = {
        {Layout::xovh, -1, 7, {}},
        {Layout::xovh, -1, 8, {ref_line({108})}},
        {Layout::xovh, -1, 10, {ref_line({108, 109, 110})}},
        {Layout::xovh, -1, 17, {ref_line(numbers(108, 117))}},
        {Layout::xovh, -1, 18, {ref_line(numbers(108, 117)), ref_line({118})}},
        {Layout::xovh, -1, 30, {ref_line(numbers(108, 117)), ref_line(numbers(118, 127)), ref_line(numbers(128, 130))}},
        {Layout::xovh4, -1, 10, {ref_line({108, 109, 110})}},
        {Layout::psph, -1, 10, {ref_line({108, 109, 110})}},
        {Layout::psph, -1, 17, {ref_line(numbers(108, 117))}},
        {Layout::xovh, 0, 10, {}},
        {Layout::xovh, 1, 10, {}},
        {Layout::psph, 0, 17, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " npsfsec " + std::to_string(c.npsfsec) + " refs " +
                     std::to_string(c.nrefs));
        PhmHeader h = header();
        h.npsfsec = c.npsfsec;
        h.refs = numbers(101, 100 + c.nrefs);
        const std::vector<std::string> lines = write(c.layout, h, {star()});
        // The reference line, the sky line, the detail lines and the #secinfo and #posinfo lines
        // must all exist before indexing.
        ASSERT_GE(lines.size(), 4 + c.detail.size());
        // The first seven references always stay on the reference line itself, whatever follows.
        EXPECT_EQ(cols(lines[0], 69, 96), " 101 102 103 104 105 106 107");
        for (std::size_t k = 0; k < c.detail.size(); ++k) EXPECT_EQ(lines[2 + k], c.detail[k]) << "detail line " << k;
        // Detail lines come right after the sky line, so #secinfo must directly follow the last
        // one.
        EXPECT_EQ(lines[2 + c.detail.size()].substr(0, 8), "#secinfo");
    }
}

// auph and aucp write neither continuation reference lines nor sector lines. With twelve
// references or four sectors there are still just five lines: reference, sky, object, growth and
// third.
TEST(PhmDetailLines, NoneInTheOlderLayouts) {
    for (const Layout layout : {Layout::auph, Layout::aucp}) {
        for (const int npsfsec : {-1, 2}) {
            SCOPED_TRACE(std::string(layout_name(layout)) + " npsfsec " + std::to_string(npsfsec));
            PhmHeader h = header();
            h.npsfsec = npsfsec;
            h.refs = numbers(101, 112);
            if (npsfsec == 2)
                for (int l = 1; l <= 2; ++l)
                    for (int m = 1; m <= 2; ++m) h.sectors.push_back({m, l, 2.0f, {5, 6}});
            const std::vector<std::string> lines = write(layout, h, {star()});
            ASSERT_EQ(lines.size(), 5u);
            EXPECT_EQ(cols(lines[2], 1, 5), "  17 ");
            EXPECT_EQ(cols(lines[2], 20, 26), "  -9.88");
        }
    }
}

// With npsfsec 2, each sector gets one line after the sky line: "sector(m,l)", its fwhm in six
// columns with two decimals, " pix ", then its references in five columns each, at most ten. The
// last sector's eleven references therefore show 1 to 10, and a sector with none ends after " pix
// ".
TEST(PhmDetailLines, SectorLines) {
    PhmHeader h = header();
    h.npsfsec = 2;
    h.refs = {345, 12};
    // The first two values of each entry are the indices printed in "sector(m,l)", in the order
    // given.
    h.sectors = {
        {1, 1, 2.1f, {12, 345}},
        {2, 1, 2.25f, {6}},
        {1, 2, 3.0f, {}},
        {2, 2, 2.5f, numbers(1, 11)},  // at most ten shown
    };
    const std::vector<std::string> want = {
        " Ref * sector(1,1): fwhm  2.10 pix    12  345",
        " Ref * sector(2,1): fwhm  2.25 pix     6",
        " Ref * sector(1,2): fwhm  3.00 pix ",
        " Ref * sector(2,2): fwhm  2.50 pix     1    2    3    4    5    6    7    8    9   10",
    };
    for (const Layout layout : {Layout::xovh, Layout::psph}) {
        SCOPED_TRACE(layout_name(layout));
        const std::vector<std::string> lines = write(layout, h, {star()});
        // Reference, sky, four sector lines, #secinfo, #posinfo, object, growth and one empty
        // continuation line: 4 + 4 + 3 = 11.
        ASSERT_EQ(lines.size(), 4 + want.size() + 3);
        // The reference line keeps the references in the order given, 345 before 12.
        EXPECT_EQ(cols(lines[0], 69, 97), " 345  12" + sp(21));
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(lines[2 + k], want[k]) << "sector line " << k;
        // lines[5] is the fourth sector line; its columns 36-85 hold the ten references shown.
        const std::string& last = lines[5];
        EXPECT_EQ(cols(last, 2, 14), "Ref * sector(");
        EXPECT_EQ(cols(last, 15, 17), "2,2");
        EXPECT_EQ(cols(last, 18, 24), "): fwhm");
        EXPECT_EQ(cols(last, 25, 30), "  2.50");
        EXPECT_EQ(cols(last, 31, 35), " pix ");
        EXPECT_EQ(cols(last, 36, 40), "    1");
        EXPECT_EQ(cols(last, 81, 85), "   10");
        EXPECT_EQ(lines[6].substr(0, 8), "#secinfo");
    }
}

// A reference above 9999 does not fit the four-column places, so all seven read -1. In xovh and
// psph the references then go to five-column detail lines even with npsfsec 0 or 1, ten to a line,
// so 12340-12351 make two lines. With sectors, the sector lines carry them; auph and aucp write no
// detail line.
TEST(PhmDetailLines, ReferenceNumberAbove9999) {
    const std::string minus = "  -1  -1  -1  -1  -1  -1  -1 ";
    std::vector<PhmSector> sectors = {
        {1, 1, 2.0f, {12345, 5}},
        {2, 1, 2.0f, {6}},
        {1, 2, 2.0f, {7}},
        {2, 2, 2.0f, {8}},
    };
    struct Case {
        Layout layout;
        int npsfsec;
        std::vector<int> refs;
        std::vector<std::string> detail;
    };
    const std::vector<Case> cases = {
        {Layout::xovh, -1, {5, 12345, 7}, {ref_line({5, 12345, 7})}},
        {Layout::xovh, 0, {5, 12345, 7}, {ref_line({5, 12345, 7})}},
        {Layout::xovh, 1, {5, 12345, 7}, {ref_line({5, 12345, 7})}},
        {Layout::xovh4, -1, {5, 12345, 7}, {ref_line({5, 12345, 7})}},
        {Layout::psph, -1, {5, 12345, 7}, {ref_line({5, 12345, 7})}},
        {Layout::psph, 0, {5, 12345, 7}, {ref_line({5, 12345, 7})}},
        {Layout::xovh, -1, numbers(12340, 12351), {ref_line(numbers(12340, 12349)), ref_line({12350, 12351})}},
        {Layout::xovh,
         2,
         {5, 12345},
         {" Ref * sector(1,1): fwhm  2.00 pix 12345    5", " Ref * sector(2,1): fwhm  2.00 pix     6",
          " Ref * sector(1,2): fwhm  2.00 pix     7", " Ref * sector(2,2): fwhm  2.00 pix     8"}},
        {Layout::psph,
         2,
         {5, 12345},
         {" Ref * sector(1,1): fwhm  2.00 pix 12345    5", " Ref * sector(2,1): fwhm  2.00 pix     6",
          " Ref * sector(1,2): fwhm  2.00 pix     7", " Ref * sector(2,2): fwhm  2.00 pix     8"}},
        {Layout::auph, -1, {5, 12345, 7}, {}},
        {Layout::auph, 0, {5, 12345, 7}, {}},
        {Layout::aucp, -1, {5, 12345, 7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " npsfsec " + std::to_string(c.npsfsec));
        PhmHeader h = header();
        h.npsfsec = c.npsfsec;
        h.refs = c.refs;
        if (c.npsfsec == 2) h.sectors = sectors;
        const std::vector<std::string> lines = write(c.layout, h, {star()});
        // The lines needed are reference, sky, the expected detail lines and the line that follows
        // them.
        ASSERT_GE(lines.size(), 2 + c.detail.size() + 1);
        EXPECT_EQ(cols(lines[0], 69, 97), minus);
        EXPECT_EQ(cols(lines[0], 98, 100), " C2");
        for (std::size_t k = 0; k < c.detail.size(); ++k) EXPECT_EQ(lines[2 + k], c.detail[k]) << "detail line " << k;
        // The line after the details shows whether any extra line was written: it is the object
        // line in auph and aucp and #secinfo otherwise.
        const std::string& next = lines[2 + c.detail.size()];
        if (c.layout == Layout::auph || c.layout == Layout::aucp)
            EXPECT_EQ(cols(next, 1, 4), "  17");
        else
            EXPECT_EQ(next.substr(0, 8), "#secinfo");
    }
}

TEST(PhmSectionLines, SectionAndPositionLines) {
    // #secinfo: nsecpos in two columns, ten blanks, the four secpos values in six columns each
    // (21-44), nine blanks and nedgepos in four. That makes 8 + 2 + 10 + 24 + 9 + 4 = 57.
    const std::string sec = "#secinfo" " 3" + sp(10) + "     1  2001  2048  4096" + sp(9) + "  50";
    // #posinfo: the list limits in six columns each, five blanks, then wi1, wj1, wi2 and wj2 in
    // 38-61. That makes 8 + 24 + 5 + 24 = 61.
    const std::string pos = "#posinfo" "    10    20  2040  4090" + sp(5) + "    10  2020  2040  6090";
    ASSERT_EQ(sec.size(), 57u);
    ASSERT_EQ(pos.size(), 61u);
    for (const Layout layout : {Layout::xovh, Layout::psph}) {
        SCOPED_TRACE(layout_name(layout));
        const std::vector<std::string> lines = write(layout, header(), {star()});
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], sec);
        EXPECT_EQ(lines[3], pos);
        EXPECT_EQ(cols(lines[2], 9, 10), " 3");
        EXPECT_EQ(cols(lines[2], 21, 44), "     1  2001  2048  4096");
        EXPECT_EQ(cols(lines[2], 54, 57), "  50");
        EXPECT_EQ(cols(lines[3], 38, 61), "    10  2020  2040  6090");
    }
    // The world limits are whatever the header holds: here the list limits.
    PhmHeader h = header();
    // No sectors, and world limits equal to the list limits. The writer prints the header's values
    // as they stand, so both halves of #posinfo match.
    h.nsecpos = 0;
    h.wi1 = h.ilpos;
    h.wj1 = h.jlpos;
    h.wi2 = h.iupos;
    h.wj2 = h.jupos;
    const std::vector<std::string> lines = write(Layout::xovh, h, {star()});
    EXPECT_EQ(cols(lines[2], 9, 10), " 0");
    EXPECT_EQ(lines[3], "#posinfo" "    10    20  2040  4090" + sp(5) + "    10    20  2040  4090");
}

// ---------------------------------------------------------------- objects

TEST(PhmXovh, ObjectGrowthAndContinuationLines) {
    // Four header lines, then the object line, the growth line and an empty continuation line.
    // With exactly ten apertures and no tag, the continuation line is still written.
    const std::vector<std::string> lines = write(Layout::xovh, header(), {star()});
    ASSERT_EQ(lines.size(), 7u);
    // The number takes five columns, and x and y seven each with two decimals (19 columns). The 92
    // columns of kStarTail follow, for 111 in all.
    const std::string object = "   17" " 123.46" "  45.68" + kStarTail;
    ASSERT_EQ(object.size(), 111u);
    EXPECT_EQ(lines[4], object);
    EXPECT_EQ(cols(lines[4], 1, 5), "   17");
    EXPECT_EQ(cols(lines[4], 77, 86), "  1234.568");
    EXPECT_EQ(cols(lines[4], 95, 95), " ");
    EXPECT_EQ(cols(lines[4], 110, 111), " 2");

    const PhmObject o = star();
    // kStarGrowthHead fills columns 1-23, the ten magnitudes take 24-103 at eight each, then three
    // blanks and ids in two: 23 + 80 + 3 + 2 = 108.
    const std::string growth = kStarGrowthHead + magfields(o, 1, 10, 8, 3) + sp(3) + " 5";
    ASSERT_EQ(growth.size(), 108u);
    EXPECT_EQ(lines[5], growth);
    EXPECT_EQ(cols(lines[5], 24, 31), " -11.630");
    EXPECT_EQ(cols(lines[5], 96, 103), "  -8.300");
    EXPECT_EQ(lines[6], "");

    // icflag 1: four decimals in the same eight columns.
    const std::vector<std::string> four = write(Layout::xovh4, header(), {star()});
    // icflag changes only the growth line; the object line and the line count stay the same.
    ASSERT_EQ(four.size(), 7u);
    EXPECT_EQ(four[4], object);
    // Magnitudes of four decimals fill their eight columns: each takes a
    // blank after the one before, and the blanks before the last field give
    // the line back what it grew by.
    EXPECT_EQ(four[5], kStarGrowthHead + magfields(o, 1, 10, 8, 4) + " 5");
    // "-11.6300" fills all eight columns of the first magnitude. It still starts at column 24
    // because the head ends in blanks, so joined adds nothing before it.
    EXPECT_EQ(cols(four[5], 24, 31), "-11.6300");
    EXPECT_EQ(four[6], "");
}

// snids 1234.5 and snerr 5000 are written as 999.9, and sig 1500 as 999.990, in their usual
// columns; these fields do not grow the line.
TEST(PhmXovh, SignalToNoiseAndSigmaCapped) {
    PhmObject o = star();
    o.snids = 1234.5f;
    o.snerr = 5000.0f;
    o.sig = 1500.0f;
    const std::vector<std::string> lines = write(Layout::xovh, header(), {o});
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(cols(lines[4], 34, 40), "  999.9");
    EXPECT_EQ(cols(lines[4], 41, 47), "  999.9");
    EXPECT_EQ(cols(lines[4], 87, 94), " 999.990");
}

TEST(PhmXovh, ObjectOutsideThePicture) {
    // The values the driver gives an object it cannot measure.
    PhmObject o;
    o.num = 4;
    o.x = -5.0f;
    o.y = 12.0f;
    o.magids = o.exmag = o.delmag = 99.0f;
    o.snids = o.snerr = o.peak = 0.0f;
    o.nnei = 0;
    o.sky = -99.0f;
    o.sig = 0.0f;
    o.iclp = o.icls = 0;
    o.c2 = 9.0f;
    o.ids = 0;
    o.ii = -5;
    o.jj = 12;
    o.idob = 0;
    o.mags.assign(10, 99.0f);
    // The object line shows 99.00 magnitudes, a sky of -99.000 and zero S/N, peak and sigma in the
    // usual columns. ii -5 and jj 12 open the growth line.
    const std::vector<std::string> lines = write(Layout::xovh, header(), {o});
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "    4" "  -5.00" "  12.00" "  99.00" "  99.00" "    0.0" "    0.0" "     0.0" "      0" "  0.000"
                        "    0.0" "   -99.000" "   0.000" " " " 99.00" " 0" "  9.00" " 0");
    std::string growth = "    " "  -5" "   " "  12" "   " " 0" "   ";
    for (int k = 0; k < 10; ++k) growth += "  99.000";
    EXPECT_EQ(lines[5], growth + sp(3) + " 0");
    EXPECT_EQ(lines[6], "");
}

// In xovh, positions keep seven columns: two decimals from -99.99 to 999.99 and one outside that
// range, so 999.994 reads "1000.0". psph, auph and aucp use six columns and a blank, also with one
// decimal beyond that range. psph then shifts the value one column right (" 1000.5"), while auph
// and aucp keep it left ("1000.5 ").
TEST(PhmPositions, TwoDecimalsOrOne) {
    struct Case {
        Layout layout;
        float x, y;
        std::string c6to19;
    };
    const std::vector<Case> cases = {
        {Layout::xovh, 999.99f, 5.0f, " 999.99" "   5.00"},
        {Layout::xovh, 1000.5f, 5.0f, " 1000.5" "    5.0"},
        {Layout::xovh, 999.994f, 5.0f, " 1000.0" "    5.0"},  // above 999.99
        {Layout::xovh, 5.0f, 1000.5f, "    5.0" " 1000.5"},
        {Layout::xovh, -99.99f, 5.0f, " -99.99" "   5.00"},
        {Layout::xovh, -100.24f, 5.0f, " -100.2" "    5.0"},
        {Layout::xovh4, 1000.5f, 5.0f, " 1000.5" "    5.0"},
        {Layout::psph, 999.99f, 5.0f, "999.99 " "  5.00 "},
        {Layout::psph, -99.99f, 5.0f, "-99.99 " "  5.00 "},
        {Layout::psph, 1000.5f, 5.0f, " 1000.5" "    5.0"},
        {Layout::psph, 999.995f, 5.0f, "999.99 " "  5.00 "},  // up to 999.999 two decimals
        {Layout::psph, 5.0f, -100.24f, "    5.0" " -100.2"},
        {Layout::auph, 999.99f, 5.0f, "999.99 " "  5.00 "},
        {Layout::auph, 1000.5f, 5.0f, "1000.5 " "   5.0 "},
        {Layout::aucp, 999.99f, 5.0f, "999.99 " "  5.00 "},
        {Layout::aucp, 1000.5f, 5.0f, "1000.5 " "   5.0 "},
        {Layout::aucp, 5.0f, 4650.25f, "   5.0 " "4650.3 "},
        {Layout::aucp, -99.99f, 5.0f, "-99.99 " "  5.00 "},
        {Layout::aucp, -100.24f, 5.0f, "-100.2 " "   5.0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " x " + std::to_string(c.x) + " y " + std::to_string(c.y));
        PhmObject o = star();
        o.x = c.x;
        o.y = c.y;
        // normal is the line of the unchanged star, used to compare everything outside columns
        // 6-19.
        const std::vector<std::string> normal = write(c.layout, header(), {star()});
        const std::vector<std::string> lines = write(c.layout, header(), {o});
        // The object line's index is 2 in auph and aucp and 4 in xovh and psph. header() has three
        // references and npsfsec 0, so no detail lines come before it.
        const std::size_t at = static_cast<std::size_t>(head_lines(c.layout));
        ASSERT_EQ(lines.size(), normal.size());
        EXPECT_EQ(cols(lines[at], 6, 19), c.c6to19);
        // Everything else of the line stays where it was.
        EXPECT_EQ(lines[at].substr(0, 5), normal[at].substr(0, 5));
        EXPECT_EQ(lines[at].substr(19), normal[at].substr(19));
    }
}

// xovh puts apertures 11-20 on the first continuation line from column 24, and 21-30 on a second.
// A bgdiam above 0 puts a "*BG" tag in columns 1-23: nine blanks, "*BG", the rounded diameter and
// bgap in four columns each, then three blanks. For example, 23.6 shows as "  24".
TEST(PhmContinuation, LinesByApertureCountAndTag) {
    const std::string bg = sp(9) + "*BG" + "  24" + "   5" + sp(3);
    struct Case {
        int nap;
        float bgdiam;
        std::function<std::vector<std::string>(const PhmObject&)> lines;
    };
    const std::vector<Case> cases = {
        {10, 0.0f, [](const PhmObject&) { return std::vector<std::string>{""}; }},
        {11, 0.0f, [](const PhmObject& o) { return std::vector<std::string>{sp(23) + magfields(o, 11, 11, 8, 3)}; }},
        {20, 0.0f, [](const PhmObject& o) { return std::vector<std::string>{sp(23) + magfields(o, 11, 20, 8, 3)}; }},
        {21, 0.0f,
         [](const PhmObject& o) {
             return std::vector<std::string>{sp(23) + magfields(o, 11, 20, 8, 3), sp(23) + magfields(o, 21, 21, 8, 3)};
         }},
        {30, 0.0f,
         [](const PhmObject& o) {
             return std::vector<std::string>{sp(23) + magfields(o, 11, 20, 8, 3), sp(23) + magfields(o, 21, 30, 8, 3)};
         }},
        {10, 23.6f, [&](const PhmObject&) { return std::vector<std::string>{bg}; }},
        {12, 24.0f, [&](const PhmObject& o) { return std::vector<std::string>{bg + magfields(o, 11, 12, 8, 3)}; }},
        {21, 24.0f,
         [&](const PhmObject& o) {
             return std::vector<std::string>{bg + magfields(o, 11, 20, 8, 3), sp(23) + magfields(o, 21, 21, 8, 3)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("nap " + std::to_string(c.nap) + " bg " + std::to_string(c.bgdiam));
        PhmObject o = star(c.nap);
        o.bgdiam = c.bgdiam;
        o.bgap = 5;
        PhmObject second = star(c.nap);
        second.num = 18;
        const std::vector<std::string> want = c.lines(o);
        const std::vector<std::string> lines = write(Layout::xovh, header(c.nap), {o, second});
        // A block is the object line, the growth line and its continuation lines. Two objects give
        // 4 + 2 * block lines, and the second object's number at the start of its block confirms
        // the block length.
        const std::size_t block = 2 + want.size();
        ASSERT_EQ(lines.size(), 4 + 2 * block);
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(lines[6 + k], want[k]) << "line " << k;
        EXPECT_EQ(cols(lines[4 + block], 1, 5), "   18");
        if (c.nap > 10) {
            // Aperture 11 (index 10) is at columns 24-31 of the first continuation line, and
            // aperture 21 at the same columns of the second.
            EXPECT_EQ(cols(lines[6], 24, 31), fmt::F(o.mags[10], 8, 3));
        }
        if (c.nap > 20) {
            EXPECT_EQ(cols(lines[7], 24, 31), fmt::F(o.mags[20], 8, 3));
        }
        // The growth line shows the first ten magnitudes only.
        EXPECT_EQ(lines[5], kStarGrowthHead + magfields(o, 1, std::min(c.nap, 10), 8, 3) + sp(3) + " 5");
    }
}

// psph writes magnitudes in nine columns with four decimals and pads the growth line to column
// 116, with ids in 117-118. A nonzero sinc puts an "*ss" tag in the first 23 columns of the first
// continuation line. Without it, and with at most ten apertures, that line is empty.
TEST(PhmPsph, ObjectGrowthAndContinuationLines) {
    struct Case {
        int nap;
        float sinc;
        std::function<std::vector<std::string>(const PhmObject&)> cont;
    };
    const std::string ss = sp(9) + "*ss" + "   1" + "   0" + sp(3);
    const std::vector<Case> cases = {
        {5, 0.0f, [](const PhmObject&) { return std::vector<std::string>{""}; }},
        {10, 1.0f, [&](const PhmObject&) { return std::vector<std::string>{ss}; }},
        {12, 1.0f, [&](const PhmObject& o) { return std::vector<std::string>{ss + magfields(o, 11, 12, 9, 4)}; }},
        {12, 0.0f, [](const PhmObject& o) { return std::vector<std::string>{sp(23) + magfields(o, 11, 12, 9, 4)}; }},
        {22, 0.0f,
         [](const PhmObject& o) {
             return std::vector<std::string>{sp(23) + magfields(o, 11, 20, 9, 4), sp(23) + magfields(o, 21, 22, 9, 4)};
         }},
        {22, 1.0f,
         [&](const PhmObject& o) {
             return std::vector<std::string>{ss + magfields(o, 11, 20, 9, 4), sp(23) + magfields(o, 21, 22, 9, 4)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("nap " + std::to_string(c.nap) + " sinc " + std::to_string(c.sinc));
        PhmObject o = star(c.nap);
        o.sinc = c.sinc;
        o.bgdiam = 30.0f;  // no "*BG" form in this layout
        const std::vector<std::string> lines = write(Layout::psph, header(c.nap), {o});
        const std::vector<std::string> cont = c.cont(o);
        ASSERT_EQ(lines.size(), 6 + cont.size());
        // psph opens the object line with the number in four columns, then x and y in six, each
        // followed by a blank (19 columns again). The xovh tail follows.
        EXPECT_EQ(lines[4], "  17" " " "123.46" " " " 45.68" " " + kStarTail);
        const std::string growth = kStarGrowthHead + magfields(o, 1, std::min(c.nap, 10), 9, 4) +
                                   sp(116 - 23 - 9 * std::min(c.nap, 10)) + " 5";
        ASSERT_EQ(growth.size(), 118u);
        EXPECT_EQ(lines[5], growth);
        EXPECT_EQ(cols(lines[5], 24, 32), " -11.6300");
        EXPECT_EQ(cols(lines[5], 117, 118), " 5");
        for (std::size_t k = 0; k < cont.size(); ++k) EXPECT_EQ(lines[6 + k], cont[k]) << "line " << k;
    }
}

// auph leaves the neighbour columns blank and writes ellipticity and angle in 63-76. Its third
// line starts with rz, sz and rsq in columns 2-20, then three blanks and apertures 11-20.
// Apertures from 21 on go on a fourth line in narrower fields.
TEST(PhmAuph, ObjectGrowthAndThirdLines) {
    struct Case {
        int nap;
        std::function<std::vector<std::string>(const PhmObject&)> third;
    };
    // A blank, then rz 12.34 as "    12.3" (eight columns, one decimal), sz 1.5 as "  1.50" and
    // rsq 0.25 as " 0.25". That is 20 columns; three blanks then reach column 24.
    const std::string lead = " " "    12.3" "  1.50" " 0.25";
    const std::vector<Case> cases = {
        {10, [&](const PhmObject&) { return std::vector<std::string>{lead + sp(3)}; }},
        {12, [&](const PhmObject& o) { return std::vector<std::string>{lead + sp(3) + magfields(o, 11, 12, 8, 3)}; }},
        {20, [&](const PhmObject& o) { return std::vector<std::string>{lead + sp(3) + magfields(o, 11, 20, 8, 3)}; }},
        {21,
         [&](const PhmObject& o) {
             // Aperture 21 goes on a fourth line after a blank, in eight columns with one decimal:
             // -4.23 reads "    -4.2".
             return std::vector<std::string>{lead + sp(3) + magfields(o, 11, 20, 8, 3), " " + fmt::F(o.mags[20], 8, 1)};
         }},
        {22,
         [&](const PhmObject& o) {
             // Aperture 22 follows in six columns with two decimals: -3.86 reads " -3.86".
             return std::vector<std::string>{lead + sp(3) + magfields(o, 11, 20, 8, 3),
                                             " " + fmt::F(o.mags[20], 8, 1) + fmt::F(o.mags[21], 6, 2)};
         }},
        // Aperture 23's magnitude fills its 5 columns right after 22's and is
        // written after a blank; the magnitudes from 24 on still stand in
        // columns 24 on (they moved one column on before, with the line).
        {25,
         [&](const PhmObject& o) {
             // -3.49 fills its five columns right after "-3.86", so joined inserts a blank. " " +
             // "    -4.2" + " -3.86" + " " + "-3.49" is 21 columns, brought to 23, so apertures 24
             // and 25 start at column 24.
             return std::vector<std::string>{lead + sp(3) + magfields(o, 11, 20, 8, 3),
                                             padto(" " + joined({fmt::F(o.mags[20], 8, 1), fmt::F(o.mags[21], 6, 2), fmt::F(o.mags[22], 5, 2)}), 23) +
                                                 magfields(o, 24, 25, 8, 3)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("nap " + std::to_string(c.nap));
        PhmObject o = star(c.nap);
        o.ell = 0.123f;
        o.ang = 45.6f;
        o.rz = 12.34f;
        o.sz = 1.5f;
        o.rsq = 0.25f;
        o.bgdiam = 30.0f;  // no "*BG" form in this layout
        const std::vector<std::string> lines = write(Layout::auph, header(c.nap), {o});
        const std::vector<std::string> third = c.third(o);
        // Reference and sky lines, object and growth lines, then the expected third-line set.
        ASSERT_EQ(lines.size(), 4 + third.size());
        // Neighbours' columns blank; ellipticity and angle of the moment fit.
        EXPECT_EQ(lines[2], "  17" " " "123.46" " " " 45.68" " " "  -9.88" " -10.12" "  456.8" "   55.5" " 12345.7" +
                                sp(7) + "  0.123" "   45.6" "  1234.568" "  12.346" " " "  0.25" " 1" "  1.50" " 2");
        // The growth line is padded to 106 columns and ends with ids, for 108 columns as in xovh.
        EXPECT_EQ(lines[3], kStarGrowthHead + magfields(o, 1, std::min(c.nap, 10), 8, 3) +
                                sp(106 - 23 - 8 * std::min(c.nap, 10)) + " 5");
        for (std::size_t k = 0; k < third.size(); ++k) EXPECT_EQ(lines[4 + k], third[k]) << "line " << k;
        EXPECT_EQ(cols(lines[4], 2, 9), "    12.3");
        EXPECT_EQ(cols(lines[4], 10, 15), "  1.50");
        EXPECT_EQ(cols(lines[4], 16, 20), " 0.25");
    }
}

// aucp's object line starts with a blank and a three-column number, puts idob in 63-69 and radius
// in 70-76, and ignores ell. idob also stands in the growth line's head. Apertures from 11 on go
// on untagged continuation lines shaped as in xovh.
TEST(PhmAucp, ObjectGrowthAndThirdLines) {
    struct Case {
        int nap;
        std::function<std::vector<std::string>(const PhmObject&)> third;
    };
    const std::vector<Case> cases = {
        {10, [](const PhmObject&) { return std::vector<std::string>{""}; }},
        {12, [](const PhmObject& o) { return std::vector<std::string>{sp(23) + magfields(o, 11, 12, 8, 3)}; }},
        {21,
         [](const PhmObject& o) {
             return std::vector<std::string>{sp(23) + magfields(o, 11, 20, 8, 3), sp(23) + magfields(o, 21, 21, 8, 3)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("nap " + std::to_string(c.nap));
        PhmObject o = star(c.nap);
        o.idob = 2;
        o.radius = 3.21f;
        o.ell = 0.5f;  // not in this layout
        o.bgdiam = 30.0f;
        const std::vector<std::string> lines = write(Layout::aucp, header(c.nap), {o});
        const std::vector<std::string> third = c.third(o);
        ASSERT_EQ(lines.size(), 4 + third.size());
        const std::string object = " " " 17" " " "123.46" " " " 45.68" " " "  -9.88" " -10.12" "  456.8" "   55.5"
                                   " 12345.7" "      3" "      2" "  3.210" "  1234.568" "  12.346" " " "  0.25" " 1"
                                   "  1.50" " 2";
        ASSERT_EQ(object.size(), 111u);
        EXPECT_EQ(lines[2], object);
        EXPECT_EQ(cols(lines[2], 63, 69), "      2");
        EXPECT_EQ(cols(lines[2], 70, 76), "  3.210");
        // Like kStarGrowthHead but with idob 2 in columns 19-20; padded to 106 before ids.
        std::string growth = "    " " 123" "   " "  46" "   " " 2" "   " + magfields(o, 1, std::min(c.nap, 10), 8, 3);
        growth.resize(106, ' ');
        EXPECT_EQ(lines[3], growth + " 5");
        for (std::size_t k = 0; k < third.size(); ++k) EXPECT_EQ(lines[4 + k], third[k]) << "line " << k;
    }
}

TEST(PhmAucp, ObjectNumbersFrom1000TakeColumnOne) {
    // Up to 999 the number is a blank and three columns. From 1000 on it takes column 1 as well,
    // and the line stays 111 columns.
    for (const auto& [num, c1to5] : std::vector<std::pair<int, std::string>>{{17, "  17 "}, {999, " 999 "}, {1000, "1000 "}, {4999, "4999 "}}) {
        PhmObject o = star(10);
        o.num = num;
        const std::vector<std::string> lines = write(Layout::aucp, header(10), {o});
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(cols(lines[2], 1, 5), c1to5);
        EXPECT_EQ(lines[2].size(), 111u);
    }
}

// phot writes one 95-column line per object: a blank and the number in three columns, then x and y
// in six with two decimals, each after a blank. Counts follow in exponent form in 20-29, magids in
// seven columns with three decimals and snids in eight with one. Ellipticity, angle, radius, sky
// and sigma close the line, ten columns with three decimals each.
TEST(PhmPhot, OneLinePerObject) {
    PhmObject o;
    o.num = 7;
    o.x = 12.34f;
    o.y = 456.78f;
    o.counts = 12340.0f;
    o.magids = -10.228f;
    o.snids = 87.61f;
    o.ell = 0.125f;
    o.ang = 33.5f;
    o.radius = 2.75f;
    o.sky = 1002.5f;
    o.sig = 10.25f;
    const std::string line = " " "  7" " " " 12.34" " " "456.78" " " "0.1234E+05" " " "-10.228" "    87.6" "     0.125"
                             "    33.500" "     2.750" "  1002.500" "    10.250";
    ASSERT_EQ(line.size(), 95u);
    EXPECT_EQ(phot_line(o), line);

    struct Case {
        float counts;
        const char* field;  // columns 20-29
    };
    // Exponent form with the mantissa below 1: 12340 is 0.1234E+05. A negative value drops the
    // leading 0 to keep ten columns, and 0 reads 0.0000E+00.
    const std::vector<Case> cases = {
        {12340.0f, "0.1234E+05"},
        {-12340.0f, "-.1234E+05"},
        {0.5f, "0.5000E+00"},
        {0.0f, "0.0000E+00"},
    };
    for (const Case& c : cases) {
        o.counts = c.counts;
        const std::string l = phot_line(o);
        EXPECT_EQ(cols(l, 20, 29), c.field) << c.counts;
        // Only columns 20-29 depend on counts; the rest of the line matches the first one.
        EXPECT_EQ(cols(l, 1, 19), cols(line, 1, 19));
        EXPECT_EQ(l.substr(29), line.substr(29));
    }
}

// ---------------------------------------------------------------- bad values

TEST(PhmValues, NothingNonFiniteReachesTheFile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    PhmHeader h = header(12);
    h.clsc = {nan, inf, -inf};
    h.fwhm = nan;
    h.npsfsec = 2;
    for (int l = 1; l <= 2; ++l)
        for (int m = 1; m <= 2; ++m) h.sectors.push_back({m, l, inf, {1}});
    PhmObject o = star(12);
    o.x = nan;
    o.y = 45.0f;
    o.magids = nan;
    o.exmag = inf;
    o.snids = nan;
    o.snerr = inf;
    o.peak = -inf;
    o.ell = nan;
    o.ang = inf;
    o.radius = nan;
    o.sky = nan;
    o.sig = inf;
    o.delmag = -inf;
    o.c2 = nan;
    o.mags[1] = nan;
    o.mags[10] = -inf;
    o.rz = nan;
    o.sz = inf;
    o.rsq = nan;
    o.counts = nan;

    // Columns of the magnitudes (99) and of the other values (0) that hold
    // a non-finite value, by line of the object block.
    struct Field {
        int line, a, b;
        const char* text;
    };
    const std::vector<Field> shared = {
        {0, 20, 26, "  99.00"}, {0, 27, 33, "  99.00"}, {0, 34, 40, "    0.0"},    {0, 41, 47, "    0.0"},
        {0, 48, 55, "     0.0"}, {0, 77, 86, "     0.000"}, {0, 87, 94, "   0.000"}, {0, 96, 101, " 99.00"},
        {0, 104, 109, "  0.00"}, {1, 32, 39, "  99.000"},
    };
    for (const Layout layout : {Layout::xovh, Layout::psph, Layout::auph, Layout::aucp}) {
        SCOPED_TRACE(layout_name(layout));
        const std::vector<std::string> lines = write(layout, h, {o});
        // Lines starting with '#' are left out; every other line is searched for the usual
        // spellings of NaN and infinity.
        for (const std::string& l : lines)
            for (const char* bad : {"nan", "NaN", "NAN", "inf", "Inf", "INF"})
                if (l.rfind("#", 0) != 0) {
                    EXPECT_EQ(l.find(bad), std::string::npos) << l;
                }
        // The three class limits on the reference line become 0.000, and the header fwhm on the
        // sky line becomes 0.00.
        EXPECT_EQ(cols(lines[0], 101, 118), " 0.000 0.000 0.000");
        EXPECT_EQ(cols(lines[1], 102, 106), " 0.00");
        // The object line is 2 in auph and aucp. In xovh and psph it is 8, after reference, sky,
        // four sector lines, #secinfo and #posinfo.
        const std::size_t at = layout == Layout::auph || layout == Layout::aucp ? 2 : 8;
        ASSERT_GE(lines.size(), at + 3);
        if (layout == Layout::xovh || layout == Layout::psph) {
            // The first sector line's infinite fwhm becomes 0.00 in columns 25-30.
            EXPECT_EQ(cols(lines[2], 25, 30), "  0.00");
        }
        std::vector<Field> fields = shared;
        // psph's nine-column magnitudes move aperture 2 to 33-41 and aperture 11 to 24-32, and its
        // x takes six columns. xovh's x takes seven. Aperture 11 (mags[10], minus infinity) is on
        // the third line of the block in every layout.
        if (layout == Layout::psph) {
            fields.back() = {1, 33, 41, "  99.0000"};
            fields.push_back({0, 6, 11, "  0.00"});
            fields.push_back({2, 24, 32, "  99.0000"});
        } else if (layout == Layout::xovh) {
            fields.push_back({0, 6, 12, "   0.00"});
        } else {
            fields.push_back({0, 6, 11, "  0.00"});
        }
        if (layout == Layout::xovh) fields.push_back({2, 24, 31, "  99.000"});
        // auph also writes ellipticity and angle on the object line, and rz, sz and rsq on the
        // third line; all read zero here.
        if (layout == Layout::auph) {
            fields.push_back({0, 63, 69, "  0.000"});
            fields.push_back({0, 70, 76, "    0.0"});
            fields.push_back({2, 2, 9, "     0.0"});
            fields.push_back({2, 10, 15, "  0.00"});
            fields.push_back({2, 16, 20, " 0.00"});
            fields.push_back({2, 24, 31, "  99.000"});
        }
        if (layout == Layout::aucp) {
            fields.push_back({0, 70, 76, "  0.000"});
            fields.push_back({2, 24, 31, "  99.000"});
        }
        if (layout == Layout::xovh || layout == Layout::psph) {
            fields.push_back({0, 63, 69, "  0.000"});
            fields.push_back({0, 70, 76, "    0.0"});
        }
        for (const Field& f : fields)
            EXPECT_EQ(cols(lines[at + static_cast<std::size_t>(f.line)], f.a, f.b), f.text)
                << "line " << f.line << " columns " << f.a << "-" << f.b;
    }
    // In the phot line, x reads 0.00, counts 0.0000E+00, magids 99.000 and S/N 0.0, and
    // ellipticity, angle, radius, sky and sigma all read 0.000.
    const std::string p = phot_line(o);
    EXPECT_EQ(cols(p, 6, 11), "  0.00");
    EXPECT_EQ(cols(p, 20, 29), "0.0000E+00");
    EXPECT_EQ(cols(p, 31, 37), " 99.000");
    EXPECT_EQ(cols(p, 38, 45), "     0.0");
    EXPECT_EQ(cols(p, 46, 95), "     0.000     0.000     0.000     0.000     0.000");
}

// An object number too wide for its columns in the object blocks is
// written whole.  x, with no blank to spare before it, moves one column
// on; y, the blanks before it leaving room, stands in its own columns
// again, and so does the rest of the line.  (The line grew by a column
// before: every field after the number moved on, and programs that read
// the file by its columns read y and everything after it one column off.)
TEST(PhmValues, ObjectNumberTooWideIsWrittenWhole) {
    PhmObject o = star();
    o.num = 123456;
    const std::vector<std::string> normal = write(Layout::xovh, header(), {star()}), wide = write(Layout::xovh, header(), {o});
    ASSERT_EQ(wide.size(), normal.size());
    ASSERT_GE(wide.size(), 5u);
    // The six-digit number runs one column past its five; x's own leading blank still separates
    // them, so x stands at columns 8-13 instead of 7-12.
    EXPECT_EQ(wide[4].substr(0, 7), "123456 ") << wide[4];
    EXPECT_EQ(wide[4].substr(0, 14), "123456 123.46 ") << wide[4];
    // In the ordinary line, columns 13-14 are the blanks that open y's field. The grown line uses
    // one of them, so from column 14 on both lines agree.
    EXPECT_EQ(cols(normal[4], 13, 14), "  ") << normal[4];
    EXPECT_EQ(wide[4].substr(14), normal[4].substr(14)) << normal[4];
}

// The words of a line with the column (1-based) where each ends.
std::vector<std::pair<std::string, std::size_t>> word_ends(const std::string& l) {
    // Words are maximal runs of non-blanks. After the inner loop, k is the index one past the
    // word, which is the 1-based column of its last character. For example, "  ab c" gives ("ab",
    // 4) and ("c", 6).
    std::vector<std::pair<std::string, std::size_t>> w;
    for (std::size_t k = 0; k < l.size();) {
        while (k < l.size() && l[k] == ' ') ++k;
        const std::size_t b = k;
        while (k < l.size() && l[k] != ' ') ++k;
        if (k > b) w.emplace_back(l.substr(b, k - b), k);
    }
    return w;
}

// A value too wide for its field in the object blocks of every layout (a
// peak of 2.5e9 ADU, an S/N in the phot layout, a magnitude of the growth
// line): written whole after a blank, and every field after it back in
// its own columns where the blanks before them leave room.  Here they all
// do: the line has its length, every word but the grown one ends where it
// ends in the ordinary line, and every word but the grown one is the same.
TEST(PhmValues, FieldsAfterAGrownOneGoBackToTheirColumns) {
    struct Case {
        const char* what;
        Layout layout;
        int nap;
        std::function<void(PhmObject&)> change;
        int line;        // 0 object line, 1 growth line
        std::size_t at;  // the grown word (from 0)
        const char* text;
    };
    // Word 7 is the peak on the object line (after number, x, y, magids, exmag, snids and snerr)
    // and the fifth magnitude on the growth line (after ii, jj, idob and four magnitudes). Neither
    // 2.5e9 nor "12345678.0" fits eight columns with one decimal.
    const std::vector<Case> cases = {
        {"peak", Layout::xovh, 10, [](PhmObject& o) { o.peak = 2.5e9f; }, 0, 7, "2500000000.0"},
        {"peak, 4 decimals", Layout::xovh4, 10, [](PhmObject& o) { o.peak = 2.5e9f; }, 0, 7, "2500000000.0"},
        {"peak", Layout::psph, 10, [](PhmObject& o) { o.peak = 2.5e9f; }, 0, 7, "2500000000.0"},
        {"peak", Layout::auph, 10, [](PhmObject& o) { o.peak = 2.5e9f; }, 0, 7, "2500000000.0"},
        {"peak", Layout::aucp, 10, [](PhmObject& o) { o.peak = 2.5e9f; }, 0, 7, "2500000000.0"},
        {"peak of 1.2e7", Layout::xovh, 10, [](PhmObject& o) { o.peak = 1.2345678e7f; }, 0, 7, "12345678.0"},
        {"fifth magnitude of five", Layout::xovh, 5, [](PhmObject& o) { o.mags[4] = -1.0e8f; }, 1, 7, "-100000000.000"},
        {"fifth magnitude of five", Layout::psph, 5, [](PhmObject& o) { o.mags[4] = -1.0e8f; }, 1, 7, "-100000000.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + c.what);
        PhmObject o = star(c.nap);
        const std::vector<std::string> normal = write(c.layout, header(c.nap), {o});
        c.change(o);
        const std::vector<std::string> wide = write(c.layout, header(c.nap), {o});
        ASSERT_EQ(wide.size(), normal.size());
        const std::size_t at = static_cast<std::size_t>(head_lines(c.layout) + c.line);
        const std::string& w = wide[at];
        const std::string& n = normal[at];
        // The same length shows that the grown field's extra columns came from the blanks of the
        // fields after it.
        EXPECT_EQ(w.size(), n.size()) << w << "\n" << n;
        const auto ww = word_ends(w), nw = word_ends(n);
        // The same word count shows the grown value is still one separate word, not run into a
        // neighbour.
        ASSERT_EQ(ww.size(), nw.size()) << w << "\n" << n;
        ASSERT_LT(c.at, ww.size());
        EXPECT_EQ(ww[c.at].first, c.text) << w;
        for (std::size_t k = 0; k < ww.size(); ++k) {
            if (k == c.at) continue;
            EXPECT_EQ(ww[k], nw[k]) << "word " << k << "\n" << w << "\n" << n;
        }
        // Every other line as it was.
        for (std::size_t k = 0; k < wide.size(); ++k) {
            if (k != at) {
                EXPECT_EQ(wide[k], normal[k]) << "line " << k;
            }
        }
    }
    // The phot layout: an S/N of 1e8 after its magnitude, and the shape's
    // numbers after it in their columns.
    PhmObject o = star();
    // In phot, snids normally takes columns 38-45. 1e8 needs " 100000000.0" in 38-49, and from
    // column 50 on the line matches, the ellipticity field's leading blanks taking up the four
    // extra columns.
    const std::string normal = phot_line(o);
    o.snids = 1.0e8f;
    const std::string wide = phot_line(o);
    EXPECT_EQ(wide.size(), normal.size()) << wide;
    EXPECT_EQ(cols(wide, 38, 49), " 100000000.0") << wide;
    EXPECT_EQ(wide.substr(49), normal.substr(49)) << wide << "\n" << normal;
}

// A value too wide for its field: in the headers written there with fewer
// decimals or, when it fits in no way, as asterisks, in its own columns
// (every other column as it was); in the object blocks whole, the line
// growing where it must.
TEST(PhmValues, TooWideFieldsKeepTheirColumns) {
    struct Case {
        const char* what;
        Layout layout;
        std::function<void(PhmHeader&, PhmObject&)> change;
        int line, a, b;     // line of the file (four sector lines in xovh and psph) and its columns
        const char* text;   // what the columns hold; nullptr: asterisks
    };
    // The line numbers assume four sectors and a "*BG" tag. In xovh and psph, 8 is the object
    // line, 9 the growth line and 10 the tagged continuation line; in auph and aucp, 2 is the
    // object line and 4 the third line. A text means a value with fewer decimals is expected;
    // nullptr means asterisks, which are checked only in header lines.
    const std::vector<Case> cases = {
        {"peak", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.peak = 1.0e8f; }, 8, 48, 55, nullptr},
        {"peak", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.peak = 1234567.0f; }, 8, 48, 55, "1234567."},
        {"neighbours", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.nnei = 12345678; }, 8, 56, 62, nullptr},
        {"sky", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.sky = -1.0e9f; }, 8, 77, 86, nullptr},
        {"sky", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.sky = -1.0e7f; }, 8, 77, 86, "-10000000."},
        {"C2", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.c2 = 1.0e6f; }, 8, 104, 109, nullptr},
        {"C2", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.c2 = 1000.0f; }, 8, 104, 109, "1000.0"},
        {"list position", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.ii = 12345; }, 9, 5, 8, nullptr},
        {"magnitude", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.mags[0] = -1.0e8f; }, 9, 24, 31, nullptr},
        {"magnitude", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.mags[0] = -123456.0f; }, 9, 24, 31, "-123456."},
        {"isolation aperture", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.ids = 123; }, 9, 107, 108, nullptr},
        {"bright-galaxy diameter", Layout::xovh, [](PhmHeader&, PhmObject& o) { o.bgdiam = 12345.0f; }, 10, 13, 16, nullptr},
        {"number", Layout::psph, [](PhmHeader&, PhmObject& o) { o.num = 12345; }, 8, 1, 4, nullptr},
        {"isolation aperture", Layout::psph, [](PhmHeader&, PhmObject& o) { o.ids = 123; }, 9, 117, 118, nullptr},
        {"magnitude", Layout::psph, [](PhmHeader&, PhmObject& o) { o.mags[1] = -1.0e9f; }, 9, 33, 41, nullptr},
        {"magnitude", Layout::psph, [](PhmHeader&, PhmObject& o) { o.mags[1] = -1234567.0f; }, 9, 33, 41, "-1234567."},
        {"radius", Layout::aucp, [](PhmHeader&, PhmObject& o) { o.radius = 1.0e7f; }, 2, 70, 76, nullptr},
        {"radius", Layout::aucp, [](PhmHeader&, PhmObject& o) { o.radius = 12345.0f; }, 2, 70, 76, "12345.0"},
        // x above 999.99 takes 1 decimal (PhmPositions); a number above 9999
        // does not fit columns 1-4.
        {"number", Layout::aucp, [](PhmHeader&, PhmObject& o) { o.num = 12345; }, 2, 1, 4, nullptr},
        {"third-line real", Layout::auph, [](PhmHeader&, PhmObject& o) { o.rsq = 123456.0f; }, 4, 16, 20, nullptr},
        {"third-line real", Layout::auph, [](PhmHeader&, PhmObject& o) { o.rsq = 123.0f; }, 4, 16, 20, "123.0"},
        {"picture width", Layout::xovh, [](PhmHeader& h, PhmObject&) { h.ni = 123456; }, 1, 54, 58, nullptr},
        {"class limit", Layout::xovh, [](PhmHeader& h, PhmObject&) { h.clsc[2] = 1.0e6f; }, 0, 101, 106, nullptr},
        {"class limit", Layout::xovh, [](PhmHeader& h, PhmObject&) { h.clsc[2] = 1000.0f; }, 0, 101, 106, "1000.0"},
        {"sector FWHM", Layout::psph, [](PhmHeader& h, PhmObject&) { h.sectors[0].fwhm = 1.0e6f; }, 2, 25, 30, nullptr},
        {"sector FWHM", Layout::psph, [](PhmHeader& h, PhmObject&) { h.sectors[0].fwhm = 1000.0f; }, 2, 25, 30, "1000.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + c.what + (c.text ? " fewer decimals" : " asterisks"));
        PhmHeader h = header();
        // Every case runs with four sectors and with bgdiam 24 and bgap 5, so the sector lines and
        // the "*BG" line exist for the cases that change them.
        h.npsfsec = 2;
        for (int l = 1; l <= 2; ++l)
            for (int m = 1; m <= 2; ++m) h.sectors.push_back({m, l, 2.0f, {1}});
        PhmObject o = star();
        o.bgdiam = 24.0f;
        o.bgap = 5;
        const std::vector<std::string> normal = write(c.layout, h, {o});
        c.change(h, o);
        const std::vector<std::string> wide = write(c.layout, h, {o});
        ASSERT_EQ(wide.size(), normal.size());
        const std::size_t at = static_cast<std::size_t>(c.line);
        ASSERT_LT(at, wide.size());
        const std::string& w = wide[at];
        const std::string& n = normal[at];
        const std::string what(c.what);
        // Header-field cases are picked out by name. A new case for a header field must add its
        // name here; otherwise it goes through the word comparison below instead of the column
        // check.
        const bool header_line = what == "picture width" || what == "class limit" || what == "sector FWHM" || what == "bright-galaxy diameter";
        if (!header_line) {
            // In the object blocks a value that fits its field in no way, or
            // fills it right after the number before, is written whole after
            // a blank: the line grows and every other number reads as before.
            const auto words = [](const std::string& line) {
                // Splitting on whitespace makes only the words and their order count, not their
                // columns.
                std::istringstream in(line);
                std::vector<std::string> v;
                for (std::string x; in >> x;) v.push_back(x);
                return v;
            };
            const std::vector<std::string> ww = words(w), nw = words(n);
            ASSERT_EQ(ww.size(), nw.size()) << w << "\n" << n;
            int differ = 0;
            for (std::size_t k = 0; k < ww.size(); ++k) {
                differ += ww[k] != nw[k];
                EXPECT_EQ(ww[k].find('*'), std::string::npos) << w;
            }
            // Exactly one word differs: the grown value changed, and every other number reads as
            // before.
            EXPECT_EQ(differ, 1) << w;
            EXPECT_GE(w.size(), n.size()) << w;
            continue;
        }
        // Header fields keep their columns, holding either the expected text or as many asterisks
        // as the field has columns.
        EXPECT_EQ(cols(w, c.a, c.b), c.text ? std::string(c.text) : std::string(static_cast<std::size_t>(c.b - c.a + 1), '*'))
            << w;
        // The header line keeps its length, and everything before column a and after column b is
        // unchanged.
        ASSERT_EQ(w.size(), n.size());
        EXPECT_EQ(w.substr(0, static_cast<std::size_t>(c.a - 1)), n.substr(0, static_cast<std::size_t>(c.a - 1)));
        EXPECT_EQ(w.substr(static_cast<std::size_t>(c.b)), n.substr(static_cast<std::size_t>(c.b)));
        for (std::size_t k = 0; k < wide.size(); ++k)
            if (k != at) {
                EXPECT_EQ(wide[k], normal[k]) << "line " << k;
            }
    }
    // The phot line's own rules: a four-digit number uses the blank before it, and x 1234.567
    // takes one decimal in its six columns. A sky of 1e10 and a sigma of 1e8 are written in full
    // after blanks.
    PhmObject o = star();
    const std::string normal = phot_line(o);
    o.num = 1234;
    o.sky = 1.0e10f;
    o.x = 1234.567f;
    o.sig = 1.0e8f;
    const std::string wide = phot_line(o);
    // The number takes the blank before it: nothing is lost.
    EXPECT_EQ(cols(wide, 1, 4), "1234");
    EXPECT_EQ(cols(wide, 6, 11), "1234.6");
    EXPECT_EQ(cols(wide, 12, 75), cols(normal, 12, 75));
    // The sky, too wide for its ten columns, and the sigma, which would
    // fill its own right after it, are written with their decimals after a
    // blank: the line grows and both read back as numbers.
    EXPECT_EQ(wide.substr(75), " 10000000000.000 100000000.000");
}

}  // namespace

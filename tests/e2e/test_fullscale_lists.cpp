// Lists at full scale through the real program: position files past the
// list's 150,000 places ("rpof" says how many it left out, its count line
// keeps a blank after its label), a saved .pos keeps the numbers from
// 100,000 up, a list of positions as wide as their columns is saved and
// read back whole, "frpo" and "frps" say how many objects of a long
// catalogue they left out, "comb" past the capacity adds what fits and
// says what it left out, "phot" keeps every object's number on lists of
// more than 1,000 and 10,000 objects, the posf totals of "comb" and "trim" past
// their four columns, and "xovh" on more than 99,999 objects warns about
// what is lost (the numbers), not about the photometry.  The big lists
// are written straight to their files; the pictures stay small.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// The whitespace-separated words of a line.
std::vector<std::string> words(const std::string& l) {
    std::istringstream in(l);
    std::vector<std::string> v;
    for (std::string w; in >> w;) v.push_back(w);
    return v;
}

// A position file of n objects in the save's form, spread over a picture of
// ni x nj pixels (object k at column 1 + (k - 1) % ni, row 1 + ((k - 1) /
// ni) % nj), with the count and heading on its first line.
std::string big_pos(int n, int ni, int nj) {
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 36 + 100);
    char line[128];
    std::snprintf(line, sizeof line, "%6d %-60s\n", n, "big list");
    text += line;
    for (int k = 1; k <= n; ++k) {
        std::snprintf(line, sizeof line, " %6d%6d %4d  %7d  %5d\n", 1 + (k - 1) % ni, 1 + ((k - 1) / ni) % nj, 0, 0, k % 100000);
        text += line;
    }
    return text;
}

// A flat picture of ni x nj at 1000 with a little noise, as name.fits.
void flat_picture(const TempDir& dir, const std::string& name, int ni, int nj) {
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{ni, nj, LONG_IMG, {}, [](int i, int j) { return 1000 + (i * 7 + j * 13) % 5; }}}), 0);
}

TEST(FullScaleLists, RpofSaysHowManyObjectsItLeftOut) {
    TempDir dir;
    dir.write("big.pos", big_pos(160000, 400, 400));
    const XovRun r = run_xov(dir, "rpof 1 big\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The count stands apart from its label, and the objects left out are
    // counted.
    EXPECT_GE(find_out(r.lines, "  # of objs 150000   first obj:     1    1"), 0) << r.output;
    EXPECT_GE(find_out(r.lines, "  +++ only the first 150000 objects of the file read, 10000 more left out +++"), 0) << r.output;
}

TEST(FullScaleLists, RpofOfAFullListSaysNothingMore) {
    TempDir dir;
    dir.write("full.pos", big_pos(150000, 400, 400));
    const XovRun r = run_xov(dir, "rpof 1 full\nstop\n");
    EXPECT_GE(find_out(r.lines, "  # of objs 150000   first obj:     1    1"), 0) << r.output;
    EXPECT_EQ(r.output.find("left out"), std::string::npos) << r.output;
}

TEST(FullScaleLists, ASavedPositionFileKeepsEveryNumber) {
    TempDir dir;
    constexpr int kN = 100010, kNi = 100, kNj = 100;
    flat_picture(dir, "flat", kNi, kNj);
    dir.write("big.pos", big_pos(kN, kNi, kNj));
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 big\nposf\nsave 1 saved\n\nq\nrpof 2 saved\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto lines = split_lines(dir.read("saved.pos"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kN) + 3);
    for (int k = 1; k <= kN; ++k) {
        const std::string& l = lines[static_cast<std::size_t>(k) + 2];
        // I, J, code and pixel value in their columns, the number ending in
        // column 34 with a blank before it.
        ASSERT_EQ(l.size(), 34u) << l;
        EXPECT_EQ(std::stoi(l.substr(1, 6)), 1 + (k - 1) % kNi) << l;
        EXPECT_EQ(std::stoi(l.substr(7, 6)), 1 + ((k - 1) / kNi) % kNj) << l;
        EXPECT_EQ(l.substr(13, 6), "    0 ") << l;
        const auto w = words(l);
        ASSERT_EQ(w.size(), 5u) << l;
        EXPECT_EQ(w[4], std::to_string(k)) << l;
        if (::testing::Test::HasFailure()) break;
    }
    // The program reads it back whole.
    EXPECT_GE(find_out(r.lines, "  # of objs 100010   first obj:     1    1"), 0) << r.output;
}

TEST(FullScaleLists, PhotKeepsEveryNumberOnLongLists) {
    TempDir dir;
    constexpr int kN = 10050, kNi = 100, kNj = 100;
    flat_picture(dir, "flat", kNi, kNj);
    // Objects well inside the picture, so each one is measured.
    std::vector<xovtest::PosEntry> objs;
    for (int k = 1; k <= kN; ++k) objs.push_back({20 + (k - 1) % 60, 20 + ((k - 1) / 60) % 60, 0, 0});
    dir.write("long.pos", xovtest::pos_text("long list" + std::string(51, ' '), objs));
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 long\nphot 1 long x 5 15\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The numbers from 10000 on take one column more, and the run says so.
    EXPECT_GE(find_out(r.lines, "  +++ object numbers from 10000 on take one column more, the blank before x: the fields after them keep their columns +++"), 0)
        << r.output;
    const auto file = split_lines(dir.read("long.phm"));
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kN));
    for (int k = 1; k <= kN; ++k) {
        const std::string& l = file[static_cast<std::size_t>(k) - 1];
        const auto w = words(l);
        ASSERT_EQ(w.size(), 11u) << l;
        EXPECT_EQ(w[0], std::to_string(k)) << l;
        // Every later column where the layout puts it: the number in
        // columns 1 to 4 (from 10000 on to 5, the blank that stands before
        // x taken), x in 6-11 after a blank, y in 13-18, the counts in
        // 20-29, the line 95 columns.  (From 10000 on every field stood one
        // column further right before, and programs reading the file by
        // its columns read them off.)
        const std::size_t s = k < 10000 ? 0 : 1;
        EXPECT_EQ(std::stoi(l.substr(0, 4 + s)), k) << l;
        EXPECT_EQ(l[4 + s], ' ') << l;
        EXPECT_EQ(std::stod(l.substr(5, 6)), std::stod(w[1])) << l;
        EXPECT_EQ(l[11], ' ') << l;
        EXPECT_EQ(std::stod(l.substr(12, 6)), std::stod(w[2])) << l;
        EXPECT_EQ(l.substr(19, 10), w[3]) << l;
        EXPECT_EQ(l.size(), 95u) << l;
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(FullScaleLists, PosfTotalsPastFourColumnsStandApartFromTheirLabels) {
    TempDir dir;
    // List 1: 12,000 objects on a grid of 3 pixels; list 2 the same and
    // 500 more one pixel off the grid, which a radius of 0 does not merge.
    std::vector<xovtest::PosEntry> a, b;
    for (int j = 1; j <= 360; j += 3)
        for (int i = 1; i <= 300; i += 3) a.push_back({i, j, 0, 0});
    b = a;
    for (int k = 0; k < 500; ++k) b.push_back({a[static_cast<std::size_t>(k)].i + 1, a[static_cast<std::size_t>(k)].j + 1, 0, 0});
    ASSERT_EQ(a.size(), 12000u);
    dir.write("a.pos", xovtest::pos_text("grid", a));
    dir.write("b.pos", xovtest::pos_text("grid and more", b));
    // Trimming to I 1 .. 270 keeps 90 of the 100 columns of the grid and
    // the objects off it there.
    int kept = 0;
    for (int k = 0; k < 12000; ++k) kept += a[static_cast<std::size_t>(k)].i <= 270;
    for (int k = 0; k < 500; ++k) kept += b[12000 + static_cast<std::size_t>(k)].i <= 270;
    const XovRun r = run_xov(dir, "posf\nrpof 1 a\nrpof 2 b\ncomb 1 2\n0\ntrim 1\n1 270\n1 400\nn\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The first line follows the radius question on its line.
    const int merged = xovtest::find_end(r.lines, "  .. merge radius= 0 pix;  total objs merged: 12000");
    ASSERT_GE(merged, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(merged) + 1], " --- total number merged: 12000");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(merged) + 2], "   total new obj addeded to file 1: 500 (verified: 500)");
    EXPECT_GE(xovtest::find_end(r.lines, "  ...Position file trimmed to " + std::to_string(kept) + " objects,"), 0) << r.output;
}

// The object lines of a position file (the lines after the header that do
// not begin with "#"), each as its first three words read as I, J and
// code.
struct Pos {
    int i, j, code;
    bool operator==(const Pos&) const = default;
};
std::vector<Pos> object_lines(const std::string& text) {
    std::vector<Pos> v;
    const auto lines = split_lines(text);
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (!lines[k].empty() && lines[k][0] == '#') continue;
        // A word that is not one whole integer gives a code no list holds.
        const auto w = words(lines[k]);
        Pos p{0, 0, -12345};
        int n[3] = {};
        std::size_t used = 0;
        for (std::size_t c = 0; c < 3 && c < w.size(); ++c) {
            char* end = nullptr;
            const long x = std::strtol(w[c].c_str(), &end, 10);
            if (*end != '\0') break;
            n[c] = static_cast<int>(x);
            ++used;
        }
        if (used == 3) p = {n[0], n[1], n[2]};
        v.push_back(p);
    }
    return v;
}

TEST(FullScaleLists, ASavedListOfWidePositionsReadsBackWhole) {
    // 150,000 objects, most with I from 100,000 up and J at -10,000 and
    // below (or I at -10,000 and below and J from 100,000 up): a list
    // made from another program's positions.  Every tenth object lies on
    // the picture, as on an ordinary list.
    TempDir dir;
    constexpr int kN = 150000, kNi = 100, kNj = 100;
    flat_picture(dir, "flat", kNi, kNj);
    std::vector<Pos> truth;
    truth.reserve(kN);
    const int codes[] = {0, 1, -1, -999, 6};
    for (int k = 1; k <= kN; ++k) {
        const int code = codes[k % 5];
        if (k % 10 == 0)
            truth.push_back({1 + k % kNi, 1 + (k / kNi) % kNj, code});
        else if (k % 10 == 5)
            truth.push_back({-10000 - (k * 31) % 90000, 100000 + (k * 17) % 900000, code});
        else
            truth.push_back({100000 + (k * 7919) % 900000, -10000 - static_cast<int>((k * 104729LL) % 90000), code});
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(kN) * 24 + 80);
    char line[96];
    std::snprintf(line, sizeof line, "%6d %-60s\n", kN, "wide positions");
    text += line;
    for (const Pos& t : truth) {
        std::snprintf(line, sizeof line, " %d %d %d\n", t.i, t.j, t.code);
        text += line;
    }
    dir.write("wide.pos", text);
    // Saved, read back into list 2, and list 2 saved again.
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 wide\nposf\nsave 1 saved\n\nq\nrpof 2 saved\nposf\nsave 2 again\n\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 4000);
    EXPECT_EQ(r.output.find("error in reading file"), std::string::npos);
    EXPECT_EQ(xovtest::occurrences(r.lines, "  # of objs 150000   first obj:"), 2);
    const std::vector<Pos> saved = object_lines(dir.read("saved.pos"));
    const std::vector<Pos> again = object_lines(dir.read("again.pos"));
    EXPECT_EQ(saved.size(), truth.size());
    EXPECT_EQ(again.size(), truth.size());
    int in_saved = 0, read_back = 0;
    for (std::size_t k = 0; k < truth.size(); ++k) {
        in_saved += k < saved.size() && saved[k] == truth[k];
        read_back += k < again.size() && again[k] == truth[k];
    }
    EXPECT_EQ(in_saved, kN) << "objects the saved file gives at their positions";
    EXPECT_EQ(read_back, kN) << "objects at their positions after the read back";
    // An ordinary object keeps its line exactly.
    const auto lines = split_lines(dir.read("saved.pos"));
    for (int k = 10; k <= kN; k += 10) {
        const Pos& t = truth[static_cast<std::size_t>(k) - 1];
        std::snprintf(line, sizeof line, " %6d%6d %4d  %7d  %5d", t.i, t.j, t.code, 1000 + (t.i * 7 + t.j * 13) % 5, k % 100000);
        std::string want = line;
        if (k >= 100000) want = want.substr(0, 27) + " " + std::to_string(k);
        ASSERT_EQ(lines[static_cast<std::size_t>(k) + 2], want);
    }
}

// The I and J of object k in the listing of "t" (no picture: the out of
// bound form), or (0, 0) when no line lists it.
std::pair<int, int> listed(const std::vector<std::string>& lines, int k) {
    for (const std::string& l : lines) {
        const auto w = words(l);
        if (w.size() >= 4 && w[0] == std::to_string(k) && w[1] != "objects") return {std::stoi(w[2]), std::stoi(w[3])};
    }
    return {0, 0};
}

TEST(FullScaleLists, CataloguesLongerThanAListSayWhatTheyLeftOut) {
    // Catalogues of another program with more data lines than a list
    // holds: the first 150,000 objects are kept, and the rest is counted
    // as the .pos reader counts it.  The frps catalogue has a heading line
    // and a line of other numbers after each data line, which the step
    // passes over (they would give objects of their own).
    struct Case {
        const char* word;
        std::string file, answers;
        int data_lines;
        std::pair<int, int> last_kept;
    };
    const int n1 = 160000, n2 = 155000;
    const std::vector<Case> cases = {
        {"frpo", "cat1.txt", "cat1.txt\n1 1\n1 2\n", n1, {150000 * 7 % 1000 + 1, 150000 / 1000 + 1}},
        {"frps", "cat2.txt", "cat2.txt\n2 2\n2 3\n0.5\n", n2, {150000 * 7 % 1000 + 1, 150000 / 1000 + 1}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const bool scaled = std::string(c.word) == "frps";
        std::string text;
        text.reserve(static_cast<std::size_t>(c.data_lines) * 32);
        if (scaled) text += "# name x y\n";
        char line[96];
        for (int k = 1; k <= c.data_lines; ++k) {
            const int x = k * 7 % 1000 + 1, y = k / 1000 + 1;
            if (scaled)
                std::snprintf(line, sizeof line, "star%d %d.0 %d.0 17.5\n0 0 0 0\n", k, 2 * x, 2 * y);
            else
                std::snprintf(line, sizeof line, "%d.4 %d.0\n", x, y);
            text += line;
        }
        dir.write(c.file, text);
        const XovRun r = run_xov(dir, "posf\n" + std::string(c.word) + " 1\n" + c.answers + "t 1 150000\nq\nstop\n");
        EXPECT_EQ(r.status, 0) << c.word;
        EXPECT_GE(find_out(r.lines, "  150000 objects --   Read from file - " + c.file), 0) << c.word << r.output;
        EXPECT_EQ(listed(r.lines, 150000), c.last_kept) << c.word;
        // The line follows the last question on its line.
        EXPECT_GE(xovtest::find_end(r.lines, "  +++ only the first 150000 objects of the file read, " + std::to_string(c.data_lines - 150000) +
                                                 " more left out +++"),
                  0)
            << c.word << r.output;
    }
}

TEST(FullScaleLists, CombPastTheCapacityAddsWhatFitsAndSaysWhatItLeftOut) {
    // List 1: 100,000 objects.  List 2: the first 10,000 of them again and
    // 90,000 more far from any of list 1, which do not all fit.
    TempDir dir;
    std::vector<xovtest::PosEntry> a, b;
    for (int k = 0; k < 100000; ++k) a.push_back({1 + k % 1000, 1 + k / 1000, 0, 0});
    for (int k = 0; k < 10000; ++k) b.push_back(a[static_cast<std::size_t>(k)]);
    for (int k = 0; k < 90000; ++k) b.push_back({1 + k % 1000, 1001 + k / 1000, 1, 0});
    dir.write("a.pos", xovtest::pos_text("list a", a));
    dir.write("b.pos", xovtest::pos_text("list b", b));
    // Pictures under both lists, so the saves have no position to warn of.
    flat_picture(dir, "flat", 1000, 1090);
    const XovRun r = run_xov(dir, "rdis 1 flat\nrdis 2 flat\nposf\nrpof 1 a\nrpof 2 b\ncomb 1 2\n0\nsave 1 comb\n\nsave 2 bafter\n\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 3000);
    const int merged = xovtest::find_end(r.lines, "  .. merge radius= 0 pix;  total objs merged: 10000");
    ASSERT_GE(merged, 0) << r.output.substr(0, 3000);
    EXPECT_TRUE(xovtest::in_order(r.lines, {" --- total number merged: 10000", "   total new obj addeded to file 1: 50000 (verified: 90000)",
                                            "  +++ only the first 50000 new objects added, 40000 more left out +++"}));
    // List 1 keeps its objects and gains the first 50,000 of list 2's new
    // ones, in J order; list 2 is unchanged.
    std::vector<Pos> want;
    for (const auto& e : a) want.push_back({e.i, e.j, 0});
    for (int k = 0; k < 50000; ++k) want.push_back({1 + k % 1000, 1001 + k / 1000, 1});
    const std::vector<Pos> got = object_lines(dir.read("comb.pos"));
    EXPECT_EQ(got.size(), want.size());
    int same = 0;
    for (std::size_t k = 0; k < want.size() && k < got.size(); ++k) same += got[k] == want[k];
    EXPECT_EQ(same, 150000) << "objects of list 1 where they should be";
    const std::vector<Pos> b_after = object_lines(dir.read("bafter.pos"));
    ASSERT_EQ(b_after.size(), b.size());
    for (std::size_t k = 0; k < b.size(); ++k) ASSERT_EQ(b_after[k], (Pos{b[k].i, b[k].j, b[k].code})) << k;
}

TEST(FullScaleLists, XovhWarnsAboutTheNumbersPast99999) {
    TempDir dir;
    flat_picture(dir, "flat", 100, 100);
    dir.write("big.pos", big_pos(100001, 100, 100));
    // The warning comes before the first question; the command ends there
    // at the end of the input.
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 big\nxovh 1\n");
    EXPECT_EQ(r.output.find("may be incorrect"), std::string::npos) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {"   *** Warning, number of objects >  99999",
                                            "     object numbers above 99999 do not fit their 5 columns of the .phm file: they are written whole and their lines grow;",
                                            "     every object is measured and written, in list order, its growth line opening with its list position I J"}));
}

}  // namespace

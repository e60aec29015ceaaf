// The "mfo" sub-level through the real program: entering and leaving it,
// "%" lines and the history, the picture operations on listed directory
// entries (pictures rewritten over their own files, backups, directory
// entries updated), a failed backup, "del" and "comm".
//
// Every run works on one small gallery: pictures p1..p4 of 12 x 4 and p5 of
// 8 x 3, 16 bits, with a low column 8 and a hot pixel at (3, 2), and the
// operand pictures mask, div and flat, all listed in xovdir.dat behind a
// title line.  The title line is skipped when the file is read and not
// written back, so a copy of xovdir.dat taken with a "%" line tells whether
// the directory file had been rewritten by then.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/textfield.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::in_order;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

std::string pad(const std::string& s, int n) { return xov::padto(s, n); }

std::string num(int v, int w) {
    const std::string s = std::to_string(v);
    return std::string(static_cast<std::size_t>(std::max(0, w - static_cast<int>(s.size()))), ' ') + s;
}

// A picture: size and pixels, row 1 first.
struct Pic {
    int w = 0, h = 0;
    std::vector<int> v;
    int at(int i, int j) const { return v[static_cast<std::size_t>((j - 1) * w + i - 1)]; }
    template <class F>
    static Pic make(int w, int h, F&& f) {
        Pic p{w, h, {}};
        for (int j = 1; j <= h; ++j)
            for (int i = 1; i <= w; ++i) p.v.push_back(f(i, j));
        return p;
    }
};

constexpr int kPictures = 5;

// Picture k of the gallery: a ramp, column 8 low by 40, pixel (3, 2) hot.
int ramp(int k, int i, int j) { return 100 * k + 20 * j + i; }
Pic original(int k) {
    const int w = k < 5 ? 12 : 8, h = k < 5 ? 4 : 3;
    return Pic::make(w, h,
                     [k](int i, int j) { return ramp(k, i, j) - (i == 8 ? 40 : 0) + (i == 3 && j == 2 ? 5000 : 0); });
}
// The operands: a bad-pixel mask, a divisor with pixels below 1 in columns
// 1 and 2, and a flat of 4 with three odd pixels.
Pic mask_pic() {
    return Pic::make(12, 4, [](int i, int j) { return i == 3 && j == 2 ? 1 : 0; });
}
int div_at(int i) { return i == 1 ? 0 : i == 2 ? -3 : 2; }
Pic div_pic() {
    return Pic::make(12, 4, [](int i, int) { return div_at(i); });
}
int flat_at(int i, int j) { return j == 1 && i == 1 ? 8 : j == 1 && i == 2 ? 1 : j == 1 && i == 3 ? 0 : 4; }
Pic flat_pic() { return Pic::make(12, 4, flat_at); }

// A directory entry as xovdir.dat holds it.
struct Entry {
    std::string name, com;
    int w = 0, h = 0;
    std::array<int, 5> flags{};
    std::string text() const {
        std::string l2 = "  0 ";
        for (int f : flags) l2 += std::to_string(f) + "   ";
        return " " + pad(name, 12) + " " + pad(com, 35) + num(w, 5) + num(h, 5) + "\n" + l2 + "\n";
    }
};

std::vector<Entry> gallery_entries() {
    std::vector<Entry> e;
    for (int k = 1; k <= kPictures; ++k) {
        const Pic p = original(k);
        e.push_back({"p" + std::to_string(k), "pic " + std::to_string(k), p.w, p.h, {}});
    }
    e[2].flags[1] = 1;  // p3 has had a bad-pixel fix before
    for (const char* n : {"mask", "div", "flat"}) e.push_back({n, "operand", 12, 4, {}});
    return e;
}

const std::string kTitle = "P mfo test gallery\n";

std::string dir_text(const std::vector<Entry>& entries, bool title) {
    std::string s = title ? kTitle : "";
    for (const Entry& e : entries) s += e.text();
    return s;
}

void write_pic(const TempDir& dir, const std::string& name, const Pic& p) {
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"),
                                  {{p.w, p.h, SHORT_IMG, {}, [&p](int i, int j) { return p.at(i, j); }}}),
              0)
        << name;
}

// Writes the gallery into dir; returns the picture files' bytes, by k.
std::vector<std::string> make_gallery(const TempDir& dir) {
    std::vector<std::string> bytes(kPictures + 1);
    for (int k = 1; k <= kPictures; ++k) {
        write_pic(dir, "p" + std::to_string(k), original(k));
        bytes[static_cast<std::size_t>(k)] = dir.read("p" + std::to_string(k) + ".fits");
    }
    write_pic(dir, "mask", mask_pic());
    write_pic(dir, "div", div_pic());
    write_pic(dir, "flat", flat_pic());
    dir.write("xovdir.dat", dir_text(gallery_entries(), true));
    return bytes;
}

// Index of the first line from `from` on that holds `text`, or -1 (output
// after a prompt or a question stands on the prompt's line).
int find_has(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (auto k = static_cast<std::size_t>(std::max(from, 0)); k < lines.size(); ++k)
        if (lines[k].find(text) != std::string::npos) return static_cast<int>(k);
    return -1;
}

// Success when the output holds the texts in this order (several may
// stand on one line behind questions without line ends).
::testing::AssertionResult has_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    const std::string text = xovtest::joined(lines);
    std::size_t at = 0;
    for (const std::string& l : want) {
        const std::size_t k = text.find(l, at);
        if (k == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: [" << l << "]\n" << text;
        at = k + l.size();
    }
    return ::testing::AssertionSuccess();
}

// Number of lines that end with `text`.
int count_ends(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (int k = find_end(lines, text); k >= 0; k = find_end(lines, text, k + 1)) ++n;
    return n;
}

// Index of the first line from `from` on that starts with `prefix`, or -1.
int find_start(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
    for (auto k = static_cast<std::size_t>(std::max(from, 0)); k < lines.size(); ++k)
        if (lines[k].rfind(prefix, 0) == 0) return static_cast<int>(k);
    return -1;
}

// The lines listed by "hist", right-trimmed, without their numbers.
std::vector<std::string> history(const std::vector<std::string>& lines) {
    std::vector<std::string> h;
    for (const std::string& l : lines) {
        const auto c = l.find(":: ");
        if (l.rfind("  <", 0) == 0 && c != std::string::npos) h.emplace_back(xov::trimr(l.substr(c + 3)));
    }
    return h;
}

const std::string kInvalid = "  **** Invalid mfo>> command ";
const std::string kInputError = "     ++++ input ERROR, try again ++++   ";

TEST(MfoCommands, EnteringRunningShellLinesAndLeaving) {
    struct Case {
        std::string what;
        bool parmfile_on;   // ibackup 1 in the parameter file
        std::string pre;    // lines before "mfo"
        std::string leave;  // the word that leaves
        bool on, rewrites;
    };
    const std::vector<Case> cases = {
        {"parameter file, q", true, "", "q", true, true},
        {"set command, xov", false, "set ibackup 1\n", "xov", true, true},
        {"default, qns", false, "", "qns", false, false},
        {"set back to 0, qns", true, "set ibackup 0\n", "qns", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.parmfile_on) xovtest::write_parmfile(dir, {{13, " 1    /  ibackup"}});
        make_gallery(dir);
        const auto r = run_xov(dir, c.pre + "mfo\n% touch marker\ncom\n\nbpfix 9\ndir 2 3\ndir 2-3\n" + c.leave +
                                        "\n% cp xovdir.dat snap\nhist\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(in_order(r.lines,
                             {" ///Multiple File Operators, q to getout/// ",
                              "     ++warning: <F>1 will be overwritten for mfo operations++",
                              c.on ? "    ----- Auto-backup is **** ON **** ----" : "    ----- Auto-backup is OFF ----",
                              c.on ? " \a" : " \a\a"}))
            << r.output;
        // The shell line ran and the prompt came back for the next lines.
        EXPECT_TRUE(dir.exists("marker"));
        EXPECT_EQ(count_ends(r.lines, kInvalid), 2) << r.output;  // "com" and the blank line
        // "bpfix" is "bpfi"; its list names no entry, so nothing more is done.
        EXPECT_TRUE(has_in_order(r.lines, {"  MULTIPLE BAD PIXEL FIX", "  *** no directory entry 9 , skipped ***"}))
            << r.output;
        EXPECT_EQ(find_end(r.lines, "  Enter mask frame number, (deflt: 2 Ctr d out): "), -1) << r.output;

        // "dir 2 3" lists entries 2 and 3; "dir 2-3" (one word that is not
        // an integer) lists them all.
        const std::string head = " //// Disk Picture Directory ////       8 files";
        const int l1 = find_start(r.lines, head), l2 = find_start(r.lines, head, l1 + 1);
        ASSERT_GE(l1, 0) << r.output;
        ASSERT_GT(l2, l1) << r.output;
        const std::string e1 = "  1 - " + pad("p1", 20) + "   " + pad("pic 1", 35) + "   12    4 [ 0]";
        const std::string e3 = "  3 - " + pad("p3", 20) + "   " + pad("pic 3", 35) + "   12    4 [ 0]";
        for (const std::string& e : {"  2 - " + pad("p2", 20), e3}) {
            const int k = find_start(r.lines, e, l1);
            EXPECT_GT(k, l1) << e;
            EXPECT_LT(k, l2) << e;
        }
        EXPECT_GT(find_start(r.lines, e1, l1), l2) << r.output;
        EXPECT_NE(find_start(r.lines, "  8 - flat ", l2), -1) << r.output;

        // The directory file as it was just after leaving.
        EXPECT_EQ(dir.read("snap"), dir_text(gallery_entries(), !c.rewrites));

        // The mfo lines in the history, behind their prefix, among the
        // command lines.
        const std::vector<std::string> want = {"mfo",           ":mfo :% touch marker", ":mfo :com",
                                               ":mfo :",        ":mfo :bpfix 9",        ":mfo :dir 2 3",
                                               ":mfo :dir 2-3", ":mfo :" + c.leave,     "% cp xovdir.dat snap",
                                               "hist"};
        const std::vector<std::string> h = history(r.lines);
        ASSERT_GE(h.size(), want.size()) << r.output;
        EXPECT_EQ(std::vector<std::string>(h.end() - static_cast<long>(want.size()), h.end()), want) << r.output;
    }
}

TEST(MfoCommands, EndOfInputLeavesTheSubLevel) {
    TempDir dir;
    make_gallery(dir);
    const auto r = run_xov(dir, "mfo\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The main prompt follows the mfo prompt at once.
    const int k = find_has(r.lines, " xov-mfo>> ");
    ASSERT_GE(k, 0) << r.output;
    ASSERT_LT(static_cast<std::size_t>(k + 1), r.lines.size()) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(k)], " xov-mfo>> ");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 1)], "xov  2>> ");
    EXPECT_EQ(r.lines.back().rfind("xov  2>>   ...Exit xov: ", 0), 0u) << r.output;
}

// Words whose results the operations test leaves out reach their routines
// in their modes: the banners, and the questions that tell the modes apart.
TEST(MfoCommands, WordsReachTheirOperations) {
    TempDir dir;
    make_gallery(dir);
    const auto r = run_xov(dir,
                           "mfo\nrfla 9\ncfla 9\nprfl 9\npcfl 9\nlflt 9\npflt 9\nscbc 9\nscbr 9\nflbc 9\nflbr 9\n"
                           "cfla 1\n1 4\nprfl 2\n1 12\n2 3\n1 1\nqns\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_in_order(
        r.lines,
        {"  MULTIPLE SELF-FLATENNING BY ROW MODES", "  MULTIPLE SELF-FLATENNING BY COL MODES",
         "  MULTIPLE SELF-FLATENNING BY ROW MODES", "  MULTIPLE SELF-FLATENNING BY COL MODES",
         "  MULTIPLE line-flatenning\n", "  MULTIPLE line-flatenning with polynomial fit",
         "   MULTIPLE BAO column SCALING", "   MULTIPLE BAO row SCALING", "   MULTIPLE BAO column FILLING",
         "   MULTIPLE BAO row FILLING",
         // "cfla" asks for J limits only.
         "  MULTIPLE SELF-FLATENNING BY COL MODES", "   Enter Upper and Lower J co-ord to be used (deflt:",
         // "prfl" adds the lines to fix and the reference lines.
         "  MULTIPLE SELF-FLATENNING BY ROW MODES", "   Enter Upper and Lower I co-ord to be used (deflt:",
         "   Enter 1st and last row/col to be fixed (deflt:", "   Enter 1st and last reference rows/cols (deflt:"}))
        << r.output;
    EXPECT_EQ(count_ends(r.lines, "  *** no directory entry 9 , skipped ***"), 10) << r.output;
    EXPECT_EQ(r.output.find("   Enter 1st and last row/col to be fixed"),
              r.output.rfind("   Enter 1st and last row/col to be fixed"));
}

// Expected result of an operation on picture k.
using Result = std::function<Pic(int k, const Pic& was)>;
using Update = std::function<void(Entry&)>;

Pic same(int, const Pic& was) { return was; }
void none(Entry&) {}
void turned(Entry& e) {
    std::swap(e.w, e.h);
    e.flags[3] += 1;
}
void flipped(Entry& e) { e.flags[3] += 1; }

TEST(MfoCommands, OperationsRewriteExactlyTheListedPictures) {
    struct Case {
        std::string what;
        std::string pre;    // main-level lines before "mfo"
        std::string lines;  // the mfo lines: the word with its list, the answers
        std::set<int> written;
        Result result;
        Update update;
        std::vector<std::string> want;  // output texts, in order
        bool rewrites = true;           // the operation rewrote xovdir.dat
    };
    const std::vector<Case> cases = {
        {"r90",
         "",
         "r90 1 3-4\n",
         {1, 3, 4},
         [](int, const Pic& a) { return Pic::make(a.h, a.w, [&](int i, int j) { return a.at(j, a.h - i + 1); }); },
         turned,
         {"  MASS ROTATOR", " 3  entries:", "    1   3   4", "   ++ original saved in p1.B ++",
          "   ++ original saved in p3.B ++", "   ++ original saved in p4.B ++"}},
        {"r90c",
         "",
         "r90c 2\n",
         {2},
         [](int, const Pic& a) { return Pic::make(a.h, a.w, [&](int i, int j) { return a.at(a.w - j + 1, i); }); },
         turned,
         {"  MASS ROTATOR", "   ++ original saved in p2.B ++"}},
        {"r180",
         "",
         "r180 5\n",
         {5},
         [](int, const Pic& a) {
             return Pic::make(a.w, a.h, [&](int i, int j) { return a.at(a.w - i + 1, a.h - j + 1); });
         },
         flipped,
         {"  MASS ROTATOR"}},
        {"mirj",
         "",
         "mirj 1 2\n",
         {1, 2},
         [](int, const Pic& a) { return Pic::make(a.w, a.h, [&](int i, int j) { return a.at(a.w - i + 1, j); }); },
         flipped,
         {"  MASS MIRROR INVERSION"}},
        {"miri",
         "",
         "miri 3\n",
         {3},
         [](int, const Pic& a) { return Pic::make(a.w, a.h, [&](int i, int j) { return a.at(i, a.h - j + 1); }); },
         flipped,
         {"  MASS MIRROR INVERSION"}},
        // Limits checked against p1 only; p5 is too small for them and is
        // skipped by the trimmer.
        {"trim",
         "",
         "trim 1 5\n2 13\n2 9\n2 3\n",
         {1},
         [](int, const Pic& a) { return Pic::make(8, 2, [&](int i, int j) { return a.at(i + 1, j + 1); }); },
         [](Entry& e) {
             e.w = 8;
             e.h = 2;
             e.flags[0] = 1;
         },
         {"  MULTIPLE PICTURE TRIMMER ", " I size:   12   8", " J size:    4   3",
          "  *****  ILLEGAL SIZE, TRY AGAIN *****", "  ---- Directory File #  1  TRIMMED",
          "   ++ original saved in p1.B ++", " +++ illegal values, nothing trimmed +++ ", "",
          " ++++ Total    1 files TRIMMED ++++"}},
        // The hot pixel is fixed from its neighbours; p3 says it was fixed
        // before and its counter goes on.
        {"bpfi",
         "rdis 2 mask\n",
         "bpfi 1-3\n1\n5\n2\n",
         {1, 2, 3},
         [](int k, const Pic& a) {
             Pic b = a;
             b.v[static_cast<std::size_t>(1 * a.w + 2)] = ramp(k, 3, 2);
             return b;
         },
         [](Entry& e) { e.flags[1] += 1; },
         {"  MULTIPLE BAD PIXEL FIX", "  ***** ILLEGAL MASK FRAME NUMBER *****",
          "  ***** ILLEGAL MASK FRAME NUMBER *****", "  ---- Directory FILE #  1  FIXED",
          "  ---- Directory FILE #  2  FIXED", " ---WARNING File   3, p3               has already been FIXED before",
          "  ---- Directory FILE #  3  FIXED"}},
        // The low column filled up to its neighbours' level.
        {"flbc",
         "",
         "flbc 3\n8\n",
         {3},
         [](int, const Pic& a) {
             Pic b = a;
             for (int j = 1; j <= a.h; ++j) b.v[static_cast<std::size_t>((j - 1) * a.w + 7)] += 40;
             return b;
         },
         [](Entry& e) { e.flags[2] = 1; },
         {"   MULTIPLE BAO column FILLING",
          "  Enter bad column numbers, MULFILE format:", "    (Contiguous, and <=20 in total)",
          " ---- Directory FILE #   3,  1column(S) SCALED/FILLED", "   ++ original saved in p3.B ++"}},
        // Rows need four reference rows beyond the bad ones: refused.
        {"scbr refused",
         "",
         "scbr 1\n2\n",
         {},
         same,
         none,
         {"   MULTIPLE BAO row SCALING", "  ***** ROW NUMBER PASS PICTURE LIMIT ***"}},
        {"fixp",
         "",
         "fixp 3 1\n",
         {1, 3},
         same,
         none,
         {"  MULTIPLE BAD PIXEL FIX **FOR STEWARD THICK CHIP**",
          " ---WARNING File   3, p3               has already been FIXED before", "  ---- Directory FILE #  3  FIXED",
          "  ---- Directory FILE #  1  FIXED"}},
        // Pixels below 1 divide by 1; halves round away from zero.
        {"pdiv",
         "rdis 2 div\n",
         "pdiv 2 4\n2\n3\n",
         {2, 4},
         [](int, const Pic& a) {
             return Pic::make(a.w, a.h, [&](int i, int j) {
                 return static_cast<int>(
                     std::lround(static_cast<float>(a.at(i, j)) * 3.0f / static_cast<float>(std::max(div_at(i), 1))));
             });
         },
         none,
         {"  MULTIPLE PICTURE DIVISION", "  Enter divisor frame number: ", "  ---- Directory FILE #  2  DIVIDED",
          "  ---- Directory FILE #  4  DIVIDED"}},
        // The scale offered is the divisor's mean, each pixel below 1 taken
        // as 1: (1 + 1 + 10 x 2) / 12.
        {"pdiv with the scale offered",
         "rdis 2 div\n",
         "pdiv 3\n2\n\n",
         {3},
         [](int, const Pic& a) {
             return Pic::make(a.w, a.h, [&](int i, int j) {
                 return static_cast<int>(std::lround(static_cast<float>(a.at(i, j)) * (22.0f / 12.0f) /
                                                     static_cast<float>(std::max(div_at(i), 1))));
             });
         },
         none,
         {"  Enter scaling factor: Nres=Scale*Nfr/Ndiv (deflt:      1.8333): ", "  ---- Directory FILE #  3  DIVIDED"}},
        // No divisor frame is offered: a blank answer ends the operation
        // with a line, nothing read or written.
        {"pdiv without a divisor",
         "rdis 2 div\n",
         "pdiv 2 4\n\n",
         {},
         same,
         none,
         {"  Enter divisor frame number:   *** a divisor frame is needed, nothing done ***"},
         false},
        {"fdiv without a divisor",
         "rdis 2 flat\n",
         "fdiv 4\n\n",
         {},
         same,
         none,
         {"  Enter divisor frame number:   *** a divisor frame is needed, nothing done ***"},
         false},
        {"psub without a frame",
         "rdis 3 p1\n",
         "psub 2 4\n\n",
         {},
         same,
         none,
         {"  Enter frame number of frame to be subtracted:   *** a frame to subtract is needed, nothing done ***"},
         false},
        // Without a BIASSEC in the header no strip is offered.
        {"bias without a strip",
         "",
         "bias 1 4\n\n",
         {},
         same,
         none,
         {"  Enter X (I) limints of bias strip:   *** no bias strip in the header (BIASSEC): a strip is needed, nothing done ***"},
         false},
        // Values beyond 16 bits are written as 32-bit integers, not wrapped.
        {"pdiv beyond 16 bits",
         "rdis 2 div\n",
         "pdiv 1\n2\n300\n",
         {1},
         [](int, const Pic& a) {
             return Pic::make(a.w, a.h, [&](int i, int j) { return a.at(i, j) * 300 / std::max(div_at(i), 1); });
         },
         none,
         {"  ---- Directory FILE #  1  DIVIDED",
          "  +++ values do not fit 16 bits: picture written with 32-bit integers"}},
        // The scale is the mode of the flat (4).
        {"fdiv",
         "rdis 2 flat\n",
         "fdiv 4\n2\n",
         {4},
         [](int, const Pic& a) {
             return Pic::make(a.w, a.h, [&](int i, int j) {
                 return static_cast<int>(std::lround(static_cast<double>(a.at(i, j)) * 4 / std::max(flat_at(i, j), 1)));
             });
         },
         none,
         {"  MULTIPLE PICTURE DIVISION", "   Scaling constant:  4.0", "  ---- Directory FILE #  4  DIVIDED"}},
        {"fdiv by an empty frame", "", "fdiv 4\n2\n", {}, same, none, {"  **** FRAME  2  IS EMPTY ****"}, false},
        // Frame 1 and frames beyond the store are refused as operands.
        {"psub",
         "rdis 3 p1\n",
         "psub 2 4\n1\n6\n3\n",
         {2, 4},
         [](int k, const Pic& a) { return Pic::make(a.w, a.h, [k](int, int) { return 100 * (k - 1); }); },
         none,
         {"  MULTIPLE PICTURE SUBTRACTION", kInputError, kInputError, "  ---- Directory FILE #  2  SUBTRACTED",
          "  ---- Directory FILE #  4  SUBTRACTED"}},
        {"psub size discrepancy",
         "rdis 3 p1\n",
         "psub 5\n3\n",
         {},
         same,
         none,
         {"  ***** SIZE DISCREPANCY, NO ACTION TAKEN ****"}},
        // The strip (columns 1-2 of row 1) has the mode 100 k + 21.5; the
        // differences are truncated toward zero.
        {"bias",
         "",
         "bias 1 4\n1 2\n1 1\n",
         {1, 4},
         [](int k, const Pic& a) {
             return Pic::make(a.w, a.h, [&](int i, int j) {
                 return static_cast<int>(
                     std::trunc(static_cast<float>(a.at(i, j)) - (100.0f * static_cast<float>(k) + 21.5f)));
             });
         },
         none,
         {"  MULTIPLE BIAS SUBSTRACT", "          Bias level for file:  p1",
          "  ---Directory FILE #  1  BIAS SUBTRACTED", "          Bias level for file:  p4",
          "  ---Directory FILE #  4  BIAS SUBTRACTED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<std::string> bytes = make_gallery(dir);
        const auto r =
            run_xov(dir, "set ibackup 1\n" + c.pre + "mfo\n" + c.lines + "qns\n% cp xovdir.dat snap\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(has_in_order(r.lines, c.want)) << r.output;

        std::vector<Entry> entries = gallery_entries();
        for (int k = 1; k <= kPictures; ++k) {
            SCOPED_TRACE("p" + std::to_string(k));
            const std::string file = "p" + std::to_string(k) + ".fits";
            if (!c.written.count(k)) {
                EXPECT_EQ(dir.read(file), bytes[static_cast<std::size_t>(k)]);
                EXPECT_FALSE(dir.exists(file + ".B"));
                continue;
            }
            c.update(entries[static_cast<std::size_t>(k - 1)]);
            // The backup holds the picture as it was.
            EXPECT_EQ(dir.read(file + ".B"), bytes[static_cast<std::size_t>(k)]);
            const Pic want = c.result(k, original(k));
            const auto got = read_fits(dir.file(file));
            ASSERT_EQ(got.status, 0);
            EXPECT_EQ(got.n1, want.w);
            EXPECT_EQ(got.n2, want.h);
            EXPECT_EQ(got.pix, want.v);
            if (k == *c.written.begin()) {
                EXPECT_TRUE(xovtest::verified(dir.file(file)));
            }
        }
        EXPECT_EQ(dir.read("snap"), dir_text(entries, !c.rewrites));
    }
}

TEST(MfoCommands, FailedBackupLeavesThePictureAndItsEntry) {
    TempDir dir;
    const std::vector<std::string> bytes = make_gallery(dir);
    dir.write("p2.fits.B", "an older backup\n");
    std::filesystem::create_directory(dir.path() / "p3.fits.B");
    dir.write("p3.fits.B/keep", "x");
    const auto r = run_xov(dir, "set ibackup 1\nmfo\nr90 2-4\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_in_order(
        r.lines, {"   ++ original saved in p2.B ++", "   *** backup copy of p3 failed, picture not written ***",
                  "   ++ original saved in p4.B ++"}))
        << r.output;
    // The older backup was replaced; p3 was neither written nor moved.
    EXPECT_EQ(dir.read("p2.fits.B"), bytes[2]);
    EXPECT_EQ(dir.read("p3.fits"), bytes[3]);
    EXPECT_EQ(dir.read("p3.fits.B/keep"), "x");
    EXPECT_EQ(read_fits(dir.file("p4.fits")).n1, 4);
    std::vector<Entry> entries = gallery_entries();
    turned(entries[1]);
    turned(entries[3]);
    EXPECT_EQ(dir.read("xovdir.dat"), dir_text(entries, false));
}

// Pictures listed for "trim" whose files are gone are skipped, and the
// closing total counts the pictures trimmed and written, not those listed.
TEST(MfoCommands, TrimTotalCountsThePicturesWritten) {
    TempDir dir;
    make_gallery(dir);
    std::filesystem::remove(dir.path() / "p2.fits");
    std::filesystem::remove(dir.path() / "p4.fits");
    const auto r = run_xov(dir, "mfo\ntrim 1-5\n2 7\n1 3\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_in_order(r.lines, {"  ---- Directory File #  1  TRIMMED", "  ---- Directory File #  3  TRIMMED",
                                       "  ---- Directory File #  5  TRIMMED", " ++++ Total    3 files TRIMMED ++++"}))
        << r.output;
    for (int k : {2, 4}) EXPECT_EQ(find_has(r.lines, "  ---- Directory File # " + num(k, 2) + "  TRIMMED"), -1) << r.output;
    for (int k : {1, 3, 5}) {
        const auto f = read_fits(dir.file("p" + std::to_string(k) + ".fits"));
        EXPECT_EQ(f.n1, 6) << k;
        EXPECT_EQ(f.n2, 3) << k;
    }
    EXPECT_FALSE(dir.exists("p2.fits"));
    EXPECT_FALSE(dir.exists("p4.fits"));
}

// A picture read as "name.fits" is listed under that name; with auto-backup
// on, "trim" copies that very file aside and writes the trimmed picture over
// it.
TEST(MfoCommands, TrimWithBackupOfAPictureReadWithItsExtension) {
    TempDir dir;
    const Pic p = original(1);
    write_pic(dir, "mstar", p);
    const std::string bytes = dir.read("mstar.fits");
    const auto r = run_xov(dir, "set ibackup 1\nrdis 1 mstar.fits\nmfo\ntrim 1\n2 7\n1 3\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(find_has(r.lines, "backup copy of"), -1) << r.output;
    EXPECT_TRUE(has_in_order(r.lines, {"  ---- Directory File #  1  TRIMMED", "   ++ original saved in mstar.fits.B ++",
                                       " ++++ Total    1 files TRIMMED ++++"}))
        << r.output;
    EXPECT_EQ(dir.read("mstar.fits.B"), bytes);
    const auto f = read_fits(dir.file("mstar.fits"));
    ASSERT_EQ(f.n1, 6);
    ASSERT_EQ(f.n2, 3);
    EXPECT_EQ(f.pix[0], p.at(2, 1));
    EXPECT_EQ(f.pix[17], p.at(7, 3));
}

TEST(MfoCommands, DeleteRemovesConfirmedPicturesAndRenumbersFrames) {
    struct Case {
        std::string list, answers;
        std::set<int> deleted;
    };
    // Only "y" deletes: Enter, "n" and a capital keep the picture and its
    // file.
    const std::vector<Case> cases = {
        {"3 7", "y\ny\n", {3, 7}},
        {"7 3", "y\ny\n", {3, 7}},
        {"3 7", "\n\n", {}},
        {"3 7", "n\nY\n", {}},
        {"7 3", "\ny\n", {3}},
        // 9 is beyond the directory: its line only, no question.
        {"2 9 4", "y\nn\n", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list + " / " + c.answers);
        TempDir dir;
        make_gallery(dir);
        const std::vector<Entry> before = gallery_entries();
        // Frames read from entries 5, 8 and 3 before the deletion.
        const auto r = run_xov(dir, "rdis 2 p5\nrdis 3 flat\nrdis 4 p3\nmfo\ndel " + c.list + "\n" + c.answers +
                                        "% cp xovdir.dat snap1\ndir\nq\n% cp xovdir.dat snap2\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(find_has(r.lines, "  MULTIPLE PICTURE ***DELETE***, CTR d To quit"), -1) << r.output;
        // A line for every listed number, a question for those in the
        // directory.
        int asked = 0;
        for (std::size_t at = 0;
             (at = r.output.find("   Do you want to delete (y / n=<cr>): ", at)) != std::string::npos; ++at)
            ++asked;
        EXPECT_EQ(asked, 2) << r.output;
        for (std::size_t k = 0; k < before.size(); ++k) {
            const Entry& e = before[k];
            const std::string line = " FILE #" + num(static_cast<int>(k) + 1, 3) + "  " + pad(e.name, 16) + "   " +
                                     pad(e.com, 35) + "     " + num(e.w, 5) + num(e.h, 5);
            const bool listed = (" " + c.list + " ").find(" " + std::to_string(k + 1) + " ") != std::string::npos;
            EXPECT_EQ(r.output.find(line) != std::string::npos, listed) << line << "\n" << r.output;
        }
        if (c.list == "2 9 4") {
            EXPECT_NE(r.output.find(" FILE #  9  " + std::string(16, ' ')), std::string::npos) << r.output;
        }
        EXPECT_EQ(count_ends(r.lines, "    --------- DELETED -------  "), static_cast<int>(c.deleted.size()))
            << r.output;
        std::vector<Entry> after;
        for (std::size_t k = 0; k < before.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            const std::string file = before[k].name + ".fits";
            EXPECT_EQ(dir.exists(file), !c.deleted.count(n)) << file;
            if (!c.deleted.count(n)) after.push_back(before[k]);
        }
        // "del" leaves the file behind; "q" writes it.
        EXPECT_EQ(dir.read("snap1"), dir_text(before, true));
        EXPECT_EQ(dir.read("snap2"), dir_text(after, false));
        // The frames still name their pictures; a deleted one is no longer
        // in the directory.
        EXPECT_NE(find_start(r.lines, " 2- p5              : pic 5"), -1) << r.output;
        EXPECT_NE(find_start(r.lines, " 3- flat            : operand"), -1) << r.output;
        EXPECT_NE(find_start(r.lines, c.deleted.count(3) ? " 4 -Not in DIR" : " 4- p3              : pic 3"), -1)
            << r.output;
    }
}

TEST(MfoCommands, CommentKeptOnBlankAndSetOtherwise) {
    TempDir dir;
    make_gallery(dir);
    const auto r = run_xov(dir, "mfo\ncomm 1 4 9\n\nnew text for four\nqns\n% cp xovdir.dat snap\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" ---- DISK FILE   1  p1              ",
                                   "  Default comment: " + pad("pic 1", 30) + " -- enter new one <30 char",
                                   " ---- DISK FILE   4  p4              "}))
        << r.output;
    // Entry 9 does not exist: no question for it.
    EXPECT_EQ(find_start(r.lines, " ---- DISK FILE   9"), -1) << r.output;
    std::vector<Entry> entries = gallery_entries();
    entries[3].com = "new text for four";
    // "comm" rewrote the directory file itself.
    EXPECT_EQ(dir.read("snap"), dir_text(entries, false));
}

}  // namespace

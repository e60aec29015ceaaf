// The usage lines of the manual that "phel" writes, against the order in
// which each command reads its arguments: for every word of the table the
// help's line names the kinds of input (F frame, N name, S string, I
// integer, R real, B box) in the command's own order and says what they
// are; the command is then typed in the form the line shows, and the
// program shows that it read the arguments so (no question for what was
// given, the box, angle, title or threshold taken from its place).
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

constexpr int kNi = 60, kNj = 50;

// Sky 1000 rising with I and J, and a star of 5000 at (20, 30).
int star_value(int i, int j) {
    const int di = i - 20, dj = j - 30;
    return 1000 + i + 3 * j + (di * di + dj * dj <= 4 ? 5000 : 0);
}

struct Usage {
    const char* what;
    const char* word;               // as the help names it
    const char* args;               // the command's own order of inputs
    const char* names;              // what the line's description says of them
    std::string script;             // typed as the line shows, with its answers
    std::vector<std::string> shown;      // texts the program prints
    std::vector<std::string> not_shown;  // questions it must not ask
    const char* file = "";               // a file it writes
};

void PrintTo(const Usage& u, std::ostream* os) { *os << u.what; }

// The usage lines of the manual: word -> (inputs, description) per line.
struct Line {
    std::string args, text;
};
std::multimap<std::string, Line> usage_lines(const std::string& doc) {
    static const std::regex usage(R"(^   (\S+) +((?:<[A-Z]> *)*)- (.*)$)");
    std::multimap<std::string, Line> m;
    for (const std::string& l : split_lines(doc)) {
        std::smatch s;
        if (!std::regex_match(l, s, usage)) continue;
        std::string args = s[2];
        while (!args.empty() && args.back() == ' ') args.pop_back();
        m.insert({s[1], Line{args, s[3]}});
    }
    return m;
}

const std::string kNoBox = " names no box (BOX1 ... BOX9), nothing done ***";

const std::vector<Usage>& table() {
    static const std::vector<Usage> t = {
        {"Rot", "rot", "<F> <R> <R> <R>", "center I, center J, angle", "rot 1 20 30 90\n",
         {" ...FRAME 1 ROTATED BY 90.00 DEGREES"}, {"Enter center of rotation", "Enter rotation in degrees"}},
        // The position-list word of the same name asks the angle, then the centre.
        {"PosfRot", "rot", "<I>", "rotate positions by angle around center", "posf\nrot 1\n30\n\nq\n",
         {"  Enter rotation in deg (+ = counter-clockwise seen with (1,1) at lower left) [    0.00] :   Enter center of rotation"}, {}},
        {"Boxa", "boxa", "<I> <I> <I> <I> <I>", "I1, size in I, J1, size in J", "boxa 2 100 50 200 60\n",
         {"  ...Box# 2   I=  100 to  149,   J=  200 to  259"}, {"Enter starting"}},
        {"Boxc", "boxc", "<I> <I> <I> <I> <I>", "center I,J, size I,J", "boxc 3 100 100 31 31\n",
         {"  ...Box# 3   I=   85 to  115,   J=   85 to  115"}, {"Enter center"}},
        {"Boxe", "boxe", "<I> <I> <I> <I> <I>", "limits I1 I2 J1 J2", "boxe 5 10 20 30 40\n",
         {"  ...Box# 5   I=   10 to   20,   J=   30 to   40"}, {"Enter co-ord"}},
        {"BoxSet", "box", "<I>", "(1-9)", "boxe 4 1 2 3 4\nbox 4\n", {"  ...Box# 4   I=    1 to    2,   J=    3 to    4"},
         {"Enter new box number"}},
        {"BoxZeroAsks", "box", "<I>", "else asked, 0 = central 31x31", "box 0\n0\n",
         {"  Enter new box number (dflt=<cr>, 0=central 31x31):    ...Box# 0 = central 31x31 pixels"}, {}},
        // The first five cards; with ifitshead 2 every card, as the help's
        // lines below "head <N>" say.
        {"HeadFrame", "head", "<F>", "picture file of frame F", "head 1\n", {" NAXIS1  =                   60"},
         {"OPEN ERROR", "enter FITS file name", " EXTEND  ="}},
        {"HeadEveryCard", "head", "<F>", "picture file of frame F", "set ifitshead 2\nhead 1\n", {" EXTEND  ="}, {}},
        {"HeadName", "head", "<N>", "disk file N (N or N.fits)", "head star.fits\nhead star\n",
         {" NAXIS1  =                   60", " NAXIS1  =                   60"}, {"OPEN ERROR", "ILLEGAL"}},
        {"Hard", "hard", "<F> <S> <R>", "title S, level R sigma", "hard 1 m51 3\n\n", {}, {"ENTER plot level", "Enter title"},
         "m51.map"},
        {"Nhar", "nhard", "<F> <S> <R>", "as hard", "nhard 1 m52 3\n\n", {}, {"ENTER plot level", "Enter title"}, "m52.map"},
        {"Nplt", "nplt", "<F> <S>", "title S", "nplt 1 m53\n\n", {}, {"ENTER plot level", "Enter title"}, "m53.map"},
        {"FindThreshold", "find", "<F> <N> <S> <R>", "file N, comment S,", "set thresky 0\nfind 1 stars nice 0.5\n0\n",
         {"  pos name  stars.pos"}, {"Enter detection threshold", "Enter output", "ENTER comment"}, "stars.pos"},
        {"FindThreshky", "find", "<F> <N> <S> <R>", "file N, comment S,", "find 1 stars nice 0.5\n0\n",
         {"  ..adopted (average) threshold:"}, {"Enter detection threshold"}, "stars.pos"},
        {"Pgsh", "pgsh", "", "frame 1 to hardcopy", "pgsh /png\n", {"  ---Warning: pgsh works on frame 1 only"},
         {"device", "overwrites"}},
        {"Miri", "miri", "<F>", "rows reversed (J flipped)", "miri 1\nwdis 1 out\nflipped\n", {}, {}, "out.fits"},
        {"Mirj", "mirj", "<F>", "columns reversed (I flipped)", "mirj 1\nwdis 1 out\nflipped\n", {}, {}, "out.fits"},
        {"Amag", "amag", "<F>", "pixel = -100 x mag", "amag 1\n25\nwdis 1 out\nmags\n", {}, {}, "out.fits"},
        {"Psfm", "psfm", "<F> <F>", "PSF to frame kf-1", "psfm 1 1\n", {" ++++ WARNING: frame 4 will be used to store PSF"},
         {"Enter frame number of 2nd frame"}},
        {"Medp", "medp", "<S> <F>", "3 to kf-2 frames into F", "rdis 2 star\nrdis 3 star\nmedp \"1 2 3\" 4\n\n",
         {"  Medium filter for frs:   1  2  3"}, {"Enter frame numbers for medium filtering", "storing result"}},
        // The photometry words that take over frames say which.
        {"Psph", "psph", "<F> <N> <S>", "as xovh, bright objects sinc shifted (list 1 only;", "psph 1 n\n",
         {"  -- interim sinc-shifted picture to be stored in 2,"}, {}},
        {"Ssph", "ssph", "<F>", "sectional surface photometry of an object (overwrites frame kf-1)", "ssph 1\nn\n",
         {"  +++++ WARNING: SSPHO WILL OVERWRITE FRAME 4"}, {}},
        {"Isht", "ishtr", "<F>", "as shtr, the shift rounded to whole pixels", "ishtr 1\n",
         {"  *** no match made yet: no shift known"}, {"frame number"}},
        {"Rpge", "rple/ge", "<F> <I> <B>", "limit I", "boxc 2 20 30 3 3\nrpge 1 20000 BOX2\n\n",
         {"  .. search in box i=    19   21 j=    29   31"}, {"Enter upper limit"}},
        {"Car", "car", "<F> <S> <B>", "constant arithmetic on frame F", "boxc 2 20 30 3 3\ncar 1 +100 BOX2\n",
         {"  ...operating on I=   19 to   21, J=   29 to   31"}, {}},
        {"Par", "par", "<S> <B>", "picture arithmetic", "boxc 2 20 30 3 3\npar \"p1=2*p1\" BOX2\n",
         {"  ...operating on I=   19 to   21, J=   29 to   31"}, {"Enter expression"}},
        {"Sflat", "sflat", "<F> <B>", "self-flatten frame F", "sflat 1 BOXA\n", {"  *** BOXA" + kNoBox}, {"block size"}},
    };
    return t;
}

class HelpUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(HelpUsage, LineAndCommandReadTheSameOrder) {
    const Usage& u = GetParam();
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("star.fits"), {{kNi, kNj, SHORT_IMG, {}, star_value}}), 0);
    const auto r = run_xov(dir, "phel\nrdis 1 star\n" + u.script + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;

    // The line of the manual for this form of the word.
    ASSERT_TRUE(dir.exists("xovmenu.doc")) << r.output;
    const auto lines = usage_lines(dir.read("xovmenu.doc"));
    bool found = false;
    for (auto [it, end] = lines.equal_range(u.word); it != end; ++it)
        found = found || (it->second.args == u.args && it->second.text.find(u.names) != std::string::npos);
    EXPECT_TRUE(found) << "no line \"" << u.word << " " << u.args << " - ..." << u.names << "...\" in the manual";

    // The command typed so.
    for (const std::string& l : u.shown) EXPECT_NE(r.output.find(l), std::string::npos) << l << "\n" << r.output;
    for (const std::string& q : u.not_shown) EXPECT_EQ(r.output.find(q), std::string::npos) << q << "\n" << r.output;
    if (*u.file != '\0') {
        EXPECT_TRUE(dir.exists(u.file)) << u.file << "\n" << r.output;
    }
    if (std::string(u.what) == "Miri" || std::string(u.what) == "Mirj" || std::string(u.what) == "Amag") {
        const auto f = read_fits(dir.file("out.fits"));
        ASSERT_EQ(f.status, 0) << r.output;
        ASSERT_EQ(f.n1, kNi);
        ASSERT_EQ(f.n2, kNj);
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) {
                const int got = f.pix[static_cast<std::size_t>((j - 1) * kNi + i - 1)];
                int want = 0;
                if (std::string(u.what) == "Miri") want = star_value(i, kNj - j + 1);
                if (std::string(u.what) == "Mirj") want = star_value(kNi - i + 1, j);
                if (std::string(u.what) == "Amag")
                    want = static_cast<int>(std::lround(-100.0 * (25.0 - 2.5 * std::log10(star_value(i, j)))));
                ASSERT_NEAR(got, want, std::string(u.what) == "Amag" ? 1 : 0) << i << "," << j;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Words, HelpUsage, ::testing::ValuesIn(table()),
                         [](const auto& info) { return std::string(info.param.what); });

// Every usage line the manual holds for a word of the table is one the
// table checks: no other form of these words is promised.
TEST(HelpUsageLines, EveryLineOfTheseWordsIsChecked) {
    TempDir dir;
    const auto r = run_xov(dir, "phel\nstop\n");
    ASSERT_TRUE(dir.exists("xovmenu.doc")) << r.output;
    const auto lines = usage_lines(dir.read("xovmenu.doc"));
    std::set<std::string> words;
    for (const Usage& u : table()) words.insert(u.word);
    for (const std::string& w : words) {
        const auto [from, to] = lines.equal_range(w);
        EXPECT_NE(from, to) << w << " has no usage line";
        for (auto it = from; it != to; ++it) {
            bool checked = false;
            for (const Usage& u : table())
                checked = checked || (u.word == w && u.args == it->second.args && it->second.text.find(u.names) != std::string::npos);
            EXPECT_TRUE(checked) << "   " << w << " " << it->second.args << " - " << it->second.text;
        }
    }
}

}  // namespace

// Sub-image commands on a small picture store: "ssca" over sections given
// by corners or by centre and extent (clipped to the picture, empty ones
// refused), "cut" into another frame, into the source itself and into a
// frame asked again after a refusal, with the result's size, counters,
// directory index and comment; "past" of whole donors and sections at
// places before, inside and beyond the host (the host enlarged through the
// scratch frame, grown areas zero), too large pastes, the scratch frame as
// donor and as host, host numbers refused and asked again; "lmap" and
// "lsub" planes with halves rounded away from zero and saturation, input
// errors and blank answers; "ssum" and "ssub" at offsets between frames of
// different sizes, with the result in a third frame, the first, the second
// or the scratch frame.  Every command's defaults are the answers last
// given, and end of input at each question changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/console.h"
#include "common/store.h"
#include "imageops/subimage.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// The nearest integer to x, halves away from zero, held at the 32-bit
// limits (the lowest value, which marks a blank pixel, left out).
std::int32_t rounded(double x) {
    // Halves go away from zero through floor or ceil of the shifted value: 2.5 gives floor(3.0) =
    // 3 and -2.5 gives ceil(-3.0) = -3, while 2.4 gives floor(2.9) = 2.
    const double r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    // Anything at or above the largest 32-bit value, such as 2147483000 + 2147483000, is held at
    // INT32_MAX instead of overflowing the cast below.
    if (r >= 2147483647.0) return INT32_MAX;
    // The low limit is INT32_MIN + 1 = -2147483647, so a sum such as -2147483000 - 2147483000
    // never lands on the blank value.
    if (r <= -2147483647.0) return INT32_MIN + 1;
    // After the two checks r lies strictly inside the 32-bit range, so the cast is exact.
    return static_cast<std::int32_t>(r);
}

// `got` has the length of `pattern` and matches it character by
// character, where each '@' in the pattern stands for one blank, digit,
// sign or decimal point (a default shown in a fixed column).
bool like(const std::string& got, const std::string& pattern) {
    // Lengths are compared first, so the loop never indexes the pattern past its end and a shorter
    // or longer line fails at once.
    if (got.size() != pattern.size()) return false;
    for (std::size_t k = 0; k < got.size(); ++k) {
        // A default such as "   50   50" fills ten '@' characters; a letter or an exponent 'e' in
        // that column fails the match.
        if (pattern[k] == '@') {
            if (std::string(" -.0123456789").find(got[k]) == std::string::npos) return false;
        } else if (got[k] != pattern[k]) {
            // Outside the '@' columns every character, spaces included, must match exactly.
            return false;
        }
    }
    return true;
}

::testing::AssertionResult lines_like(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // Every captured line is prefixed with "\n  |", so leading and trailing blanks stay visible in
    // a failure message.
    std::string all;
    for (const auto& l : got) all += "\n  |" + l;
    // A wrong count of lines is reported before any content, with all lines shown.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " lines, " << want.size() << " wanted:" << all;
    // The index reported is 0-based, counting the captured lines in order.
    for (std::size_t k = 0; k < got.size(); ++k)
        if (!like(got[k], want[k]))
            return ::testing::AssertionFailure() << "line " << k << " is not like\n  |" << want[k] << "\nlines:" << all;
    return ::testing::AssertionSuccess();
}

// The records of one frame that the commands may touch.
struct Rec {
    // nii and njj are the picture's size in columns and rows, nf is pic.nf(f); all are copied by
    // now() and compared by same().
    int nii = 0, njj = 0, nf = 0;
    // nfl[k - 1] holds pic.nfl(k, f) for k = 1..6; the tests treat nfl[5] as the changed flag, 0
    // after SetUp and 1 after a command alters the frame.
    std::array<int, 6> nfl{};
    std::string com, name;
    // The defaulted comparison covers every field, including com and name, so a command that
    // renames a frame shows up in same().
    bool operator==(const Rec&) const = default;
};

// Formats a record as "100x100 nf 21 nfl 11 12 13 14 15 0 \"comment\" \"name\"" for failure
// messages.
std::string show(const Rec& r) {
    std::ostringstream s;
    s << r.nii << "x" << r.njj << " nf " << r.nf << " nfl";
    for (int v : r.nfl) s << " " << v;
    s << " \"" << r.com << "\" \"" << r.name << "\"";
    return s.str();
}

// Each frame takes 106 x 106 words and there are four frames; frame kKf (4) is the scratch frame,
// and 106 is the most a pasted host may grow to.
constexpr int kNu = 106, kNv = 106, kKf = 4;

// The whole store and the records of every frame.
struct State {
    // A copy of every word of the store, pictures and the kOutside words beyond them alike.
    std::vector<std::int32_t> w;
    // Entry 0 is never filled or compared, so frame f is found at r[f].
    std::array<Rec, kKf + 1> r{};  // 1-based
};

// The pictures every test starts from.  Frame 1: 100 x 100, odd values of
// both signs; frame 2: a 10 x 10 donor; frame 3: 20 x 12; frame 4 (the
// scratch frame): 30 x 20.  Every word beyond a picture holds kOutside.
int big(int i, int j) { return (i - 50) * 2 + 1 + 1000 * (j - 50); }
// Every pixel of the 10 x 10 donor has its own value, such as donor(4, 4) = 700404, so a misplaced
// paste is caught.
int donor(int i, int j) { return 700000 + 100 * j + i; }
// small(1, 1) = 3 - 7 + 11 = 7; some pixels are 0, such as small(1, 2).
int small(int i, int j) { return 3 * i - 7 * j + 11; }
// Every scratch value is negative and distinct, so a pixel left over from the scratch frame is
// easy to spot.
int scr(int i, int j) { return -(5000 + 100 * j + i); }

// Comment of frame f: 36 characters, "F1-abcdefghijklmnopqrstuvwxyz0123456"
// for frame 1.
std::string comment(int f) {
    // The text is longer than a comment, so resize to kComcLen cuts it to the 36 characters the
    // expected comments are built from.
    std::string c = "F" + std::to_string(f) + "-abcdefghijklmnopqrstuvwxyz0123456789";
    c.resize(kComcLen);
    return c;
}

class SubImage : public ::testing::Test {
protected:
    // Written to every word outside a picture, so a command writing beyond the size it was given
    // changes a kOutside word and fails same().
    static constexpr std::int32_t kOutside = -777;
    // One contiguous block of 106 * 106 * 4 = 44944 words that p addresses frame by frame.
    std::vector<std::int32_t> words = std::vector<std::int32_t>(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
    // Every pixel read and write in these tests goes through p, the same view the commands are
    // given.
    Pics p{words.data(), kNu, kNv, kKf};

    // Each test starts from the same four pictures, counters, flags, comments and names; the
    // ShifSum fixture calls this again to restart inside a test.
    void SetUp() override {
        // The shared records are cleared before the store is refilled, so sizes and counters left
        // by a previous test cannot carry over.
        reset();
        std::fill(words.begin(), words.end(), kOutside);
        put(1, 100, 100, big);
        put(2, 10, 10, donor);
        put(3, 20, 12, small);
        put(4, 30, 20, scr);
        for (int f = 1; f <= kKf; ++f) {
            // nf becomes 21 for frame 1 and 24 for frame 4; expected records such as r.nf = 21
            // after a cut from frame 1 rest on these numbers.
            pic.nf(f) = 20 + f;
            // nfl(k, f) = k + 10 * f gives frame 3 the values 31..35, distinct per frame, so
            // copying the wrong frame's counters is caught.
            for (int k = 1; k <= 5; ++k) pic.nfl(k, f) = k + 10 * f;
            // The changed flag starts at 0 so each test can see a command set it.
            pic.nfl(6, f) = 0;
            picc.ncomc(f) = comment(f);
            picc.fitsname(f) = "file" + std::to_string(f);
        }
    }
    // Clearing again after each test keeps sizes and comments set here out of later tests.
    void TearDown() override { reset(); }
    static void reset() {
        // Value-initialising both record structures zeroes every size, counter and flag and
        // empties the strings.
        pic = pic_t{};
        picc = picc_t{};
    }
    // Only the first ni columns and nj rows are written; every other word of the frame keeps
    // whatever it held, kOutside after SetUp.
    void put(int f, int ni, int nj, const std::function<int(int, int)>& v) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) p.ix(i, j, f) = v(i, j);
    }
    std::int32_t at(int i, int j, int f) const { return p.ix(i, j, f); }

    // A full snapshot taken by value, so later commands leave it unchanged; tests edit such a copy
    // into the state they expect.
    State now() const {
        State s;
        s.w = words;
        for (int f = 1; f <= kKf; ++f) {
            Rec& r = s.r[static_cast<std::size_t>(f)];
            r.nii = pic.nii(f);
            r.njj = pic.njj(f);
            r.nf = pic.nf(f);
            for (int k = 1; k <= 6; ++k) r.nfl[static_cast<std::size_t>(k - 1)] = pic.nfl(k, f);
            r.com = picc.ncomc(f);
            r.name = picc.fitsname(f);
        }
        return s;
    }
    // The index comes from p.word, so a snapshot is addressed with the same layout as the live
    // store.
    std::int32_t& px(State& s, int i, int j, int f) const { return s.w[p.word(i, j, f)]; }
    std::int32_t px(const State& s, int i, int j, int f) const { return s.w[p.word(i, j, f)]; }

    // The store and the records are as in `want`; a failure names the
    // first word that differs and every record that differs.
    ::testing::AssertionResult same(const State& want) const {
        // The live store is read at the moment of the check, after the command has run.
        const State got = now();
        // Every word is compared, including those beyond each picture, so stray writes fail too.
        for (std::size_t k = 0; k < want.w.size(); ++k)
            if (got.w[k] != want.w[k]) {
                // The decoding assumes the layout of p.word: i fastest, then j, then frame, with
                // fw = 11236 words per frame; k = 11236 + 107 is frame 2, pixel (2, 2).
                const std::size_t fw = static_cast<std::size_t>(kNu) * kNv;
                const int f = static_cast<int>(k / fw) + 1;
                const int j = static_cast<int>(k % fw) / kNu + 1, i = static_cast<int>(k % fw) % kNu + 1;
                return ::testing::AssertionFailure() << "frame " << f << " pixel (" << i << "," << j << "): "
                                                     << got.w[k] << ", wanted " << want.w[k];
            }
        // Records are checked only once every word matches, so a failure reports the first
        // difference in pixels before any in records.
        for (int f = 1; f <= kKf; ++f)
            if (!(got.r[static_cast<std::size_t>(f)] == want.r[static_cast<std::size_t>(f)]))
                return ::testing::AssertionFailure() << "frame " << f << " records " << show(got.r[static_cast<std::size_t>(f)])
                                                     << ", wanted " << show(want.r[static_cast<std::size_t>(f)]);
        return ::testing::AssertionSuccess();
    }

    // Runs a command with the input given; returns its output lines.
    static std::vector<std::string> run(const std::function<bool()>& cmd, const std::string& input) {
        // The capture feeds `input` to the commands' questions and collects every printed line
        // until it goes out of scope.
        ConsoleCapture cap(input);
        // Each command is expected to return true even when it refuses input, reaches end of input
        // or does nothing.
        EXPECT_TRUE(cmd());
        return cap.lines();
    }
    // Whether the last line printed ends with `text` (a message may
    // follow a question on its line).
    static ::testing::AssertionResult ends_with(const std::vector<std::string>& lines, const std::string& text) {
        // With no output the last line is empty, so any nonempty `text` fails.
        const std::string l = lines.empty() ? std::string() : lines.back();
        // Only the tail of the last line is compared, since a message may follow the question
        // printed before it.
        if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "last line \"" << l << "\" does not end with \"" << text << "\"";
    }

    // The result records of an operation on frame `to` made from `from` as
    // a copy of it (`move`): size, directory index, comment, counters, the
    // changed flag set.
    static void moved_records(State& s, int from, int to) {
        // The source record is copied by value before the target is bound, so from == to leaves
        // the record as it was apart from the flag.
        const Rec f = s.r[static_cast<std::size_t>(from)];
        Rec& t = s.r[static_cast<std::size_t>(to)];
        t.nii = f.nii;
        t.njj = f.njj;
        t.nf = f.nf;
        t.com = f.com;
        // Counters 1..5 come from the source; the name is not copied, so the target keeps its own.
        for (std::size_t k = 0; k < 5; ++k) t.nfl[k] = f.nfl[k];
        // The sixth flag marks the target as changed whatever the source held.
        t.nfl[5] = 1;
    }
};

// ---------------------------------------------------------------- ssca

struct SectionCase {
    const char* name;
    // The scale is not part of `answers`; the test appends "2.5\n" after them.
    std::string answers;  // the section's answers; the scale follows
    // Inclusive bounds of the section expected to be scaled in frame 1.
    int i1, i2, j1, j2;   // the section scaled
};

class SscaSections : public SubImage, public ::testing::WithParamInterface<SectionCase> {};

// Only pixels inside the section change; every other word, records included, must match the
// snapshot.
TEST_P(SscaSections, ScalesTheSectionOnlyWithHalvesRoundedAway) {
    const SectionCase& c = GetParam();
    State want = now();
    for (int j = c.j1; j <= c.j2; ++j)
        for (int i = c.i1; i <= c.i2; ++i) px(want, i, j, 1) = rounded(2.5 * big(i, j));
    // The comment keeps its first 28 characters and ends with "ssscale ", still 36 characters
    // long.
    want.r[1].com = "F1-abcdefghijklmnopqrstuvwxyssscale ";
    want.r[1].nfl[5] = 1;
    // The frame is passed as 1, so no frame question is asked before the corner.
    run([&] { return ssscale(1, p); }, c.answers + "2.5\n");
    EXPECT_TRUE(same(want));
}

// A negative corner answer switches to centre and extent; the first index is centre - (extent - 1)
// / 2, so centre 50 and extent 11 give 45..55, and extents 4 and 6 at (40, 30) give 39..42 and
// 28..33. At the edge, centre 3 and extent 7 start at 0, which is clipped to 1, and the section
// stays 7 long, 1..7; rows 94..102 are cut at 100. A corner of 0 is clipped to 1, and a far corner
// of 5000 to the picture's size.
INSTANTIATE_TEST_SUITE_P(
    Cases, SscaSections,
    ::testing::Values(SectionCase{"centre_and_extent", "-1 -1\n50 50\n11 11\n", 45, 55, 45, 55},
                      SectionCase{"corners_beyond_the_picture", "1 1\n5000 5000\n", 1, 100, 1, 100},
                      // One negative corner number is enough; the section is
                      // extent long from its clipped first column.
                      SectionCase{"centre_at_the_edges", "-1 5\n3 98\n7 9\n", 1, 7, 94, 100},
                      SectionCase{"even_extent", "5 -2\n40 30\n4 6\n", 39, 42, 28, 33},
                      SectionCase{"corner_of_zero", "0 3\n4 6\n", 1, 4, 3, 6},
                      SectionCase{"plain_corners", "10 20\n30 25\n", 10, 30, 20, 25},
                      SectionCase{"one_pixel", "7 8\n7 8\n", 7, 7, 8, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// Each bad answer prints an error and the same question is read again, for the corner, the centre
// and the scale.
TEST_F(SubImage, SscaQuestionsAndAnswersAskedAgain) {
    State want = now();
    for (int j = 45; j <= 55; ++j)
        for (int i = 45; i <= 55; ++i) px(want, i, j, 1) = rounded(-1.5 * big(i, j));
    want.r[1].com = "F1-abcdefghijklmnopqrstuvwxyssscale ";
    want.r[1].nfl[5] = 1;
    // "a b" and "abc" are not numbers and "50 x" has one; each is followed by a valid answer to
    // the same question.
    const auto lines = run([&] { return ssscale(1, p); }, "a b\n-1 -1\n50 x\n50 50\n11 11\nabc\n-1.5\n");
    // The error text ends with three blanks, so the next question begins on the same line after
    // it.
    const std::string err = "     ++++ input ERROR, try again ++++   ";
    // After an error, only the part of the corner question that follows its line break is printed
    // again; the extent and scale questions share one line.
    EXPECT_TRUE(lines_like(
        lines, {"  Enter upper right corner (smallest I,J; -'ve to change input to center+extend)",
                "     [dflt:@@@@@@@@@@]: " + err,
                "     [dflt:@@@@@@@@@@]:   Enter center of section to be scaled (I,J) [dflt:@@@@@@@@@@]: " + err,
                "  Enter center of section to be scaled (I,J) [dflt:@@@@@@@@@@]:   Enter extends of  section (I,J) [dflt:@@@@@@@@@@]: "
                "  Enter scaling constant [@@@@@@@@]: " + err,
                "  Enter scaling constant [@@@@@@@@]: "}));
    EXPECT_TRUE(same(want));
}

// The defaults shown are the answers given to the previous run of the command, not values fixed in
// advance.
TEST_F(SubImage, SscaDefaultsAreTheLastAnswers) {
    // The first run scales the centred section 45..55 by 2.5 and leaves the corner answer -1 -1,
    // centre 50 50, extent 11 11 and scale 2.5 as defaults.
    run([&] { return ssscale(1, p); }, "-1 -1\n50 50\n11 11\n2.5\n");
    State want = now();
    // want is the state after the first run; the blank run is expected to scale the same section
    // by 2.5 a second time.
    for (int j = 45; j <= 55; ++j)
        for (int i = 45; i <= 55; ++i) px(want, i, j, 1) = rounded(2.5 * px(want, i, j, 1));
    // Blank answers keep the corner, centre, extent and scale.
    auto lines = run([&] { return ssscale(1, p); }, "\n\n\n\n");
    // Each default pair is printed as two 5-wide fields and the scale as 8 characters with four
    // decimals, as in "  2.5000".
    EXPECT_TRUE(lines_like(lines, {"  Enter upper right corner (smallest I,J; -'ve to change input to center+extend)",
                                   "     [dflt:   -1   -1]:   Enter center of section to be scaled (I,J) [dflt:   50   50]: "
                                   "  Enter extends of  section (I,J) [dflt:   11   11]:   Enter scaling constant [  2.5000]: "}));
    EXPECT_TRUE(same(want));

    // Plain corners this time, and a scale of -1, which negates pixels 3..9 by 4..12.
    run([&] { return ssscale(1, p); }, "3 4\n9 12\n-1\n");
    want = now();
    for (int j = 4; j <= 12; ++j)
        for (int i = 3; i <= 9; ++i) px(want, i, j, 1) = -px(want, i, j, 1);
    lines = run([&] { return ssscale(1, p); }, "\n\n\n");
    // After plain corners, the questions are the far corner and the scale, and their defaults are
    // 3 4, 9 12 and -1.0000.
    EXPECT_TRUE(lines_like(lines, {"  Enter upper right corner (smallest I,J; -'ve to change input to center+extend)",
                                   "     [dflt:    3    4]:   Enter lower left corner (largest I,J) [dflt:    9   12]: "
                                   "  Enter scaling constant [ -1.0000]: "}));
    EXPECT_TRUE(same(want));
}

TEST_F(SubImage, SscaZerosAsDefaultsShowThePicture) {
    // A far corner of 0 gives an empty section, and is shown next time as
    // the picture's size.
    auto lines = run([&] { return ssscale(1, p); }, "1 1\n0 0\n");
    EXPECT_TRUE(ends_with(lines, " *** empty section, nothing done ***"));
    // The refused run left the store as SetUp made it, so the expected values are taken from the
    // plain picture.
    State want = now();
    // The second run scales 2..100 by 2..100 by 3 once the blank far corner takes its default of
    // the picture's size.
    for (int j = 2; j <= 100; ++j)
        for (int i = 2; i <= 100; ++i) px(want, i, j, 1) = 3 * big(i, j);
    // The blank answer accepts the far-corner default shown as 100 100, and 3 is the scale.
    lines = run([&] { return ssscale(1, p); }, "2 2\n\n3\n");
    // The corner question's first part fills the first line; the rest of the exchange is all on
    // the second.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("  Enter lower left corner (largest I,J) [dflt:  100  100]: "), std::string::npos) << lines[1];
    // Only this second run changed the frame, so its comment and flag are expected once.
    want.r[1].com = "F1-abcdefghijklmnopqrstuvwxyssscale ";
    want.r[1].nfl[5] = 1;
    EXPECT_TRUE(same(want));
    // A centre of 0 is shown as the picture's centre.
    run([&] { return ssscale(1, p); }, "-1 -1\n0 0\n");
    lines = run([&] { return ssscale(1, p); }, "-1 -1\n");
    ASSERT_EQ(lines.size(), 2u);
    // For the 100 x 100 picture the centre shown is 50 50, half its size.
    EXPECT_NE(lines[1].find("[dflt:   50   50]: "), std::string::npos) << lines[1];
}

// Answers that end early or give an empty section; the store is left as
// it was.
struct Untouched {
    const char* name;
    // SscaUntouched uses only f1; CutUntouched and PasteUntouched pass both numbers.
    int f1, f2;         // the frame numbers passed (ssca, cut: frame and result; past: donor and host)
    std::string input;
    // An empty text skips the check, for cases that end at end of input with no closing message.
    std::string last;   // the last line printed ("" not checked)
};

// Printed when the section ends up empty, after which the store must be left as it was.
const std::string kEmpty = " *** empty section, nothing done ***";

class SscaUntouched : public SubImage, public ::testing::WithParamInterface<Untouched> {};

// Every case must leave words and records exactly as SetUp made them.
TEST_P(SscaUntouched, NothingChanges) {
    const Untouched& c = GetParam();
    const State before = now();
    const auto lines = run([&] { return ssscale(c.f1, p); }, c.input);
    if (!c.last.empty()) {
        EXPECT_TRUE(ends_with(lines, c.last));
    }
    EXPECT_TRUE(same(before));
}

// A frame number of 0 makes the command ask for it first: "eof_centre" answers 1, then -1 -1, and
// input ends at the centre question. A far corner before the first corner, a section wholly
// outside the picture, a centre outside it or an extent of 0 each give an empty section.
INSTANTIATE_TEST_SUITE_P(
    Cases, SscaUntouched,
    ::testing::Values(Untouched{"eof_frame", 0, 0, "", ""}, Untouched{"eof_corner", 1, 0, "", ""},
                      Untouched{"eof_centre", 0, 0, "1\n-1 -1\n", ""}, Untouched{"eof_extent", 1, 0, "-1 -1\n50 50\n", ""},
                      Untouched{"eof_scale_centred", 1, 0, "-1 -1\n50 50\n11 11\n", ""},
                      Untouched{"eof_far_corner", 1, 0, "1 1\n", ""}, Untouched{"eof_scale", 1, 0, "1 1\n5 5\n", ""},
                      Untouched{"left_of_first", 1, 0, "10 10\n5 20\n", kEmpty},
                      Untouched{"above_first", 1, 0, "10 10\n20 5\n", kEmpty},
                      Untouched{"outside", 1, 0, "200 200\n300 300\n", kEmpty},
                      Untouched{"centre_outside", 1, 0, "-1 -1\n300 50\n5 5\n", kEmpty},
                      Untouched{"extent_zero", 1, 0, "-1 -1\n50 50\n0 5\n", kEmpty}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- cut

struct CutCase {
    const char* name;
    // 0 asks for the result frame, a negative number overwrites the source without asking, and
    // 1..kKf is taken as the result frame.
    int nfres;  // the result frame passed
    std::string input;
    // Equal to nfres when a frame is given, 1 when the source is overwritten, and the frame
    // answered when it is asked.
    int res;  // the frame receiving the section
    int i1, i2, j1, j2;
    std::vector<std::string> lines;
};

class CutSections : public SubImage, public ::testing::WithParamInterface<CutCase> {};

const std::string kCorner1 = "  Enter upper right corner (smallest I,J)";
// Continues the first corner question on its own line, with the default in a 10-character field.
const std::string kCorner2 = "   [-'ve to change input to center+extend (df:@@@@@@@@@@): ";
const std::string kCutCentre = "  Enter center of section to be cut (I,J) (dflt:@@@@@@@@@@): ";
const std::string kCutExtent = "  Enter extends of cut section (I,J) (dflt:@@@@@@@@@@: ";
const std::string kCutFar = "  Enter lower left corner (largest I,J) (dflt:@@@@@@@@@@: ";
// An answer of 0 here overwrites the source frame.
const std::string kResultQ = "  Enter frame # for result: 0=overwrite (df: 0): ";

// The section goes to the result's first column and row and becomes its whole picture; words of
// the result beyond the new size keep their old values.
TEST_P(CutSections, CopiesTheSectionToTheResultsOrigin) {
    const CutCase& c = GetParam();
    State want = now();
    const State before = want;
    // For the first case the section 1..15 by 45..55 gives a result of 15 x 11.
    const int ni = c.i2 - c.i1 + 1, nj = c.j2 - c.j1 + 1;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) px(want, i, j, c.res) = px(before, c.i1 + i - 1, c.j1 + j - 1, 1);
    Rec& r = want.r[static_cast<std::size_t>(c.res)];
    r.nii = ni;
    r.njj = nj;
    // The first counter is set to 1 and the changed flag to 1; counters 2..5 and the name stay
    // those of the result frame.
    r.nfl[0] = 1;
    r.nfl[5] = 1;
    // 21 is the source frame's nf from SetUp, so the result takes the source's directory index.
    r.nf = 21;
    // The source's first 28 comment characters followed by "section ".
    r.com = "F1-abcdefghijklmnopqrstuvwxysection ";
    // The source is always frame 1 here; only the result frame number passed varies between cases.
    const auto lines = run([&] { return cutpic(1, c.nfres, p); }, c.input);
    EXPECT_TRUE(lines_like(lines, c.lines));
    EXPECT_TRUE(same(want));
}

// Unlike ssca, cut clips each end of a centred section on its own: centre 5 with extent 21 runs
// from -5 to 15 and is clipped to 1..15, so the centre lies at column 5 - 1 + 1 = 5 and row 50 -
// 45 + 1 = 6 of the cut. At the far corner, centre (98, 99) with extent 10 gives 94..103 and
// 95..104, cut to 100, and a centre of (5, 5). Numbers 9 and 5 exceed kKf and are refused, "q" is
// an input error, and 4 names the scratch frame without a confirmation question.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutSections,
    ::testing::Values(
        CutCase{"centre_at_the_first_column",
                3,
                "-1 -1\n5 50\n21 11\n",
                3,
                1,
                15,
                45,
                55,
                {kCorner1, kCorner2 + kCutCentre + kCutExtent + "  ....Center pixel of cut frame is (I,J):    5    6"}},
        CutCase{"centre_at_the_far_corner",
                3,
                "-1 -1\n98 99\n10 10\n",
                3,
                94,
                100,
                95,
                100,
                {kCorner1, kCorner2 + kCutCentre + kCutExtent + "  ....Center pixel of cut frame is (I,J):    5    5"}},
        CutCase{"even_extent",
                3,
                "-1 -1\n40 30\n4 6\n",
                3,
                39,
                42,
                28,
                33,
                {kCorner1, kCorner2 + kCutCentre + kCutExtent + "  ....Center pixel of cut frame is (I,J):    2    3"}},
        CutCase{"corners_beyond", 3, "0 3\n5000 7\n", 3, 1, 100, 3, 7, {kCorner1, kCorner2 + kCutFar}},
        // The source overwritten from its first row and column: the section
        // starts at (1, 1), the rest of the old picture stays.
        CutCase{"overwrite_asked",
                0,
                "0\n31 41\n40 50\n",
                1,
                31,
                40,
                41,
                50,
                {kResultQ + "  ..... Overwrite .....", kCorner1, kCorner2 + kCutFar}},
        CutCase{"overwrite_given", -2, "31 41\n40 50\n", 1, 31, 40, 41, 50, {"  ..... Overwrite .....", kCorner1, kCorner2 + kCutFar}},
        CutCase{"result_too_large_asked_again",
                9,
                "5\nq\n2\n2 3\n4 5\n",
                2,
                2,
                4,
                3,
                5,
                {"  *** Frame number too large ***", kResultQ + "  *** Frame number too large ***",
                 kResultQ + "     ++++ input ERROR, try again ++++   ", kResultQ + kCorner1, kCorner2 + kCutFar}},
        CutCase{"result_asked", 0, "3\n2 3\n4 5\n", 3, 2, 4, 3, 5, {kResultQ + kCorner1, kCorner2 + kCutFar}},
        CutCase{"result_scratch", 4, "10 10\n12 13\n", 4, 10, 12, 10, 13, {kCorner1, kCorner2 + kCutFar}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first cut puts the centred section into frame 3 and sets the defaults the next run shows.
TEST_F(SubImage, CutDefaultsAreTheLastAnswers) {
    run([&] { return cutpic(1, 3, p); }, "-1 -1\n5 50\n21 11\n");
    const State want = now();
    // Restoring frame 3's picture and size lets the blank run make the same cut, so the store must
    // equal `want` again.
    put(3, 20, 12, small);
    auto lines = run([&] { return cutpic(1, 3, p); }, "\n\n\n");
    // The corner, centre and extent defaults shown are -1 -1, 5 50 and 21 11, the last answers.
    EXPECT_TRUE(lines_like(lines, {kCorner1, "   [-'ve to change input to center+extend (df:   -1   -1): "
                                             "  Enter center of section to be cut (I,J) (dflt:    5   50): "
                                             "  Enter extends of cut section (I,J) (dflt:   21   11:   ....Center pixel of cut frame is (I,J):    5    6"}));
    EXPECT_TRUE(same(want));

    // A far corner of 0 is refused, and shown next time as the picture's
    // size.
    lines = run([&] { return cutpic(1, 3, p); }, "1 1\n0 0\n");
    EXPECT_TRUE(ends_with(lines, kEmpty));
    // The corner default is now 1 1 from the refused run, and the blank far corner takes 100 100,
    // cutting 2..100 by 2..100.
    lines = run([&] { return cutpic(1, 3, p); }, "2 2\n\n");
    EXPECT_TRUE(lines_like(lines, {kCorner1, "   [-'ve to change input to center+extend (df:    1    1): "
                                             "  Enter lower left corner (largest I,J) (dflt:  100  100: "}));
    // That cut is 99 x 99, so its last pixel is the source's pixel (100, 100).
    EXPECT_EQ(pic.nii(3), 99);
    EXPECT_EQ(pic.njj(3), 99);
    EXPECT_EQ(at(99, 99, 3), big(100, 100));
    // A centre of 0 is shown as the picture's centre.
    run([&] { return cutpic(1, 3, p); }, "-1 -1\n0 0\n");
    lines = run([&] { return cutpic(1, 3, p); }, "-1 -1\n");
    ASSERT_EQ(lines.size(), 2u);
    // The centre default of the second line is 50 50, half of the 100 x 100 source.
    EXPECT_NE(lines[1].find("(dflt:   50   50): "), std::string::npos) << lines[1];
}

class CutUntouched : public SubImage, public ::testing::WithParamInterface<Untouched> {};

// Each case passes the source and result numbers given and must leave the whole store and every
// record unchanged.
TEST_P(CutUntouched, NothingChanges) {
    const Untouched& c = GetParam();
    const State before = now();
    const auto lines = run([&] { return cutpic(c.f1, c.f2, p); }, c.input);
    if (!c.last.empty()) {
        EXPECT_TRUE(ends_with(lines, c.last));
    }
    EXPECT_TRUE(same(before));
}

// Result 0 asks for the result frame and 7 is refused and asked again; "3\n" answers the result
// question and input ends at the corner. "overwrite_empty" chooses to overwrite the source and
// then gives an empty section, so frame 1 stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutUntouched,
    ::testing::Values(Untouched{"eof_frame", 0, 3, "", ""}, Untouched{"eof_result", 1, 0, "", ""},
                      Untouched{"eof_result_asked_again", 1, 7, "", ""}, Untouched{"eof_corner", 1, 0, "3\n", ""},
                      Untouched{"eof_centre", 1, 3, "-1 -1\n", ""}, Untouched{"eof_extent", 1, 3, "-1 -1\n5 50\n", ""},
                      Untouched{"eof_far_corner", 1, 3, "1 1\n", ""},
                      Untouched{"left_of_first", 1, 3, "10 10\n5 20\n", kEmpty},
                      Untouched{"above_first", 1, 3, "10 10\n20 5\n", kEmpty},
                      Untouched{"outside", 1, 3, "200 200\n300 300\n", kEmpty},
                      Untouched{"centre_outside", 1, 3, "-1 -1\n300 50\n5 5\n", kEmpty},
                      Untouched{"extent_negative", 1, 3, "-1 -1\n50 50\n-1 5\n", kEmpty},
                      Untouched{"overwrite_empty", 1, 0, "0\n10 10\n5 20\n", kEmpty}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- past

const std::string kDonorSec1 = "  Enter upper right corner (smallest I,J) of section to be cut ";
// Answering 0 0 to the first corner takes the whole donor, and the far-corner question is then not
// asked.
const std::string kDonorSec2 = "   0 0 for whole picture (df:@@@@@@@@@@): ";
const std::string kDonorFar1 = "  Enter lower left corner (largest I,J) of section";
const std::string kDonorFar2 = "to be cut (df:@@@@@@@@@@): ";
const std::string kPlace1 = "  Enter upper right corner in  host frame for pasting (df:@@@@@@@@@@): ";
const std::string kPlace2 = "    This is where the first pix of the paste will go: ";
// Printed when the paste's last pixel would lie beyond the 106 columns or rows a frame holds;
// nothing is pasted.
const std::string kTooLarge = "  *** PASTED PICTURE TOO LARGE, PASTING NOT DONE **";
const std::string kPasting = "  ......pasting begins";

struct PasteCase {
    const char* name;
    // The donor and host numbers passed; 0 makes the command ask for the host, and a number beyond
    // kKf is refused and asked again.
    int nfp, nfh;  // passed
    std::string input;
    int host;
    // Inclusive bounds of the donor section after clipping to the donor picture.
    int il, ir, jl, jr;  // the donor section
    // The place typed for the section's first pixel; values below 1 make the host grow before its
    // first column or row.
    int ih, jh;          // the place typed
    int ni, nj;          // the host's size after
    // Most cases end with the pasting message; a paste that cannot fit ends with kTooLarge
    // instead.
    std::string last = kPasting;  // the end of the last line printed
};

class Pasting : public SubImage, public ::testing::WithParamInterface<PasteCase> {
protected:
    // What pasting makes of the store: a host enlarged before its first
    // column or row through the scratch frame (its old picture moved by
    // the new columns and rows, which are 0), grown to hold the paste with
    // 0 where the paste does not lie, the section laid in.
    void paste_model(State& s, const PasteCase& c) const {
        // The section is read before the host is touched, so a scratch-frame donor keeps its
        // values even when the enlargement below overwrites the scratch frame.
        std::vector<std::int32_t> taken;
        for (int j = c.jl; j <= c.jr; ++j)
            for (int i = c.il; i <= c.ir; ++i) taken.push_back(px(s, i, j, c.nfp));
        // "before_the_first_column" pastes the whole donor, so sw = sh = 10.
        const int sw = c.ir - c.il + 1, sh = c.jr - c.jl + 1;
        // Place -1 gives a = 2 new columns, for places 0 and -1; place 1 or more gives 0.
        const int a = std::max(1 - c.ih, 0), b = std::max(1 - c.jh, 0);
        Rec& h = s.r[static_cast<std::size_t>(c.host)];
        // The host's records and picture are copied into the scratch frame, and the host is then
        // rebuilt from that copy shifted by a columns and b rows.
        if (a > 0 || b > 0) {
            moved_records(s, c.host, kKf);
            for (int j = 1; j <= h.njj; ++j)
                for (int i = 1; i <= h.nii; ++i) px(s, i, j, kKf) = px(s, i, j, c.host);
            h.nii += a;
            h.njj += b;
            for (int j = 1; j <= h.njj; ++j)
                for (int i = 1; i <= h.nii; ++i) px(s, i, j, c.host) = i <= a || j <= b ? 0 : px(s, i - a, j - b, kKf);
        }
        // After growing, a place below 1 points to the new first column or row.
        const int ih = std::max(c.ih, 1), jh = std::max(c.jh, 1);
        const int li = ih + sw - 1, lj = jh + sh - 1;
        // Past the 106-word limit the model stops here, keeping the enlargement: place (98, -1)
        // grows the host to 100 x 102, then its last column 98 + 9 = 107 is too large.
        if (li > kNu || lj > kNv) return;
        // Place 95 with a 10-wide section ends at 104, so a 100 x 100 host grows to 104 x 104.
        const int ni = std::max(h.nii, li), nj = std::max(h.njj, lj);
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                if (i > h.nii || j > h.njj) px(s, i, j, c.host) = 0;
        for (int j = 0; j < sh; ++j)
            for (int i = 0; i < sw; ++i)
                px(s, ih + i, jh + j, c.host) = taken[static_cast<std::size_t>(j) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(i)];
        h.nii = ni;
        h.njj = nj;
        // The host's nf and first five counters stay as they were; only size, flag and comment
        // change.
        h.nfl[5] = 1;
        // The host's first 29 comment characters followed by "pasted ".
        h.com = h.com.substr(0, 29) + "pasted ";
    }
};

// The expected state is built before the command runs, from the same snapshot the command starts
// from.
TEST_P(Pasting, LaysTheSectionIntoTheHost) {
    const PasteCase& c = GetParam();
    State want = now();
    paste_model(want, c);
    // These checks test the model against the sizes written in the case before the command is
    // judged.
    ASSERT_EQ(want.r[static_cast<std::size_t>(c.host)].nii, c.ni);
    ASSERT_EQ(want.r[static_cast<std::size_t>(c.host)].njj, c.nj);
    const auto lines = run([&] { return paste(c.nfp, c.nfh, p); }, c.input);
    EXPECT_TRUE(ends_with(lines, c.last));
    EXPECT_TRUE(same(want));
}

// In "small_host_grows_over_stale_words", frame 3 is 20 x 12 and place (15, 8) ends at (24, 17),
// so words that held kOutside become 0. A scratch donor needs a "y" before its sections; the
// scratch host with a paste inside its 30 x 20 picture needs no enlargement. Host 0 is asked and
// answered 3; host 9 is refused and 1 answered, so the 2 x 2 section at (100, 100) grows frame 1
// to 101 x 101.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pasting,
    ::testing::Values(PasteCase{"before_the_first_column", 2, 1, "0 0\n-1 1\n", 1, 1, 10, 1, 10, -1, 1, 102, 100},
                      PasteCase{"beyond_the_last_corner", 2, 1, "0 0\n95 95\n", 1, 1, 10, 1, 10, 95, 95, 104, 104},
                      PasteCase{"before_both_sides", 2, 1, "0 0\n-2 -3\n", 1, 1, 10, 1, 10, -2, -3, 103, 104},
                      PasteCase{"section_inside", 2, 1, "3 4\n6 8\n20 30\n", 1, 3, 6, 4, 8, 20, 30, 100, 100},
                      PasteCase{"section_clipped_to_the_donor", 2, 1, "-5 0\n50 50\n50 60\n", 1, 1, 10, 1, 10, 50, 60, 100, 100},
                      PasteCase{"small_host_grows_over_stale_words", 2, 3, "0 0\n15 8\n", 3, 1, 10, 1, 10, 15, 8, 24, 17},
                      // The donor section is taken before the host goes
                      // through the scratch frame.
                      PasteCase{"scratch_donor_survives_enlargement", 4, 1, "y\n2 3\n9 7\n-1 -2\n", 1, 2, 9, 3, 7, -1, -2, 102, 103},
                      PasteCase{"scratch_host_inside", 2, 4, "0 0\n5 5\n", 4, 1, 10, 1, 10, 5, 5, 30, 20},
                      PasteCase{"host_asked", 2, 0, "3\n0 0\n1 1\n", 3, 1, 10, 1, 10, 1, 1, 20, 12},
                      PasteCase{"host_beyond_kf_asked", 2, 9, "1\n4 4\n5 5\n100 100\n", 1, 4, 5, 4, 5, 100, 100, 101, 101},
                      // The enlargement stays when the paste is then too
                      // large.
                      PasteCase{"enlarged_then_too_large", 2, 1, "0 0\n98 -1\n", 1, 1, 10, 1, 10, 98, -1, 100, 102, kTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubImage, PasteBeforeTheFirstColumnLayout) {
    // The whole donor is pasted at column -1 of frame 1, so two columns are added first.
    const auto lines = run([&] { return paste(2, 1, p); }, "0 0\n-1 1\n");
    EXPECT_TRUE(lines_like(lines, {"  Frame  2 is the donor.", kDonorSec1, kDonorSec2 + kPlace1,
                                   kPlace2 + "  ....padding enlarged picture with 0's 102 100", kPasting}));
    ASSERT_EQ(pic.nii(1), 102);
    ASSERT_EQ(pic.njj(1), 100);
    for (int j = 1; j <= 100; ++j)
        for (int i = 1; i <= 102; ++i) {
            // The donor fills columns and rows 1..10, columns 1 and 2 are 0 below it, and the rest
            // is the old picture moved right by 2.
            const int want = i <= 10 && j <= 10 ? donor(i, j) : i <= 2 ? 0 : big(i - 2, j);
            ASSERT_EQ(at(i, j, 1), want) << i << "," << j;
        }
    EXPECT_EQ(picc.ncomc(1), "F1-abcdefghijklmnopqrstuvwxyzpasted ");
    EXPECT_EQ(pic.nfl(6, 1), 1);
    // The host's directory index is unchanged by pasting.
    EXPECT_EQ(pic.nf(1), 21);
}

TEST_F(SubImage, PasteBeyondTheLastCornerLayout) {
    const auto lines = run([&] { return paste(2, 1, p); }, "0 0\n95 95\n");
    // No padding message: a paste past the last corner grows the host without going through the
    // scratch frame.
    EXPECT_TRUE(lines_like(lines, {"  Frame  2 is the donor.", kDonorSec1, kDonorSec2 + kPlace1, kPlace2 + kPasting}));
    ASSERT_EQ(pic.nii(1), 104);
    ASSERT_EQ(pic.njj(1), 104);
    for (int j = 1; j <= 104; ++j)
        for (int i = 1; i <= 104; ++i) {
            // The donor's (1, 1) lands at (95, 95); other pixels beyond the old 100 x 100 are 0.
            const int want = i >= 95 && j >= 95 ? donor(i - 94, j - 94) : i > 100 || j > 100 ? 0 : big(i, j);
            ASSERT_EQ(at(i, j, 1), want) << i << "," << j;
        }
    // The scratch frame is not used.
    EXPECT_EQ(pic.nii(4), 30);
    EXPECT_EQ(at(1, 1, 4), scr(1, 1));
}

TEST_F(SubImage, PasteHostNumbersRefusedAndAskedAgain) {
    // Host 2 is the donor itself, 9 names no frame, and 1 is accepted; the 2 x 2 section 4..5 goes
    // to (7, 8).
    const auto lines = run([&] { return paste(2, 2, p); }, "2\n9\n1\n4 4\n5 5\n7 8\n");
    const std::string q = "  Enter frame # to receive the paste: ";
    EXPECT_TRUE(lines_like(lines, {"  Frame  2 is the donor.", q + "  ** Cannot paste picture onto itself **",
                                   q + "  **** incorrect frame number ****", q + kDonorSec1, kDonorSec2 + kDonorFar1,
                                   kDonorFar2 + kPlace1, kPlace2 + kPasting}));
    // Three numbers in a row that name no frame to receive it: the question
    // is not read a fourth time.
    const auto refused = run([&] { return paste(2, 2, p); }, "0\n9\n-3\n1\n");
    // 0, 9 and -3 are all refused; after the third refusal the command prints kNoUsableAnswer and
    // returns, so the final "1" is never read.
    EXPECT_TRUE(lines_like(refused, {"  Frame  2 is the donor.", q + "  **** incorrect frame number ****", q + "  **** incorrect frame number ****",
                                     q + "  **** incorrect frame number ****", xov::kNoUsableAnswer}));
    // These values come from the first run; the refused second run left frame 1 unchanged.
    EXPECT_EQ(at(7, 8, 1), donor(4, 4));
    EXPECT_EQ(at(8, 9, 1), donor(5, 5));
    EXPECT_EQ(at(9, 10, 1), big(9, 10));
    // The donor frame keeps its values after being pasted from.
    EXPECT_EQ(at(4, 4, 2), donor(4, 4));
}

TEST_F(SubImage, PasteDefaultsAreTheLastAnswers) {
    // The section 3..6 by 4..8 pasted at (20, 30) lies inside the host, so the blank rerun pastes
    // the same values again.
    run([&] { return paste(2, 1, p); }, "3 4\n6 8\n20 30\n");
    const State want = now();
    auto lines = run([&] { return paste(2, 1, p); }, "\n\n\n");
    // The three defaults shown are 3 4, 6 8 and 20 30, the previous answers.
    EXPECT_TRUE(lines_like(lines, {"  Frame  2 is the donor.", kDonorSec1,
                                   "   0 0 for whole picture (df:    3    4):   Enter lower left corner (largest I,J) of section",
                                   "to be cut (df:    6    8):   Enter upper right corner in  host frame for pasting (df:   20   30): ",
                                   kPlace2 + kPasting}));
    EXPECT_TRUE(same(want));
    // A far corner of 0 is refused, and shown next time as the donor's
    // size.
    lines = run([&] { return paste(2, 1, p); }, "1 1\n0 0\n");
    EXPECT_TRUE(ends_with(lines, kEmpty));
    lines = run([&] { return paste(2, 1, p); }, "1 1\n");
    // Input ends at the far-corner question, so the fourth line is that question with its default.
    ASSERT_EQ(lines.size(), 4u);
    // The refused 0 0 is shown as the donor's size, 10 by 10, not as zeros.
    EXPECT_EQ(lines[3], "to be cut (df:   10   10): ");
}

class PasteUntouched : public SubImage, public ::testing::WithParamInterface<Untouched> {};

// Each case must leave the whole store and every record as SetUp made them.
TEST_P(PasteUntouched, NothingChanges) {
    const Untouched& c = GetParam();
    const State before = now();
    const auto lines = run([&] { return paste(c.f1, c.f2, p); }, c.input);
    if (!c.last.empty()) {
        EXPECT_TRUE(ends_with(lines, c.last));
    }
    EXPECT_TRUE(same(before));
}

// Place (98, 98) or (5, 98) with a 10 x 10 section ends at 107, beyond 106. Place -6 would grow a
// 100 x 100 host to 107, so it is refused before any enlargement, unlike
// "enlarged_then_too_large". The scratch frame as host cannot grow before its first column or row.
// "eof_place_whole" answers 0 0, so the next question read is the place.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteUntouched,
    ::testing::Values(Untouched{"eof_donor", 0, 1, "", ""}, Untouched{"eof_host", 2, 0, "", ""},
                      Untouched{"eof_host_asked_again", 2, 2, "2\n", ""}, Untouched{"eof_corner", 2, 1, "", ""},
                      Untouched{"eof_far_corner", 2, 1, "3 3\n", ""}, Untouched{"eof_place", 2, 1, "3 3\n5 5\n", ""},
                      Untouched{"eof_place_whole", 2, 1, "0 0\n", ""},
                      Untouched{"paste_too_large", 2, 1, "0 0\n98 98\n", kTooLarge},
                      Untouched{"paste_too_tall", 2, 1, "0 0\n5 98\n", kTooLarge},
                      Untouched{"enlarged_too_wide", 2, 1, "0 0\n-6 1\n", kTooLarge},
                      Untouched{"enlarged_too_tall", 2, 1, "0 0\n1 -6\n", kTooLarge},
                      Untouched{"scratch_host_enlarged", 2, 4, "0 0\n-1 1\n",
                                "  *** the scratch frame cannot be enlarged, PASTING NOT DONE **"},
                      Untouched{"scratch_host_enlarged_rows", 1, 4, "3 3\n4 4\n1 0\n",
                                "  *** the scratch frame cannot be enlarged, PASTING NOT DONE **"},
                      Untouched{"section_left_of_first", 2, 1, "5 5\n3 3\n", kEmpty},
                      Untouched{"section_outside_the_donor", 2, 1, "20 20\n30 30\n", kEmpty}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- lmap, lsub

struct PlaneCase {
    const char* name;
    // lmap multiplies each pixel by the plane and lsub subtracts the plane from it.
    bool times;  // "lmap"; else "lsub"
    std::string input;
    // The constants A, B and C of the plane A*I + B*J + C the command is expected to apply.
    double a, b, c;
};

// Both commands take the frame number and the view and are judged the same way.
bool plane_cmd(bool times, int f, const Pics& p) { return times ? linmap(f, p) : linsub(f, p); }

// The fourth expected line is the prompt itself, since the answer is read on its line and nothing
// more is printed after it.
std::vector<std::string> plane_lines(bool times) {
    if (times)
        return {"  Simple linear re-mapping of pixel value:", "       IX(I,J)_new= (A*I+B*J+C)*IX(I,J)_old ", "",
                "  ....Enter 3 constants: "};
    return {"  Simple subtraction of tilted plane:", "       IX(I,J)_new= *IX(I,J)_old - (A*I+B*J+C) ", "",
            "  ....Enter 3 constants: "};
}

class PlaneFixture : public SubImage {
protected:
    // Frame 3 after the plane: every pixel of its picture, nothing beyond.
    State planed(const PlaneCase& c, const State& from) const {
        // Only frame 3's 20 x 12 picture is mapped; words beyond it, other frames and the comment
        // stay as in `from`.
        State s = from;
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 20; ++i) {
                // For "lmap_tilted" at (1, 1): v = 0.25 - 0.5 + 1.5 = 1.25 and small(1, 1) = 7, so
                // 8.75 rounds to 9.
                const double v = c.a * i + c.b * j + c.c, x = px(s, i, j, 3);
                px(s, i, j, 3) = rounded(c.times ? v * x : x - v);
            }
        // Only the changed flag is set; size, counters and comment stay.
        s.r[3].nfl[5] = 1;
        return s;
    }
};

class Planes : public PlaneFixture, public ::testing::WithParamInterface<PlaneCase> {};

TEST_P(Planes, MapsEveryPixelOfThePicture) {
    const PlaneCase& c = GetParam();
    const State want = planed(c, now());
    const auto lines = run([&] { return plane_cmd(c.times, 3, p); }, c.input);
    EXPECT_TRUE(lines_like(lines, plane_lines(c.times)));
    EXPECT_TRUE(same(want));
}

// A factor of 1e10 and a subtraction of -1e10 push nonzero pixels past the 32-bit range, so they
// are held at INT32_MAX or INT32_MIN + 1; a pixel of 0 stays 0 under lmap.
INSTANTIATE_TEST_SUITE_P(Cases, Planes,
                         ::testing::Values(PlaneCase{"lmap_doubles", true, "0 0 2\n", 0, 0, 2},
                                           PlaneCase{"lsub_subtracts_two", false, "0 0 2\n", 0, 0, 2},
                                           PlaneCase{"lmap_halves_rounded_away", true, "0.5 0 0\n", 0.5, 0, 0},
                                           PlaneCase{"lmap_tilted", true, "0.25 -0.5 1.5\n", 0.25, -0.5, 1.5},
                                           PlaneCase{"lsub_halves_rounded_away", false, "0.5 0 0\n", 0.5, 0, 0},
                                           PlaneCase{"lsub_tilted", false, "-1.5 2 0.25\n", -1.5, 2, 0.25},
                                           PlaneCase{"lmap_saturates", true, "0 0 1e10\n", 0, 0, 1e10},
                                           PlaneCase{"lsub_saturates", false, "0 0 -1e10\n", 0, 0, -1e10}),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked pixels with A = 0.5 check rounding of halves by hand, independent of rounded().
TEST_F(PlaneFixture, HalvesByHand) {
    struct Pixel {
        int i, j, old, mapped, subtracted;
    };
    // A = 0.5, B = C = 0.
    const Pixel pixels[] = {{1, 5, 3, 2, 3}, {1, 6, -3, -2, -4}, {2, 5, -3, -3, -4}, {3, 5, 7, 11, 6}, {3, 6, -7, -11, -9}};
    for (bool times : {true, false}) {
        // The pixels are set again before each command, so lsub starts from the same old values as
        // lmap.
        for (const Pixel& x : pixels) p.ix(x.i, x.j, 3) = x.old;
        run([&] { return plane_cmd(times, 3, p); }, "0.5 0 0\n");
        for (const Pixel& x : pixels)
            EXPECT_EQ(at(x.i, x.j, 3), times ? x.mapped : x.subtracted) << times << " " << x.i << "," << x.j;
    }
}

TEST_F(PlaneFixture, BlankKeepsTheConstantsAndErrorsChangeNothing) {
    for (bool times : {true, false}) {
        SCOPED_TRACE(times ? "lmap" : "lsub");
        // The constants of the first good answer: 0 0 3 for lmap and 0.5 0 1 for lsub; a blank
        // answer must reuse them.
        const PlaneCase c{"", times, "", times ? 0.0 : 0.5, 0.0, times ? 3.0 : 1.0};
        run([&] { return plane_cmd(times, 3, p); }, times ? "0 0 3\n" : "0.5 0 1\n");
        // Two numbers only, a non-number in the middle and a lone word are each refused with an
        // error, and none of them replaces the stored constants.
        for (const char* bad : {"1 2\n", "1 x 2\n", "a\n"}) {
            const State before = now();
            const auto lines = run([&] { return plane_cmd(times, 3, p); }, bad);
            EXPECT_TRUE(ends_with(lines, "  +++ input error, not done +++")) << bad;
            EXPECT_TRUE(same(before)) << bad;
        }
        // Clearing the flag lets the blank run be seen to set it again.
        pic.nfl(6, 3) = 0;
        const State want = planed(c, now());
        // A blank answer applies the last good constants, so frame 3 is mapped a second time.
        const auto lines = run([&] { return plane_cmd(times, 3, p); }, "\n");
        EXPECT_TRUE(lines_like(lines, plane_lines(times)));
        EXPECT_TRUE(same(want));
    }
}

TEST_F(PlaneFixture, EndOfInputChangesNothing) {
    for (bool times : {true, false})
        for (int f : {0, 3}) {
            const State before = now();
            run([&] { return plane_cmd(times, f, p); }, "");
            EXPECT_TRUE(same(before)) << times << " " << f;
        }
}

// ---------------------------------------------------------------- ssum, ssub

int f1(int i, int j) { return 10 * i + 1000 * j - 5000; }
// f2(3, 1) = 27 - 50 + 7 = -16; the square makes neighbouring columns differ by varying amounts.
int f2(int i, int j) { return 3 * i * i - 50 * j + 7; }

// Frame 1: 30 x 20 of f1; frame 2: 30 x 18 of f2; frame 3 (20 x 12) and
// the scratch frame as before.
class ShifSum : public SubImage {
protected:
    // Frame 3 and the scratch frame keep SetUp's pictures; frames 1 and 2 get new pictures and
    // sizes but keep SetUp's counters and comments.
    void SetUp() override {
        SubImage::SetUp();
        put(1, 30, 20, f1);
        put(2, 30, 18, f2);
    }
    // The result: frame n1 as it was, with frame n2 as it was added or
    // subtracted where pixel (i + di, j + dj) lies in its picture.
    State summed(int n1, int n2, int n3, int sign, int di, int dj) const {
        // Both frames are read from this snapshot, so the model holds when the result frame is the
        // first or the second.
        const State before = now();
        State s = before;
        // The result takes the first frame's size, index, comment, counters and changed flag.
        moved_records(s, n1, n3);
        // With the scratch frame as first, the result frame's own nf and counters 1..5 are
        // restored after the copy.
        if (n1 == kKf) {
            // From the scratch frame only the pixels and the size are
            // copied; the result keeps its directory index and counters.
            const Rec& r3 = before.r[static_cast<std::size_t>(n3)];
            Rec& r = s.r[static_cast<std::size_t>(n3)];
            r.nf = r3.nf;
            for (std::size_t k = 0; k < 5; ++k) r.nfl[k] = r3.nfl[k];
        }
        const Rec& r1 = before.r[static_cast<std::size_t>(n1)];
        const Rec& r2 = before.r[static_cast<std::size_t>(n2)];
        // The first frame's 30 comment characters followed by "ssum  " or "ssub  ".
        s.r[static_cast<std::size_t>(n3)].com = r1.com.substr(0, 30) + (sign > 0 ? "ssum  " : "ssub  ");
        // Only pixels of the first frame's picture are written; the result's words beyond that
        // size keep their old values.
        for (int j = 1; j <= r1.njj; ++j)
            for (int i = 1; i <= r1.nii; ++i) {
                double v = px(before, i, j, n1);
                const int i2 = i + di, j2 = j + dj;
                // Pixels whose offset partner lies outside the second picture keep the first
                // frame's value.
                if (i2 >= 1 && i2 <= r2.nii && j2 >= 1 && j2 <= r2.njj) v += sign * static_cast<double>(px(before, i2, j2, n2));
                // Rounding holds the sum at the 32-bit limits, as in SumsAreHeldAtTheLimits.
                px(s, i, j, n3) = rounded(v);
            }
        return s;
    }
};

struct SumCase {
    const char* name;
    // ipar is +1 to add and -1 to subtract; frame numbers of 0 are asked for.
    int ipar, n1, n2, n3;  // passed
    std::string input;
    // Frame numbers used by the model: the first, the second and the result frame.
    int f1, f2, f3;  // the frames used
    // di and dj are the second reference minus the first: references (10, 10) and (12, 10) give 2
    // and 0.
    int di, dj;
    std::vector<std::string> lines;
};

const std::string kRef = "   Enter reference I,J position for frame";

class ShifSums : public ShifSum, public ::testing::WithParamInterface<SumCase> {};

// The model is built from the state before the command, then the output lines and the whole store
// are checked.
TEST_P(ShifSums, AddsTheSecondAtTheOffsetOverTheOverlap) {
    const SumCase& c = GetParam();
    const State want = summed(c.f1, c.f2, c.f3, c.ipar, c.di, c.dj);
    const auto lines = run([&] { return shifsum(c.n1, c.n2, c.n3, c.ipar, p); }, c.input);
    EXPECT_TRUE(lines_like(lines, c.lines));
    EXPECT_TRUE(same(want));
}

// The first frame passed sets the result's size.
const std::string kAdd12 = "  Adding frame 1 to 2.  Resultant frame will have size of frame 1";
const std::string kSub12 = "  Subtracting frame 2 from 1.  Resultant frame will have size of frame 1";
// The two reference questions appear on one line, each with a 10-character default.
const std::string kRefs12 = kRef + " 1 (dflt:@@@@@@@@@@): " + kRef + " 2 (dflt:@@@@@@@@@@): ";

// References (12, 15) then (10, 10) give an offset of (-2, -5); (1, 1) then (100, 1) give 99,
// beyond the second frame's 30 columns, so the result is a copy of frame 1. Frame 2 minus frame 1
// with references (5, 5) and (5, 3) gives dj = -2, and the result has frame 2's 30 x 18 size.
// Naming the scratch frame first or as result needs a "y" first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShifSums,
    ::testing::Values(
        SumCase{"ssum_third", 1, 1, 2, 3, "10 10\n12 10\n", 1, 2, 3, 2, 0, {kAdd12, kRefs12 + "    .... adding"}},
        SumCase{"ssum_first",
                1,
                1,
                2,
                1,
                "10 10\n12 10\n",
                1,
                2,
                1,
                2,
                0,
                {kAdd12, "      Warning: will overwrite frame 1", kRefs12 + "    .... adding"}},
        SumCase{"ssum_second",
                1,
                1,
                2,
                2,
                "10 10\n12 10\n",
                1,
                2,
                2,
                2,
                0,
                {kAdd12, "      Warning: will overwrite frame 2", kRefs12 + "    .... adding"}},
        SumCase{"ssub_third", -1, 1, 2, 3, "10 10\n12 10\n", 1, 2, 3, 2, 0, {kSub12, kRefs12 + "    .... subtracting"}},
        SumCase{"ssub_first",
                -1,
                1,
                2,
                1,
                "10 10\n12 10\n",
                1,
                2,
                1,
                2,
                0,
                {kSub12, "      Warning: will overwrite frame 1", kRefs12 + "    .... subtracting"}},
        SumCase{"ssub_second",
                -1,
                1,
                2,
                2,
                "10 10\n12 10\n",
                1,
                2,
                2,
                2,
                0,
                {kSub12, "      Warning: will overwrite frame 2", kRefs12 + "    .... subtracting"}},
        SumCase{"ssum_negative_offset", 1, 1, 2, 3, "12 15\n10 10\n", 1, 2, 3, -2, -5, {kAdd12, kRefs12 + "    .... adding"}},
        SumCase{"ssum_no_overlap", 1, 1, 2, 3, "1 1\n100 1\n", 1, 2, 3, 99, 0, {kAdd12, kRefs12 + "    .... adding"}},
        // The second frame is read as it was before the result replaced it.
        SumCase{"ssum_frame_with_itself",
                1,
                1,
                1,
                1,
                "1 1\n2 1\n",
                1,
                1,
                1,
                1,
                0,
                {"  Adding frame 1 to 1.  Resultant frame will have size of frame 1", "      Warning: will overwrite frame 1",
                 kRef + " 1 (dflt:@@@@@@@@@@): " + kRef + " 1 (dflt:@@@@@@@@@@): " + "    .... adding"}},
        SumCase{"ssub_taller_second",
                -1,
                2,
                1,
                3,
                "5 5\n5 3\n",
                2,
                1,
                3,
                0,
                -2,
                {"  Subtracting frame 1 from 2.  Resultant frame will have size of frame 2",
                 kRef + " 2 (dflt:@@@@@@@@@@): " + kRef + " 1 (dflt:@@@@@@@@@@): " + "    .... subtracting"}},
        SumCase{"ssum_into_scratch",
                1,
                1,
                2,
                4,
                "y\n10 10\n12 10\n",
                1,
                2,
                4,
                2,
                0,
                {"  ++++ Do you really want to operate on SCRATCH frame? y/n " + kAdd12, kRefs12 + "    .... adding"}},
        // The scratch frame as the first: the result is a copy of it.
        SumCase{"ssum_scratch_first",
                1,
                4,
                2,
                3,
                "y\n1 1\n1 1\n",
                4,
                2,
                3,
                0,
                0,
                {"  ++++ Do you really want to operate on SCRATCH frame? y/n   Adding frame 4 to 2.  Resultant frame will "
                 "have size of frame 4",
                 kRef + " 4 (dflt:@@@@@@@@@@): " + kRef + " 2 (dflt:@@@@@@@@@@): " + "    .... adding"}},
        SumCase{"frames_asked",
                1,
                0,
                0,
                0,
                "1\n2\n3\n10 10\n12 10\n",
                1,
                2,
                3,
                2,
                0,
                {"  ....Enter FIRST frame number...:   ....Enter SECOND frame number...:   Enter frame number for storing "
                 "result...:   Adding frame 1 to 2.  Resultant frame will have size of frame 1",
                 kRefs12 + "    .... adding"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With references (10, 10) and (12, 10) each pixel (i, j) of frame 1 gets f2(i + 2, j) added where
// that pixel exists.
TEST_F(ShifSum, OffsetExampleByHand) {
    run([&] { return shifsum(1, 2, 3, 1, p); }, "10 10\n12 10\n");
    EXPECT_EQ(pic.nii(3), 30);
    EXPECT_EQ(pic.njj(3), 20);
    // f1(1, 1) + f2(3, 1) = -3990 + (-16) = -4006.
    EXPECT_EQ(at(1, 1, 3), f1(1, 1) + f2(3, 1));
    EXPECT_EQ(at(28, 18, 3), f1(28, 18) + f2(30, 18));
    // The first frame's last two columns and rows beyond the second keep
    // their values.
    EXPECT_EQ(at(29, 1, 3), f1(29, 1));
    EXPECT_EQ(at(30, 18, 3), f1(30, 18));
    // Row 19 lies beyond frame 2's 18 rows.
    EXPECT_EQ(at(5, 19, 3), f1(5, 19));
    EXPECT_EQ(at(30, 20, 3), f1(30, 20));
    // The first 30 comment characters, up to the "0", followed by "ssum  ".
    EXPECT_EQ(picc.ncomc(3), "F1-abcdefghijklmnopqrstuvwxyz0ssum  ");
    EXPECT_EQ(pic.nfl(6, 3), 1);
    EXPECT_EQ(pic.nf(3), 21);
    // Frames 1 and 2 are left alone.
    EXPECT_EQ(at(1, 1, 1), f1(1, 1));
    EXPECT_EQ(pic.nfl(6, 1), 0);
    EXPECT_EQ(picc.ncomc(1), comment(1));

    // The same subtraction whichever frame receives it.
    std::vector<std::vector<std::int32_t>> results;
    // SetUp is run again before each result frame, so each subtraction starts from the same
    // pictures.
    for (int n3 : {3, 1, 2}) {
        SetUp();
        run([&] { return shifsum(1, 2, n3, -1, p); }, "10 10\n12 10\n");
        EXPECT_EQ(picc.ncomc(n3), "F1-abcdefghijklmnopqrstuvwxyz0ssub  ");
        std::vector<std::int32_t> r;
        for (int j = 1; j <= pic.njj(n3); ++j)
            for (int i = 1; i <= pic.nii(n3); ++i) r.push_back(at(i, j, n3));
        // 30 x 20 = 600 pixels, the first frame's size, whichever frame holds the result.
        ASSERT_EQ(r.size(), 600u);
        EXPECT_EQ(r[0], f1(1, 1) - f2(3, 1));
        results.push_back(r);
    }
    // Writing the result into frame 1 or frame 2 gives the same values as writing it into frame 3.
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST_F(ShifSum, SumsAreHeldAtTheLimits) {
    // Both pixels at (1, 1) are 2147483000, so their sum 4294966000 exceeds the 32-bit range.
    p.ix(1, 1, 1) = 2147483000;
    p.ix(1, 1, 2) = 2147483000;
    p.ix(2, 1, 1) = -2147483000;
    p.ix(2, 1, 2) = 2147483000;
    run([&] { return shifsum(1, 2, 3, 1, p); }, "1 1\n1 1\n");
    // The sum is held at INT32_MAX; at (2, 1) the two values cancel to 0.
    EXPECT_EQ(at(1, 1, 3), INT32_MAX);
    EXPECT_EQ(at(2, 1, 3), 0);
    // Frames 1 and 2 are unchanged by the first run, so the subtraction starts from the same
    // values.
    run([&] { return shifsum(1, 2, 3, -1, p); }, "1 1\n1 1\n");
    EXPECT_EQ(at(1, 1, 3), 0);
    // -2147483000 - 2147483000 = -4294966000 is held at INT32_MIN + 1.
    EXPECT_EQ(at(2, 1, 3), INT32_MIN + 1);  // held above the blank value
}

TEST_F(ShifSum, DefaultsAreTheLastReferences) {
    // The model is built before any run; frames 1 and 2 are never written, so both runs produce
    // the same result in frame 3.
    const State want = summed(1, 2, 3, 1, 2, 0);
    run([&] { return shifsum(1, 2, 3, 1, p); }, "10 10\n12 10\n");
    const auto lines = run([&] { return shifsum(1, 2, 3, 1, p); }, "\n\n");
    // The blank answers take the defaults 10 10 and 12 10 from the previous run.
    EXPECT_TRUE(lines_like(lines, {kAdd12, kRef + " 1 (dflt:   10   10): " + kRef + " 2 (dflt:   12   10): " + "    .... adding"}));
    EXPECT_TRUE(same(want));
}

TEST_F(ShifSum, EndOfInputChangesNothing) {
    // Each input ends at a later question: before the first frame, the second, the result, the
    // first reference, or the second reference with the overwrite warning.
    for (const char* input : {"", "1\n", "1\n2\n", "1\n2\n3\n", "1\n2\n3\n10 10\n", "1\n2\n1\n10 10\n"})
        for (int ipar : {1, -1}) {
            const State before = now();
            // All three frame numbers are 0, so each is asked before the references.
            run([&] { return shifsum(0, 0, 0, ipar, p); }, input);
            EXPECT_TRUE(same(before)) << ipar << " " << input;
        }
}

}  // namespace

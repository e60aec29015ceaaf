/*
 * Serves the ds utility subcommands that work from marks set on the image canvas: the distance
 * between the last two marks, a text-label file for cplt and pgim, and an interactive crbp
 * bad-pixel macro. The newest mark comes through readdsco from the hand-mark file name, and the
 * mark before it through previous_mark. The DsutVisit passed in holds the label and mask answers,
 * which are offered as the defaults of the questions and take the new answers. The label file is
 * written line by line as answers come. The macro keeps its entries in memory and writes them only
 * when it ends, so that "d" can take an entry back.
 */
#include "display/dsutil.h"

#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "display/viewerfiles.h"

namespace xov {

namespace {

constexpr int kMaxMarksRead = 500;  // marks readdsco takes
// Answer widths: file name 18, label 30 (as the prompt says), comment 40, shape answer 6
// characters.
constexpr int kNameLen = 18;
constexpr int kLabelLen = 30;
constexpr int kCommentLen = 40;
constexpr int kShapeLen = 6;

// A visit's first label defaults and their floors.
void label_floors(DsutVisit& v) {
    // A size below 0.01 or a thickness below 1 is replaced by 1, so a visit with nothing set yet
    // offers 1 and 1.
    if (v.size < 0.01f) v.size = 1.0f;
    if (v.thick < 1.0f) v.thick = 1.0f;
}

// The label file's questions: thickness and size, angle and justification,
// scaling.  False at an end of input.
bool label_settings(DsutVisit& v) {
    label_floors(v);
    float t = v.thick, s = v.size;
    if (!ask2r("  Enter label plot thickness and char. siz:(dflt:" + fmt::F(t, 4, 0) + fmt::F(s, 6, 2) + "): ", t, s))
        return false;
    // The thickness is kept as a whole number: an answer of 2.6 is stored as 3.
    v.thick = static_cast<float>(nint(static_cast<double>(t)));
    v.size = s;
    float a = v.angle, fj = v.fjust;
    if (!ask2r("   Enter angle(horiz=0) and Fjust(0.0-1.0) (dflt:" + fmt::F(a, 6, 1) + fmt::F(fj, 4, 2) + "): ", a, fj))
        return false;
    v.angle = a;
    v.fjust = fj;
    // A scale of 0.00001 or less is taken as unset and offered as 1.
    if (v.scale <= 0.00001f) v.scale = 1.0f;
    float sc = v.scale;
    if (!ask1r("  Enter multiplicative pixel scaling: [" + fmt::F(sc, 8, 4) + "]: ", sc)) return false;
    v.scale = sc;
    return true;
}

// An answer of up to width characters after the prompt, asked again after
// a read error; false at an end of input.
bool ask_text(const std::string& prompt, int width, std::string& ans) { return askstr(prompt, width, ans) == kReadDone; }

// One entry of the crbp macro: its lines as written (a meteor has two)
// and its last point.
struct MacroEntry {
    std::vector<std::string> lines;
    int pi = 0, pj = 0;
};

// The crbp macro under construction: its entries, of which "d" takes back
// the last one whole, and the point of the last entry kept.
struct Macro {
    std::vector<MacroEntry> entries;
    // -12 marks "no entry yet": it matches no real position, so the same-position warning cannot
    // fire on the first entry.
    int pi = -12, pj = -12;

    void take_back() {
        if (entries.empty()) return;
        entries.pop_back();
        // After taking back, the point compared against is the one of the entry now last, or the
        // sentinel when none is left.
        pi = entries.empty() ? -12 : entries.back().pi;
        pj = entries.empty() ? -12 : entries.back().pj;
    }
};

void macro_end(OutFile& f, const Macro& m) {
    for (const MacroEntry& e : m.entries)
        for (const std::string& l : e.lines) f << l << '\n';
    // A blank line and "end" close the macro; they are written only here, after all entries, so a
    // taken-back entry never reaches the file.
    f << ' ' << '\n';
    f << "end" << '\n';
    if (f.close()) outln(std::string(" ..MACRO creation ended, stored in ") + kDscrbpMacro);
}

// The number of the second word of a shape answer: true with no second
// word (n unchanged) or a whole number; false after "  +++ input error +++".
bool shape_number(const std::string& ans, int nw, const std::array<int, 4>& ib, const std::array<int, 4>& ie, int& n) {
    if (nw < 2) return true;
    // ib and ie hold 1-based first and last character positions of each word, hence the -1 and the
    // +1.
    const std::string_view w = std::string_view(ans).substr(static_cast<std::size_t>(ib[1] - 1),
                                                            static_cast<std::size_t>(ie[1] - ib[1] + 1));
    if (read_int(w, n)) return true;
    outln("  +++ input error +++");
    return false;
}

}  // namespace

void dsut_short_help() {
    outln("  ds utility commands: +,*,w,d,t,con,bp,st,ref,rfe,pen,h(elp),q");
    outln("    (use \"a\"/\"e\" on canvas to enter position(s))");
}

void dsut_help() {
    outln(" ds utilities: performs function based on ds image cursor.");
    outln("   Use \"a\"/\"e\" on canvass to enter cursor positions, then issue subcommand(s).");
    for (const char* l : {"   +: centroid", "   *: aperture photometry", "   w: FWHM",
                          "   d: distance (pixels) between last 2 cursor points", "   t: tty around cursor point",
                          "   con: contour plot centered on cursor point", "   pen: save previous pgplot window (=pend)",
                          "   cfr: change to new frame number", "   bp: create macro for bpcr (bad pixel map",
                          "   ref: create a file of obj number for ref stars",
                          "   st: create text string file for cplt and pgim", "   h: help,  q: return to xov"})
        outln(l);
}

bool previous_mark(const std::string& name, int count, int& i2, int& j2) {
    // One mark has no mark before it.
    if (count < 2) return false;
    std::ifstream in(name);
    if (!in) return false;
    const Marks m = read_handmarks(in, count - 1);
    // The file must hold at least count-1 marks; the last of them is the one before the newest.
    // For example, with 4 marks the third is returned.
    if (m.size() < count - 1) return false;
    i2 = m.i.back();
    j2 = m.j.back();
    return true;
}

void dsut_distance(const std::string& name, int ii, int jj) {
    std::ifstream in(name);
    if (!in) {
        outln(" ++++ no current position +++");
        return;
    }
    // First pass: only the number of marks (at most 500) is wanted; the file is then read again by
    // previous_mark.
    const int count = read_handmarks(in, kMaxMarksRead).size();
    in.close();
    int i2 = 0, j2 = 0;
    if (!previous_mark(name, count, i2, j2)) {
        outln("  ++ Only 1 marked position, no distance determined ++");
        return;
    }
    // The squares are summed as integers.
    const long long di = ii - i2, dj = jj - j2;
    // Example: from (10, 20) to (13, 24) the squares are 9 and 16, so the distance is 5.00.
    const float d = std::sqrt(static_cast<float>(di * di + dj * dj));
    outln("  distance from " + fmt::I(i2, 5) + fmt::I(j2, 5) + " = " + fmt::F(d, 8, 2));
}

int dsut_labels(const std::string& name, DsutVisit& v) {
    std::string fn;
    for (;;) {
        if (!ask_text("  Text string file for cplt/pgim: Enter output file name: ", kNameLen, fn)) return kDsutBack;
        // A blank answer names no file: asked again.
        if (isblank_text(fn)) continue;
        v.fname = std::string(trimr(fn));
        break;
    }
    if (!label_settings(v)) return kDsutBack;

    OutFile f;
    // An open failure leaves the utility (kDsutLeave), while every end of input only goes back
    // (kDsutBack).
    if (opennew(f, kOpennewMoveAside, static_cast<int>(v.fname.size()), v.fname) != 0) return kDsutLeave;
    const int thick = nint(static_cast<double>(v.thick));
    // First line of the label file: the whole-number thickness and the character size.
    f << ' ' << fmt::I(thick, 2) << ' ' << fmt::F(v.size, 6, 2) << '\n';
    for (;;) {
        outln("  Mark position with \"a\", BEFORE");
        std::string text;
        if (!ask_text("   entering text string (30 chars. max., end to end): ", kLabelLen, text)) {
            f.close();
            return kDsutBack;
        }
        int ii = 0, jj = 0, last = 0;
        // Without a readable position the text just typed is dropped and asked again.
        if (readdsco(name, ii, jj, last) != 0) continue;
        // J comes before I, both multiplied by the pixel scale, followed by the angle and
        // justification shared by all labels of this file.
        f << ' ' << fmt::F(static_cast<float>(jj) * v.scale, 9, 2) << fmt::F(static_cast<float>(ii) * v.scale, 9, 2) << "  "
          << fmt::F(v.angle, 7, 2) << fmt::F(v.fjust, 5, 2) << '\n';
        f << fmt::A(text, kLabelLen) << '\n';
        // "end" is itself written with its position before the file closes.
        if (trimr(text) == "end") {
            f.close();
            return kDsutBack;
        }
    }
}

int dsut_badpix(const std::string& name, int nfr, DsutVisit& v) {
    v.fname = kDscrbpMacro;
    outln("  Interactive creation of crbp (bad pixel map) macro:");
    outln("  b - box, (and I row, J row): using last 2 canvas pts");
    outln("  p R - point/circle of radius R, centered on last pt");
    outln("  m T - meteor defined by 2 pts of T pixels thick");
    outln("  d - delete last entry from macro file");
    outln(std::string("    <cr>=exit.  Macro stored in ") + kDscrbpMacro);

    out("  Enter comment: ");
    std::string comment = blanks(kCommentLen);
    if (readstr(kCommentLen, comment) != kReadDone) return kDsutBack;
    int f = v.maskfr;
    if (!ask1i("   Enter frame number for mask [" + fmt::I(f, 2) + "]: ", f)) return kDsutBack;
    v.maskfr = f;

    OutFile file;
    if (opennew(file, kOpennewMoveAside, static_cast<int>(std::string(kDscrbpMacro).size()), kDscrbpMacro) != 0)
        return kDsutBack;
    file << "## " << fmt::A(comment, kCommentLen) << '\n';
    file << "crbp" << '\n';
    file << ' ' << fmt::I(v.maskfr, 2) << '\n';
    // Out-of-range frame numbers write the picture size as 0 0.
    const int ni = nfr >= 1 && nfr <= kMaxFrames ? pic.nii(nfr) : 0;
    const int nj = nfr >= 1 && nfr <= kMaxFrames ? pic.njj(nfr) : 0;
    file << ' ' << fmt::I(ni, 6) << fmt::I(nj, 6) << '\n';

    Macro m;
    for (;;) {
        out("  Enter position(s) with \"e\" and then shape type: ");
        std::string ans = blanks(kShapeLen);
        // A blank answer or a failed read ends the macro normally, writing whatever entries are
        // kept.
        if (readstr(kShapeLen, ans) != kReadDone || isblank_text(ans)) {
            macro_end(file, m);
            return kDsutBack;
        }
        const std::string_view shape = trimr(ans);
        if (shape == "d") {
            // The whole last entry goes, both lines of a meteor: a thickness
            // line taken back alone would leave a meteor line that reads the
            // macro's blank closing line as its thickness.
            m.take_back();
            continue;
        }
        int ii = 0, jj = 0, last = 0;
        if (readdsco(name, ii, jj, last) != 0) continue;
        if (last == 0) {
            outln("  +++ no current position +++ ");
            continue;
        }
        // The newest mark equals the last entry's point: the mark was probably not renewed.
        if (ii == m.pi && jj == m.pj) {
            outln("  +++ warning: co-ordinates the same as last entry");
            out("     Do you want to re-enter? (y=dflt/n): ");
            std::string yn = " ";
            if (readstr(1, yn) != kReadDone) {
                macro_end(file, m);
                return kDsutBack;
            }
            // Any answer but "n" (a blank included) asks for the shape again without adding an
            // entry.
            if (yn[0] != 'n') continue;
        }
        int i2 = 0, j2 = 0;
        // last counts the marks, so more than 1 means a mark before the newest exists for boxes
        // and meteors.
        const bool two = last > 1;
        if (two && !previous_mark(name, last, i2, j2)) continue;

        std::array<int, 4> ib{}, ie{};
        // The words are split from the raw answer; p and m are matched on the first word so they
        // can carry a number, while a box takes only the bare "b".
        const int nw = std::min(fstr(ans, kShapeLen, ib, ie), 4);
        const std::string_view first = nw > 0 ? std::string_view(ans).substr(static_cast<std::size_t>(ib[0] - 1),
                                                                            static_cast<std::size_t>(ie[0] - ib[0] + 1))
                                              : std::string_view();
        std::vector<std::string> entry;  // lines as shown, in the order shown
        std::vector<std::string> written;
        if (shape == "b" || first == "m") {
            // Box and meteor need the mark before the last one.
            if (!two) {
                outln("  +++ illegal entry +++");
                continue;
            }
        }
        if (shape == "b") {
            // The previous mark is the lower corner and the newest the upper: for example, (5, 5)
            // then (9, 12) is accepted, but the reverse order is refused.
            if (i2 > ii || j2 > jj) {
                outln("  " + fmt::I(i2, 5) + fmt::I(j2, 5) + fmt::I(ii, 5) + fmt::I(jj, 5));
                outln("  First pt must be smaller than 2nd pt +++TRY AGAIN+++");
                rbell(1);
                continue;
            }
            written = {"b" + fmt::I(i2, 6) + fmt::I(j2, 6) + fmt::I(ii, 6) + fmt::I(jj, 6)};
            entry = written;
        } else if (first == "p") {
            int n = 0;
            if (!shape_number(ans, nw, ib, ie, n)) continue;
            // Without a radius word the point line has no third number.
            written = {nw < 2 ? "p" + fmt::I(ii, 6) + fmt::I(jj, 6) : "p" + fmt::I(ii, 6) + fmt::I(jj, 6) + fmt::I(n, 6)};
            entry = written;
        } else if (first == "m") {
            int t = 1;
            if (nw < 2) outln("  ++ assuming thickness to be 1 ++");
            if (!shape_number(ans, nw, ib, ie, t)) continue;
            // The file gets the meteor's two points and then its thickness line, while the screen
            // shows the thickness first.
            written = {"m" + fmt::I(i2, 6) + fmt::I(j2, 6) + fmt::I(ii, 6) + fmt::I(jj, 6), fmt::I(t, 3)};
            entry = {written[1], written[0]};
        } else {
            outln("  +++ illegal entry +++");
            continue;
        }
        for (const std::string& l : entry) outln(l);
        // The newest mark becomes the point later entries are compared against, and take_back
        // restores it.
        m.entries.push_back({written, ii, jj});
        m.pi = ii;
        m.pj = jj;
    }
}

}  // namespace xov

/*
 * Turns a photometry file loaded into a frame's object list into an overlay file for the outside
 * viewer named by the display parameter. readaper drives it: it picks the output name by platform,
 * loads the file through readrad, and for "rdma" replaces the radii with magnitude radii. For the
 * ds platform it writes the .ap list. Otherwise it writes shapes per object in SAOimage or ds9
 * syntax, shifted by the fixsaocor correction. Under SAOimage it adds either the header-fix shapes
 * of whdrfix ("rdhf") or the sequence labels ("rdap").
 */
#include "display/phmoverlay.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/regionbox.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "display/viewerfiles.h"
#include "display/viewerlists.h"
#include "photometry/morphology.h"

namespace xov {

namespace {

constexpr int kMaxFixLines = 100;
constexpr int kFixNameRead = 20;  // characters of the header-fix name answer
constexpr int kMaxFixWords = 10;

using fmt::F;
using fmt::I;

std::string pos6(float v) { return F(v, 6, 0); }
std::string size6(float v) { return F(v, 6, 1); }

std::string quoted4(int k) { return "\"" + I(k, 4) + "\""; }

bool is_ref(const RadRefs& refs, int k) { return std::find(refs.iref.begin(), refs.iref.end(), k) != refs.iref.end(); }

// The words of a header-fix line.
std::vector<std::string> fix_words(std::string_view line) {
    // fstr is given these arrays as its word bounds; only the first kMaxFixWords words are ever
    // used.
    std::array<int, kMaxFixWords> ib{}, ie{};
    const std::string padded = std::string(line) + " ";
    const int n = fstr(padded, static_cast<int>(padded.size()), ib, ie);
    std::vector<std::string> words;
    for (int k = 0; k < std::min(n, kMaxFixWords); ++k) {
        // ib is taken as a 1-based first column and ie as a 1-based last column. So b is the
        // 0-based start and e - b the word length: ib 3, ie 5 gives substr(2, 3).
        const auto b = static_cast<std::size_t>(ib[static_cast<std::size_t>(k)] - 1);
        const auto e = static_cast<std::size_t>(ie[static_cast<std::size_t>(k)]);
        words.push_back(padded.substr(b, e - b));
    }
    return words;
}

// The overlay of the system's own display program: three dummy lines and
// object number, I, J and the rounded radius per object.
void write_ap(std::ostream& f, const PhmLoaded& o) {
    // The three dummy lines come before the objects, and object numbers start at 1.
    for (int k = 0; k < 3; ++k) f << " " << "   1 dummy " << '\n';
    for (int k = 1; k <= o.nob; ++k) {
        const auto v = static_cast<std::size_t>(k - 1);
        f << I(k, 5) << F(o.ii[v], 11, 4) << F(o.jj[v], 11, 4) << I(nint(o.rad[v]), 4) << '\n';
    }
}

// The shapes of object k in SAOimage syntax.
void sao_shapes(std::ostream& f, float x, float y, float r, int cls) {
    if (cls == 1 || cls == 2) {
        f << sao_circle(x, y, r) << '\n';
        return;
    }
    // Classes other than 1 and 2 get a square of side twice the radius; class 4 adds a vertical
    // and a horizontal bar through it.
    f << sao_box(x, y, 2.0f * r, 2.0f * r) << '\n';
    if (cls == 4) f << sao_box(x, y, 0.0f, 2.0f * r) << '\n' << sao_box(x, y, 2.0f * r, 0.0f) << '\n';
}

// The shapes of object k in ds9 syntax: green and red circles for the
// galaxy classes, cyan and red boxes for the others, red bars for class 4
// and a magenta box and label for a reference star drawn as a box.
void ds9_shapes(std::ostream& f, float x, float y, float r, int cls, int k, int i, int j, bool ref) {
    const std::string at = pos6(x) + "," + pos6(y) + ",";
    if (cls == 1 || cls == 2) {
        f << "+circle(" << at << size6(r) << ") # green " << '\n';
        f << "+circle(" << at << "1.0) # red " << '\n';
        return;
    }
    f << "+box(" << at << size6(2.0f * r) << "," << size6(2.0f * r) << ") # cyan" << '\n';
    f << "+box(" << at << "1.,1.) # red" << '\n';
    if (cls == 4) {
        f << "+box(" << at << size6(0.0f) << "," << size6(2.0f * r) << ") # red " << '\n';
        f << "+box(" << at << size6(2.0f * r) << "," << size6(0.0f) << ") # red " << '\n';
    }
    if (ref) {
        f << "+box(" << at << size6(2.0f * r + 2.0f) << "," << size6(2.0f * r + 2.0f) << ") # magenta" << '\n';
        // The label uses the unshifted pixel position i, j, not x, y.
        f << "+text(" << I(i - 8, 5) << "," << I(j - 8, 5) << "," << quoted4(k) << ") # magenta " << '\n';
    }
}

// Labels of the objects near the stellar sequence of the reference stars.
void sequence_labels(std::ostream& f, const PhmLoaded& o, const RadRefs& refs) {
    // top ends as the largest magnitude, that is the faintest, of the reference stars inside the
    // list. With none it stays -100, so faint is -99 and almost nothing qualifies.
    float top = -100.0f;
    for (const int r : refs.iref)
        if (r >= 1 && r <= o.nob) top = std::max(top, o.rmag[static_cast<std::size_t>(r - 1)]);
    const float bright = top - 1.0f, faint = top + 1.0f;
    outln(" bright and faint limits of xov# " + fmt::ffreal(bright) + " " + fmt::ffreal(faint));
    // The labels are offset 8 pixels diagonally, with the direction chosen by the orientation.
    const int d = xovarm.iorient == 0 ? 8 : -8;
    for (int k = 1; k <= o.nob; ++k) {
        const auto v = static_cast<std::size_t>(k - 1);
        const float m = o.rmag[v], c2 = o.c2[v];
        // Example: reference magnitudes 15.2 and 16.0 give limits 15.0 and 17.0. A 16.5 object is
        // labelled when C2 > -0.2, and a 14.8 object already when C2 > -0.3. Reference stars get a
        // blank lead, the others '-'.
        if (m < faint && (c2 > -0.2f || (m < bright && c2 > -0.3f)))
            f << sao_label(is_ref(refs, k) ? ' ' : '-', o.ii[v] - d, o.jj[v] - d, k) << '\n';
    }
}

// "rdma": a radius of four pixels per magnitude above the faintest
// magnitude measured (99, no magnitude, counts as none), at least 1; every
// object is drawn as a class-0 box.
void magnitude_radii(PhmLoaded& o) {
    // Magnitudes of 99 or more are left out of the search. When every object has one, faint stays
    // at -1e30 and every radius becomes 1.
    float faint = -1.0e30f;
    for (const float m : o.rmag)
        if (m < 99.0f) faint = std::max(faint, m);
    for (std::size_t v = 0; v < o.rmag.size(); ++v) {
        // Example: faintest 18.0 and an object at 16.0 give radius 8. A 99 object gives a negative
        // value, raised to 1.
        o.rad[v] = std::max(1.0f, 4.0f * (faint - o.rmag[v]));
        o.icl[v] = 0;
    }
    // C2 is zeroed, so sequence_labels and the shapes see no colour term for this layout.
    o.c2.assign(o.rmag.size(), 0.0f);
}

// Asks for the header-fix file of "rdhf" until one opens; false at an end
// of input.
bool ask_fix_file(int nfr, std::vector<std::string>& lines) {
    for (;;) {
        out("  Enter hdr.fix file name [hdr.fix]: ");
        std::string ans;
        if (readstr(kFixNameRead, ans) != kReadDone) return false;
        std::string name = answer_text(ans);
        if (name.empty()) name = "hdr.fix";
        // With sectioned frames the default becomes, for example, "hdr.fix.2".
        name += section_suffix(nfr);
        std::ifstream in(name);
        if (!in) {
            // Asked again: three names in a row that open nothing end the
            // command.
            answer_refused();
            continue;
        }
        lines = read_fix_lines(in);
        return true;
    }
}

}  // namespace

void readrad(std::istream& in, PhmLoaded& out, RadRefs& refs, int ipar, int nmax, int /*icflag*/) {
    // out and refs are reset first, so a header that does not read leaves both empty.
    out = PhmLoaded{};
    refs.iref.clear();
    if (ipar == kRadMagnitudes) outln(" 1 mag difference = 4 pixels");
    PhmHead h;
    if (!read_phm_head(in, h, " ++ ideld from xovarm.dat used ++ ", xovarm.ideld)) return;
    out.comment = h.comment;
    outln(phm_aper_line(h));
    refs.iref = h.refs;
    PhmReadRule rule;
    rule.xlast = 12;
    rule.ylast = 19;
    // The magnitude layout reads positions only and no C2; the aperture layout reads C2.
    rule.positions_only = ipar == kRadMagnitudes;
    rule.c2 = ipar != kRadMagnitudes;
    rule.sky = false;
    rule.abort_on_damage = true;
    rule.bgfirst = 13;
    rule.bg_whole_half = true;
    read_phm_objects(in, h, out, nmax, false, rule);
    // c2 is padded to one value per object, because the callers index it by object number.
    if (out.c2.size() != out.rmag.size()) out.c2.assign(out.rmag.size(), 0.0f);
}

// Section 0 means the frame holds no section, so no suffix is added.
std::string section_suffix(int nfr) { return pic.nsct(nfr) != 0 ? "." + std::to_string(pic.nsct(nfr)) : std::string(); }

std::string answer_text(std::string_view s) {
    std::string t(trimr(s));
    // When the string is all blanks, find_first_not_of gives npos. min clamps it to the size, so
    // everything is erased.
    t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
    return t;
}

Platform platform() {
    const std::string d = answer_text(tvparm.display);
    if (d == "ds") return Platform::ds;
    if (d == "sao" || d == "saoimage") return Platform::sao;
    if (d == "ds9") return Platform::ds9;
    return Platform::other;
}

std::string sao_circle(float x, float y, float r) { return "-CIRCLE(" + pos6(x) + "," + pos6(y) + "," + size6(r) + ")"; }

std::string sao_box(float x, float y, float w, float h) {
    return "-BOX(" + pos6(x) + "," + pos6(y) + "," + size6(w) + "," + size6(h) + ")";
}

std::string sao_label(char lead, int i, int j, int k) {
    return std::string(1, lead) + "TEXT(" + I(i, 5) + "," + I(j, 5) + ", 4," + quoted4(k) + ")";
}

std::vector<std::string> read_fix_lines(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    // The first line is read and dropped. An empty file gives no lines.
    if (!std::getline(in, line)) return lines;
    while (static_cast<int>(lines.size()) < kMaxFixLines && std::getline(in, line)) lines.push_back(line);
    return lines;
}

int fix_form(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (fix_words(l).size() == 4) return kFixOld;
    return kFixCurrent;
}

FixEntry fix_entry(std::string_view line, int ifor) {
    const std::vector<std::string> w = fix_words(line);
    FixEntry e;
    if (!w.empty()) e.obj = int_or_zero(w[0]);
    // Current form: object, class, aperture in words 1 to 3. Old form: the class is word 3 and the
    // aperture word 4.
    const std::size_t clsword = ifor == kFixCurrent ? 1 : 2;
    const std::size_t apwords = ifor == kFixCurrent ? 3 : 4;
    if (w.size() > clsword) e.cls = int_or_zero(w[clsword]);
    // The aperture is read only when the line has exactly that word count, so a longer or shorter
    // line gives aperture 0.
    if (w.size() == apwords) e.ap = trunc_int(real_or_zero(w[apwords - 1]));
    return e;
}

void whdrfix(std::ostream& f, int nfr, const std::vector<std::string>& fixstr, int ifor, float delx, float dely, int ideld) {
    const int nob = objcat.nob(nfr);
    for (std::size_t n = 0; n < fixstr.size(); ++n) {
        const FixEntry e = fix_entry(fixstr[n], ifor);
        if (e.obj < 1 || e.obj > nob) continue;
        // Terminal line: fix line number, object, class and aperture.
        outln(I(static_cast<long long>(n) + 1, 3) + I(e.obj, 6) + I(e.cls, 3) + I(e.ap, 3));
        const int i = objcat.ijoi(e.obj, nfr), j = objcat.ijoj(e.obj, nfr);
        const std::string at = pos6(static_cast<float>(i) - delx) + "," + pos6(static_cast<float>(j) - dely) + ",";
        if (e.ap > 0) {
            // Example: aperture 3 with ideld 4 gives r = (2*4 + 3)/2 = 5.5. Circles get radius r,
            // boxes side 11.
            const float r = static_cast<float>((e.ap - 1) * ideld + 3) / 2.0f;
            if (e.cls == 1 || e.cls == 2)
                f << " CIRCLE(" << at << size6(r) << ")" << '\n';
            else
                f << " BOX(" << at << size6(2.0f * r) << "," << size6(2.0f * r) << ")" << '\n';
        } else {
            // No aperture number (a negative one, as the "unchanged" -99 of a
            // plot entry, counts as none): an arrow at the object.
            f << (e.cls == 1 ? " ARROW(" : "-ARROW(") << at << "30.0,0.0)" << '\n';
        }
        // Like the ds9 labels, this is placed at the unshifted position, offset by +8.
        f << sao_label('-', i + 8, j + 8, e.obj) << '\n';
    }
}

bool readaper(int nfr, std::string_view comstr, int ipart) {
    // Returning true means the command is done even when nothing was drawn; a false return never
    // occurs.
    if (!viewer_list(nfr)) return true;
    const Platform pf = platform();
    std::string outname;
    // The ds viewer reads a fixed per-frame name, so a stale file is deleted first.
    if (pf == Platform::ds) {
        outname = "xovtemp" + std::to_string(nfr) + ".ap";
        if (file_exists(outname)) {
            file_delete(outname);
            outln("  ... old .ap file cleared");
        }
    } else if (pf == Platform::other) {
        outln("  ++ invalid display platform ++ " + std::string(trimr(tvparm.display)));
        return true;
    } else {
        outname = regionname(nfr);
    }
    PhmLoaded o;
    RadRefs refs;
    std::string root, phm;
    const int ipar = ipart == 0 ? kRadMagnitudes : kRadApertures;
    const auto read = [&](std::istream& in) { readrad(in, o, refs, ipar, list_capacity(), xovarm.icflag); };
    // A failed load ends the command with nothing written.
    if (load_phm(nfr, o, root, read, comstr, &phm) != 0) return true;
    if (ipart == 0) magnitude_radii(o);

    std::vector<std::string> fixes;
    if (ipart == -1) {
        // Only "rdhf" asks for the fix file, after the photometry has loaded.
        if (!ask_fix_file(nfr, fixes)) return true;
        outln("  ....# of hdr fixes: " + fmt::ffint(static_cast<long long>(fixes.size())));
    }

    OutFile f;
    // The ds list is written and ended here, without the coordinate correction or header lines.
    if (opennew(f, kOpennewDelete, 35, outname) != 0) return true;
    if (pf == Platform::ds) {
        write_ap(f, o);
        return true;
    }
    float delx = 0.0f, dely = 0.0f;
    // delx and dely come from the orientation and picture size and are subtracted from every drawn
    // position.
    fixsaocor(delx, dely, xovarm.iorient, pic.nii(nfr), pic.njj(nfr));
    outln(" Aperture file name: " + fmt::A(outname, 20));
    outln(" ..For .hdr fix: CIRCLE(s/y)/ARROW(s/y): galaxy apert size/classif");
    outln("                BOX(s/y)/-ARROW(e/r): star apert size/classif");
    outln("                POINT (s/y or e/r) : class 0.  ");
    outln("");
    for (int k = 0; k < 3; ++k) f << "# aperture file for " << fmt::A(phm, 20) << '\n';
    if (pf == Platform::ds9)
        if (const std::string sys = ds9_system_line(nfr); !sys.empty()) f << sys << '\n';
    for (int k = 1; k <= o.nob; ++k) {
        const auto v = static_cast<std::size_t>(k - 1);
        // The per-object positions are shifted, while the ds9 text labels below use the raw ii,
        // jj.
        const float x = static_cast<float>(o.ii[v]) - delx, y = static_cast<float>(o.jj[v]) - dely;
        if (pf == Platform::ds9)
            ds9_shapes(f, x, y, o.rad[v], o.icl[v], k, o.ii[v], o.jj[v], is_ref(refs, k));
        else
            sao_shapes(f, x, y, o.rad[v], o.icl[v]);
    }
    // ds9 output stops after the objects: no header-fix shapes and no sequence labels.
    if (pf == Platform::ds9) return true;
    if (ipart == -1)
        whdrfix(f, nfr, fixes, kFixCurrent, delx, dely, xovarm.ideld);
    else if (ipart == 1)
        sequence_labels(f, o, refs);
    return true;
}

}  // namespace xov

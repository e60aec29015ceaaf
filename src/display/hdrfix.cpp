#include "display/hdrfix.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/apert.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/regionbox.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "display/phmoverlay.h"
#include "display/viewerfiles.h"
#include "objects/liststore.h"
#include "photometry/morphology.h"

namespace xov {

namespace {

constexpr int kRegionCols = 40;  // columns of a region line looked at
constexpr int kMaxHashLines = 10;
constexpr int kNameRead = 20;
constexpr int kFixNameRead = 18;

using fmt::F;
using fmt::I;

// The photometry file of "ppc2": the name given or asked (a name without
// "." gets ".phm" and the section suffix).  A file that does not open is
// named in a line; a name typed at the question is then asked again, a
// name from the command line ends the command (so that a script's next
// line runs as a command, as after "rdis" of a missing picture).  False at
// an end of input, at a blank answer, or after a missing name from the
// command line.
bool open_pc2_phm(int nfr, std::string_view comstr, std::ifstream& in, std::string& name) {
    name = answer_text(comstr.substr(0, std::min<std::size_t>(kNameRead, comstr.size())));
    const bool asked = name.empty();
    for (;;) {
        if (name.empty()) {
            out("  Enter .phm name (default .phm added): ");
            std::string ans;
            if (readstr(kNameRead, ans) != kReadDone) return false;
            name = answer_text(ans);
            if (name.empty()) return false;
        }
        if (name.find('.') == std::string::npos) name += ".phm" + section_suffix(nfr);
        in.clear();
        in.open(name);
        if (in) return true;
        outln("  +++ " + fmt::A(name, 20) + " does not exist ++++");
        if (!asked) return false;
        answer_refused();
        name.clear();
    }
}

}  // namespace

std::string fix_class_text(FixKind kind, int ipar) {
    const bool old = ipar == -1;
    switch (kind) {
        case FixKind::galaxy: return old ? " 1 1 " : " 1   ";
        case FixKind::star: return old ? " 1 3 " : " 3   ";
        case FixKind::zero: break;
    }
    return old ? " 1 0 " : " 0   ";
}

std::string pc2_fix_entry(const C2Change& c, int nfr) {
    return I(c.obj, 5) + I(c.cls, 3) + I(c.ap, 4) + "    " + I(objcat.ijoi(c.obj, nfr), 6) + I(objcat.ijoj(c.obj, nfr), 6);
}

bool fixhdr(int nfr, int ipar) {
    if (querynfr(nfr, objcat.nposfil + 1, 0) != kQnfrDone) return true;
    if (nfr > objcat.nposfil || nfr > kListStore || objcat.nob(nfr) <= 0) {
        outln("  ** no position file, can't create hdr,fix");
        return true;
    }
    std::ifstream reg(regionname(nfr));
    if (!reg) {
        outln("  *** no sao region file **");
        return true;
    }
    const std::string name = "hdr.fix" + section_suffix(nfr);
    OutFile f;
    if (opennew(f, kOpennewMoveAside, 35, name) != 0) return true;
    if (ipar == -1) outln("  ... old .hdr format (use fhdr for new format)");

    // The leading "#" lines: the first gives the header line.
    std::string raw;
    bool more = static_cast<bool>(std::getline(reg, raw));
    for (int k = 0; more && k < kMaxHashLines && !raw.empty() && raw[0] == '#'; ++k) {
        if (k == 0) f << "# hdr fix file for " << fmt::A(raw, kRegionCols) << '\n';
        more = static_cast<bool>(std::getline(reg, raw));
    }
    const int nob = objcat.nob(nfr);
    bool missed = false;
    // Positions in physical coordinates are taken into the frame's pixels.
    RegionReader reader(nfr);
    for (; more; more = static_cast<bool>(std::getline(reg, raw))) {
        const std::string s = padto(raw.substr(0, std::min<std::size_t>(raw.size(), kRegionCols)), kRegionCols);
        // ds9's header lines ("global ...", the coordinate system) say
        // nothing of an object, but the system holds for the lines after
        // it; a file in sky coordinates names no pixels.
        const RegionLine e = reader.line(raw);
        if (s.compare(2, 3, "TEX") == 0) continue;
        if (e.kind == RegionLine::foreign) {
            foreign_region_message(regionname(nfr), e);
            return true;
        }
        if (e.kind == RegionLine::comment && s[0] != '#') continue;
        // The numbers as the entry gives them (in the picture's pixels),
        // or those between the parentheses of any other line.
        const std::string numbers = e.kind == RegionLine::entry ? e.numbers : saonumst(s);
        std::array<float, 3> v{};
        if (region_reals(numbers, v) != 3) {
            v[2] = 0.0f;
            if (region_reals(numbers, std::span<float>(v.data(), 2)) != 2) {
                outln("  *** saoimage.reg file read format error ***");
                outln(" ++: " + s);
                return true;
            }
        }
        const float x = v[0] + 0.5f, y = v[1] + 0.5f, r = v[2];
        const int k = locobj(nint(x), nint(y), 2, nob, list_i(nfr), list_j(nfr));
        if (k == 0) {
            if (!missed) rbell(1);
            missed = true;
            outln(" +++ position: " + F(x, 7, 1) + F(y, 7, 1) + " -- no obj found, not entered");
            continue;
        }
        // An included box or circle (" BOX(" as SAOimage writes it, "box("
        // from column 1 as ds9 does) gives the aperture.
        const bool sized = e.kind == RegionLine::entry && !e.excluded && s[0] != '#' &&
                           (e.shape == RegionShape::box || e.shape == RegionShape::circle);
        if (sized) {
            const int d = trunc_int(2.0f * r + 0.9f);
            const int ap = nint(static_cast<float>(d - apert.iapmin) / static_cast<float>(xovarm.ideld));
            f << I(k, 5) << fix_class_text(e.shape == RegionShape::box ? FixKind::star : FixKind::galaxy, ipar) << I(ap, 3) << '\n';
        } else if (s.compare(2, 3, "ARR") == 0) {
            f << I(k, 5) << fix_class_text(s[1] == '-' ? FixKind::star : FixKind::galaxy, ipar) << '\n';
        } else if (s.compare(1, 3, "POI") == 0 || (e.kind == RegionLine::entry && e.shape == RegionShape::point && s[0] != '#')) {
            f << I(k, 5) << fix_class_text(FixKind::zero, ipar) << '\n';
        }
    }
    // Said once the file is there: a full disk refuses it with its own line.
    if (f.close()) outln("  .. hdr fix file is saved as: " + fmt::A(name, 18));
    return true;
}

bool pc2hdrfix(int nfr, std::string_view comstr, const Pics& p) {
    for (;;) {
        if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
        if (nfr <= objcat.nposfil && nfr <= kListStore) break;
        outln(" +++This command must be run with nframe <" + I(objcat.nposfil + 1, 2) + "+++");
        nfr = 0;
    }
    std::ifstream in;
    std::string name;
    if (!open_pc2_phm(nfr, comstr, in, name)) return true;
    PhmLoaded o;
    RadRefs refs;
    readrad(in, o, refs, kRadApertures, list_capacity(), xovarm.icflag);
    in.close();
    phm_to_list(nfr, o);

    C2Edits edits;
    pc2plot(nfr, o.rmag, o.c2, o.err, refs.iref, std::span<const float>(xovarm.clsc.a), o.icl, name, pic.nsct(nfr), edits,
            p);

    out("   Enter hdr.fix file name (.fix.n appended, <cr>=none): ");
    std::string ans;
    const std::string typed = readstr(kFixNameRead, ans) == kReadDone ? answer_text(ans) : std::string();
    if (!typed.empty()) {
        OutFile f;
        if (opennew(f, kOpennewMoveAside, 35, typed + ".fix" + section_suffix(nfr)) == 0) {
            f << "# hdr fix file for " << (typed.size() < 14 ? std::string(14 - typed.size(), ' ') : std::string()) << typed
              << '\n';
            for (const C2Change& c : edits.changes) f << pc2_fix_entry(c, nfr) << '\n';
        }
    }
    // The cut-out that the key "d" showed last (each "d" deleted the one
    // before); no other file is touched.
    if (edits.lastcut > 0) {
        std::error_code ec;
        std::filesystem::remove("xovobj" + std::to_string(edits.lastcut) + ".fits", ec);
    }
    return true;
}

}  // namespace xov

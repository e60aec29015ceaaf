// "aref" and "arf": the candidate search, the concentration test, the
// hand-marked replacement and the final centring in turn, with the
// reference-star record `refobj` and the .ref file as the result.
#include "photometry/autoref.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/refobj.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "objects/centroid.h"
#include "objects/liststore.h"
#include "photometry/reffile.h"
#include "picfile/fitsread.h"

namespace xov {

namespace {

constexpr int kArefCandidates = 1000;
constexpr int kNameLen = 24;

// The output name last typed (none at first).
std::string refname_last;

// A text without its leading and trailing blanks.
std::string stripped(std::string_view s) {
    s = trimr(s);
    const std::size_t lead = s.find_first_not_of(' ');
    return lead == std::string_view::npos ? std::string() : std::string(s.substr(lead));
}

// The name of the picture in frame nfr without its ending (".fits" or a
// packed ending); empty for a frame not read from a file.
std::string picture_name(int nfr) {
    std::string name = stripped(picc.fitsname(nfr));
    if (name.empty()) return name;
    int iext = 0;
    std::string cext;
    imagext(name, iext, cext);
    return name;
}

// The output name: the one given when nothing is asked, or asked.  The question offers the name
// last typed, else the picture's name, and a blank answer takes it; with
// neither, a blank answer ends the command with a line saying so (never
// the question again, which would take the next command line as a name).
// False at an end of input, a read error or a blank answer with nothing
// to offer.
bool output_name(int nfr, const RefSearch& s, std::string& name) {
    if (!s.caller.ask) {
        name = std::string(trimr(s.name.substr(0, std::min<std::size_t>(kNameLen, s.name.size()))));
        return true;
    }
    const std::string dflt = refname_last.empty() ? picture_name(nfr) : refname_last;
    out("   Enter output file name (.ref appended)[" + fmt::A(dflt, kNameLen) + "]: ");
    std::string line;
    if (read_answer(line, kNameLen) != ReadStatus::ok) return false;
    const std::string given = stripped(line);
    if (given.empty()) {
        if (dflt.empty()) {
            outln("  +++ no file name given, NO .ref file written +++");
            return false;
        }
        name = dflt;
        return true;
    }
    refname_last = given;
    name = given;
    return true;
}

}  // namespace

bool autoref(int nfr, const Pics& p, int mode, const RefSearch& rs, bool* tested) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (refuse_list(nfr)) return true;
    if (!frame_loaded(nfr)) return true;

    int nc = 0;
    std::vector<int> npsf;
    if (initref(nfr, 'm', nc, npsf, kArefCandidates, p, rs) != kRefDone) return true;
    std::vector<int> ipsf(static_cast<std::size_t>(nc)), jpsf(static_cast<std::size_t>(nc));
    for (int k = 1; k <= nc; ++k)
        list_position(nfr, npsf[static_cast<std::size_t>(k - 1)], ipsf[static_cast<std::size_t>(k - 1)], jpsf[static_cast<std::size_t>(k - 1)]);
    outln(ff(" Initial number of psf candidates: ", nc));

    if (tested != nullptr) *tested = true;
    if (psfc2(nfr, ipsf, jpsf, npsf, nc, 0, 1, p, rs.parm, rs.caller) != kRefDone) return true;

    std::string shown = "no output file          ";
    OutFile file;
    if (mode == 1) {
        std::string name;
        if (!output_name(nfr, rs, name)) return true;
        shown = refname(name, pic.nsct(nfr));
        if (opennew(file, 1, static_cast<int>(shown.size()), shown) != 0) return true;
        int copy = nc;
        updateref(nfr, copy, npsf, kArefCandidates);
    }

    const std::string head = refheader(shown, nc, RefHeader::aref);
    outln(head);
    if (mode == 1) file << head << "\n";
    std::vector<RefStar> stars;
    for (int k = 1; k <= nc; ++k) {
        RefStar s;
        s.num = npsf[static_cast<std::size_t>(k - 1)];
        list_position(nfr, s.num, s.i, s.j);
        s.x = static_cast<float>(s.i);
        s.y = static_cast<float>(s.j);
        if (rs.caller.lines) outln("  Ref#" + fmt::I(k, 3) + " xov #:" + fmt::I(s.num, 5) + " @ " + fmt::I(s.i, 5) + fmt::I(s.j, 5));
        if (mode == 1) file << refline(s.num, s.i, s.j) << "\n";
        stars.push_back(s);
    }
    if (mode == 1) file.close();

    fill_refobj(stars);
    outln(" ... computing fractional pos, and exit aref ");
    fracpos(nfr, p, 0, centroid_rules(rs.parm));
    return true;
}

void fracpos(int nfr, const Pics& p, int ipar, const CentroidRules& centring) {
    const int n = std::clamp(refobj.nobref, 0, kMaxRefStars);
    std::vector<int> ii(static_cast<std::size_t>(n)), jj(static_cast<std::size_t>(n));
    std::vector<float> rx(static_cast<std::size_t>(n)), ry(static_cast<std::size_t>(n)), rm(static_cast<std::size_t>(n), 99.0f);
    for (int k = 1; k <= n; ++k) {
        const std::size_t x = static_cast<std::size_t>(k - 1);
        refobj.newi(k) = nint(static_cast<double>(refobj.refx(k)));
        refobj.newj(k) = nint(static_cast<double>(refobj.refy(k)));
        ii[x] = refobj.newi(k);
        jj[x] = refobj.newj(k);
        // A star without net signal keeps its integer position.
        rx[x] = static_cast<float>(ii[x]);
        ry[x] = static_cast<float>(jj[x]);
    }
    if (n > 0 && nfr >= 1 && nfr <= p.kf) {
        float sky = 0.0f;
        pcentr(apert, centring, nfr, 0, p, rx, ry, rm, sky, ii, jj, n, 5.0f, 55, 1, 15);
    }
    for (int k = 1; k <= n; ++k) {
        const std::size_t x = static_cast<std::size_t>(k - 1);
        refobj.refx(k) = std::isfinite(rx[x]) ? rx[x] : static_cast<float>(ii[x]);
        refobj.refy(k) = std::isfinite(ry[x]) ? ry[x] : static_cast<float>(jj[x]);
    }
    if (ipar != 1) return;

    std::string name, comment;
    if (askstr(" Enter output ref pos file name: ", 20, name) != 0) return;
    if (askstr(" Enter comment: ", 60, comment) != 0) return;
    const std::string fname = name_word(name) + ".pos";
    say_name_cut(name, fname);
    OutFile f;
    if (opennew(f, 1, static_cast<int>(fname.size()), fname) != 0) return;
    f << fmt::I(n, 5) << "  " << padto(comment, 60) << " : " << datestr() << "\n#\n";
    for (int k = 1; k <= n; ++k) f << fmt::F(refobj.refx(k), 11, 4) << fmt::F(refobj.refy(k), 11, 4) << "  " << fmt::I(k, 4) << "\n";
}

}  // namespace xov

#include "objects/listcmds.h"

#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "objects/liststore.h"
#include "picfile/sections.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

// The frame count the list questions offer: the lists, and one more that
// needs the scratch confirmation ("move" and "copy" offer 7).
constexpr int kCopyCount = 7;

int last_oi = 1, last_oj = 1;

// The count each list had when "del" last set its objects aside; "rec"
// offers it while the list is still empty, so that Enter brings them back.
int set_aside[kListStore + 1] = {};

}  // namespace

bool objnum(int nfr, int iint, int jint, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (refuse_list(nfr)) return true;
    int i = iint, j = jint;
    if (i < 1 || j < 1) {
        i = last_oi;
        j = last_oj;
        for (;;) {
            out("  Enter I and J co-ordinate [" + fmt::I(i, 5) + fmt::I(j, 5) + "]: ");
            const int st = read2i(i, j);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        last_oi = i;
        last_oj = j;
    }
    const int k = locobj(i, j, 2, objcat.nob(nfr), list_i(nfr), list_j(nfr));
    // With no object in the box the point asked is shown.
    const int oi = k > 0 ? objcat.ijoi(k, nfr) : i, oj = k > 0 ? objcat.ijoj(k, nfr) : j;
    // A position outside the picture has no pixel: its value shows as 0.
    const bool inside = oi >= 1 && oj >= 1 && oi <= pic.nii(nfr) && oj <= pic.njj(nfr) && oi <= p.nu && oj <= p.nv;
    const int value = inside ? p.ix(oi, oj, nfr) : 0;
    outln("  Nearest object: xov#" + fmt::I(k, 5) + " @(i,j) " + fmt::I(oi, 6) + fmt::I(oj, 6) + ", pix value: " + fmt::I(value, 7));
    return true;
}

bool delrec(int nfp, int ipar, const Pics&) {
    if (querynfr(nfp, objcat.nposfil + 1, 0) != kQnfrDone) return true;
    if (refuse_list(nfp)) return true;
    if (ipar == 0) {
        // The entries stay where they are: only the count goes to 0.  An
        // empty list keeps the count set aside before.
        if (objcat.nob(nfp) > 0) set_aside[nfp] = objcat.nob(nfp);
        objcat.nob(nfp) = 0;
        outln(ff("  ...", set_aside[nfp], "objects of list", nfp, "set aside; \"rec\" brings them back"));
        return true;
    }
    int n = objcat.nob(nfp) == 0 ? set_aside[nfp] : objcat.nob(nfp);
    for (;;) {
        out("  Enter NOB (number of objects) (df:" + fmt::I(n, 5) + "): ");
        const int st = read1i(n);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        // The count must name entries the list holds.
        if (n >= 0 && n <= objcat.nobmax) break;
        outln(ff("  *** number of objects must be 0 to", objcat.nobmax, "***"));
        n = objcat.nob(nfp) == 0 ? set_aside[nfp] : objcat.nob(nfp);
    }
    objcat.nob(nfp) = n;
    return true;
}

bool pfbound(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (refuse_list(nfr)) return true;
    outln(" Current Section#=" + fmt::I(pic.nsct(nfr), 2) + "  IJ bounds: lower" + fmt::I(objcat.ilpos(nfr), 6) +
          fmt::I(objcat.jlpos(nfr), 6) + " ; upper:" + fmt::I(objcat.iupos(nfr), 6) + fmt::I(objcat.jupos(nfr), 6));
    for (;;) {
        out("  Enter lower I,J or ``auto' (for subsection limits)[" + fmt::I(objcat.ilpos(nfr), 5) + fmt::I(objcat.jlpos(nfr), 5) +
            "]: ");
        std::string line;
        const ReadStatus st = read_raw(line, 20);
        if (st == ReadStatus::eof) return true;
        if (st != ReadStatus::ok) continue;
        const std::string_view t = trimr(line);
        std::size_t b = 0;
        while (b < t.size() && t[b] == ' ') ++b;
        if (t.substr(b).substr(0, 4) == "auto") {
            secposlim(nfr);
            return true;
        }
        if (b == t.size()) break;  // blank: the lower limits stay
        const std::vector<std::string> v = list_values(t);
        int a = 0, c = 0;
        if (v.size() >= 2 && read_int(trimr(v[0].substr(std::min(v[0].find_first_not_of(' '), v[0].size()))), a) &&
            read_int(trimr(v[1].substr(std::min(v[1].find_first_not_of(' '), v[1].size()))), c)) {
            objcat.ilpos(nfr) = a;
            objcat.jlpos(nfr) = c;
            break;
        }
        answer_refused();
    }
    int iu = objcat.iupos(nfr), ju = objcat.jupos(nfr);
    for (;;) {
        out("  Enter upper I,J [" + fmt::I(iu, 5) + fmt::I(ju, 5) + "]: ");
        const int st = read2i(iu, ju);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    objcat.iupos(nfr) = iu;
    objcat.jupos(nfr) = ju;
    // Without whole-mosaic limits the list limits are shown again.
    int i1 = objcat.ilpos(nfr), j1 = objcat.jlpos(nfr), i2 = iu, j2 = ju;
    worldpos(nfr, pic.nsct(nfr), i1, j1, i2, j2);
    outln("  posf limits in world co-ord: " + fmt::I(i1, 6) + fmt::I(j1, 6) + "  " + fmt::I(i2, 6) + fmt::I(j2, 6));
    return true;
}

bool pfmove(int nfp1, int nfp2, const Pics&) {
    if (querynfr(nfp1, kCopyCount, 1) != kQnfrDone) return true;
    if (querynfr(nfp2, kCopyCount, 2) != kQnfrDone) return true;
    if (nfp1 > objcat.nposfil || nfp2 > objcat.nposfil) {
        outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ***"));
        return true;
    }
    if (nfp1 == nfp2) return true;
    const int n = objcat.nob(nfp1);
    objcat.nob(nfp2) = n;
    objcat.pcomment(nfp2) = objcat.pcomment(nfp1);
    const auto si = list_i(nfp1), sj = list_j(nfp1), sc = list_code(nfp1);
    const auto ti = list_i(nfp2), tj = list_j(nfp2), tc = list_code(nfp2);
    std::copy_n(si.begin(), n, ti.begin());
    std::copy_n(sj.begin(), n, tj.begin());
    std::copy_n(sc.begin(), n, tc.begin());
    return true;
}

}  // namespace xov

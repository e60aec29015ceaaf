// The commands "set" and "parm": listing, changing by name, reloading,
// defaults and saving of the parameters.
#include <algorithm>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "common/inputs.h"
#include "interp/parmtable.h"
#include "common/settingranges.h"
#include "common/settings.h"
#include "interp/setparm.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

constexpr int kNameLen = 12;

// Units the system writes through itself: the terminal and the print file
// of "dirp".  A history file on one of them would mix with that output.
bool unit_in_use(int unit) { return unit == 5 || unit == 6 || unit == 8; }

// True when kf frames of nu x nv fit in the picture store.
bool geometry_fits(long long kf, long long nu, long long nv) {
    return nu >= 1 && nv >= 1 && kf * nu * nv <= kStoreWords;
}

// A geometry changed by "reset" or "default" that no longer fits the
// frames of this run is put back.
void keep_fitting_geometry(int kf, int nu, int nv) {
    if (kf < 1 || geometry_fits(kf, buffsize.nu, buffsize.nv)) return;
    outln(ff("*** frame size", buffsize.nu, "X", buffsize.nv, "does not fit", kf, "frames; size", nu, "X", nv,
             "kept (use msiz) ***"));
    buffsize.nu = nu;
    buffsize.nv = nv;
}

// The sky pair after a change of one of them: the other follows, one
// apart, and its line is shown.
void keep_sky_pair(bool median_changed) {
    if (median_changed)
        xovarm.skcmean = xovarm.skcmed - 1.0f;
    else
        xovarm.skcmed = xovarm.skcmean + 1.0f;
    findparm(median_changed ? "skcmean" : "skcmed")->line();
}

bool pause() {
    std::string ans;
    return askstr("  ...<cr> to continue: ", 1, ans) != kReadEof;
}

void listing() {
    for (const ParmListItem& item : parmlisting()) {
        switch (item.kind) {
            case ParmListItem::heading: outln(item.text); break;
            case ParmListItem::pause:
                if (!pause()) return;
                break;
            case ParmListItem::parm: findparm(item.text)->line(); break;
        }
    }
}

Setting setting_of(const ParmDef& p) {
    switch (p.kind) {
        case ParmKind::integer: return int_setting(*p.ip, p.line, parm_range(p.name));
        case ParmKind::real: return real_setting(*p.rp, p.line, parm_range(p.name));
        default: return text_setting(*p.tp, p.width, p.line);
    }
}

// The triples always ask for their three values; an answer with a value
// outside the range of each gets the range's line and the question again.
bool change_triple(const ParmDef& p) {
    p.line();
    float v[3] = {p.rp[0], p.rp[1], p.rp[2]};
    for (;;) {
        out(" Enter new value: ");
        const int st = readr4(3, v[0], v[1], v[2]);
        if (st == kRead4Eof) return false;
        if (st == kRead4Blank) break;
        if (st != kRead4Done) continue;
        if (triple_in_range(p.name, v[0], v[1], v[2])) break;
        std::copy(p.rp, p.rp + 3, v);
    }
    for (int k = 0; k < 3; ++k) p.rp[k] = v[k];
    p.line();
    return true;
}

// The image directory asked for: one line read straight from the command
// input, not written to the history file; a blank line is the working
// directory.
bool ask_imdir(const ParmDef& p) {
    p.line();
    out(" Enter new value: ");
    std::string line;
    if (read_raw(line, kImdirLen) != ReadStatus::ok) return false;
    imagedir.imdir = padto(line, kImdirLen);
    p.line();
    return true;
}

// Changes one parameter by name, with the value given or asked for.
void change(std::string_view name, int nfr, float rn, std::string_view str1, int kf) {
    const ParmDef* p = findparm(name);
    if (!p || !p->settable) {
        outln("   ***** No such parameter ****");
        return;
    }
    const int oldhis = iodev.idhis;
    const int oldnu = buffsize.nu, oldnv = buffsize.nv;
    bool ok;
    if (p->kind == ParmKind::triple)
        ok = change_triple(*p);
    else if (p->tp == &imagedir.imdir && isblank_text(str1))
        ok = ask_imdir(*p);
    else
        ok = change_setting(setting_of(*p), p->name, str1, nfr, rn);
    if (!ok) return;

    // What a change sets off.
    if (p->tp == &imagedir.imdir) {
        const int n = lnblnk(imagedir.imdir);
        if (n > 0 && n < kImdirLen) imagedir.imdir[static_cast<std::size_t>(n)] = '/';
        rwdir(-1);
        rwdir(1);
    } else if (p->ip == &iodev.idhis) {
        if (unit_in_use(iodev.idhis)) {
            outln(ff("*** unit", iodev.idhis, "is used by xov itself: idhis stays", oldhis, "***"));
            iodev.idhis = oldhis;
        } else if (oldhis > 40 && oldhis != iodev.idhis) {
            hist_close();
            outln("   ... history file fort." + fmt::I(oldhis, 2) + " closed...");
        }
    } else if (p->rp == &xovarm.skcmed || p->rp == &xovarm.skcmean) {
        keep_sky_pair(p->rp == &xovarm.skcmed);
    } else if (p->ip == &buffsize.nbuff) {
        outln("  +++ to effect change: edit xovcore.inc to change");
        outln("  array size of IXB to nbuff and recomplie xov.");
    } else if (p->ip == &buffsize.nu || p->ip == &buffsize.nv) {
        if (!geometry_fits(kf, buffsize.nu, buffsize.nv)) {
            outln(ff("***", kf, "frames of", buffsize.nu, "X", buffsize.nv, "do not fit the picture store; size stays",
                     oldnu, "X", oldnv, "(use msiz) ***"));
            buffsize.nu = oldnu;
            buffsize.nv = oldnv;
            return;
        }
        outln(" +++ to effect permanent change: save set values, ");
        outln("  for change in current session only, use MSIZ.");
    }
}

void change_loop(int kf) {
    std::string name;
    while (askstr(" Enter variable name, Ctr d to quit: ", kNameLen, name) != kReadEof)
        change(trimr(name), 0, 0.0f, "", kf);
}

void reload(int kf) {
    const int nu = buffsize.nu, nv = buffsize.nv;
    parmload();
    keep_fitting_geometry(kf, nu, nv);
}

}  // namespace

bool setparm(std::string_view str, int nfr, float rn, std::string_view str1, int ipar, int kf) {
    if (ipar == 0) {
        parmload();
        return true;
    }
    const std::string word(trimr(str.substr(0, kNameLen)));
    if (word == "reset") {
        reload(kf);
    } else if (word == "default") {
        const int nu = buffsize.nu, nv = buffsize.nv;
        parmdefaults();
        keep_fitting_geometry(kf, nu, nv);
    } else if (word == "save") {
        parmsave();
    } else if (word == "l" || word == "list") {
        listing();
    } else if (!word.empty()) {
        change(word, nfr, rn, str1.substr(0, std::min<std::size_t>(str1.size(), kImdirLen)), kf);
    } else {
        std::string ans;
        if (askstr("  Enter desired action: c-change, <cr>-out, l - list: ", 1, ans) == kReadEof) return true;
        switch (ans[0]) {
            case 'r': reload(kf); break;
            case 'l': listing(); break;
            case 'c': change_loop(kf); break;
            default: break;
        }
    }
    return true;
}

}  // namespace xov

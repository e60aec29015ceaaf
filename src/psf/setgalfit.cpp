// "gset": the settings of the galaxy fits in `galfitsetparm` and the initial
// values of the model components in `galfitinit`.  They live in memory only.
#include "psf/setgalfit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/galfitparm.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/inputs.h"
#include "common/settings.h"

namespace xov {

namespace {

using fmt::A;
using fmt::F;
using fmt::I;

constexpr int kPathLen = 48;  // galfitpath
constexpr int kTypeLen = 20;  // gftype texts

void show(std::string_view label, const std::string& value, std::string_view desc) {
    std::string s(label);
    s += value;
    s += desc;
    outln(s);
}

galfitsetparm_t& gp = galfitsetparm;
galfitinit_t& gi = galfitinit;

// The rows of the listing; changing a setting prints its row.
void r_snlim() {
    show(" snlim:", F(gp.snlim, 7, 2), " -  if positive, S/N ratio limit for inclusion");
    outln(blanks(17) + " if negative: intrumental mag limit");
}
void r_gsts() { show(" gsts:", F(gp.gsts, 6, 2), " - size of galaxy image stamp, in units of xov optimal diameter"); }
void r_nupsf() { show(" nupsf:", I(gp.nupsf, 4), " - X/Y size of the psf image in pix"); }
void r_confrac() { show(" confrac:", F(gp.confrac, 6, 3), " - convolution area as a fraction of stamp size"); }
void r_igsi() {
    show(" igsi/jgsj:", I(gp.igsi, 4) + I(gp.jgsj, 4), " - explicit size of the convolution area (not used if 0)");
}
void r_gzpt() { show(" gzpt:", F(gi.gzpt, 8, 3), " - photometric zero point"); }
void r_ngftype() { show(" ngftype:", I(gp.ngftype, 3), " - Number of fitting types used "); }
// One row per model component 1 to ngftype (the list has room for ten).
void r_components() {
    const int n = std::min(gp.ngftype, kMaxGfComponents);
    for (int k = 1; k <= n; ++k) outln(blanks(5) + I(k, 3) + blanks(9) + A(gp.gftype(k), kTypeLen));
}
void r_igfitsave() {
    show(" igfitsave:", I(gp.igfitsave, 2), " - 0: overwrite, 1: save image as stamp, 2: save as mosaic");
}
void r_iginit() { show(" iginit:", I(gp.iginit, 2), " - fit initialization: 0=fixed default, 1=computed by xov"); }
void r_galfitpath() {
    outln(" galfitpath: " + A(gp.galfitpath, kPathLen));
    outln(blanks(12) + " - full path of galfit");
}
void r_noo1() { show(" noo1: ", I(gp.noo1, 5), " - xov number, lower limit (for testing)"); }
void r_noo2() { show(" noo2: ", I(gp.noo2, 7), " - xov number, upper limit (for testing)"); }
void r_gfbarat0() { show(" gfbarat0: ", F(gi.gfbarat0, 7, 2), " - default initial b/a ratio"); }
void r_gfpa0() { show(" gfpa0: ", F(gi.gfpa0, 7, 2), " - default initial position angle, +=cc from Y axis"); }
void r_gfrad0() { show(" gfrad0: ", F(gi.gfrad0, 7, 2), " - default initial radius, in pixels; used if >1."); }
void r_gfradf() {
    show(" gfradf: ", F(gi.gfradf, 7, 2), " - default initial radius, as fraction of xov optimal radius");
}
void r_sersicexp0() { show(" sersicexp0: ", F(gi.sersicexp0, 6, 2), " - default initial Sersic n"); }
void r_maskopt() {
    show(" maskopt: ", I(gp.maskopt, 2), " - options for masking neighbours:");
    outln("     0:none, 1:mask, 2:multiple obj fit");
}
void r_nmaskfr() { show(" nmaskfr: ", I(gp.nmaskfr, 2), " -  mask fr #; 0=none"); }
void r_irungalfit() { show(" irungalfit: ", I(gp.irungalfit, 1), " - 0/1 switch for spawning GALFIT"); }

void list_all() {
    outln("  -- XOV GALFIT wrapper SET parameters (gset) --");
    r_snlim();
    r_gsts();
    r_nupsf();
    r_confrac();
    r_igsi();
    r_gzpt();
    r_ngftype();
    outln(ff("  Component   Type"));
    r_components();
    r_igfitsave();
    r_iginit();
    r_galfitpath();
    r_noo1();
    r_noo2();
    r_gfbarat0();
    r_gfpa0();
    r_gfrad0();
    r_gfradf();
    r_sersicexp0();
    r_maskopt();
    r_nmaskfr();
    r_irungalfit();
}

// The defaults.  gftype components 2 to 10, igalfittype, xgc and ygc have
// none and keep what they hold.
void set_defaults() {
    gp.snlim = 30.0f;
    gp.rmlim = 0.0f;
    gp.ists = 200;
    gp.igfitsave = 1;
    gp.igfout = 0;
    gp.gsts = 2.5f;
    gp.confrac = 0.8f;
    gp.igsi = 0;
    gp.jgsj = 0;
    gp.ngftype = 1;
    gp.gftype(1) = padto("sersic", kTypeLen);
    gp.nupsf = 41;
    gp.galfitpath = padto("~/galfit/galfit", kPathLen);
    gp.iginit = 0;
    gp.noo1 = 0;
    gp.noo2 = 100000;
    gp.maskopt = 0;
    gp.nmaskfr = 0;
    gp.irungalfit = 1;
    gi.gzpt = 30.0f;
    gi.gfrad0 = 0.0f;
    gi.gfradf = 0.2f;
    gi.gfpa0 = 70.0f;
    gi.gfbarat0 = 0.9f;
    gi.sersicexp0 = 2.0f;
}

// Adds model components or changes their types, one component per round,
// until a component number of 0 or less, or above 10, is given.
void change_components() {
    int count = gp.ngftype;  // working count of components
    for (;;) {
        out(" Enter fitting component# you want to change/add (<=10), 0 to end : ");
        // A blank answer gives 0 and ends the changes.
        int n = 0;
        const int st = read1i(n);
        if (st == kReadEof) return;
        if (st != kReadDone) continue;
        if (n > count + 1) {
            n = count + 1;
            outln(" +++ Can only increment component# by 1 over current; set to add component " + I(n, 2));
        }
        count = std::max(count, n);
        // The list has no slot below 1: a negative number ends the changes as 0 does.
        if (n <= 0 || n > kMaxGfComponents) {
            outln("  ... Final components for fitting ");
            r_components();
            return;
        }
        if (count > gp.ngftype) {
            gp.ngftype = count;
            outln("  ... fitting components increased to " + fmt::ffint(gp.ngftype));
        }
        outln("  Enter type for fitting component " + I(n, 3) + ", choices: ");
        out("   psf,seric,devauc,expdisk,nuker,moffat,guassian,sky :");
        // The type is taken as typed and is not written to the history file.
        std::string type;
        if (read_raw(type, kTypeLen) != ReadStatus::ok) return;
        gp.gftype(n) = padto(type, kTypeLen);
        outln(" ... fitting component " + fmt::ffint(n) + " changed");
    }
}

// galfitpath: a value on the command line is taken (its first 48
// characters); else one answer line from the command input, written to the
// history file like every answer.  A blank answer keeps the path; an end of
// input or a read error ends the command.
void change_galfitpath(std::string_view str1) {
    if (!isblank_text(str1)) {
        change_setting(text_setting(gp.galfitpath, kPathLen, r_galfitpath), "galfitpath", str1, 0, 0.0f);
        return;
    }
    r_galfitpath();
    out(" Enter new value: ");
    std::string line;
    if (read_answer(line, kPathLen) != ReadStatus::ok) return;
    if (!isblank_text(line)) gp.galfitpath = padto(line, kPathLen);
    r_galfitpath();
}

// igsi and jgsj are one setting: the value goes to both.
void change_igsi(std::string_view str1, int nfr) {
    int v = nfr;
    if (isblank_text(str1)) {
        r_igsi();
        v = gp.igsi;
        if (!ask_int(v)) return;
    }
    gp.igsi = v;
    gp.jgsj = v;
    r_igsi();
}

// The settings changed through the shared mechanism, in the order the names
// are tried; the other names are handled before these are searched.
const std::vector<NamedSetting>& rows() {
    static const std::vector<NamedSetting> t = {
        {"snlim", real_setting(gp.snlim, r_snlim)},
        {"gsts", real_setting(gp.gsts, r_gsts)},
        {"nupsf", int_setting(gp.nupsf, r_nupsf, gset_range("nupsf"))},
        {"confrac", real_setting(gp.confrac, r_confrac)},
        {"gzpt", real_setting(gi.gzpt, r_gzpt)},
        {"igfitsave", int_setting(gp.igfitsave, r_igfitsave)},
        {"iginit", int_setting(gp.iginit, r_iginit)},
        {"noo1", int_setting(gp.noo1, r_noo1)},
        {"noo2", int_setting(gp.noo2, r_noo2)},
        {"gfbarat0", real_setting(gi.gfbarat0, r_gfbarat0)},
        {"gfpa0", real_setting(gi.gfpa0, r_gfpa0)},
        {"gfrad0", real_setting(gi.gfrad0, r_gfrad0)},
        {"gfradf", real_setting(gi.gfradf, r_gfradf)},
        {"sersicexp0", real_setting(gi.sersicexp0, r_sersicexp0)},
        {"maskopt", int_setting(gp.maskopt, r_maskopt)},
        {"nmaskfr", int_setting(gp.nmaskfr, r_nmaskfr)},
        {"irungalfit", int_setting(gp.irungalfit, r_irungalfit)},
    };
    return t;
}

}  // namespace

bool setgalfit(std::string_view str, std::string_view str1, int nfr, float rn, int ipar) {
    if (settings_common(str, ipar, set_defaults, list_all)) return true;
    // The names are distinct, so trying the special ones first keeps the
    // order of the list.
    if (is_setting_name(str, "igsi") || is_setting_name(str, "jgsj")) {
        change_igsi(str1, nfr);
    } else if (is_setting_name(str, "gftype") || is_setting_name(str, "ngftype")) {
        change_components();  // a value on the command line is ignored
    } else if (is_setting_name(str, "galfitpath")) {
        change_galfitpath(str1);
    } else if (!change_named(rows(), str, str1, nfr, rn)) {
        outln("  +++ no such GALFIT wrapper variable +++");
    }
    return true;
}

}  // namespace xov

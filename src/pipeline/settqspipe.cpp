// "pset": the survey pipeline's settings in `pipeparm`, with the colour
// aperture of `filinfo` and the chip-shift settings of `matchinfo`.
// Nothing of them is saved: every process starts from the defaults.
#include "pipeline/settqspipe.h"

#include <string>
#include <vector>

#include "common/console.h"
#include "common/pipeparm.h"
#include "common/settingranges.h"
#include "common/settings.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/cosray.h"

namespace xov {

namespace {

// The listing shows every value whole: one too wide for its field (an
// adusatpipe of a 32-bit camera) is written after one blank, never as
// asterisks.
std::string F(double v, int w, int d) { return fmt::Fscreen(v, w, d); }
std::string I(long long v, int w) { return fmt::Iscreen(v, w); }

// Joins label, value and description with nothing added between them, so all spacing comes from
// the strings themselves: the label's trailing blank, the value's field width and the
// description's leading blank.
void show(std::string_view label, const std::string& value, std::string_view desc) {
    std::string s(label);
    s += value;
    s += desc;
    outln(s);
}

// The line of each setting: label, value in its columns, description.
void l_itqspipe() { show(" itqspipe:", I(pipeparm.itqspipe, 2), " - photometry pipeline switch (turned on when called"); }
void l_irplim() { show(" irplim:", I(pipeparm.irplim, 5), " - lower limit for replacement for rple"); }
void l_irprep() { show(" irprep:", I(pipeparm.irprep, 6), " - replacement value for rple; set to 0 for auto (adusat)"); }
void l_iinitpipe() { show(" iinitpipe:", I(pipeparm.iinitpipe, 3), " - initial i shift for auto matching"); }
void l_jinitpipe() { show(" jinitpipe:", I(pipeparm.jinitpipe, 3), " - initial j shift for auto matching"); }
void l_iwcssh() { show(" iwcssh:", I(pipeparm.iwcssh, 2), " - switch for auto wcs rough shift (1=on)"); }
void l_imaskpipe() { show(" imaskpipe:", I(pipeparm.imaskpipe, 2), " - mask frame number (likely hardwired)"); }
void l_npadpipe() { show(" npadpipe: ", I(pipeparm.npadpipe, 2), " - padding layer for mask for padd"); }
void l_ismtypepipe() {
    show(" ismtypepipe: ", I(pipeparm.ismtypepipe, 2), " - tsmo smoothing algorithm: 1=tapered,                0=box");
}
void l_ismthlenp() { show(" ismthlenp: ", I(pipeparm.ismthlenp, 2), " - tsmo smoothing length, 3 or 5"); }
void l_iaprefpipe() { show(" iaprefpipe:", I(pipeparm.iaprefpipe, 3), " - max aperture for autoref phot"); }
void l_iapmaxpipe() { show(" iapmaxpipe:", I(pipeparm.iapmaxpipe, 3), " - max aperture diameter for photometry"); }
void l_cdiampipe() { show(" ciadmpipe:", F(pipeparm.cdiampipe, 5, 1), " - diameter for centroiding routine"); }
void l_ishmaxpipe() { show(" ishmaxpipe:", I(pipeparm.ishmaxpipe, 2), " - max pixel shift allowed for centroiding"); }
void l_nsmthlenp() { show(" nsmthlenp:", I(pipeparm.nsmthlenp, 2), " - smoothing box size for obj find check"); }
void l_isbpipe() { show(" isbpipe:", I(pipeparm.isbpipe, 2), " - box x size for median filtering for crm"); }
void l_jsbpipe() { show(" jsbpipe:", I(pipeparm.jsbpipe, 2), " - box y size for median filtering for crm"); }
void l_crsigpipe() { show(" crsogpipe:", F(pipeparm.crsigpipe, 6, 2), " - sigma crit for crm"); }
void l_ncrexcpipe() { show(" ncrexcpipe:", I(pipeparm.ncrexcpipe, 2), " - mask frame number for exclusion in crm"); }
void l_isatpixpipe() { show(" isatpixpipe:", I(pipeparm.isatpixpipe, 6), " - saturated pix value to be replaced"); }
// "(n)" belongs to the label text; it is not replaced by the filter number.
template <int K>
void l_adulowfil() {
    // Each instance K shows filter K's limit. Both keywords adulowK and adulowfilK use this line,
    // so either keyword prints the same text.
    show(" adulowfil(n):", F(pipeparm.adulowfil(K), 7, 4), " - low adu criterion for filter");
}
void l_colapert() { show(" colapert:", F(filinfo.colapert, 6, 2), " - color aperture in \" for kelvs "); }
void l_ichipsh() {
    show(" ichipsh:", I(matchinfo.ichipsh, 2), " - algorithm for finding chip shifts");
    // The algorithm key is a second console line, printed every time the ichipsh line is shown: in
    // the full list and wherever else l_ichipsh is called.
    outln(" 1: shifts computed/fixed first; 2: use WCS on pos file;/    3: shifts computed as needed");
}
void l_adusatpipe() {
    // Width 7 with no decimals, so a saturation such as 65535 fits its field as " 65535".
    show(" adusatpipe:", F(pipeparm.adusatpipe, 7, 0), " - overide header saturation value if set to negative");
}
void l_iccdgap() { show(" iccdgap:", I(matchinfo.iccdgap, 3), " - ccd gap in pixels, in x/I direction"); }
void l_jccdgap() { show(" jccdgap:", I(matchinfo.jccdgap, 3), " - ccd gap in pixels, in y/J direction"); }
void l_gappercent() {
    show(" gappercent:", F(matchinfo.gappercent, 6, 2), " - limit of acceptable % of area  lost between filters");
}
void l_imaskout() {
    show(" imaskout:", I(pipeparm.imaskout, 2), " - output of chip mask: 0=ascii,1=single fits;2=MEF,-1=none");
}
void l_igetstar() { show(" igetstar:", I(pipeparm.igetstar, 2), " - star catalog choice: 1=Tycho; 2=USNO"); }

// In the full list the five filter limits share one line.
void l_adulowfil_all() {
    // One label, then five fields of width 7. With the defaults of 0.1 each, the line holds five "
    // 0.1000" fields.
    std::string s = " adulowfil(1-5):";
    for (int k = 1; k <= 5; ++k) s += F(pipeparm.adulowfil(k), 7, 4);
    outln(s);
    outln("        low adu criterion for filters 1 to 5");
}

// A row of the table: the setting under its key, with the range kept
// under the same key (or under `range`, which several keys share).
NamedSetting int_row(const char* key, int& v, void (*line)(), const char* range = nullptr) {
    // The range is looked up under the key itself unless `range` is given. For example, "irplim"
    // is checked against pipe_range("irplim"), while all ten filter-limit keys pass "adulowfil"
    // and share one range.
    return {key, int_setting(v, line, pipe_range(range != nullptr ? range : key))};
}
NamedSetting real_row(const char* key, float& v, void (*line)(), const char* range = nullptr) {
    // Same as int_row, for float settings.
    return {key, real_setting(v, line, pipe_range(range != nullptr ? range : key))};
}

// The settable settings in the order the keywords are tried.
const std::vector<NamedSetting>& rows() {
    // Built once, on the first call. adulow1 and adulowfil1 (and so on up to 5) both name
    // pipeparm.adulowfil(K), so either keyword changes the same value. itqspipe has no row, so no
    // keyword sets it.
    static const std::vector<NamedSetting> t = {
        int_row("irplim", pipeparm.irplim, l_irplim),
        int_row("irprep", pipeparm.irprep, l_irprep),
        int_row("iinitpipe", pipeparm.iinitpipe, l_iinitpipe),
        int_row("jinitpipe", pipeparm.jinitpipe, l_jinitpipe),
        int_row("iwcssh", pipeparm.iwcssh, l_iwcssh),
        int_row("imaskpipe", pipeparm.imaskpipe, l_imaskpipe),
        int_row("npadpipe", pipeparm.npadpipe, l_npadpipe),
        int_row("ismtypepipe", pipeparm.ismtypepipe, l_ismtypepipe),
        int_row("ismthlenp", pipeparm.ismthlenp, l_ismthlenp),
        int_row("iaprefpipe", pipeparm.iaprefpipe, l_iaprefpipe),
        int_row("iapmaxpipe", pipeparm.iapmaxpipe, l_iapmaxpipe),
        real_row("cdiampipe", pipeparm.cdiampipe, l_cdiampipe),
        int_row("ishmaxpipe", pipeparm.ishmaxpipe, l_ishmaxpipe),
        int_row("nsmthlenp", pipeparm.nsmthlenp, l_nsmthlenp),
        int_row("isbpipe", pipeparm.isbpipe, l_isbpipe),
        int_row("jsbpipe", pipeparm.jsbpipe, l_jsbpipe),
        real_row("crsigpipe", pipeparm.crsigpipe, l_crsigpipe),
        int_row("ncrexcpipe", pipeparm.ncrexcpipe, l_ncrexcpipe),
        int_row("isatpixpipe", pipeparm.isatpixpipe, l_isatpixpipe),
        real_row("adulow1", pipeparm.adulowfil(1), l_adulowfil<1>, "adulowfil"),
        real_row("adulow2", pipeparm.adulowfil(2), l_adulowfil<2>, "adulowfil"),
        real_row("adulow3", pipeparm.adulowfil(3), l_adulowfil<3>, "adulowfil"),
        real_row("adulow4", pipeparm.adulowfil(4), l_adulowfil<4>, "adulowfil"),
        real_row("adulow5", pipeparm.adulowfil(5), l_adulowfil<5>, "adulowfil"),
        real_row("adulowfil1", pipeparm.adulowfil(1), l_adulowfil<1>, "adulowfil"),
        real_row("adulowfil2", pipeparm.adulowfil(2), l_adulowfil<2>, "adulowfil"),
        real_row("adulowfil3", pipeparm.adulowfil(3), l_adulowfil<3>, "adulowfil"),
        real_row("adulowfil4", pipeparm.adulowfil(4), l_adulowfil<4>, "adulowfil"),
        real_row("adulowfil5", pipeparm.adulowfil(5), l_adulowfil<5>, "adulowfil"),
        real_row("colapert", filinfo.colapert, l_colapert),
        int_row("ichipsh", matchinfo.ichipsh, l_ichipsh),
        real_row("adusatpipe", pipeparm.adusatpipe, l_adusatpipe),
        int_row("iccdgap", matchinfo.iccdgap, l_iccdgap),
        int_row("jccdgap", matchinfo.jccdgap, l_jccdgap),
        real_row("gappercent", matchinfo.gappercent, l_gappercent),
        int_row("imaskout", pipeparm.imaskout, l_imaskout),
        int_row("igetstar", pipeparm.igetstar, l_igetstar),
    };
    return t;
}

// The defaults.  poutname, poutcomm, jchip, arefname and adulowpipe have
// none: they keep what the last pipeline command left.
void set_defaults() {
    // Values are written through this reference into the global pipeparm. filinfo and matchinfo
    // are reset at the end.
    pipeparm_t& p = pipeparm;
    p.itqspipe = 0;
    p.irplim = 0;
    p.irprep = 0;
    p.iwcssh = 1;
    p.iinitpipe = 0;
    p.jinitpipe = 0;
    p.iaprefpipe = 39;
    p.cdiampipe = 5.0f;
    p.ishmaxpipe = 2;
    p.iapmaxpipe = 41;
    p.imaskpipe = 2;
    p.npadpipe = 1;
    p.ismtypepipe = 0;
    p.ismthlenp = 3;
    p.nsmthlenp = 3;
    p.isbpipe = 15;
    p.jsbpipe = 15;
    p.crsigpipe = 6.0f;
    p.ncrexcpipe = 0;
    p.isatpixpipe = 64800;
    // Every adulowfil slot gets 0.1, not only the five that are listed and settable.
    p.adulowfil.fill(0.1f);
    p.adusatpipe = 0.0f;
    p.imaskout = 1;
    p.igetstar = 1;
    // Defaults also cover the colour aperture of filinfo and the chip-shift settings of matchinfo,
    // so a single reset restores every value that pset lists.
    filinfo.colapert = 3.0f;
    matchinfo.ichipsh = 1;
    matchinfo.iccdgap = 72;
    matchinfo.jccdgap = 72;
    matchinfo.gappercent = 1.0f;
}

void list_all() {
    outln("  TQS Pipeline SET parameters (command setp): ");
    // Listing order differs from rows(): it starts with itqspipe, which has no keyword, and
    // l_adulowfil_all prints the five filter limits on one line instead of ten per-keyword lines.
    for (void (*line)() : {l_itqspipe, l_irplim, l_irprep, l_iinitpipe, l_jinitpipe, l_iwcssh, l_imaskpipe,
                           l_npadpipe, l_ismtypepipe, l_ismthlenp, l_iaprefpipe, l_iapmaxpipe, l_cdiampipe,
                           l_ishmaxpipe, l_nsmthlenp, l_isbpipe, l_jsbpipe, l_crsigpipe, l_ncrexcpipe,
                           l_isatpixpipe, l_adulowfil_all, l_colapert, l_ichipsh, l_adusatpipe, l_iccdgap,
                           l_jccdgap, l_gappercent, l_imaskout, l_igetstar})
        line();
}

}  // namespace

bool settqspipe(std::string_view str, std::string_view str1, int nfr, float rn, int ipar) {
    // When settings_common handles the request, given set_defaults and list_all to call, nothing
    // more is done. Keyword lookup and the box check happen only otherwise.
    if (settings_common(str, ipar, set_defaults, list_all)) return true;
    // The box sizes from before the change are kept so the pair can be restored if the new box is
    // refused.
    const int isb = pipeparm.isbpipe, jsb = pipeparm.jsbpipe;
    // False only when no row's key matches str. Then nothing is changed and the box check below
    // finds both sizes equal.
    if (!change_named(rows(), str, str1, nfr, rn)) outln("  *** no such tqspipe set parameter ");
    // The cosray filter box is judged by both sizes together, as the
    // question of "crm1" judges them.
    if ((pipeparm.isbpipe != isb || pipeparm.jsbpipe != jsb) && !crm_filter_ok(pipeparm.isbpipe, pipeparm.jsbpipe)) {
        pipeparm.isbpipe = isb;
        pipeparm.jsbpipe = jsb;
        outln(ff("*** filter box stays", isb, "x", jsb, "***"));
    }
    // Always true, whether the keyword was found, the value accepted, or the box restored.
    return true;
}

}  // namespace xov

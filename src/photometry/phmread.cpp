#include "photometry/phmread.h"

#include <cmath>
#include <string>

#include "common/console.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

void read_phm_objects(std::istream& in, const PhmHead& h, PhmLoaded& out, int nmax, bool growth_mags,
                      const PhmReadRule& rule) {
    out.nob = 0;
    out.ii.clear();
    out.jj.clear();
    out.ri.clear();
    out.rj.clear();
    out.ids.clear();
    out.icl.clear();
    out.rad.clear();
    out.rmag.clear();
    out.err.clear();
    out.sky.clear();
    out.zsig.clear();
    out.c2.clear();
    std::optional<std::string> pending = h.object_line;
    auto next = [&](std::string& l) {
        if (pending) {
            l = *pending;
            pending.reset();
            return true;
        }
        return static_cast<bool>(std::getline(in, l));
    };
    std::string a, b, c, d;
    for (int i = 1; i <= nmax; ++i) {
        if (!next(a)) break;
        float x = 0.0f, y = 0.0f, rmag = 99.0f, err = 0.0f, sky = 0.0f, zsig = 0.0f, c2 = 0.0f;
        int icl = 0, ids = 0;
        float rad = 0.0f;
        bool ok = column_real(a, 6, rule.xlast, x) && column_real(a, 13, rule.ylast, y) && column_real(a, 27, 33, rmag);
        if (ok && !rule.positions_only) {
            ok = column_real(a, 41, 47, err) && column_int(a, 110, 111, icl) &&
                 (!rule.sky || (column_real(a, 77, 86, sky) && column_real(a, 87, 94, zsig))) &&
                 (!rule.c2 || column_real(a, 104, 109, c2));
        }
        const char* what = "headerline";
        if (!next(b)) break;
        if (ok) {
            // The psph growth line reaches column 118 with 9-column
            // magnitudes; the others end at 108 with 8-column ones.
            const bool psph = trimr(b).size() > 108;
            const int w = psph ? 9 : 8;
            float m = 0.0f;
            for (int k = 0; growth_mags && ok && k < 10; ++k) ok = column_real(b, 24 + w * k, 23 + w * (k + 1), m);
            if (ok) ok = psph ? column_int(b, 117, 118, ids) : column_int(b, 107, 108, ids);
            if (!ok) what = "ids";
        }
        if (!next(c)) break;
        if (ok) {
            if (c.size() >= 12 && c.compare(10, 2, "BG") == 0) {
                int diam = 0;
                ok = column_int(c, rule.bgfirst, 16, diam);
                rad = rule.bg_whole_half ? static_cast<float>(diam / 2) : static_cast<float>(diam) / 2.0f;
                if (!ok) what = "BG";
            } else {
                rad = static_cast<float>(h.first + (ids - 1) * h.step) / 2.0f;
            }
        }
        // More than 20 apertures: the writers put a second continuation
        // line (the growth curve takes three lines), and a series of more
        // than 30 takes one line more for every ten.  A file that ends
        // inside them still gave the object.
        for (int k = 3; k <= h.nline; ++k)
            if (!next(d)) break;
        if (!ok && rule.abort_on_damage) {
            outln(" ** .phm file read error, reading aborted at line " + fmt::ffint(i));
            break;
        }
        out.nob = i;
        if (!ok) {
            outln(ff("  ** read error " + std::string(what) + ", obj#", i, " obj skipped"));
            x = y = 0.0f;
            rmag = 99.0f;
            err = sky = zsig = rad = c2 = 0.0f;
            icl = ids = 0;
        }
        out.ii.push_back(nint(x));
        out.jj.push_back(nint(y));
        out.ri.push_back(x);
        out.rj.push_back(y);
        out.rmag.push_back(rmag);
        out.err.push_back(err);
        out.sky.push_back(sky);
        out.zsig.push_back(zsig);
        out.icl.push_back(icl);
        out.ids.push_back(ids);
        out.rad.push_back(rad);
        if (rule.c2) out.c2.push_back(c2);
    }
}

void readrad2(std::istream& in, PhmLoaded& out, int nmax, int /*icflag: the writers' places decide*/) {
    out = PhmLoaded{};
    PhmHead h;
    if (!read_phm_head(in, h, " ++ ideld=0, ideld from xovarm.dat used ++ ")) {
        outln(ff(" ** .phm file read error, reading aborted at obj"));
        return;
    }
    out.comment = h.comment;
    outln(phm_aper_line(h));
    read_phm_objects(in, h, out, nmax, false);
    outln(ff("  ... total number of objs read: ", out.nob));
}

}  // namespace xov

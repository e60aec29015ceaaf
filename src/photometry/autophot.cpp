// Growth-curve aperture photometry: the dialogue, the aperture series, the
// measurement of each object, the reference stars and classes of a list,
// the crowding correction and the .phm file.
#include "photometry/autophot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "photometry/blankfill.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/plothooks.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/numlib.h"
#include "photometry/diamrange.h"
#include "photometry/expfit.h"
#include "photometry/growthcurve.h"
#include "photometry/growthrun.h"
#include "photometry/partialpix.h"
#include "photometry/phmfile.h"
#include "photometry/photprompts.h"
#include "photometry/photsat.h"
#include "photometry/phottable.h"
#include "photometry/refstars.h"
#include "photometry/snratio.h"

namespace xov {

namespace {

constexpr int kSlack = 10;         // a position may lie this far beyond the picture
constexpr int kFirstDmax = 21;     // the first default of the largest diameter
constexpr int kSatMargin = 250;    // automatic reference stars stay this far below the saturation level
constexpr float kNoProfile = 99.0f;
constexpr int kAuphNumberWidth = 4;  // the object number's columns in the .phm file

// What the dialogue offers from one use to the next.
struct Defaults {
    bool placed = false;  // a position has been used
    int i = 0, j = 0;
    int dmax = kFirstDmax;
    std::string name = blanks(18);
    std::string comment = blanks(60);
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

// The aperture series in force: its count, diameters and areas.
struct Series {
    int nap = 0;
    std::vector<int> diam;    // D(1..nap)
    std::vector<float> pixn;  // pixel counts, as reals
};

// The per-object tables, sized to the objects measured, with the
// profile rows kept for the crowding correction and the ellipse of each
// object.
struct Tables : GrowthTables {
    explicit Tables(int n) : GrowthTables(n), spl(sz(n) * kProfileSlots, kNoProfile), ell(sz(n)), ang(sz(n)) {}
    std::vector<float> spl, ell, ang;
    std::span<float> profl(int n) { return std::span<float>(spl).subspan(at(n) * kProfileSlots, kProfileSlots); }
};

// The position of modes 1 to 3 into (io, jo); false when the command ends.
bool position(std::array<int, 5>& nfra, int ni, int nj, int& io, int& jo) {
    Defaults& d = defaults();
    int a = d.i, b = d.j;
    if (nfra[1] == 0 && nfra[2] == 0) {
        for (;;) {
            outln("   Default co-ord:" + fmt::Iscreen(d.i, 5) + fmt::Iscreen(d.j, 5));
            out("   Enter pixel co-ordinate of object (INTEGERS): ");
            a = d.i;
            b = d.j;
            const int st = read2i(a, b);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
        }
    } else {
        a = nfra[1];
        b = nfra[2];
        nfra[1] = nfra[2] = 0;
    }
    if (a > ni + kSlack || b > nj + kSlack) return false;
    io = a;
    jo = b;
    d.placed = true;
    d.i = io;
    d.j = jo;
    return true;
}

// The largest diameter, from `entry` or asked, and the aperture series
// built from it; false when the command ends.
bool series(int& entry, Series& s) {
    Defaults& d = defaults();
    int dmax = 0;
    if (!growth_dmax(entry, d.dmax, 3, xovarm.iapis, dmax)) return false;
    d.dmax = dmax;
    apert.iap2 = sky_diameter(dmax, 3, kMaxApDiam, xovarm.iapis);
    if (aparay_sky(apert, apert.iap2, xovarm.iprt) < 0) return false;
    if (xovarm.ideld <= 1) {
        outln(" +++ Can't do auph with IDELD=1, changing to 2");
        xovarm.ideld = 2;
    }
    if (!growth_series(dmax, xovarm.ideld, xovarm.iprt, s.diam, s.pixn)) return false;
    s.nap = apert.nap;
    return true;
}

// Measures object n of the tables at (io, jo) and prints its lines.
void measure(Tables& t, int n, int nfr, int io, int jo, int ni, int nj, const Series& s, const Pics& p) {
    const int nap = s.nap;
    // The fit and centroid apertures, the error aperture: within the series,
    // whose tables alone are in force.
    const int npe = std::clamp(xovarm.npc, 1, nap);
    const int nced = std::clamp((xovarm.napcen - apert.iapmin) / std::max(xovarm.ideld, 1), 1, nap);
    const int ise = std::clamp(xovarm.ise, 1, nap);
    std::array<float, kMaxFitApertures> ri{};  // apertures auphot does not reach stay empty
    float sky = 0.0f, zsig = 0.0f, ang = 0.0f, ell = 0.0f, pkf = 0.0f, rad = 0.0f;
    float deli = 0.0f, delj = 0.0f, delin = 0.0f, deljn = 0.0f;
    int nblank = 0;
    auphot(apert, nfr, io, jo, ri, ang, ell, pkf, npe, rad, deli, delj, delin, deljn, nced, ni, nj, sky, zsig, 1, p, xovarm.iprt,
           xovarm.iskysec != 0 ? 1 : 0, sky_mix(xovarm, p), &nblank);
    // Blank pixels stood at the sky in the sums: their light is taken from
    // the object's own profile (and the object is marked).  The isolation
    // aperture is also judged with each blank pixel at the most light it
    // may have held (upper): a neighbour's wing under blank pixels shows
    // there, and an aperture that the lowered sums alone let grow over it
    // would take the rest of the neighbour's light in.
    std::array<float, kMaxFitApertures> upper{};
    bool judged = false;
    if (nblank > 0 && zsig > 0.0f) {
        const int top = nap > 1 && apert.iap2 - apert.iap1(nap) <= 8 ? nap - 1 : nap;
        const FrameView view{p.frame(nfr), p.nu, p.nv, ni, nj};
        const float xc = static_cast<float>(io) + delin, yc = static_cast<float>(jo) + deljn;
        upper = ri;
        add_blank_light(view, io, jo, xc, yc, sky, top, ri);
        add_blank_light(view, io, jo, xc, yc, sky, top, upper, true);
        judged = true;
    }
    const std::size_t x = Tables::at(n);
    t.reali[x] = static_cast<float>(io) + delin;
    t.realj[x] = static_cast<float>(jo) + deljn;
    t.sky[x] = sky;
    t.zsig[x] = zsig;
    t.ell[x] = ell;
    t.ang[x] = ang;
    t.ii[x] = io;
    t.ij[x] = jo;
    const auto r = [&](int k) { return ri[static_cast<std::size_t>(k - 1)]; };
    const auto a = [&](int k) { return s.pixn[static_cast<std::size_t>(k - 1)]; };
    t.skyerr[x] = signal_to_noise(r(ise), a(ise), zsig);
    const bool inside = io >= 1 && io <= std::min(ni, p.nu) && jo >= 1 && jo <= std::min(nj, p.nv);
    // A blank centre pixel has no peak.
    const float pk = inside && !is_blank(p.ix(io, jo, nfr)) ? static_cast<float>(p.ix(io, jo, nfr)) - sky : 0.0f;
    t.pk[x] = pk;

    int nstop = growth_curve_rows(t, n, ri, s.pixn, nap, pk, zsig, xovarm);
    if (judged) nstop = std::min(nstop, growth_stop(upper, s.pixn, nap, zsig, xovarm.der1x, xovarm.derx));
    const int ids = std::max(nstop, 1);
    t.ids[x] = ids;

    t.blank[x] = nblank > 0 ? 1 : 0;
    growth_object_lines(t, n, r(ids), ids, nap, pk, "  Npk:");
}

// The FWHM of object n from its profile row.
float seeing_of(Tables& t, int n, int nap) {
    float fwhm = 0.0f;
    seeing1(t.prof(n).first(static_cast<std::size_t>(nap) + 1), apert.iapmin, t.ids[Tables::at(n)], xovarm.ideld, fwhm);
    return fwhm;
}

using Classes = GrowthClasses;

// The reference stars, FWHM, zero point, crowding correction and classes.
void reference(Tables& t, const Series& s, int nfr, int ni, int nj, Classes& c, bool& noted, const Pics& p) {
    const GrowthRefChoice o{0, std::min(xovarm.iexap, s.nap - 1), static_cast<float>(kSatMargin), xovarm.ideld, nfr, &p};
    growth_reference(t, s.nap, ni, nj, o, xovarm, c, noted);
    if (c.ended) return;
    if (xovarm.idcor == 1) idscor(t.nob, s.nap, t.ids, t.reali, t.realj, t.spl);
    growth_classify(t, c, s.nap);
}

// One answer character; false at an end of input.
bool answer(std::string_view prompt, char& c) {
    std::string a;
    if (askstr(prompt, 1, a) != 0) return false;
    c = a.empty() ? ' ' : a[0];
    return true;
}

// The plot and change dialogue; an end of input ends it as "n" does.
void dialogue(Tables& t, const Series& s, int nfr, int ni, int nj, Classes& c, std::string_view name, int nsec, bool& noted, const Pics& p) {
    growth_dialogue(t, c, s.nap, name, nsec, noted, answer, [&] { reference(t, s, nfr, ni, nj, c, noted, p); });
}

// The question of the printer plot, which draws nothing.
void mag_plot_question() {
    for (;;) {
        outln("  Do you want PLOT of MAG versus APERTURE? ");
        std::string a = " ";
        out("   (PRINTRONIX PLOT FILE ONLY) y/n (dflt:n): ");
        const int st = readstr(1, a);
        if (st == kReadEof) return;
        if (st == kReadError) continue;
        if (a[0] == 'y') {
            std::string title;
            askstr("  Enter title (<=8 characters): ", 8, title);
        }
        return;
    }
}

void write_file(std::ostream& f, Tables& t, const Series& s, const Classes& c, int nfr, int ni, int nj, const std::string& comment) {
    const PhmHeader h = growth_header(c, s.diam, xovarm.ideld, nfr, ni, nj, comment, xovarm.ise);
    std::vector<PhmObject> objs;
    objs.reserve(static_cast<std::size_t>(t.nob));
    for (int n = 1; n <= t.nob; ++n) {
        PhmObject& o = objs.emplace_back(growth_object(t, n, s.pixn, s.nap, nfr));
        o.ell = t.ell[Tables::at(n)];
        o.ang = t.ang[Tables::at(n)];
        // The exponential disc of the surface-brightness profile.
        expfitp(t.profl(n).first(static_cast<std::size_t>(s.nap) + 1), o.ids, s.diam, o.sz, o.rz, o.rsq);
    }
    write_auph(f, h, objs);
}

// "auph": every object of list nfr.
void list_run(std::array<int, 5>& nfra, int nfr, int ni, int nj, std::string_view strf, std::string_view tcomment, const Pics& p) {
    Defaults& d = defaults();
    std::string fnout, comment;
    if (!phot_name(d.name, strf, fnout)) return;
    if (fnout != "n" && !phot_comment(tcomment, d.comment, comment)) return;
    Series s;
    if (!series(fnout == "n" ? nfra[2] : nfra[3], s)) return;

    const int nob = objcat.nob(nfr);
    // The object numbers of the file have 4 columns: those that do not fit
    // are said to be lost there (the terminal shows them whole).
    if (fnout != "n") phm_number_warning(nob, kAuphNumberWidth);
    Tables t(nob);
    for (int n = 1; n <= nob; ++n) {
        outln();
        outln("  Object #" + fmt::Ifull(n, 4));
        measure(t, n, nfr, objcat.ijoi(n, nfr), objcat.ijoj(n, nfr), ni, nj, s, p);
    }
    // An object listed twice is measured once; the other entry keeps its
    // number without a measurement.  Nothing is masked here, so the entry
    // kept stands as measured.
    const FrameView view{p.frame(nfr), p.nu, p.nv, std::min(ni, p.nu), std::min(nj, p.nv)};
    growth_twins(t, view, xovarm);
    growth_columns(t, view, phot_saturation(nfr, xovarm.adusat));
    // The surface brightness of every ring; rings beyond the series have none.
    for (int n = 1; n <= nob; ++n) {
        std::span<const float> prof = t.prof(n);
        std::span<float> sb = t.profl(n);
        for (int k = 0; k <= s.nap; ++k) {
            const float v = prof[static_cast<std::size_t>(k)];
            sb[static_cast<std::size_t>(k)] = v > 0.0001f ? -2.5f * std::log10(v) : kNoProfile;
        }
    }

    Classes c;
    bool noted = false;
    reference(t, s, nfr, ni, nj, c, noted, p);
    if (c.ended) return;
    dialogue(t, s, nfr, ni, nj, c, trimr(d.name), pic.nsct(nfr), noted, p);
    if (c.ended) return;
    mag_plot_question();
    if (fnout == "n" || command_ended()) return;
    OutFile f;
    if (opennew(f, kOpennewMoveAside, static_cast<int>(fnout.size()), fnout) != 0) return;
    write_file(f, t, s, c, nfr, ni, nj, comment);
}

}  // namespace

bool apdri(std::array<int, 5>& nfra, std::string_view strf, std::string_view tcomment, int ikind, const Pics& p) {
    int nfr = nfra[0];
    if (!phot_frame(nfr, ikind == kAuphList, p)) return true;
    nfra[0] = nfr;
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    Defaults& d = defaults();
    if (!d.placed) {
        d.i = (ni + 1) / 2;
        d.j = (nj + 1) / 2;
    }
    if (ikind == kAuphList) {
        list_run(nfra, nfr, ni, nj, strf, tcomment, p);
        return true;
    }

    int io = 0, jo = 0;
    bool ask_position = true;
    for (;;) {
        if (ask_position && !position(nfra, ni, nj, io, jo)) return true;
        Series s;
        if (!series(nfra[3], s)) return true;
        Tables t(1);
        measure(t, 1, nfr, io, jo, ni, nj, s, p);
        if (ikind == kAuphSeeing) {
            growth_fwhm_lines(1, seeing_of(t, 1, s.nap));
            return true;
        }
        if (ikind != kAuphLoop) return true;
        char a = ' ';
        outln(ff(" ENTER: a - change aper., c - co-ord, cr - OUT"));
        std::string ans;
        for (;;) {
            ans = " ";
            const int st = readstr(1, ans);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        a = ans[0];
        if (a == 'a') {
            ask_position = false;
        } else if (a == 'c') {
            ask_position = true;
        } else {
            return true;
        }
    }
}

void idscor(int noj, int nap, std::span<int> ids, std::span<const float> reali, std::span<const float> realj,
            std::span<const float> sp) {
    if (noj < 1) return;
    detail::need("idscor ids", noj, ids.size());
    detail::need("idscor reali", noj, reali.size());
    detail::need("idscor realj", noj, realj.size());
    detail::need("idscor sp", noj * kProfileSlots, sp.size());
    const float a = 1.5f * static_cast<float>(nap);
    const auto id = [&](int n) -> int& { return ids[static_cast<std::size_t>(n - 1)]; };
    const auto s = [&](int k, int n) { return sp[static_cast<std::size_t>(n - 1) * kProfileSlots + static_cast<std::size_t>(k)]; };

    // Object j against its neighbour k.
    const auto correct = [&](int j, int k) {
        if (id(j) <= 2) return;
        const float dx = reali[static_cast<std::size_t>(k - 1)] - reali[static_cast<std::size_t>(j - 1)];
        const float dy = realj[static_cast<std::size_t>(k - 1)] - realj[static_cast<std::size_t>(j - 1)];
        if (!(std::fabs(dx) < a && std::fabs(dy) < a)) return;
        const float d2 = dx * dx + dy * dy;
        if (d2 > a * a) return;
        const int d = nint(std::sqrt(d2) - 0.25f);
        const int iold = id(j);
        bool changed = false;
        int l = 0, m = 0;
        float sj = 0.0f, sk = 0.0f;
        for (m = std::min(id(k) + 1, kProfileSlots - 1); m >= 0; --m) {
            l = d - m;
            if (l < 2) continue;
            if (l >= iold) break;
            sk = s(m, k);
            sj = s(l, j);
            if (sk > 30.0f || sj > 30.0f) continue;
            if (sj > sk) {
                // The neighbour is brighter at this point.
                int now = std::min(id(j), l);
                if (now == 2) now = 3;
                id(j) = now;
                changed = now != iold;
                break;
            }
        }
        // Numbers too wide for their columns are written whole, the second
        // after a blank.
        std::string line = " #" + fmt::Ifull(j, 3);
        fmt::append_I_wide(line, k, 5);
        line += fmt::F(s(0, j), 8, 2) + fmt::F(s(0, k), 8, 2) + "   ";
        if (changed) {
            line += fmt::I(iold, 4) + "  " + fmt::I(id(j), 4) + "  " + fmt::I(l, 4) + "  " + fmt::I(m, 4) + "  " + "  " +
                    fmt::F(sj, 8, 2) + fmt::F(sk, 8, 2);
        } else {
            line += fmt::I(id(j), 4) + blanks(14) + fmt::I(id(k), 4) + "       No change";
        }
        outln(line);
    };

    // The neighbours of j that may count, earlier (k < j) or later, in the
    // order of their numbers: those in a band of J around it, found through
    // the objects sorted by J (the band is a pixel wider than the test that
    // follows, which decides).  Objects without a finite centre never count.
    std::vector<int> byj;
    for (int n = 1; n <= noj; ++n)
        if (std::isfinite(reali[static_cast<std::size_t>(n - 1)]) && std::isfinite(realj[static_cast<std::size_t>(n - 1)])) byj.push_back(n);
    const auto y = [&](int n) { return realj[static_cast<std::size_t>(n - 1)]; };
    std::stable_sort(byj.begin(), byj.end(), [&](int p, int q) { return y(p) < y(q); });
    std::vector<int> near;
    const auto neighbours = [&](int j, bool earlier) {
        near.clear();
        const float yj = y(j);
        if (!std::isfinite(yj) || !std::isfinite(reali[static_cast<std::size_t>(j - 1)])) return;
        auto lo = std::lower_bound(byj.begin(), byj.end(), yj - a - 1.0f, [&](int n, float v) { return y(n) < v; });
        auto hi = std::upper_bound(byj.begin(), byj.end(), yj + a + 1.0f, [&](float v, int n) { return v < y(n); });
        for (auto it = lo; it != hi; ++it)
            if (earlier ? *it < j : *it > j) near.push_back(*it);
        std::sort(near.begin(), near.end());
    };

    outln(ff(" Crowded photometry correction:"));
    outln("  Obj Neigh  Pk(obj) Pk(neig)  Iold Inew Kobj Kneig       SBobj   SBneig");
    outln(ff("   First run, correcting objects to right..."));
    for (int j = 2; j <= noj; ++j) {
        if (id(j) <= 2) continue;
        neighbours(j, true);
        for (const int k : near) correct(j, k);
    }
    outln("   Second run, correcting objects to left...");
    for (int j = noj - 1; j >= 1; --j) {
        if (id(j) <= 2) continue;
        neighbours(j, false);
        for (const int k : near) correct(j, k);
    }
}

}  // namespace xov

// Growth-curve aperture photometry: the measurement of each object with
// the settings handed in, the reference stars and classes of a list, the
// crowding correction and the .phm file (the dialogue and the settings are
// autophot_cmd.cpp's).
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
#include "common/frames.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/numlib.h"
#include "photometry/expfit.h"
#include "photometry/growthcurve.h"
#include "photometry/partialpix.h"
#include "photometry/phmfile.h"
#include "photometry/photsat.h"
#include "photometry/phottable.h"
#include "photometry/refstars.h"
#include "photometry/snratio.h"

namespace xov {

namespace {

constexpr int kSatMargin = 250;    // automatic reference stars stay this far below the saturation level

}  // namespace

void auph_measure(AuphTables& t, int n, int nfr, int io, int jo, int ni, int nj, const AuphSeries& s, const Pics& p, const PhotParm& parm) {
    const int nap = s.nap;
    // The fit and centroid apertures, the error aperture: within the series,
    // whose tables alone are in force.
    const int npe = std::clamp(parm.npc, 1, nap);
    const int nced = std::clamp((parm.napcen - apert.iapmin) / std::max(parm.ideld, 1), 1, nap);
    const int ise = std::clamp(parm.ise, 1, nap);
    std::array<float, kMaxFitApertures> ri{};  // apertures auphot does not reach stay empty
    float sky = 0.0f, zsig = 0.0f, ang = 0.0f, ell = 0.0f, pkf = 0.0f, rad = 0.0f;
    float deli = 0.0f, delj = 0.0f, delin = 0.0f, deljn = 0.0f;
    int nblank = 0;
    auphot(apert, nfr, io, jo, ri, ang, ell, pkf, npe, rad, deli, delj, delin, deljn, nced, ni, nj, sky, zsig, 1, p, parm.iprt,
           parm.iskysec != 0 ? 1 : 0, sky_mix(parm, p), &nblank);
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
    const std::size_t x = AuphTables::at(n);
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

    int nstop = growth_curve_rows(t, n, ri, s.pixn, nap, pk, zsig, parm);
    if (judged) nstop = std::min(nstop, growth_stop(upper, s.pixn, nap, zsig, parm.der1x, parm.derx));
    const int ids = std::max(nstop, 1);
    t.ids[x] = ids;

    t.blank[x] = nblank > 0 ? 1 : 0;
    growth_object_lines(t, n, r(ids), ids, nap, pk, "  Npk:");
}

void auph_measure_list(AuphTables& t, int nfr, int ni, int nj, const AuphSeries& s, const Pics& p, const PhotParm& parm) {
    const int nob = t.nob;
    for (int n = 1; n <= nob; ++n) {
        outln();
        outln("  Object #" + fmt::Ifull(n, 4));
        auph_measure(t, n, nfr, objcat.ijoi(n, nfr), objcat.ijoj(n, nfr), ni, nj, s, p, parm);
    }
    // An object listed twice is measured once; the other entry keeps its
    // number without a measurement.  Nothing is masked here, so the entry
    // kept stands as measured.
    const FrameView view{p.frame(nfr), p.nu, p.nv, std::min(ni, p.nu), std::min(nj, p.nv)};
    growth_twins(t, view, parm);
    growth_columns(t, view, phot_saturation(nfr, parm.adusat));
    // The surface brightness of every ring; rings beyond the series have none.
    for (int n = 1; n <= nob; ++n) {
        std::span<const float> prof = t.prof(n);
        std::span<float> sb = t.profl(n);
        for (int k = 0; k <= s.nap; ++k) {
            const float v = prof[static_cast<std::size_t>(k)];
            sb[static_cast<std::size_t>(k)] = v > 0.0001f ? -2.5f * std::log10(v) : AuphTables::kNoProfile;
        }
    }
}

float auph_seeing(AuphTables& t, int n, int nap, const PhotParm& parm) {
    float fwhm = 0.0f;
    seeing1(t.prof(n).first(static_cast<std::size_t>(nap) + 1), apert.iapmin, t.ids[AuphTables::at(n)], parm.ideld, fwhm);
    return fwhm;
}

void auph_reference(AuphTables& t, const AuphSeries& s, int nfr, int ni, int nj, GrowthClasses& c, bool& noted, const Pics& p, const PhotParm& parm) {
    const GrowthRefChoice o{0, std::min(parm.iexap, s.nap - 1), static_cast<float>(kSatMargin), parm.ideld, nfr, &p};
    growth_reference(t, s.nap, ni, nj, o, parm, c, noted);
    if (c.ended) return;
    if (parm.idcor == 1) idscor(t.nob, s.nap, t.ids, t.reali, t.realj, t.spl);
    growth_classify(t, c, s.nap);
}

void auph_write(std::ostream& f, AuphTables& t, const AuphSeries& s, const GrowthClasses& c, int nfr, int ni, int nj, const std::string& comment,
                const PhotParm& parm) {
    const PhmHeader h = growth_header(c, s.diam, parm.ideld, nfr, ni, nj, comment, parm.ise);
    std::vector<PhmObject> objs;
    objs.reserve(static_cast<std::size_t>(t.nob));
    for (int n = 1; n <= t.nob; ++n) {
        PhmObject& o = objs.emplace_back(growth_object(t, n, s.pixn, s.nap, nfr));
        o.ell = t.ell[AuphTables::at(n)];
        o.ang = t.ang[AuphTables::at(n)];
        // The exponential disc of the surface-brightness profile.
        expfitp(t.profl(n).first(static_cast<std::size_t>(s.nap) + 1), o.ids, s.diam, o.sz, o.rz, o.rsq);
    }
    write_auph(f, h, objs);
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

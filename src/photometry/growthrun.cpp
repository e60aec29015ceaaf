#include "photometry/growthrun.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/settingranges.h"
#include "common/devices.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/plothooks.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/numlib.h"
#include "photometry/linemarks.h"
#include "photometry/diamrange.h"
#include "photometry/growthcurve.h"
#include "photometry/maskedentries.h"
#include "photometry/photsat.h"
#include "photometry/refjudge.h"
#include "photometry/refstars.h"
#include "photometry/phmrecord.h"

namespace xov {

namespace {

constexpr float kNoClass = 9.0f;  // C2 of an object without a reference curve
constexpr int kShownRefs = 7;     // reference stars named in a file's header
constexpr float kMarginLevel = 29000.0f;  // the saturation level the reference margins were set for

void plot(const GrowthTables& t, const GrowthClasses& c, std::string_view name, const std::string& dev, int nsec) {
    pgltc2(t.exmag, t.sumdel, t.skyerr, t.nob, c.ref.iref, c.ref.nref(), c.clsct, t.icls, name, dev, nsec);
}

}  // namespace

GrowthTables::GrowthTables(int n)
    : nob(n),
      rmag(sz(n) * kTableApertures, kNoMag),
      sp(sz(n) * kProfileSlots, 0.0f),
      pk(sz(n)), reali(sz(n)), realj(sz(n)), sky(sz(n)), zsig(sz(n)), skyerr(sz(n)),
      exmag(sz(n), kNoMag), delmag(sz(n), kNoMag), sumdel(sz(n), kNoMag),
      ids(sz(n), 1), iclp(sz(n)), icls(sz(n)), ii(sz(n)), ij(sz(n)), unmeasured(sz(n), 0), blank(sz(n), 0), blend(sz(n), 0) {}

void unmeasure(GrowthTables& t, std::size_t x) {
    t.unmeasured[x] = 1;
    std::fill_n(t.rmag.begin() + static_cast<std::ptrdiff_t>(x * kTableApertures), kTableApertures, kNoMag);
    std::fill_n(t.sp.begin() + static_cast<std::ptrdiff_t>(x * GrowthTables::kProfileSlots), GrowthTables::kProfileSlots, 0.0f);
    t.pk[x] = 0.0f;
    t.skyerr[x] = 0.0f;
    t.ids[x] = 0;
}

int growth_columns(GrowthTables& t, const FrameView& f, float sat) {
    int count = 0;
    for (std::size_t x = 0; x < GrowthTables::sz(t.nob); ++x) {
        if (t.unmeasured[x] != 0 || !std::isfinite(t.reali[x]) || !std::isfinite(t.realj[x])) continue;
        const int ci = nintf(t.reali[x]), cj = nintf(t.realj[x]);
        if (!f.inside(ci, cj) || !(static_cast<float>(f.at(ci, cj)) < sat) || !on_column_light(f, ci, cj)) continue;
        unmeasure(t, x);
        ++count;
    }
    say_column_entries(count);
    return count;
}

TwinMarks growth_twins(GrowthTables& t, const FrameView& f, const PhotParm& parm) {
    const std::size_t n = GrowthTables::sz(t.nob);
    std::vector<char> skip(n, 0);
    for (std::size_t x = 0; x < n; ++x)
        skip[x] = t.unmeasured[x] != 0 || !(t.zsig[x] > 0.0f) || !f.inside(t.ii[x], t.ij[x]);
    // Each entry is measured at its list pixel: entries on one pixel
    // measured one object, and so did entries whose pixels lie on one star.
    std::vector<float> cx(n), cy(n);
    for (std::size_t x = 0; x < n; ++x) {
        cx[x] = static_cast<float>(t.ii[x]);
        cy[x] = static_cast<float>(t.ij[x]);
    }
    // The light between two entries dips by the noise of its pixels, the
    // sky's and the star's own: a faint star over a quiet sky strays
    // several sky sigmas from pixel to pixel, and one star listed twice
    // was taken for two (each then measured with the other masked, both
    // far too faint).  The star's noise is at most the square root of its
    // peak (one count per ADU or more).
    std::vector<float> noise(n);
    for (std::size_t x = 0; x < n; ++x) noise[x] = std::max(t.zsig[x], std::sqrt(std::max(t.pk[x], 0.0f)));
    TwinMarks m = find_twins(t.nob, cx, cy, t.ii, t.ij, skip, t.sky, noise, f, parm);
    for (std::size_t x = 0; x < n; ++x) {
        // It stays at its own centroid, the place it was measured at: the
        // centre of the light it shares with the other entry may lie
        // pixels away from it.
        if (m.twin[x] != 0) unmeasure(t, x);
    }
    // The entry kept holds the light the list gave two objects when its
    // twin was listed on another pixel.
    const std::vector<char> blends = twin_blends(m, t.ii, t.ij);
    for (std::size_t x = 0; x < blends.size(); ++x)
        if (blends[x] != 0) t.blend[x] = 1;
    say_twins(m.count);
    return m;
}

bool growth_dmax(int& entry, int last, int skyadd, int iapis, int& dmax) {
    const int iapmin = apert.iapmin;
    const DiamRange range = diam_range(skyadd, kMaxApDiam);
    if (no_diameter_fits(range)) return false;
    last = range.offer(last);
    dmax = last;
    bool ask = true;
    if (entry > iapmin + 4) {
        dmax = entry;
        entry = 0;
        ask = false;
    }
    for (;;) {
        if (ask) {
            outln(" Initial obj diameter:" + fmt::Iscreen(iapmin, 2) + ", Max sky diam=(max obj diam)+" + fmt::Iscreen(iapis, 2) +
                  " dflt max obj diam=" + fmt::Iscreen(last, 3));
            out("   Enter MAX obj DIAMETER in integer pixels: ");
            int v = last;
            const int st = read1i(v);
            if (st == kReadEof) return false;
            if (st == kReadError) continue;
            dmax = v;
        }
        ask = true;
        if (dmax <= iapmin) continue;
        // A ring wider than the aperture table leaves room for is narrowed
        // (sky_diameter): only a diameter that leaves no ring is too large.
        if (!range.holds(dmax)) {
            outln(ff("  **** Diameter too large ******"));
            continue;
        }
        return true;
    }
}

bool growth_series(int dmax, int step, int iprt, std::vector<int>& diam, std::vector<float>& pixn) {
    const int iapmin = apert.iapmin;
    const int nap = std::min((dmax - iapmin + step) / step, kTableApertures);
    apert.nap = nap;
    diam.assign(static_cast<std::size_t>(nap), 0);
    pixn.assign(static_cast<std::size_t>(nap), 0.0f);
    for (int k = 1; k <= nap; ++k) {
        const int dk = iapmin + (k - 1) * step;
        apert.iap1(k) = dk;
        if (aparay_ap(apert, k, dk, iprt) < 0) return false;
        apsurf(apert, k);
        diam[static_cast<std::size_t>(k - 1)] = dk;
        pixn[static_cast<std::size_t>(k - 1)] = static_cast<float>(apert.na(k));
    }
    return true;
}

void growth_object_lines(const GrowthTables& t, int n, float cts, int ids, int nap, float pk, std::string_view pklabel) {
    const auto x = static_cast<std::size_t>(n - 1);
    outln(with_marks("   centroid:" + fmt::Fscreen(t.reali[x], 7, 2) + fmt::Fscreen(t.realj[x], 7, 2) + "  cts:" + fmt::Fscreen(cts, 8, 0) + "  mag:" +
                           fmt::Fscreen(t.mag(ids, n), 8, 3) + "  S/N:" + fmt::Fscreen(t.skyerr[x], 7, 1) + std::string(pklabel) + fmt::Fscreen(pk, 8, 2),
                       t.marks(x)));
    std::string line = "   m(rad):";
    for (int k = 1; k <= std::min(nap, 10); ++k) line += fmt::F(t.mag(k, n), 7, 2);
    outln(line);
    if (nap > 10) {
        line = blanks(10);
        for (int k = 11; k <= nap; ++k) line += fmt::F(t.mag(k, n), 7, 2);
        outln(line);
    }
}

int growth_curve_rows(GrowthTables& t, int n, std::span<const float> ri, std::span<const float> pixn, int nap, float pk, float zsig,
                      const PhotParm& parm) {
    const auto r = [&](int k) { return ri[static_cast<std::size_t>(k - 1)]; };
    const auto a = [&](int k) { return pixn[static_cast<std::size_t>(k - 1)]; };
    std::span<float> m = t.mags(n);
    for (int k = 1; k <= nap; ++k) m[static_cast<std::size_t>(k - 1)] = r(k) > 0.0f ? -2.5f * std::log10(r(k)) : kNoMag;
    std::span<float> prof = t.prof(n);
    prof[0] = pk;
    prof[1] = a(1) > 1.0f ? (r(1) - pk) / (a(1) - 1.0f) : 0.0f;
    for (int k = 2; k <= nap; ++k) {
        const float da = a(k) - a(k - 1);
        prof[static_cast<std::size_t>(k)] = da > 0.0f ? (r(k) - r(k - 1)) / da : 0.0f;
    }
    int nstop = 0;
    const auto un = static_cast<std::size_t>(nap);
    idsdet(nap, m.first(un), ri.first(un), pixn, zsig, parm.der1x, parm.derx, nstop, true);
    return nstop;
}

void growth_end_note(bool& noted) {
    if (noted) return;
    noted = true;
    // A question without a usable answer has ended the command: nothing is kept.
    if (command_ended()) return;
    outln("  +++ end of input: no more questions, the results are kept +++");
}

void growth_fwhm_lines(int x, float fwhm) {
    outln();
    outln("  Estimated FWHM from object" + fmt::Iscreen(x, 5) + ":" + fmt::Fscreen(fwhm, 7, 3) + " pix");
    outln("  Classification:");
}

void growth_reference(const GrowthTables& t, int nap, int ni, int nj, const GrowthRefChoice& o, const PhotParm& parm, GrowthClasses& c,
                      bool& noted) {
    int ipart = o.ipart;
    int iexap = o.iexap;
    const SectorBounds whole{0, ni, 0, nj};
    const PhotTable view = t.view();
    c.sat = plateau_saturation(view, phot_saturation(o.nfr, parm.adusat, true), o.nfr, parm.adusat);
    // The margin below the saturation level that automatic reference stars
    // keep was set for the level of a 16-bit camera, adusat's default: a
    // shallower camera keeps the same share of its own level (4095 less
    // the 5000 of "aucp" would leave no star to choose).
    // (c.sat is the level less half a unit: the level itself scales.)
    const float autolim = c.sat - o.margin * std::min(1.0f, (c.sat + 0.5f) / kMarginLevel);
    RefRules rules;
    rules.sat = c.sat;
    rules.iexap = std::min(iexap, nap - 1);
    rules.iapmin = apert.iapmin;
    rules.ideld = o.step;
    rules.ise = std::clamp(parm.ise, 1, nap);
    if (o.pics != nullptr) judge_frame(rules, *o.pics, o.nfr, ni, nj, 0);
    const RefJudge judge(view, rules);
    const int st = refstar(c.ref, judge, nap, ipart, autolim, parm.irefmin, iexap, whole, 1);
    if (st == kRefNoAnswer) {
        c.ended = true;
        return;
    }
    if (st == 1) {
        // The measured list is not lost to an end of input.
        outln("  +++ end of input: reference stars chosen automatically +++");
        noted = true;
        ipart = 1;
        refstar(c.ref, judge, nap, ipart, autolim, parm.irefmin, iexap, whole, 1);
    }
    if (c.ref.nref() == 0) {
        c.idsref = 0;
        c.fwhm = 0.0f;
        c.aa = 0.0f;
        outln();
        outln("  +++ no reference star: magnitudes not extrapolated, objects not classified +++");
        outln("  Classification:");
    } else {
        c.idsref = std::min({c.ref.idsref, iexap, nap});
        const int last = c.ref.iref.back();
        seeing1(t.prof(last).first(static_cast<std::size_t>(nap) + 1), apert.iapmin, t.ids[GrowthTables::at(last)], o.step, c.fwhm);
        growth_fwhm_lines(last, c.fwhm);
        const float top = c.idsref >= 1 ? c.ref.refst[static_cast<std::size_t>(c.idsref - 1)] : kNoMag;
        c.aa = top + 2.5f * std::log10(std::max(c.ref.refpk, 0.0001f));
    }
    c.clsct = {parm.clsc(1), parm.clsc(2), parm.clsc(3)};
    c.clpc = {parm.clpc(1), parm.clpc(2), parm.clpc(3)};
    c.isdap = std::clamp(parm.isdap, 1, 2);
    c.wide = first_wide_aperture(apert.iapmin, o.step);
}

void growth_classify(GrowthTables& t, const GrowthClasses& c, int nap) {
    for (int n = 1; n <= t.nob; ++n) {
        const std::size_t x = GrowthTables::at(n);
        const int ids = t.ids[x];
        if (t.unmeasured[x] != 0) {
            // Kept without a measurement: no magnitude, no class.
            t.exmag[x] = kNoMag;
            t.delmag[x] = kNoMag;
            t.iclp[x] = 0;
            t.icls[x] = 0;
            t.sumdel[x] = kNoClass;
        } else if (c.ref.nref() == 0) {
            // Without a reference curve: the isolation magnitude, no class.
            t.exmag[x] = t.mag(ids, n);
            t.delmag[x] = kNoMag;
            t.iclp[x] = 0;
            t.icls[x] = 0;
            t.sumdel[x] = kNoClass;
        } else {
            magext(ids, c.idsref, t.exmag[x], t.mag(ids, n), c.ref.refst);
            classif(nap, t.pk[x], t.mags(n).first(static_cast<std::size_t>(nap)), t.exmag[x], ids, c.ref.refst, c.idsref, c.aa,
                    t.sky[x], c.sat, c.isdap, c.clpc, t.iclp[x], t.delmag[x], c.clsct, t.icls[x], t.sumdel[x], c.wide);
        }
        outln("  #" + fmt::Ifull(n, 4) + "  mag:" + fmt::Fscreen(t.exmag[x], 6, 2) + "  apert.:" + fmt::Iscreen(ids, 2) + "  C2:" +
              fmt::Fscreen(t.sumdel[x], 7, 3) + "   Cl:" + fmt::Iscreen(t.icls[x], 2));
    }
}

void growth_dialogue(GrowthTables& t, GrowthClasses& c, int nap, std::string_view name, int nsec, bool& noted, GrowthAnswer answer,
                     const std::function<void()>& redo) {
    for (;;) {
        char a = ' ';
        if (!answer("  Do you want PLOT of classifier vs mag? y=dflt/n/p: ", a)) {
            growth_end_note(noted);
            return;
        }
        if (a == 'n') return;
        if (a == 'p') {
            plot(t, c, name, plotdev.hplot, nsec);
            return;
        }
        plot(t, c, name, plotdev.splot, nsec);
        for (;;) {
            char b = ' ';
            if (!answer("  Do you want to change ref. star (s) or class criteria (c)? (n(o)/s/c): ", b)) {
                growth_end_note(noted);
                return;
            }
            if (b == 'n' || b == ' ') return;
            if (b == 'c') {
                outln("   C2 default values:" + fmt::Fscreen(c.clsct[2], 7, 3) + fmt::Fscreen(c.clsct[1], 7, 3) + fmt::Fscreen(c.clsct[0], 7, 3) +
                      " for division of class 0,3,2,1");
                float c3 = c.clsct[2], c2 = c.clsct[1], c1 = c.clsct[0];
                int st = kRead4Error;
                while (st == kRead4Error) {
                    out("   Enter 3 (temporary) values: ");
                    st = readr4(3, c3, c2, c1);
                    // The limits are written into the photometry file's header.
                    if (st == kRead4Done && !triple_in_range("clsc", c1, c2, c3)) {
                        c3 = c.clsct[2], c2 = c.clsct[1], c1 = c.clsct[0];
                        st = kRead4Error;
                    }
                }
                if (st == kRead4Eof) {
                    growth_end_note(noted);
                    return;
                }
                c.clsct = {c1, c2, c3};
                growth_classify(t, c, nap);
                break;
            }
            if (b == 's') {
                redo();
                // The stars were chosen automatically at an end of input:
                // nothing more is asked; a question without a usable
                // answer has ended the command.
                if (noted || c.ended) return;
                break;
            }
        }
    }
}

PhmHeader growth_header(const GrowthClasses& c, std::span<const int> diam, int step, int nfr, int ni, int nj, const std::string& comment, int ise) {
    PhmHeader h;
    h.comment = comment;
    h.listcomment = objcat.pcomment(nfr);
    h.date = datestr();
    const int nref = c.ref.nref();
    for (int k = nref; k >= std::max(1, nref - (kShownRefs - 1)); --k) h.refs.push_back(c.ref.iref[static_cast<std::size_t>(k - 1)]);
    h.clsc = c.clsct;
    h.iap2 = apert.iap2;
    h.nap = static_cast<int>(diam.size());
    h.first = diam.front();
    h.last = diam.back();
    h.step = step;
    h.ni = ni;
    h.nj = nj;
    h.ise = ise;
    h.iexap = c.idsref;
    h.fwhm = c.fwhm;
    return h;
}

PhmObject growth_object(GrowthTables& t, int n, std::span<const float> pixn, int nap, int nfr) {
    // The S/N in the isolation aperture from the pixels counted in it.
    return phm_record(t, n, nap, t.mags(n).first(static_cast<std::size_t>(nap)), PhmListed{objcat.ijoi(n, nfr), objcat.ijoj(n, nfr), objcat.idob(n, nfr)},
                      SnRule{pixn});
}

}  // namespace xov

#include "photometry/classstage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>

#include "common/apert.h"
#include "common/console.h"
#include "common/settingranges.h"
#include "common/devices.h"
#include "common/inputs.h"
#include "common/plothooks.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "photometry/growthcurve.h"
#include "photometry/photsat.h"
#include "photometry/refcurves.h"
#include "photometry/refjudge.h"
#include "photometry/refstars.h"

namespace xov {

namespace {

constexpr float kOutsideC2 = 9.0f;  // C2 of an object that is not classified
constexpr int kMaxSectorAxis = kMaxSectors;
constexpr const char* kEofSector = "  +++ end of input: reference stars of this sector chosen automatically";
constexpr const char* kEofSet = "  +++ end of input: no reference stars, photometry goes on";
constexpr const char* kEofDialogue = "  +++ end of input: classification kept";

// The line of an end of input that keeps what was measured; none where a
// question without a usable answer ended the command (it writes nothing).
void eof_line(const char* text) {
    if (!command_ended()) outln(text);
}

struct Stage {
    Stage(const ClassTables& t_, const ClassRun& run_, const ClassOptions& opt_)
        : t(t_), run(run_), opt(opt_),
          view{t_.nob, t_.rmag, t_.pk, t_.sky, t_.skyerr, t_.reali, t_.realj, t_.ids, t_.ii, t_.ij, t_.zsig, t_.unmeasured} {}

    const ClassTables& t;
    const ClassRun& run;
    const ClassOptions& opt;
    PhotTable view;

    float sat = 0.0f; // the frame's saturation level
    std::unique_ptr<RefJudge> judge;  // who may be a reference star
    int npsfsec = 0;  // sectors per axis as used (at most 5; 0 or less: a star set)
    int naa = 1;      // the central sector
    int iexapf = 0;   // extrapolation aperture of the reference-star choice (may be lowered)
    SectorCurves grid;
    std::array<float, kMaxSectorAxis * kMaxSectorAxis> see{};
    int hm = 0, hl = 0;           // the sector that gives the header (0: none has stars)
    RefSet set;
    std::vector<int> order;       // the set's stars by distance from the picture centre
    std::vector<int> irefv;       // all reference stars
    float fwhm = 0.0f, aa = 0.0f, rmaxsq = 0.0f, delx = 0.0f, dely = 0.0f;
    std::array<float, 3> clsct{};
    int ibright = 0;

    static std::size_t u(int n) { return static_cast<std::size_t>(n - 1); }
    bool sectors() const { return npsfsec > 0; }
    bool asks() const { return run.caller.ask; }
    bool outside(int n) const { return t.ii[u(n)] < 1 || t.ii[u(n)] > run.ni || t.ij[u(n)] < 1 || t.ij[u(n)] > run.nj; }
    bool unmeasured(int n) const { return u(n) < t.unmeasured.size() && t.unmeasured[u(n)] != 0; }
    std::span<const float> curve(int n) const { return t.rmag.subspan(u(n) * kTableApertures, kTableApertures); }
    std::span<const float> profile(int n) const { return t.sp.subspan(u(n) * kProfileValues, kProfileValues); }
    // The magnitude in the isolation aperture (99 without one).
    float isomag(int n) const {
        const int k = t.ids[u(n)];
        return k >= 1 && k <= kTableApertures ? view.mag(k, n) : kNoMag;
    }

    bool tables_fit() const {
        const auto n = static_cast<std::size_t>(std::max(t.nob, 0));
        return t.rmag.size() >= n * kTableApertures && t.sp.size() >= n * kProfileValues && t.pk.size() >= n && t.sky.size() >= n &&
               t.skyerr.size() >= n && t.ii.size() >= n && t.ij.size() >= n && t.reali.size() >= n && t.realj.size() >= n &&
               t.ids.size() >= n && t.exmag.size() >= n && t.delmag.size() >= n && t.sumdel.size() >= n && t.iclp.size() >= n &&
               t.icls.size() >= n;
    }

    // An object outside the picture: at its list position, without an
    // isolation aperture, unclassified.
    void set_outside(int n) {
        t.reali[u(n)] = static_cast<float>(t.ii[u(n)]);
        t.realj[u(n)] = static_cast<float>(t.ij[u(n)]);
        t.iclp[u(n)] = t.icls[u(n)] = t.ids[u(n)] = 0;
        t.exmag[u(n)] = kNoMag;
        t.delmag[u(n)] = kNoMag;
        t.sumdel[u(n)] = kOutsideC2;
    }
    // An object kept without a measurement: at its centre, without an
    // isolation aperture, unclassified.
    void set_unmeasured(int n) {
        t.iclp[u(n)] = t.icls[u(n)] = t.ids[u(n)] = 0;
        t.exmag[u(n)] = kNoMag;
        t.delmag[u(n)] = kNoMag;
        t.sumdel[u(n)] = kOutsideC2;
    }
    // An object without a reference curve keeps its isolation magnitude and
    // gets no class.
    void set_uncurved(int n) {
        t.exmag[u(n)] = isomag(n);
        t.delmag[u(n)] = kNoMag;
        t.iclp[u(n)] = t.icls[u(n)] = 0;
        t.sumdel[u(n)] = kOutsideC2;
    }

    float seeing(int x) const {
        float s = 0.0f;
        seeing1(profile(x), apert.iapmin, t.ids[u(x)], run.parm.ideld, s);
        outln("  Estimated FWHM from object" + fmt::Iscreen(x, 5) + ":" + fmt::Fscreen(s, 7, 3) + " pix");
        return s;
    }

    // Reference stars per sector, each with a copy of the mode code; the
    // last sector's copy becomes the mode code.  False when a sector's
    // question had no usable answer: the command ends.
    bool choose_sectors(int& ipart) {
        grid = SectorCurves{};
        see.fill(0.0f);
        const float dx = static_cast<float>(run.ni) / static_cast<float>(npsfsec);
        const float dy = static_cast<float>(run.nj) / static_cast<float>(npsfsec);
        delx = 0.15f * dx;
        dely = 0.15f * dy;
        int last = ipart;
        for (int l = 1; l <= npsfsec; ++l)
            for (int m = 1; m <= npsfsec; ++m) {
                const SectorBounds b{nint(static_cast<float>(m - 1) * dx), nint(static_cast<float>(m) * dx), nint(static_cast<float>(l - 1) * dy),
                                     nint(static_cast<float>(l) * dy)};
                outln();
                outln("  Reference stars for sector (" + fmt::Iscreen(m, 1) + "," + fmt::Iscreen(l, 1) + ")");
                outln("  Boundry: I:" + fmt::Iscreen(b.ix1, 5) + fmt::Iscreen(b.ix2, 5) + " J:" + fmt::Iscreen(b.jy1, 5) + fmt::Iscreen(b.jy2, 5));
                RefCurve& sec = grid.sec[SectorCurves::at(m, l)];
                int copy = ipart;
                if (!asks()) {
                    // A caller that asks nothing has the stars chosen
                    // without a question; the mode code stays as it was.
                    int automatic = 1;
                    refstar(sec, *judge, run.nap, automatic, sat, run.parm.irefmin, iexapf, b, npsfsec);
                } else if (const int st = refstar(sec, *judge, run.nap, copy, sat, run.parm.irefmin, iexapf, b, npsfsec); st == kRefNoAnswer) {
                    return false;
                } else if (st != 0) {
                    // The input has ended: this sector's stars are chosen
                    // automatically, and the mode code stays as it was.
                    outln(kEofSector);
                    copy = ipart;
                    int automatic = 1;
                    refstar(sec, *judge, run.nap, automatic, sat, run.parm.irefmin, iexapf, b, npsfsec);
                }
                last = copy;
                if (sec.nref() == 0) {
                    // No star: no FWHM, and no part in the curves.
                    sec = RefCurve{};
                    continue;
                }
                sec.idsref = std::min(sec.idsref, run.iexap1);
                see[SectorCurves::at(m, l)] = seeing(sec.iref.back());
                outln(ff(" REFSTAR", sec.refst[0], sec.refst[1], sec.refst[2], sec.refst[3], sec.refst[4]));
            }
        ipart = last;
        // The header's sector: the central one, else the nearest with
        // stars (the first in sector order at equal distance).
        hm = hl = 0;
        int best = 0;
        for (int l = 1; l <= npsfsec; ++l)
            for (int m = 1; m <= npsfsec; ++m) {
                if (grid.sec[SectorCurves::at(m, l)].nref() == 0) continue;
                const int d = (m - naa) * (m - naa) + (l - naa) * (l - naa);
                if (hm == 0 || d < best) {
                    hm = m;
                    hl = l;
                    best = d;
                }
            }
        fwhm = hm > 0 ? see[SectorCurves::at(hm, hl)] : 0.0f;
        return true;
    }

    // The star set from typed numbers or a file; false to abandon.
    bool choose_set() {
        set = RefSet{};
        order.clear();
        fwhm = 0.0f;
        bool ended = false;
        const SectorBounds picture{0, run.ni, 0, run.nj};
        const SetSource from{asks(), std::string(run.reference_file)};
        if (inrefst(set, *judge, run.nap, npsfsec, opt.irefmax, run.nsct, run.ipsfextend, run.iexap1, picture, from, &ended) != 0) {
            if (!ended || command_ended()) return false;
            outln(kEofSet);
            set = RefSet{};
        }
        if (!opt.sinc_lines) outln(ff("  coming out of inrefst, # of ref ", set.nref()));
        order.resize(static_cast<std::size_t>(set.nref()));
        std::iota(order.begin(), order.end(), 0);
        const float cx = 0.5f * static_cast<float>(run.ni), cy = 0.5f * static_cast<float>(run.nj);
        const auto d2 = [&](int r) {
            const float ax = set.psfpx[static_cast<std::size_t>(r)] - cx, ay = set.psfpy[static_cast<std::size_t>(r)] - cy;
            return ax * ax + ay * ay;
        };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return d2(a) < d2(b); });
        if (!order.empty()) fwhm = seeing(set.iref[static_cast<std::size_t>(order.front())]);
        return true;
    }

    bool any_star() const {
        if (!sectors()) return set.nref() > 0;
        return hm > 0;
    }

    void zero_point() {
        ibright = 0;
        outln(ff("  Classification:"));
        aa = 0.0f;
        if (sectors()) {
            if (hm > 0) {
                const RefCurve& c = grid.sec[SectorCurves::at(hm, hl)];
                aa = c.refst[static_cast<std::size_t>(std::clamp(c.idsref, 1, kTableApertures) - 1)] + 2.5f * std::log10(std::max(c.refpk, 0.0001f));
            }
        } else {
            if (set.nref() > 0) {
                float s = 0.0f;
                for (int r = 0; r < set.nref(); ++r) {
                    const std::size_t v = static_cast<std::size_t>(r);
                    s += set.refst[v][static_cast<std::size_t>(std::clamp(set.idsref[v], 1, kTableApertures) - 1)] +
                         2.5f * std::log10(std::max(set.refpk[v], 0.0001f));
                }
                aa = s / static_cast<float>(set.nref());
            }
            rmaxsq = run.parm.rrefmax * run.parm.rrefmax * static_cast<float>(run.ni) * static_cast<float>(run.nj);
            delx = dely = 10.0f;
            outln(ff(" max dist sq", rmaxsq));
        }
        // Two sectors per axis are gridded as three or more.
        if (npsfsec >= 2) {
            psfgridp(npsfsec, view, grid);
            rmaxsq = run.parm.rrefmax * run.parm.rrefmax * static_cast<float>(run.ni) * static_cast<float>(run.nj);
            outln(ff(" max dist sq", rmaxsq));
        }
    }

    // The reference curve at object n; false when there is none.
    bool curve_at(int n, RefResult& r) const {
        r = RefResult{};
        if (!any_star()) return false;  // the curve builders never get an empty set
        const float x = t.reali[u(n)], y = t.realj[u(n)];
        if (npsfsec == 1) {
            const RefCurve& c = grid.sec[SectorCurves::at(1, 1)];
            if (c.nref() == 0) return false;
            r.refstt = c.refst;
            r.idsreft = c.idsref;
        } else if (npsfsec > 1) {
            refstcur(x, y, grid, r, npsfsec, delx, dely, rmaxsq);
        } else {
            if (set.nref() == 0) return false;
            if (run.parm.nvpsf == 1)
                refstcurv1(x, y, set, r, delx, dely, rmaxsq);
            else
                refstcurv(x, y, set, r, delx, dely, rmaxsq, std::clamp(run.parm.nvpsf, 1, 4));
        }
        return r.idsreft > 0;
    }

    void line(int n) const {
        if (!run.caller.lines && !opt.sinc_lines) return;
        const std::size_t v = u(n);
        const std::string num = opt.sinc_lines ? fmt::I(n, 4) : fmt::I(n, 5);
        const std::string mag = opt.sinc_lines ? "  mag:" : " mag:";
        outln(" #" + num + "@" + fmt::Fscreen(t.reali[v], 7, 1) + fmt::Fscreen(t.realj[v], 7, 1) + mag + fmt::Fscreen(t.exmag[v], 6, 2) + "  apert.:" +
              fmt::Iscreen(t.ids[v], 2) + "  C2:" + fmt::Fscreen(t.sumdel[v], 7, 3) + "   Cl:" + fmt::Iscreen(t.icls[v], 2));
    }

    // Classifies object n with its curve r; exmag is formed first unless
    // only the classes are asked for.
    void classify(int n, const RefResult& r, bool extrapolate) {
        const std::size_t v = u(n);
        const int ids = t.ids[v];
        if (extrapolate) magext(ids, r.idsreft, t.exmag[v], isomag(n), r.refstt);
        const std::array<float, 3> clpc{run.parm.clpc(1), run.parm.clpc(2), run.parm.clpc(3)};
        classif(run.nap, t.pk[v], curve(n), t.exmag[v], ids, r.refstt, r.idsreft, aa, t.sky[v], sat * run.parm.raduclas,
                std::clamp(run.parm.isdap, 1, 2), clpc, t.iclp[v], t.delmag[v], clsct, t.icls[v], t.sumdel[v],
                first_wide_aperture(apert.iapmin, run.parm.ideld));
    }

    void classify_all() {
        if (!any_star())
            outln("  +++ no reference star: isolation magnitudes kept as extrapolated, no classes +++");
        for (int n = 1; n <= t.nob; ++n) {
            if (unmeasured(n)) {
                set_unmeasured(n);
                line(n);
                continue;
            }
            if (!opt.classify_outside && outside(n)) {
                set_outside(n);
                continue;
            }
            RefResult r;
            if (curve_at(n, r))
                classify(n, r, true);
            else
                set_uncurved(n);
            line(n);
            if (t.exmag[u(n)] < run.parm.bgmag && t.icls[u(n)] == 1) ibright = 1;
        }
    }

    // Classes again with new limits; the extrapolated magnitudes stay.
    void reclassify() {
        ibright = 0;
        for (int n = 1; n <= t.nob; ++n) {
            if (unmeasured(n) || (!opt.classify_outside && outside(n))) continue;
            RefResult r;
            if (curve_at(n, r)) classify(n, r, false);
            line(n);
            if (t.exmag[u(n)] < run.parm.bgmag && t.icls[u(n)] == 1) ibright = 1;
        }
    }

    void build_irefv() {
        irefv.clear();
        if (sectors()) {
            for (int l = 1; l <= npsfsec; ++l)
                for (int m = 1; m <= npsfsec; ++m)
                    for (const int s : grid.sec[SectorCurves::at(m, l)].iref) irefv.push_back(s);
        } else {
            irefv = set.iref;
        }
    }

    // The automatic C2 criterion: a straight line from the faintest
    // saturated object near the star limit (or the brightest star) to
    // about the faintest reference star lifts undecided objects above it.
    void criterion() {
        float xs1 = -100.0f;
        for (int n = 1; n <= t.nob; ++n)
            if (t.icls[u(n)] == 4 && t.sumdel[u(n)] > -0.5f && t.sumdel[u(n)] < clsct[1]) xs1 = std::max(xs1, t.exmag[u(n)]);
        if (xs1 < -17.0f) {
            xs1 = 100.0f;
            for (int n = 1; n <= t.nob; ++n)
                if (t.icls[u(n)] == 3) xs1 = std::min(xs1, t.exmag[u(n)]);
        }
        float xs2 = -100.0f;
        for (const int s : irefv) xs2 = std::max(xs2, t.exmag[u(s)]);
        xs2 = std::min(xs1 + 4.0f, xs2 + 0.5f);
        xs2 = std::max(xs2, run.parm.sseqmag);
        const float y1 = clsct[0] - 0.03f, y2 = clsct[1] - 0.03f;
        float slope = 0.0f, c = y2;
        int count = 0;
        // Two equal magnitudes give no line; nothing is lifted then.
        if (xs2 != xs1) {
            slope = (y2 - y1) / (xs2 - xs1);
            c = y2 - slope * xs2;
            for (int n = 1; n <= t.nob; ++n) {
                const std::size_t v = u(n);
                if (t.icls[v] == 2 && t.sumdel[v] > slope * t.exmag[v] + c && t.exmag[v] < xs2) {
                    t.icls[v] = 3;
                    ++count;
                }
            }
        }
        outln(ff("  ... ", count, " class 2 obj reclassifed as 3"));
        outln(ff("  crit eqn: xs1,y1,xs2,y2,slope,c"));
        outln(ff(xs1, y1, xs2, y2, slope, c));
    }

    void plot(const std::string& device) const {
        const auto n = static_cast<std::size_t>(t.nob);
        pgltc2(t.exmag.first(n), t.sumdel.first(n), t.skyerr.first(n), t.nob, irefv, static_cast<int>(irefv.size()), clsct, t.icls.first(n),
               run.name, device, run.nsct);
    }

    // The new class limits; false at an end of input.
    bool ask_limits() {
        for (;;) {
            outln("   C2 default values:" + fmt::Fscreen(clsct[2], 7, 3) + fmt::Fscreen(clsct[1], 7, 3) + fmt::Fscreen(clsct[0], 7, 3) + " for division of class" +
                  " 0,3,2,1");
            out("   Enter 3 (temporary) values: ");
            float c3 = clsct[2], c2 = clsct[1], c1 = clsct[0];
            const int st = readr4(3, c3, c2, c1);
            if (st == kRead4Eof) return false;
            if (st == kRead4Error) continue;
            // The limits are written into the photometry file's header.
            if (st == kRead4Done && !triple_in_range("clsc", c1, c2, c3)) continue;
            if (st == kRead4Done) clsct = {c1, c2, c3};
            return true;
        }
    }

    enum class After { end, restart };

    // The plot and, for "xovh", the dialogue.
    After dialogue(int ipart) {
        for (;;) {
            build_irefv();
            if (opt.plot_only || ipart != 0 || !asks()) {
                plot(plotdev.hplot);
                return After::end;
            }
            std::string a;
            if (askstr("  Do you want PLOT of classifier vs mag? y=dflt/n/p: ", 1, a) != kReadDone) {
                eof_line(kEofDialogue);
                return After::end;
            }
            if (a[0] == 'p') {
                plot(plotdev.hplot);
                return After::end;
            }
            if (a[0] != 'n') plot(plotdev.splot);
            for (;;) {
                if (askstr("  Do you want to change ref. star (s) or class criteria (c)? (n(o)/s/c): ", 1, a) != kReadDone) {
                    eof_line(kEofDialogue);
                    return After::end;
                }
                if (a[0] == 'n' || a[0] == ' ') return After::end;
                if (a[0] == 's') return After::restart;
                if (a[0] == 'c') break;
                // Any other answer asks again: three in a row end the
                // dialogue (the script's next lines are not read as answers).
                answer_refused();
            }
            if (!ask_limits()) {
                eof_line(kEofDialogue);
                return After::end;
            }
            reclassify();
        }
    }
};

}  // namespace

ClassOutcome classstage(const ClassTables& t, const ClassRun& run, int& ipart, const ClassOptions& opt) {
    ClassOutcome res;
    Stage s(t, run, opt);
    if (!s.tables_fit()) {
        outln(" *** per-object tables shorter than the list ***");
        res.end = true;
        return res;
    }
    s.sat = phot_saturation(s.view, run.nfr, run.parm.adusat, run.caller.saturation);
    RefRules rules;
    rules.sat = s.sat;
    rules.iexap = std::min(run.iexap1, run.nap - 1);
    rules.iapmin = apert.iapmin;
    rules.ideld = run.parm.ideld;
    rules.ise = std::clamp(run.parm.ise, 1, run.nap);
    if (run.pics != nullptr) judge_frame(rules, *run.pics, run.nfr, run.ni, run.nj, run.mask_frame);
    s.judge = std::make_unique<RefJudge>(s.view, rules);
    s.npsfsec = run.parm.npsfsec;
    if (s.npsfsec > kMaxSectorAxis) {
        outln(ff("  +++ npsfsec", s.npsfsec, "taken as", kMaxSectorAxis, "+++"));
        s.npsfsec = kMaxSectorAxis;
    }
    s.naa = s.sectors() ? s.npsfsec / 2 + 1 : 1;
    s.iexapf = run.iexap1;
    // The working limits hold for the rest of the run, a new choice of
    // reference stars included.
    s.clsct = {run.parm.clsc(1), run.parm.clsc(2), run.parm.clsc(3)};
    // Objects outside the picture are set aside before the reference
    // stars are chosen, so that none of them can be taken as one.
    if (!opt.classify_outside)
        for (int n = 1; n <= t.nob; ++n)
            if (s.outside(n)) s.set_outside(n);

    for (;;) {
        if (s.sectors()) {
            if (!s.choose_sectors(ipart)) {
                res.end = true;
                return res;
            }
        } else if (!s.choose_set()) {
            res.end = true;
            return res;
        }
        s.zero_point();
        s.classify_all();
        if (run.parm.npsfsec == -1) {
            s.build_irefv();
            s.criterion();
        }
        if (s.dialogue(ipart) == Stage::After::end) break;
    }
    if (command_ended()) {
        res.end = true;
        return res;
    }

    res.clsct = s.clsct;
    res.fwhm = s.fwhm;
    res.aa = s.aa;
    res.ibright = s.ibright;
    if (s.sectors()) {
        if (s.hm > 0) {
            const std::vector<int>& st = s.grid.sec[SectorCurves::at(s.hm, s.hl)].iref;
            res.refs.assign(st.rbegin(), st.rend());
        }
        if (s.npsfsec > 1)
            for (int l = 1; l <= s.npsfsec; ++l)
                for (int m = 1; m <= s.npsfsec; ++m)
                    res.sectors.push_back({m, l, s.see[SectorCurves::at(m, l)], s.grid.sec[SectorCurves::at(m, l)].iref});
    } else {
        for (const int r : s.order) res.refs.push_back(s.set.iref[static_cast<std::size_t>(r)]);
    }
    return res;
}

}  // namespace xov

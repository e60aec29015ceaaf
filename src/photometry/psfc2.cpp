// The concentration test of reference-star candidates: each candidate is
// measured with the partial-pixel engine against the other candidates as
// neighbours, every candidate shaped as the stars (refjudge.h) serves as a
// reference for all, and those whose growth curve is fuzzier than a star's
// (C2 below the threshold), cannot be compared (C2 above 50) or that are
// not shaped as the stars (a cosmic-ray hit, a column segment, a galaxy) are
// removed, pass after pass, until a pass removes nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/plothooks.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/regionsky.h"
#include "numeric/stripsky.h"
#include "objects/centroid.h"
#include "objects/liststore.h"
#include "objects/recenter.h"
#include "photometry/autoref.h"
#include "photometry/diamrange.h"
#include "photometry/growthcurve.h"
#include "photometry/localsky.h"
#include "photometry/neighbours.h"
#include "photometry/partialpix.h"
#include "photometry/photsat.h"
#include "photometry/refcurves.h"
#include "photometry/refjudge.h"

namespace xov {

namespace {

constexpr int kRingPixels = 50'000;
constexpr int kMaskSideMax = 250;
constexpr float kFuzzyMax = 50.0f;

// The largest diameter offered: the caller's aperture limit at first, then
// the last answer.
int dmax_last = 0;

// The aperture series of one pass.
struct Series {
    int nap = 0;
    std::vector<int> diam;  // diam[k - 1] = iap1(k)
    int last = 0;           // largest diameter
    int isky = 0;           // sky diameter
    int inner = 0;          // aperture number of the ring's inner edge
    apert_t tab;            // the pass's aperture tables
    apert_t smaller;        // the same with the sky aperture of the largest diameter (the smaller ring)
};

// What one pass knows of each candidate (element k - 1 for candidate k).
struct Pass {
    int n = 0;
    std::vector<float> preali, prealj, prmag;  // the centroid of the first step
    std::vector<float> reali, realj, sky, zsig, pk, sn, exmag, delmag, sumdel;
    std::vector<float> mags;  // mags[(k - 1) 30 + a - 1]
    std::vector<int> ids, iclp, icls;
    std::vector<char> outside;
    void size(int nn) {
        n = nn;
        const auto u = static_cast<std::size_t>(nn);
        for (auto* v : {&preali, &prealj, &prmag, &reali, &realj, &sky, &zsig, &pk, &sn, &exmag, &delmag, &sumdel}) v->assign(u, 0.0f);
        mags.assign(u * kTableApertures, kNoMag);
        for (auto* v : {&ids, &iclp, &icls}) v->assign(u, 0);
        outside.assign(u, 0);
    }
    std::span<float> curve(int k) { return std::span<float>(mags).subspan(static_cast<std::size_t>(k - 1) * kTableApertures, kTableApertures); }
};

// The largest diameter: given, the caller's aperture limit when it asks
// nothing, or asked.  False at an end of input, and, asking nothing, when
// that limit does not fit.
bool largest_diameter(int iapmaxt, const PhotCaller& c, int iapis, int& dmax) {
    const int iapmin = apert.iapmin;
    bool ask = iapmaxt == 0 && c.ask;
    dmax = iapmaxt;
    if (iapmaxt == 0) {
        const std::string l = ff(" itqspipe ", c.code(), " iapmaxt ", iapmaxt, " iapmaxpipe ", c.aperture_limit);
        if (!c.ask) {
            outln(ff(" II  itqspipe ", c.code(), " iapmaxt ", iapmaxt, " iapmaxpipe ", c.aperture_limit));
            dmax = c.aperture_limit;
        } else {
            outln(l);
        }
    }
    if (dmax_last == 0) dmax_last = c.aperture_limit;
    if (c.ask) {
        const DiamRange range = diam_range(3, apert.maxap);
        if (no_diameter_fits(range)) return false;
        dmax_last = range.offer(dmax_last);
    }
    for (;;) {
        if (ask) {
            outln(" Initial obj diameter:" + fmt::Iscreen(iapmin, 2) + ", Max sky diam=(max obj dia" + "m)+" + fmt::Iscreen(iapis, 2));
            out("  Enter MAX obj DIAMETER in integer pixels [" + fmt::Iscreen(dmax_last, 3) + "]: ");
            int v = dmax_last;
            const int st = read1i(v);
            if (st == kReadEof) return false;
            if (st == kReadError) continue;
            dmax = v;
        }
        const bool asked = ask;
        ask = true;
        // A ring wider than the aperture table leaves room for is narrowed
        // (build_series): only a diameter that leaves no ring is too large.
        const bool large = !diam_range(3, apert.maxap).holds(dmax);
        if (dmax > iapmin && !large) {
            if (asked) dmax_last = dmax;
            return true;
        }
        if (dmax > iapmin) outln("  **** Diameter too large ******");
        // A caller that asks nothing (the pipeline): a diameter of its own
        // that does not fit ends the choice, as it ends the photometry.
        if (!c.ask) return false;
    }
}

// Builds the aperture series, the sky aperture and the ring's inner edge
// into the pass's tables (from the tables in force), and the tables of the
// smaller ring; the series is left set in `apert` for the commands after.
bool build_series(int dmax, int ideld, int iapis, Series& s) {
    const int step = std::max(ideld, 1);
    apert_t& a = s.tab;
    a = apert;
    const auto leave = [&](bool ok) {
        apert = a;
        return ok;
    };
    const int iapmin = a.iapmin;
    s.isky = sky_diameter(dmax, 3, a.maxap, iapis);
    s.nap = std::clamp((dmax - iapmin + step) / step, 1, kTableApertures);
    s.diam.assign(static_cast<std::size_t>(s.nap), 0);
    for (int k = 1; k <= s.nap; ++k) {
        const int d = iapmin + (k - 1) * step;
        s.diam[static_cast<std::size_t>(k - 1)] = d;
        a.iap1(k) = d;
        if (aparay_ap(a, k, d, 0) < 0) return leave(false);
    }
    s.last = s.diam.back();
    a.nap = s.nap;
    a.iap1(kMaxApertures) = s.last + 3;
    s.inner = s.nap;
    if (s.isky - s.last > 8) {
        s.inner = kMaxApertures;
        if (aparay_ap(a, kMaxApertures, s.last + 3, 0) < 0) return leave(false);
    }
    a.iap2 = s.isky;
    s.smaller = a;
    aparay_sky(s.smaller, s.last, 0);
    return leave(aparay_sky(a, s.isky, 0) >= 0);
}

// The background of the frame: the caller's (the pipeline's chip
// statistics, when they hold a sky), else the sky of 100 rows, or of whole
// rows for a picture too narrow for those.  False, with a message, when
// the frame has no pixel for a sky.
bool background(int nfr, int nii, const Pics& p, const PhotCaller& c, float& bsky, float& bsig) {
    if (c.chip_sky) {
        bsky = c.chip_sky->sky;
        bsig = c.chip_sky->rms;
        outln(ff("  Back-up sky from imstat: ", bsky, bsig));
        return true;
    }
    const SkyFrom from = globalsky(nfr, 0, 100, 50, nii - 50, bsky, bsig, p);
    if (from == SkyFrom::none) {
        outln("  *** no pixel in frame " + std::to_string(nfr) + " for a back-up sky, PSF checking not done");
        return false;
    }
    if (from == SkyFrom::whole) outln("  ++ no row sky; back-up sky from whole rows");
    outln(ff("  Back-up sky value: ", bsky, bsig));
    return true;
}

// One star of a reference set, taken out and put back.
struct RefEntry {
    GrowthCurve refst{};
    float refpk = 0.0f, psfpx = 0.0f, psfpy = 0.0f;
    int idsref = 0, iref = 0;
};

void set_swap(RefSet& s, std::size_t a, std::size_t b) {
    if (a == b) return;
    std::swap(s.refst[a], s.refst[b]);
    std::swap(s.refpk[a], s.refpk[b]);
    std::swap(s.psfpx[a], s.psfpx[b]);
    std::swap(s.psfpy[a], s.psfpy[b]);
    std::swap(s.idsref[a], s.idsref[b]);
    std::swap(s.iref[a], s.iref[b]);
}

RefEntry set_pop(RefSet& s) {
    RefEntry e{s.refst.back(), s.refpk.back(), s.psfpx.back(), s.psfpy.back(), s.idsref.back(), s.iref.back()};
    s.refst.pop_back();
    s.refpk.pop_back();
    s.psfpx.pop_back();
    s.psfpy.pop_back();
    s.idsref.pop_back();
    s.iref.pop_back();
    return e;
}

void set_push(RefSet& s, const RefEntry& e) {
    s.refst.push_back(e.refst);
    s.refpk.push_back(e.refpk);
    s.psfpx.push_back(e.psfpx);
    s.psfpy.push_back(e.psfpy);
    s.idsref.push_back(e.idsref);
    s.iref.push_back(e.iref);
}

// One row of the deletion table.
void deletion_row(int k, int num, int ii, int jj, int raw, float c2) {
    outln(fmt::Iscreen(k, 3) + fmt::Iscreen(num, 6) + fmt::Iscreen(ii, 6) + fmt::Iscreen(jj, 6) + fmt::Iscreen(raw, 7) + "   " + fmt::Fscreen(c2, 5, 2));
}

void deletion_head() {
    outln();
    outln(" -- The following objs are set for deletion --");
    outln("  N  xov#    I     J    peak     C2");
}

}  // namespace

bool c2_fuzzy(float c2, float thr) { return c2 < thr || c2 > kFuzzyMax; }

int psfc2(int nfr, std::vector<int>& ipsf, std::vector<int>& jpsf, std::vector<int>& npsf, int& nob, int iapmaxt, int ipar,
          const Pics& p, const PhotParm& parm, const PhotCaller& caller) {
    if (nob > kMaxPsfMeasured) {
        outln(ff("  *** # of psfs >", kMaxPsfMeasured, ", rest not used ***"));
        nob = kMaxPsfMeasured;
    }
    nob = std::min({nob, static_cast<int>(ipsf.size()), static_cast<int>(jpsf.size()), static_cast<int>(npsf.size())});
    if (nob <= 0) {
        nob = 0;
        outln("  **** no psf chosen ***");
        return kRefDone;
    }
    int dmax = 0;
    if (!largest_diameter(iapmaxt, caller, parm.iapis, dmax)) return kRefEof;
    for (int k = 1; k <= nob; ++k) {
        const int ii = ipsf[static_cast<std::size_t>(k - 1)], jj = jpsf[static_cast<std::size_t>(k - 1)];
        if (ii < 1 || jj < 1) {
            outln("  +++ warning: invalid position in psf file, # " + fmt::Iscreen(k, 3) + " @" + fmt::Iscreen(ii, 5) + fmt::Iscreen(jj, 5));
            outln("      PSF checking not done +++");
            return kRefDone;
        }
    }
    if (nfr < 1 || nfr > p.kf) return kRefDone;

    const int nii = std::min(pic.nii(nfr), p.nu), njj = std::min(pic.njj(nfr), p.nv);
    const FrameView f{p.frame(nfr), p.nu, p.nv, nii, njj};
    const std::span<const std::int32_t> frame = p.frame(nfr);
    std::vector<float> skaray(kRingPixels);
    std::vector<int> nng;
    NeighbourMask mask;
    std::array<float, kTableApertures> ri{}, pixn{};
    std::array<float, kTableApertures + 1> sp{};
    const std::array<float, 3> clpc{parm.clpc(1), parm.clpc(2), parm.clpc(3)};
    const std::array<float, 3> clsc{parm.clsc(1), parm.clsc(2), parm.clsc(3)};
    const float sat = caller.saturation ? *caller.saturation : phot_saturation(nfr, parm.adusat, true);
    float thr = parm.clsc(2) - 0.015f;
    Pass c;

    for (;;) {
        const int n = nob;
        const auto at = [](int k) { return static_cast<std::size_t>(k - 1); };
        c.size(n);

        // Centres, and how each candidate would move.
        for (int k = 1; k <= n; ++k) {
            c.preali[at(k)] = static_cast<float>(ipsf[at(k)]);
            c.prealj[at(k)] = static_cast<float>(jpsf[at(k)]);
            c.prmag[at(k)] = kNoMag;
        }
        float psky = 0.0f;
        pcentr(apert, centroid_rules(parm), nfr, 0, p, c.preali, c.prealj, c.prmag, psky, ipsf, jpsf, n, 5.0f, 31, 0, 4);
        const RecentreSetup recentre = recentre_setup(parm);
        for (int k = 1; k <= n; ++k) {
            int i0 = ipsf[at(k)], j0 = jpsf[at(k)], id = 0;
            rcentr(k, i0, j0, c.preali[at(k)], c.prealj[at(k)], c.prmag[at(k)], id, caller.lines ? 1 : 0, nfr, recentre, p);
        }

        Series s;
        if (!build_series(dmax, parm.ideld, parm.iapis, s)) return kRefDone;
        const int irmax = s.last;
        const int imask = std::min(irmax, (kMaskSideMax - 1) / 2);
        const int ise = std::clamp(parm.ise, 1, s.nap);
        float bsky = 0.0f, bsig = 0.0f;
        if (!background(nfr, nii, p, caller, bsky, bsig)) return kRefDone;
        const JIndex idx(jpsf, n);

        for (int k = 1; k <= n; ++k) {
            const std::size_t x = at(k);
            const int ii = ipsf[x], jj = jpsf[x];
            c.reali[x] = static_cast<float>(ii);
            c.realj[x] = static_cast<float>(jj);
            if (ii > nii || jj > njj) {
                outln("  +++ obj#" + fmt::Iscreen(k, 4) + " at" + fmt::Iscreen(ii, 4) + fmt::Iscreen(jj, 4) + " outside of image: photometry not done ");
                c.outside[x] = 1;
                c.ids[x] = 1;
                c.sumdel[x] = kNoMag;
                c.exmag[x] = kNoMag;
                continue;
            }
            nneigh(nng, ii, jj, ipsf, jpsf, idx, k, irmax, irmax * irmax);

            // The local sky in the ring; a ring with too few pixels left
            // after clipping is taken again in a smaller ring, and when that
            // fails too the background stands in.
            float sky = bsky, zsig = 0.0f;
            int n3 = 0, ipr = kSkyGood;
            rcsky(s.tab, sky_mix(parm, p), 1, sky, zsig, s.inner, ii, jj, nii, njj, frame, p.nu, p.nv, skaray, kRingPixels, n3, 0, ipr);
            const bool nosky = ipr == kSkyNoPixels;
            if (nosky) {
                sky = bsky;
                zsig = 0.0f;
            } else if (ring_sky_fails(n3, sky, zsig)) {
                const float old = sky;
                int ipr2 = kSkyGood;
                rcsky(s.smaller, sky_mix(parm, p), 1, sky, zsig, std::max(2 * s.nap / 3, 1), ii, jj, nii, njj, frame, p.nu, p.nv, skaray, kRingPixels, n3, 0, ipr2);
                outln(ff("    +++ sky problem: ", old, " recomputed using smaller aperture: ", sky));
                if (ipr2 == kSkyNoPixels || ring_sky_fails(n3, sky, zsig)) {
                    sky = bsky;
                    outln(ff("    +++ still sky problem, use backup: ", sky));
                }
            }

            int maxids = s.nap;
            if (nosky) {
                outln(" ****  photometry not done *****");
                ri.fill(0.0f);
                pixn.fill(0.0f);
                zsig = 0.0f;
            } else {
                makemask(mask, nng, ipsf, jpsf, ii, jj, sky, imask, f, maxids, apert.iapmin, parm);
                photcen(ii, jj, c.reali[x], c.realj[x], sky, mask, 5.0f, f, parm.censtep, parm.itercen, 0, 0.0f, nullptr, parm.iprt == 1);
                xovhot(ri, sp, c.reali[x], c.realj[x], sky, mask, s.nap, s.diam, f, pixn, 0, nullptr, parm.iprt == 1);
            }
            c.sky[x] = sky;
            c.zsig[x] = zsig;
            const int ci = nint(static_cast<double>(c.reali[x])), cj = nint(static_cast<double>(c.realj[x]));
            // A blank centre pixel has no peak.
            const int centre = picture_value(nfr, ci, cj, p);
            c.pk[x] = is_blank(centre) ? 0.0f : static_cast<float>(centre) - sky;
            const float den = std::max(std::sqrt(std::max(pixn[static_cast<std::size_t>(ise - 1)], 0.0f)) * zsig, 1e-5f);
            c.sn[x] = ri[static_cast<std::size_t>(ise - 1)] / den;
            std::span<float> m = c.curve(k);
            for (int a = 1; a <= s.nap; ++a) {
                const float r = ri[static_cast<std::size_t>(a - 1)];
                m[static_cast<std::size_t>(a - 1)] = r > 1e-7f ? -2.5f * std::log10(r) : kNoMag;
            }
            const auto un = static_cast<std::size_t>(s.nap);
            int nstop = 0;
            idsdet(s.nap, m.first(un), std::span<const float>(ri).first(un), std::span<const float>(pixn).first(un), zsig, parm.der1x,
                   parm.derx, nstop, caller.lines);
            c.ids[x] = std::max(std::min(nstop, maxids), 1);
        }

        // A candidate narrower than the stars (a cosmic-ray hit) or wider
        // (a galaxy, a blend) is deleted with the fuzzy ones, the same rule
        // as for every reference star taken without being named; it is no
        // reference for the others meanwhile (a hit's curve would make the
        // stars around it look fuzzy).
        // The shape is judged as for every reference star (refjudge.h):
        // as wide as the stars among the candidates, and on the pixels
        // neither a point nor a line (a segment of a hot column that the
        // candidates' centring pulled an entry onto has a star's light
        // per peak).
        const PhotTable view{n, c.mags, c.pk, c.sky, c.sn, c.reali, c.realj, c.ids, ipsf, jpsf, c.zsig};
        RefRules rules;
        rules.sat = sat;
        rules.iexap = std::min(parm.iexap, s.nap);
        rules.iapmin = apert.iapmin;
        rules.ideld = std::max(parm.ideld, 1);
        rules.ise = std::clamp(parm.ise, 1, s.nap);
        rules.f = f;
        const RefJudge judge(view, rules);
        std::vector<char> unlike(static_cast<std::size_t>(n) + 1, 0);
        for (int k = 1; k <= n; ++k)
            if (c.outside[at(k)] == 0) unlike[static_cast<std::size_t>(k)] = judge.star_shaped(k) ? 0 : 1;

        // Every other candidate on the picture is a reference for all.
        RefSet set;
        std::vector<int> setno(static_cast<std::size_t>(n), -1);
        float aa = 0.0f;
        for (int k = 1; k <= n; ++k) {
            const std::size_t x = at(k);
            if (c.outside[x] != 0 || unlike[static_cast<std::size_t>(k)] != 0) continue;
            setno[x] = set.nref();
            GrowthCurve g;
            g.fill(kNoMag);
            const std::span<float> m = c.curve(k);
            for (int a = 1; a <= c.ids[x]; ++a) g[static_cast<std::size_t>(a - 1)] = m[static_cast<std::size_t>(a - 1)];
            set.refst.push_back(g);
            set.refpk.push_back(c.pk[x]);
            set.idsref.push_back(c.ids[x]);
            set.iref.push_back(k);
            set.psfpx.push_back(c.reali[x]);
            set.psfpy.push_back(c.realj[x]);
            aa += m[static_cast<std::size_t>(c.ids[x] - 1)] + 2.5f * std::log10(std::max(c.pk[x], 1e-4f));
        }
        if (set.nref() > 0) aa /= static_cast<float>(set.nref());
        const int isdap = std::clamp(parm.isdap, 1, 2);
        const float rmaxsq = parm.rrefmax * parm.rrefmax * static_cast<float>(nii) * static_cast<float>(njj);
        constexpr float delx = 10.0f, dely = 10.0f;

        for (int k = 1; k <= n; ++k) {
            const std::size_t x = at(k);
            if (c.outside[x] == 0) {
                const std::span<float> m = c.curve(k);
                c.exmag[x] = m[static_cast<std::size_t>(c.ids[x] - 1)];
                c.sumdel[x] = kNoMag;
                RefResult r;
                // The candidate's own curve is left out of its reference:
                // compared with itself its C2 would be 0 whatever its shape.
                const bool member = setno[x] >= 0;
                const std::size_t q = static_cast<std::size_t>(std::max(setno[x], 0));
                RefEntry own;
                if (member) {
                    set_swap(set, q, static_cast<std::size_t>(set.nref() - 1));
                    own = set_pop(set);
                }
                if (set.nref() > 0) {
                    if (parm.nvpsf == 1)
                        refstcurv1(c.reali[x], c.realj[x], set, r, delx, dely, rmaxsq);
                    else
                        refstcurv(c.reali[x], c.realj[x], set, r, delx, dely, rmaxsq, std::clamp(parm.nvpsf, 1, 4));
                }
                if (member) {
                    set_push(set, own);
                    set_swap(set, q, static_cast<std::size_t>(set.nref() - 1));
                }
                if (r.idsreft > 0) {
                    magext(c.ids[x], r.idsreft, c.exmag[x], m[static_cast<std::size_t>(c.ids[x] - 1)], r.refstt);
                    classif(s.nap, c.pk[x], m.first(static_cast<std::size_t>(s.nap)), c.exmag[x], c.ids[x], r.refstt, r.idsreft, aa, c.sky[x],
                            sat * parm.raduclas, isdap, clpc, c.iclp[x], c.delmag[x], clsc, c.icls[x], c.sumdel[x],
                            first_wide_aperture(apert.iapmin, parm.ideld));
                }
                if (!std::isfinite(c.sumdel[x])) c.sumdel[x] = kNoMag;
                if (!std::isfinite(c.exmag[x])) c.exmag[x] = kNoMag;
            }
            if (caller.lines)
                outln(" #" + fmt::Iscreen(k, 4) + "@" + fmt::Fscreen(c.reali[x], 7, 1) + fmt::Fscreen(c.realj[x], 7, 1) + "  mag:" + fmt::Fscreen(c.exmag[x], 6, 2) +
                      "  apert.:" + fmt::Iscreen(c.ids[x], 2) + "  C2:" + fmt::Fscreen(c.sumdel[x], 7, 3) + "   Cl:" + fmt::Iscreen(c.icls[x], 2));
        }

        if (ipar == 0) {
            std::vector<int> iref(static_cast<std::size_t>(n));
            for (int k = 1; k <= n; ++k) iref[at(k)] = k;
            pgltc2(c.exmag, c.sumdel, c.sn, n, iref, n, clsc, c.icls, fmt::A(" PSFs", 18), plotdev.splot, pic.nsct(nfr));
        }

        // The candidates to delete, and the choice.
        std::vector<int> del;
        bool bytable = true;
        for (;;) {
            del.clear();
            for (int k = 1; k <= n; ++k)
                if (c2_fuzzy(c.sumdel[at(k)], thr) || unlike[static_cast<std::size_t>(k)] != 0) del.push_back(k);
            if (del.empty()) {
                outln(" ... no fuzzy objects in list ...");
                return kRefDone;
            }
            if (caller.lines) {
                deletion_head();
                for (const int k : del)
                    deletion_row(k, npsf[at(k)], ipsf[at(k)], jpsf[at(k)], picture_value(nfr, ipsf[at(k)], jpsf[at(k)], p), c.sumdel[at(k)]);
            }
            if (ipar != 0) break;
            out("  ..Options: y=df=delete /s=set cut /e=exit /");
            out("x=delete entered #s: ");
            std::string ans;
            if (readstr(1, ans) == kReadEof) return kRefDone;
            const char o = ans.empty() ? ' ' : ans[0];
            if (o == ' ' || o == 'y') break;
            if (o == 's') {
                outln(" .. setting new threshold :");
                float v = thr;
                if (!ask1r("  Enter new C2 threshold for deletion [" + fmt::F(thr, 7, 4) + "]: ", v)) return kRefDone;
                thr = v;
                continue;
            }
            if (o == 'x') {
                out("  Enter psf #s (in pc2 plot) to be deleted (MFO): ");
                std::vector<int> nums;
                int nfile = 0;
                mfnum("", 60, nums, 10, nfile, 0);
                std::vector<char> seen(static_cast<std::size_t>(n) + 1, 0);
                del.clear();
                for (int q = 0; q < nfile; ++q) {
                    const int k = nums[static_cast<std::size_t>(q)];
                    if (k < 1 || k > n || seen[static_cast<std::size_t>(k)] != 0) continue;
                    seen[static_cast<std::size_t>(k)] = 1;
                    del.push_back(k);
                }
                std::sort(del.begin(), del.end());
                deletion_head();
                for (const int k : del)
                    deletion_row(k, npsf[at(k)], ipsf[at(k)], jpsf[at(k)], picture_value(nfr, ipsf[at(k)], jpsf[at(k)], p), c.sumdel[at(k)]);
                bytable = false;
                break;
            }
            return kRefDone;
        }

        // Removes the chosen candidates from the three lists.
        std::vector<char> gone(static_cast<std::size_t>(n) + 1, 0);
        for (const int k : del) gone[static_cast<std::size_t>(k)] = 1;
        int kept = 0;
        for (int k = 1; k <= n; ++k) {
            if (gone[static_cast<std::size_t>(k)] != 0) continue;
            ipsf[static_cast<std::size_t>(kept)] = ipsf[at(k)];
            jpsf[static_cast<std::size_t>(kept)] = jpsf[at(k)];
            npsf[static_cast<std::size_t>(kept)] = npsf[at(k)];
            ++kept;
        }
        nob = kept;
        const int ndel = static_cast<int>(del.size());
        outln(ff(bytable ? " ...interation: " : " ..interation: ", ndel, " objects deleted ..."));
        if (ndel == 0 || nob == 0) return kRefDone;
    }
}

}  // namespace xov

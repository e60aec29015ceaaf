// Crowded-field photometry of a position list: the set-up, the first
// measuring pass, the check for objects next to much brighter ones, the
// classification stage, the bright-galaxy pass and the output files.
#include "photometry/crowdphot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/regionsky.h"
#include "numeric/segments.h"
#include "numeric/stripsky.h"
#include "objects/recenter.h"
#include "photometry/astromfile.h"
#include "photometry/blanklight.h"
#include "photometry/classstage.h"
#include "photometry/crowdsteps.h"
#include "photometry/diamrange.h"
#include "photometry/gappix.h"
#include "photometry/maskedentries.h"
#include "photometry/growthcurve.h"
#include "photometry/neighbours.h"
#include "photometry/partialpix.h"
#include "photometry/phmfile.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

constexpr int kNumberWidth = 5;  // the object number's columns in the .phm file

std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }

CrowdTables& tables() {
    static CrowdTables t;
    return t;
}

// The bright-galaxy pass: galaxies brighter than bgmag whose growth curve
// did not level off are measured again with a wider series.
void bright_galaxies(CrowdRun& r, const JIndex& idx, int nap, CrowdChanges& changes) {
    CrowdTables& t = r.t;
    outln(ff("  .... Re-doing bright galaxies"));
    const int iapmin = apert.iapmin;
    // The factor of this pass, lowered here when the diameter does not fit;
    // the lowered factor is handed back (the commands keep it for good, the
    // pipeline does not).
    float bgfac = r.parm.bgfac;
    // The wider series' largest diameter: the first pass's times bgfac, odd.
    const auto widened = [&] {
        int d = trunc_int(static_cast<float>(r.iapmax) * bgfac);
        if (d >= iapmin && d % 2 == 0) d -= 1;
        return d;
    };
    // A factor that leaves no series above the smallest aperture (0, a
    // negative factor, one that is not a number) has nothing to measure
    // again with; "set" refuses such factors, a parameter file may still
    // hold one.
    const auto too_small = [&](int d) {
        if (std::isfinite(bgfac) && d >= iapmin) return false;
        outln(ff("  **** BGFAC", bgfac, "gives a diameter below the smallest aperture, bright galaxies not re-done ****"));
        return true;
    };
    // A diameter that leaves the aperture table no room for a ring lowers
    // the factor; a ring too wide for the table is narrowed instead.
    const long long room = diam_range(5, apert.maxap).hi;
    int iapmaxb = std::isfinite(bgfac) ? widened() : 0;
    if (too_small(iapmaxb)) return;
    while (iapmaxb > room) {
        outln(ff("  **** Diameter too large, BGFAC decreased ", " 20% ******"));
        bgfac = (bgfac - 1.0f) * 0.8f + 1.0f;
        changes.bgfac = bgfac;
        const int d = widened();
        if (too_small(d)) return;
        // A factor near 1 shrinks the diameter no more (a first pass's
        // diameter that leaves the wider pass no ring): the largest that
        // leaves one is taken.  (A product beyond the integers stays at
        // their limit until the factor has shrunk enough.)
        const bool stuck = d >= iapmaxb && d < std::numeric_limits<int>::max() - 1;
        iapmaxb = stuck ? static_cast<int>(room) - (room % 2 == 0 ? 1 : 0) : d;
    }
    const int iap2 = sky_diameter(iapmaxb, 5, apert.maxap, r.parm.iapis);
    const int ideldb = (iapmaxb - iapmin) / 30 + 1;
    const int napb = std::min((iapmaxb - iapmin + ideldb) / ideldb, kSeries);
    outln(" Bright galaxy photometry parameters --");
    outln("   # of apt:" + fmt::Iscreen(napb, 3) + "  Max diam (pix):" + fmt::Iscreen(iapmaxb, 3) + "  Delta D:" + fmt::Iscreen(ideldb, 2));
    CrowdSeries b;
    build_series(b, napb, ideldb, 5, iap2, r.quiet() ? 0 : r.parm.iprt);
    const int maxids = kSeries;
    for (int i = 1; i <= r.nob; ++i) {
        const std::size_t x = at(i);
        if (!(t.exmag[x] <= r.parm.bgmag) || t.icls[x] != 1 || t.ids[x] < nap) continue;
        if (std::find(t.nhalo.begin(), t.nhalo.begin() + t.mh, i) != t.nhalo.begin() + t.mh) continue;
        const int ii = r.ijoi[x], jj = r.ijoj[x];
        run_neighbours(r, idx, i, b.irmax);
        t.nnei[x] = static_cast<int>(r.nng.size());
        outln(" Obj#" + fmt::Iscreen(i, 6) + " N_neigh:" + fmt::Iscreen(t.nnei[x], 3));
        float sky = t.sky[x], zsig = t.zsig[x];
        if (!ring_sky(r, b.tab, sky_mix(r.parm, r.p), b.nnap, ii, jj, sky, zsig, r.quiet() ? 0 : r.parm.iprt)) {
            outln(" ****  2nd round photometry not done *****");
            continue;
        }
        t.sky[x] = sky;
        t.zsig[x] = zsig;
        int mx = maxids;
        const CleanView& cv = clean_view(r, b.irmax, ii, jj, sky, zsig);
        makemask(r.mask, r.nng, r.ijoi, r.ijoj, ii, jj, sky, b.irmax, r.f, mx, iapmin, r.parm, 0, cv.parted);
        parted_discs(r, cv, b.irmax, ii, jj, sky);
        for (const auto& [dl, dm] : cv.dominated) r.mask.add(dl, dm);
        std::array<float, kSeries> ri{}, pixn{}, rmagbr{};
        std::span<float> prof = std::span<float>(t.sp).subspan(x * kProfileValues, kProfileValues);
        std::fill(prof.begin(), prof.end(), 0.0f);
        int nblank = 0;
        xovhot_blanks(ri, prof.first(static_cast<std::size_t>(napb) + 1), t.reali[x] - static_cast<float>(cv.di), t.realj[x] - static_cast<float>(cv.dj), sky,
                      r.mask, napb, b.diam, cv.view, pixn, 0, &nblank, {}, r.parm.iprt == 1);
        magnitudes(ri, rmagbr, napb);
        int nstop = 0;
        idsdet(napb, std::span<const float>(rmagbr).first(static_cast<std::size_t>(napb)), std::span<const float>(ri).first(static_cast<std::size_t>(napb)),
               std::span<const float>(pixn).first(static_cast<std::size_t>(napb)), zsig, r.parm.der1x, r.parm.derx, nstop, !r.quiet());
        const int idst = std::max(std::min(maxids, nstop), 1);
        LineMarks marks = t.marks(x);
        marks.blank = nblank > 0;
        centroid_lines(false, t.reali[x], t.realj[x], ri[at(idst)], rmagbr[at(idst)], t.skyerr[x], t.pk[x], rmagbr, napb, !r.quiet(), marks);
        if (rmagbr[at(idst)] < t.exmag[x]) {
            t.exmag[x] = rmagbr[at(idst)];
            t.idbr[x] = idst;
            t.rad[x] = static_cast<float>(b.tab.iap1(idst));
            // The magnitude of this pass stands in the file: so does its mark.
            if (nblank > 0) t.blank[x] = 1;
        }
    }
}

// The backup sky of the picture from the row sky over its middle.  A
// picture too narrow for that (rows of 199 pixels or fewer between the
// margins), or whose rows were all rejected, takes the sky of whole rows
// spread over the picture instead.  False, with a message, when the frame
// holds no picture at all.
bool computed_backup(CrowdRun& r) {
    const SkyFrom from = globalsky(r.nfr, 0, 100, 50, r.ni - 40, r.bsky, r.bsig, r.p);
    if (from != SkyFrom::rows) outln("  ++ no row sky; back-up sky from whole rows");
    if (from == SkyFrom::none) {
        outln("  *** no pixel in frame " + std::to_string(r.nfr) + " for a back-up sky, photometry not done");
        return false;
    }
    outln(ff("  Computed Back-up sky value: ", r.bsky, r.bsig));
    return true;
}

// The .phm file; false when it cannot be opened.
bool write_phm(const CrowdRun& r, const std::string& name, const std::string& comment, const ClassOutcome& c, const CrowdSeries& s) {
    OutFile out;
    if (opennew(out, kOpennewMoveAside, static_cast<int>(name.size()), name) != 0) return false;
    PhmHeader h;
    std::vector<PhmObject> objs;
    phm_records(r, comment, c, s, h, objs);
    write_xovh(out, h, objs, r.parm.icflag);
    return out.close();
}

}  // namespace

void CrowdTables::resize(int n) {
    nob = n;
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    for (auto* v : {&ids, &iclp, &icls, &nnei, &idbr}) v->assign(m, 0);
    for (auto* v : {&pk, &reali, &realj, &sky, &zsig, &skyerr, &rad}) v->assign(m, 0.0f);
    for (auto* v : {&delmag, &exmag, &sumdel}) v->assign(m, kNoMag);
    rmag.assign(m * kSeries, kNoMag);
    sp.assign(m * kProfileValues, 0.0f);
    nhalo.assign(m, 0);
    mh = 0;
    unmeasured.assign(m, 0);
    blank.assign(m, 0);
    blend.assign(m, 0);
    nocentre.assign(m, 0);
}

void CrowdTables::clear_measurement(std::size_t x) {
    std::fill_n(rmag.begin() + static_cast<std::ptrdiff_t>(x * kSeries), kSeries, kNoMag);
    std::fill_n(sp.begin() + static_cast<std::ptrdiff_t>(x * kProfileValues), kProfileValues, 0.0f);
    pk[x] = 0.0f;
    skyerr[x] = 0.0f;
    rad[x] = 0.0f;
    ids[x] = 0;
    idbr[x] = 0;
    nnei[x] = 0;
    blend[x] = 0;
    nocentre[x] = 0;
}

const CrowdTables& crowdtables() { return tables(); }

namespace {

// The centres of the objects listed outside the picture moved to the
// nearest pixel on it.
void keep_on_chip(CrowdRun& r) {
    CrowdTables& t = r.t;
    const float ni = static_cast<float>(std::max(r.ni, 1)), nj = static_cast<float>(std::max(r.nj, 1));
    for (int n = 1; n <= std::min(r.nob, t.nob); ++n) {
        const std::size_t x = static_cast<std::size_t>(n - 1);
        const int ii = r.ijoi[x], jj = r.ijoj[x];
        if (ii >= 1 && ii <= r.ni && jj >= 1 && jj <= r.nj) continue;
        t.reali[x] = std::clamp(t.reali[x], 1.0f, ni);
        t.realj[x] = std::clamp(t.realj[x], 1.0f, nj);
    }
}

}  // namespace

bool crowdphot(CrowdSetup s, int ipart, const Pics& p, CrowdChanges* changes) {
    CrowdChanges unkept;
    CrowdChanges& changed = changes != nullptr ? *changes : unkept;
    changed = CrowdChanges{};
    const int nfr = s.nfr;
    if (!list_ok(nfr, s.checked ? 0 : kNumberWidth)) return false;
    if (s.recentre) {
        const HeldPlaces held = s.pixels_without_data ? held_places(nfr, p) : HeldPlaces{};
        recentre(nfr, s.recentring ? *s.recentring : recentre_setup(s.parm), p);
        put_back(nfr, held);
    }
    const int nob = objcat.nob(nfr);
    const int iapmin = apert.iapmin;
    if (s.iapmax <= iapmin) return false;
    if (!diam_range(3, apert.maxap).holds(s.iapmax)) {
        outln(ff("  **** Diameter too large ******"));
        return false;
    }

    CrowdTables& t = tables();
    CrowdRun r(p, t, s.parm);
    r.bind(nfr, nob);
    r.iapmax = s.iapmax;
    r.mask_frame = s.mask_frame;
    r.caller = s.caller;
    r.reference_file = s.reference_file;
    r.blank_free = s.pixels_without_data;

    outln();
    outln(ff("  --- Photometry starts ... "));
    CrowdSeries first;
    const int ideld = std::max(r.parm.ideld, 1);
    build_series(first, std::min((s.iapmax - iapmin + ideld) / ideld, kSeries), ideld, 3, sky_diameter(s.iapmax, 3, apert.maxap, r.parm.iapis),
                 r.quiet() ? 0 : r.parm.iprt);
    const int nap = first.nap;
    apert.nap = nap;
    const int iexap1 = std::min(r.parm.iexap, nap);

    // The backup sky: the one given (the pipeline's chip statistics, when
    // they hold a sky), else computed from the picture.
    if (s.caller.chip_sky) {
        r.bsky = s.caller.chip_sky->sky;
        r.bsig = s.caller.chip_sky->rms;
        outln(ff(" Back-up sky value from imagestats: ", r.bsky, r.bsig));
    } else if (!computed_backup(r)) {
        return false;
    }
    const std::array<float, kSeries> dlograd = dlograd_of(nap, ideld);
    // The run works with nvpsf at most kMaxNvpsf (the commands keep that
    // for good).
    r.parm.nvpsf = std::min(r.parm.nvpsf, kMaxNvpsf);
    changed.nvpsf_capped = true;

    t.resize(nob);
    mark_nodata(r);
    const JIndex idx(r.ijoj, nob);
    const std::span<const float> dl = std::span<const float>(dlograd).first(static_cast<std::size_t>(std::max(nap - 1, 0)));
    measure_all(r, first, idx, dl, r.quiet() ? 0 : r.parm.iprt);
    mark_merged(r, first, idx, dl, r.quiet() ? 0 : r.parm.iprt);
    if (s.pixels_without_data) unmeasure_masked(r, first);
    unmeasure_columns(r);

    bright_neighbours(r, idx, first.irmax, 5);

    const std::string phmfile = s.fnout == "n" ? std::string("n") : s.fnout + (pic.nsct(nfr) > 0 ? "." + std::to_string(pic.nsct(nfr) % 10) : "");
    int mode = ipart;
    const ClassOutcome c = classify_run(r, nap, iexap1, s.ipsfextend, phmfile, mode, ClassOptions{});
    if (c.end) return false;

    if (c.ibright == 1) {
        bright_galaxies(r, idx, nap, changed);
    }

    if (s.fnout == "n" || command_ended()) return false;
    // On a pipeline chip, an object listed outside it (a filter shifted
    // against the one the list was found on) keeps its number, unmeasured,
    // at the nearest pixel of the chip: the files written hold no place
    // outside their chip.
    if (s.pixels_without_data) keep_on_chip(r);
    std::string comment = s.comment;
    if (trimr(comment) == "c") comment = objcat.pcomment(nfr);
    if (!write_phm(r, phmfile, comment, c, first)) return false;
    const int astrom = s.astrom ? *s.astrom : s.parm.iastrom;
    if (wcspar.iwcs == 1 && astrom >= 0) astromout(nfr, r.nob, t.reali, t.realj, phmfile, astrom);
    if (ipart == kAppg) {
        // The gap-pixel file counts over the first-pass series.
        for (int k = 1; k <= nap; ++k) apert.iap1(k) = first.diam[at(k)];
        apert.iap1(31) = apert.iap1(nap) + 3;
        savegappix(nfr, p, phmfile, t.reali, t.realj, t.ids, comment, nap, std::span<const int>(first.diam).first(static_cast<std::size_t>(nap)));
    }
    return true;
}

}  // namespace xov

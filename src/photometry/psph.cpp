// "psph": the measuring pass with its sinc path for bright objects, the
// check for objects next to much brighter ones, the reference stars and
// classes, and the .phm file, with the settings handed in (the questions
// and the settings are psph_cmd.cpp's).
#include "photometry/maskedentries.h"
#include "photometry/psph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/regionsky.h"
#include "numeric/skyratio.h"
#include "photometry/blanklight.h"
#include "photometry/crowdsteps.h"
#include "photometry/interimblanks.h"
#include "photometry/partialpix.h"
#include "photometry/photsat.h"
#include "photometry/sincphot.h"

namespace xov {

namespace {

constexpr int kSkyBuffer = 50'000;
constexpr float kSincRunaway = 1.0f;  // the sinc centring's shift off the centroid's at most, pixels

std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }

CrowdTables& tables() {
    static CrowdTables t;
    return t;
}

// The backup sky of the picture: the median of three ring skies, and a
// third of the sum of their sigmas.
void backup_sky(CrowdRun& r, float& bsky, float& bsig, const PhotParm& parm) {
    std::array<float, 3> s{}, g{};
    const std::array<std::array<int, 2>, 3> at3{{{r.ni / 3, r.nj / 3}, {2 * r.ni / 3, r.nj / 3}, {2 * r.ni / 3, 2 * r.nj / 3}}};
    if (r.skaray.size() < static_cast<std::size_t>(kSkyBuffer)) r.skaray.resize(kSkyBuffer);
    for (std::size_t k = 0; k < 3; ++k) {
        int n3 = 0, ipr = 0;
        rcsky(apert, sky_mix(parm, r.p), 1, s[k], g[k], 1, at3[k][0], at3[k][1], r.ni, r.nj, r.p.frame(r.nfr), r.p.nu, r.p.nv, r.skaray, kSkyBuffer, n3, 0, ipr);
    }
    std::array<float, 3> sorted = s;
    std::sort(sorted.begin(), sorted.end());
    bsky = sorted[1];
    bsig = 0.3333f * (g[0] + g[1] + g[2]);
}

// The copy of the neighbourhood of (iob, job) of the picture the object
// is measured on (its square with the neighbours' light taken away) into
// the interim picture, (iob, job) on its centre; pixels beyond the picture
// take the object's sky.
void copy_interim(const CrowdRun& r, const PsphInterim& w, int iob, int job, float sky) {
    const FrameView& g = r.clean.view;
    const std::int32_t fill = nint(sky);
    const int di = iob - w.nii / 2 - 1 - r.clean.di, dj = job - w.njj / 2 - 1 - r.clean.dj;
    const int ni = std::min(g.ni, g.nu), nj = std::min(g.nj, g.nv);
    const int ma = std::clamp(1 - di, 1, w.nii + 1), mb = std::clamp(ni - di, 0, w.nii);
    for (int n = 1; n <= w.njj; ++n) {
        std::int32_t* out = &r.p.ix(1, n, kInterimFrame);
        const int j = dj + n;
        if (j < 1 || j > nj || ma > mb) {
            std::fill_n(out, w.nii, fill);
            continue;
        }
        const std::int32_t* in = g.ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.nu);
        std::fill(out, out + (ma - 1), fill);
        std::copy(in + (di + ma - 1), in + (di + mb), out + (ma - 1));
        std::fill(out + mb, out + w.nii, fill);
    }
}

}  // namespace

float sinc_peak_limit(float cplx, float adusat, float bsky) { return 0.01f * cplx * (adusat - (bsky - 0.5f * kRatioSky)); }

const CrowdTables& psphtables() { return tables(); }

void psph_run(const PsphJob& job, const Pics& p, const PhotParm& parm) {
    const int nfr = job.nfr;
    const PsphInterim& w = job.w;
    const float cdiam = static_cast<float>(parm.napcen);
    const SincParm sincparm = sinc_parm(parm);
    const int nob = objcat.nob(nfr);
    const int iapmax = job.iapmax, iap2 = job.iap2;

    CrowdTables& t = tables();
    CrowdRun r(p, t, parm);
    r.bind(nfr, nob);
    r.iapmax = iapmax;
    // The interim copy is cut from the square the object is measured on.
    r.clean_half = w.nii / 2 + 2;

    outln(ff("  --- Photometry starts ... "));
    CrowdSeries s;
    const int iapmin = apert.iapmin;
    const int ideld = std::max(parm.ideld, 1);
    build_series(s, std::min((iapmax - iapmin + ideld) / ideld, kSeries), ideld, 3, iap2, parm.iprt, true);
    const int nap = s.nap;
    apert.nap = nap;
    const int iexap1 = std::min(parm.iexap, nap);

    backup_sky(r, r.bsky, r.bsig, parm);
    outln(ff("  Back-up sky value: ", r.bsky, r.bsig));
    const std::array<float, kSeries> dlograd = dlograd_of(nap, ideld);
    SincPath sinc;
    // The room up to the frame's saturation level: its SATURATE card where
    // it has one, else adusat, as everywhere in the photometry (a 12-bit
    // frame with its card measures as with adusat 4095).
    sinc.pkcrit = sinc_peak_limit(parm.cplx, phot_saturation(nfr, parm.adusat) + 0.5f, r.bsky);
    sinc.measure = [&](int i, std::span<float> ri, std::span<float> prof, std::span<float> pixn, int& nblank, std::span<float> upper) {
        nblank = 0;
        const std::size_t x = at(i);
        copy_interim(r, w, nint(t.reali[x]), nint(t.realj[x]), t.sky[x]);
        // Blank pixels stand in from their neighbours for the shift and are
        // blank again after it (interimblanks.h); the object stands at its
        // centroid, moved with the copy.
        const float cx = static_cast<float>(w.ipsff) + t.reali[x] - static_cast<float>(nint(t.reali[x]));
        const float cy = static_cast<float>(w.jpsff) + t.realj[x] - static_cast<float>(nint(t.realj[x]));
        const bool beside_area = wide_blanks_near(p, kInterimFrame, w.nii, w.njj, cx, cy, std::max(0.5f * cdiam + 1.0f, 3.0f));
        std::vector<std::pair<int, int>> holes = fill_interim_blanks(p, kInterimFrame, w.nii, w.njj, t.sky[x], cx, cy);
        // The shift that puts the centroid's centre on the copy's middle.
        const float ox = static_cast<float>(w.ipsff) - cx, oy = static_cast<float>(w.jpsff) - cy;
        float txsh = 0.0f, tysh = 0.0f;
        if (beside_area) {
            // Beside a wider area without data the stand-ins are the
            // object's profile about its centroid (the fit to its valued
            // pixels), and centring on them finds their own errors: the
            // copy is shifted by the centroid's offset.
            txsh = ox;
            tysh = oy;
            psincsh2(kInterimFrame, txsh, tysh, w.ipsff, w.jpsff, kSincBoxHalf, t.sky[x], p, sincparm);
        } else {
            psfcen2(kInterimFrame, w.ipsff, w.jpsff, cdiam, w.irobj, txsh, tysh, t.sky[x], parm.itercen, p, sincparm, centroid_rules(parm));
            // A centring that carried the copy farther than a pixel from the
            // centroid's centre went off the object (onto a brighter
            // neighbour's light, 5 px away): it has failed.  The copy is
            // shifted by the centroid's offset instead, and the object is
            // marked.
            if (std::hypot(txsh - ox, tysh - oy) > kSincRunaway) {
                copy_interim(r, w, nint(t.reali[x]), nint(t.realj[x]), t.sky[x]);
                holes = fill_interim_blanks(p, kInterimFrame, w.nii, w.njj, t.sky[x], cx, cy);
                txsh = ox;
                tysh = oy;
                psincsh2(kInterimFrame, txsh, tysh, w.ipsff, w.jpsff, kSincBoxHalf, t.sky[x], p, sincparm);
                t.nocentre[x] = 1;
            }
        }
        reblank_interim(p, kInterimFrame, w.nii, w.njj, holes, w.ipsff, w.jpsff, kSincBoxHalf, txsh, tysh);
        outln(fmt::Iscreen(i, 5) + "..net sinc shift:" + fmt::Fscreen(txsh, 8, 5) + fmt::Fscreen(tysh, 8, 5));
        if (!aperphot(kInterimFrame, w.ipsff, w.jpsff, ri, prof, w.nii, w.njj, t.sky[x], t.zsig[x], p, parm)) {
            for (int k = 1; k <= nap; ++k) pixn[at(k)] = static_cast<float>(apert.na(k));
            return;
        }
        // The growth curve in the same apertures as every fainter object's,
        // edge pixels counted by their share inside the circle, around the
        // centre pixel of the shifted copy: whole-pixel apertures gather
        // more light in the small apertures than the circles do, and a
        // reference curve from them would make every fainter star look
        // fuzzy (C2 near -0.18, a galaxy's).  The neighbours are masked as
        // for every fainter object (the mask stands at offsets from the
        // pixel nearest the centre, the copy's centre pixel): left to the
        // isolation aperture alone, a neighbour's light went in or stayed
        // out by the noise of the growth curve, and a blank pixel on the
        // neighbour's core let it in.
        const FrameView copy{p.frame(kInterimFrame), p.nu, p.nv, w.nii, w.njj};
        const MirrorView& mv = mirror_masked(copy, r.measured, r.measured_fill, w.ipsff, w.jpsff, static_cast<float>(w.ipsff), static_cast<float>(w.jpsff),
                                             (s.irmax + 1) / 2 + 1, r.gx, r.gy);
        xovhot_blanks(ri, prof, static_cast<float>(w.ipsff - mv.di), static_cast<float>(w.jpsff - mv.dj), t.sky[x], mv.mask, nap, s.diam, mv.view, pixn, 0,
                      &nblank, upper, parm.iprt == 1);
    };
    r.sinc = &sinc;

    t.resize(nob);
    mark_nodata(r);
    const JIndex idx(r.ijoj, nob);
    const std::span<const float> dl = std::span<const float>(dlograd).first(static_cast<std::size_t>(std::max(nap - 1, 0)));
    const int iw = parm.iskysec == 0 ? 1 : parm.iprt;
    for (int i = 1; i <= nob; ++i) measure_object(r, s, idx, dl, i, iw);
    mark_merged(r, s, idx, dl, iw);
    unmeasure_columns(r);

    bright_neighbours(r, idx, s.irmax, 4);

    int mode = job.mode;
    const ClassOutcome c = classify_run(r, nap, iexap1, 0, job.phmfile, mode, ClassOptions::sinc());
    if (c.end || job.phmfile == "n") return;

    const std::string comment = trimr(job.comment) == "c" ? objcat.pcomment(nfr) : job.comment;
    OutFile out;
    if (opennew(out, kOpennewMoveAside, static_cast<int>(job.phmfile.size()), job.phmfile) != 0) return;
    PhmHeader h;
    std::vector<PhmObject> objs;
    phm_records(r, comment, c, s, h, objs);
    h.iexap = iexap1;
    write_psph(out, h, objs);
}

}  // namespace xov

// "psph": the set-up, the measuring pass with its sinc path for bright
// objects, the check for objects next to much brighter ones, the reference
// stars and classes, and the .phm file.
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
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/regionsky.h"
#include "numeric/sinckernel.h"
#include "numeric/skyratio.h"
#include "objects/recenter_cmd.h"
#include "photometry/blanklight.h"
#include "photometry/crowdsteps.h"
#include "photometry/diamrange.h"
#include "photometry/interimblanks.h"
#include "photometry/partialpix.h"
#include "photometry/photsat.h"
#include "photometry/sincphot.h"
#include "photometry/sinc_cmd.h"

namespace xov {

namespace {

constexpr int kNumberWidth = 4;  // the object number's columns in the .phm file
constexpr int kGivenName = 18;  // characters of a name given on the command line
constexpr int kNameLen = 11;    // characters of a name before its extension
constexpr int kSkyBuffer = 50'000;
constexpr float kSincRunaway = 1.0f;  // the sinc centring's shift off the centroid's at most, pixels

std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }

CrowdTables& tables() {
    static CrowdTables t;
    return t;
}

std::string& last_name() {
    static std::string n = blanks(kGivenName);
    return n;
}

// The interim picture: its size and centre pixel.
struct Interim {
    int nii = 0, njj = 0, ipsff = 0, jpsff = 0, irobj = 0;
};

// The backup sky of the picture: the median of three ring skies, and a
// third of the sum of their sigmas.
void backup_sky(CrowdRun& r, float& bsky, float& bsig) {
    std::array<float, 3> s{}, g{};
    const std::array<std::array<int, 2>, 3> at3{{{r.ni / 3, r.nj / 3}, {2 * r.ni / 3, r.nj / 3}, {2 * r.ni / 3, 2 * r.nj / 3}}};
    if (r.skaray.size() < static_cast<std::size_t>(kSkyBuffer)) r.skaray.resize(kSkyBuffer);
    for (std::size_t k = 0; k < 3; ++k) {
        int n3 = 0, ipr = 0;
        rcsky(apert, sky_mix(xovarm, r.p), 1, s[k], g[k], 1, at3[k][0], at3[k][1], r.ni, r.nj, r.p.frame(r.nfr), r.p.nu, r.p.nv, r.skaray, kSkyBuffer, n3, 0, ipr);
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
void copy_interim(const CrowdRun& r, const Interim& w, int iob, int job, float sky) {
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

// The photometry of file name "n" is not written; otherwise the name with
// the section digit of a section's picture.
std::string file_with_section(const std::string& fnout, int nfr) {
    if (fnout == "n") return fnout;
    return fnout + (pic.nsct(nfr) > 0 ? "." + std::to_string(pic.nsct(nfr) % 10) : "");
}

}  // namespace

float sinc_peak_limit(float cplx, float adusat, float bsky) { return 0.01f * cplx * (adusat - (bsky - 0.5f * kRatioSky)); }

const CrowdTables& psphtables() { return tables(); }

bool sapdri(std::array<int, 4> nfra, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p, int first_diameter) {
    const float cdiam = static_cast<float>(xovarm.napcen);
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!list_number_ok(nfr)) return true;
    if (!frame_loaded(nfr)) return true;
    // Frame 2 receives the interim copies: its own list would be measured
    // on a picture that the copies overwrite.
    if (nfr == kInterimFrame) {
        outln(" *** psph measures the list of frame 1: frame 2 holds the interim sinc-shifted picture ***");
        return true;
    }
    // The I pass of each shift goes to the scratch frame, which must not be
    // the interim frame itself.
    if (p.kf <= kInterimFrame) {
        outln(" *** psph needs at least 3 frames: frame 2 holds the interim picture ***");
        return true;
    }
    if (!sincparm_ok(sinc_settings())) return true;
    pic.nfl(6, kInterimFrame) = 1;
    outln("  -- interim sinc-shifted picture to be stored in" + fmt::Iscreen(kInterimFrame, 2) + ", size" + fmt::Iscreen(2 * xovarm.isincf + 1, 4) + " x" +
          fmt::Iscreen(2 * xovarm.isincf + 1, 4));
    if (!list_ok(nfr, kNumberWidth)) return true;

    std::string fnout;
    std::string_view given = strf.substr(0, std::min<std::size_t>(strf.size(), kGivenName));
    for (;;) {
        const int st = readfn(last_name(), given, fnout, "phm", 'o', kNameLen);
        if (st == kFnEof) return true;
        if (st == kFnDone) break;
        given = {};
    }
    std::string comment;
    if (fnout != "n" && !ask_comment(tcomment, comment)) return true;
    const std::string phmfile = file_with_section(fnout, nfr);
    int arg = fnout == "n" ? nfra[2] : nfra[3];
    int iapmax = 0, ipsfextend = 0;
    if (!ask_diameter(arg, false, iapmax, ipsfextend, first_diameter)) return true;
    std::string a;
    if (askstr("  Do you want automatic iterative re-centroding [y=dflt/n]: ", 1, a) != 0) return true;
    if (a.empty() || a[0] != 'n') ccenter(nfr, 0, p);
    const int nob = objcat.nob(nfr);
    const int iap2 = sky_diameter(iapmax, 3, apert.maxap);

    // The interim picture, and its backup block beyond it.
    Interim w;
    w.nii = w.njj = std::max(2 * xovarm.isincf + 1, iap2 + 2);
    w.ipsff = w.nii / 2 + 1;
    w.jpsff = w.njj / 2 + 1;
    w.irobj = iap2;
    if (2 * w.nii > p.nu || 2 * w.njj > p.nv) {
        outln(" *** interim picture" + fmt::Iscreen(w.nii, 5) + " x" + fmt::Iscreen(w.njj, 5) + " and its backup do not fit in frame" + fmt::Iscreen(kInterimFrame, 2) +
              ": photometry not done ***");
        return true;
    }
    frame_from(kInterimFrame, nfr);
    pic.nii(kInterimFrame) = w.nii;
    pic.njj(kInterimFrame) = w.njj;
    pic.nfl(6, kInterimFrame) = 1;

    CrowdTables& t = tables();
    CrowdRun r(p, t);
    r.bind(nfr, nob);
    r.iapmax = iapmax;
    // The interim copy is cut from the square the object is measured on.
    r.clean_half = w.nii / 2 + 2;

    outln(ff("  --- Photometry starts ... "));
    CrowdSeries s;
    const int iapmin = apert.iapmin;
    const int ideld = std::max(xovarm.ideld, 1);
    build_series(s, std::min((iapmax - iapmin + ideld) / ideld, kSeries), ideld, 3, iap2, xovarm.iprt, true);
    const int nap = s.nap;
    apert.nap = nap;
    const int iexap1 = std::min(xovarm.iexap, nap);

    backup_sky(r, r.bsky, r.bsig);
    outln(ff("  Back-up sky value: ", r.bsky, r.bsig));
    const std::array<float, kSeries> dlograd = dlograd_of(nap, ideld);
    xovarm.nvpsf = std::min(xovarm.nvpsf, 4);  // for good, as the photometry commands do

    SincPath sinc;
    // The room up to the frame's saturation level: its SATURATE card where
    // it has one, else adusat, as everywhere in the photometry (a 12-bit
    // frame with its card measures as with adusat 4095).
    sinc.pkcrit = sinc_peak_limit(xovarm.cplx, phot_saturation(nfr) + 0.5f, r.bsky);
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
            psincsh2(kInterimFrame, txsh, tysh, w.ipsff, w.jpsff, kSincBoxHalf, t.sky[x], p);
        } else {
            psfcen2(kInterimFrame, w.ipsff, w.jpsff, cdiam, w.irobj, txsh, tysh, t.sky[x], xovarm.itercen, p);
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
                psincsh2(kInterimFrame, txsh, tysh, w.ipsff, w.jpsff, kSincBoxHalf, t.sky[x], p);
                t.nocentre[x] = 1;
            }
        }
        reblank_interim(p, kInterimFrame, w.nii, w.njj, holes, w.ipsff, w.jpsff, kSincBoxHalf, txsh, tysh);
        outln(fmt::Iscreen(i, 5) + "..net sinc shift:" + fmt::Fscreen(txsh, 8, 5) + fmt::Fscreen(tysh, 8, 5));
        if (!aperphot(kInterimFrame, w.ipsff, w.jpsff, ri, prof, w.nii, w.njj, t.sky[x], t.zsig[x], p, xovarm.iprt, xovarm.iskysec)) {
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
                      &nblank, upper);
    };
    r.sinc = &sinc;

    t.resize(nob);
    mark_nodata(r);
    const JIndex idx(r.ijoj, nob);
    const std::span<const float> dl = std::span<const float>(dlograd).first(static_cast<std::size_t>(std::max(nap - 1, 0)));
    const int iw = xovarm.iskysec == 0 ? 1 : xovarm.iprt;
    for (int i = 1; i <= nob; ++i) measure_object(r, s, idx, dl, i, iw);
    mark_merged(r, s, idx, dl, iw);
    unmeasure_columns(r);

    bright_neighbours(r, idx, s.irmax, 4);

    int mode = ipart;
    const ClassOutcome c = classify_run(r, nap, iexap1, 0, phmfile, mode, ClassOptions::sinc());
    if (c.end || fnout == "n") return true;

    if (trimr(comment) == "c") comment = objcat.pcomment(nfr);
    OutFile out;
    if (opennew(out, kOpennewMoveAside, static_cast<int>(phmfile.size()), phmfile) != 0) return true;
    PhmHeader h;
    std::vector<PhmObject> objs;
    phm_records(r, comment, c, s, h, objs);
    h.iexap = iexap1;
    write_psph(out, h, objs);
    return true;
}

}  // namespace xov

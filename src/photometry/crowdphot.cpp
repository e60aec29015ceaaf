// Crowded-field photometry of a position list: the set-up, the first
// measuring pass, the check for objects next to much brighter ones, the
// classification stage, the bright-galaxy pass and the output files.
#include "photometry/crowdphot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/pipeparm.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "numeric/segments.h"
#include "numeric/stripsky.h"
#include "objects/recenter.h"
#include "photometry/astromfile.h"
#include "photometry/classstage.h"
#include "photometry/gappix.h"
#include "photometry/growthcurve.h"
#include "photometry/neighbours.h"
#include "photometry/partialpix.h"
#include "photometry/phmfile.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

constexpr int kSeries = 30;          // apertures of a series at most
constexpr int kWarnObjects = 100'000;
constexpr int kLineValues = 250;     // values of the bright-neighbour line
constexpr int kCommentLen = 60;
constexpr int kNameField = 24;

std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }
bool pipe() { return pipeparm.itqspipe == 1; }

CrowdTables& tables() {
    static CrowdTables t;
    return t;
}

// What the questions offer from one run to the next.
struct Defaults {
    std::string name = blanks(kNameField);
    std::string comment = blanks(kCommentLen);
    int iapmax = 0;
};
Defaults& defaults() {
    static Defaults d;
    if (d.iapmax == 0) d.iapmax = pipeparm.iapmaxpipe > 0 ? pipeparm.iapmaxpipe : 41;
    return d;
}

// One aperture series with the sky aperture around it.
struct Series {
    int nap = 0, step = 0, nnap = 0, iap2 = 0, irmax = 0;
    std::array<int, kSeries> diam{};
};

// Builds the tables of a series of nap diameters iapmin + (k - 1) step,
// slot 31 at the last diameter plus `extra`, and the sky aperture iap2.
void build_series(Series& s, int nap, int step, int extra, int iap2) {
    s.nap = nap;
    s.step = step;
    s.iap2 = iap2;
    for (int k = 1; k <= nap; ++k) {
        s.diam[at(k)] = apert.iapmin + (k - 1) * step;
        apert.iap1(k) = s.diam[at(k)];
    }
    apert.iap1(31) = apert.iap1(nap) + extra;
    apert.iap2 = iap2;
    aparay_sky(iap2, pipe() ? 0 : xovarm.iprt);
    s.nnap = iap2 - apert.iap1(nap) > 8 ? 31 : nap;
    aparay_ap(s.nnap, apert.iap1(s.nnap), 0);
    s.irmax = apert.iap1(nap);
}

// The per-run state of a pass over the list.
struct Run {
    explicit Run(const Pics& pp) : p(pp) {}
    const Pics& p;
    int nfr = 1, ni = 0, nj = 0, nob = 0;
    FrameView f;
    std::span<const int> ijoi, ijoj;
    int iapmax = 0;
    float bsky = 0.0f, bsig = 0.0f, bkg = 0.0f;
    std::vector<float> skaray;  // the whole ring of the largest sky aperture
    NeighbourMask mask;
    std::vector<int> nng;
};

// The ring sky of object (ii, jj) between aperture slot nnap and the sky
// aperture in force; false when the ring gives no sky.
bool ring_sky(Run& r, int nnap, int ii, int jj, float& sky, float& zsig, int iw) {
    int n3 = 0, ipr = 0;
    const int need = (apert.iap2 + 2) * (apert.iap2 + 2);
    if (static_cast<int>(r.skaray.size()) < need) r.skaray.resize(static_cast<std::size_t>(need));
    const std::span<const std::int32_t> ix = r.p.frame(r.nfr);
    if (xovarm.iskysec == 0)
        rcsky(1, sky, zsig, nnap, ii, jj, r.ni, r.nj, ix, r.p.nu, r.p.nv, r.skaray, need, n3, iw, ipr);
    else
        ring8sky(sky, zsig, nnap, ii, jj, r.ni, r.nj, ix, r.p.nu, r.p.nv, r.skaray, need, n3, iw, ipr);
    return ipr == kSkyGood;
}

// The slot whose outer edge starts the smaller rings of the sky fall-backs,
// with its table built.
int inner_slot(int nap) {
    const int k = std::max(2 * nap / 3, 1);
    aparay_ap(k, apert.iap1(k), 0);
    return k;
}

// The sky of object i: the ring, then a smaller ring when the sky is below
// bkg, then the backup sky.  False when the ring gives no sky.
bool object_sky(Run& r, const Series& s, int ii, int jj, float& sky, float& zsig) {
    if (!ring_sky(r, s.nnap, ii, jj, sky, zsig, pipe() ? 0 : xovarm.iprt)) return false;
    if (sky >= r.bkg) return true;
    apert.iap2 = r.iapmax;
    aparay_sky(apert.iap2, 0);
    outln("  ... sky too low, reduced sky aperture used ");
    const int k = inner_slot(s.nap);
    const bool good = ring_sky(r, k, ii, jj, sky, zsig, 1);
    apert.iap2 = s.iap2;
    aparay_sky(apert.iap2, 0);
    aparay_ap(s.nnap, apert.iap1(s.nnap), 0);
    if (!good || sky < r.bkg) {
        sky = r.bsky;
        zsig = 3.0f * r.bsig;
    }
    outln(ff("    +++ sky problem, recomputed: ", sky));
    return true;
}

// The magnitudes of the sums ri(1..nap).
void magnitudes(std::span<const float> ri, std::span<float> mag, int nap) {
    for (int k = 0; k < nap; ++k) mag[static_cast<std::size_t>(k)] = ri[static_cast<std::size_t>(k)] > 1e-7f ? -2.5f * std::log10(ri[static_cast<std::size_t>(k)]) : kNoMag;
}

// The pixel nearest the centre (the nearest pixel on the picture).
std::int32_t centre_pixel(const FrameView& f, float x, float y) { return f.nearest(nint(x), nint(y)); }

void centroid_lines(float x, float y, float cts, float mag, float sn, float pk, std::span<const float> mags, int nap, bool mlines) {
    outln(" centroid:" + fmt::F(x, 7, 2) + fmt::F(y, 7, 2) + "  cts:" + fmt::F(cts, 8, 0) + "  mag:" + fmt::F(mag, 8, 3) + "  S/N:" +
          fmt::F(sn, 7, 1) + "  Npk:" + fmt::F(pk, 7, 1));
    if (!mlines) return;
    std::string l = "   m(rad):";
    for (int k = 1; k <= nap; ++k) {
        if (k > 1 && (k - 1) % 10 == 0) {
            outln(l);
            l = blanks(10);
        }
        l += fmt::F(mags[at(k)], 7, 2);
    }
    outln(l);
}

// The first measuring pass over object i.
void measure(Run& r, const Series& s, const JIndex& idx, std::span<const float> dlograd, int i) {
    CrowdTables& t = tables();
    const std::size_t x = at(i);
    const int ii = r.ijoi[x], jj = r.ijoj[x];
    const int nap = s.nap;
    std::span<float> mags = std::span<float>(t.rmag).subspan(x * kSeries, kSeries);
    std::span<float> prof = std::span<float>(t.sp).subspan(x * kProfileValues, kProfileValues);
    std::fill(prof.begin(), prof.end(), 0.0f);
    std::fill(mags.begin(), mags.end(), kNoMag);
    if (ii < 1 || ii > r.ni || jj < 1 || jj > r.nj) {
        outln(" ++obj#" + fmt::I(i, 6) + " at" + fmt::I(ii, 5) + fmt::I(jj, 5) + " outside image: photometry not done ");
        t.reali[x] = static_cast<float>(ii);
        t.realj[x] = static_cast<float>(jj);
        t.nnei[x] = 0;
        t.sky[x] = -99.0f;
        t.zsig[x] = 0.0f;
        t.pk[x] = 0.0f;
        t.skyerr[x] = 0.0f;
        t.ids[x] = 1;  // reads 99 in the bright-neighbour check
        return;
    }
    nneigh(r.nng, ii, jj, r.ijoi, r.ijoj, idx, i, s.irmax, s.irmax * s.irmax);
    t.nnei[x] = static_cast<int>(r.nng.size());
    if (!pipe()) outln(" Obj#" + fmt::I(i, 6) + " N_neigh:" + fmt::I(t.nnei[x], 3));

    std::array<float, kSeries> ri{}, pixn{};
    int maxids = nap;
    float sky = 0.0f, zsig = 0.0f;
    const bool good = object_sky(r, s, ii, jj, sky, zsig);
    t.sky[x] = sky;
    t.zsig[x] = zsig;
    if (!good) {
        outln(" ****  photometry not done *****");
        t.sky[x] = r.bsky;  // the backup sky stands in for the missing ring
        t.zsig[x] = 0.0f;
        t.reali[x] = static_cast<float>(ii);
        t.realj[x] = static_cast<float>(jj);
    } else {
        makemask(r.mask, r.nng, r.ijoi, r.ijoj, ii, jj, sky, s.irmax, r.f, maxids, apert.iapmin);
    }
    bool sent_back = false;
    for (;;) {
        if (good) {
            photcen(ii, jj, t.reali[x], t.realj[x], t.sky[x], r.mask, static_cast<float>(xovarm.napcen), r.f, xovarm.censtep, xovarm.itercen,
                    pipe() ? 0 : xovarm.iprt);
            xovhot(ri, prof.first(static_cast<std::size_t>(nap) + 1), t.reali[x], t.realj[x], t.sky[x], r.mask, nap, s.diam, r.f, pixn, 0);
        }
        t.pk[x] = static_cast<float>(centre_pixel(r.f, t.reali[x], t.realj[x])) - t.sky[x];
        const int ise = std::clamp(xovarm.ise, 1, nap);
        const float den = std::max(std::sqrt(std::max(pixn[at(ise)], 0.0f)) * t.zsig[x], 0.0001f);
        t.skyerr[x] = std::min(ri[at(ise)] / den, 999.9f);
        magnitudes(ri, mags, nap);
        int nstop = 0;
        idsdet(nap, mags.first(static_cast<std::size_t>(nap)), std::span<const float>(ri).first(static_cast<std::size_t>(nap)),
               std::span<const float>(pixn).first(static_cast<std::size_t>(nap)), t.zsig[x], xovarm.der1x, xovarm.derx, nstop);
        t.ids[x] = std::max(std::min(maxids, nstop), 1);
        if (!good || sent_back || t.ids[x] <= 8) break;
        int iskypar = 0;
        chkslope(mags.first(static_cast<std::size_t>(nap)), t.ids[x], dlograd, iskypar);
        if (iskypar != 1) break;
        // A halo: the sky again, the plain median of a wider ring.
        sent_back = true;
        apert.iap2 = static_cast<int>(static_cast<float>(r.iapmax) + 0.6f * static_cast<float>(xovarm.iapis));
        aparay_sky(apert.iap2, 0);
        const float med = xovarm.skcmed, mean = xovarm.skcmean;
        xovarm.skcmed = 1.0f;
        xovarm.skcmean = 0.0f;
        const int k = inner_slot(nap);
        ring_sky(r, k, ii, jj, t.sky[x], t.zsig[x], 1);
        apert.iap2 = s.iap2;
        aparay_sky(apert.iap2, 0);
        aparay_ap(s.nnap, apert.iap1(s.nnap), 0);
        xovarm.skcmed = med;
        xovarm.skcmean = mean;
        if (t.mh < static_cast<int>(t.nhalo.size())) t.nhalo[static_cast<std::size_t>(t.mh++)] = i;
    }
    if (!pipe()) centroid_lines(t.reali[x], t.realj[x], ri[at(t.ids[x])], mags[at(t.ids[x])], t.skyerr[x], t.pk[x], mags, nap, true);
}

// Shortens the isolation aperture of objects that lie close to a much
// brighter one, up to the valley of the light between the two.
void bright_neighbours(Run& r, const JIndex& idx, int irmax) {
    CrowdTables& t = tables();
    outln(ff("  ..... checking for objects near bright objects"));
    const float r1 = 0.75f * static_cast<float>(irmax), r2 = 0.5f * static_cast<float>(irmax);
    const int hw = nint(r1), lim1 = nint(r1 * r1), lim2 = nint(r2 * r2);
    const int iapmin = apert.iapmin, ideld = xovarm.ideld;
    std::vector<float> line(kLineValues + 1, 0.0f);
    for (int i = 1; i <= r.nob; ++i) {
        const std::size_t x = at(i);
        const int ii = r.ijoi[x], jj = r.ijoj[x];
        if (ii <= 0) continue;
        const float mi = t.mag(t.ids[x], i);
        int best = 0, bestd = 0;
        const auto consider = [&](int k) {
            const std::size_t y = at(k);
            const float mk = t.mag(t.ids[y], k);
            if (!(mk <= xovarm.bgmag + 0.5f) || !(mi - mk > 2.0f)) return;
            const int di = r.ijoi[y] - ii, dj = r.ijoj[y] - jj;
            if (std::abs(di) > hw) return;
            const int d2 = di * di + dj * dj;
            if (d2 > lim1 || (mk > xovarm.bgmag && d2 > lim2)) return;
            if (best == 0 || d2 < bestd) {
                best = k;
                bestd = d2;
            }
        };
        const int place = idx.place[x];
        for (int q = place - 1; q >= 0; --q) {
            const int k = idx.order[static_cast<std::size_t>(q)] + 1;
            if (std::abs(r.ijoj[at(k)] - jj) > hw) break;
            consider(k);
        }
        for (int q = place + 1; q < r.nob; ++q) {
            const int k = idx.order[static_cast<std::size_t>(q)] + 1;
            if (std::abs(r.ijoj[at(k)] - jj) > hw) break;
            consider(k);
        }
        if (best == 0 || bestd == 0) continue;  // none, or one at the object's own position
        const int bi = r.ijoi[at(best)], bj = r.ijoj[at(best)];
        int npt = 0;
        mkline(bi, bj, ii, jj, npt, kLineValues, std::span<float>(line).subspan(1), r.ni, r.nj, r.p.frame(r.nfr), r.p.nu, r.p.nv);
        if (npt < 1) continue;
        const bool saturated = r.f.inside(bi, bj) && r.f.at(bi, bj) > nint(xovarm.adusat);
        const int start = saturated ? 5 : 2;
        int pmin = std::min(start - 1, npt);
        float vmin = line[static_cast<std::size_t>(pmin)];
        for (int m = start; m <= npt - 1; ++m) {
            const float v = line[static_cast<std::size_t>(m)];
            if (v < vmin) {
                vmin = v;
                pmin = m;
            }
            const float sm = 0.25f * line[static_cast<std::size_t>(m - 1)] + 0.5f * v + 0.25f * line[static_cast<std::size_t>(m + 1)];
            if (sm < t.sky[x]) {
                vmin = v;
                pmin = m;
                break;
            }
        }
        const int ndist = npt - pmin;
        const int old = t.ids[x];
        const std::string head = " #" + fmt::I(i, 5) + "@" + fmt::I(ii, 5) + fmt::I(jj, 5) + " N#" + fmt::I(best, 5) + "@" + fmt::I(bi, 5) +
                                 fmt::I(bj, 5) + "  d_max:" + fmt::I(ndist, 3);
        if (static_cast<int>(0.5f * static_cast<float>(iapmin + (old - 1) * ideld)) > ndist) {
            int n = std::min(old, nint(1.0f + (2.0f * static_cast<float>(ndist) - static_cast<float>(iapmin) + 0.5f * static_cast<float>(ideld)) /
                                                  static_cast<float>(ideld)));
            if (old > 2) n = std::max(n, 2);
            n = std::max(n, 1);
            t.ids[x] = n;
            outln(head + " old ids:" + fmt::I(old, 3) + "  new ids:" + fmt::I(n, 3));
        } else if (!pipe()) {
            outln(head + " ids:" + fmt::I(old, 3) + " NO change");
        }
    }
}

// The bright-galaxy pass: galaxies brighter than bgmag whose growth curve
// did not level off are measured again with a wider series.
void bright_galaxies(Run& r, const JIndex& idx, int nap) {
    CrowdTables& t = tables();
    outln(ff("  .... Re-doing bright galaxies"));
    int iapmaxb = 0, iap2 = 0;
    for (;;) {
        iapmaxb = static_cast<int>(static_cast<float>(r.iapmax) * xovarm.bgfac);
        if (iapmaxb % 2 == 0) iapmaxb -= 1;
        iap2 = xovarm.iapis + iapmaxb + 5;
        if (iap2 <= apert.maxap) break;
        outln(ff("  **** Diameter too large, BGFAC decreased ", " 20% ******"));
        xovarm.bgfac = (xovarm.bgfac - 1.0f) * 0.8f + 1.0f;
    }
    const int iapmin = apert.iapmin;
    const int ideldb = (iapmaxb - iapmin) / 30 + 1;
    const int napb = std::min((iapmaxb - iapmin + ideldb) / ideldb, kSeries);
    outln(" Bright galaxy photometry parameters --");
    outln("   # of apt:" + fmt::I(napb, 3) + "  Max diam (pix):" + fmt::I(iapmaxb, 3) + "  Delta D:" + fmt::I(ideldb, 2));
    Series b;
    build_series(b, napb, ideldb, 5, iap2);
    const int maxids = kSeries;
    for (int i = 1; i <= r.nob; ++i) {
        const std::size_t x = at(i);
        if (!(t.exmag[x] <= xovarm.bgmag) || t.icls[x] != 1 || t.ids[x] < nap) continue;
        if (std::find(t.nhalo.begin(), t.nhalo.begin() + t.mh, i) != t.nhalo.begin() + t.mh) continue;
        const int ii = r.ijoi[x], jj = r.ijoj[x];
        nneigh(r.nng, ii, jj, r.ijoi, r.ijoj, idx, i, b.irmax, b.irmax * b.irmax);
        t.nnei[x] = static_cast<int>(r.nng.size());
        outln(" Obj#" + fmt::I(i, 6) + " N_neigh:" + fmt::I(t.nnei[x], 3));
        float sky = t.sky[x], zsig = t.zsig[x];
        if (!ring_sky(r, b.nnap, ii, jj, sky, zsig, pipe() ? 0 : xovarm.iprt)) {
            outln(" ****  2nd round photometry not done *****");
            continue;
        }
        t.sky[x] = sky;
        t.zsig[x] = zsig;
        int mx = maxids;
        makemask(r.mask, r.nng, r.ijoi, r.ijoj, ii, jj, sky, b.irmax, r.f, mx, iapmin);
        std::array<float, kSeries> ri{}, pixn{}, rmagbr{};
        std::span<float> prof = std::span<float>(t.sp).subspan(x * kProfileValues, kProfileValues);
        std::fill(prof.begin(), prof.end(), 0.0f);
        xovhot(ri, prof.first(static_cast<std::size_t>(napb) + 1), t.reali[x], t.realj[x], sky, r.mask, napb, b.diam, r.f, pixn, 0);
        magnitudes(ri, rmagbr, napb);
        int nstop = 0;
        idsdet(napb, std::span<const float>(rmagbr).first(static_cast<std::size_t>(napb)), std::span<const float>(ri).first(static_cast<std::size_t>(napb)),
               std::span<const float>(pixn).first(static_cast<std::size_t>(napb)), zsig, xovarm.der1x, xovarm.derx, nstop);
        const int idst = std::max(std::min(maxids, nstop), 1);
        centroid_lines(t.reali[x], t.realj[x], ri[at(idst)], rmagbr[at(idst)], t.skyerr[x], t.pk[x], rmagbr, napb, !pipe());
        if (rmagbr[at(idst)] < t.exmag[x]) {
            t.exmag[x] = rmagbr[at(idst)];
            t.idbr[x] = idst;
            t.rad[x] = static_cast<float>(apert.iap1(idst));
        }
    }
}

// The list of frame nfr can be measured: false (with the message) when
// not.  warn: the warning for a long list.
bool list_ok(int nfr, bool warn) {
    if (nfr < 1 || nfr > objcat.nposfil || nfr > kListStore) {
        outln(ff(" *** FRAME NUMBER MUST <=", objcat.nposfil, " FOR POSITION FILE"));
        return false;
    }
    const int nob = objcat.nob(nfr);
    if (warn && nob > kWarnObjects) {
        outln(ff("  *** Warning, number of objects > ", kWarnObjects));
        outln(ff("    photometry for object# >", kWarnObjects, " may be incorrect"));
    }
    if (nob <= 0) {
        outln(ff("  **** Position file contains zero object ***"));
        return false;
    }
    return true;
}

// The .phm file; false when it cannot be opened.
bool write_phm(const Run& r, const std::string& name, const std::string& comment, const ClassOutcome& c, const Series& s) {
    const CrowdTables& t = tables();
    std::ofstream out;
    if (opennew(out, kOpennewMoveAside, static_cast<int>(name.size()), name) != 0) return false;
    const int nfr = r.nfr;
    PhmHeader h;
    h.comment = comment;
    h.listcomment = objcat.pcomment(nfr);
    h.date = datestr();
    h.refs = c.refs;
    h.sectors = c.sectors;
    h.npsfsec = xovarm.npsfsec;
    h.clsc = c.clsct;
    h.iap2 = s.iap2;
    h.first = s.diam[0];
    h.last = s.diam[at(s.nap)];
    h.step = s.step;
    h.nap = s.nap;
    h.ni = r.ni;
    h.nj = r.nj;
    h.ise = xovarm.ise;
    h.iexap = std::min(xovarm.iexap, s.nap);
    h.fwhm = c.fwhm;
    h.nsecpos = objcat.nsecpos(nfr);
    h.isecpos1 = objcat.isecpos1(nfr);
    h.jsecpos1 = objcat.jsecpos1(nfr);
    h.isecpos2 = objcat.isecpos2(nfr);
    h.jsecpos2 = objcat.jsecpos2(nfr);
    h.nedgepos = objcat.nedgepos(nfr);
    h.ilpos = h.wi1 = objcat.ilpos(nfr);
    h.jlpos = h.wj1 = objcat.jlpos(nfr);
    h.iupos = h.wi2 = objcat.iupos(nfr);
    h.jupos = h.wj2 = objcat.jupos(nfr);
    if (h.nsecpos > 0) worldpos(nfr, h.nsecpos, h.wi1, h.wj1, h.wi2, h.wj2);
    std::vector<PhmObject> objs(static_cast<std::size_t>(r.nob));
    for (int n = 1; n <= r.nob; ++n) {
        const std::size_t x = at(n);
        PhmObject& o = objs[x];
        const int ids = t.ids[x];
        o.num = n;
        o.x = t.reali[x];
        o.y = t.realj[x];
        o.magids = ids >= 1 && ids <= s.nap ? t.mag(ids, n) : kNoMag;
        o.exmag = t.exmag[x];
        // The S/N of the isolation aperture, from its geometric area.
        if (ids >= 1 && ids <= s.nap && o.magids != kNoMag && t.zsig[x] > 0.0f) {
            const float d = static_cast<float>(s.diam[at(ids)]);
            const float area = std::max(0.78539816f * d * d, 1.0f);
            o.snids = std::min(std::pow(10.0f, -o.magids / 2.5f) / (std::sqrt(area) * t.zsig[x]), 999.9f);
        }
        o.snerr = t.skyerr[x];
        o.peak = t.pk[x];
        o.nnei = t.nnei[x];
        o.sky = t.sky[x];
        o.sig = t.zsig[x];
        o.delmag = t.delmag[x];
        o.iclp = t.iclp[x];
        o.icls = t.icls[x];
        o.c2 = t.sumdel[x];
        o.ids = ids;
        o.ii = r.ijoi[x];
        o.jj = r.ijoj[x];
        o.idob = objcat.idob(n, nfr);
        o.mags.assign(t.rmag.begin() + static_cast<std::ptrdiff_t>(x * kSeries),
                      t.rmag.begin() + static_cast<std::ptrdiff_t>(x * kSeries + static_cast<std::size_t>(s.nap)));
        o.bgdiam = t.rad[x];
        o.bgap = t.idbr[x];
    }
    write_xovh(out, h, objs, xovarm.icflag);
    return true;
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
}

const CrowdTables& crowdtables() { return tables(); }

void crowdphot(CrowdSetup s, int ipart, const Pics& p) {
    if (pipe()) {
        s.nfr = 1;
        s.comment = pipeparm.poutcomm;
        s.iapmax = pipeparm.iapmaxpipe;
        s.ipsfextend = 0;
        s.recentre = true;
        std::string deflt = std::string(trimr(pipeparm.poutname));
        if (readfn2(deflt, deflt, s.fnout, "phm", 'o', kNameField) != kFnDone) return;
    }
    const int nfr = s.nfr;
    if (!list_ok(nfr, !s.checked)) return;
    const int nob = objcat.nob(nfr);
    if (s.recentre) ccenter(nfr, 0, p);
    const int iapmin = apert.iapmin;
    if (s.iapmax <= iapmin) return;
    if (xovarm.iapis + s.iapmax + 3 > apert.maxap) {
        outln(ff("  **** Diameter too large ******"));
        return;
    }

    Run r(p);
    r.nfr = nfr;
    r.ni = pic.nii(nfr);
    r.nj = pic.njj(nfr);
    r.nob = nob;
    r.f = FrameView{p.frame(nfr), p.nu, p.nv, r.ni, r.nj};
    r.ijoi = std::span<const int>(&objcat.ijoi(1, nfr), static_cast<std::size_t>(nob));
    r.ijoj = std::span<const int>(&objcat.ijoj(1, nfr), static_cast<std::size_t>(nob));
    r.iapmax = s.iapmax;

    outln();
    outln(ff("  --- Photometry starts ... "));
    Series first;
    const int ideld = std::max(xovarm.ideld, 1);
    build_series(first, std::min((s.iapmax - iapmin + ideld) / ideld, kSeries), ideld, 3, xovarm.iapis + s.iapmax + 3);
    const int nap = first.nap;
    apert.nap = nap;
    const int iexap1 = std::min(xovarm.iexap, nap);

    // The backup sky.
    const int ich = imagestats.ich_id;
    if (pipe() && ich >= 1 && ich <= kMaxChips && imagestats.imstatspar(ich) == 1) {
        r.bsky = imagestats.ch_sky(ich);
        r.bsig = imagestats.ch_rms(ich);
        outln(ff(" Back-up sky value from imagestats: ", r.bsky, r.bsig));
    } else {
        rowskyval(nfr, 0, 100, 50, r.ni - 40, r.bsky, r.bsig, p);
        outln(ff("  Computed Back-up sky value: ", r.bsky, r.bsig));
    }
    std::array<float, kSeries> dlograd{};
    for (int k = 1; k <= nap - 1; ++k) {
        const float tk = static_cast<float>(iapmin + k * ideld);
        dlograd[at(k)] = std::log10(tk / (tk - static_cast<float>(ideld)));
    }
    r.bkg = 0.5f * r.bsky;
    xovarm.nvpsf = std::min(xovarm.nvpsf, 4);

    CrowdTables& t = tables();
    t.resize(nob);
    const JIndex idx(r.ijoj, nob);
    for (int i = 1; i <= nob; ++i) measure(r, first, idx, std::span<const float>(dlograd).first(static_cast<std::size_t>(std::max(nap - 1, 0))), i);

    bright_neighbours(r, idx, first.irmax);

    std::vector<int> ii(r.ijoi.begin(), r.ijoi.end()), ij(r.ijoj.begin(), r.ijoj.end());
    const std::string phmfile = s.fnout == "n" ? std::string("n") : s.fnout + (pic.nsct(nfr) > 0 ? "." + std::to_string(pic.nsct(nfr) % 10) : "");
    ClassTables ct;
    ct.nob = nob;
    ct.rmag = t.rmag;
    ct.sp = t.sp;
    ct.pk = t.pk;
    ct.sky = t.sky;
    ct.skyerr = t.skyerr;
    ct.ii = ii;
    ct.ij = ij;
    ct.reali = t.reali;
    ct.realj = t.realj;
    ct.ids = t.ids;
    ct.exmag = t.exmag;
    ct.delmag = t.delmag;
    ct.sumdel = t.sumdel;
    ct.iclp = t.iclp;
    ct.icls = t.icls;
    ClassRun cr;
    cr.ni = r.ni;
    cr.nj = r.nj;
    cr.nap = nap;
    cr.iexap1 = iexap1;
    cr.ipsfextend = s.ipsfextend;
    cr.nsct = pic.nsct(nfr);
    cr.name = phmfile;
    int mode = ipart;
    const ClassOutcome c = classstage(ct, cr, mode, ClassOptions{});
    if (c.end) return;

    if (c.ibright == 1) {
        bright_galaxies(r, idx, nap);
    }

    if (s.fnout == "n") return;
    std::string comment = s.comment;
    if (trimr(comment) == "c") comment = objcat.pcomment(nfr);
    if (!write_phm(r, phmfile, comment, c, first)) return;
    if (wcspar.iwcs == 1 && xovarm.iastrom >= 0) astromout(nfr, nob, t.reali, t.realj, phmfile, xovarm.iastrom);
    if (ipart == kAppg) {
        // The gap-pixel file counts over the first-pass series.
        for (int k = 1; k <= nap; ++k) apert.iap1(k) = first.diam[at(k)];
        apert.iap1(31) = apert.iap1(nap) + 3;
        savegappix(nfr, p, phmfile, t.reali, t.realj, t.ids, comment, nap, std::span<const int>(first.diam).first(static_cast<std::size_t>(nap)));
    }
}

bool xovdri(std::array<int, 4> nfra, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p) {
    if (pipe()) {
        crowdphot(CrowdSetup{}, kXovh, p);
        return true;
    }
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!list_ok(nfr, true)) return true;
    Defaults& d = defaults();
    CrowdSetup s;
    s.nfr = nfr;
    s.checked = true;
    std::string_view given = strf;
    for (;;) {
        const int st = readfn2(d.name, given, s.fnout, "phm", 'o', kNameField);
        if (st == kFnEof) return true;
        if (st == kFnDone) break;
        given = {};
    }
    if (s.fnout != "n") {
        if (!isblank_text(tcomment)) {
            s.comment = padto(tcomment, kCommentLen);
        } else {
            outln("   ENTER comment, <=60 characters: Default: ");
            outln(" (" + padto(d.comment, kCommentLen) + ")");
            out(" :");
            std::string c = padto(d.comment, kCommentLen);
            for (;;) {
                const int st = readstrd(kCommentLen, c);
                if (st == kReadEof) return true;
                if (st == kReadDone) break;
            }
            s.comment = padto(c, kCommentLen);
        }
        d.comment = s.comment;
    }
    const int iapmin = apert.iapmin;
    int arg = s.fnout == "n" ? nfra[2] : nfra[3];
    for (;;) {
        int v = d.iapmax;
        if (arg > iapmin + 4) {
            v = arg;
            arg = 0;
        } else {
            outln(" Initial obj diameter:" + fmt::I(iapmin, 2) + ", Max sky diam=(max obj diam)+" + fmt::I(xovarm.iapis, 2));
            out("   Enter MAX obj DIAMETER in integer pixels [" + fmt::I(d.iapmax, 3) + "]: ");
            const int st = read1i(v);
            if (st == kReadEof) return true;
            if (st == kReadError) continue;
        }
        s.ipsfextend = v < 0 ? 1 : 0;
        v = std::abs(v);
        if (v <= iapmin) continue;
        if (xovarm.iapis + v + 3 > apert.maxap) {
            outln(ff("  **** Diameter too large ******"));
            continue;
        }
        s.iapmax = v;
        d.iapmax = v;
        break;
    }
    std::string a;
    if (askstr("  Do you want automatic iterative re-centroding (y=dflt/n): ", 1, a) != 0) return true;
    if (a.empty() || a[0] != 'n') ccenter(nfr, 0, p);
    s.recentre = false;
    if (ipart == kXovh) {
        rbell(1);
        if (askstr("  Proceed with photometry? y(=<cr>)/n: ", 1, a) != 0) return true;
        if (!a.empty() && a[0] == 'n') return true;
    }
    crowdphot(s, ipart, p);
    return true;
}

}  // namespace xov

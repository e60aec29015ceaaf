#include "photometry/crowdsteps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/nodata.h"
#include "common/objcat.h"
#include "common/platform.h"
#include "common/prefetch.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/workers.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "numeric/segments.h"
#include "objects/liststore.h"
#include "objects/samestar.h"
#include "photometry/blanklight.h"
#include "photometry/linemarks.h"
#include "photometry/growthcurve.h"
#include "photometry/lineblanks.h"
#include "photometry/localsky.h"
#include "photometry/maskedentries.h"
#include "photometry/photsat.h"
#include "numeric/ringmirror.h"
#include "numeric/ringslope.h"
#include "photometry/twins.h"
#include "photometry/phmrecord.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

constexpr int kLineValues = 250;  // values of the bright-neighbour line
constexpr float kFarthest = 1.5f;  // a centre off its listed pixel on either axis at most
constexpr float kCentreSn = 5.0f;  // a failed centring is marked on objects of this S/N and more

std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }

// How the sky of an object came out.
enum class SkyOutcome { good, none };

// The tables of a ring around the inner slot of the series with a sky
// aperture of its own (diameter d): the series' tables with that sky
// aperture, in this thread's own copy, so that the series' tables stay as
// they are while other objects are measured with them.
const apert_t& ring_tables(const CrowdSeries& s, int d) {
    thread_local apert_t ring;
    ring = s.tab;
    ring.iap2 = d;
    aparay_sky(ring, d, 0);
    return ring;
}

// The sky of object i: the ring, then, when the ring is unusable (too few
// pixels left after clipping), a smaller ring, and when that fails too the
// backup sky with three times its noise.  Neither the ring's level nor its
// noise is a test: a ring sky below a frame-wide figure, or on a galaxy's
// nucleus with a noise far above the frame's, is the object's sky.
// none: the ring gives no sky.
SkyOutcome object_sky(CrowdRun& r, const CrowdSeries& s, int ii, int jj, float& sky, float& zsig, int iw) {
    int npix = 0;
    if (!ring_sky(r, s.tab, sky_mix(r.parm, r.p), s.nnap, ii, jj, sky, zsig, iw, &npix)) return SkyOutcome::none;
    if (!ring_sky_fails(npix, sky, zsig)) return SkyOutcome::good;
    const apert_t& smaller = ring_tables(s, r.iapmax);
    outln("  ... sky too low, reduced sky aperture used ");
    const bool good = ring_sky(r, smaller, sky_mix(r.parm, r.p), inner_slot(s.nap), ii, jj, sky, zsig, 1, &npix);
    if (!good || ring_sky_fails(npix, sky, zsig)) {
        sky = r.bsky;
        zsig = 3.0f * r.bsig;
    }
    outln(ff("    +++ sky problem, recomputed: ", sky));
    return SkyOutcome::good;
}

// The sky of a halo: the plain median of a wider ring.
void halo_sky(CrowdRun& r, const CrowdSeries& s, int ii, int jj, float& sky, float& zsig) {
    // Within the aperture table, as every sky diameter (a wide ring is
    // narrowed to it).
    const int d = std::min(static_cast<int>(static_cast<float>(r.iapmax) + 0.6f * static_cast<float>(r.parm.iapis)), s.tab.maxap);
    ring_sky(r, ring_tables(s, d), plain_median(r.p.chip_rules), inner_slot(s.nap), ii, jj, sky, zsig, 1);
}

// The pixel nearest the centre (the nearest pixel on the picture) above
// the sky; a blank one has no peak (0).
float centre_peak(const FrameView& f, float x, float y, float sky) {
    const std::int32_t v = f.nearest(nint(x), nint(y));
    return is_blank(v) ? 0.0f : static_cast<float>(v) - sky;
}

// Whether the centre (x, y) of the object listed at pixel (ii, jj) of g
// lies a pixel or more away on a column's light (on_column_light)
// while the listed pixel is none.
bool onto_column(const FrameView& g, int ii, int jj, float x, float y) {
    const int ci = nint(x), cj = nint(y);
    if (std::max(std::abs(ci - ii), std::abs(cj - jj)) < 1) return false;
    return on_column_light(g, ci, cj) && !on_column_light(g, ii, jj);
}

// Whether the centre (x, y) of the object listed at (ii, jj) lies nearer
// the place of one of its neighbours r.nng than its own.
bool onto_other(const CrowdRun& r, int ii, int jj, float x, float y) {
    const float own = std::hypot(x - static_cast<float>(ii), y - static_cast<float>(jj));
    // Entries within the centroid circle's radius of each other may be
    // one star found twice (a broad star's flat top): the judgement of
    // twins after the measuring pass tells.
    const float reach = 0.5f * static_cast<float>(r.parm.napcen);
    for (const int k : r.nng) {
        const std::size_t e = static_cast<std::size_t>(k - 1);
        const float apart = std::hypot(static_cast<float>(r.ijoi[e] - ii), static_cast<float>(r.ijoj[e] - jj));
        if (apart <= reach) continue;
        if (std::hypot(x - static_cast<float>(r.ijoi[e]), y - static_cast<float>(r.ijoj[e])) < own) return true;
    }
    return false;
}

// The masks of a measurement about the pixel nearest the centre, (sx, sy)
// from the listed pixel: the neighbours' masks as makemask made them
// around the listed pixel, addressed from that pixel as the apertures read
// them (so that each stays imrobj clear of the object), and the pixels
// `extra` (offsets from the listed pixel) at their own places; `fill` the
// part of them over neighbours whose light was taken away.
void placed_masks(const CrowdRun& r, std::span<const std::pair<int, int>> extra, int sx, int sy, NeighbourMask& mask, NeighbourMask& fill) {
    mask = r.mask;
    fill = r.fill;
    if (fill.half() < mask.half()) fill.reset(mask.half());
    for (const auto& [dl, dm] : extra) {
        mask.add(dl - sx, dm - sy);
        fill.add(dl - sx, dm - sy);
    }
}

// The centre of the object listed at (ii, jj) of g (view co-ordinates):
// photcen with the mask; then, where pixels of neighbours whose light was
// taken away lie in the centroid circle, or pixels their light still
// touches (CleanView::touched), the centre of a round profile fitted to
// the object's other pixels (numeric/gausscentre.h).  photcen gives a
// masked pixel the object's profile about the listed pixel, and a centroid
// of the pixels with the light opposite them stays where it starts: a star
// beside a bright neighbour was measured 0.2 px toward its listed pixel,
// and its apertures, filled from opposite a centre that far off, lost a
// tenth of its light.  failed: photcen's centre fell back to the listed
// pixel.
void object_centre(const CrowdRun& r, int ii, int jj, float& x, float& y, float sky, const CleanView& cv, const FrameView& g, int iw, float zsig,
                   bool& failed) {
    const float cdiam = static_cast<float>(r.parm.napcen);
    thread_local NeighbourMask mask, fill;
    placed_masks(r, cv.dominated, 0, 0, mask, fill);
    photcen(ii, jj, x, y, sky, mask, cdiam, g, r.parm.censtep, r.parm.itercen, iw, zsig, &failed, r.parm.iprt == 1);
    if (fill.empty() && cv.touched.empty()) return;
    // A centroid that failed (it stands at the listed pixel) is not taken
    // further.
    if (failed || (x == static_cast<float>(ii) && y == static_cast<float>(jj))) return;
    const int ci = nint(x), cj = nint(y);
    placed_masks(r, cv.touched, ci - ii, cj - jj, mask, fill);
    float nx = x, ny = y;
    if (!fitted_centre(g, mask, ci, cj, sky, cdiam, nx, ny)) return;
    // No farther from the listed pixel than photcen takes a centre.
    if (std::fabs(nx - static_cast<float>(ii)) > kFarthest || std::fabs(ny - static_cast<float>(jj)) > kFarthest) return;
    x = nx;
    y = ny;
}

}  // namespace

void magnitudes(std::span<const float> ri, std::span<float> mag, int nap) {
    for (int k = 0; k < nap; ++k) mag[static_cast<std::size_t>(k)] = ri[static_cast<std::size_t>(k)] > 1e-7f ? -2.5f * std::log10(ri[static_cast<std::size_t>(k)]) : kNoMag;
}

void centroid_lines(bool sinc, float x, float y, float cts, float mag, float sn, float pk, std::span<const float> mags, int nap, bool mlines,
                    const LineMarks& marks) {
    outln(with_marks(std::string(sinc ? "   centroid:" : " centroid:") + fmt::Fscreen(x, 7, 2) + fmt::Fscreen(y, 7, 2) + "  cts:" + fmt::Fscreen(cts, 8, 0) +
                           "  mag:" + fmt::Fscreen(mag, 8, 3) + "  S/N:" + fmt::Fscreen(sn, 7, 1) + "  Npk:" + (sinc ? fmt::Fscreen(pk, 8, 2) : fmt::Fscreen(pk, 7, 1)),
                       marks));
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

void CrowdRun::bind(int frame, int nobj) {
    nfr = frame;
    ni = pic.nii(frame);
    nj = pic.njj(frame);
    nob = nobj;
    f = FrameView{p.frame(frame), p.nu, p.nv, ni, nj};
    ijoi = std::span<const int>(&objcat.ijoi(1, frame), static_cast<std::size_t>(nobj));
    ijoj = std::span<const int>(&objcat.ijoj(1, frame), static_cast<std::size_t>(nobj));
}

void build_series(CrowdSeries& s, int nap, int step, int extra, int iap2, int iprt, bool every) {
    s.nap = nap;
    s.step = step;
    s.iap2 = iap2;
    // The series' tables start from those in force (the first diameter,
    // the largest one allowed) and are left set in `apert` for the
    // commands after the run.
    apert_t& a = s.tab;
    a = apert;
    a.iap2 = iap2;
    aparay_sky(a, iap2, iprt);
    for (int k = 1; k <= nap; ++k) {
        s.diam[at(k)] = a.iapmin + (k - 1) * step;
        a.iap1(k) = s.diam[at(k)];
        if (every) {
            aparay_ap(a, k, a.iap1(k), iprt);
            outln(ff(a.iap1(k), a.na(k), a.irow1(k)));
        }
    }
    a.iap1(31) = a.iap1(nap) + extra;
    s.nnap = iap2 - a.iap1(nap) > 8 ? 31 : nap;
    aparay_ap(a, s.nnap, a.iap1(s.nnap), 0);
    // The inner edge of the smaller rings of the sky fall-backs.
    const int k = inner_slot(nap);
    aparay_ap(a, k, a.iap1(k), 0);
    s.irmax = a.iap1(nap);
    apert = a;
}

bool ring_sky(CrowdRun& r, const apert_t& tab, SkyMix mix, int nnap, int ii, int jj, float& sky, float& zsig, int iw, int* npix) {
    int n3 = 0, ipr = 0;
    const int need = (tab.iap2 + 2) * (tab.iap2 + 2);
    if (static_cast<int>(r.skaray.size()) < need) r.skaray.resize(static_cast<std::size_t>(need));
    const std::span<const std::int32_t> frame = r.p.frame(r.nfr);
    // A ring beside blank pixels leaves out the pixels opposite them too
    // (numeric/ringmirror.h); a square without blank pixels is only read.
    // A chip the caller knows to hold no blank pixel (the pipeline's)
    // needs no look.
    mirrored_ring_sky(tab, mix, r.parm.iskysec, r.blank_free, sky, zsig, nnap, ii, jj, r.ni, r.nj, frame, r.p.nu, r.p.nv, r.skaray, need, n3, iw, ipr);
    if (npix != nullptr) *npix = n3;
    return ipr == kSkyGood;
}

const CleanView& frame_as_is(CrowdRun& r) {
    r.clean = CleanView{};
    r.clean.view = r.f;
    return r.clean;
}

void parted_discs(CrowdRun& r, const CleanView& cv, int irmax, int ii, int jj, float sky) {
    int none = kSeries;
    makemask(r.fill, cv.parted, r.ijoi, r.ijoj, ii, jj, sky, irmax, r.f, none, apert.iapmin, r.parm, 0, cv.parted);
}

const CleanView& clean_view(CrowdRun& r, int irmax, int ii, int jj, float sky, float zsig) {
    // The square holds every pixel the centroid window, the apertures and
    // the stand-ins of their blank pixels read.
    const int half = std::max({(irmax + 1) / 2 + 5, centroid_side(static_cast<float>(r.parm.napcen)) / 2 + 2, r.clean_half});
    r.clean = take_neighbour_light(r.f, r.nng, r.ijoi, r.ijoj, ii, jj, sky, zsig, half);
    return r.clean;
}

int inner_slot(int nap) { return std::max(2 * nap / 3, 1); }

std::array<float, kSeries> dlograd_of(int nap, int ideld) {
    std::array<float, kSeries> d{};
    for (int k = 1; k <= nap - 1; ++k) {
        const float tk = static_cast<float>(apert.iapmin + k * ideld);
        d[at(k)] = std::log10(tk / (tk - static_cast<float>(ideld)));
    }
    return d;
}

namespace {

// An object that is not measured: at its list position, no neighbours, no
// sky, no peak and no S/N (its magnitudes stay 99).
void not_measured(CrowdTables& t, std::size_t x, int ii, int jj) {
    t.reali[x] = static_cast<float>(ii);
    t.realj[x] = static_cast<float>(jj);
    t.nnei[x] = 0;
    t.sky[x] = -99.0f;
    t.zsig[x] = 0.0f;
    t.pk[x] = 0.0f;
    t.skyerr[x] = 0.0f;
}

}  // namespace

namespace {

// The first measuring pass over object i; true when the slope check sent
// it back for the sky of its halo.  Writes nothing but the tables' entries
// of object i and the run's own buffers.
bool measure_one(CrowdRun& r, const CrowdSeries& s, const JIndex& idx, std::span<const float> dlograd, int i, int iw) {
    CrowdTables& t = r.t;
    const bool sinc = r.sinc != nullptr;
    const std::size_t x = at(i);
    const int ii = r.ijoi[x], jj = r.ijoj[x];
    const int nap = s.nap;
    std::span<float> mags = std::span<float>(t.rmag).subspan(x * kSeries, kSeries);
    std::span<float> prof = std::span<float>(t.sp).subspan(x * kProfileValues, kProfileValues);
    std::fill(prof.begin(), prof.end(), 0.0f);
    std::fill(mags.begin(), mags.end(), kNoMag);
    t.rad[x] = 0.0f;
    if (ii < 1 || ii > r.ni || jj < 1 || jj > r.nj) {
        if (sinc)
            outln("  +++ obj#" + fmt::Iscreen(i, 4) + " at" + fmt::Iscreen(ii, 4) + fmt::Iscreen(jj, 4) + " outside of image: photometry not done ");
        else
            outln(" ++obj#" + fmt::Iscreen(i, 6) + " at" + fmt::Iscreen(ii, 5) + fmt::Iscreen(jj, 5) + " outside image: photometry not done ");
        not_measured(t, x, ii, jj);
        t.ids[x] = 1;  // reads 99 in the bright-neighbour check
        return false;
    }
    // Marked by mark_nodata: on a pixel without data.
    if (t.unmeasured[x] != 0) {
        not_measured(t, x, ii, jj);
        t.ids[x] = 0;
        return false;
    }
    // The pixels of the object's apertures and centroid window are asked
    // for at once, before its ring is read: they arrive together, not
    // row by row as each step reaches them.
    prefetch_square(r.f.ix, r.f.nu, r.ni, r.nj, ii, jj, std::max(s.irmax / 2, kCentroidWindow / 2) + 2);
    // The next object's sky square too: its rows arrive while this object
    // is measured.
    if (i < r.nob && r.ijoi[x + 1] >= 1 && r.ijoi[x + 1] <= r.ni && r.ijoj[x + 1] >= 1 && r.ijoj[x + 1] <= r.nj)
        prefetch_square(r.f.ix, r.f.nu, r.ni, r.nj, r.ijoi[x + 1], r.ijoj[x + 1], apert.iap2 / 2 + 1);
    run_neighbours(r, idx, i, s.irmax);
    t.nnei[x] = static_cast<int>(r.nng.size());
    if (sinc) {
        outln();
        outln(" Object #" + fmt::Iscreen(i, 4) + "  Number of neighbours:" + fmt::Iscreen(t.nnei[x], 3));
    } else if (!r.quiet()) {
        outln(" Obj#" + fmt::Iscreen(i, 6) + " N_neigh:" + fmt::Iscreen(t.nnei[x], 3));
    }

    std::array<float, kSeries> ri{}, pixn{}, upper{};
    int nblank = 0;  // blank pixels in the apertures
    int maxids = nap;
    float sky = 0.0f, zsig = 0.0f;
    const SkyOutcome so = object_sky(r, s, ii, jj, sky, zsig, iw);
    const bool good = so == SkyOutcome::good;
    t.sky[x] = sky;
    t.zsig[x] = zsig;
    if (!good) {
        outln(" ****  photometry not done *****");
        t.sky[x] = r.bsky;  // the backup sky stands in for the missing ring
        t.zsig[x] = 0.0f;
        t.reali[x] = static_cast<float>(ii);
        t.realj[x] = static_cast<float>(jj);
    } else {
        // The neighbours whose light is taken away get no cut line.
        const CleanView& cv = clean_view(r, s.irmax, ii, jj, sky, zsig);
        makemask(r.mask, r.nng, r.ijoi, r.ijoj, ii, jj, sky, s.irmax, r.f, maxids, s.tab.iapmin, r.parm, 0, cv.parted);
        parted_discs(r, cv, s.irmax, ii, jj, sky);
    }
    bool sent_back = false;
    bool judged = false;  // `upper` holds this measurement's sums
    // The slope of the light under a masked object: its masked pixels take
    // the light opposite them, on the slope's level at their own place.
    float gx = 0.0f, gy = 0.0f;
    if (good && (!r.fill.empty() || !r.clean.dominated.empty())) {
        float spread = 0.0f;
        ring_slope(r.p.frame(r.nfr), r.p.nu, r.p.nv, r.ni, r.nj, static_cast<float>(ii), static_cast<float>(jj), 0.5f * static_cast<float>(s.tab.iap1(s.nnap)),
                   0.5f * static_cast<float>(s.tab.iap2), gx, gy, &spread);
    }
    for (;;) {
        // The object is measured without its neighbours' light.
        const CleanView& cv = !good ? frame_as_is(r) : sent_back ? clean_view(r, s.irmax, ii, jj, t.sky[x], t.zsig[x]) : r.clean;
        const FrameView& g = cv.view;
        const float di = static_cast<float>(cv.di), dj = static_cast<float>(cv.dj);
        if (good) {
            float cx = 0.0f, cy = 0.0f;
            bool failed = false;
            object_centre(r, ii - cv.di, jj - cv.dj, cx, cy, t.sky[x], cv, g, r.quiet() ? 0 : r.parm.iprt, t.zsig[x], failed);
            // A centre nearer another listed object than the object's own
            // pixel went onto that object's light: the centring failed, and
            // the entry keeps its place.
            if (!failed && onto_other(r, ii, jj, cx + di, cy + dj)) {
                cx = static_cast<float>(ii - cv.di);
                cy = static_cast<float>(jj - cv.dj);
                failed = true;
            }
            // So did one that went a pixel or more onto a column's light
            // (a warm column no mask marks, a trail) from light that is
            // none: a faint star beside it read the column's light.
            if (!failed && onto_column(g, ii - cv.di, jj - cv.dj, cx, cy)) {
                cx = static_cast<float>(ii - cv.di);
                cy = static_cast<float>(jj - cv.dj);
                failed = true;
            }
            t.nocentre[x] = failed ? 1 : 0;
            t.reali[x] = cx + di;
            t.realj[x] = cy + dj;
        }
        t.pk[x] = centre_peak(g, t.reali[x] - di, t.realj[x] - dj, t.sky[x]);
        if (good) {
            // Pixels masked for neighbours whose light was taken away take
            // the object's light from opposite them (mirror_masked, with the
            // slope of the light under the object).
            placed_masks(r, cv.dominated, nint(t.reali[x]) - ii, nint(t.realj[x]) - jj, r.measured, r.measured_fill);
            r.gx = gx;
            r.gy = gy;
            if (sinc && t.pk[x] >= r.sinc->pkcrit) {
                std::fill(ri.begin(), ri.end(), 0.0f);
                r.sinc->measure(i, ri, prof.first(static_cast<std::size_t>(nap) + 1), pixn, nblank, std::span<float>(upper).first(static_cast<std::size_t>(nap)));
                judged = true;
                t.rad[x] = 1.0f;
                // The copy's ring gave the object its sky: the peak is the
                // centre pixel above that sky, so that peak and sky add up
                // to the pixel (a clipped star's top stands at the
                // saturation level, and is classed so).
                t.pk[x] = centre_peak(g, t.reali[x] - di, t.realj[x] - dj, t.sky[x]);
            } else {
                const MirrorView& mv = mirror_masked(g, r.measured, r.measured_fill, nint(t.reali[x] - di), nint(t.realj[x] - dj), t.reali[x] - di,
                                                     t.realj[x] - dj, (s.irmax + 1) / 2 + 1, gx, gy);
                xovhot_blanks(ri, prof.first(static_cast<std::size_t>(nap) + 1), t.reali[x] - di - static_cast<float>(mv.di),
                              t.realj[x] - dj - static_cast<float>(mv.dj), t.sky[x], mv.mask, nap, s.diam, mv.view, pixn, 0, &nblank,
                              std::span<float>(upper).first(static_cast<std::size_t>(nap)), r.parm.iprt == 1);
                judged = true;
                if (sinc) t.rad[x] = 0.0f;
            }
        }
        const int ise = std::clamp(r.parm.ise, 1, nap);
        const float den = std::max(std::sqrt(std::max(pixn[at(ise)], 0.0f)) * t.zsig[x], 0.0001f);
        t.skyerr[x] = std::min(ri[at(ise)] / den, 999.9f);
        magnitudes(ri, mags, nap);
        int nstop = 0;
        idsdet(nap, mags.first(static_cast<std::size_t>(nap)), std::span<const float>(ri).first(static_cast<std::size_t>(nap)),
               std::span<const float>(pixn).first(static_cast<std::size_t>(nap)), t.zsig[x], r.parm.der1x, r.parm.derx, nstop, !r.quiet());
        // Beside blank pixels the aperture also stops where the sums with
        // the blanks at their largest light stop (blanklight.h).
        if (nblank > 0 && judged) nstop = std::min(nstop, growth_stop(upper, pixn, nap, t.zsig[x], r.parm.der1x, r.parm.derx));
        t.ids[x] = std::max(std::min(maxids, nstop), 1);
        if (!good || sent_back || t.ids[x] <= 8) break;
        int iskypar = 0;
        chkslope(mags.first(static_cast<std::size_t>(nap)), t.ids[x], dlograd, iskypar);
        if (iskypar != 1) break;
        sent_back = true;
        halo_sky(r, s, ii, jj, t.sky[x], t.zsig[x]);
    }
    t.blank[x] = nblank > 0 ? 1 : 0;
    t.blend[x] = good && r.clean.blend ? 1 : 0;
    // A centroid that ran off an object without light to speak of (a peak
    // of the noise) says nothing of it.
    if (t.nocentre[x] != 0 && !(t.skyerr[x] >= kCentreSn)) t.nocentre[x] = 0;
    if (!r.quiet()) centroid_lines(sinc, t.reali[x], t.realj[x], ri[at(t.ids[x])], mags[at(t.ids[x])], t.skyerr[x], t.pk[x], mags, nap, true, t.marks(x));
    return sent_back;
}

// Object i sent back for the sky of its halo, in the order measured.
void note_halo(CrowdTables& t, int i) {
    if (t.mh < static_cast<int>(t.nhalo.size())) t.nhalo[static_cast<std::size_t>(t.mh++)] = i;
}

}  // namespace

void measure_object(CrowdRun& r, const CrowdSeries& s, const JIndex& idx, std::span<const float> dlograd, int i, int iw) {
    if (measure_one(r, s, idx, dlograd, i, iw)) note_halo(r.t, i);
}

void mark_nodata(CrowdRun& r) {
    CrowdTables& t = r.t;
    const SkyPixels counted(r.nfr, r.p);
    if (!counted.any()) return;
    const int n = std::min(r.nob, t.nob);
    for (int i = 1; i <= n; ++i) {
        const std::size_t x = at(i);
        const int ii = r.ijoi[x], jj = r.ijoj[x];
        if (ii < 1 || ii > r.ni || jj < 1 || jj > r.nj || counted.counts(ii, jj, r.p.ix(ii, jj, r.nfr))) continue;
        outln(" ++obj#" + fmt::Iscreen(i, 6) + " at" + fmt::Iscreen(ii, 5) + fmt::Iscreen(jj, 5) + " on pixels without data: photometry not done ");
        t.unmeasured[x] = 1;
    }
}

int mark_merged(CrowdRun& r, const CrowdSeries& s, const JIndex& idx, std::span<const float> dlograd, int iw) {
    CrowdTables& t = r.t;
    const int n = std::min(r.nob, t.nob);
    // Those listed off the picture and those already kept without a
    // measurement (on pixels without data) are no other's twin.
    std::vector<char> skip(static_cast<std::size_t>(n), 0);
    for (int k = 1; k <= n; ++k)
        skip[at(k)] = r.ijoi[at(k)] < 1 || r.ijoi[at(k)] > r.ni || r.ijoj[at(k)] < 1 || r.ijoj[at(k)] > r.nj || t.unmeasured[at(k)] != 0;
    const auto sn = static_cast<std::size_t>(n);
    // The pairs are judged on copies of the centres: a twin stays at the
    // centre it was measured at, not at the centre of the light it shares
    // with the other entry (pixels away where that light is the sky's
    // noise or is cut by the picture's edge).
    std::vector<float> cx(t.reali.begin(), t.reali.begin() + static_cast<std::ptrdiff_t>(sn)),
        cy(t.realj.begin(), t.realj.begin() + static_cast<std::ptrdiff_t>(sn));
    // The light between two entries dips by the noise of its pixels, the
    // sky's and the star's own (at most the square root of its peak, one
    // count per ADU or more): over a quiet sky a broad star's flat top,
    // found twice, was taken for two stars, each measured with the other
    // masked and a third of a magnitude too faint.
    std::vector<float> noise(sn);
    for (std::size_t x = 0; x < sn; ++x) noise[x] = std::max(t.zsig[x], std::sqrt(std::max(t.pk[x], 0.0f)));
    const TwinMarks m = find_twins(n, cx, cy, r.ijoi.first(sn), r.ijoj.first(sn), skip, std::span<const float>(t.sky).first(sn), noise, r.f, r.parm);
    const std::vector<char>& twin = m.twin;
    const std::vector<char>& kept = m.kept;
    int count = 0;
    for (std::size_t x = 0; x < static_cast<std::size_t>(n); ++x) {
        if (twin[x] == 0) continue;
        ++count;
        t.unmeasured[x] = 1;
    }
    if (count == 0) return 0;
    // The entry taken for another keeps its number, its own last centre
    // and its sky; it is written as an object that was not
    // measured: no magnitude, no S/N, no peak, no neighbours, no isolation
    // aperture (and from the classification no class).
    for (std::size_t x = 0; x < static_cast<std::size_t>(n); ++x) {
        if (t.unmeasured[x] == 0) continue;
        t.clear_measurement(x);
    }
    say_twins(count);
    // The entry kept was measured with its twin masked as a neighbour, which
    // cut light of its own star away: it is measured again without it.
    for (int i = 1; i <= n; ++i)
        if (kept[at(i)] != 0 && t.unmeasured[at(i)] == 0) measure_object(r, s, idx, dlograd, i, iw);
    // An entry kept for a twin listed on another pixel holds light the list
    // gave two objects: it is a blend.
    const std::vector<char> blends = twin_blends(m, r.ijoi.first(sn), r.ijoj.first(sn));
    for (std::size_t x = 0; x < blends.size(); ++x)
        if (blends[x] != 0 && t.unmeasured[x] == 0) t.blend[x] = 1;
    return count;
}

void run_neighbours(CrowdRun& r, const JIndex& idx, int i, int irmax) {
    nneigh(r.nng, r.ijoi[at(i)], r.ijoj[at(i)], r.ijoi, r.ijoj, idx, i, irmax, irmax * irmax);
    const std::vector<char>& m = r.t.unmeasured;
    std::erase_if(r.nng, [&](int k) { return at(k) < m.size() && m[at(k)] != 0; });
}

void measure_all(CrowdRun& r, const CrowdSeries& s, const JIndex& idx, std::span<const float> dlograd, int iw) {
    const int nw = worker_count();
    if (r.sinc != nullptr || nw <= 1) {
        for (int i = 1; i <= r.nob; ++i) measure_object(r, s, idx, dlograd, i, iw);
        return;
    }
    // Each thread measures with buffers of its own; the series' tables and
    // the picture are only read meanwhile, and every object's lines and
    // halo mark are put in their place in the list's order.
    std::vector<CrowdRun> runs;
    runs.reserve(static_cast<std::size_t>(nw));
    for (int w = 0; w < nw; ++w) runs.emplace_back(r);
    std::vector<unsigned char> halo(static_cast<std::size_t>(std::min(kAheadBlock, r.nob)), 0);
    for (int first = 1; first <= r.nob; first += kAheadBlock) {
        const int m = std::min(kAheadBlock, r.nob - first + 1);
        const std::vector<std::string> text = parallel_held(m, 8, [&](int k, int w) {
            halo[static_cast<std::size_t>(k)] = measure_one(runs[static_cast<std::size_t>(w)], s, idx, dlograd, first + k, iw) ? 1 : 0;
        });
        for (int k = 0; k < m; ++k) {
            out(text[static_cast<std::size_t>(k)]);
            if (halo[static_cast<std::size_t>(k)] != 0) note_halo(r.t, first + k);
        }
    }
}

void bright_neighbours(CrowdRun& r, const JIndex& idx, int irmax, int nw) {
    CrowdTables& t = r.t;
    outln(ff("  ..... checking for objects near bright objects"));
    const float r1 = 0.75f * static_cast<float>(irmax), r2 = 0.5f * static_cast<float>(irmax);
    const int hw = nint(r1), lim1 = nint(r1 * r1), lim2 = nint(r2 * r2);
    const int iapmin = apert.iapmin, ideld = r.parm.ideld;
    const float sat = r.caller.saturation ? *r.caller.saturation : phot_saturation(r.nfr, r.parm.adusat);  // once: it samples the frame's sky
    std::vector<float> line(kLineValues + 1, 0.0f);
    for (int i = 1; i <= r.nob; ++i) {
        const std::size_t x = at(i);
        const int ii = r.ijoi[x], jj = r.ijoj[x];
        if (ii <= 0 || t.unmeasured[x] != 0) continue;
        const float mi = t.mag(t.ids[x], i);
        int best = 0, bestd = 0;
        const auto consider = [&](int k) {
            const std::size_t y = at(k);
            if (t.unmeasured[y] != 0) return;
            const float mk = t.mag(t.ids[y], k);
            if (!(mk <= r.parm.bgmag + 0.5f) || !(mi - mk > 2.0f)) return;
            const int di = r.ijoi[y] - ii, dj = r.ijoj[y] - jj;
            if (std::abs(di) > hw) return;
            const int d2 = di * di + dj * dj;
            if (d2 > lim1 || (mk > r.parm.bgmag && d2 > lim2)) return;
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
        // Blank samples are no data: the valley is judged from the valued
        // pixels (a blank taken as a number stood below every sky).
        if (npt >= 1) valued_line_samples(r.f, bi, bj, ii, jj, std::span<float>(line).subspan(1, static_cast<std::size_t>(npt)));
        const std::int32_t bv = r.f.nearest(bi, bj);
        if (npt < 1 || !fill_blank_samples(std::span<float>(line).subspan(1, static_cast<std::size_t>(npt)), is_blank(bv) ? kBlankReal : static_cast<float>(bv)))
            continue;
        // A saturated neighbour: by the frame's level (its SATURATE card
        // where it has one), which a bright sky does not reach.
        const bool saturated = r.f.inside(bi, bj) && static_cast<float>(r.f.at(bi, bj)) > sat;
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
        const std::string head = " #" + fmt::I(i, nw) + "@" + fmt::I(ii, 5) + fmt::I(jj, 5) + " N#" + fmt::I(best, nw) + "@" + fmt::I(bi, 5) +
                                 fmt::I(bj, 5) + "  d_max:" + fmt::I(ndist, 3);
        if (static_cast<int>(0.5f * static_cast<float>(iapmin + (old - 1) * ideld)) > ndist) {
            int n = std::min(old, nint(1.0f + (2.0f * static_cast<float>(ndist) - static_cast<float>(iapmin) + 0.5f * static_cast<float>(ideld)) /
                                                  static_cast<float>(ideld)));
            if (old > 2) n = std::max(n, 2);
            n = std::max(n, 1);
            t.ids[x] = n;
            outln(head + " old ids:" + fmt::Iscreen(old, 3) + "  new ids:" + fmt::Iscreen(n, 3));
        } else if (!r.quiet()) {
            outln(head + " ids:" + fmt::Iscreen(old, 3) + " NO change");
        }
    }
}

bool list_number_ok(int nfr) {
    if (nfr >= 1 && nfr <= objcat.nposfil && nfr <= kListStore) return true;
    outln(ff(" *** FRAME NUMBER MUST <=", objcat.nposfil, " FOR POSITION FILE"));
    return false;
}

bool list_ok(int nfr, int numwidth) {
    if (!list_number_ok(nfr)) return false;
    const int nob = objcat.nob(nfr);
    phm_number_warning(nob, numwidth);
    if (nob <= 0) {
        outln(ff("  **** Position file contains zero object ***"));
        return false;
    }
    return true;
}

ClassOutcome classify_run(CrowdRun& r, int nap, int iexap1, int ipsfextend, const std::string& name, int& mode, const ClassOptions& opt) {
    CrowdTables& t = r.t;
    std::vector<int> ii(r.ijoi.begin(), r.ijoi.end()), ij(r.ijoj.begin(), r.ijoj.end());
    ClassTables ct;
    ct.nob = r.nob;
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
    ct.zsig = t.zsig;
    ct.unmeasured = t.unmeasured;
    ClassRun cr;
    cr.ni = r.ni;
    cr.nj = r.nj;
    cr.nap = nap;
    cr.iexap1 = iexap1;
    cr.ipsfextend = ipsfextend;
    cr.nsct = pic.nsct(r.nfr);
    cr.nfr = r.nfr;
    cr.pics = &r.p;
    cr.mask_frame = r.mask_frame;
    cr.name = name;
    cr.caller = r.caller;
    cr.reference_file = r.reference_file;
    cr.parm = r.parm;
    return classstage(ct, cr, mode, opt);
}

void phm_records(const CrowdRun& r, const std::string& comment, const ClassOutcome& c, const CrowdSeries& s, PhmHeader& h,
                 std::vector<PhmObject>& objs) {
    const CrowdTables& t = r.t;
    const int nfr = r.nfr;
    h = PhmHeader{};
    h.comment = comment;
    h.listcomment = objcat.pcomment(nfr);
    h.date = datestr();
    h.refs = c.refs;
    h.sectors = c.sectors;
    h.npsfsec = r.parm.npsfsec;
    h.clsc = c.clsct;
    h.iap2 = s.iap2;
    h.first = s.diam[0];
    h.last = s.diam[at(s.nap)];
    h.step = s.step;
    h.nap = s.nap;
    h.ni = r.ni;
    h.nj = r.nj;
    h.ise = r.parm.ise;
    h.iexap = std::min(r.parm.iexap, s.nap);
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
    // The S/N of the isolation aperture from its geometric area, at most
    // the file column's 999.9.
    std::vector<float> area(static_cast<std::size_t>(s.nap));
    for (int k = 1; k <= s.nap; ++k) {
        const float d = static_cast<float>(s.diam[at(k)]);
        area[at(k)] = std::max(0.78539816f * d * d, 1.0f);
    }
    const SnRule sn{area, 999.9f};
    objs.clear();
    objs.reserve(static_cast<std::size_t>(r.nob));
    for (int n = 1; n <= r.nob; ++n) {
        const std::size_t x = at(n);
        const std::span<const float> mags(t.rmag.data() + x * kSeries, static_cast<std::size_t>(s.nap));
        PhmObject& o = objs.emplace_back(phm_record(t, n, s.nap, mags, PhmListed{r.ijoi[x], r.ijoj[x], objcat.idob(n, nfr)}, sn));
        o.nnei = t.nnei[x];
        o.nocentre = t.nocentre[x] != 0;
        if (r.sinc != nullptr) {
            o.sinc = t.rad[x];
        } else {
            o.bgdiam = t.rad[x];
            o.bgap = t.idbr[x];
        }
    }
}

}  // namespace xov

// Growth-curve photometry with masked rings: the aperture count map, the
// measurement of each object with its neighbours masked (cfphot) with the
// settings handed in, the reference stars and classes of the list and the
// .phm file (the dialogue and the settings are aucp_cmd.cpp's).
#include "photometry/aucp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/centreguard.h"
#include "numeric/numlib.h"
#include "numeric/regionsky.h"
#include "numeric/ringmirror.h"
#include "numeric/ringslope.h"
#include "objects/liststore.h"
#include "photometry/blanklight.h"
#include "photometry/growthcurve.h"
#include "photometry/growthrun.h"
#include "photometry/neighbourlight.h"
#include "photometry/neighbours.h"
#include "photometry/phmfile.h"
#include "photometry/photsat.h"
#include "photometry/phottable.h"
#include "photometry/refstars.h"
#include "photometry/snratio.h"

namespace xov {

// ------------------------------------------------------------ the map

void ApertureMap::build(int nap) {
    nap_ = std::clamp(nap, 0, kMaxFitApertures);
    half_ = nap_ >= 1 ? std::max(apert.irow1(nap_), 0) : 0;
    const int side = 2 * half_ + 1;
    count_.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    cells_.clear();
    for (int k = 1; k <= nap_; ++k) {
        const int ir = std::min(apert.irow1(k), half_);
        const int* chord = &apert.it1(1, k);
        for (int r = 0; r <= 2 * ir; ++r) {
            const int dm = r - ir;
            const int w2 = std::min(chord[r] / 2, half_);
            int* row = &count_[static_cast<std::size_t>(dm + half_) * static_cast<std::size_t>(side)];
            for (int dl = -w2; dl <= w2; ++dl) ++row[dl + half_];
        }
    }
    for (int dm = -half_; dm <= half_; ++dm)
        for (int dl = -half_; dl <= half_; ++dl) {
            const int c = count(dl, dm);
            if (c > 0) cells_.push_back({dl, dm, nap_ - c + 1});
        }
}

int ApertureMap::count(int dl, int dm) const {
    if (dl < -half_ || dl > half_ || dm < -half_ || dm > half_) return 0;
    const int side = 2 * half_ + 1;
    return count_[static_cast<std::size_t>(dm + half_) * static_cast<std::size_t>(side) + static_cast<std::size_t>(dl + half_)];
}

// ------------------------------------------------------------ cfphot

void cfphot(int nfr, int io, int jo, std::span<float> ri, float& ang, float& ell, float& peak, int npe, float& rad, float& deli,
            float& delj, float& delin, float& deljn, int nced, int ni, int nj, float sky, const ApertureMap& map, const NeighbourMask& mask,
            const Pics& p, int iw, std::span<int> npixin, std::span<int> npixout, int* nblank, std::span<float> upper) {
    if (nblank != nullptr) *nblank = 0;
    const int nap = map.nap();
    if (nap < 1) return;
    detail::need("cfphot ri", nap, ri.size());
    std::array<int, kMaxFitApertures> in{}, off{};
    std::array<float, kMaxFitApertures> up{};
    std::fill(ri.begin(), ri.begin() + nap, 0.0f);
    if (nfr < 1 || nfr > p.kf || nfr > kMaxFrames) {
        outln(" *** cfphot: frame " + fmt::ffint(nfr) + " outside the store ***");
        deli = delj = delin = deljn = 0.0f;
        return;
    }
    ni = std::min(ni, p.nu);
    nj = std::min(nj, p.nv);

    // 1. Moments and fit over the whole apertures, without the mask.
    std::array<float, kMaxFitApertures> fit{};
    apfit(apert, p, nfr, io, jo, ni, nj, sky, std::clamp(npe, 1, nap), std::clamp(nced, 1, nap), fit, ang, ell, peak, rad, deli, delj, delin,
          deljn, true);

    // 2. Ring sums over the pixels on the picture that are not masked.  A
    // blank pixel is no data: it holds the light the one rule for such
    // pixels gives it (blanklight.h), and without one it is left out as a
    // masked pixel (the mean of its ring stood in for it, and took a
    // neighbour's light to the far side of the object).
    const std::int32_t* base = p.frame(nfr).data();
    const std::size_t nu = static_cast<std::size_t>(p.nu);
    const bool masked = !mask.empty();
    const FrameView view{p.frame(nfr), p.nu, p.nv, ni, nj};
    const float xc = static_cast<float>(io) + delin, yc = static_cast<float>(jo) + deljn;
    thread_local std::vector<float> work;
    for (const ApertureMap::Cell& c : map.cells()) {
        const long long x = static_cast<long long>(io) + c.dl, y = static_cast<long long>(jo) + c.dm;
        const std::size_t k = static_cast<std::size_t>(c.ring - 1);
        if (x < 1 || x > ni || y < 1 || y > nj || (masked && mask.at(c.dl, c.dm) != 0)) {
            ++off[k];
            continue;
        }
        const std::int32_t v = base[static_cast<std::size_t>(y - 1) * nu + static_cast<std::size_t>(x - 1)];
        if (is_blank(v)) {
            if (nblank != nullptr) ++*nblank;
            float light = 0.0f;
            if (!pixel_light(KnownPixels{view}, static_cast<int>(x), static_cast<int>(y), xc, yc, sky, light, work)) {
                ++off[k];
                continue;
            }
            ++in[k];
            ri[k] += light;
            if (!upper.empty() && pixel_light(KnownPixels{view}, static_cast<int>(x), static_cast<int>(y), xc, yc, sky, light, work, true))
                up[k] += light;
            continue;
        }
        ++in[k];
        ri[k] += static_cast<float>(v) - sky;
        up[k] += static_cast<float>(v) - sky;
    }

    // 3. Each ring scaled up to its full area.
    for (int k = 1; k <= nap; ++k) {
        const std::size_t e = static_cast<std::size_t>(k - 1);
        if (in[e] > 0) ri[e] = ri[e] * static_cast<float>(in[e] + off[e]) / static_cast<float>(in[e]);
        if (in[e] > 0) up[e] = up[e] * static_cast<float>(in[e] + off[e]) / static_cast<float>(in[e]);
        if (iw == 1)
            outln(" ring#" + fmt::Iscreen(k, 3) + fmt::Fscreen(ri[e], 15, 2) + "    pix in:" + fmt::Iscreen(in[e], 5) + "    pix out:" + fmt::Iscreen(off[e], 5));
        if (e < npixin.size()) npixin[e] = in[e];
        if (e < npixout.size()) npixout[e] = off[e];
    }

    // 4. The growth curve: the rings added up.
    for (int k = 2; k <= nap; ++k) ri[static_cast<std::size_t>(k - 1)] += ri[static_cast<std::size_t>(k - 2)];
    for (int k = 2; k <= nap; ++k) up[static_cast<std::size_t>(k - 1)] += up[static_cast<std::size_t>(k - 2)];
    std::copy_n(up.begin(), std::min(upper.size(), static_cast<std::size_t>(nap)), upper.begin());
}

// ------------------------------------------------------------ the list

namespace {

constexpr int kStep = kAucpStep;  // the series' diameter step
constexpr int kSatMargin = 5000;    // automatic reference stars stay this far below the saturation level
constexpr int kSkyBuffer = 50'000;
constexpr int kCleanMargin = 5;     // the square measured reaches this far beyond the largest aperture

// What the measurement of a list shares from object to object.
struct Run {
    int nfr = 0, ni = 0, nj = 0;
    std::span<const int> ci, cj;  // the list's positions
    JIndex idx;
    FrameView frame;
    std::vector<int> nng;
    NeighbourMask mask;
    NeighbourMask fill{};  // the part of the mask over neighbours whose light was taken away
    FrameView view{};      // the picture the object in hand is measured on (its neighbours' light taken away)
    int di = 0, dj = 0;  // a place (i, j) of the picture is (i - di, j - dj) on view
    std::vector<float> skybuf = std::vector<float>(kSkyBuffer);
    std::span<const char> gone{};  // entries kept without a measurement: no one's neighbours
};

// Measures object n of the list at its list position and prints its lines.
void measure(AucpTables& t, int n, Run& r, const AucpSeries& s, const Pics& p, const PhotParm& parm) {
    const int nap = s.nap;
    const int dmax = s.diam.back();
    const std::size_t x = AucpTables::at(n);
    const int io = r.ci[x], jo = r.cj[x];
    int maxids = nap;
    nneigh(r.nng, io, jo, r.ci, r.cj, r.idx, n, dmax, dmax * dmax);
    std::erase_if(r.nng, [&](int k) { return AucpTables::at(k) < r.gone.size() && r.gone[AucpTables::at(k)] != 0; });
    outln();
    outln(" Object #" + fmt::Ifull(n, 4) + "  Number of neighbours:" + fmt::Iscreen(static_cast<int>(r.nng.size()), 3));

    float sky = 0.0f, zsig = 0.0f;
    int nsk = 0, ipr = 0;
    // Beside blank pixels the ring leaves out the pixels opposite them too.
    mirrored_ring_sky(apert, sky_mix(parm, p), parm.iskysec, false, sky, zsig, s.t, io, jo, r.frame.ni, r.frame.nj, r.frame.ix, p.nu, p.nv, r.skybuf, kSkyBuffer,
                      nsk, parm.iprt, ipr);

    std::array<float, kMaxFitApertures> ri{}, upper{};
    float ang = 0.0f, ell = 0.0f, peak = 0.0f, rad = 0.0f, deli = 0.0f, delj = 0.0f, delin = 0.0f, deljn = 0.0f;
    int nblank = 0;
    const bool good = ipr == kSkyGood;
    const int nced = std::max(1, (parm.napcen - apert.iapmin) / kStep);
    r.view = r.frame;
    r.di = r.dj = 0;
    t.blend[x] = 0;
    if (!good) {
        outln(ff(" ****  photometry not done *****"));
        sky = 0.0f;
        zsig = 0.0f;
    } else {
        // The neighbours' light is taken away from the pixels the object is
        // measured on (neighbourlight.h): those whose light is gone get no
        // cut line, and the pixels masked over them take the object's light
        // from opposite its centre.
        const CleanView& cv = take_neighbour_light(r.frame, r.nng, r.ci, r.cj, io, jo, sky, zsig, dmax / 2 + kCleanMargin);
        makemask(r.mask, r.nng, r.ci, r.cj, io, jo, sky, dmax, r.frame, maxids, apert.iapmin, parm, kStep, cv.parted);
        int none = nap;
        makemask(r.fill, cv.parted, r.ci, r.cj, io, jo, sky, dmax, r.frame, none, apert.iapmin, parm, kStep, cv.parted);
        if (r.fill.half() < r.mask.half()) r.fill.reset(r.mask.half());
        for (const auto& [dl, dm] : cv.dominated) {
            r.mask.add(dl, dm);
            r.fill.add(dl, dm);
        }
        r.view = cv.view;
        r.di = cv.di;
        r.dj = cv.dj;
        t.blend[x] = cv.blend ? 1 : 0;
        const Pics q = cv.pixels != nullptr ? Pics{cv.pixels, cv.view.nu, cv.view.nv, 1, p.chip_rules, p.adusat} : p;
        const int qf = cv.pixels != nullptr ? 1 : r.nfr;
        const auto measure_on = [&](const Pics& on, int f, int oi, int oj, int ni, int nj, const NeighbourMask& mask) {
            cfphot(f, oi, oj, ri, ang, ell, peak, parm.npc, rad, deli, delj, delin, deljn, nced, ni, nj, sky, s.map, mask, on, parm.iprt, {}, {},
                   &nblank, std::span<float>(upper).first(static_cast<std::size_t>(nap)));
        };
        const int qi = io - cv.di, qj = jo - cv.dj;
        measure_on(q, qf, qi, qj, cv.view.ni, cv.view.nj, r.mask);
        if (!r.fill.empty()) {
            float gx = 0.0f, gy = 0.0f;
            ring_slope(r.frame.ix, p.nu, p.nv, r.ni, r.nj, static_cast<float>(io), static_cast<float>(jo), 0.5f * static_cast<float>(s.diam[static_cast<std::size_t>(s.t - 1)]),
                       0.5f * static_cast<float>(apert.iap2), gx, gy);
            // The centre the light is taken through: the crowded-field
            // photometry's centroid (photcen) with the mask, sharper than
            // the first moment of the small centroid aperture, which leans
            // toward the pixel's centre; beside the masked pixels the
            // centre of a round profile fitted to the others.
            float cx = 0.0f, cy = 0.0f;
            bool failed = false;
            photcen(qi, qj, cx, cy, sky, r.mask, static_cast<float>(parm.napcen), cv.view, parm.censtep, parm.itercen, 0, zsig, &failed, parm.iprt == 1);
            if (!failed) {
                float fx = cx, fy = cy;
                if (fitted_centre(cv.view, r.mask, qi, qj, sky, static_cast<float>(parm.napcen), fx, fy) && std::fabs(fx - static_cast<float>(qi)) <= 1.5f &&
                    std::fabs(fy - static_cast<float>(qj)) <= 1.5f) {
                    cx = fx;
                    cy = fy;
                }
            }
            const MirrorView& mv = mirror_masked(cv.view, r.mask, r.fill, qi, qj, cx, cy, dmax / 2 + 1, gx, gy);
            if (mv.filled > 0)
                measure_on(Pics{mv.pixels, mv.view.nu, mv.view.nv, 1, p.chip_rules, p.adusat}, 1, qi - mv.di, qj - mv.dj, mv.view.ni, mv.view.nj, mv.mask);
        }
    }
    // The first-moment centre stands only on the object's net light, near
    // its place (numeric/centreguard.h): the net counts of the centroid
    // aperture with the neighbours masked, against the ring's noise.
    if (good) {
        const int nc = std::clamp(nced, 1, nap);
        keep_centre_offsets(ri[static_cast<std::size_t>(nc - 1)], zsig, s.pixn[static_cast<std::size_t>(nc - 1)],
                            static_cast<float>(s.diam[static_cast<std::size_t>(nc - 1)]), io, jo, r.ni, r.nj, delin, deljn);
    }
    t.reali[x] = static_cast<float>(io) + delin;
    t.realj[x] = static_cast<float>(jo) + deljn;
    t.sky[x] = sky;
    t.zsig[x] = zsig;
    t.rad[x] = rad;
    t.ii[x] = io;
    t.ij[x] = jo;
    t.nnei[x] = static_cast<int>(r.nng.size());
    const auto rr = [&](int k) { return ri[static_cast<std::size_t>(k - 1)]; };
    const auto a = [&](int k) { return s.pixn[static_cast<std::size_t>(k - 1)]; };
    const int ise = std::clamp(parm.ise, 1, nap);
    t.skyerr[x] = signal_to_noise(rr(ise), a(ise), zsig);
    // The net peak at the pixel nearest the centre; none off the picture
    // (nothing is read there) or without a sky.
    const int pi = nint(t.reali[x]) - r.di, pj = nint(t.realj[x]) - r.dj;
    const float pk = good && r.view.inside(pi, pj) && !is_blank(r.view.at(pi, pj)) ? static_cast<float>(r.view.at(pi, pj)) - sky : 0.0f;
    t.pk[x] = pk;

    int nstop = growth_curve_rows(t, n, ri, s.pixn, nap, pk, zsig, parm);
    // Beside blank pixels the aperture also stops where the curve with the
    // blanks at their largest light stops: a neighbour's wing under them
    // shows there.
    if (good && nblank > 0) nstop = std::min(nstop, growth_stop(upper, s.pixn, nap, zsig, parm.der1x, parm.derx));
    const int ids = std::max(1, std::min(maxids, nstop));
    t.ids[x] = ids;

    t.blank[x] = nblank > 0 ? 1 : 0;
    growth_object_lines(t, n, rr(ids), ids, nap, pk, "  npk:");
}

}  // namespace

void aucp_measure_list(AucpTables& t, int nfr, const AucpSeries& s, const Pics& p, const PhotParm& parm) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    const int nob = t.nob;
    Run r{nfr, ni, nj, list_i(nfr), list_j(nfr), JIndex(list_j(nfr), nob),
          FrameView{p.frame(nfr), p.nu, p.nv, std::min(ni, p.nu), std::min(nj, p.nv)}, {}, {}};
    for (int n = 1; n <= nob; ++n) measure(t, n, r, s, p, parm);
    // An object listed twice is measured once.  The entry kept was measured
    // with its twin masked as a neighbour, which cut away light of its own
    // star: it is measured again with the twins no one's neighbours.
    const TwinMarks tw = growth_twins(t, r.frame, parm);
    if (tw.count > 0) {
        r.gone = t.unmeasured;
        for (int n = 1; n <= nob; ++n) {
            const std::size_t x = AucpTables::at(n);
            if (tw.twin[x] != 0) {
                t.rad[x] = 0.0f;
                t.nnei[x] = 0;
            }
            if (tw.kept[x] != 0) measure(t, n, r, s, p, parm);
        }
        // Measured as one, an entry kept for a twin on another pixel holds
        // the light the list gave two objects.
        const std::vector<char> blends = twin_blends(tw, t.ii, t.ij);
        for (std::size_t x = 0; x < blends.size(); ++x)
            if (blends[x] != 0 && t.unmeasured[x] == 0) t.blend[x] = 1;
    }

    growth_columns(t, r.frame, phot_saturation(nfr, parm.adusat));
}

void aucp_reference(AucpTables& t, const AucpSeries& s, int nfr, int ni, int nj, GrowthClasses& c, bool& ended, const Pics& p, const PhotParm& parm) {
    const GrowthRefChoice o{ended ? 1 : 0, std::min(parm.iexap, s.nap), static_cast<float>(kSatMargin), kStep, nfr, &p};
    growth_reference(t, s.nap, ni, nj, o, parm, c, ended);
    if (!c.ended) growth_classify(t, c, s.nap);
}

void aucp_write(std::ostream& f, AucpTables& t, const AucpSeries& s, const GrowthClasses& c, int nfr, int ni, int nj, const std::string& comment,
                const PhotParm& parm) {
    const PhmHeader h = growth_header(c, s.diam, kStep, nfr, ni, nj, comment, parm.ise);
    std::vector<PhmObject> objs;
    objs.reserve(static_cast<std::size_t>(t.nob));
    for (int n = 1; n <= t.nob; ++n) {
        PhmObject& o = objs.emplace_back(growth_object(t, n, s.pixn, s.nap, nfr));
        o.nnei = t.nnei[AucpTables::at(n)];
        o.radius = t.rad[AucpTables::at(n)];
    }
    write_aucp(f, h, objs);
}

}  // namespace xov

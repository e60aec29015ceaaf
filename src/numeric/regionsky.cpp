// The sky of rings, circles, eight-sector rings and rectangle borders, and
// the "sky" command.
#include "numeric/regionsky.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/nodata.h"
#include "common/textfmt.h"
#include "common/inputs.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/pixnoise.h"
#include "numeric/pstat.h"
#include "numeric/satlevel.h"

namespace xov {

namespace {

const char* const kNoPixels = " **** Sky pixel number <= 0 ****";
// mmm's automatic clip factor.
constexpr float kAutoClip = 1.0f;

// Rows of the picture limited to the frame and to the words handed in.
int rows_limit(int nj, std::span<const std::int32_t> ix, int nu, int nv) {
    if (nu < 1) return 0;
    const long long held = static_cast<long long>(ix.size()) / nu;
    return static_cast<int>(std::min<long long>({static_cast<long long>(nj), nv, held}));
}

// Calls seg(j, i1, i2) for every run of ring (or circle) pixels inside the
// picture ni x nj, rows ascending and runs left to right; seg returns false
// to stop the gathering.  Returns false when it was stopped.
template <class Seg>
bool ring_runs(const apert_t& ap, bool ring, int nnap, int io, int jo, int ni, int nj, Seg&& seg) {
    const int ir2 = ap.irow2;
    const int* outer = &ap.it2(1);
    const int ir1 = ring ? ap.irow1(nnap) : 0;
    const int* inner = ring ? &ap.it1(1, nnap) : nullptr;
    const int first2 = jo - ir2;  // picture row of the sky table's row 1
    const int first1 = jo - ir1;
    const int jlo = std::max(1, first2);
    const int jhi = std::min(nj, jo + ir2);
    for (int j = jlo; j <= jhi; ++j) {
        const int h2 = outer[j - first2] / 2;
        const int lo = std::max(1, io - h2);
        const int hi = std::min(ni, io + h2);
        if (lo > hi) continue;
        if (ring && j >= first1 && j <= jo + ir1) {
            const int h1 = inner[j - first1] / 2;
            const int a = std::min(hi, io - h1 - 1);
            const int b = std::max(lo, io + h1 + 1);
            if (lo <= a && !seg(j, lo, a)) return false;
            if (b <= hi && !seg(j, b, hi)) return false;
        } else if (!seg(j, lo, hi)) {
            return false;
        }
    }
    return true;
}

// The results of mmm with the automatic clip factor.
struct Reduced {
    int nz3 = 0;
    float mean = 0, median = 0, mode = 0, sigma = 0, skew = 0, onemean = 0;
};
// mmm over the whole numbers v(1..n), sorted as integers into x(1..n).
Reduced reduce_pixels(std::span<std::int32_t> v, std::span<float> x, int n) {
    Reduced r;
    float zrej = 0.0f;
    int niter = 0;
    mmm_pixels(v, n, x, r.nz3, r.mean, r.median, r.mode, r.sigma, r.skew, zrej, niter, kAutoClip, r.onemean);
    return r;
}
// The same over the n values of the runs, counted where they lie.
Reduced reduce_runs(std::span<const PixelRun> runs, std::span<float> x, int n) {
    Reduced r;
    float zrej = 0.0f;
    int niter = 0;
    mmm_pixel_runs(runs, n, x, r.nz3, r.mean, r.median, r.mode, r.sigma, r.skew, zrej, niter, kAutoClip, r.onemean);
    return r;
}

// The gathered pixels of a ring, kept as whole numbers; grown to the
// largest sample asked for and reused.
std::span<std::int32_t> pixel_buffer(int msky) {
    thread_local std::vector<std::int32_t> buf;
    if (buf.size() < static_cast<std::size_t>(msky)) buf.resize(static_cast<std::size_t>(msky));
    return buf;
}

float sky_of(SkyMix mix, const Reduced& r) { return skyformula(mix, r.median, r.mean, r.skew, r.onemean); }

// Copies the n values of the runs into out: all of them when they fit its
// `room` places, else exactly `room` of them spread evenly over the runs in
// gathering order (one in every n/room), so that a sample too large for its
// buffer still stands for the whole ring (the first rows alone would be
// half a ring, biased on a gradient).  Returns the count copied.
int copy_even(std::span<const PixelRun> runs, int n, int room, std::int32_t* out) {
    int k = 0;
    if (n <= room) {
        for (const PixelRun& r : runs) k = static_cast<int>(std::copy_n(r.p, r.n, out + k) - out);
        return k;
    }
    long long acc = 0;  // room added per value; a value is taken each time it passes n
    for (const PixelRun& r : runs)
        for (int m = 0; m < r.n; ++m) {
            acc += room;
            if (acc < n) continue;
            acc -= n;
            out[k++] = r.p[m];
        }
    return k;
}

// A ring whose pixels, after the estimator's clipping of stars and bad
// pixels, still scatter more than this many times the noise of neighbouring
// pixels holds smooth light across it: a galaxy's slope or nucleus.
constexpr float kSmoothSpread = 3.0f;
// Below this share of the ring's spread between its median and the
// formula's sky, the choice between them matters to no one and is not made.
constexpr float kSkewWorthJudging = 0.02f;

// The sky of a ring: the formula's, unless the ring holds smooth light.
float ring_sky_of(SkyMix mix, const Reduced& r, std::span<const PixelRun> runs, std::span<const float> sorted, int n) {
    return ring_sky_choice(sky_of(mix, r), r.sigma, sorted, n, [runs, mix] { return neighbour_noise(runs, mix.chip_rules); });
}

}  // namespace

float ring_sky_choice(float formula, float sigma, std::span<const float> sorted, int n, const std::function<float()>& noise) {
    if (n < 2) return formula;
    const std::size_t lo = static_cast<std::size_t>(n - 1) / 2, hi = static_cast<std::size_t>(n) / 2;
    const float median = 0.5f * (sorted[lo] + sorted[hi]);
    if (!(std::fabs(median - formula) > kSkewWorthJudging * sigma)) return formula;
    return sigma > kSmoothSpread * noise() ? median : formula;
}

float calsig(int ns, std::span<const float> sig, std::span<const int> npix) {
    if (ns < 1) return 0.0f;
    detail::need("calsig", ns, sig.size());
    detail::need("calsig counts", ns, npix.size());
    float s = 0.0f;
    int ntot = 0;
    for (int k = 0; k < ns; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        s += static_cast<float>(npix[kk] - 1) * sig[kk] * sig[kk];
        ntot += npix[kk];
    }
    return std::sqrt(std::max(0.0f, s / static_cast<float>(std::max(ntot, 1))));
}

float skyformula(SkyMix mix, float zmedian, float zmean, float zskew, float onemean) {
    if (zskew > 1.0e8f) return onemean;
    return mix.skcmed * zmedian - mix.skcmean * zmean;
}

void rcsky(const apert_t& ap, SkyMix mix, int irc, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj,
           std::span<const std::int32_t> ix, int nu, int nv, std::span<float> skaray, int msky, int& n3, int iw,
           int& ipr, bool screen) {
    ipr = kSkyGood;
    msky = std::max(0, std::min<int>(msky, static_cast<int>(skaray.size())));
    ni = std::min(ni, nu);
    nj = rows_limit(nj, ix, nu, nv);

    // The ring's pixels are taken where they lie, run by run.
    thread_local std::vector<PixelRun> runs;
    runs.clear();
    int n = 0;
    ring_runs(ap, irc == 1, nnap, io, jo, ni, nj, [&](int j, int a, int b) {
        const std::int32_t* px = ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu) + (a - 1);
        runs.push_back({px, b - a + 1});
        n += b - a + 1;
        return true;
    });
    // The runs lie on many rows of the picture: their memory is asked for
    // all at once, so that the reads wait on it together, not row by row.
    constexpr int kLine = 64 / static_cast<int>(sizeof(std::int32_t));
    for (const PixelRun& r : runs)
        for (int k = 0; k < r.n + kLine - 1; k += kLine) __builtin_prefetch(r.p + std::min(k, r.n - 1));
    bool blanks = false;
    for (const PixelRun& r : runs) blanks = blanks || any_nodata(r.p, static_cast<std::size_t>(r.n), mix.chip_rules);
    // A ring with pixels that hold no data (blank ones; inside the pipeline
    // also a chip's empty area), or with more pixels than the sample holds,
    // is gathered (evenly over the whole ring when it must be thinned) and
    // the pixels without data left out; any other is counted where it lies.
    std::span<std::int32_t> gathered;
    const bool gather = blanks || n > msky;
    const int inside = n;
    if (gather) {
        gathered = pixel_buffer(msky);
        n = without_nodata(gathered.data(), copy_even(runs, n, msky, gathered.data()), mix.chip_rules);
    }
    if (n <= 0) {
        // Pixels there, but none with a value, or none there at all.
        outln(inside > 0 ? kOnlyBlankPixels : kNoPixels);
        ipr = kSkyNoPixels;
        return;
    }
    const Reduced r = gather ? reduce_pixels(gathered, skaray, n) : reduce_runs(runs, skaray, n);
    n3 = r.nz3;
    zsig = r.sigma;
    sky = irc == 1 && !screen ? ring_sky_of(mix, r, runs, skaray, n) : sky_of(mix, r);
    if (iw == 1)
        outln(" N_pix" + fmt::I(n3, 5) + " mean,med,mod,sky:" + fmt::F(r.mean, 9, 2) + fmt::F(r.median, 9, 2) +
              fmt::F(r.mode, 9, 2) + fmt::F(sky, 9, 2) + " sig" + fmt::F(zsig, 9, 2));
}

void ring8sky(const apert_t& ap, SkyMix mix, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj, std::span<const std::int32_t> ix,
              int nu, int nv, std::span<float> skaray, int msky, int& nskk, int iw, int& ipr) {
    ipr = kSkyGood;
    msky = std::max(0, std::min<int>(msky, static_cast<int>(skaray.size())));
    ni = std::min(ni, nu);
    nj = rows_limit(nj, ix, nu, nv);
    const int share = msky / 4;

    // The ring's pixels as runs, each in its quadrant; quadrant q (0-based
    // here) then fills places q*share ... of the pixel buffer, all its
    // pixels when they fit the share, else the share spread evenly over
    // them; each sector sample goes sorted into the same places of skaray.
    thread_local std::array<std::vector<PixelRun>, 4> qruns;
    for (auto& v : qruns) v.clear();
    std::array<int, 4> cnt{}, total{};
    const std::span<std::int32_t> pixels = pixel_buffer(msky);
    std::int32_t* buf = pixels.data();
    auto put = [&](int q, const std::int32_t* px, int len) {
        qruns[static_cast<std::size_t>(q)].push_back({px, len});
        total[static_cast<std::size_t>(q)] += len;
    };
    ring_runs(ap, true, nnap, io, jo, ni, nj, [&](int j, int a, int b) {
        // Pixel of column c of row j.
        const std::int32_t* row = ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu);
        auto at = [row](int c) { return row + (c - 1); };
        // Quadrants: 1 I <= io, J < jo; 2 I > io, J <= jo; 3 I >= io, J > jo;
        // 4 I < io, J >= jo.  The centre pixel belongs to none.
        int leftq, rightq, split;  // columns < split go left
        if (j < jo) {
            leftq = 0, rightq = 1, split = io + 1;
        } else if (j > jo) {
            leftq = 3, rightq = 2, split = io;
        } else {
            leftq = 3, rightq = 1, split = io;
        }
        const int la = a, lb = std::min(b, split - 1);
        if (la <= lb) put(leftq, at(la), lb - la + 1);
        int ra = std::max(a, split);
        if (j == jo && ra == io) ++ra;  // the centre
        if (ra <= b) put(rightq, at(ra), b - ra + 1);
        return true;
    });
    for (std::size_t q = 0; q < 4; ++q)
        cnt[q] = copy_even(qruns[q], total[q], share, buf + q * static_cast<std::size_t>(share));
    const int inside = cnt[0] + cnt[1] + cnt[2] + cnt[3];
    for (int q = 0; q < 4; ++q) cnt[static_cast<std::size_t>(q)] = without_nodata(buf + static_cast<std::size_t>(q) * share, cnt[static_cast<std::size_t>(q)], mix.chip_rules);
    nskk = cnt[0] + cnt[1] + cnt[2] + cnt[3];
    if (iw == 1) outln("   Total number of pixels in ring: " + fmt::ffint(nskk));
    if (nskk <= 0) {
        // Pixels there, but none with a value, or none there at all.
        outln(inside > 0 ? kOnlyBlankPixels : kNoPixels);
        ipr = kSkyNoPixels;
        return;
    }

    // Two sectors per quadrant: the first half of its pixels in gathering
    // order and the rest.  A quadrant of 6 pixels or fewer gives none.
    std::array<int, 8> scount{};
    std::array<float, 8> ssig{}, ssky{};
    std::array<bool, 8> used{};
    for (int q = 0; q < 4; ++q) {
        const int nq = cnt[q];
        if (nq <= 6) continue;
        const int n1 = (nq + 1) / 2;
        for (int h = 0; h < 2; ++h) {
            const int s = 2 * q + h;
            const int off = q * share + (h == 0 ? 0 : n1);
            const int ns = h == 0 ? n1 : nq - n1;
            const Reduced r = reduce_pixels(pixels.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(ns)),
                                            skaray.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(ns)), ns);
            used[static_cast<std::size_t>(s)] = true;
            scount[static_cast<std::size_t>(s)] = r.nz3;
            ssig[static_cast<std::size_t>(s)] = r.sigma;
            ssky[static_cast<std::size_t>(s)] = sky_of(mix, r);
            if (iw == 1)
                outln(" " + fmt::I(s + 1, 1) + " pix#=" + fmt::I(r.nz3, 5) + " mean,med,mod,sky:" +
                      fmt::F(r.mean, 10, 3) + fmt::F(r.median, 10, 3) + fmt::F(r.mode, 10, 3) +
                      fmt::F(ssky[static_cast<std::size_t>(s)], 10, 3));
        }
    }

    // Sectors with at least 60% of the largest count, in sector order.
    int nmaxp = 0;
    bool any = false;
    for (int s = 0; s < 8; ++s)
        if (used[static_cast<std::size_t>(s)]) {
            any = true;
            nmaxp = std::max(nmaxp, scount[static_cast<std::size_t>(s)]);
        }
    if (!any) {
        outln("  **** Too few pixels in every sector ****");
        ipr = kSkyNoPixels;
        return;
    }
    const int ncomp = trunc_int(0.6f * static_cast<float>(nmaxp));
    std::array<float, 8> ksky{}, ksig{};
    std::array<int, 8> kcnt{};
    int nk = 0;
    for (int s = 0; s < 8; ++s) {
        const auto ss = static_cast<std::size_t>(s);
        if (!used[ss] || scount[ss] < ncomp) continue;
        ksky[static_cast<std::size_t>(nk)] = ssky[ss];
        ksig[static_cast<std::size_t>(nk)] = ssig[ss];
        kcnt[static_cast<std::size_t>(nk)] = scount[ss];
        ++nk;
    }

    // Extreme sector skies are rejected; the counts and sigmas of the
    // retained sectors follow their skies.  The skies are judged about the
    // first one: their spread is a fraction of a count, which sums of the
    // skies themselves in single precision lose on a sky of 30000, so that
    // the sectors kept would depend on the level.
    const float ref = nk > 0 ? ksky[0] : 0.0f;
    for (int k = 0; k < nk; ++k) ksky[static_cast<std::size_t>(k)] -= ref;
    std::array<int, 8> index{};
    int iret = 0;
    float skyave = 0.0f, skymed = 0.0f, skymod = 0.0f, sgm = 0.0f;
    mememo(ksky, nk, iret, index, skyave, skymed, skymod, sgm);
    if (iret > 0) {
        skyave += ref;
        skymed += ref;
        skymod += ref;
    }
    std::array<float, 8> rsig{};
    std::array<int, 8> rcnt{};
    int sumcnt = 0;
    for (int k = 0; k < iret; ++k) {
        const auto from = static_cast<std::size_t>(index[static_cast<std::size_t>(k)] - 1);
        rsig[static_cast<std::size_t>(k)] = ksig[from];
        rcnt[static_cast<std::size_t>(k)] = kcnt[from];
        sumcnt += kcnt[from];
    }
    zsig = calsig(iret, rsig, rcnt);
    // The sectors' skies are summed with the weights handed in, as each
    // sector's own sky was: a halo's ring asks for the plain median, and
    // gets it from the sectors too.
    sky = iret >= 5 ? mix.skcmed * skymed - mix.skcmean * skyave : skymed;

    outln("   Sector ave,med,mode " + ff(skyave, skymed, skymod).substr(1));
    outln("    " + fmt::I(iret, 1) + " sectors used (aver." + fmt::I(iret > 0 ? sumcnt / iret : 0, 4) + " pix/sect)" +
          "   sky=" + fmt::F(sky, 11, 4) + "  sig/pix=" + fmt::F(zsig, 9, 4));
}

// bordersky for a frame already checked; quiet leaves out the strips'
// statistics lines.
void border_checked(int nfr, int ic, int jc, int iext, int jext, int ibor, float& sky, float& fsig, int imsky,
                    int& nsky, const Pics& p, bool quiet) {
    const int nii = std::min(pic.nii(nfr), p.nu);
    const int njj = std::min(pic.njj(nfr), p.nv);
    // A border thinner than one pixel would leave the strips empty.
    const int b = std::max(ibor, 1) - 1;
    const int imin = std::max(1, ic - iext - b);
    const int imax = std::min(nii, ic + iext + b);
    const int jmin = std::max(1, jc - jext - b);
    const int jmax = std::min(njj, jc + jext + b);
    if (imin > imax || jmin > jmax) {
        outln(" *** WINDOW OUTSIDE OF PICTURE ***");
        nsky = 0;
        return;
    }
    // Left, bottom, right, top; the corners belong to two strips each.
    const int win[4][4] = {{imin, jmin, imin + b, jmax},
                           {imin, jmin, imax, jmin + b},
                           {imax - b, jmin, imax, jmax},
                           {imin, jmax - b, imax, jmax}};
    std::array<float, 4> mode{}, sig{};
    std::array<int, 4> cnt{};
    int ns = 0;
    for (const auto& w : win) {
        float ave = 0.0f, sg = 0.0f;
        int np = -1;  // stays -1 when pstat measured nothing
        pstat(nfr, w[0], w[1], w[2], w[3], ave, sg, np, quiet ? -1 : 1, checked_frame_pics(p, nfr));
        if (np < 0) continue;
        mode[static_cast<std::size_t>(ns)] = ave;
        sig[static_cast<std::size_t>(ns)] = sg;
        cnt[static_cast<std::size_t>(ns)] = np;
        ++ns;
    }
    nsky = 0;
    for (int k = 0; k < ns; ++k) nsky += cnt[static_cast<std::size_t>(k)];
    if (ns == 0) return;
    fsig = calsig(ns, sig, cnt);
    if (imsky != 0) {
        sky = slomed(ns, mode);
    } else {
        float s = 0.0f;
        for (int k = 0; k < ns; ++k) s += mode[static_cast<std::size_t>(k)];
        sky = s / static_cast<float>(ns);
    }
}

void bordersky(int nfr, int ic, int jc, int iext, int jext, int ibor, float& sky, float& fsig, int imsky, int& nsky,
               const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return;
    border_checked(nfr, ic, jc, iext, jext, ibor, sky, fsig, imsky, nsky, p, false);
}

}  // namespace xov

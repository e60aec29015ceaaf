// Chord tables of circular apertures and the measurement of one object.
#include "numeric/aperture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/prefetch.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/centreguard.h"
#include "numeric/gausscentre.h"
#include "numeric/numlib.h"
#include "numeric/regionsky.h"
#include "numeric/ringmirror.h"
#include "numeric/valuedpoint.h"

namespace xov {

void aparay(int ia, std::span<int> it, int& irow, float& qq, float& rr, float& pp, int& n, int iw) {
    if (ia > kMaxApDiam) {
        outln("  **** APERTURE TOO LARGE ***** ");
        n = -1;
        return;
    }
    // Integer division would give a negative half-height and no table.
    if (ia < 0) {
        outln("  **** NEGATIVE APERTURE ***** ");
        n = -1;
        return;
    }
    const int h = ia / 2;
    const int nrows = 2 * h + 1;
    detail::need("aparay", nrows, it.size());
    int* w = it.data();
    const float ia2p1 = static_cast<float>(ia * ia + 1);
    for (int t = 0; t <= h; ++t) {
        // The root is rounded to single precision before it is halved and
        // truncated.
        const float root = std::sqrt(ia2p1 - static_cast<float>(4 * t * t));
        const int width = 2 * trunc_int(0.5f * root) + 1;
        w[h + t] = width;
        w[h - t] = width;
    }

    // Sums in single precision in the table's order: rows from the first,
    // pixels of a row from the first column.  They depend on the diameter
    // alone and are kept once formed (the finder asks for the same few
    // diameters for every candidate it centres).
    struct Sums {
        bool formed = false;
        float sq = 0.0f, sr = 0.0f, sp = 0.0f;
        int count = 0;
    };
    thread_local std::array<Sums, kMaxApDiam + 1> kept{};
    Sums& ks = kept[static_cast<std::size_t>(ia)];
    if (ks.formed) {
        irow = h;
        qq = ks.sq;
        rr = ks.sr;
        pp = ks.sp;
        n = ks.count;
        if (iw == 1) outln(ff(ia, n));
        return;
    }
    float sq = 0.0f, sr = 0.0f, sp = 0.0f;
    int count = 0;
    for (int r = 0; r < nrows; ++r) {
        const int width = w[r];
        const int dy = r - h;
        const float dy2 = static_cast<float>(dy * dy);
        const float dy4 = dy2 * dy2;
        const int mid = (width + 1) / 2;
        for (int e = 1; e <= width; ++e) {
            const int dx = e - mid;
            sq += dy2;
            sr += static_cast<float>(dx * dx) * dy2;
            sp += dy4;
        }
        count += width;
    }
    ks = Sums{true, sq, sr, sp, count};
    irow = h;
    qq = sq;
    rr = sr;
    pp = sp;
    n = count;
    if (iw == 1) outln(ff(ia, n));
}

int aparay_ap(apert_t& ap, int k, int ia, int iw) {
    std::span<int> col(&ap.it1(1, k), static_cast<std::size_t>(kMaxApDiam));
    int irow = 0, n = 0;
    float qq = 0.0f, rr = 0.0f, pp = 0.0f;
    aparay(ia, col, irow, qq, rr, pp, n, iw);
    if (n < 0) return n;
    ap.irow1(k) = irow;
    if (k <= kMaxFitApertures) {
        ap.qq(k) = qq;
        ap.rr(k) = rr;
        ap.pp(k) = pp;
        ap.na(k) = n;
    }
    return n;
}

int aparay_sky(apert_t& ap, int ia, int iw) {
    std::span<int> tab(&ap.it2(1), static_cast<std::size_t>(kMaxApDiam));
    int irow = 0, n = 0;
    float qq = 0.0f, rr = 0.0f, pp = 0.0f;
    aparay(ia, tab, irow, qq, rr, pp, n, iw);
    if (n >= 0) ap.irow2 = irow;
    return n;
}

void apsurf(apert_t& ap, int k) {
    const float qq = ap.qq(k), rr = ap.rr(k), pp = ap.pp(k);
    const float na = static_cast<float>(ap.na(k));
    const float x1 = (pp - rr) * qq;
    const float x2 = qq * qq - pp * na;
    const float x3 = qq * qq - rr * na;
    ap.x1(k) = x1;
    ap.x2(k) = x2;
    ap.x3(k) = x3;
    ap.x4(k) = qq != 0.0f ? (x2 + x3) * x1 / qq : 0.0f;
}

bool apset(apert_t& ap, float d, int s, int iw) {
    ap.iap1(1) = nint(d);
    ap.iap2 = s;
    // In 64 bits: a sky diameter at the lowest integer is refused by the
    // table (negative aperture), not wrapped.
    ap.iap1(2) = std::max(ap.iap1(1), sat_int(static_cast<long long>(s) - std::max(s / 6, 6)));
    bool ok = aparay_ap(ap, 1, ap.iap1(1), iw) >= 0;
    ok = aparay_ap(ap, 2, ap.iap1(2), iw) >= 0 && ok;
    ok = aparay_sky(ap, ap.iap2, iw) >= 0 && ok;
    apsurf(ap, 1);
    apsurf(ap, 2);
    return ok;
}

namespace {

// Sums of one aperture around (io, jo) of the sky-subtracted pixels.
struct Moments {
    float s0 = 0.0f, smi = 0.0f, smj = 0.0f, smii = 0.0f, smjj = 0.0f, smij = 0.0f;
    float c0 = 0.0f;  // the light the moments are taken over (blank pixels filled)
};

// The rows and columns of aperture m centred on (io, jo) inside the picture
// ni x nj: each picture row takes the chord of its own place in the table.
template <class RowFn>
void aperture_rows(const apert_t& ap, int m, int io, int jo, int ni, int nj, RowFn&& fn) {
    const int ir = ap.irow1(m);
    const int* chord = &ap.it1(1, m);
    const int first = jo - ir;  // picture row of table row 1
    const int jlo = std::max(1, first);
    const int jhi = std::min(nj, jo + ir);
    for (int j = jlo; j <= jhi; ++j) {
        const int half = chord[j - first] / 2;
        const int ilo = std::max(1, io - half);
        const int ihi = std::min(ni, io + half);
        if (ilo <= ihi) fn(j, ilo, ihi);
    }
}

// A blank pixel is no data: it adds nothing to the net light s0 (it
// stands at the sky) and is counted in blanks.  For the moments (centre
// and surface) it takes the light of the point opposite it through the
// object's centre (the light of a round object is the same there),
// interpolated between the four pixels around that point: held at the sky
// on one side of a star, a blank pushed the centre to the other side by a
// tenth of a pixel.  The centre is found anew from the sums so filled, a
// few times; a blank whose opposite point lies mostly among blank pixels
// stays at the sky.
Moments moments(const apert_t& ap, const Pics& p, int nfr, int m, int io, int jo, int ni, int nj, float sky, int& blanks) {
    Moments s;
    thread_local std::vector<std::pair<int, int>> holes;
    holes.clear();
    aperture_rows(ap, m, io, jo, ni, nj, [&](int j, int ilo, int ihi) {
        const std::int32_t* px = &p.ix(ilo, j, nfr);
        const int n = ihi - ilo + 1;
        const float dy = static_cast<float>(j - jo);
        float dx = static_cast<float>(ilo - io);
        float s0 = s.s0, smi = s.smi, smj = s.smj, smii = s.smii, smjj = s.smjj, smij = s.smij;
        for (int k = 0; k < n; ++k, dx += 1.0f) {
            if (is_blank(px[k])) {
                ++blanks;
                holes.emplace_back(ilo + k, j);
                continue;
            }
            const float v = static_cast<float>(px[k]) - sky;
            s0 += v;
            smi += dx * v;
            smj += dy * v;
            smii += dx * dx * v;
            smjj += dy * dy * v;
            smij += dx * dy * v;
        }
        s = {s0, smi, smj, smii, smjj, smij, s0};
    });
    s.c0 = s.s0;
    if (holes.empty() || s.s0 <= 0.0f) return s;
    const Moments valued = s;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        // Kept within the aperture: a centre outside it is no object's.
        const float half = 0.5f * static_cast<float>(ap.iap1(m));
        const float cx = static_cast<float>(io) + std::clamp(s.smi / s.c0, -half, half);
        const float cy = static_cast<float>(jo) + std::clamp(s.smj / s.c0, -half, half);
        Moments f = valued;
        for (const auto& [i, j] : holes) {
            float v = 0.0f;
            if (!valued_point(p, nfr, ni, nj, 2.0f * cx - static_cast<float>(i), 2.0f * cy - static_cast<float>(j), v)) continue;
            v -= sky;
            const float dx = static_cast<float>(i - io), dy = static_cast<float>(j - jo);
            f.c0 += v;
            f.smi += dx * v;
            f.smj += dy * v;
            f.smii += dx * dx * v;
            f.smjj += dy * dy * v;
            f.smij += dx * dy * v;
        }
        if (!(f.c0 > 0.0f)) break;
        s = f;
    }
    return s;
}

float net_counts(const apert_t& ap, const Pics& p, int nfr, int m, int io, int jo, int ni, int nj, float sky, int& blanks) {
    float s0 = 0.0f;
    aperture_rows(ap, m, io, jo, ni, nj, [&](int j, int ilo, int ihi) {
        const std::int32_t* px = &p.ix(ilo, j, nfr);
        const int n = ihi - ilo + 1;
        for (int k = 0; k < n; ++k) {
            if (is_blank(px[k])) {
                ++blanks;
                continue;
            }
            s0 += static_cast<float>(px[k]) - sky;
        }
    });
    return s0;
}

// Beside a wider area without data (blank pixels with fewer than
// kMinNeighbours of their 8 neighbours valued, within three pixels of
// aperture m) the
// moments stand the object symmetric about the centre they start from,
// and the light given to the area from the object's profile about that
// centre follows it: the centre offsets (delin, deljn) are taken instead
// from the fit of a round profile to the valued pixels there, where it
// succeeds.
void fitted_centre(const apert_t& ap, const Pics& p, int nfr, int m, int io, int jo, int ni, int nj, float sky, float& delin, float& deljn) {
    const auto valued = [&](int i, int j) { return i >= 1 && j >= 1 && i <= ni && j <= nj && !is_blank(p.ix(i, j, nfr)); };
    const float radius = 0.5f * static_cast<float>(ap.iap1(m)) + 3.0f;
    const int half = static_cast<int>(radius) + 1, side = 2 * half + 1;
    const float r2 = radius * radius;
    bool wide = false;
    for (int j = jo - half; j <= jo + half && !wide; ++j)
        for (int i = io - half; i <= io + half && !wide; ++i) {
            if (i < 1 || j < 1 || i > ni || j > nj || !is_blank(p.ix(i, j, nfr))) continue;
            if (static_cast<float>((i - io) * (i - io) + (j - jo) * (j - jo)) > r2) continue;
            wide = in_blank_area(valued, i, j);
        }
    if (!wide) return;
    thread_local std::vector<std::int32_t> win;
    thread_local std::vector<char> hidden;
    win.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    hidden.assign(win.size(), 1);
    for (int b = 1; b <= side; ++b)
        for (int a = 1; a <= side; ++a) {
            const int i = io + a - half - 1, j = jo + b - half - 1;
            if (!valued(i, j)) continue;
            const std::size_t k = static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(side) + static_cast<std::size_t>(a - 1);
            win[k] = p.ix(i, j, nfr);
            hidden[k] = 0;
        }
    float x = static_cast<float>(half + 1) + delin, y = static_cast<float>(half + 1) + deljn;
    if (!gauss_centre(win, hidden, side, sky, radius, kBlankFitReach, x, y)) return;
    delin = x - static_cast<float>(half + 1);
    deljn = y - static_cast<float>(half + 1);
}

}  // namespace

void apfit(const apert_t& ap, const Pics& p, int nfr, int io, int jo, int ni, int nj, float sky, int npe, int nced, std::span<float> ri, float& ang,
           float& ell, float& peak, float& rad, float& deli, float& delj, float& delin, float& deljn, bool warn, int* nblank) {
    detail::need("apfit", kMaxFitApertures, ri.size());
    int blanks = 0;
    if (nblank != nullptr) *nblank = 0;
    if (npe < 1 || npe > kMaxFitApertures || nced < 1 || nced > kMaxFitApertures) return;
    ni = std::min(ni, p.nu);
    nj = std::min(nj, p.nv);
    const int passes = npe == nced ? 1 : 2;
    for (int kk = 1; kk <= passes; ++kk) {
        const int m = kk == 1 ? npe : nced;
        int here = 0;
        const Moments s = moments(ap, p, nfr, m, io, jo, ni, nj, sky, here);
        blanks = std::max(blanks, here);
        ri[static_cast<std::size_t>(m - 1)] = s.s0;
        if (s.c0 != 0.0f) {
            delin = s.smi / s.c0;
            deljn = s.smj / s.c0;
        } else {
            delin = deljn = 0.0f;
        }

        // The quadratic surface from the aperture's precomputed sums; a
        // sum of zero (a single-pixel aperture) leaves its terms at 0.
        const float qq = ap.qq(m), rr = ap.rr(m), x4 = ap.x4(m);
        const float na = static_cast<float>(ap.na(m));
        const float b = rr != 0.0f ? s.smij / rr : 0.0f;
        const float d = qq != 0.0f ? s.smi / qq : 0.0f;
        const float e = qq != 0.0f ? s.smj / qq : 0.0f;
        float a = 0.0f, c = 0.0f;
        if (x4 != 0.0f) {
            const float x1 = ap.x1(m), x2 = ap.x2(m), x3 = ap.x3(m);
            a = (x1 * s.c0 + x2 * s.smii - x3 * s.smjj) / x4;
            c = (x1 * s.c0 + x2 * s.smjj - x3 * s.smii) / x4;
        }
        const float f = na != 0.0f ? (s.c0 - (a + c) * qq) / na : 0.0f;
        const float del = 4.0f * a * c - b * b;

        rad = 0.0f;
        ang = 0.0f;
        if (del == 0.0f) {
            ell = deli = delj = 0.0f;
            if (kk == 1) peak = 0.0f;
            if (warn) outln(ff(" ***** WARNING NO PARABOLIC FIT TO OBJECT ****"));
            continue;
        }
        if (a != c) ang = 0.5f * std::atan(b / (a - c));
        // (a + c)^2 - del = (a - c)^2 + b^2 >= 0; rounding may take it
        // just below 0.
        const float sroot = std::sqrt(std::max(0.0f, (a + c) * (a + c) - del));
        ell = 0.5f * sroot * (a + c - sroot) / del;
        const float peakt = f + (b * d * e - c * d * d - a * e * e) / del;
        if (kk == 1) peak = peakt;
        if (del > 0.0f && peakt >= 0.0f) rad = std::sqrt(peakt / std::sqrt(del));
        deli = (e * b - 2.0f * d * c) / del;
        delj = (d * b - 2.0f * e * a) / del;
    }
    if (blanks > 0) fitted_centre(ap, p, nfr, nced, io, jo, ni, nj, sky, delin, deljn);
    if (nblank != nullptr) *nblank = blanks;
}

void auphot(const apert_t& ap, int nfr, int io, int jo, std::span<float> ri, float& ang, float& ell, float& peak, int npe, float& rad,
            float& deli, float& delj, float& delin, float& deljn, int nced, int ni, int nj, float& sky, float& zsig,
            int ipar, const Pics& p, int /*iw*/, int iskysec, SkyMix mix, int* nblank) {
    detail::need("auphot", kMaxFitApertures, ri.size());
    if (nblank != nullptr) *nblank = 0;
    auto failed = [&] {
        std::fill(ri.begin(), ri.begin() + kMaxFitApertures, 0.0f);
        deli = delj = delin = deljn = 0.0f;
        zsig = 0.0f;
    };
    if (nfr < 1 || nfr > p.kf || nfr > kMaxFrames) {
        outln(" *** auphot: frame " + fmt::ffint(nfr) + " outside the store ***");
        failed();
        return;
    }
    if (npe < 1 || npe > kMaxFitApertures || nced < 1 || nced > kMaxFitApertures) {
        outln(" *** auphot: aperture " + fmt::ffint(npe < 1 || npe > kMaxFitApertures ? npe : nced) +
              " outside 1.." + fmt::ffint(kMaxFitApertures) + " ***");
        failed();
        return;
    }

    // The inner edge of the sky ring.
    int nnap = 2;
    if (ipar != 0) {
        if (ap.nap < 1 || ap.nap > kMaxApertures) {
            outln(" *** auphot: " + fmt::ffint(ap.nap) + " apertures in use ***");
            failed();
            return;
        }
        nnap = ap.nap;
        // A ring thinner than 9 pixels takes the next aperture inwards
        // (never less than the first).
        if (ap.iap2 - ap.iap1(nnap) <= 8 && nnap > 1) --nnap;
    }

    if (io < 1 || io > pic.nii(nfr)) {
        outln(" **out of bound obj :" + ff(io, jo));
        failed();
        return;
    }
    if (jo < 1 || jo > pic.njj(nfr)) {
        outln(" **out of bound obj :" + ff(io, jo) + "  Photometry not done ***");
        failed();
        return;
    }

    // The picture, limited to the frame.
    ni = std::min(ni, p.nu);
    nj = std::min(nj, p.nv);
    thread_local std::vector<float> skybuf(static_cast<std::size_t>(kAuphotSkyBuffer));
    // The apertures' pixels are asked for at once, before the ring is
    // read: they arrive together, not row by row as the fit reaches them.
    prefetch_square(p.frame(nfr), p.nu, ni, nj, io, jo, ap.iap1(std::max(npe, nced)) / 2 + 2);
    int ipr = 0;
    int nsk = 0;
    // Beside blank pixels the ring leaves out the pixels opposite them too.
    mirrored_ring_sky(ap, mix, iskysec == 1 ? 1 : 0, false, sky, zsig, nnap, io, jo, ni, nj, p.frame(nfr), p.nu, p.nv, skybuf, kAuphotSkyBuffer, nsk, 0, ipr);
    if (ipr != 0) {
        failed();
        // A ring without valued pixels: the aperture's blank pixels are
        // still counted, so that the caller can say why.
        if (nblank != nullptr) {
            const int top = ipar != 0 ? std::min(nnap, kMaxFitApertures) : std::max(npe, nced);
            net_counts(ap, p, nfr, top, io, jo, ni, nj, 0.0f, *nblank);
        }
        return;
    }

    int blanks = 0;
    apfit(ap, p, nfr, io, jo, ni, nj, sky, npe, nced, ri, ang, ell, peak, rad, deli, delj, delin, deljn, false, &blanks);
    // The first-moment centre (of aperture nced) stands only on net light
    // and near the start; elsewhere the object keeps its start position.
    keep_centre_offsets(ri[static_cast<std::size_t>(nced - 1)], zsig, static_cast<float>(ap.na(nced)), static_cast<float>(ap.iap1(nced)),
                        io, jo, ni, nj, delin, deljn);

    // Growth-curve counts over every aperture.
    if (ap.nap != 1 && ipar != 0) {
        const int top = std::min(nnap, kMaxFitApertures);
        for (int m = 1; m <= top; ++m) {
            int here = 0;
            ri[static_cast<std::size_t>(m - 1)] = net_counts(ap, p, nfr, m, io, jo, ni, nj, sky, here);
            blanks = std::max(blanks, here);
        }
    }
    if (nblank != nullptr) *nblank = blanks;
}

}  // namespace xov

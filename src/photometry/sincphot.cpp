#include "photometry/sincphot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/move.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "numeric/ringmirror.h"
#include "numeric/sinckernel.h"
#include "objects/centroid.h"
#include "photometry/deriv.h"

namespace xov {

namespace {

// A pass along an axis is a plain copy below this shift.
constexpr float kNoShift = 1e-5f;
// The centring loop stops on steps this small, after at least kMinSteps.
constexpr float kStepDone = 0.005f;
constexpr int kMinSteps = 5;
constexpr int kBoxHalf = kSincBoxHalf;  // the shifted box is 7 x 7
constexpr int kPcentrIter = 20;  // iterations of the first centre
constexpr int kSkyBuffer = 50'000;

SincPlane plane_of(const Pics& p, int f) { return {&p.ix(1, 1, f), static_cast<std::size_t>(p.nu)}; }

// Shifts the window i1..i2, j1..j2 of frame nfr (cut to its picture).
void shift_window(int nfr, float xsh, float ysh, long long i1, long long i2, long long j1, long long j2, float sky, const Pics& p,
                  const SincParm& sinc) {
    if (!sincparm_ok(sinc)) return;
    if (nfr < 1 || nfr >= p.kf) return;  // the scratch frame holds the I pass
    const int ni = std::clamp(pic.nii(nfr), 0, p.nu);
    const int nj = std::clamp(pic.njj(nfr), 0, p.nv);
    const int ia = static_cast<int>(std::max<long long>(1, i1)), ib = static_cast<int>(std::min<long long>(ni, i2));
    const int ja = static_cast<int>(std::max<long long>(1, j1)), jb = static_cast<int>(std::min<long long>(nj, j2));
    if (ia > ib || ja > jb) return;
    const SincPlane frame = plane_of(p, nfr), mid = plane_of(p, p.kf);
    const bool doi = std::fabs(xsh) >= kNoShift, doj = std::fabs(ysh) >= kNoShift;
    const SincKernel kj = doj ? sinc_pass_kernel(ysh, sinc.jsincs, sinc.isincf, false) : SincKernel{};
    if (!doi) {
        move(nfr, p.kf, p);
    } else {
        // The rows the J pass reads: the window's, widened by the kernel's
        // half-length and by the whole-pixel part of the J shift.
        const long long reach = static_cast<long long>((sinc.isincf + 2) / 2) + std::min<long long>(std::llabs(kj.ish), nj);
        const int b1 = static_cast<int>(std::max<long long>(1, ja - reach));
        const int b2 = static_cast<int>(std::min<long long>(nj, jb + reach));
        const SincKernel ki = sinc_pass_kernel(xsh, sinc.isincs, sinc.isincf, false);
        sinc_pass_i(frame, mid, ni, ia, ib, b1, b2, ki.taps(), ki.is2, ki.ish, sky, sky);
    }
    if (!doj) {
        for (int j = ja; j <= jb; ++j) std::copy(mid.row(j) + (ia - 1), mid.row(j) + ib, frame.row(j) + (ia - 1));
    } else {
        sinc_pass_j(mid, frame, nj, ia, ib, ja, jb, kj.taps(), kj.is2, kj.ish, sky, sky);
    }
}

// Copies the window i1..i2, j1..j2 of the interim picture in frame f into
// its backup block (back false) or back from it.
void backup_window(const Pics& p, int f, int nii, int njj, int i1, int i2, int j1, int j2, bool back) {
    for (int j = j1; j <= j2; ++j) {
        std::int32_t* pict = &p.ix(i1, j, f);
        std::int32_t* copy = &p.ix(nii + i1, njj + j, f);
        if (back)
            std::copy_n(copy, i2 - i1 + 1, pict);
        else
            std::copy_n(pict, i2 - i1 + 1, copy);
    }
}

}  // namespace

void makesinc2(float shift, int nscale, int isincf, int& is2, int& ish, std::span<float> sinc) {
    sinckernel(shift, nscale, isincf, is2, ish, sinc, false);
}

void psincsh2(int nfr, float xsh, float ysh, int i0, int j0, int nps, float sky, const Pics& p, const SincParm& sinc) {
    shift_window(nfr, xsh, ysh, static_cast<long long>(i0) - nps, static_cast<long long>(i0) + nps, static_cast<long long>(j0) - nps,
                 static_cast<long long>(j0) + nps, sky, p, sinc);
}

void sincshif2(int nfr, float xsh, float ysh, float sky, const Pics& p, const SincParm& sinc) {
    if (nfr < 1 || nfr > p.kf) return;
    shift_window(nfr, xsh, ysh, 1, pic.nii(nfr), 1, pic.njj(nfr), sky, p, sinc);
}

float sinc_step(const std::array<float, 5>& v) {
    std::array<float, 5> d1{}, d2{};
    deriv(v, d1, d2, 1.0f, 5);
    if (d1[1] == d1[2]) return 0.0f;
    return damp_step(0.5f * (v[1] - v[3]) / (d1[1] - d1[2]));
}

void psfcen2(int kf1, int ipsff, int jpsff, float cdiam, int irobj, float& txsh, float& tysh, float sky, int itercen, const Pics& p,
             const SincParm& sinc, const CentroidRules& centring) {
    txsh = tysh = 0.0f;
    if (kf1 < 1 || kf1 >= p.kf) return;
    const int nii = pic.nii(kf1), njj = pic.njj(kf1);
    // The picture, its backup block and the 5 x 5 read around the centre
    // must lie in the frame.
    if (nii < 1 || njj < 1 || 2 * nii > p.nu || 2 * njj > p.nv || ipsff - kBoxHalf < 1 || ipsff + kBoxHalf > nii ||
        jpsff - kBoxHalf < 1 || jpsff + kBoxHalf > njj) {
        outln(" *** interim picture and its backup do not fit in frame" + fmt::I(kf1, 3) + ", no centring ***");
        return;
    }
    // The centring builds its apertures in tables of its own: the series'
    // tables in `apert` stay as they are.
    thread_local apert_t own;
    own = apert;
    std::array<float, 1> cx{}, cy{}, cm{};
    const std::array<int, 1> io{ipsff}, jo{jpsff};
    float pcsky = 0.0f;
    pcentr(own, centring, kf1, 0, p, cx, cy, cm, pcsky, io, jo, 1, cdiam, irobj, 1, kPcentrIter);

    txsh = static_cast<float>(ipsff) - cx[0];
    tysh = static_cast<float>(jpsff) - cy[0];
    backup_window(p, kf1, nii, njj, 1, nii, 1, njj, false);
    const int i1 = ipsff - kBoxHalf, i2 = ipsff + kBoxHalf, j1 = jpsff - kBoxHalf, j2 = jpsff + kBoxHalf;
    for (int count = 1;; ++count) {
        psincsh2(kf1, txsh, tysh, ipsff, jpsff, kBoxHalf, sky, p, sinc);
        std::array<float, 5> r{}, c{};
        // A blank pixel stands at the sky.
        const auto net = [&](int i, int j) {
            const std::int32_t v = p.ix(i, j, kf1);
            return is_blank(v) ? 0.0f : static_cast<float>(v) - sky;
        };
        for (int m = 0; m < 5; ++m) {
            r[static_cast<std::size_t>(m)] = net(ipsff - 2 + m, jpsff);
            c[static_cast<std::size_t>(m)] = net(ipsff, jpsff - 2 + m);
        }
        const float dy = sinc_step(c), dx = sinc_step(r);
        outln(fmt::I(count, 3) + "  Tot shift:" + fmt::F(txsh, 8, 4) + fmt::F(tysh, 8, 4) + ",  new delta:" + fmt::F(dx, 8, 4) + fmt::F(dy, 8, 4));
        if ((count >= kMinSteps && std::fabs(dx) <= kStepDone && std::fabs(dy) <= kStepDone) || count >= itercen) break;
        txsh += dx;
        tysh += dy;
        // Only the box was shifted: restoring it restores the copy.
        backup_window(p, kf1, nii, njj, i1, i2, j1, j2, true);
    }
}

bool aperphot(int nfr, int io, int jo, std::span<float> ri, std::span<float> sp, int ni, int nj, float& sky, float& zsig, const Pics& p,
              const PhotParm& parm) {
    const int nap = std::clamp(apert.nap, 1, kMaxFitApertures);
    std::fill(ri.begin(), ri.end(), 0.0f);
    std::fill(sp.begin(), sp.end(), 0.0f);
    if (nfr < 1 || nfr > p.kf) return false;
    ni = std::clamp(ni, 0, p.nu);
    nj = std::clamp(nj, 0, p.nv);
    const int nnap = apert.iap2 - apert.iap1(nap) > 8 ? nap : std::max(nap - 1, 1);
    static std::vector<float> skaray(kSkyBuffer);
    const std::span<const std::int32_t> ix = p.frame(nfr);
    int n3 = 0, ipr = 0;
    // Beside blank pixels the ring leaves out the pixels opposite them too.
    mirrored_ring_sky(apert, sky_mix(parm, p), parm.iskysec, false, sky, zsig, nnap, io, jo, ni, nj, ix, p.nu, p.nv, skaray, kSkyBuffer, n3, parm.iprt,
                      ipr);
    if (ipr != kSkyGood) {
        outln(ff(" *** sky evaluation problem, photometry not done **"));
        zsig = 0.0f;
        return false;
    }
    std::array<double, kMaxFitApertures> pix{};
    for (int k = 1; k <= nap; ++k) {
        const int h = apert.irow1(k);
        const int ja = std::max(1, jo - h), jb = std::min(nj, jo + h);
        double sum = 0.0;
        long long n = 0;
        for (int j = ja; j <= jb; ++j) {
            const int w = apert.it1(j - (jo - h) + 1, k);
            const int ia = std::max(1, io - w / 2), ib = std::min(ni, io + w / 2);
            if (ia > ib) continue;
            const std::int32_t* row = &p.ix(1, j, nfr);
            // A blank pixel is no data: it adds nothing (it stands at the
            // sky) and its area still counts.
            for (int i = ia; i <= ib; ++i)
                if (!is_blank(row[i - 1])) sum += static_cast<double>(static_cast<float>(row[i - 1]) - sky);
            n += ib - ia + 1;
        }
        ri[static_cast<std::size_t>(k - 1)] = static_cast<float>(sum);
        pix[static_cast<std::size_t>(k - 1)] = static_cast<double>(n);
    }
    if (sp.size() < static_cast<std::size_t>(nap) + 1) return true;
    // The profile per pixel: the centre pixel, the rest of aperture 1, the
    // rings; a ring without pixels has no mean.
    const bool centre_in = io >= 1 && io <= ni && jo >= 1 && jo <= nj;
    sp[0] = centre_in && !is_blank(p.ix(io, jo, nfr)) ? static_cast<float>(p.ix(io, jo, nfr)) - sky : 0.0f;
    const double a1 = pix[0] - (centre_in ? 1.0 : 0.0);
    sp[1] = a1 > 0.0 ? static_cast<float>((static_cast<double>(ri[0]) - sp[0]) / a1) : 0.0f;
    for (int k = 2; k <= nap; ++k) {
        const double a = pix[static_cast<std::size_t>(k - 1)] - pix[static_cast<std::size_t>(k - 2)];
        sp[static_cast<std::size_t>(k)] =
            a > 0.0 ? static_cast<float>((static_cast<double>(ri[static_cast<std::size_t>(k - 1)]) - ri[static_cast<std::size_t>(k - 2)]) / a) : 0.0f;
    }
    return true;
}

}  // namespace xov

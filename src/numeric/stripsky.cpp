// Skies of whole pictures and large regions from sampled rows, and the
// bright-star list entered by hand.
#include "numeric/stripsky.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/marks.h"
#include "common/nodata.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/inputs.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/pstat.h"
#include "numeric/regionsky.h"
#include "numeric/satlevel.h"

namespace xov {

namespace {

// mmm's automatic clip factor.
constexpr float kAutoClip = 1.0f;

// A message line: texts as given, each number after one blank.
void addto(std::string& s, const char* t) { s += t; }
void addto(std::string& s, int v) { s += ' ' + fmt::ffint(v); }
void addto(std::string& s, float v) { s += ' ' + fmt::ffreal(v); }
template <class... Args>
std::string msg(const Args&... args) {
    std::string s;
    (addto(s, args), ...);
    return s;
}

// stripsky for a frame already checked; returns the number of rows
// measured.
int strips_checked(int nfr, int i1, int j1, int i2, int j2, int nst, float& sky, float& sig, int iw, const Pics& p);

}  // namespace

bool stripmode(std::span<int, 5> nfr, const Pics& p) {
    int f = nfr[0];
    if (querynfr(f, p.kf, 0) != kQnfrDone) return true;
    nfr[0] = f;
    if (!frame_loaded(f)) return true;
    const int nii = std::min(pic.nii(f), p.nu);
    const int njj = std::min(pic.njj(f), p.nv);
    if (nfr[1] == 0 && nfr[2] == 0) {
        nfr[1] = 1;
        nfr[2] = nii;
        nfr[3] = 1;
        nfr[4] = njj;
    }
    const int i1 = nfr[1], i2 = nfr[2], j1 = nfr[3], j2 = nfr[4];
    // In 64 bits: a window typed near the limits spans more rows than an
    // integer holds, not a wrapped number of them.
    const int nst = static_cast<int>(std::clamp((static_cast<long long>(j2) - j1 + 1) / 20, 20LL, static_cast<long long>(kStripMaxRows)));
    float sky = 0.0f, sig = 0.0f;
    // Rows of blank pixels only measure nothing; with no row measured there
    // is no sky to compare the noise with, nor with a sky of 0 (a
    // bias-subtracted picture), where the ratio has no value.
    if (strips_checked(f, i1, j1, i2, j2, nst, sky, sig, 1, p) > 0) {
        const float ratio = sig / sky;
        if (std::isfinite(ratio))
            outln("    sig/mode = " + fmt::F(ratio, 7, 4));
        else
            outln("    sig/mode: no value, the mode is 0");
    }
    say_unknown_saturation(f, p.adusat);
    return true;
}

void stripsky(int nfr, int i1, int j1, int i2, int j2, int nst, float& sky, float& sig, int iw, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return;
    strips_checked(nfr, i1, j1, i2, j2, nst, sky, sig, iw, p);
}

namespace {

int strips_checked(int nfr, int i1, int j1, int i2, int j2, int nst, float& sky, float& sig, int iw, const Pics& p) {
    if (nst > kStripMaxRows) {
        outln("  +++ Too many rows, reset to 40 +++");
        nst = kStripMaxRows;
    } else if (nst <= 0) {
        outln("  +++ rows=0, set to 40 +++");
        nst = kStripMaxRows;
    }
    // A first column of 0 would make pstat take the current box.
    i1 = std::max(i1, 1);
    // The rows in 64 bits; rows beyond the picture measure nothing.
    const long long isep = (static_cast<long long>(j2) - j1 + 1) / nst;
    std::array<float, kStripMaxRows> mode{}, sg{};
    std::array<int, kStripMaxRows> cnt{};
    int n = 0;
    for (int k = 1; k <= nst; ++k) {
        const int row = sat_int(j1 - isep / 2 + k * isep);
        float ave = 0.0f, s = 0.0f;
        int np = -1;  // stays -1 when pstat measured nothing (blank pixels only)
        pstat(nfr, i1, row, i2, row, ave, s, np, iw == 1 ? 1 : -1, checked_frame_pics(p, nfr));
        if (np < 0) continue;
        mode[static_cast<std::size_t>(n)] = ave;
        sg[static_cast<std::size_t>(n)] = s;
        cnt[static_cast<std::size_t>(n)] = np;
        ++n;
    }
    sig = calsig(n, sg, cnt);
    sky = slomed(n, mode);
    int total = 0;
    for (int k = 0; k < n; ++k) total += cnt[static_cast<std::size_t>(k)];
    outln("  Sky from" + fmt::I(n, 3) + " rows: " + fmt::F(sky, 10, 3) + "  sigma/pix: " + fmt::F(sig, 9, 3) +
          "  total pixels used:" + fmt::I(total, 5));
    return n;
}

}  // namespace

int rowskyval(int nfrw, int nfmt, int nrow, int ni1, int ni2, float& avsky, float& avsig, const Pics& p) {
    // The signs carry the modes; the numbers are taken in 64 bits, so that
    // the lowest integer is a frame outside the store, not a wrapped one.
    const int nfr = sat_int(std::llabs(static_cast<long long>(nfrw)));
    const int nfm = sat_int(std::llabs(static_cast<long long>(nfmt)));
    if (nfr < 1 || nfr > p.kf || nfr > kMaxFrames) {
        outln(" *** rowskyval: frame " + fmt::ffint(nfr) + " outside the store ***");
        return 0;
    }
    const bool usemask = nfm > 0 && nfm < p.kf;
    if (nfrw > 0) outln("   ++ running rowskyval, no output --");

    const int nii = std::min(pic.nii(nfr), p.nu);
    const int njj = std::min(pic.njj(nfr), p.nv);
    const int jinit = nint(0.05f * static_cast<float>(njj));
    const int idy = nrow > 0 ? nint(0.9f * static_cast<float>(njj) / static_cast<float>(nrow)) : 0;

    int i1 = ni1, i2 = ni2;
    if (i1 < 1 || i1 > nii - 10) {
        outln(msg(" ++boundry not reasonable", i1, " changed to", 1));
        i1 = 1;
    }
    if (i2 < 10 || i2 > nii) {
        outln(msg(" ++boundry not reasonable", i2, " changed to", nii));
        i2 = nii;
    }
    if (i1 >= i2 - 10) {
        i1 = 1;
        i2 = nii;
        outln(msg(" ++region too small", 1, nii, " changed to full"));
    }
    i1 = std::max(i1, 1);

    const bool stars = nfmt <= 0 && bstarxy.nbstar > 0;
    const int nstar = std::min(bstarxy.nbstar, 20);
    if (!stars) outln(msg("delta y ", idy, " mask frame ", nfm, " mask? ", usemask ? 1 : 0));
    const int c1 = stars ? 1 : i1;
    const int c2 = stars ? nii : i2;

    thread_local std::vector<float> sample(static_cast<std::size_t>(kRowSkyMaxSample));
    std::array<float, kRowSkyMaxRows> rmode{}, rsig{};
    // Inside the pipeline, pixels without data take no part.
    const SkyPixels counted(nfr, p);
    int nav = 0;
    int iy = 0, npt = 0, lastn3 = 0;
    float lastmode = 0.0f, lastsig = 0.0f;
    // Stars whose circle reaches the current row, with dy^2.
    std::array<float, 20> sx{}, sr2{}, sdy2{};

    for (int j = 1; j <= nrow; ++j) {
        if (nav >= kRowSkyMaxRows) {
            outln(msg(" ++ row table full,", kRowSkyMaxRows, " rows kept, later rows not sampled"));
            break;
        }
        iy = jinit + nint((static_cast<float>(j) - 0.5f) * static_cast<float>(idy));
        npt = 0;
        // Rows outside the picture hold no pixels.
        if (iy < 1 || iy > njj || c1 > c2) continue;

        int ns = 0;
        if (stars) {
            const float y = static_cast<float>(iy);
            for (int k = 1; k <= nstar; ++k) {
                const float dy = y - bstarxy.bsty(k);
                const float r2 = bstarxy.bsrad(k) * bstarxy.bsrad(k);
                const float dy2 = dy * dy;
                // dx^2 + dy^2 is never below dy^2: a star this far off the
                // row takes no pixel of it.
                if (dy2 >= r2) continue;
                sx[static_cast<std::size_t>(ns)] = bstarxy.bstx(k);
                sr2[static_cast<std::size_t>(ns)] = r2;
                sdy2[static_cast<std::size_t>(ns)] = dy2;
                ++ns;
            }
        }
        const std::int32_t* px = &p.ix(c1, iy, nfr);
        const std::int32_t* mk = usemask ? &p.ix(c1, iy, nfm) : nullptr;
        auto keep = [&](int k) {  // k: offset from column c1
            if (mk && mk[k] != 0) return false;
            if (!counted.counts(c1 + k, iy, px[k])) return false;
            const float x = static_cast<float>(c1 + k);
            for (int s = 0; s < ns; ++s) {
                const float dx = x - sx[static_cast<std::size_t>(s)];
                if (dx * dx + sdy2[static_cast<std::size_t>(s)] < sr2[static_cast<std::size_t>(s)]) return false;
            }
            return true;
        };
        const int width = c2 - c1 + 1;
        // More candidates than the sample holds: every step-th of them.
        int step = 1;
        if (width > kRowSkyMaxSample) {
            int cand = 0;
            for (int k = 0; k < width; ++k) cand += keep(k) ? 1 : 0;
            step = (cand + kRowSkyMaxSample - 1) / kRowSkyMaxSample;
        }
        float* out = sample.data();
        // A whole row is counted where it lies (mmm_pixel_runs, the
        // results of mmm on its reals); other samples are gathered.
        const bool whole = step == 1 && !mk && ns == 0 && !counted.any() && std::find(px, px + width, kBlankPixel) == px + width;
        if (whole) {
            npt = width;
        } else {
            int cand = 0;
            for (int k = 0; k < width && npt < kRowSkyMaxSample; ++k) {
                if (!keep(k)) continue;
                if (cand++ % step == 0) out[npt++] = static_cast<float>(px[k]);
            }
        }
        if (npt <= 199) continue;

        int nz3 = 0, niter = 0;
        float zmean = 0, zmed = 0, zmode = 0, zsig = 0, zskew = 0, zrej = 0, onemean = 0;
        if (whole) {
            const PixelRun row{px, width};
            mmm_pixel_runs(std::span<const PixelRun>(&row, 1), npt, sample, nz3, zmean, zmed, zmode, zsig, zskew, zrej, niter, kAutoClip,
                           onemean);
        } else {
            mmm(sample, npt, nz3, zmean, zmed, zmode, zsig, zskew, zrej, niter, kAutoClip, onemean);
        }
        lastmode = zmode;
        lastsig = zsig;
        lastn3 = nz3;
        if (stars || nfrw < 0) outln(ff(j, iy, " npt,mode,sig: ", npt, zmode, zsig, nz3));
        if (nz3 <= 99) {
            outln("   ** too few pts after rejection, not used");
            continue;
        }
        rmode[static_cast<std::size_t>(nav)] = zmode;
        rsig[static_cast<std::size_t>(nav)] = zsig;
        ++nav;
    }
    outln(msg(nrow, iy, " last row npt,mode,sig: ", npt, lastmode, lastsig, lastn3));
    if (nav == 0) {
        // Nothing to reduce: the no-value of mmm is the result, and the
        // caller decides what stands in for it.
        avsky = kNoSky;
        avsig = kNoSky;
        outln(" ++ no row kept, no sky from rows");
        return 0;
    }

    int nkm = 0, nks = 0, niter = 0;
    float avmean = 0, avmed = 0, avmod = 0, zs = 0, zskew = 0, zrej = 0, onemean = 0;
    float sigmean = 0, sigmed = 0, sigmod = 0;
    mmm(rmode, nav, nkm, avmean, avmed, avmod, zs, zskew, zrej, niter, kAutoClip, onemean);
    mmm(rsig, nav, nks, sigmean, sigmed, sigmod, zs, zskew, zrej, niter, kAutoClip, onemean);
    outln(msg(" 1st mmm run for zmode", nkm, avmean, avmed, avmod, " sigmean: ", nks, sigmean, sigmod));
    if (nkm > 100) {
        // mmm on the same (already sorted) row modes gives the same result
        // again, so the two further runs are reported without being redone.
        outln(msg("running mmm(zmode) 2nd time", nkm, avmean, avmed, avmod));
        outln(msg("running mmm(zmode) 3rd time", nkm, avmean, avmed, avmod));
        outln(" ++++ give up on mmm, using slomed for avmode");
        avmod = slomed(nav, rmode);
        if (std::fabs(sigmod) < 0.000001f) sigmod = slomed(nav, rsig);
        nkm = nav;
    }
    avsky = avmod;
    avsig = sigmod;
    outln("  average sky (mode) and sigma from" + fmt::I(nav, 5) + " rows: " + fmt::F(avsky, 9, 3) +
          fmt::F(avsig, 9, 3) + " rows used " + fmt::I(nkm, 5) + fmt::I(nks, 5));
    return nav;
}

int wholerowsky(int nfr, float& avsky, float& avsig, const Pics& p, int nfm) {
    if (nfr < 1 || nfr > p.kf || nfr > kMaxFrames) return 0;
    const int nii = std::min(pic.nii(nfr), p.nu);
    const int njj = std::min(pic.njj(nfr), p.nv);
    if (nii < 1 || njj < 1) return 0;
    const bool usemask = nfm > 0 && nfm < p.kf;
    const int cstep = (nii + kRowSkyMaxSample - 1) / kRowSkyMaxSample;
    const int per_row = (nii + cstep - 1) / cstep;
    const int rows_fit = kRowSkyMaxSample / per_row;
    const int rstep = (njj + rows_fit - 1) / rows_fit;
    thread_local std::vector<std::int32_t> pixels(static_cast<std::size_t>(kRowSkyMaxSample));
    thread_local std::vector<float> sample(static_cast<std::size_t>(kRowSkyMaxSample));
    int n = 0;
    // Inside the pipeline, pixels without data take no part.
    const SkyPixels counted(nfr, p);
    // The rows sampled lie centred in their steps.
    for (int j = (rstep + 1) / 2; j <= njj; j += rstep) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        const std::int32_t* mk = usemask ? &p.ix(1, j, nfm) : nullptr;
        for (int i = 0; i < nii; i += cstep)
            if ((mk == nullptr || mk[i] == 0) && counted.counts(i + 1, j, row[i])) pixels[static_cast<std::size_t>(n++)] = row[i];
    }
    if (n == 0) return 0;
    int nz3 = 0, niter = 0;
    float zmean = 0, zmed = 0, zmode = 0, zsig = 0, zskew = 0, zrej = 0, onemean = 0;
    mmm_pixels(pixels, n, sample, nz3, zmean, zmed, zmode, zsig, zskew, zrej, niter, kAutoClip, onemean);
    avsky = zmode;
    avsig = zsig;
    return n;
}

SkyFrom globalsky(int nfrw, int nfmt, int nrow, int ni1, int ni2, float& avsky, float& avsig, const Pics& p) {
    float sky = 0.0f, sig = 0.0f;
    if (rowskyval(nfrw, nfmt, nrow, ni1, ni2, sky, sig, p) > 0) {
        avsky = sky;
        avsig = sig;
        return SkyFrom::rows;
    }
    const int nfm = std::abs(nfmt);
    if (wholerowsky(std::abs(nfrw), sky, sig, p, nfm) > 0) {
        avsky = sky;
        avsig = sig;
        return SkyFrom::whole;
    }
    return SkyFrom::none;
}

bool bstarlis() {
    bstarxy.nbstar = 0;
    int n = 0;
    for (;;) {
        out("  Enter number of bright star (0=flush) [" + fmt::I(bstarxy.nbstar, 2) + "]: ");
        n = bstarxy.nbstar;
        const int st = read1i(n);
        if (st == kReadEof) return true;
        if (st == kReadError) continue;
        break;
    }
    if (n <= 0) return true;
    n = std::min(n, kBstarlisMax);

    for (int k = 1; k <= n; ++k) {
        // Three reals in free form straight from the command input (not
        // written to the history file); a short line continues on the next
        // one, a "/" ends the record.  A word that does not read asks again.
        std::array<float, 3> v{bstarxy.bstx(k), bstarxy.bsty(k), bstarxy.bsrad(k)};
        for (;;) {
            out(" Enter x,y,radius for star" + fmt::I(k, 2) + ": ");
            std::array<float, 3> w = v;
            std::vector<std::string> words;
            const int st = readlist(3, words, [&](int m, std::string_view word) {
                return read_real(word, w[static_cast<std::size_t>(m - 1)]);
            }, false);
            if (st == kReadEof) {
                // Only the stars entered so far stay in the list.
                bstarxy.nbstar = k - 1;
                return true;
            }
            if (st == kReadDone) {
                v = w;
                break;
            }
        }
        bstarxy.bstx(k) = v[0];
        bstarxy.bsty(k) = v[1];
        bstarxy.bsrad(k) = v[2];
        bstarxy.nbstar = k;
    }
    return true;
}

}  // namespace xov

/*
 * Writes a star-mask macro from a photometry file and measures a ring sky that skips masked
 * pixels. skymask reads the objects of a frame through mordaper and finds the largest isolation
 * aperture. It also takes the radius of the first object with that aperture, and these two set the
 * discs of saturated objects. It then writes the header, then one "p" line per object that
 * star_disc sizes, then " end". masky gathers the unmasked pixels that have data into skaray, and
 * notes the runs of neighbouring pixels for the noise estimate. It then runs mmm on them and picks
 * the sky.
 */
#include "photometry/starmask.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/nodata.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/mmm.h"
#include "numeric/pixnoise.h"
#include "numeric/regionsky.h"
#include "photometry/morphology.h"

namespace xov {

namespace {

constexpr int kSaturated = 4;  // the class of a saturated object
constexpr int kMaskFrame = 2;  // the frame the macro masks

}  // namespace

// napmax 12 gives nint(8.04) = 8.
int saturated_limit(int napmax) { return nint(0.67f * static_cast<float>(napmax)); }

std::optional<int> star_disc(int icl, int ids, float err, float rad, int idsatlim, float radmax) {
    // A saturated object whose isolation aperture is below idsatlim gets 2.2 radmax; otherwise it
    // gets twice its own radius.
    if (icl == kSaturated) return trunc_int(ids < idsatlim ? 2.2f * radmax : 2.0f * rad);
    if (ids <= 2) return std::nullopt;
    // ids 5, err 8 and rad 3 give trunc(6.0) = 6, while err 4 gives trunc(4.5) = 4.
    if (err < 5.0f || ids <= 4) return trunc_int(1.5f * rad);
    return trunc_int(2.0f * rad);
}

bool skymask(int nfr, const Pics& p) {
    // Every exit returns true, so the command never fails as a whole.
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (nfr > objcat.nposfil || nfr > kListStore) {
        outln(" *** FRAME NUMBER MUST <=2 FOR POSITION FILE");
        return true;
    }
    if (!frame_loaded(nfr)) return true;
    PhmLoaded objs;
    std::string comstr, root;
    if (mordaper(nfr, objs, list_capacity(), comstr, root) != 0) return true;
    // The largest isolation aperture, and the radius of the first object
    // that has it.
    int napmax = 0;
    float radmax = 0.0f;
    for (int i = 1; i <= objs.nob; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // The strict comparison keeps the radius of the first object when several share the
        // largest aperture.
        if (i == 1 || objs.ids[k] > napmax) {
            napmax = objs.ids[k];
            radmax = objs.rad[k];
        }
    }
    const int idsatlim = saturated_limit(napmax);
    const std::string name = root + "bp.macro";
    outln("  ...Output macro file name: " + fmt::A(name, 20));
    outln("   ... macro automatically created for mask in frame 2");
    OutFile f;
    // If the macro file cannot be opened, nothing is written.
    if (opennew(f, kOpennewMoveAside, static_cast<int>(name.size()), name) != 0) return true;
    f << "# star mask pixel map macro created from " << fmt::A(root + ".phm", 22) << '\n';
    f << "crbp\n";
    f << fmt::I(kMaskFrame, 2) << '\n';
    f << fmt::I(pic.nii(nfr), 6) << fmt::I(pic.njj(nfr), 6) << '\n';
    for (int i = 1; i <= objs.nob; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const auto d = star_disc(objs.icl[k], objs.ids[k], objs.err[k], objs.rad[k], idsatlim, radmax);
        if (!d) continue;
        // The disc is centred on the object's catalogue position in frame nfr.
        f << 'p' << fmt::I(objcat.ijoi(i, nfr), 6) << ' ' << fmt::I(objcat.ijoj(i, nfr), 6) << ' ' << fmt::I(*d, 4)
          << '\n';
    }
    f << '\n' << " end" << '\n';
    return true;
}

void masky(const apert_t& ap, SkyMix mix, int irc, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj, std::span<const std::int32_t> ix,
           int nu, int nv, std::span<const std::int32_t> imask, std::span<float> skaray, int msky, int& n3, int iw,
           int& ipr) {
    // msky is clamped to 0..skaray.size(), so the writes below stay inside skaray.
    msky = std::max(0, std::min<int>(msky, static_cast<int>(skaray.size())));
    ni = std::min(ni, nu);
    nj = std::min(nj, nv);
    if (nu >= 1) {
        // nj is limited to the rows that both ix and imask hold, so the reads of either span stay
        // in range.
        const auto held = static_cast<long long>(std::min(ix.size(), imask.size())) / nu;
        nj = static_cast<int>(std::min<long long>(nj, held));
    }
    // Without a valid ring, ir1 is -1, so no row leaves out an inner chord.
    const bool ring = irc == 1 && nnap >= 1 && nnap <= kMaxApertures;
    const int ir2 = ap.irow2, ir1 = ring ? ap.irow1(nnap) : -1;
    int n = 0;
    bool full = false;
    // The runs of neighbouring pixels taken, for the noise of the ring's
    // pixels.
    std::vector<PixelRun> runs;
    for (int j = std::max(1, jo - ir2); j <= std::min(nj, jo + ir2) && !full; ++j) {
        const int h2 = ap.it2(j - jo + ir2 + 1) / 2;
        // The inner aperture's chord in this row: columns a..b left out.
        int a = io + 1, b = io;
        if (ring && std::abs(j - jo) <= ir1) {
            const int h1 = ap.it1(j - jo + ir1 + 1, nnap) / 2;
            a = io - h1;
            b = io + h1;
        }
        const std::size_t base = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu);
        bool in_run = false;
        for (int i = std::max(1, io - h2); i <= std::min(ni, io + h2); ++i) {
            const std::size_t w = base + static_cast<std::size_t>(i - 1);
            // Masked pixels and pixels without data are no sky.
            if ((i >= a && i <= b) || imask[w] != 0 || nodata_value(ix[w], mix.chip_rules)) {
                in_run = false;
                continue;
            }
            // Reaching msky stops both loops, and the sky comes from the pixels gathered so far.
            if (n >= msky) {
                full = true;
                break;
            }
            skaray[static_cast<std::size_t>(n++)] = static_cast<float>(ix[w]);
            if (in_run)
                ++runs.back().n;
            else
                runs.push_back({ix.data() + w, 1});
            in_run = true;
        }
    }
    if (full) {
        outln(" +++sky pixel num >" + ff(msky) + " pixels");
        outln(" ...SKY DETERMINED FROM INCOMPLETE APERTURE");
    }
    if (n <= 0) {
        outln(" **** Sky pixel number <= 0 ****");
        // sky and zsig are left untouched in this case.
        ipr = kSkyNoPixels;
        return;
    }
    ipr = kSkyGood;
    float mean = 0, median = 0, mode = 0, sigma = 0, skew = 0, zrej = 0, onemean = 0;
    int niter = 0;
    mmm(skaray, n, n3, mean, median, mode, sigma, skew, zrej, niter, 1.0f, onemean);
    zsig = sigma;
    // The noise of neighbouring pixels is only worked out if ring_sky_choice calls the lambda.
    sky = ring_sky_choice(skyformula(mix, median, mean, skew, onemean), sigma, skaray, n, [&runs, mix] { return neighbour_noise(runs, mix.chip_rules); });
    if (iw == 1)
        outln(" pix#" + fmt::I(n3, 5) + " " + "mean,med,mod,sky:" + fmt::F(mean, 9, 2) + fmt::F(median, 9, 2) +
              fmt::F(mode, 9, 2) + fmt::F(sky, 9, 2) + " sig" + fmt::F(zsig, 9, 2));
}

}  // namespace xov

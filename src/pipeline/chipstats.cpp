#include "pipeline/chipstats.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/marks.h"
#include "common/outfiles.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/mmm.h"
#include "numeric/stripsky.h"
#include "picfile/fitsread.h"
#include "pipeline/bleedmap.h"
#include "pipeline/brightstars.h"
#include "pipeline/chipchecks.h"
#include "pipeline/ghostmask.h"
#include "pipeline/headwcs.h"
#include "pipeline/maskframe.h"
#include "pipeline/pipefiles.h"
#include "pipeline/usersettings.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

constexpr int kNameLen = 60;
constexpr int kReportNameLen = 35;
constexpr float kEmptyRms = 999.9f;
constexpr float kEmptySky = 9999.9f;
constexpr int kSkyRows = 100;
constexpr int kSkyMargin = 50;
constexpr float kClip = 3.0f;
constexpr float kStrong = 5.0f;
// A deviation in sigmas when the sigma is 0: too large for its field, so
// that it prints as asterisks.
constexpr float kNoSigma = 1.0e9f;

// mmm of one sample: the mean, median, mode, sigma and the count kept;
// an empty sample gives zeros.
struct Summary {
    int n = 0, kept = 0;
    float mean = 0.0f, median = 0.0f, mode = 0.0f, sigma = 0.0f;
};
Summary summarise(std::vector<float> v) {
    Summary s;
    s.n = static_cast<int>(v.size());
    if (s.n == 0) return s;
    float skew = 0.0f, reject = 0.0f, onemean = 0.0f;
    int niter = 0;
    mmm(v, s.n, s.kept, s.mean, s.median, s.mode, s.sigma, skew, reject, niter, kClip, onemean);
    return s;
}

// One measured chip standing out.
struct Outlier {
    int chip;
    float value, d;
};

std::string rms_line(const Outlier& o, float mean, float d) {
    return " chip " + I(o.chip, 2) + "  rms of sky:" + F(o.value, 7, 2) + "  mean rms" + F(mean, 7, 2) +
           "  sigma off:" + F(d, 6, 2);
}
std::string sky_line(const Outlier& o, float mean, float d) {
    return " chip " + I(o.chip, 2) + "  sky value:" + F(o.value, 8, 2) + "  mean sky" + F(mean, 8, 2) +
           "  sigma off:" + F(d, 6, 2);
}
float in_sigmas(float d, float sigma) { return sigma > 0.0f ? d / sigma : kNoSigma; }

void mark_empty(int jj, const std::string& cext, bool unread = false) {
    outln(" *** Chip " + cext + (unread ? " cannot be read; skipped " : " is empty; skipped "));
    imagestats.ch_rms(jj) = kEmptyRms;
    imagestats.ch_sky(jj) = kEmptySky;
    imagestats.imstatspar(jj) = -1;
}

// The mask of the chip in frame 1 built afresh in frame 2: its bad pixels
// and its saturated pixels (at adusat - 500).
void chip_mask(const Pics& p, bool say) {
    createmask(p.frame(1).data(), p.frame(2).data(), p.nu, p.nv, pic.nii(1), pic.njj(1), pic.nii(2), pic.njj(2), 0);
    pic.nfl(6, 2) = 1;
    if (say) outln(" ^^^^ created bad column mask from image");
    satumap(1, 2, piperun.chipsat - 500.0f, p, 1);
}

// Measures chip jj of filen: frame 1 the chip, frame 2 its mask.
void measure_chip(int jj, const std::string& filen, const Pics& p) {
    const std::string cext = std::to_string(jj);
    pipeparm.jchip = jj;
    outln(ff(" @@@ Obtaining bright stars, sky, & rms for chip ", cext, " filter ", filinfo.nfilref));
    const std::string chipname = filen + "^" + cext;
    outln("  ^^^^ reading image: " + chipname);
    int ir = -1, flag = 0;
    rdkfits(1, chipname, 0, p, ir, 0);
    // A chip that cannot be read has no statistics: frame 1 holds some
    // other picture.
    if (ir != 0) {
        mark_empty(jj, cext, true);
        return;
    }
    blankpixels(1, p);
    chkwcshead(1, filen, cext);
    if (chzeros(1, p, flag) == kChipEmpty) {
        mark_empty(jj, cext);
        return;
    }
    smspars(1, chipname);
    getadusat(piperun.chipsat, fitspar.saturate(1), pipeparm.adusatpipe);
    chip_mask(p, true);
    outln(" ^^^ find bright stars for chip");
    usnodri(1, p.kf, xovarm.bsmag1, xovarm.bsmag2, pipeparm.igetstar);
    const int nb = std::min(bstarxy.nbstar, kMaxChipStars);
    for (int k = 1; k <= nb; ++k) {
        imagestats.ch_bsx(k, jj) = bstarxy.bstx(k);
        imagestats.ch_bsy(k, jj) = bstarxy.bsty(k);
        imagestats.ch_bsmag(k, jj) = bstarxy.bsmag(k);
    }
    imagestats.nbstar_ch(jj) = nb;
    bstarmask(2, 1, p, cext, 1, 1, 0);
    // A chip too narrow for the row sky between the margins (or whose
    // sampled rows are all masked) takes the sky of whole rows.  Where the
    // bright stars' discs leave no pixel at all, the sky is taken with the
    // discs left in (bad and saturated pixels still out), so that the chip
    // has a sky of its unsmoothed picture like every other chip; frame 2 is
    // then built again with the discs.  A chip with no good pixel even so
    // has no sky, and no statistics for the later steps, which then measure
    // the sky themselves.
    float sky = 0.0f, rms = 0.0f;
    SkyFrom from = globalsky(1, 2, kSkyRows, kSkyMargin, pic.nii(1) - kSkyMargin, sky, rms, p);
    if (from == SkyFrom::none && nb > 0) {
        chip_mask(p, false);
        from = globalsky(1, 2, kSkyRows, kSkyMargin, pic.nii(1) - kSkyMargin, sky, rms, p);
        if (from != SkyFrom::none)
            outln("  ++ bright-star discs cover chip " + cext + "; sky taken with the discs left in");
        bstarmask(2, 1, p, cext, 1, 1, 0);
    }
    if (from == SkyFrom::none) {
        outln(" *** Chip " + cext + ": no unmasked pixel for a sky; no statistics");
        imagestats.ch_sky(jj) = 0.0f;
        imagestats.ch_rms(jj) = 0.0f;
        imagestats.imstatspar(jj) = 0;
        return;
    }
    if (from == SkyFrom::whole) outln("  ++ no row sky for chip " + cext + "; sky from whole rows");
    imagestats.ch_sky(jj) = sky;
    imagestats.ch_rms(jj) = rms;
    imagestats.imstatspar(jj) = 1;
}

// The report line of chip jj: its sky, noise and bright stars; "no sky"
// for a chip measured without one.
std::string chip_line(int jj) {
    const bool nosky = imagestats.imstatspar(jj) == 0;
    const std::string columns = nosky ? fmt::X(3) + "no sky" + fmt::X(2) + "no sky"
                                      : F(imagestats.ch_sky(jj), 9, 2) + F(imagestats.ch_rms(jj), 8, 2);
    return I(jj, 3) + "  " + columns + "      " + I(imagestats.nbstar_ch(jj), 3);
}

}  // namespace

void frstats(int jc1, int jc2, std::string_view filen_in, const Pics& user_view) {
    if (jc1 < 1 || jc2 > kMaxChips) {
        outln(" *** chip range" + I(jc1, 4) + " to" + I(jc2, 4) + " refused: chips 1 to" + I(kMaxChips, 3) +
              " only ***");
        return;
    }
    piperun.imaskpipe = 2;
    pipeparm.itqspipe = 1;
    const Pics p = chip_view(user_view);
    filinfo.nfilref = 1;
    const std::string filen(trimr(filen_in.substr(0, std::min<std::size_t>(filen_in.size(), kNameLen))));
    for (int jj = jc1; jj <= jc2; ++jj) measure_chip(jj, filen, p);

    const std::size_t us = filen.find('_');
    const std::string report = us == std::string::npos ? std::string() : filen.substr(0, us);
    std::vector<std::string> lines;
    lines.push_back("    --- Summary of chip statististics for: " + fmt::A(report, 24) + " ---");
    lines.push_back(" chip#   sky     rms    N(stars brighter than" + F(xovarm.bsmag2, 6, 2) + ")");
    std::vector<float> skies, noises;
    for (int jj = jc1; jj <= jc2; ++jj) {
        lines.push_back(chip_line(jj));
        if (imagestats.imstatspar(jj) == 1) {
            skies.push_back(imagestats.ch_sky(jj));
            noises.push_back(imagestats.ch_rms(jj));
        }
    }
    const Summary sk = summarise(skies), rm = summarise(noises);
    lines.push_back(I(sk.n, 4) + I(sk.kept, 4) + " mean/med/mod sky:" + F(sk.mean, 9, 2) + F(sk.median, 9, 2) +
                    F(sk.mode, 9, 2) + F(sk.sigma, 7, 2));
    lines.push_back(I(rm.n, 4) + I(rm.kept, 4) + " mean/med/mod rms:" + F(rm.mean, 7, 2) + F(rm.median, 7, 2) +
                    F(rm.mode, 7, 2) + F(rm.sigma, 6, 2));
    for (const std::string& l : lines) outln(l);

    // Outliers: strictly beyond 3 sigma; 5 or more from the mean flags
    // strongly.  An empty sample flags nothing.
    std::vector<Outlier> rms_out, sky_out;
    bool flagged = false, strong = false;
    for (int jj = jc1; jj <= jc2; ++jj) {
        if (imagestats.imstatspar(jj) != 1) continue;
        const float dr = std::fabs(imagestats.ch_rms(jj) - rm.mean);
        if (dr > kClip * rm.sigma) {
            const Outlier o{jj, imagestats.ch_rms(jj), dr};
            outln(rms_line(o, rm.mean, dr));
            rms_out.push_back(o);
            flagged = true;
            strong = strong || dr >= kStrong;
        }
        const float ds = std::fabs(imagestats.ch_sky(jj) - sk.mean);
        if (ds > kClip * sk.sigma) {
            const Outlier o{jj, imagestats.ch_sky(jj), ds};
            outln(sky_line(o, sk.mean, ds));
            sky_out.push_back(o);
            flagged = true;
            strong = strong || ds >= kStrong;
        }
    }
    if (rm.n > 0 && kClip * rm.sigma >= rm.mean) flagged = true;

    const std::string fname = report + (strong ? ".sta.CHECK" : flagged ? ".sta.check" : ".sta");
    OutFile file;
    if (opennew(file, kOpennewMoveAside, kReportNameLen, fname) != 0) return;
    for (const std::string& l : lines) file << l << '\n';
    file << " chips with outlying stats, or rms too scattered" << '\n';
    for (const Outlier& o : rms_out) file << rms_line(o, rm.mean, in_sigmas(o.d, rm.sigma)) << '\n';
    for (const Outlier& o : sky_out) file << sky_line(o, sk.mean, in_sigmas(o.d, sk.sigma)) << '\n';
}

bool frstdri(const Pics& user_view) {
    const PipelineRun run_settings;
    const Pics p = chip_view(user_view);
    std::string name, found;
    for (;;) {
        out(" Enter image name: ");
        if (read_raw(name, kNameLen) != ReadStatus::ok) return true;
        int iimex = 0;
        imageex(name, found, iimex);
        if (iimex != kExNone) break;
        outln(" **** no image for " + std::string(trimr(name)));
        // No name is offered: Enter ends the command.
        if (blank_refused()) return true;
    }
    int st = 0;
    const int nextend = readnextend(found, st);
    outln(ff(" # of extension: ", nextend, st));
    int n1 = 1, n2 = nextend;
    if (!ask2i("  Enter chip number range, 0=all [" + I(n1, 3) + I(n2, 3) + "]: ", n1, n2)) return true;
    if (n1 == 0) {
        n1 = 1;
        n2 = nextend;
    }
    int save = 0;
    if (!ask1i("  Do you want to save mask frames? 0=no [" + I(save, 1) + "]: ", save)) return true;
    initghost();
    frstats(n1, n2, name, p);
    pipeparm.itqspipe = 0;
    return true;
}

}  // namespace xov

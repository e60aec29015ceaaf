#include "pipeline/pipeobjf.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/marks.h"
#include "common/nodata.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textout.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "imageops/arith.h"
#include "imageops/badpix.h"
#include "imageops/move.h"
#include "imageops/smooth.h"
#include "imageops/transforms.h"
#include "imageops/twoframe.h"
#include "objects/engines.h"
#include "objects/finder.h"
#include "objects/liststore.h"
#include "objects/posfile.h"
#include "objects/refmatch.h"
#include "objects/rejects.h"
#include "objects/satstar.h"
#include "objects/quickfind.h"
#include "pipeline/photsetups.h"
#include "pipeline/bleedmap.h"
#include "pipeline/brightstars.h"
#include "pipeline/chipchecks.h"
#include "pipeline/chipstage.h"
#include "pipeline/ghostmask.h"
#include "pipeline/headwcs.h"
#include "pipeline/imageline.h"
#include "pipeline/maskframe.h"
#include "pipeline/matchplace.h"
#include "pipeline/outnames.h"
#include "pipeline/pipefind.h"
#include "pipeline/satpix.h"
#include "pipeline/trailmarks.h"
#include "pipeline/wcsstart.h"

namespace xov {

namespace {

using fmt::I;

constexpr int kImage = 1;        // the working chip
constexpr int kSecond = 2;       // the second finding filter
constexpr int kMask = 3;         // the finding mask
constexpr int kAsRead = 4;       // the chip as read after the repairs
constexpr int kSatMargin = 500;  // added to SATURATE for the first replacement
constexpr float kVeryBright = 9.0f;
constexpr int kMaxAdulow = 5;    // filters with their own reference-star limit

// The bad pixels of picture frame pf into mask frame kMask: ipar 0 a fresh
// mask, 1 added to the mask there.
void mask_from(int pf, int ipar, const Pics& p) {
    createmask(p.frame(pf).data(), p.frame(kMask).data(), p.nu, p.nv, pic.nii(pf), pic.njj(pf), pic.nii(kMask),
               pic.njj(kMask), ipar);
    pic.nfl(6, kMask) = 1;
}

// The chip's bright stars: those its statistics hold, else the catalogue's.
void bright_stars(int ich, const Pics& p) {
    if (ich >= 1 && ich <= kMaxChips && imagestats.imstatspar(ich) == 1) {
        const int n = std::clamp(imagestats.nbstar_ch(ich), 0, kMaxChipStars);
        bstarxy.nbstar = n;
        for (int k = 1; k <= n; ++k) {
            bstarxy.bstx(k) = imagestats.ch_bsx(k, ich);
            bstarxy.bsty(k) = imagestats.ch_bsy(k, ich);
            bstarxy.bsmag(k) = imagestats.ch_bsmag(k, ich);
            bstarxy.bsrad(k) = qkmaskrad(bstarxy.bsmag(k));
        }
        return;
    }
    usnodri(kImage, p.kf, xovarm.bsmag1, xovarm.bsmag2, pipeparm.igetstar);
}

// The reference stars of frame 1 for matching the second filter: the quick
// find and the choice without a file.
void quick_reference(const Pics& p) {
    outln(ff(" ^^^ qfnd ", "  jlpos ", objcat.jlpos(1), objcat.ilpos(1), objcat.jlpos(2), objcat.ilpos(2)));
    quickfind(kImage, pipe_find_setup(), p);
    outln(" ^^^ arf ");
    pipeparm.adulowpipe = pipeparm.adulowfil(std::clamp(filinfo.nfilref, 1, kMaxAdulow));
    pipeline_autoref(kImage, p, 0);
}

// The list of list 1 into `satstars`, the first 1000 kept.
void keep_satstars() {
    const int n = objcat.nob(1);
    satstars.nsatstars = std::min(n, kMaxSatStars);
    for (int k = 1; k <= satstars.nsatstars; ++k) {
        satstars.ixsats(k) = objcat.ijoi(k, 1);
        satstars.jysats(k) = objcat.ijoj(k, 1);
    }
    if (n > kMaxSatStars) outln(ff("  +++", n, "saturated stars found; the first", kMaxSatStars, "kept"));
}

// The transform of the second finding filter's chip (frame 2) from frame
// 1 into `transf`: the shift and rotation the shift step stored, or a
// match of the reference stars (one on too few stars refused).  A failed
// match leaves kFailedMatch: the finding then takes the first filter alone
// (world coordinates off by tens of pixels, which fail a match, would
// double every star of the sum).
void second_shift(int nfil2, int nch, const Pics& p) {
    if (matchinfo.ichipsh != 2 && matchinfo.ichipsh != 3) {
        transf.dxmean = matchinfo.pmxshift(nfil2, nch);
        transf.dymean = matchinfo.pmyshift(nfil2, nch);
        transf.deltath = matchinfo.pmdeltath(nfil2, nch);
        return;
    }
    int is = 0, js = 0;
    if (pipeparm.iwcssh == 1 && wcspar.iwcs == 1) {
        wcsshift_stars(kSecond, filinfo.nfilref, is, js);
        outln("  ^^^ estimated shifts from wcs: " + I(is, 5) + I(js, 5));
    }
    piperun.iinitpipe = is;
    piperun.jinitpipe = js;
    outln("  ^^^^ computing shifts between filters 1 & 2");
    pipe_match(kSecond, imagestats.ich_id, nfil2, p);
}

// The finding mask's marks of the pixels where the working chip held no
// data when it was read (a blank band, a filter's gap, its mask file's bad
// pixels) become kMaskNoData, so that they can be told from the marks of
// the bright stars' columns where the second filter fills them.
void mark_nodata(const Pics& p) {
    const SkyPixels counted(kImage, p);
    if (!counted.any()) return;
    const int ni = std::min({pic.nii(kImage), pic.nii(kMask), p.nu}), nj = std::min({pic.njj(kImage), pic.njj(kMask), p.nv});
    for (int j = 1; j <= nj; ++j) {
        const std::int32_t* asread = p.row(j, kAsRead).data();
        std::int32_t* m = p.row(j, kMask).data();
        for (int i = 0; i < ni; ++i)
            if (m[i] > 0 && !counted.counts(i + 1, j, asread[i])) m[i] = kMaskNoData;
    }
}

// Where the finding image took the second filter's pixel alone (the first
// holds none there), the search looks for objects: the mark kMaskNoData
// becomes kMaskSecondFills.  Other marks (a bright star's columns) stay.
void second_fills(const Pics& p) {
    if (last_second_alone.count == 0) return;
    const int ni = std::min({last_second_alone.ni, pic.nii(kMask), p.nu}), nj = std::min({last_second_alone.nj, pic.njj(kMask), p.nv});
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* m = p.row(j, kMask).data();
        for (int i = 0; i < ni; ++i)
            if (m[i] == kMaskNoData && last_second_alone.at(i + 1, j)) m[i] = kMaskSecondFills;
    }
}

// Where the second finding filter's pixel is bad (its mask file marks it,
// or it lies on that filter's bleeding trail, `trails2`, on the second
// chip's own grid), the finding image takes the first filter's pixel
// alone (at the average's noise, as every pixel one filter gives alone):
// frame 1 gets back what it held before the sum (frame 4, the chip as
// read, which differs from it only where the finding mask marks a pixel
// bad).  A trail of the second filter lies beside the first filter's at
// the dither's shift; its light, averaged in, would be found as objects
// along the first filter's trail where that filter has none.  The finding
// mask stays the first filter's own: it is the mask written for that
// filter, and the second filter's bad pixels tell nothing of the first's.
// The second chip's pixels without data (blank, or a strip its dither
// does not reach) took no part in the sum already.  Frame 2 holds the
// second chip on entry and its mask, placed on frame 1, on return.
void second_mask(int nfil1, int nfil2, std::string_view maskstr, int nmask, const PipeLine& mw, const std::string& chip,
                 const std::vector<char>& trails2, int ni2, int nj2, const Pics& p) {
    const int di = nint(transf.dxmean), dj = nint(transf.dymean);
    bool masked = false;
    if (nmask >= 0) {
        std::string mname;
        getmasknam(nfil2, std::span<const int>(mw.ib), std::span<const int>(mw.ie), maskstr, mname);
        const std::string m = stageword(mname);
        outln(" ^^^ read in mask for frame 2: " + m);
        // No mask named for this filter: nothing to read (the reader would
        // ask for a name).
        if (!m.empty()) {
            masked = readstagemask(kSecond, m, chip, p);
            if (!masked) maskunread(m, nfil2, chip);
        }
    }
    if (masked) shiftp(kSecond, 0.0f, 0.0f, p, 2, MatchPlacing::whole_transform);
    if (!masked && trails2.empty()) return;
    const int ni = std::min(pic.nii(kImage), p.nu), nj = std::min(pic.njj(kImage), p.nv);
    const int mi = masked ? std::min({ni, pic.nii(kSecond)}) : 0, mj = masked ? std::min({nj, pic.njj(kSecond)}) : 0;
    // Whether the second chip's pixel paired with (i, j) of the first lies
    // on one of its trails.
    const auto on_trail = [&](int i, int j) {
        const int a = i + di, b = j + dj;
        return !trails2.empty() && a >= 1 && a <= ni2 && b >= 1 && b <= nj2 &&
               trails2[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(ni2) + static_cast<std::size_t>(a - 1)] != 0;
    };
    long long alone = 0;
    for (int j = 1; j <= nj; ++j) {
        const std::int32_t* bad2 = j <= mj ? p.row(j, kSecond).data() : nullptr;
        std::int32_t* bad1 = p.row(j, kMask).data();
        const std::int32_t* asread = p.row(j, kAsRead).data();
        std::int32_t* img = p.row(j, kImage).data();
        for (int i = 0; i < ni; ++i) {
            if (bad1[i] > 0 || !((bad2 != nullptr && i < mi && bad2[i] != 0) || on_trail(i + 1, j))) continue;
            if (bad1[i] == kMaskSecondFills) {
                // Neither filter holds data here: the pixel is the first
                // filter's repaired one again, masked for the search.
                img[i] = asread[i];
                bad1[i] = kMaskNoData;
                last_second_alone.unmark(i + 1, j);
                continue;
            }
            if (bad1[i] != 0) continue;
            img[i] = alone_in_average(asread[i], last_pair_skies);
            ++alone;
        }
    }
    if (alone > 0)
        outln("  ++ " + fmt::ffint(alone) + " pixels bad in filter " + fmt::ffint(nfil2) + ": the finding image takes filter " +
              fmt::ffint(nfil1) + " alone there");
}

// The bleeding trails of the saturated stars (list 1, the first filter's)
// on the second filter's chip (frame 2), where the match in `transf`
// places them; none when the match failed.
std::vector<char> second_trails(const Pics& p) {
    if (transf.dxmean == kFailedMatch || transf.dymean == kFailedMatch) return {};
    std::vector<std::pair<int, int>> centres;
    for (int k = 1; k <= objcat.nob(1); ++k)
        centres.emplace_back(nint(static_cast<double>(objcat.ijoi(k, 1)) + transf.dxmean),
                             nint(static_cast<double>(objcat.ijoj(k, 1)) + transf.dymean));
    if (centres.empty()) return {};
    const std::int32_t sat = nint(static_cast<double>(satvalue(fitspar.saturate(kSecond), pipeparm.adusatpipe)));
    return bleed_areas(kSecond, centres, sat, kTrailEdge, p);
}

// The chip of the second finding filter added into frame 1 where both
// filters hold good data; elsewhere frame 1 keeps the first filter's
// pixels, and the finding mask stays the first filter's own.  False, with
// nothing changed but frame 2, when
// its chip cannot be read, is empty or holds no raw counts: the finding
// then goes on without it.
bool add_second(int nfil1, int nfil2, std::string_view filestr, std::string_view maskstr, int nmask,
                const PipeLine& iw, const PipeLine& mw, const std::string& chip, int nch, const Pics& p) {
    outln(ff(" *** summing filter images ", nfil1, nfil2, " for object finding"));
    const std::string chip2 = stageimage(filestr, iw, nfil2) + "^" + chip;
    int flag = 0;
    if (!readstagechip(kSecond, chip2, p) || chzeros(kSecond, p, flag) == kChipEmpty ||
        !chkrawsky(kSecond, chip2, p)) {
        outln("  +++ chip " + chip2 + " of filter " + fmt::ffint(nfil2) + " left out of the finding");
        return false;
    }
    piperun.irplim = -10;
    piperun.irprep = nint(static_cast<double>(satvalue(fitspar.saturate(kSecond), pipeparm.adusatpipe)));
    smspars(2, chip2);
    rplepipe(kSecond, p);

    second_shift(nfil2, nch, p);
    const std::vector<char> trails2 = second_trails(p);
    const int ni2 = std::min(pic.nii(kSecond), p.nu), nj2 = std::min(pic.njj(kSecond), p.nv);
    outln("  ^^^^ wtav, weighted (unfixed) average ");
    combine2(kImage, kSecond, kImage, p, MatchPlacing::whole_transform);
    second_fills(p);
    second_mask(nfil1, nfil2, maskstr, nmask, mw, chip, trails2, ni2, nj2, p);
    if (last_second_alone.count > 0)
        outln("  ++ " + fmt::ffint(last_second_alone.count) + " pixels without data in filter " + fmt::ffint(nfil1) +
              ": the finding image takes filter " + fmt::ffint(nfil2) + " alone there");
    return true;
}

// Objects of list 1 outside the chip, or on pixels of it that held no
// data when it was read (a blank band, a mosaic's edge) and that the
// second finding filter did not fill, are no objects of it: the centring of the merged detections can carry a noise peak at the
// edge of such an area into it, or past the chip's edge.  They leave the
// list, with a line, before it is written, so that every file made from
// it holds the same objects.
void leave_out_nodata(const Pics& p) {
    const SkyPixels counted(kImage, p);
    const int ni = pic.nii(kImage), nj = pic.njj(kImage);
    std::vector<int> gone, off;
    for (int k = 1; k <= objcat.nob(1); ++k) {
        const int i = objcat.ijoi(k, 1), j = objcat.ijoj(k, 1);
        if (i < 1 || i > ni || j < 1 || j > nj) {
            off.push_back(k);
            gone.push_back(k);
        } else if (counted.any() && !counted.counts(i, j, p.ix(i, j, kImage)) && !last_second_alone.at(i, j)) {
            gone.push_back(k);
        }
    }
    if (gone.empty()) return;
    delobj(gone, 1);
    if (!off.empty()) outln("  +++ " + fmt::ffint(static_cast<int>(off.size())) + " objects outside the chip left out +++");
    const int blank = static_cast<int>(gone.size() - off.size());
    if (blank > 0) outln("  +++ " + fmt::ffint(blank) + " objects on pixels without data left out +++");
}

// Objects of list 1 centred on a saturated star's bleeding trail (of the
// image they were found on, frame 1, at the saturation level sat), not on
// a saturated star itself (star_listed), are no objects: the trail is masked
// for the search, but the centring of a detection beside it, or where two
// stars' tapering trails meet, can carry it onto the trail, and its
// photometry would measure the trail's spilt charge.  They leave the list,
// with a line, before it is written; the saturated stars themselves are
// added back at their cores afterwards.
void leave_out_trails(float sat, const Pics& p) {
    const int n = satstars.nsatstars;
    if (n < 1 || objcat.nob(1) <= 0) return;
    std::vector<int> si(static_cast<std::size_t>(n)), sj(static_cast<std::size_t>(n));
    std::vector<std::pair<int, int>> centres;
    for (int k = 1; k <= n; ++k) {
        si[static_cast<std::size_t>(k - 1)] = satstars.ixsats(k);
        sj[static_cast<std::size_t>(k - 1)] = satstars.jysats(k);
        centres.emplace_back(satstars.ixsats(k), satstars.jysats(k));
    }
    const int ni = std::min(pic.nii(kImage), p.nu), nj = std::min(pic.njj(kImage), p.nv);
    const std::vector<char> trails = bleed_areas(kImage, centres, nint(static_cast<double>(sat)), kTrailEdge, p);
    if (trails.empty()) return;
    std::vector<int> gone;
    for (int k = 1; k <= objcat.nob(1); ++k) {
        const int i = objcat.ijoi(k, 1), j = objcat.ijoj(k, 1);
        if (i < 1 || i > ni || j < 1 || j > nj) continue;
        if (trails[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)] == 0) continue;
        // An entry the saturated stars' own rule takes for one of them is
        // that star.
        if (!star_listed(i, j, n, si, sj)) gone.push_back(k);
    }
    if (gone.empty()) return;
    delobj(gone, 1);
    outln("  +++ " + fmt::ffint(static_cast<int>(gone.size())) + " objects on bleeding trails left out +++");
}

// The chip's statistics, whose noise sets the final search's threshold,
// are the first filter's; on the average of two filters the threshold
// stands where it stands on the average of two equal exposures (whose
// noise is that of one over the square root of two): the noise is scaled
// for the time of the search by the average's own noise over that, from
// the skies "wtav" measured.  Equal noises leave it as it is; a second
// filter of less noise (a higher gain) lowers it, one of more raises it,
// so that the search lists the same objects whatever either filter's gain.
class AverageNoise {
public:
    AverageNoise(bool averaged, int ich) : ich_(ich) {
        const PairSkies& k = last_pair_skies;
        if (!averaged || ich < 1 || ich > kMaxChips || imagestats.imstatspar(ich) != 1 || !(k.s1 > 0.0f) || !(k.s2 > 0.0f)) return;
        saved_ = imagestats.ch_rms(ich);
        const float factor = std::sqrt((k.s1 * k.s1 + k.s2 * k.s2) / (2.0f * k.s1 * k.s1));
        imagestats.ch_rms(ich) = saved_ * factor;
        active_ = true;
    }
    ~AverageNoise() {
        if (active_) imagestats.ch_rms(ich_) = saved_;
    }
    AverageNoise(const AverageNoise&) = delete;
    AverageNoise& operator=(const AverageNoise&) = delete;

private:
    int ich_;
    float saved_ = 0.0f;
    bool active_ = false;
};

// The smoothing before the final search, with a usable window.
void smooth_image(const Pics& p) {
    const bool taper = pipeparm.ismtypepipe == 1;
    int n = pipeparm.ismthlenp;
    if (n <= 0 || n % 2 == 0 || (taper && n > kTaperMax)) {
        // The smoothing would ask for another size in the middle of a run.
        outln(ff("  +++ smoothing length", n, "unusable; 3 used"));
        n = 3;
    }
    outln(taper ? "  ^^^^ taper smooth image " : "  ^^^^ box smooth image ");
    smooth(kImage, n, taper ? kSmoothTapered : kSmoothMean, p);
}

// The sky ring of the saturated-star search: the user's diameters raised
// by 4 (inner) and 10 (outer) for the stars' wider light, the outer one
// held to the largest that afin takes (a user's outer diameter of 42 to 51
// would otherwise take it beyond, and no saturated star would be found),
// and the inner one then held so that the ring stays as wide as the
// user's.  An outer diameter already beyond afin's largest stays as it is.
void raise_sky_ring(FindSetup& s) {
    const int ior = s.ior, iir = s.iir;
    const int outer = std::max(ior, std::min(ior + 10, kAfinMaxSkyDiam));
    s.ior = outer;
    s.iir = std::max(iir, std::min(iir + 4, outer - (ior - iir)));
}

// The setup of the saturated-star search on chip ich: a fixed threshold of
// 100 sky noises, the wider sky ring, the peaks kept at the pipeline's
// saturation level, and the chip's catalogue bright stars added.
FindSetup saturated_search(int ich) {
    FindSetup s = pipe_find_setup();
    s.thresky = -100.0f;
    raise_sky_ring(s);
    s.keep_level = pipeparm.adusatpipe;
    if (ich > 0 && ich <= kMaxChips) {
        s.add_catalogue = true;
        s.catalogue_count = imagestats.nbstar_ch(ich);
        const int nb = std::clamp(imagestats.nbstar_ch(ich), 0, kMaxChipStars);
        for (int k = 1; k <= nb; ++k) s.catalogue.emplace_back(imagestats.ch_bsx(k, ich), imagestats.ch_bsy(k, ich));
    }
    s.name = std::string(trimr(pipeparm.poutname));
    s.comment = pipeparm.poutcomm;
    return s;
}

// The pipeline's saturated stars (`satstars`), as addsatstars takes them.
std::vector<std::pair<int, int>> kept_satstars() {
    std::vector<std::pair<int, int>> v;
    const int n = std::min(satstars.nsatstars, kMaxSatStars);
    for (int k = 1; k <= n; ++k) v.emplace_back(satstars.ixsats(k), satstars.jysats(k));
    return v;
}

}  // namespace

bool pipeobjf(int nfil1, int nfil2, std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw,
              const PipeLine& mw, const Pics& p, std::string_view cext) {
    const KeepRefFilter keepref;
    const std::string chip(trimr(cext));
    std::string name1 = stageimage(filestr, iw, nfil1);
    std::string chipname = name1 + "^" + chip;
    int ich = 0;
    if (!stagechipnum(chip, ich)) {
        outln(" *** ILLEGAL chip number string " + chip + " ABORTED");
        return false;
    }
    // The shift and statistics records hold 40 chips.
    if (!chipsinrecord(ich, ich)) return false;
    imagestats.ich_id = ich;
    const int nch = std::clamp(pipeparm.jchip, 1, kMaxMatchChips);

    long long nblank = 0;
    if (!readstagechip(kImage, chipname, p, &nblank) || !chipholdsdata(kImage, chipname, p)) {
        // The reference filter's chip holds nothing: the chip's other
        // filters are found on the one that stands in for it.
        if (nfil1 != filinfo.nfilref) return false;
        nfil1 = standinref(filestr, iw, chip, ich, p, nblank);
        if (nfil1 == 0) return false;
        if (nfil2 == nfil1) nfil2 = 0;
        name1 = stageimage(filestr, iw, nfil1);
        chipname = name1 + "^" + chip;
    }
    const std::string pname = stagepointing(name1);
    chkwcshead(kImage, name1, chip);
    keep_reference_wcs(kImage);
    smspars(filinfo.nfilref, chipname);

    // One saturation value for every step, also for a chip without
    // SATURATE.
    const float saturate = satvalue(fitspar.saturate(kImage), pipeparm.adusatpipe);
    piperun.irplim = -2;
    piperun.irprep = nint(static_cast<double>(saturate)) + kSatMargin;
    satstars.nsatstars = 0;
    getadusat(piperun.chipsat, fitspar.saturate(kImage), pipeparm.adusatpipe);
    say_saturation(piperun.chipsat, fitspar.saturate(kImage), pipeparm.adusatpipe);
    outln(ff("  ^^^^ rple lim/repl, adusat ", piperun.irplim, piperun.irprep, piperun.chipsat));
    rplepipe(kImage, p);

    int top = trunc_int(static_cast<double>(saturate));
    if (top > 0) {
        int nfr = kImage;
        fixsatpix(nfr, top, p);
    } else {
        // The perturbation would ask for a top value in the middle of a run.
        outln("  +++ no SATURATE value for chip " + chip + ": saturated pixels not perturbed");
    }
    move(kImage, kAsRead, p);

    bool own_mask = nmask < 0;
    if (nmask >= 0) {
        std::string mname;
        getmasknam(nfil1, std::span<const int>(mw.ib), std::span<const int>(mw.ie), maskstr, mname);
        const std::string m = stageword(mname);
        if (!m.empty()) {
            if (readstagemask(kMask, m, chip, p)) {
                outln("  ^^^ read in mask for primary image");
                // The mask file's bad pixels hold no data of this filter:
                // the finding image takes the second filter there.
                keep_masked(p, kMask);
                // Blank pixels are bad whatever the mask file holds.
                if (nblank > 0) mask_from(kImage, 1, p);
            } else {
                // Frame 3 holds some other picture: the mask is built as
                // without mask files.
                maskunread(m, nfil1, chip);
                own_mask = true;
            }
        }
    }
    if (own_mask) {
        mask_from(kImage, 0, p);
        bpfix(kImage, kMask, 0, p);
        outln(" ^^^^ bad pixel mask created from primary image ");
    }
    piperun.imaskpipe = kMask;
    last_second_alone = SecondAlone{};
    if (nfil2 >= 1) mark_nodata(p);

    bright_stars(ich, p);
    // Shifts found as they are needed match the second filter here too.
    const bool matching = matchinfo.ichipsh == 2 || (matchinfo.ichipsh == 3 && nfil2 >= 1);
    if (matching) quick_reference(p);

    mkoutname(pname, kImage, chip, "ss");
    mkoutcomm(pname, kImage, chip, "ss");
    const FindSetup sat = saturated_search(ich);
    outln(" ^^ making qk bright star mask for saturated stars finding --");
    bool very_bright = false;
    for (int k = 1; k <= bstarxy.nbstar; ++k) very_bright = very_bright || bstarxy.bsmag(k) <= kVeryBright;
    if (very_bright) {
        outln("  +++ very bright stars found --making mask");
        qkbsmask(pic.nii(kImage), pic.njj(kImage), kMask, chip, p, 1);
        bpfix(kImage, kMask, 0, p);
    }
    find_objects(kImage, kFindSaturated, sat, p);
    keep_satstars();

    const bool second = nfil2 >= 1 && add_second(nfil1, nfil2, filestr, maskstr, nmask, iw, mw, chip, nch, p);
    if (!second) {
        move(kAsRead, kImage, p);
        outln("  ++ remaking mask for final object finding ");
        mask_from(kImage, 0, p);
    }

    if (isblank_text(maskstr)) outln(" ^^^ adding bleeding column map to bp mask ");
    bleedmap(kImage, kMask, p, 0, 0, 0, 0.9f * saturate, !(xovarm.dsc(1) < -900.0f));
    bstarmask(kMask, kImage, p, chip, 1, 2, 0);
    if (second) move(kImage, kSecond, p);
    smooth_image(p);

    mkoutname(pname, kImage, chip, "of");
    mkoutcomm(pname, kImage, chip, "of");
    outln("  ^^^^ final object finding ");
    outln(" .. Out put name and comments: " + std::string(trimr(pipeparm.poutname)));
    outln("        " + std::string(trimr(pipeparm.poutcomm)));
    {
        // The final search: below the chip's saturation, past the finding
        // mask, on the chip's (averaged) noise.
        const AverageNoise noise(second, ich);
        FindSetup fin = pipe_find_setup();
        fin.adusat = saturate - 500.0f;
        fin.mask = piperun.imaskpipe;
        fin.mask_given = true;
        fin.name = std::string(trimr(pipeparm.poutname));
        fin.comment = pipeparm.poutcomm;
        find_objects(kImage, kFindRingMasked, fin, p);
    }

    outln("  ^^^^ copying original image and cr reject");
    move(second ? kSecond : kAsRead, kImage, p);
    leave_out_nodata(p);
    leave_out_trails(saturate, p);
    rchkpos(kImage, xovarm, p);
    mkoutcomm(pname, kImage, chip, "cr");
    addsatstars(kImage, kept_satstars(), p);
    // The final list goes to the file of the finding's list; where that
    // could not be written (a full disk) its line has been printed and the
    // list is not tried again: the chip is left unmeasured (readstagelist).
    const std::string listname(trimr(pipeparm.poutname));
    if (!write_failed(listname + ".pos")) save_pos_given(kImage, listname, pipeparm.poutcomm, p);
    return true;
}

}  // namespace xov

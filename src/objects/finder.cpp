#include "objects/finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/workbuf.h"
#include "imageops/connarea.h"
#include "numeric/mmm.h"
#include "numeric/satlevel.h"
#include "numeric/stripsky.h"
#include "objects/detectform.h"
#include "objects/engines.h"
#include "objects/findsetup.h"
#include "objects/ghosts.h"
#include "objects/liststore.h"
#include "objects/mergeobj.h"
#include "objects/onestar.h"
#include "objects/posfile.h"
#include "objects/satstar.h"
#include "picfile/sections.h"

namespace xov {

namespace {

constexpr int kNameLen = 24;   // characters of a file name before ".pos"
constexpr int kSkyRows = 100;  // rows sampled for the sky
constexpr int kSkyMargin = 50; // columns left out at either side for the sky

// The file name, comment and saving choice settled before the search.
struct Naming {
    bool save = true;
    std::string file;     // with ".pos" (and the section digit)
    std::string comment;  // 60 characters
};

// One run: the frame, the mode, the setup and what the steps measure.
struct Run {
    const Pics& p;
    FindSetup& s;
    int nfr = 0, ipar = 0, ni = 0, nj = 0;
    bool quick = false;
    Naming naming{};
    float sky = 0.0f, sig = 0.0f;
    Threshold thr{};
    std::array<int, 5> area{};  // the connected-area run's frames and levels
    int iadu = 0;
};


// Sets the list limits when unset and prints them.
void settle_limits(int nfr, int ni, int nj) {
    if (objcat.ilpos(nfr) <= 0 || objcat.jlpos(nfr) == 0) {
        if (pic.nsct(nfr) == 0) {
            outln(" +++ warning: no field boundary given, full field used +++");
            objcat.ilpos(nfr) = 1;
            objcat.jlpos(nfr) = 1;
            objcat.iupos(nfr) = ni;
            objcat.jupos(nfr) = nj;
        } else {
            outln(std::string(" +++ warning: no field boundary given, full") + " field minus edges used +++");
            secposlim(nfr);
        }
    }
    outln(ff(" pos lim", objcat.ilpos(nfr), objcat.jlpos(nfr), objcat.iupos(nfr), objcat.jupos(nfr)));
}


// The sky level and noise of the frame: the caller's chip statistics when
// given, else the row sky over the middle of the picture (one line per row
// when rows is set).
void measure_sky(int nfr, int ni, int mask, bool rows, float& sky, float& sig, const FindSetup& s, const Pics& p) {
    if (s.chip_stats) {
        sky = s.chip_sky;
        sig = s.chip_noise;
        outln(ff(" Precomputed sky,sig used: ", sky, sig));
        return;
    }
    // The row sky takes only rows of more than 199 pixels between its
    // margins: a narrower picture (or one whose sampled rows are all
    // masked) takes the sky of whole rows, so that the threshold and the
    // saturated stars' contours come from a measured level; with every
    // pixel masked, the whole rows with the masked pixels in.
    SkyFrom from = globalsky(rows ? -nfr : nfr, mask, kSkyRows, kSkyMargin, ni - kSkyMargin, sky, sig, p);
    if (from == SkyFrom::none && mask != 0 && wholerowsky(nfr, sky, sig, p) > 0) from = SkyFrom::whole;
    if (from == SkyFrom::whole) outln("  ++ no row sky; sky from whole rows");
}

// Sky sigmas of the threshold offered where it is asked for: a threshold
// taken alike by every candidate (thresky 0) lists the sky's noise peaks
// at one sigma, and the stars with few of them at three.
constexpr float kOfferedSigmas = 3.0f;

// Frame nfr's picture binned 2 x 2 into a work buffer: each pixel the sum
// of its block divided by 4, truncated toward zero.  A blank pixel is no
// data: a block with one is the mean of its other pixels (truncated), and
// a block of four blank pixels is blank.
SearchPicture binned(int nfr, int ni, int nj, const Pics& p) {
    const int bi = ni / 2, bj = nj / 2;
    const std::span<std::int32_t> b = workbuf<std::int32_t>(WorkSlot::aux, static_cast<std::size_t>(bi) * static_cast<std::size_t>(bj));
    for (int j = 1; j <= bj; ++j) {
        const std::int32_t* r1 = &p.ix(1, 2 * j - 1, nfr);
        const std::int32_t* r2 = r1 + p.nu;
        std::int32_t* o = b.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(bi);
        for (int i = 0; i < bi; ++i) {
            const std::int32_t q[4] = {r1[2 * i], r1[2 * i + 1], r2[2 * i], r2[2 * i + 1]};
            const int nb = is_blank(q[0]) + is_blank(q[1]) + is_blank(q[2]) + is_blank(q[3]);
            if (nb == 0) {
                o[i] = static_cast<std::int32_t>((static_cast<long long>(q[0]) + q[1] + q[2] + q[3]) / 4);
                continue;
            }
            long long s = 0;
            for (const std::int32_t v : q) s += is_blank(v) ? 0 : v;
            o[i] = nb == 4 ? kBlankPixel : static_cast<std::int32_t>(s / (4 - nb));
        }
    }
    return SearchPicture{b, bi, bi, bj, 0.0f, 0.0f, 0.0f, 0.0f, p.chip_rules};
}

// Mode -2: keeps the objects on the picture whose pixel reaches the
// level given; the others are marked and removed, the rest closing up in
// their order.
void keep_saturated(int nfr, float keep_level, const Pics& p) {
    const int level = trunc_int(keep_level);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    const std::size_t n = static_cast<std::size_t>(objcat.nob(nfr));
    for (std::size_t k = 0; k < n; ++k)
        if (!on_picture(nfr, ci[k], cj[k]) || picture_value(nfr, ci[k], cj[k], p) < level) cc[k] = kObjDelMark;
    std::size_t w = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (cc[k] == kObjDelMark) continue;
        ci[w] = ci[k];
        cj[w] = cj[k];
        cc[w] = cc[k];
        ++w;
    }
    objcat.nob(nfr) = static_cast<int>(w);
}

// Mode -2 with the catalogue's bright stars given (the pipeline's chip):
// those on the picture join the list with code 1, in J order, while it has
// room.  A catalogue star that the search found on its pixels (star_listed:
// an object of the list within 3 pixels) is listed already, at the core
// its light gives: adding it again would list the star twice, and every
// list and photometry file made from this one after it.
void add_catalogue_stars(int nfr, const FindSetup& s) {
    if (!s.add_catalogue) return;
    int listed = 0;
    for (const auto& [x, y] : s.catalogue) {
        const int i = nint(x), j = nint(y);
        if (!on_picture(nfr, i, j)) continue;
        if (star_listed(i, j, objcat.nob(nfr), list_i(nfr), list_j(nfr))) {
            ++listed;
            continue;
        }
        if (objcat.nob(nfr) >= objcat.nobmax) {
            int inn = 0;
            addobj(i, j, inn, nfr);  // says that the list is full
            break;
        }
        int inn = 0;
        addobj(i, j, inn, nfr);
    }
    outln("  ++ " + fmt::I(s.catalogue_count, 2) + " USNO/Tycho bright stars added, ");
    if (listed > 0) outln("  ++ " + fmt::ffint(listed) + " of them found at their cores already, not added again");
}

// The sky, and the threshold in the form the sky gives it (with its
// line); the connected areas take the sky only.
void measure(Run& r) {
    if (r.ipar == kFindAreas) {
        // The saturated-star step needs the sky.
        measure_sky(r.nfr, r.ni, 0, false, r.sky, r.sig, r.s, r.p);
        return;
    }
    const bool computed = std::fabs(r.s.thresky) > 0.0001f;
    // The sky is measured whenever a later step uses it: the computed
    // threshold, the levels of the quick modes and the saturated stars.
    // Row by row only where the threshold is computed for a run that
    // goes on to the clean-up steps.
    measure_sky(r.nfr, r.ni, r.ipar == kFindRingMasked ? r.s.mask : 0, computed && !r.quick, r.sky, r.sig, r.s, r.p);
    // The form of the test follows the sky: a fraction of a sky well
    // above its noise, else ADU above the background.
    r.thr = detection_threshold(r.sky, r.sig, computed, r.s.thresky, r.s.fraction);
    if (r.thr.in_adu)
        outln("  ..adopted (average) threshold:" + fmt::F(r.thr.shown, 10, 2) + " ADU above background (sky not well above its noise)");
    else if (computed)
        outln("  ..adopted (average) threshold:" + fmt::F(r.thr.shown, 7, 4) + " X sky");
}

// The saturation level: adusat, unless the frame's sky lies above it (it
// then cannot be this frame's level, and every pixel would count as
// saturated): the frame's own level then, or none with a line.
void saturation(Run& r) {
    const float satlev = level_above_sky(r.nfr, r.s.adusat);
    if (!(satlev > 0.0f)) say_unknown_saturation(r.nfr, r.s.adusat);
    r.iadu = satlev > 0.0f ? trunc_int(satlev) : std::numeric_limits<int>::max();
}

// The search into the frame's list, and its count.  False when the run
// ends there.
bool search(Run& r) {
    const Pics& p = r.p;
    const int nfr = r.nfr, ipar = r.ipar, iadu = r.iadu;
    const float sky = r.sky, sig = r.sig;
    if (ipar == kFindAreas) {
        r.area[0] = nfr;
        r.area[1] = r.s.map;
        if (!conarea(r.area, 1, p)) return false;
        if (objcat.nob(nfr) == 0) {
            outln("   .... No object found ");
            return false;
        }
    } else {
        // The engine fills a list of its own, which replaces the frame's
        // only once it has searched.
        const bool binned_search = ipar == kFindLocalBinned || ipar == kFindRingBinned;
        SearchPicture s = binned_search ? binned(nfr, r.ni, r.nj, p) : SearchPicture{p.frame(nfr), p.nu, r.ni, r.nj, 0.0f, 0.0f, 0.0f, 0.0f, p.chip_rules};
        // The local-maximum searches of the user's finders tell a level far
        // below the sky by it (the quick modes of matching and fitting,
        // whose peaks lie well above the sky, judge as they did).
        if (ipar == kFindLocal || ipar == kFindLocalBinned || ipar == kFindQuick) {
            s.sky = sky;
            s.noise = sig;
        }
        s.picture_sky = sky;
        s.picture_noise = sig;
        // The engines write their positions in order and only those are
        // read: the lists are not zeroed first (pages never written cost
        // nothing).
        const std::size_t room = static_cast<std::size_t>(std::max(objcat.nobmax, 0)) + 1;
        const std::unique_ptr<int[]> fi_store = std::make_unique_for_overwrite<int[]>(room), fj_store = std::make_unique_for_overwrite<int[]>(room);
        const std::span<int> fi(fi_store.get(), room), fj(fj_store.get(), room);
        int nob = 0, stoprow = 0;
        const EngineOut out{fi, fj, nob, &stoprow};
        const int maxnob = objcat.nobmax;
        const float adusat = static_cast<float>(iadu);
        const Threshold& thr = r.thr;
        const float rwd = r.s.rwd;
        bool searched = false;
        switch (ipar) {
            case kFindLocal:
            case kFindLocalBinned:
                searched = finobj(p, nfr, s, out, thr, ipar, maxnob, iadu, rwd);
                break;
            case kFindRing:
            case kFindRingMasked:
            case kFindRingBinned: {
                const int mask = r.s.mask;
                const bool masked = ipar == kFindRingMasked && mask >= 1 && mask < p.kf;
                searched = afinob(p, nfr, s, masked ? std::span<const std::int32_t>(p.frame(mask)) : std::span<const std::int32_t>{},
                                  objcat.ilpos(nfr), objcat.jlpos(nfr), objcat.iupos(nfr), objcat.jupos(nfr), out, thr, ipar, maxnob, iadu,
                                  r.s);
                break;
            }
            case kFindSaturated:
                searched = afinob(p, nfr, s, {}, objcat.ilpos(nfr), objcat.jlpos(nfr), objcat.iupos(nfr), objcat.jupos(nfr), out, thr,
                                  kFindRing, maxnob, -iadu, r.s);
                break;
            // The lower peak levels of the quick modes, 0.8, 2.5 and 2 times
            // a sky of kRatioSky, lie that far from the sky in units of its
            // noise (ratio_level), on every sky.
            case kFindQuick:
                searched = finoba(s, out, thr, maxnob, iadu, nint(sky - 0.2f * ratio_level(sig)), rwd);
                break;
            case kFindQuickMatch:
                searched = finoba(s, out, thr, maxnob, nint(sky + 0.8f * (adusat - sky)),
                                  std::min(nint(sky + 1.5f * ratio_level(sig)), nint(sky + 0.4f * (adusat - sky))), rwd);
                break;
            case kFindQuickFit:
                searched = finoba(s, out, thr, maxnob, nint(sky + 0.85f * (adusat - sky)),
                                  std::min(nint(sky + ratio_level(sig)), nint(sky + 0.3f * (adusat - sky))), rwd);
                break;
            default:
                return false;
        }
        if (!searched) return false;
        nob = std::clamp(nob, 0, maxnob);
        const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
        std::copy_n(fi.begin(), nob, ci.begin());
        std::copy_n(fj.begin(), nob, cj.begin());
        std::fill_n(cc.begin(), nob, kObjFound);
        objcat.nob(nfr) = nob;
        // A full list ends the search: where, so that the user knows which
        // part of the picture holds objects that are not listed.
        if (stoprow > 0)
            outln(ff("  *** list full at", maxnob, "objects: search stopped at row", stoprow, "of", r.nj,
                     "- objects from there on are not listed ***"));
    }
    outln("  ... Total of " + fmt::Ifull(objcat.nob(nfr), 5) + " OBJECTS detected ...");
    return true;
}

// The clean-up of the list found: saturated stars at their cores, close
// detections merged, twins dropped.
void clean(Run& r) {
    const Pics& p = r.p;
    const int nfr = r.nfr, ipar = r.ipar;
    // The local-maximum finder passes over peaks at the saturation level:
    // the saturated stars join the list here, to be centred with the rest.
    if (ipar == kFindLocal || ipar == kFindLocalBinned) satpeaks(nfr, p, r.iadu, r.sky, r.sig);
    satstar(nfr, p, r.iadu, r.sky, r.s.ibflag, find_centring(r.s));
    const MergeSetup merge{r.s.imerad, r.s.napcen, r.s.itercen, find_centring(r.s)};
    mergeobj(nfr, p, r.nj, list_i(nfr), list_j(nfr), list_code(nfr), objcat.nob(nfr), merge, !r.s.quiet);
    // A faint star on a noisy sky can peak on two pixels beyond the merging
    // radius: the later detection of one star is no object of its own.
    if (ipar != kFindAreas) drop_twin_detections(nfr, r.sig, merge, p);
    // Detections along a bleeding column, and the wing centres its column
    // pulls away from the star, are one star with it, at its core.
    satcores(nfr, p, r.iadu);
    if (ipar == kFindSaturated) {
        keep_saturated(nfr, r.s.keep_level, p);
        add_catalogue_stars(nfr, r.s);
    }
}

// The ghost images removed and the list written.
void finish(Run& r) {
    const Pics& p = r.p;
    const int nfr = r.nfr;
    const auto ngh = r.s.ghosts.size();
    if (ngh > 0) {
        std::vector<int> gi(ngh), gj(ngh);
        for (std::size_t k = 0; k < ngh; ++k) {
            gi[k] = r.s.ghosts[k].first;
            gj[k] = r.s.ghosts[k].second;
        }
        ghostbuster(nfr, p, r.iadu, gi, gj, static_cast<int>(ngh));
    }
    const Naming& naming = r.naming;
    if (naming.save) {
        OutFile file;
        // A file that cannot be opened ends the run with the list as it is.
        if (opennew(file, kOpennewMoveAside, static_cast<int>(naming.file.size()), naming.file) != 0) return;
        if (r.ipar == kFindAreas)
            write_pos_cfin(file, nfr, naming.comment, r.area[2], r.area[3], r.area[4], p);
        else
            write_pos_finder(file, nfr, r.thr.shown, naming.comment, p);
        if (file.close()) {
            objcat.pcomment(nfr) = naming.comment;
            outln("  .....Position file saved");
        } else {
            objcat.pcomment(nfr) = padto(" Positions not saved", kPcommentLen);
        }
    } else {
        objcat.pcomment(nfr) = padto(" Positions not saved", kPcommentLen);
    }
    if (r.ipar == kFindAreas) std::fill_n(list_code(nfr).begin(), objcat.nob(nfr), kObjFound);
}

// Whether list nfr can take a run: its number and its frame.
bool list_usable(int nfr) {
    if (nfr < 1 || nfr > objcat.nposfil) {
        outln(ff(" *** FRAME NUMBER MUST <=", objcat.nposfil, " FOR POSITION FILE"));
        return false;
    }
    return frame_loaded(nfr);
}

}  // namespace

FindSetup find_setup(const PhotParm& parm) {
    FindSetup s;
    s.thresky = parm.thresky;
    s.adusat = parm.adusat;
    s.iir = parm.iir;
    s.ior = parm.ior;
    s.rwd = parm.rwd;
    s.conthres = parm.conthres;
    s.smsig = parm.smsig;
    s.iobjdiam = parm.iobjdiam;
    s.iobjsm = parm.iobjsm;
    s.imerad = parm.imerad;
    s.napcen = parm.napcen;
    s.itercen = parm.itercen;
    s.ipgdate = parm.ipgdate;
    s.ibflag = parm.ibflag;
    s.skcmed = parm.skcmed;
    s.skcmean = parm.skcmean;
    s.ict = parm.ict;
    s.censtep = parm.censtep;
    return s;
}

bool find_ring_mode(int ipar) { return ipar == kFindRing || ipar == kFindRingMasked || ipar == kFindRingBinned || ipar == kFindSaturated; }

std::string pos_file_name(std::string_view name) {
    // The first 24 characters of a name, up to its first blank (the file
    // written and reported is the one opennew takes).
    return name_word(name.substr(0, std::min<std::size_t>(name.size(), kNameLen))) + ".pos";
}

std::string given_pos_name(std::string_view name) {
    std::string file = pos_file_name(name);
    outln(ff(" pos name ", file));
    say_name_cut(name.substr(0, std::min<std::size_t>(name.size(), kNameLen)), file);
    return file;
}

float offered_fraction(int nfr, const FindSetup& s, const Pics& p) {
    // kOfferedSigmas sky sigmas, sigma / sky each on a sky well above its
    // noise; on one that is not, in the fraction that the typed-threshold
    // form reads as sigmas.
    float sky = 0.0f, sig = 0.0f;
    measure_sky(nfr, pic.nii(nfr), 0, false, sky, sig, s, p);
    if (!std::isfinite(sky) || !std::isfinite(sig) || !(sig > 0.0f)) return 0.0f;
    if (sky_near_noise(sky, sig)) return kOfferedSigmas / kSkyNoises;
    return kOfferedSigmas * sig / sky;
}

bool find_objects(int nfr, int ipar, const FindSetup& given, const Pics& p, const FindQuestions& ask) {
    if (!list_usable(nfr)) return true;
    FindSetup s = given;
    Run r{p, s, nfr, ipar, pic.nii(nfr), pic.njj(nfr), ipar == kFindQuickMatch || ipar == kFindQuickFit};
    // The quick modes keep no file: the fitting's limits are settled, no
    // name is given.
    if (ipar != kFindQuickMatch) settle_limits(nfr, r.ni, r.nj);
    if (ask.before_sky && !ask.before_sky(s)) return true;
    if (r.quick || !s.save) {
        r.naming.save = false;
    } else {
        r.naming.file = !s.file.empty() ? s.file : given_pos_name(s.name);
        r.naming.comment = padto(s.comment, kPcommentLen);
    }
    if (ipar == kFindRingMasked && s.mask_given) outln(ff("  ... tqspipe mask frame: ", s.mask));
    measure(r);
    saturation(r);
    if (ask.before_search && !ask.before_search(s)) return true;
    if (!search(r)) return true;
    if (r.quick) return true;
    clean(r);
    if (ask.before_finish) ask.before_finish(s);
    finish(r);
    return true;
}

}  // namespace xov

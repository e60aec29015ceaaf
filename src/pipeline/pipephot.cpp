#include "pipeline/pipephot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "imageops/move.h"
#include "objects/finder.h"
#include "objects/listedit.h"
#include "objects/refmatch.h"
#include "objects/satstar.h"
#include "objects/transfit.h"
#include "objects/quickfind.h"
#include "pipeline/photsetups.h"
#include "pipeline/chipchecks.h"
#include "pipeline/chipstage.h"
#include "pipeline/headwcs.h"
#include "pipeline/imageline.h"
#include "pipeline/outnames.h"
#include "pipeline/matchplace.h"
#include "pipeline/pfshiftwcs.h"
#include "pipeline/trailmarks.h"
#include "pipeline/pipefind.h"
#include "pipeline/wcsstart.h"

namespace xov {

namespace {

using fmt::I;

constexpr int kImage = 1;     // the chip of the current filter
constexpr int kMask = 2;      // its photometry mask
constexpr int kKeepMask = 4;  // the mask while the reference chip occupies frame 2
constexpr int kMaxAdulow = 5;         // filters with their own reference-star limit

// List 1 moved onto this filter's grid by the match in `transf` with match
// status st: a shift, the shift with the rotation, or (a failed match) the
// transform fitted between the "of" list's chip and this one where it
// rests on enough objects, else the world coordinates.  False, with a
// line, when none of them can place it: the filter is not measured on
// this chip (measured at the reference's places it would take other
// stars' light).
bool move_by_match(int st, std::string_view ofname, std::string_view refchip, int ich, int f, const Pics& p) {
    outln(ff(" -- shifting data: imatch ", st, "  rotation ", transf.deltath * kMatchDegPerRad));
    if (st >= 0) {
        movebymatch(kImage, p);
        return true;
    }
    outln(" -- Using fitted shift+rotate transform");
    // The fit reads the reference chip into frame 2: the mask waits in
    // frame 4 meanwhile.
    move(kMask, kKeepMask, p);
    const bool fitted = pfshiftfit(kImage, ofname, refchip, pipe_find_setup(), p, kMinMatchStars);
    move(kKeepMask, kMask, p);
    if (fitted) return true;
    if (matchinfo.wcsok(f, std::clamp(pipeparm.jchip, 1, kMaxMatchChips)) == 1 && wcs_transf(kImage)) {
        say_wcs_placed(ich, f);
        movebymatch(kImage, p);
        return true;
    }
    outln("  *** chip " + fmt::ffint(ich) + " filter " + fmt::ffint(f) + " could not be matched, nor placed by its world coordinates: not measured");
    return false;
}

// Shifts found as needed: the reference filter's quick reference stars,
// kept in posref, or the match of another filter's chip against them.  The
// reference-star choice of every filter's photometry replaces `refobj`, so
// each match starts from the kept stars (none when the reference filter was
// not measured on this chip: the match then fails rather than use another
// chip's or filter's stars).  False when the match failed and the filter is
// to be skipped.
bool match_filter(int f, int nch, int ich, refobj_t& posref, const Pics& p) {
    if (f == filinfo.nfilref) {
        outln(" ^^^ qfnd for primary filter");
        quickfind(kImage, pipe_find_setup(), p);
        outln(" ^^^ arf for position reference ");
        pipeparm.adulowpipe = pipeparm.adulowfil(std::clamp(f, 1, kMaxAdulow));
        pipeline_autoref(kImage, p, 0);
        posref = refobj;
        return true;
    }
    refobj = posref;
    outln(ff(" ^^^ pos matching for filter", f));
    int is = 0, js = 0;
    if (pipeparm.iwcssh == 1 && wcspar.iwcs == 1) {
        wcsshift_stars(kImage, filinfo.nfilref, is, js);
        outln("  ^^^ estimated shifts from wcs: " + I(is, 5) + I(js, 5));
    }
    piperun.iinitpipe = is;
    piperun.jinitpipe = js;
    matchinfo.xchshift(f, nch) = static_cast<float>(is);
    matchinfo.ychshift(f, nch) = static_cast<float>(js);
    const int iret = pipe_match(kImage, ich, f, p);
    matchinfo.imatch(f, nch) = iret;
    matchinfo.pmxshift(f, nch) = transf.dxmean;
    matchinfo.pmyshift(f, nch) = transf.dymean;
    matchinfo.pmdeltath(f, nch) = transf.deltath;
    if (iret >= 0) return true;
    outln("   ***** WCS matching problem for Chip " + I(ich, 2) + " filter " + I(f, 2) + " skipped, to be re done");
    return false;
}

// The places of list nfr's entries, in its order.
std::vector<std::pair<int, int>> list_places(int nfr) {
    std::vector<std::pair<int, int>> v;
    for (int k = 1; k <= objcat.nob(nfr); ++k) v.emplace_back(objcat.ijoi(k, nfr), objcat.ijoj(k, nfr));
    return v;
}

// For each entry of list nfr, whether it is one of the saturated stars at
// `stars` (star_listed: within 3 pixels in I and J).
std::vector<char> listed_among(int nfr, const std::vector<std::pair<int, int>>& stars) {
    std::vector<int> si, sj;
    for (const auto& [i, j] : stars) {
        si.push_back(i);
        sj.push_back(j);
    }
    std::vector<char> v;
    for (int k = 1; k <= objcat.nob(nfr); ++k)
        v.push_back(!si.empty() && star_listed(objcat.ijoi(k, nfr), objcat.ijoj(k, nfr), static_cast<int>(si.size()), si, sj) ? 1 : 0);
    return v;
}

}  // namespace

void movebymatch(int nfr, const Pics& p) {
    const float dx = transf.dxmean, dy = transf.dymean, th = transf.deltath;
    if (!rotation_applies(th)) {
        pfshift(nfr, 0, 0, "", 1, p);
        return;
    }
    outln(ff(" -- shifting include small angle rotation", dx, dy, th * kMatchDegPerRad));
    rotshiftlist(nfr, dx, dy, th);
}

void rotshiftlist(int nfr, float dx, float dy, float th) {
    if (nfr < 1 || nfr > kListStore) return;
    for (int k = 1; k <= objcat.nob(nfr); ++k) {
        const int i0 = objcat.ijoi(k, nfr), j0 = objcat.ijoj(k, nfr);
        objcat.ijoi(k, nfr) = i0 + turned_di(dx, th, j0);
        objcat.ijoj(k, nfr) = j0 + turned_dj(dy, th, i0);
    }
}

bool pipephot(std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw, const PipeLine& mw,
              int ifilbeg, const Pics& p, std::string_view cext, PhmSlots* files) {
    PhmSlots none;
    none.have.fill(false);
    PhmSlots& made = files != nullptr ? *files : none;
    made = none;
    const KeepRefFilter keepref;
    const std::string chip(trimr(cext));
    int ich = 0;
    if (!stagechipnum(chip, ich)) {
        outln(" ***chip number text read error " + chip + "  *** skipping to next chip");
        return false;
    }
    // The shift and statistics records hold 40 chips.
    if (!chipsinrecord(ich, ich)) return false;
    imagestats.ich_id = ich;
    piperun.imaskpipe = kMask;
    const int nch = std::clamp(pipeparm.jchip, 1, kMaxMatchChips);
    // The chip's position reference: the reference filter, or the filter
    // the shift step found standing in for its chip, which holds nothing.
    int nref = chipposref(nch);
    filinfo.nfilref = nref;
    const int nfilt = std::min(filinfo.nfilt, kMaxFilters);
    std::string refchip;
    refobj_t posref;  // the position reference's stars of this chip
    std::set<std::string> unwritten_said;  // lists not written, said once
    std::vector<std::pair<int, int>> refsat;  // the position reference's saturated stars, its grid

    for (int f = 1; f <= nfilt; ++f) {
        outln(ff(f < ifilbeg ? " +++reading header for chip " : " @@@@ Photometry for chip ", chip, " filter ", f));
        const std::string image = stageimage(filestr, iw, f);
        const std::string chipname = image + "^" + chip;
        if (f == nref) refchip = chipname;
        // A measured filter whose chip cannot be read, is empty or holds
        // no raw counts is left out; the others are measured.  When that
        // is the reference's chip, the next filter whose chip holds data
        // stands in for it (as in the shift step and the finding); without
        // any nothing can be measured.
        const auto left_out = [&] {
            outln("  +++ chip " + chipname + " of filter " + fmt::ffint(f) + " not measured");
            if (f != nref) return true;
            if (f >= nfilt) return false;
            nref = f + 1;
            filinfo.nfilref = nref;
            return true;
        };
        outln("  ^^^^ reading image: " + chipname);
        long long nblank = 0;
        if (!readstagechip(kImage, chipname, p, &nblank)) {
            if (f < ifilbeg) return false;
            if (!left_out()) return false;
            continue;
        }
        chkwcshead(kImage, image, chip);
        if (f == nref) keep_reference_wcs(kImage);
        smspars(f, chipname);
        const std::string pname = stagepointing(image);

        if (f < ifilbeg) {
            mkoutname(pname, kImage, chip, "ph");
            const std::string ph(trimr(pipeparm.poutname));
            outln("   ^^^^ phm name for hdr file " + ph);
            smspars(f, pipeparm.poutname);
            // Measured by an earlier run: named only when its file is there.
            made.have[static_cast<std::size_t>(f)] = phmfile_on_disk(ph);
            continue;
        }
        if (!chipholdsdata(kImage, chipname, p)) {
            if (!left_out()) return false;
            continue;
        }
        if (f == nref && nref != keepref.filter() && matchinfo.chipref(nch) != f) {
            sayref(chip, f);
            matchinfo.chipref(nch) = f;
        }
        getadusat(piperun.chipsat, fitspar.saturate(kImage), pipeparm.adusatpipe);
        say_saturation(piperun.chipsat, fitspar.saturate(kImage), pipeparm.adusatpipe);
        stagemask(f, maskstr, nmask, mw, p, "  ^^^^ reading mask: ", " ^^^^ created mask from image", chip, nblank > 0);
        piperun.irplim = -10;
        piperun.irprep = nint(static_cast<double>(satvalue(fitspar.saturate(kImage), pipeparm.adusatpipe)));
        rplepipe(kImage, p);

        mkoutname(pname, kImage, chip, "ss");
        const std::string ssname(trimr(pipeparm.poutname));
        mkoutname(pname, kImage, chip, "of");
        const std::string ofname(trimr(pipeparm.poutname));

        const int ichipsh = matchinfo.ichipsh;
        if (ichipsh == 3) {
            if (!match_filter(f, nch, ich, posref, p)) continue;
        } else if (f == nref) {
            transf.dxmean = 0.0f;
            transf.dymean = 0.0f;
            transf.deltath = 0.0f;
        } else {
            transf.dxmean = matchinfo.pmxshift(f, nch);
            transf.dymean = matchinfo.pmyshift(f, nch);
            transf.deltath = matchinfo.pmdeltath(f, nch);
        }

        // A list this run could not write is none of this chip's: the
        // older file of its name is not measured, and the filters that
        // would be measured on it get no photometry file (one line says
        // so for the chip).
        const auto unwritten = [&](const std::string& list) {
            if (unwritten_said.insert(list).second) listunwritten(chip, list);
        };
        // The chip's saturated stars on this filter's grid (the position
        // reference's saturated-star list, catalogue stars included).
        std::vector<std::pair<int, int>> known;
        if (f == nref) {
            outln(" ^^^ reading saturated pos file " + ssname);
            if (!readstagelist(kImage, ssname, p)) {
                unwritten(ssname);
                continue;
            }
            refsat = list_places(kImage);
            known = refsat;
        } else {
            outln(" ^^^ reading pos file for bleeding colm and phot" + ofname);
            if (!readstagelist(kImage, ofname, p)) {
                unwritten(ofname);
                continue;
            }
            const std::vector<char> sat = listed_among(kImage, refsat);
            const int nob = objcat.nob(kImage);
            if (ichipsh == 2) {
                pfshiftwcs(kImage, p);
            } else if (!move_by_match(matchinfo.imatch(f, nch), ofname, refchip, ich, f, p)) {
                continue;
            }
            // The list moved in place, entry by entry.
            if (objcat.nob(kImage) == nob) {
                const std::vector<std::pair<int, int>> moved = list_places(kImage);
                for (std::size_t k = 0; k < sat.size() && k < moved.size(); ++k)
                    if (sat[k] != 0) known.push_back(moved[k]);
            }
        }
        // This filter's own trails, before the stages repair them.
        keep_trails(satvalue(fitspar.saturate(kImage), pipeparm.adusatpipe), p, known);

        outln("  ^^^^ making bleeding mask, added to bp mask");
        stagebleed(p);
        if (f == nref) {
            outln(" ^^^ reading actual pos file " + ofname);
            if (!readstagelist(kImage, ofname, p)) {
                unwritten(ofname);
                continue;
            }
        }

        outln("  ^^^  creating cosmic ray map and fix ");
        stagecosray(p);

        mkoutname(pname, kImage, chip, "rf");
        pipeparm.arefname = pipeparm.poutname;
        outln("  ^^^^ aref: finding psfs");
        pipeparm.adulowpipe = pipeparm.adulowfil(std::clamp(f, 1, kMaxAdulow));
        imagestats.ich_id = f == nref ? ich : 0;
        pipeline_autoref(kImage, p, 1);

        mkoutname(pname, kImage, chip, "ph");
        mkoutcomm(pname, kImage, chip, "ph");
        outln("   ^^^^ running xovhot " + std::string(trimr(pipeparm.poutname)));
        // The photometry as the pipeline runs it, telling whether the
        // photometry file was written (a list without objects writes none);
        // the astrometry file is written for the reference filter alone.
        made.have[static_cast<std::size_t>(f)] = pipeline_crowdphot(p, piperun.imaskpipe, f == nref ? xovarm.iastrom : -1);
        smspars(f, pipeparm.poutname);
    }
    return true;
}

}  // namespace xov

#include "pipeline/rephot.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/finder.h"
#include "objects/listedit.h"
#include "objects/refmatch.h"
#include "objects/quickfind.h"
#include "pipeline/photsetups.h"
#include "pipeline/chipchecks.h"
#include "pipeline/chipstage.h"
#include "pipeline/ctrlfile.h"
#include "pipeline/headwcs.h"
#include "pipeline/imageline.h"
#include "pipeline/matchplace.h"
#include "pipeline/outnames.h"
#include "pipeline/pipephot.h"
#include "pipeline/trailmarks.h"
#include "pipeline/pipefind.h"
#include "pipeline/wcsstart.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

constexpr float kNoAverage = 999.9f;  // average of a filter without a well-matched chip
constexpr int kMaxAdulow = 5;         // filters with their own reference-star limit

// The chip of filter f read into frame 1 and made ready as the stages do:
// empty-chip check, saturation level, mask in frame 2 and the replacement
// of the low pixels.  False when the chip is unreadable or empty.
bool ready_chip(int f, std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw,
                const PipeLine& mw, const std::string& chip, std::string_view readmsg, std::string_view maskmsg,
                std::string_view mademsg, const Pics& p) {
    const std::string chipname = stageimage(filestr, iw, f) + "^" + chip;
    outln(std::string(readmsg) + chipname);
    long long nblank = 0;
    if (!readstagechip(1, chipname, p, &nblank)) return false;
    int flag = 0;
    if (chzeros(1, p, flag) == kChipEmpty || !chkrawsky(1, chipname, p)) return false;
    getadusat(piperun.chipsat, fitspar.saturate(1), pipeparm.adusatpipe);
    stagemask(f, maskstr, nmask, mw, p, maskmsg, mademsg, chip, nblank > 0);
    piperun.irplim = -10;
    piperun.irprep = nint(static_cast<double>(satvalue(fitspar.saturate(1), pipeparm.adusatpipe)));
    rplepipe(1, p);
    return true;
}

// List 1 read from the position file `name`, moved by the match (its
// rotation included, as the photometry stage moves its lists) when the
// filter is not the reference.  False, with its line, when this run could
// not write the list: the filter's chip is not measured.
bool read_moved(int f, const std::string& name, const std::string& chip, const Pics& p) {
    if (!readstagelist(1, name, p)) {
        listunwritten(chip, name);
        return false;
    }
    if (f != filinfo.nfilref) movebymatch(1, p);
    return true;
}

// The chip's control file written again: every filter's header values
// and photometry name for this chip; a filter still without photometry on
// it (a failed match, or a file not written) is left out.
void rewrite_control(std::string_view filestr, const PipeLine& iw, const std::string& chip, int ich,
                     const Pics& p) {
    const std::string name = pipeparm.poutname, comm = pipeparm.poutcomm;
    if (chiphdrtables(filestr, iw, chip, p)) {
        PhmSlots files = phmslots_on_disk(filinfo.nfilt);
        for (int i = 1; i <= std::min(filinfo.nfilt, kMaxFilters); ++i)
            if (i != filinfo.nfilref && matchinfo.imatch(i, ich) < 0) files.have[static_cast<std::size_t>(i)] = false;
        mkhdr(iw.pointing, chip, files);
    }
    pipeparm.poutname = name;
    pipeparm.poutcomm = comm;
}

}  // namespace

void avshifts(AvShifts& av, int jc1, int jc2, int& ifix) {
    ifix = 0;
    const int c1 = std::max(jc1, 1), c2 = std::min(jc2, kMaxMatchChips);
    const int nf = std::min(filinfo.nfilt, kMaxFilters);
    for (int f = 1; f <= nf; ++f) {
        if (f == filinfo.nfilref) continue;
        float sx = 0.0f, sy = 0.0f;
        int n = 0;
        for (int m = c1; m <= c2; ++m) {
            // A chip whose filters were matched against one standing in
            // for the reference has shifts of another origin.
            if (matchinfo.chipref(m) > 0) continue;
            const int st = matchinfo.imatch(f, m);
            if (st <= -1) ifix = 1;
            if (st <= 0) continue;
            sx += matchinfo.xchshift(f, m);
            sy += matchinfo.ychshift(f, m);
            ++n;
        }
        av.nav(f) = n;
        if (n == 0) {
            av.avx(f) = kNoAverage;
            av.avy(f) = kNoAverage;
            outln(ff(" **** no data for computing aver shifts", f));
        } else {
            av.avx(f) = sx / static_cast<float>(n);
            av.avy(f) = sy / static_cast<float>(n);
        }
    }
}

void photbadchips(int jc1, int jc2, std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw,
                  const PipeLine& mw, const Pics& p) {
    outln(ff(" RRRR: rephotometry; checking chips", jc1, jc2));
    if (!chipsinrecord(jc1, jc2)) return;
    AvShifts av;
    int ifix = 0;
    avshifts(av, jc1, jc2, ifix);
    const int nf = std::min(filinfo.nfilt, kMaxFilters);
    for (int f = 1; f <= nf; ++f) {
        if (f == filinfo.nfilref) continue;
        outln(" filter " + I(f, 2) + " av x/y shifts " + F(av.avx(f), 7, 2) + F(av.avy(f), 7, 2) + " N =" +
              I(av.nav(f), 3));
        if (av.nav(f) == 0) outln(" **** no data for computing average shifts: the repair starts from the world coordinates");
    }
    if (ifix == 0) {
        outln("   --  no bad WCS shift; photometry done!");
        return;
    }
    for (int f = 1; f <= nf; ++f) {
        // Without a well-matched chip there is no start for the match: the
        // repair places the filter by its world coordinates.
        if (f == filinfo.nfilref) continue;
        for (int m = jc1; m <= jc2; ++m) {
            if (matchinfo.imatch(f, m) > -1 || matchinfo.chipref(m) > 0) continue;
            pipeparm.jchip = m;
            fixphotpipe(av, f, filestr, maskstr, nmask, p, iw, mw, std::to_string(m));
        }
    }
}

void fixphotpipe(const AvShifts& av, int nfil, std::string_view filestr, std::string_view maskstr, int nmask,
                 const Pics& p, const PipeLine& iw, const PipeLine& mw, std::string_view cext) {
    // iastrom and the other parameters the repair changes come back on
    // every way out.
    piperun.imaskpipe = 2;
    const std::string chip(trimr(cext));
    outln(ff(" #### repeating photometry for chip ", chip, " filter ", nfil));
    int ich = 0;
    if (!stagechipnum(chip, ich)) {
        outln(" ***chip number text read error " + chip + "  *** skipping to next chip");
        return;
    }
    if (!chipsinrecord(ich, ich)) return;
    imagestats.ich_id = ich;

    // The position reference: its chip's reference stars for the match.
    const int r = filinfo.nfilref;
    const std::string pname = stagepointing(stageimage(filestr, iw, r));
    mkoutname(pname, 1, chip, "of");
    const std::string ofname(trimr(pipeparm.poutname));
    outln(ff("    +++ first: find pos ref from filter ", r));
    if (!ready_chip(r, filestr, maskstr, nmask, iw, mw, chip, "  #### reading image: ", "  ^^^^ reading mask: ",
                    " #### created mask from image", p))
        return;
    chkwcshead(1, stageimage(filestr, iw, r), chip);
    keep_reference_wcs(1);
    mkoutname(pname, 1, chip, "ss");
    const std::string ssname(trimr(pipeparm.poutname));
    outln(" ^^^ qfnd for primary filter");
    quickfind(1, pipe_find_setup(), p);
    outln(" #### arf for position reference ");
    pipeparm.adulowpipe = pipeparm.adulowfil(std::clamp(r, 1, kMaxAdulow));
    pipeline_autoref(1, p, 0);

    // The filter to repair.
    outln(ff("  ### now photometry for the bad filter +++ ", " chip ", chip, " filter ", nfil));
    const std::string fname = stagepointing(stageimage(filestr, iw, nfil));
    if (!ready_chip(nfil, filestr, maskstr, nmask, iw, mw, chip, "  ### reading image: ", "  ###  reading mask: ",
                    " ###  created mask from image", p))
        return;
    chkwcshead(1, stageimage(filestr, iw, nfil), chip);
    outln(ff(" ### pos matching for filter", nfil));
    if (av.nav(nfil) > 0) {
        piperun.iinitpipe = nint(static_cast<double>(av.avx(nfil)));
        piperun.jinitpipe = nint(static_cast<double>(av.avy(nfil)));
        outln("  ### shifts estimated from average: " + I(piperun.iinitpipe, 5) + I(piperun.jinitpipe, 5));
    } else {
        // No chip of the filter was matched: the start is the world
        // coordinates', as for the first match.
        int is = 0, js = 0;
        wcsshift_stars(1, filinfo.nfilref, is, js);
        piperun.iinitpipe = is;
        piperun.jinitpipe = js;
        outln("  ^^^ estimated shifts from wcs: " + I(is, 5) + I(js, 5));
    }
    int iret = pipe_match(1, ich, nfil, p);
    // No match to trust: the world coordinates place the filter where the
    // chip has them and the match does not speak against them (its status
    // then "check").
    if (iret < 0 && wcs_may_place() && wcs_transf(1)) {
        say_wcs_placed(ich, nfil);
        iret = kMatchCheck;
    }
    matchinfo.imatch(nfil, ich) = iret;
    if (iret < 0) {
        outln("   ***** STILL matching problem for Chip " + I(ich, 2) + " filter " + I(nfil, 2) + " give up!!");
        return;
    }

    outln(" ### reading saturated pos file " + ssname);
    if (!read_moved(nfil, ssname, chip, p)) return;
    // The filter's own trails, before the stages repair them, sparing the
    // saturated stars of the list just read.
    {
        std::vector<std::pair<int, int>> known;
        for (int k = 1; k <= objcat.nob(1); ++k) known.emplace_back(objcat.ijoi(k, 1), objcat.ijoj(k, 1));
        keep_trails(satvalue(fitspar.saturate(1), pipeparm.adusatpipe), p, known);
    }
    outln("  ###  making bleeding mask, added to bp mask");
    stagebleed(p);
    outln(" ### reading actual pos file " + ofname);
    if (!read_moved(nfil, ofname, chip, p)) return;
    outln("  ###  creating cosmic ray map and fix ");
    stagecosray(p);

    mkoutname(fname, 1, chip, "rf");
    pipeparm.arefname = pipeparm.poutname;
    outln("  ###  aref: finding psfs");
    pipeparm.adulowpipe = pipeparm.adulowfil(std::clamp(nfil, 1, kMaxAdulow));
    imagestats.ich_id = 0;
    pipeline_autoref(1, p, 1);

    mkoutname(fname, 1, chip, "ph");
    mkoutcomm(fname, 1, chip, "ph");
    outln("   ###  running xovhot " + std::string(trimr(pipeparm.poutname)));
    // The astrometry file is written for the reference filter alone.
    pipeline_crowdphot(p, 0, nfil == r ? xovarm.iastrom : -1);
    rewrite_control(filestr, iw, chip, ich, p);
}

}  // namespace xov

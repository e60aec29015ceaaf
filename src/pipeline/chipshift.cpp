#include "pipeline/chipshift.h"

#include <algorithm>
#include <cstdint>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "objects/finder.h"
#include "objects/refmatch.h"
#include "objects/quickfind.h"
#include "pipeline/photsetups.h"
#include "picfile/fitsread.h"
#include "pipeline/chipchecks.h"
#include "pipeline/chipstage.h"
#include "pipeline/headwcs.h"
#include "pipeline/imageline.h"
#include "pipeline/maskframe.h"
#include "pipeline/matchplace.h"
#include "pipeline/usersettings.h"
#include "pipeline/pipefind.h"
#include "pipeline/wcsstart.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

constexpr float kEmptyShift = 999.0f;   // shifts and rotation of an empty chip
constexpr float kNoAverage = 999.9f;    // average of a set without good chips
constexpr float kDegrees = 57.2958f;    // degrees per radian in the report
constexpr int kImageNameLen = 24;
constexpr int kShfNameLen = 40;
constexpr int kLowPixel = -10;          // pixels below this are wrapped-around saturated ones
constexpr int kOutcomeEmpty = -2;

// The chip name of filter i: its image name (at most 24 characters), "^"
// and the chip text.
std::string chipname(std::string_view filestr, const PipeLine& words, int i, const std::string& cext) {
    std::string w = words.word(filestr, i);
    if (w.size() > static_cast<std::size_t>(kImageNameLen)) w.resize(kImageNameLen);
    return w + "^" + cext;
}

void mark_empty(int i, int jj) {
    matchinfo.wcsok(i, jj) = 0;
    matchinfo.xchshift(i, jj) = 0.0f;
    matchinfo.ychshift(i, jj) = 0.0f;
    matchinfo.imatch(i, jj) = kOutcomeEmpty;
    matchinfo.pmxshift(i, jj) = kEmptyShift;
    matchinfo.pmyshift(i, jj) = kEmptyShift;
    matchinfo.pmdeltath(i, jj) = kEmptyShift;
}

// Reads the chip into frame 1; false, with a line, when it could not be
// read (frame 1 then holds some other picture).
bool read_chip(const std::string& name, const Pics& p) {
    int ir = -1;
    rdkfits(1, name, 0, p, ir, 0);
    if (ir != 0) {
        outln(" *** chip " + name + " not read");
        return false;
    }
    blankpixels(1, p);
    return true;
}

// The chip in frame 1 made ready for finding and matching: its mask in
// frame 2, and the pixels below -10 (saturated values wrapped round in
// 16 bits) set to the chip's SATURATE.
void prepare_chip(const Pics& p) {
    createmask(p.frame(1).data(), p.frame(2).data(), p.nu, p.nv, pic.nii(1), pic.njj(1), pic.nii(2), pic.njj(2), 0);
    pic.nfl(6, 2) = 1;
    outln(" ^^^^ created mask from image");
    piperun.irplim = kLowPixel;
    piperun.irprep = nint(static_cast<double>(satvalue(fitspar.saturate(1), pipeparm.adusatpipe)));
    rplepipe(1, p);
}

// The reference stars of the reference filter's chip in frame 1: the quick
// find into list 1 and the reference choice into `refobj`.
void find_reference(const Pics& p) {
    outln(" ^^^ qfnd for primary filter");
    imagestats.ich_id = pipeparm.jchip;
    quickfind(1, pipe_find_setup(), p);
    outln(" ^^^ arf for position reference ");
    pipeparm.adulowpipe = pipeparm.adulowfil(filinfo.nfilref);
    pipeline_autoref(1, p, 0);
}

// Matches the reference stars on frame 1 from the start shift iinitpipe,
// jinitpipe and stores the outcome, shifts and rotation of filter i.
void match_chip(int i, int jj, const Pics& p) {
    const int iret = pipe_match(1, jj, i, p);
    matchinfo.imatch(i, jj) = iret;
    matchinfo.wcsok(i, jj) = wcs_may_place() ? 1 : 0;
    matchinfo.pmxshift(i, jj) = transf.dxmean;
    matchinfo.pmyshift(i, jj) = transf.dymean;
    matchinfo.pmdeltath(i, jj) = transf.deltath;
}

// The filters the run may hold: as many as image names (at most six) and
// as the record holds.
bool filters_ok(const PipeLine& words) {
    const int n = std::min({words.nwords, kPipeWords, kMaxFilters});
    if (filinfo.nfilt >= 1 && filinfo.nfilt <= n) return true;
    outln(" *** " + fmt::ffint(filinfo.nfilt) + " filters refused: 1 to" + I(n, 2) + " image names only ***");
    return false;
}

}  // namespace

int shiftsplit(int nextendt) { return nint(static_cast<double>(static_cast<float>(nextendt) * 0.5f)); }

void avshifts2(ShiftAverages& av, int jc1, int jc2, int nextendt) {
    av.nsplit = shiftsplit(nextendt);
    const int c1 = std::max(jc1, 1), c2 = std::min(jc2, kMaxMatchChips);
    const int nf = std::min(filinfo.nfilt, kMaxFilters);
    for (int i = 1; i <= nf; ++i) {
        if (i == filinfo.nfilref) continue;
        float sx1 = 0.0f, sy1 = 0.0f, sx2 = 0.0f, sy2 = 0.0f;
        int n1 = 0, n2 = 0;
        for (int jj = c1; jj <= c2; ++jj) {
            // A chip matched against a filter standing in for the
            // reference has shifts of another origin.
            if (matchinfo.imatch(i, jj) != 1 || matchinfo.chipref(jj) > 0) continue;
            if (jj <= av.nsplit) {
                sx1 += matchinfo.pmxshift(i, jj);
                sy1 += matchinfo.pmyshift(i, jj);
                ++n1;
            } else {
                sx2 += matchinfo.pmxshift(i, jj);
                sy2 += matchinfo.pmyshift(i, jj);
                ++n2;
            }
        }
        av.naver1(i) = n1;
        av.naver2(i) = n2;
        av.avxshif1(i) = n1 > 0 ? sx1 / static_cast<float>(n1) : kNoAverage;
        av.avyshif1(i) = n1 > 0 ? sy1 / static_cast<float>(n1) : kNoAverage;
        av.avxshif2(i) = n2 > 0 ? sx2 / static_cast<float>(n2) : kNoAverage;
        av.avyshif2(i) = n2 > 0 ? sy2 / static_cast<float>(n2) : kNoAverage;
        if (n1 == 0) outln(ff(" *** no data for computing aver shifts", i));
        if (n2 == 0) outln(ff(" *** no data for computing aver shifts", i));
    }
}

std::string shfchipline(int jj, int i) {
    const matchinfo_t& m = matchinfo;
    return "   " + I(jj, 2) + "     " + I(m.imatch(i, jj), 3) + F(m.xchshift(i, jj), 7, 2) + F(m.ychshift(i, jj), 7, 2) +
           "  " + F(m.pmxshift(i, jj), 7, 2) + F(m.pmyshift(i, jj), 7, 2) + " " +
           F(m.pmdeltath(i, jj) * kDegrees, 8, 5);
}

std::array<std::string, 2> shfaverlines(const ShiftAverages& av, int i, int nextendt) {
    return {" Filter" + I(i, 2) + " Chip 1 to" + I(av.nsplit, 3) + " :  " + F(av.avxshif1(i), 7, 2) +
                F(av.avyshif1(i), 7, 2) + " # of chips used: " + I(av.naver1(i), 2),
            "           Chip" + I(av.nsplit + 1, 3) + " to" + I(nextendt, 3) + " :  " + F(av.avxshif2(i), 7, 2) +
                F(av.avyshif2(i), 7, 2) + " # of chips used: " + I(av.naver2(i), 2)};
}

std::string shfnewline(int jj, int i) {
    const matchinfo_t& m = matchinfo;
    return " Chip " + I(jj, 3) + " Filter " + I(i, 2) + " New matched shift: " + F(m.pmxshift(i, jj), 7, 2) +
           F(m.pmyshift(i, jj), 7, 2) + "  Imatch:" + I(m.imatch(i, jj), 3);
}

void mulshift(int jc1, int jc2, int nextendt, std::string_view filestr, int ifilbeg, const PipeLine& words,
              const Pics& user_view) {
    if (!chipsinrecord(jc1, jc2) || !filters_ok(words)) return;
    piperun.imaskpipe = 2;
    pipeparm.itqspipe = 1;
    const Pics p = chip_view(user_view);
    filinfo.nfilref = 1;
    const int nref = filinfo.nfilref, nfilt = filinfo.nfilt;
    outln(ff(" ..pos matching; total # of filters: ", nfilt));
    outln(ff("                  starting filter: ", ifilbeg));

    std::string last = words.word(filestr, 1);  // the last image read
    for (int jj = jc1; jj <= jc2; ++jj) {
        const std::string cext = std::to_string(jj);
        pipeparm.jchip = jj;
        matchinfo.chipref(jj) = 0;
        // The reference chip read and holding data: its stars are the ones
        // matched.  When it holds nothing, the next filter whose chip does
        // stands in as the chip's position reference (the finding and the
        // photometry take the same one); without one the other filters of
        // the chip are marked empty.
        bool refstars = false, seeking = false;
        for (int i = 1; i <= nfilt; ++i) {
            if (i > 1 && i < ifilbeg && !seeking) continue;
            if (i == 1) outln(ff("  ^^^ finding pos for reference filter", i));
            outln(ff(" @@@@ matching for chip ", cext, " filter ", i));
            if (i != nref && !refstars && !seeking) {
                outln(" *** no reference stars on chip " + cext + ": filter " + fmt::ffint(i) + " taken as empty");
                mark_empty(i, jj);
                continue;
            }
            const std::string name = chipname(filestr, words, i, cext);
            outln("  ^^^^ reading image: " + name);
            last = words.word(filestr, i);
            const bool read = read_chip(name, p);
            if (read) chkwcshead(1, last, cext);
            if (!read || !chipholdsdata(1, name, p)) {
                if (i != nref) mark_empty(i, jj);
                seeking = seeking || i == nref;
                continue;
            }
            prepare_chip(p);
            if (i == nref || seeking) {
                if (seeking) {
                    sayref(cext, i);
                    matchinfo.chipref(jj) = i;
                    matchinfo.xchshift(i, jj) = matchinfo.ychshift(i, jj) = 0.0f;
                    matchinfo.pmxshift(i, jj) = matchinfo.pmyshift(i, jj) = matchinfo.pmdeltath(i, jj) = 0.0f;
                    matchinfo.imatch(i, jj) = 0;
                }
                smspars(i, name);
                keep_reference_wcs(1);
                getadusat(piperun.chipsat, fitspar.saturate(1), pipeparm.adusatpipe);
                find_reference(p);
                refstars = true;
                seeking = false;
                continue;
            }
            outln(ff(" ^^^ pos matching for filter", i));
            int is = 0, js = 0;
            if (pipeparm.iwcssh == 1 && wcspar.iwcs == 1) {
                wcsshift_stars(1, chipposref(jj), is, js);
                outln("  ^^^ estimated shifts from wcs: " + I(is, 5) + I(js, 5));
            }
            piperun.iinitpipe = is;
            piperun.jinitpipe = js;
            matchinfo.xchshift(i, jj) = static_cast<float>(is);
            matchinfo.ychshift(i, jj) = static_cast<float>(js);
            match_chip(i, jj, p);
        }
    }

    ShiftAverages av;
    avshifts2(av, jc1, jc2, nextendt);

    OutFile f;
    if (opennew(f, kOpennewMoveAside, kShfNameLen, pointingname(last) + ".shf") != 0) return;
    const std::string pointing = pointingname(last);
    f << "   --- Position Matching Results for " << std::string(20 - std::min<std::size_t>(pointing.size(), 20), ' ')
      << pointing.substr(0, 20) << '\n';
    f << "     (Imatch  1: good; 0: ok/check; -1: failed" << '\n';
    f << " Chip#  Imatch  wcs_shift   posmat_shift   rotate/deg " << '\n';
    for (int i = 1; i <= nfilt; ++i) {
        if (i == nref) continue;
        f << "       ___ Filter" << I(i, 2) << "_____" << '\n';
        for (int jj = jc1; jj <= jc2; ++jj) f << shfchipline(jj, i) << '\n';
    }
    f << '\n' << "   ... average shifts (used for bad chips) .." << '\n';
    f << ff(" N_chip split ", av.nsplit, nextendt) << '\n';
    for (int i = 1; i <= nfilt; ++i) {
        if (i == nref) continue;
        for (const std::string& l : shfaverlines(av, i, nextendt)) f << l << '\n';
    }
    fixshift(f, jc1, jc2, nextendt, av, filestr, words, p);
    f.close();
}

void fixshift(std::ostream& idev, int jc1, int jc2, int nextendt, const ShiftAverages& av,
              std::string_view filestr, const PipeLine& words, const Pics& p) {
    if (!chipsinrecord(jc1, jc2) || !filters_ok(words)) return;
    const int nref = filinfo.nfilref, nfilt = filinfo.nfilt;
    outln(ff(" Fixing position matching ", nfilt, " filters"));
    const int nsplit = shiftsplit(nextendt);
    for (int jj = jc1; jj <= jc2; ++jj) {
        const std::string cext = std::to_string(jj);
        bool prepared = false;
        pipeparm.jchip = jj;
        // The averages start from the reference filter's grid, which a
        // chip whose reference chip holds nothing does not have.
        if (matchinfo.chipref(jj) > 0) continue;
        for (int i = 1; i <= nfilt; ++i) {
            if (i == nref || matchinfo.imatch(i, jj) > -1) continue;
            outln(ff(" @@@@ redoing matching for chip ", cext, " filter ", i));
            if (!prepared) {
                const std::string ref = chipname(filestr, words, nref, cext);
                outln("  ^^^^ reading reference image: " + ref);
                int flag = 0;
                // Without the reference chip's stars the chip keeps its marks.
                if (!read_chip(ref, p) || chzeros(1, p, flag) == kChipEmpty) break;
                chkwcshead(1, words.word(filestr, nref), cext);
                keep_reference_wcs(1);
                prepare_chip(p);
                find_reference(p);
                prepared = true;
            }
            outln(ff(" ^^^ pos matching for filter", i));
            const std::string name = chipname(filestr, words, i, cext);
            outln("  ^^^^ reading image: " + name);
            if (!read_chip(name, p)) {
                mark_empty(i, jj);
                continue;
            }
            chkwcshead(1, words.word(filestr, i), cext);
            const bool first = jj <= nsplit;
            piperun.iinitpipe = nint(static_cast<double>(first ? av.avxshif1(i) : av.avxshif2(i)));
            piperun.jinitpipe = nint(static_cast<double>(first ? av.avyshif1(i) : av.avyshif2(i)));
            outln("  ### shifts estimated from average: " + I(piperun.iinitpipe, 5) + I(piperun.jinitpipe, 5));
            // The rotation of the new match goes with its shifts.
            match_chip(i, jj, p);
            if (matchinfo.imatch(i, jj) < 0)
                outln(" Chip " + I(jj, 3) + " Filter " + I(i, 2) + " **** matching failed again ****");
            idev << shfnewline(jj, i) << '\n';
        }
    }
}

bool mulshdri(int nch1, int nch2, const Pics& user_view) {
    const PipelineRun run_settings;
    const Pics p = chip_view(user_view);
    filinfo.nfilref = 1;
    ImageRun run;
    if (!askimages(run)) return true;
    int jc1 = 0, jc2 = 0;
    if (chiprange(nch1, nch2, run.nextend, jc1, jc2)) {
        outln(ff(" +++ matching for chips ", jc1, " to ", jc2));
        mulshift(jc1, jc2, run.nextend, filinfo.pfiltstr, 1, run.words, p);
    }
    pipeparm.itqspipe = 0;
    return true;
}

}  // namespace xov

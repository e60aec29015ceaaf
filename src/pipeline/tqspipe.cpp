#include "pipeline/tqspipe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "picfile/fitsread.h"
#include "pipeline/chipchecks.h"
#include "pipeline/chipshift.h"
#include "pipeline/chipstage.h"
#include "pipeline/chipstats.h"
#include "pipeline/ctrlfile.h"
#include "pipeline/ghostmask.h"
#include "pipeline/imageline.h"
#include "pipeline/maskfiles.h"
#include "pipeline/pipefiles.h"
#include "pipeline/pipeobjf.h"
#include "pipeline/pipephot.h"
#include "pipeline/rephot.h"
#include "pipeline/usersettings.h"

namespace xov {

namespace {

using fmt::A;
using fmt::F;
using fmt::I;

constexpr int kLineLen = 60;
constexpr int kNameCol = 24;
constexpr int kNoHeaderChips = 36;  // chips assumed when NEXTEND cannot be read
constexpr int kPipeFrames = 5;      // frames 1 to 4 and the scratch frame
constexpr int kNoteNameLen = 70;
constexpr const char* kImageLineError = " **error in image name string ***";

// What every driver does first: the reference filter, a usable first
// filter-order entry, and enough frames for the stages.
bool start_run(const Pics& p) {
    filinfo.nfilref = 1;
    matchinfo.chipref.fill(0);
    if (hdrfoder.jforder(1) < 0 || hdrfoder.jforder(1) > kMaxOrder) hdrfoder.jforder(1) = 0;
    if (p.kf >= kPipeFrames) return true;
    outln(" *** the pipeline needs" + I(kPipeFrames, 2) + " frames; only" + I(p.kf, 2) +
          " in the picture store, command refused ***");
    return false;
}

// Reads one line of 60 characters straight from the command input; false
// at an end of input or a read error.
bool read_line(std::string& line) {
    if (read_raw(line, kLineLen) != ReadStatus::ok) return false;
    line = padto(line, kLineLen);
    return true;
}

// The mask line: asked after the prompt lines already printed, then
// checked against the nimage images of the image line.  nmask receives
// the mask word count (-1: the masks are built from the images).  False
// when the command is to end.
bool ask_masks(std::string& maskstr, PipeLine& mw, int& nmask, std::string_view filestr, const PipeLine& iw) {
    if (!read_line(maskstr)) return false;
    mw = splitpipeline(maskstr);
    const int nimage = iw.nwords;
    if (mw.too_many) {
        outln(kImageLineError);
        return false;
    }
    if (mw.nwords == 0) {
        outln(" ++ no mask file names, assuming no bad pix masks");
        nmask = -1;
        outln(" Images to be processed (no masks images):");
        for (int k = 1; k <= nimage; ++k) outln(" image " + I(k, 2) + " :  " + A(iw.word(filestr, k), kNameCol));
        return true;
    }
    if (mw.word(maskstr, 1) == "auto") {
        nmask = -1;
        return true;
    }
    if (mw.nwords != nimage) {
        outln(" ** # of mask files not eq image file, aborted");
        return false;
    }
    nmask = mw.nwords;
    outln(" Images to be processed (image/mask file names):");
    for (int k = 1; k <= nimage; ++k)
        outln(" image " + I(k, 2) + " :  " + A(iw.word(filestr, k), kNameCol) + "  " +
              A(mw.word(maskstr, k), kNameCol));
    return true;
}

// The ghost-image data for the bright-star masks: data in force (read by
// "rdgh" or installed by an earlier run) stay; the built-in data are
// installed, with a warning, only when none are loaded.
void ensure_ghosts() {
    if (bsmaskdata.ighostread > 0) return;
    outln(" +++ WARNING: no ghost-image offset file");
    initghost();
}

// The two finding filters: the first 1 to nfilt, the second 0 to nfilt;
// numbers outside are asked again.  The finding stage writes its lists,
// its saturated stars and its mask on the first filter's chip, and every
// later stage takes them as lying on the position reference's chip: the
// reference given second is put first (the two chips are summed either
// way), and a pair without it is asked again.  False at an end of input.
bool ask_finding(int nfilt, int& n1, int& n2) {
    const int ref = filinfo.nfilref;
    n1 = 1;
    n2 = 2;
    for (;;) {
        outln(" Enter 2 image (filter) numbers from list for object finding");
        out("  (enter 0 for the 2nd one if not used) [" + I(n1, 2) + I(n2, 2) + "]: ");
        int a = n1, b = n2;
        const int st = read2i(a, b);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        if (a < 1 || a > nfilt || b < 0 || b > nfilt) {
            outln(" *** filter numbers must be 1 to" + I(nfilt, 2) + " and 0 to" + I(nfilt, 2) + " ***");
            answer_refused();
            continue;
        }
        if (a != ref && b != ref) {
            outln(" *** the position reference, filter" + I(ref, 2) + ", must be one of the finding filters ***");
            answer_refused();
            continue;
        }
        if (b == ref && a != ref) {
            std::swap(a, b);
            outln("  ++ the position reference, filter" + I(ref, 2) + ", goes first: its chip carries the finding image");
        }
        n1 = a;
        n2 = b;
        break;
    }
    outln(ff("  ++ object finding using filters ", n1, n2));
    return true;
}

// The extension count of the first image with the driver's messages; false
// (nothing printed) when the image is not found.
bool extensions(std::string_view first, int& nextend, int& status) {
    std::string found;
    int iimex = kExNone;
    imageex(first, found, iimex);
    if (iimex == kExNone) return false;
    nextend = readnextend(found, status);
    return true;
}

// The chip range of the two arguments: a first chip of 0 gives every chip,
// a last chip of 0 the first alone, otherwise the first to the smaller of
// the last and nextend.  A range outside the records' chips is refused.
bool pipechips(int nch1, int nch2, int nextend, int& jc1, int& jc2) {
    jc1 = nch1 == 0 ? 1 : nch1;
    jc2 = nch1 == 0 ? nextend : nch2 == 0 ? nch1 : std::min(nch2, nextend);
    return chipsinrecord(jc1, jc2);
}

// The chip loop of the finding modes' stage for one chip: the objects and
// the mask file.
void find_chip(int n1, int n2, std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw,
               const PipeLine& mw, const std::string& chip, const Pics& p) {
    outln(ff(" ++object finding for chip ", chip, "; filters: ", n1, n2));
    if (!pipeobjf(n1, n2, filestr, maskstr, nmask, iw, mw, p, chip)) return;
    if (pipeparm.imaskout <= 0) return;
    outln(" == calling mask file writing routine ==");
    getadusat(piperun.chipsat, fitspar.saturate(1), pipeparm.adusatpipe);
    // The mask lies on the chip of the filter the objects were found on:
    // the one standing in for the reference when the reference's chip
    // holds nothing.
    wrtmask(1, 3, iw.word(filestr, chipposref(pipeparm.jchip)), chip, piperun.chipsat, p);
}

// The photometry of one chip from filter ifilbeg on and its control file,
// which names only the photometry files the chip has.  A chip whose stage
// ended early gets no control file (its tables would hold another chip's
// values).  True when the control file was written.
bool phot_chip(std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw,
               const PipeLine& mw, int ifilbeg, const std::string& pname, const std::string& chip, const Pics& p) {
    outln(ff(" photometry for chip ", chip));
    PhmSlots files;
    if (!pipephot(filestr, maskstr, nmask, iw, mw, ifilbeg, p, chip, &files)) {
        outln("  *** chip " + chip + ": photometry ended early; no control file");
        return false;
    }
    return mkhdr(pname, chip, files);
}

// The line after a chip loop naming the chips left without a control file.
void report_no_control(const std::vector<int>& chips) {
    if (chips.empty()) return;
    std::string l = "  *** no control file for chips:";
    for (const int c : chips) l += " " + std::to_string(c);
    outln(l);
}

// With shifts found as needed, a filter whose match with the position
// reference failed on a chip (and was not repaired) has no photometry
// there: one line for each such chip and filter.
void say_unmeasured(int jc1, int jc2) {
    const int nf = std::min(filinfo.nfilt, kMaxFilters);
    for (int m = std::max(jc1, 1); m <= std::min(jc2, kMaxMatchChips); ++m)
        for (int f = 1; f <= nf; ++f)
            if (f != filinfo.nfilref && matchinfo.imatch(f, m) < 0)
                outln("  **** chip " + I(m, 2) + " filter " + I(f, 2) +
                      " not measured: no match with the position reference");
}

// The lines of the area check of one filter: its chips' shifts.
std::vector<std::string> shift_lines(int f, int jc1, int jc2) {
    std::vector<std::string> l;
    for (int m = jc1; m <= jc2; ++m)
        l.push_back(ff(" chip ", m, " shifts ;", matchinfo.pmxshift(f, m), matchinfo.pmyshift(f, m),
                       matchinfo.imatch(f, m)));
    return l;
}

}  // namespace

bool tqspipe(int nch1, int nch2, int mode, const Pics& user_view) {
    const PipelineRun run_settings;
    const Pics p = chip_view(user_view);
    if (!start_run(p)) return true;
    ImageRun run;
    if (!askimages(run, kImageLineError)) return true;
    if (run.status != 0) {
        outln(" *** possible fits header error, assume extension=36");
        run.nextend = kNoHeaderChips;
    }
    const std::string filestr = filinfo.pfiltstr;
    const PipeLine& iw = run.words;
    const std::string pname = iw.pointing;
    int jc1 = 0, jc2 = 0;
    if (!pipechips(nch1, nch2, run.nextend, jc1, jc2)) return true;
    outln(ff(" +++ doing chips ", jc1, " to ", jc2));
    if (!filterletters(filestr, iw, jc1, p)) return true;

    outln("  Enter corresponding mask fits file names:");
    out(": ");
    std::string maskstr;
    PipeLine mw;
    int nmask = -1;
    if (!ask_masks(maskstr, mw, nmask, filestr, iw)) return true;
    ensure_ghosts();

    const bool finding = mode == kPipeFind || mode == kPipeAll;
    const bool photometry = mode == kPipePhot || mode == kPipeAll;
    int n1 = 1, n2 = 0;
    if (finding && !ask_finding(filinfo.nfilt, n1, n2)) return true;

    frstats(jc1, jc2, iw.word(filestr, 1), p);
    // The photometry needs the shifts between filters when they are
    // computed first: the photometry-only mode computes them too.
    if (filinfo.nfilt >= 2 && matchinfo.ichipsh == 1) mulshift(jc1, jc2, run.nextend, filestr, 1, iw, p);

    std::vector<int> no_control;
    for (int jj = jc1; jj <= jc2; ++jj) {
        pipeparm.jchip = jj;
        const std::string chip = std::to_string(jj);
        outln(ff("   >>>>> Processing chip ", chip, " <<<<<<<"));
        if (finding) find_chip(n1, n2, filestr, maskstr, nmask, iw, mw, chip, p);
        if (photometry && !phot_chip(filestr, maskstr, nmask, iw, mw, 1, pname, chip, p)) no_control.push_back(jj);
    }
    report_no_control(no_control);

    if (photometry && matchinfo.ichipsh == 3) {
        if (jc2 - jc1 + 1 >= 3) {
            outln("  +++ checking/redoing bad WCS chips ++++");
            photbadchips(jc1, jc2, filestr, maskstr, nmask, iw, mw, p);
        } else {
            outln("  +++ fewer than 3 chips, no checking for redoing bad WCS chips ");
        }
        say_unmeasured(jc1, jc2);
    }
    return true;
}

bool tqspipeadd(int nch1, int nch2, const Pics& user_view) {
    const PipelineRun run_settings;
    const Pics p = chip_view(user_view);
    if (!start_run(p)) return true;

    outln("  Enter fits names (.fits/fz implicit) for filters  already has phot");
    out("    pos reference filter goes first: ");
    std::string oldstr;
    if (!read_line(oldstr)) return true;
    const PipeLine ow = splitpipeline(oldstr);
    if (ow.nwords == 0 || ow.too_many) {
        outln(" **error in old image name string ***");
        return true;
    }
    outln(ff(" old filters ", trimr(oldstr), ow.nwords));

    out("  Enter fits names (.fits/fz implicit) for new filters, max total images 6: ");
    std::string newstr;
    if (!read_line(newstr)) return true;
    const PipeLine nw = splitpipeline(newstr);
    if (nw.nwords == 0 || nw.too_many) {
        outln(" **error in new image name string ***");
        return true;
    }
    outln(ff(" new filters ", trimr(newstr), nw.nwords));

    out("  Enter order of filter numbers for .hdr file: ");
    std::string orderstr;
    if (!read_line(orderstr)) return true;
    outln(ff("  filter order string ", trimr(orderstr)));
    const PipeLine fw = splitpipeline(orderstr);
    if (fw.nwords == 0 || fw.too_many) {
        outln(" **error in .hrd filter order string ***");
        return true;
    }
    hdrfoder.nfilh = fw.nwords;

    out("  Enter ref color numbers for .hdr file: ");
    std::string refstr;
    if (!read_line(refstr)) return true;
    const PipeLine rw = splitpipeline(refstr);
    if (rw.nwords == 0 || rw.too_many) {
        outln(" **error in .hrd filter order string ***");
        return true;
    }

    // The old images from the first word to the last, then the new ones.
    const std::size_t b = static_cast<std::size_t>(ow.ib[0] - 1);
    const std::size_t e = static_cast<std::size_t>(ow.ie[static_cast<std::size_t>(ow.nwords - 1)]);
    const std::string full = oldstr.substr(b, e - b) + " " + std::string(trimr(newstr));
    const PipeLine iw = splitpipeline(full);
    // Names cut at the line's 60 characters, or more than six images, would
    // measure the wrong files.
    if (trimr(full).size() > static_cast<std::size_t>(kLineLen) || iw.too_many ||
        iw.nwords != ow.nwords + nw.nwords) {
        outln(" **error in new image name string ***");
        return true;
    }
    filinfo.pfiltstr = padto(full, kLineLen);
    filinfo.nfilt = iw.nwords;
    const std::string& filestr = filinfo.pfiltstr;
    outln(ff(" list of all filters ", trimr(filestr), filinfo.nfilt));
    outln(ff("  .. number of old, new, and total filter: ", ow.nwords, nw.nwords, filinfo.nfilt));

    for (int k = 1; k <= hdrfoder.nfilh; ++k) {
        int v = 0;
        if (!read_int(fw.word(orderstr, k), v)) {
            outln(ff("  *** error in header filter order ** aborted ", k, trimr(orderstr)));
            return true;
        }
        hdrfoder.jforder(k) = v;
        if (!read_int(rw.word(refstr, k), v)) {
            outln(ff("  *** error in header filter order ** aborted ", k, trimr(refstr)));
            return true;
        }
        hdrfoder.jrefcol(k) = v;
    }

    const std::string pname = iw.pointing;
    int nextend = 1, status = 0;
    if (!extensions(iw.word(filestr, 1), nextend, status)) return true;
    outln(ff(" # of extension, read status: ", nextend, status));
    if (!imagesexist(filestr, iw, 2)) return true;
    int jc1 = 0, jc2 = 0;
    if (!pipechips(nch1, nch2, nextend, jc1, jc2)) return true;
    outln(ff(" +++ doing chips ", jc1, " to ", jc2));
    if (!filterletters(filestr, iw, jc1, p)) return true;

    outln("  Enter corresponding mask fits file names:");
    out(" note: if not auto, must have masks for ref image, then new image: ");
    std::string maskstr;
    PipeLine mw;
    int nmask = -1;
    if (!ask_masks(maskstr, mw, nmask, filestr, iw)) return true;

    matchinfo.ichipsh = 1;
    outln(" ++ichipsh (parameter for shifting) set to 1 ");
    const int nnew1 = filinfo.nfilt - nw.nwords + 1;
    outln(ff("  +++ matching, starting filter ", nnew1));
    mulshift(jc1, jc2, nextend, filestr, nnew1, iw, p);
    int iresult = 1;
    checkshift(nnew1, jc1, jc2, iresult, pname);
    // Too much area lost: the note says the photometry is aborted.
    if (iresult < 0) return true;

    std::vector<int> no_control;
    for (int jj = jc1; jj <= jc2; ++jj) {
        pipeparm.jchip = jj;
        const std::string chip = std::to_string(jj);
        outln(ff("   >>>>> Doing chip ", chip, " <<<<<<<"));
        if (!phot_chip(filestr, maskstr, nmask, iw, mw, nnew1, pname, chip, p)) no_control.push_back(jj);
    }
    report_no_control(no_control);
    return true;
}

void checkshift(int nfil1, int jc1, int jc2, int& iresult, std::string_view pname) {
    iresult = 1;
    outln(ff("  *ccdgap ", matchinfo.iccdgap, matchinfo.jccdgap));
    outln(ff(" nfil ", nfil1, filinfo.nfilt));
    const int c1 = std::max(jc1, 1), c2 = std::min(jc2, kMaxMatchChips);
    const int nf = std::min(filinfo.nfilt, kMaxFilters);
    const float gapi = static_cast<float>(matchinfo.iccdgap), gapj = static_cast<float>(matchinfo.jccdgap);
    for (int f = std::max(nfil1, 1); f <= nf; ++f) {
        int n = 0;
        float sx = 0.0f, sy = 0.0f;
        const std::vector<std::string> chips = shift_lines(f, c1, c2);
        for (int m = c1; m <= c2; ++m) {
            outln(chips[static_cast<std::size_t>(m - c1)]);
            // Shifts against a filter standing in for the reference say
            // nothing of the area lost against the reference.
            if (matchinfo.imatch(f, m) < 0 || matchinfo.chipref(m) > 0) continue;
            ++n;
            const float ai = std::fabs(matchinfo.pmxshift(f, m)), aj = std::fabs(matchinfo.pmyshift(f, m));
            if (ai > gapi) sx += ai - gapi;
            if (aj > gapj) sy += aj - gapj;
        }
        std::vector<std::string> area, over;
        if (n < 3) {
            outln(" +++ too few chips with acceptable matching;  area check not done; proceed with photometry.");
            iresult = 0;
        } else {
            sx /= static_cast<float>(n);
            sy /= static_cast<float>(n);
            const float cols = static_cast<float>(pic.nii(1)), rows = static_cast<float>(pic.njj(1));
            const float lost = sx * rows + sy * cols;
            const float pct = cols * rows > 0.0f ? lost * 100.0f / (cols * rows) : 0.0f;
            area = {" -- Area shift check -- filter" + I(f, 3) + " n_chip:" + I(n, 3),
                    "   Average lost in pixel in I beyond gap:" + F(sx, 7, 4),
                    "   Average lost in pixel in J beyond gap:" + F(sy, 7, 4),
                    "   area lost (pix^2): " + F(lost, 8, 0) + " % lost:" + F(pct, 6, 2)};
            for (const std::string& l : area) outln(l);
            if (pct > matchinfo.gappercent) {
                iresult = -1;
                over = {"  *** area lost greater than gappercent= " + F(matchinfo.gappercent, 6, 2),
                        "  Resampling required, photometry aborted..."};
                for (const std::string& l : over) outln(l);
            }
        }
        if (iresult >= 1) continue;

        const std::string name = std::string(trimr(pname)) + ".RESAMPLE";
        OutFile note;
        if (opennew(note, kOpennewMoveAside, kNoteNameLen, name) != 0) continue;
        const std::string pn = A(padto(pname, kLineLen), 20);
        if (iresult < 0)
            note << "  Pointing " << pn << " shift too large; resampling chips recommended" << '\n';
        else
            note << "  Pointing " << pn
                 << ": too few chips with acceptable  transformation -- photometry proceeds using generalized fit "
                 << '\n';
        for (const std::string& l : chips) note << l << '\n';
        for (const std::string& l : area) note << l << '\n';
        if (iresult < 0) {
            for (const std::string& l : over) note << l << '\n';
            note << "  (To over-ride the abort, pset gappercent to a larger value)" << '\n';
        }
        note.close();
    }
}

}  // namespace xov

#include "pipeline/chipstage.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/nodata.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/textout.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "imageops/badpix.h"
#include "imageops/connarea.h"
#include "imageops/cosray.h"
#include "objects/posfile_cmd.h"
#include "picfile/fitsread.h"
#include "pipeline/bleedmap.h"
#include "pipeline/chipchecks.h"
#include "pipeline/maskframe.h"
#include "pipeline/outnames.h"

namespace xov {

namespace {
constexpr std::size_t kImageNameLen = 24;
}  // namespace

// Saves the reference filter on construction and restores it on destruction, so a change made by
// standinref lasts only for the scope of the guard.
KeepRefFilter::KeepRefFilter() : nfilref_(filinfo.nfilref) {}
KeepRefFilter::~KeepRefFilter() { filinfo.nfilref = nfilref_; }

void sayref(std::string_view chip, int f) {
    outln("  +++ chip " + std::string(trimr(chip)) + " of the position reference holds nothing: filter " +
          fmt::ffint(f) + " stands in for it");
}

int chipposref(int ich) {
    const int f = ich >= 1 && ich <= kMaxMatchChips ? matchinfo.chipref(ich) : 0;
    return f > 0 ? f : filinfo.nfilref;
}

int standinref(std::string_view filestr, const PipeLine& words, std::string_view chip, int ich, const Pics& p,
               long long& nblank) {
    const int nref = filinfo.nfilref;
    // Filters are tried in order, skipping the reference, and the first whose chip reads and holds
    // data wins. nblank keeps the blank count of the last chip read, even if that chip was then
    // rejected.
    for (int f = 1; f <= std::min(filinfo.nfilt, kMaxFilters); ++f) {
        if (f == nref) continue;
        const std::string name = stageimage(filestr, words, f) + "^" + std::string(trimr(chip));
        outln("  ^^^^ reading image: " + name);
        if (!readstagechip(1, name, p, &nblank) || !chipholdsdata(1, name, p)) continue;
        sayref(chip, f);
        filinfo.nfilref = f;
        if (ich >= 1 && ich <= kMaxMatchChips) matchinfo.chipref(ich) = f;
        return f;
    }
    // 0 means no filter has data on this chip. Frame 1 then holds the last chip tried.
    return 0;
}

std::string stageword(std::string_view w) {
    const std::size_t first = w.find_first_not_of(' ');
    // An all-blank word gives an empty string. Otherwise leading and trailing blanks are removed.
    return first == std::string_view::npos ? std::string() : std::string(trimr(w.substr(first)));
}

std::string stageimage(std::string_view line, const PipeLine& words, int k) {
    std::string w = stageword(words.word(line, k));
    // Cutting to 24 characters may end on an interior blank, so the result is trimmed again.
    if (w.size() > kImageNameLen) w.resize(kImageNameLen);
    return std::string(trimr(w));
}

// The text before the first '_'. For example, "m31_r" gives "m31", and a name without '_' is
// returned whole.
std::string stagepointing(std::string_view image) { return std::string(image.substr(0, image.find('_'))); }

void rplepipe(int nfr, const Pics& p) {
    if (nfr < 1 || nfr > p.kf || nfr > kMaxFrames) return;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    // The limit and replacement come from piperun, which the caller sets beforehand. Only pixels
    // strictly below the limit are replaced.
    const std::int32_t limit = piperun.irplim, rep = piperun.irprep;
    long long count = 0;
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = p.row(j, nfr).data();
        for (int i = 0; i < ni; ++i) {
            if (row[i] < limit) {
                row[i] = rep;
                ++count;
            }
        }
    }
    pic.nfl(6, nfr) = 1;
    outln(ff("  ... ", count, " Pixels replaced"));
}

void maskunread(std::string_view name, int f, std::string_view chip) {
    outln("  *** mask " + std::string(name) + " cannot be read: no mask file for filter " + fmt::ffint(f) + ", chip " +
          std::string(trimr(chip)));
}

void stagemask(int f, std::string_view maskstr, int nmask, const PipeLine& mw, const Pics& p,
               std::string_view readmsg, std::string_view made, std::string_view chip, bool blanks) {
    // A negative nmask skips the mask file and goes straight to building a new mask.
    if (nmask >= 0) {
        std::string mname;
        getmasknam(f, std::span<const int>(mw.ib), std::span<const int>(mw.ie), maskstr, mname);
        const std::string m = stageword(mname);
        if (!m.empty()) {
            outln(std::string(readmsg) + m);
            if (readstagemask(2, m, chip, p)) {
                if (blanks)
                    createmask(p.frame(1).data(), p.frame(2).data(), p.nu, p.nv, pic.nii(1), pic.njj(1), pic.nii(2),
                               pic.njj(2), 1);
                // The mask's bad pixels are measured as pixels without
                // data: no sky is taken from them and no object on them
                // is measured.
                keep_masked(p, 2);
                // A mask that was read skips the new mask below.
                return;
            }
            // Frame 2 holds some other picture: the mask is made afresh.
            maskunread(m, f, chip);
        }
    }
    // The fallback mask is built from frame 1 into frame 2.
    createmask(p.frame(1).data(), p.frame(2).data(), p.nu, p.nv, pic.nii(1), pic.njj(1), pic.nii(2), pic.njj(2), 0);
    pic.nfl(6, 2) = 1;
    outln(made);
}

void stagebleed(const Pics& p) {
    // bleedmap runs before bpfix, so bpfix works with frame 2 as bleedmap leaves it. The
    // saturation level is piperun.chipsat.
    bleedmap(1, 2, p, 0, 0, 0, piperun.chipsat, false);
    bpfix(1, 2, 0, p);
}

void stagecosray(const Pics& p) {
    CrSearch s;
    s.isb = pipeparm.isbpipe;
    s.jsb = pipeparm.jsbpipe;
    // A crsigpipe below 0.01, for instance 0, falls back to 6.
    s.sigcrit = pipeparm.crsigpipe < 0.01f ? 6.0f : pipeparm.crsigpipe;
    s.mask = pipeparm.ncrexcpipe;
    crmap_given(1, 2, s, xovarm.nscrit, 0, xovarm.rwd, p);
    padmap(2, p, 0);
    bpfix(1, 2, 0, p);
}

bool readstagechip(int nfr, std::string_view name, const Pics& p, long long* nblank) {
    int ir = -1;
    rdkfits(nfr, name, 0, p, ir, 0);
    // A failed read returns before blankpixels, leaving *nblank unchanged.
    if (ir != 0) return false;
    const long long n = blankpixels(nfr, p);
    if (nblank != nullptr) *nblank = n;
    return true;
}

std::string chipmaskname(std::string_view name, std::string_view chip) {
    const std::string m(trimr(name));
    // A name that already names its extension with '^' is kept as it is.
    if (m.find('^') != std::string::npos) return m;
    const std::vector<int> units = fits_picture_units(m);
    // With several units, the chip's own text picks the extension. With one positive unit, that
    // unit is used, for example name^3. Otherwise the bare name is returned.
    if (units.size() > 1) return m + "^" + std::string(trimr(chip));
    if (units.size() == 1 && units[0] > 0) return m + "^" + std::to_string(units[0]);
    return m;
}

bool readstagemask(int nfr, std::string_view name, std::string_view chip, const Pics& p) {
    // A mask file of one extension per chip that has none for this chip:
    // the chip is run without a mask file, never with another chip's.
    const std::string m(trimr(name));
    int ichip = 0;
    // This check applies only to a name without '^' and a chip text that reads as an integer.
    if (m.find('^') == std::string::npos && stagechipnum(chip, ichip)) {
        const std::vector<int> units = fits_picture_units(m);
        const bool per_chip = std::any_of(units.begin(), units.end(), [](int u) { return u > 0; });
        if (per_chip && std::find(units.begin(), units.end(), ichip) == units.end()) {
            outln("  *** mask " + m + " has no extension for chip " + std::string(trimr(chip)) + ": the chip is run without a mask file");
            return false;
        }
    }
    // iwcs is saved and put back, so reading the mask leaves the chip's WCS setting as it was.
    const int iwcs = wcspar.iwcs;
    const bool ok = readstagechip(nfr, chipmaskname(name, chip), p);
    wcspar.iwcs = iwcs;
    return ok;
}

bool readstagelist(int nfr, std::string_view name, const Pics& p) {
    // The list count is cleared first, so a refused list leaves frame nfr with no objects.
    objcat.nob(nfr) = 0;
    const std::string n(trimr(name));
    // If write_failed reports either the name or its .pos file, the list is not read and false is
    // returned.
    if (write_failed(n) || write_failed(n + ".pos")) return false;
    int js1 = 0;
    rpof(nfr, name, js1, kRpofPos, p);
    return true;
}

void listunwritten(std::string_view chip, std::string_view list) {
    outln("  +++ chip " + std::string(trimr(chip)) + " not measured: its position list " + std::string(trimr(list)) +
          ".pos was not written");
}

bool stagechipnum(std::string_view chip, int& ichip) {
    // A blank chip text returns false and leaves ichip unchanged.
    if (isblank_text(chip)) return false;
    return read_int(chip, ichip);
}

}  // namespace xov

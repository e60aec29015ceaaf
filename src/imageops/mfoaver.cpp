// The mfo operations that treat the listed pictures as a set: their plain
// or weighted average ("aver", "wave") and their matching on a reference
// object ("mpic").
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/dirtable.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/frameops.h"
#include "imageops/mfoops.h"
#include "imageops/pixelmaps.h"
#include "picfile/fitswrite.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

constexpr int kWork = 1;
constexpr int kMaxList = 300;
constexpr int kListText = 60;

int last_ri = 1, last_rj = 1;

std::string name_of(int n) { return std::string(trimr(dir.nfilen(n))); }

// Entry n's picture in frame 1; a number that names no entry reads none.
bool read_entry(int n, const Pics& p) { return n >= 1 && n <= dir.nof && mfo_read(n, p); }

}  // namespace

bool maver(std::string_view text, int mode, const Pics& p) {
    std::vector<int> list;
    int count = 0;
    mfnum(text, kListText, list, kMaxList, count, 1);
    if (count == 0) return true;
    list.resize(static_cast<std::size_t>(count));
    std::vector<float> weight(list.size(), 1.0f);
    if (mode == 1) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const int n = list[k];
            const std::string name = n >= 1 && n <= kDirSlots ? fmt::A(dir.nfilen(n), 16) : blanks(16);
            for (;;) {
                out("   Enter WEIGHT for FILE# " + fmt::I(n, 3) + ", NAME: " + name + " (deflt:" + fmt::F(weight[k], 12, 4) +
                    "): ");
                const int st = read1r(weight[k]);
                if (st == kReadEof) return true;
                if (st == kReadDone) break;
            }
        }
    }
    float total = 0.0f;
    for (const float w : weight) total += w;
    // The average divides by the total weight.
    if (total == 0.0f) {
        outln(ff(" *** the weights add up to 0, nothing averaged ***"));
        return true;
    }
    // The sums are kept in a buffer of their own, one real per pixel, with
    // the weight of the pictures that gave each pixel a value: a pixel blank
    // in some pictures is the (weighted) mean of the others, as combining
    // programs take it, and blank where every picture is blank.
    std::vector<float> sums, weights;
    int ni = 0, nj = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int n = list[k];
        if (!read_entry(n, p)) {
            outln(ff(" ***ABORTED*** : FILE ", static_cast<int>(k + 1), " DOES NOT HAVE PROPER", " FILE NAME"));
            return true;
        }
        if (k == 0) {
            ni = pic.nii(kWork);
            nj = pic.njj(kWork);
            sums.assign(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj), 0.0f);
            weights.assign(sums.size(), 0.0f);
        } else if (pic.nii(kWork) != ni || pic.njj(kWork) != nj) {
            outln(" ****** ERROR *****  FRAME#" + fmt::I(n, 4) + " PICTURE SIZE INCONSISTENT");
            return true;
        }
        const float w = weight[k];
        for (int j = 1; j <= nj; ++j) {
            const std::int32_t* row = &p.ix(1, j, kWork);
            float* s = sums.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni);
            float* ws = weights.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni);
            const float wk = mode == 1 ? w : 1.0f;
            for (int i = 0; i < ni; ++i) {
                if (is_blank(row[i])) continue;
                s[i] += mode == 1 ? static_cast<float>(row[i]) * w : static_cast<float>(row[i]);
                ws[i] += wk;
            }
        }
    }
    // The averages as they are, also above 32767: the writer keeps values
    // that do not fit 16 bits in a 32-bit picture.
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = &p.ix(1, j, kWork);
        const float* s = sums.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni);
        const float* ws = weights.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni);
        // Where every picture has a value the weights add up in the order
        // of the total weight, to the total itself.  Pictures with values
        // whose weights cancel give no mean: the pixel is blank.
        for (int i = 0; i < ni; ++i) row[i] = ws[i] == 0.0f ? kBlankPixel : intlimr(s[i] / ws[i]);
    }
    pic.nfl(6, kWork) = 1;
    for (;;) {
        outln("    RESULT IS IN FRAME 1, DO YOU WANT TO SAVE? Y/N");
        out(" **** WARNING further operation in MFO will overwrite frame 1: ");
        std::string answer = " ";
        const int st = readstr(1, answer);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        if (answer[0] == 'N') return true;
        break;
    }
    int ir = 0;
    wdkfits(kWork, "", 0, p, ir);
    return true;
}

bool mmatch(std::string_view text, const Pics& p) {
    outln(ff(xovarm.iversion));
    outln(ff(" MULTIPLE PICTURE MATCHING AND TRIMMING "));
    const std::vector<int> list = mfo_list(text);
    if (list.size() < 2) return true;
    std::vector<int> ri(list.size()), rj(list.size());
    int di = last_ri, dj = last_rj;
    for (std::size_t k = 0; k < list.size(); ++k) {
        for (;;) {
            out("   " + fmt::I(static_cast<long long>(k + 1), 3) + "  Enter I,J co-ord of ref obj for disk file" +
                fmt::I(list[k], 4) + " [" + fmt::I(di, 5) + fmt::I(dj, 5) + "]: ");
            const int st = read2i(di, dj);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        ri[k] = di;
        rj[k] = dj;
    }
    last_ri = di;
    last_rj = dj;
    const int imin = *std::min_element(ri.begin(), ri.end()), imax = *std::max_element(ri.begin(), ri.end());
    const int jmin = *std::min_element(rj.begin(), rj.end()), jmax = *std::max_element(rj.begin(), rj.end());
    outln(ff(imin, jmin, imax, jmax));
    int ni = 0, nj = 0;
    int written = 0;  // pictures trimmed and written, which the closing line counts
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int n = list[k];
        if (!read_entry(n, p)) continue;
        // Pictures of one size only come out matched: another size is
        // refused before it is trimmed.
        if (ni == 0) {
            ni = pic.nii(kWork);
            nj = pic.njj(kWork);
        } else if (pic.nii(kWork) != ni || pic.njj(kWork) != nj) {
            outln(" ****** ERROR *****  FRAME#" + fmt::I(n, 4) + " PICTURE SIZE INCONSISTENT");
            continue;
        }
        int a = ri[k] - imin + 1, b = pic.nii(kWork) + ri[k] - imax;
        int c = rj[k] - jmin + 1, d = pic.njj(kWork) + rj[k] - jmax;
        outln("   Trim size for" + fmt::I(n, 4) + ": I --" + fmt::I(a, 5) + fmt::I(b, 5) + "  J --" + fmt::I(c, 5) + fmt::I(d, 5));
        trimp(kWork, a, b, c, d, 1, p);
        if (pic.nfl(6, kWork) == 0) continue;  // limits beyond the picture: nothing trimmed
        if (xovarm.iversion == 0) {
            const EntrySnapshot before(n);
            dir.nid(n) = pic.nii(kWork);
            dir.njd(n) = pic.njj(kWork);
            dir.nflag(1, n) = pic.nfl(1, kWork);
            outln(ff(" -- Directory File # ", n, " MATCHED & TRIMMED"));
            if (mfo_write(n, p))
                ++written;
            else
                before.restore();
            continue;
        }
        // A new version beside the picture: the name up to its first blank
        // (18 characters at most) and the units digit of iversion.
        const std::string base = name_of(n).substr(0, std::min<std::size_t>(name_of(n).find(' '), 18));
        const std::string vname = base + ntocha(xovarm.iversion).substr(2, 1);
        int found = 0, v = 0;
        direc(vname, "", kWork, found, kDirLookup, v);
        if (found == 0 && dir.nof >= kMaxDirEntries) {
            outln(ff("  ******DIRECTORY FULL******, NO FILE SAVED"));
            continue;
        }
        // A file of the new name already there is moved aside once the new
        // version is whole, never overwritten; when the version cannot be
        // written it keeps its name, and so do its backups.
        if (!fits_write_keeping(kWork, vname, p)) continue;
        if (found == 0) v = ++dir.nof;
        dir.nfilen(v) = padto(vname, kDirNameLen);
        dir.ncom(v) = dir.ncom(n);
        dir.nid(v) = pic.nii(kWork);
        dir.njd(v) = pic.njj(kWork);
        dir.nextend(v) = 0;
        dir.nflag(1, v) = pic.nfl(1, kWork);
        for (int c2 = 2; c2 <= 5; ++c2) dir.nflag(c2, v) = dir.nflag(c2, n);
        ++written;
    }
    outln();
    outln(" ++++ Total " + fmt::I(written, 4) + " files TRIMMED ++++");
    rwdir(0);
    return true;
}

}  // namespace xov

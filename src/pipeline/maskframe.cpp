/*
 * Builds mask frames that hold 1 for a masked pixel. createmask marks each picture pixel between
 * -2 and 2 as bad. qkbsmask lays bleeding rectangles around the catalogue's bright stars in
 * `bstarxy`, using the limits of position list 1 on row-bleeding chips. mkmask, the command
 * "cmas", asks for two frames and runs createmask from the first frame's picture into the second.
 * qkbsmask and mkmask set flag 6 of the mask frame to 1; qkbsmask also records the frame's size in
 * `pic`.
 */
#include "pipeline/maskframe.h"

#include <algorithm>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/marks.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "pipeline/maskfill.h"

namespace xov {

namespace {

using fmt::I;

// The band of bad values is five wide around zero; every other value, however large or negative,
// counts as usable.
inline bool badpix(std::int32_t v) { return v >= -2 && v <= 2; }

// Half-width of the bleeding columns on an ordinary chip, and half-height
// of the band across a row-bleeding chip, by catalogue magnitude.
int bleed_width(float m) {
    // Brighter stars get wider columns, and each test is strict: m = 6.8 fails 7.0 and passes 6.5,
    // giving 15, while m = 5.7 exactly falls through to 30.
    if (m > 7.0f) return 10;
    if (m > 6.5f) return 15;
    if (m > 6.0f) return 20;
    if (m > 5.7f) return 25;
    return 30;
}
int bleed_height(float m) {
    // The magnitude steps are the same as in bleed_width but give taller bands; magnitude 5.7 or
    // brighter gives 250 rows on each side of the star.
    if (m > 7.0f) return 40;
    if (m > 6.5f) return 55;
    if (m > 6.0f) return 75;
    if (m > 5.7f) return 150;
    return 250;
}

// Chips whose bright stars bleed along rows.
bool row_bleeding(int chip) { return chip == 3 || chip == 12 || chip == 34; }

}  // namespace

void createmask(const std::int32_t* ixpic, std::int32_t* ixmask, int nu, int nv, int niip, int njjp, int& niim,
                int& njjm, int ipar) {
    // Under ipar 0 the mask takes the picture's size further down, so only adding can meet
    // differing sizes; the warning does not stop the work.
    if (ipar != 0 && (niip != niim || njjp != njjm))
        outln("   +++ warning: frame size not equal image: " + I(niip, 6) + I(njjp, 6) + " mask: " + I(niim, 6) +
              I(njjm, 6));
    // The work is cut to the frame's nu x nv, and rows step by nu, the frame width, so a picture
    // larger than its frame never writes past a row.
    const int ni = std::min(niip, nu), nj = std::min(njjp, nv);
    for (int j = 0; j < nj; ++j) {
        const std::int32_t* prow = ixpic + static_cast<std::size_t>(j) * static_cast<std::size_t>(nu);
        std::int32_t* mrow = ixmask + static_cast<std::size_t>(j) * static_cast<std::size_t>(nu);
        if (ipar == 0) {
            // A fresh mask writes every pixel as 0 or 1; adding sets bad pixels only and keeps the
            // marks already there.
            for (int i = 0; i < ni; ++i) mrow[i] = badpix(prow[i]) ? 1 : 0;
        } else {
            for (int i = 0; i < ni; ++i)
                if (badpix(prow[i])) mrow[i] = 1;
        }
    }
    // Only a fresh mask takes the picture's size; an added layer leaves the mask's recorded size
    // as it was.
    if (ipar == 0) {
        niim = niip;
        njjm = njjp;
    }
}

void qkbsmask(int ni, int nj, int nfr, std::string_view cext, const Pics& p, int ipar) {
    if (nfr < 1 || nfr > p.kf) {
        outln(ff("  *** no such frame:", nfr));
        return;
    }
    pic.nii(nfr) = ni;
    pic.njj(nfr) = nj;
    pic.nfl(6, nfr) = 1;
    int chip = 0;
    // A chip text that does not read as a number gives chip 0, which is not a row-bleeding chip,
    // so its stars get ordinary columns.
    if (!read_int(trimr(cext), chip)) chip = 0;
    if (ipar == 0) clear_area(p, nfr, ni, nj);
    // Bands of the row-bleeding chips stay strictly inside the limits of
    // position list 1.
    const int il = objcat.ilpos(1) + 1, iu = objcat.iupos(1) - 1;
    const int jl = objcat.jlpos(1) + 1, ju = objcat.jupos(1) - 1;
    for (int k = 1; k <= bstarxy.nbstar; ++k) {
        const float m = bstarxy.bsmag(k);
        // Stars fainter than magnitude 9 get no bleeding mask.
        if (m > 9.0f) continue;
        const int ic = nint(bstarxy.bstx(k)), jc = nint(bstarxy.bsty(k));
        outln(ff("   Bright star mag: ", m, " at ", ic, jc));
        if (row_bleeding(chip)) {
            int h = 0, i1 = il, i2 = iu;
            // Fainter stars on a row-bleeding chip get a band 25 rows high, limited to 500 columns
            // either side; brighter ones get bleed_height rows across the whole list-1 width.
            if (m > 7.5f) {
                outln("  >>> special horizontal bleeding chip ");
                outln(ff("  +++ making bleeding columns i, +/-", " 25pix , between", ic - 500, ic + 500, " @ ", ic, jc));
                outln(ff("  ( leaving ", ic - 10, " to ", ic + 10, " free"));
                h = 25;
                i1 = std::max(il, ic - 500);
                i2 = std::min(iu, ic + 500);
            } else {
                h = bleed_height(m);
                outln(ff("  +++bleeding columns i, +/- ", h, " pix across whole chip; ", ic, jc));
                outln(ff("  ( leaving ", ic - 10, " to ", ic + 10, " free)"));
            }
            const int j1 = std::max(jl, jc - h), j2 = std::min(ju, jc + h);
            // The two rectangles leave columns ic - 10 to ic + 10 open. With ic = 100, the mask
            // runs up to column 89 and resumes at 111. fill_rect drops either part when its column
            // range comes out empty.
            fill_rect(p, nfr, ni, nj, i1, std::min(i2, ic - 11), j1, j2, 1);
            fill_rect(p, nfr, ni, nj, std::max(i1, ic + 11), i2, j1, j2, 1);
        } else {
            const int w = bleed_width(m);
            outln(ff("  +++ making bleeding columns i between", ic - w, ic + w));
            outln(ff("  ( leaving ", jc - 10, " to ", jc + 10, " free"));
            // Ordinary chips mask columns within w of the star, limited to 1..ni rather than the
            // list limits. Rows 1 to jc - 11 and jc + 11 to nj are masked. For example, m = 6.2
            // and ic = 300 give w = 20, so columns 280 to 320 are masked.
            const int i1 = std::max(1, ic - w), i2 = std::min(ni, ic + w);
            fill_rect(p, nfr, ni, nj, i1, i2, 1, std::min(nj, jc - 11), 1);
            fill_rect(p, nfr, ni, nj, i1, i2, std::max(1, jc + 11), nj, 1);
        }
    }
}

bool mkmask(int nfr1, int nfr2, const Pics& p) {
    // A frame that is refused, not chosen or not loaded ends the command with true and builds
    // nothing.
    if (querynfr(nfr1, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr1)) return true;
    if (querynfr(nfr2, p.kf, 4) != kQnfrDone) return true;
    const int niip = pic.nii(nfr1), njjp = pic.njj(nfr1);
    // The mask frame's nii and njj are passed by reference and take the picture's size, because
    // ipar is 0.
    createmask(p.frame(nfr1).data(), p.frame(nfr2).data(), p.nu, p.nv, niip, njjp, pic.nii(nfr2), pic.njj(nfr2), 0);
    pic.nfl(6, nfr2) = 1;
    return true;
}

}  // namespace xov

#include "psf/psfadd.h"

#include <algorithm>
#include <string>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/sinckernel.h"
#include "psf/psfcircle.h"
#include "psf/psfcut.h"
#include "psf/sincshif.h"
#include "photometry/sinc_cmd.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

// Answers last given to "psfa", offered as the defaults.
struct PsfaDefaults {
    float x = 0.0f, y = 0.0f;    // position of the added PSF
    int io = 0, jo = 0;          // object of the relative placement
    float dx = 0.0f, dy = 0.0f;  // offset from the object's centroid
    int ipsf = 0, jpsf = 0, dpsf = 0, dsub = 0;
    float scale = 1.0f;  // the PSF as it is until a scale is answered
};
PsfaDefaults psfa_last;

}  // namespace

bool psfadd(int nfr, int kpsf, const Pics& p) {
    const int kf = p.kf;
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (kpsf == 0 && !ask1i("  Enter frame number of PSF (created from cpsf): ", kpsf)) return true;
    if (querynfr(kpsf, kf, 0) != kQnfrDone) return true;
    if (!sincparm_ok(sinc_settings())) return true;
    // The PSF star in the target frame itself: shifting that frame would
    // move the whole picture, and the saved copy would then take back the
    // star just added.  The star is copied into the scratch frame and
    // shifted there; the target changes inside the circle only.
    const bool same = kpsf == nfr;
    if (same && nfr == kf) {
        outln("  *** the PSF star is copied into the scratch frame: it cannot be the target, nothing added ***");
        return true;
    }
    const int w = pic.nii(kpsf), h = pic.njj(kpsf);
    const bool room = !same && w >= 1 && h >= 1 && 2LL * w <= p.nu && 2LL * h <= p.nv;
    if (room)
        save_beside(kpsf, p, false);
    else if (!same)
        outln(ff("  +++ warning: psf frame will be altered +++"));
    PsfaDefaults& d = psfa_last;
    if (!ask2r("  Enter coord (real) of position for added PSF [dflt:" + F(d.x, 8, 3) + F(d.y, 8, 3) +
                   "\n     (0.,0.) if you want to add relative to an obj.: ",
               d.x, d.y))
        return true;
    if (d.x < 0.0001f && d.y < 0.0001f) {
        offer_centre(nfr, d.io, d.jo);
        if (!ask_position("  Enter integer co-ordinates of object (dflt" + I(d.io, 5) + I(d.jo, 5) + "): ", nfr, d.io, d.jo))
            return true;
        outln(ff(" ..Diameters [5,75] used for centroid determination"));
        float ox = 0.0f, oy = 0.0f, osky = 0.0f;
        centroid1(nfr, d.io, d.jo, 5.0f, 75, p, ox, oy, osky);
        print_centroid("     Centroid: ", ox, oy, osky);
        if (!ask2r("  Enter delta x and y for added PSF from objecti [" + F(d.dx, 7, 3) + F(d.dy, 7, 3) + "]: ", d.dx,
                   d.dy))
            return true;
        d.x = ox + d.dx;
        d.y = oy + d.dy;
        outln("  ... Position of added PSF: " + two4(d.x, d.y, 9));
    }
    offer_centre(kpsf, d.ipsf, d.jpsf);
    if (!ask_position("  Enter integer co-ordinates of PSF (dflt:" + I(d.ipsf, 5) + I(d.jpsf, 5) + "): ", kpsf, d.ipsf,
                      d.jpsf))
        return true;
    // The PSF's sky is measured in a ring outside the aperture of 5; without
    // it the PSF frame's sky would be added with the star.
    if (!ask_outer("   Enter outer ring diameter for PSF centroid (dflt", 5, d.dpsf)) return true;
    float px = 0.0f, py = 0.0f, psky = 0.0f;
    centroid1(kpsf, d.ipsf, d.jpsf, 5.0f, d.dpsf, p, px, py, psky);
    print_centroid("     Centroid: ", px, py, psky);
    // Offered: the size last answered, or the PSF's sky ring, which holds
    // the star.
    if (d.dsub < 1) d.dsub = d.dpsf;
    if (!ask1i("   Enter SIZE (int pix) of area around PSF to be added (dflt" + I(d.dsub, 4) + "): ", d.dsub))
        return true;
    if (!ask1r("  Enter flux scaling for psf [dflt:" + F(d.scale, 6, 2) + "]: ", d.scale)) return true;
    const int ix0 = trunc_int(d.x), jy0 = trunc_int(d.y);
    const float sx = (d.x - static_cast<float>(ix0)) - (px - static_cast<float>(d.ipsf));
    const float sy = (d.y - static_cast<float>(jy0)) - (py - static_cast<float>(d.jpsf));
    // The changed flag of the target stays as it was.
    const int changed = pic.nfl(6, nfr);
    if (same) {
        // The square that the shift's kernel and the added circle need, as
        // "psfs" cuts it, centred on the PSF star.
        const long long m = static_cast<long long>(xovarm.isincf) + d.dsub - 1;
        if (m < 3 || m > std::min(p.nu, p.nv)) {
            outln("   *** PSF cut-out of " + std::to_string(m) + " pixels does not fit in a frame of " + std::to_string(p.nu) +
                  " x " + std::to_string(p.nv) + ", nothing added ***");
            return true;
        }
        const int mm = static_cast<int>(m), ic = mm / 2 + 1;
        cut_square(nfr, kf, d.ipsf, d.jpsf, mm, p);
        sinc_shift_work(kf, sx, sy, p);
        psadd(nfr, kf, ix0, jy0, ic, ic, psky, d.scale, d.dsub, p);
        pic.nfl(6, nfr) = changed;
        return true;
    }
    sincshif(kpsf, sx, sy, p);
    psadd(nfr, kpsf, ix0, jy0, d.ipsf, d.jpsf, psky, d.scale, d.dsub, p);
    pic.nfl(6, nfr) = changed;
    if (room) save_beside(kpsf, p, true);
    return true;
}

}  // namespace xov

#include "psf/sincshif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "common/workbuf.h"
#include "common/xovarm.h"
#include "imageops/move.h"
#include "numeric/pstat.h"
#include "numeric/sinckernel.h"
#include "photometry/sinc_cmd.h"

namespace xov {

namespace {

// A pass along an axis is skipped (a plain copy) below this shift.
constexpr float kNoShift = 1e-5f;

// The shifts last used, offered by the next question.
float last_sx = 0.0f, last_sy = 0.0f;

SincPlane plane_of(const Pics& p, int f) { return {&p.ix(1, 1, f), static_cast<std::size_t>(p.nu)}; }

// Where the I pass leaves its result: the scratch frame, or a work buffer
// of the frame's layout when the frame being shifted is the scratch frame
// itself (the J pass must not read what it is writing).  Empty base when
// the buffer cannot be had.
SincPlane middle_plane(int nfr, const Pics& p) {
    if (nfr != p.kf) return plane_of(p, p.kf);
    const auto buf = workbuf<std::int32_t>(WorkSlot::result, p.frame_words());
    return {buf.empty() ? nullptr : buf.data(), static_cast<std::size_t>(p.nu)};
}

void copy_window(const SincPlane& from, const SincPlane& to, int i1, int i2, int j1, int j2) {
    for (int j = j1; j <= j2; ++j) std::copy(from.row(j) + (i1 - 1), from.row(j) + i2, to.row(j) + (i1 - 1));
}

// The values that stand for pixels beyond the edges: the modes of the
// first and last columns (for a pass along I) and rows (along J).
struct Edges {
    float cnear = 0.0f, cfar = 0.0f, rnear = 0.0f, rfar = 0.0f;
};

// The mode of column (or row) n of frame nfr, or NaN when none of its
// pixels holds a value: the pixels beyond that edge then have none either,
// and the passes leave them out like blank ones.
float edge_value(const Pics& p, int nfr, int n, bool column, int ni, int nj) {
    bool valued = false;
    if (column) {
        for (int j = 1; j <= nj && !valued; ++j) valued = !is_blank(p.ix(n, j, nfr));
    } else {
        const std::int32_t* row = &p.ix(1, n, nfr);
        valued = std::any_of(row, row + ni, [](std::int32_t v) { return !is_blank(v); });
    }
    return valued ? line_mode(p, nfr, n, column) : std::numeric_limits<float>::quiet_NaN();
}

Edges edge_modes(int nfr, int ni, int nj, bool doi, bool doj, const Pics& p) {
    Edges e;
    if (doi) {
        e.cnear = edge_value(p, nfr, 1, true, ni, nj);
        e.cfar = edge_value(p, nfr, ni, true, ni, nj);
    }
    if (doj) {
        e.rnear = edge_value(p, nfr, 1, false, ni, nj);
        e.rfar = edge_value(p, nfr, nj, false, ni, nj);
    }
    return e;
}

// Says how many pixels of the shifted picture are blank, when any are:
// those whose shift needs pixels without a value (on or between blank
// ones), which no interpolation can give.
void say_blanks(int nfr, int ni, int nj, const Pics& p) {
    const long long n = count_blanks(&p.ix(1, 1, nfr), static_cast<std::size_t>(p.nu), ni, nj);
    if (n == 0) return;
    outln("  +++ " + fmt::ffint(n) + " of " + fmt::ffint(static_cast<long long>(ni) * nj) +
          " pixels blank after the shift: their shift needs pixels without a value +++");
}

// Both passes over the whole picture of frame nfr.
void shift_frame(int nfr, float sx, float sy, const Pics& p) {
    const int ni = std::clamp(pic.nii(nfr), 0, p.nu);
    const int nj = std::clamp(pic.njj(nfr), 0, p.nv);
    if (ni <= 0 || nj <= 0) return;
    const bool doi = std::fabs(sx) >= kNoShift, doj = std::fabs(sy) >= kNoShift;
    const bool own = nfr != p.kf;  // the I pass goes to the scratch frame
    if (!doi && !doj && !own) return;
    const SincPlane frame = plane_of(p, nfr);
    const SincPlane mid = middle_plane(nfr, p);
    if (mid.base == nullptr) {
        outln(" *** no memory for the shift, frame unchanged ***");
        return;
    }
    // Edge values, all measured on the frame before any pass writes.
    const Edges e = edge_modes(nfr, ni, nj, doi, doj, p);
    if (!doi) {
        if (own)
            move(nfr, p.kf, p);
        else
            copy_window(frame, mid, 1, ni, 1, nj);
    } else {
        const SincKernel k = sinc_pass_kernel(sx, xovarm.isincs, xovarm.isincf, true);
        sinc_pass_i(frame, mid, ni, 1, ni, 1, nj, k.taps(), k.is2, k.ish, e.cnear, e.cfar);
        if (own) {
            frame_from(p.kf, nfr);
            pic.nii(p.kf) = ni;
            pic.njj(p.kf) = nj;
        }
    }
    if (!doj) {
        if (own)
            move(p.kf, nfr, p);
        else
            copy_window(mid, frame, 1, ni, 1, nj);
    } else {
        const SincKernel k = sinc_pass_kernel(sy, xovarm.jsincs, xovarm.isincf, true);
        sinc_pass_j(mid, frame, nj, 1, ni, 1, nj, k.taps(), k.is2, k.ish, e.rnear, e.rfar);
    }
    say_blanks(nfr, ni, nj, p);
}

}  // namespace

void makesinc(float shift, int nscale, int isincf, int& is2, int& ish, std::span<float> sinc) {
    sinckernel(shift, nscale, isincf, is2, ish, sinc, true);
}

bool sincshif(int nfr, float xsht, float ysht, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (!sincparm_ok(sinc_settings())) return true;
    float sx = xsht, sy = ysht;
    if (std::fabs(xsht) < 1e-7f && std::fabs(ysht) <= 1e-7f) {
        outln("   SINC function interpolation shift: ENTER X,Y shifts, REAL,");
        sx = last_sx;
        sy = last_sy;
        if (!ask2r("   New IX(i+sx,j+sy)=Old Ix(i,j), (dflt:" + fmt::F(last_sx, 8, 4) + fmt::F(last_sy, 8, 4) + "): ", sx,
                   sy))
            return true;
    }
    last_sx = sx;
    last_sy = sy;
    pic.nfl(6, nfr) = 1;
    shift_frame(nfr, sx, sy, p);
    pic.nfl(6, nfr) = 1;
    return true;
}

void sinc_shift_work(int nfr, float sx, float sy, const Pics& p) {
    if (nfr < 1 || nfr > p.kf || !sincparm_ok(sinc_settings())) return;
    pic.nfl(6, nfr) = 1;
    shift_frame(nfr, sx, sy, p);
}

void psincshif(int nfr, float xsh, float ysh, int i0, int j0, int nps, const Pics& p) {
    if (!sincparm_ok(sinc_settings())) return;
    if (nfr < 1 || nfr > p.kf) return;
    const int ni = std::clamp(pic.nii(nfr), 0, p.nu);
    const int nj = std::clamp(pic.njj(nfr), 0, p.nv);
    // The window, cut to the picture.
    const long long i1 = std::max<long long>(1, static_cast<long long>(i0) - nps);
    const long long i2 = std::min<long long>(ni, static_cast<long long>(i0) + nps);
    const long long j1 = std::max<long long>(1, static_cast<long long>(j0) - nps);
    const long long j2 = std::min<long long>(nj, static_cast<long long>(j0) + nps);
    if (i1 > i2 || j1 > j2) return;
    const bool doi = std::fabs(xsh) >= kNoShift, doj = std::fabs(ysh) >= kNoShift;
    // The band of rows the J pass reads: the window's rows widened by the
    // kernel's half-length and by the whole-pixel part of the J shift.
    const int l = xovarm.isincf;
    const int c = (l + 2) / 2;
    const long long whole = doj ? std::min<long long>(std::llabs(sinc_whole(-ysh, xovarm.jsincs)), nj + l) : 0;
    const int b1 = static_cast<int>(std::max<long long>(1, j1 - c - whole));
    const int b2 = static_cast<int>(std::min<long long>(nj, j2 + c + whole));
    const SincPlane frame = plane_of(p, nfr);
    const SincPlane mid = middle_plane(nfr, p);
    if (mid.base == nullptr) return;
    const int ia = static_cast<int>(i1), ib = static_cast<int>(i2), ja = static_cast<int>(j1), jb = static_cast<int>(j2);
    // Edge values, all measured on the frame before any pass writes.
    const Edges e = edge_modes(nfr, ni, nj, doi, doj, p);
    if (doi) {
        const SincKernel k = sinc_pass_kernel(xsh, xovarm.isincs, xovarm.isincf, true);
        sinc_pass_i(frame, mid, ni, ia, ib, b1, b2, k.taps(), k.is2, k.ish, e.cnear, e.cfar);
    } else {
        copy_window(frame, mid, ia, ib, b1, b2);
    }
    if (doj) {
        const SincKernel k = sinc_pass_kernel(ysh, xovarm.jsincs, xovarm.isincf, true);
        sinc_pass_j(mid, frame, nj, ia, ib, ja, jb, k.taps(), k.is2, k.ish, e.rnear, e.rfar);
    } else {
        copy_window(mid, frame, ia, ib, ja, jb);
    }
}

}  // namespace xov

/*
 * Counts, for each object of a list, the gap, missing and double pixels of the frame-2 mask inside
 * two circles about its centre: its isolation aperture and the largest aperture. savegappix checks
 * the list number, the mask frame and the table lengths before it opens the file. It then scans a
 * square box clipped to both pictures, classifies each mask value with kind and counts it for the
 * isolation circle through checkids. Objects with no marked pixel get no line.
 */
#include "photometry/gappix.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"

namespace xov {

void checkids(float r2, float limit2, int& n) {
    if (r2 <= limit2) ++n;
}

std::string gpxname(std::string_view name) {
    std::string s(trimr(name));
    const std::size_t slash = s.rfind('/');
    // The dot is sought only after the last slash, so dir.v1/field.phm gives dir.v1/field.gpx.
    const std::size_t dot = s.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) s.resize(dot);
    return s + ".gpx";
}

namespace {

constexpr float kHalfDiagonal = 0.7071068f;  // a pixel counts up to half its diagonal beyond the radius
constexpr int kMaskFrame = 2;

// The squared radius of a diameter's circle with the half diagonal added.
float limit_sq(int diameter) {
    // Diameter 5 gives radius 2.5 + 0.707 = 3.207 and a limit of about 10.29.
    const float r = 0.5f * static_cast<float>(diameter) + kHalfDiagonal;
    return r * r;
}

// The first three values index the count arrays; kNone is never counted.
enum Kind { kGap = 0, kMissing = 1, kDouble = 2, kNone = 3 };

Kind kind(std::int32_t v) {
    // Only exactly -50 is a gap: -60, 0 or 99 count as nothing.
    if (v >= 100) return kDouble;
    if (v == -50) return kGap;
    if (v <= -100) return kMissing;
    return kNone;
}

}  // namespace

void savegappix(int nfr, const Pics& p, std::string_view name, std::span<const float> reali, std::span<const float> realj,
                std::span<const int> ids, std::string_view comment, int nap, std::span<const int> iap1) {
    if (nfr < 1 || nfr > kListStore) {
        outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ", kListStore));
        return;
    }
    // List 2 holds the mask itself, and a Pics of fewer than two frames, or a frame 2 without
    // size, ends the command.
    if (nfr == kMaskFrame || p.kf < kMaskFrame || pic.nii(kMaskFrame) == 0 || pic.njj(kMaskFrame) == 0) {
        outln(ff("  **** no mask file in frame 2 **** mask marking aborted"));
        return;
    }
    const int nob = objcat.nob(nfr);
    const auto need = static_cast<std::size_t>(std::max(nob, 0));
    // Every object's centre and isolation aperture, and the largest aperture read below, must
    // exist before anything is written.
    if (nap < 1 || iap1.size() < static_cast<std::size_t>(nap) || reali.size() < need || realj.size() < need || ids.size() < need) {
        outln(" *** centre or aperture tables shorter than the list ***");
        return;
    }
    const std::string fname = gpxname(name);
    OutFile f;
    // A nonzero result means no file is open, and the command ends here.
    if (opennew(f, kOpennewMoveAside, static_cast<int>(fname.size()), fname) != 0) return;
    f << " Transformation gap pixel file (in ids apert, in max apert)\n";
    f << fmt::A(comment, 60) << datestr() << '\n';
    f << " xov#         x          y         gap    missing    double\n";

    const int d = iap1[static_cast<std::size_t>(nap - 1)];
    // half is the box's half side: d = 7 gives 4, a 9 by 9 box.
    const int half = (d + 1) / 2;
    const float outer = limit_sq(d);
    outln(ff(" apertures: ", d, outer));

    // The box stays inside the measured frame; the mask is read only inside
    // frame 2's picture.
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    const int mi = std::min(pic.nii(kMaskFrame), p.nu), mj = std::min(pic.njj(kMaskFrame), p.nv);
    for (int n = 1; n <= nob; ++n) {
        const std::size_t v = static_cast<std::size_t>(n - 1);
        const int ic = objcat.ijoi(n, nfr), jc = objcat.ijoj(n, nfr);
        const float x = reali[v], y = realj[v];
        // Without an isolation aperture (0 for an object outside the
        // picture) nothing counts inside it.
        const int id = ids[v];
        const bool has_ids = id >= 1 && id <= nap;
        const float inner = has_ids ? limit_sq(iap1[static_cast<std::size_t>(id - 1)]) : 0.0f;
        std::array<int, 3> in_ids{}, in_max{};
        // The box is centred on the catalogue position ic, jc, while distances use the centre x,
        // y; pixels count from 1.
        const int r1 = std::max(jc - half, 1), r2 = std::min(jc + half, nj);
        const int c1 = std::max(ic - half, 1), c2 = std::min(ic + half, ni);
        for (int r = r1; r <= r2; ++r) {
            // r only grows, so once past the mask's last row no later row can lie inside it.
            if (r > mj) break;
            const float dy = y - static_cast<float>(r);
            for (int c = c1; c <= std::min(c2, mi); ++c) {
                const float dx = x - static_cast<float>(c);
                const float d2 = dx * dx + dy * dy;
                // The negated test also skips a NaN distance, and the boundary itself counts as
                // outside.
                if (!(d2 < outer)) continue;
                const Kind k = kind(p.ix(c, r, kMaskFrame));
                if (k == kNone) continue;
                ++in_max[k];
                // in_ids only sees pixels that already passed the largest circle.
                if (has_ids) checkids(d2, inner, in_ids[k]);
            }
        }
        // Objects with no marked pixel write no line.
        if (in_max[kGap] + in_max[kMissing] + in_max[kDouble] == 0) continue;
        std::string line = fmt::I(n, 6) + " @ " + fmt::F(x, 8, 1) + fmt::F(y, 8, 1) + " -- ";
        // Each kind gives its isolation count, then its largest-aperture count, in the header's
        // gap, missing, double order.
        for (const Kind k : {kGap, kMissing, kDouble}) line += fmt::I(in_ids[k], 5) + fmt::I(in_max[k], 5);
        f << line << '\n';
    }
}

}  // namespace xov

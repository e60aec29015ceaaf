#include "imageops/twoframe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/nodata.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "common/workbuf.h"
#include "common/xovarm.h"
#include "imageops/arith.h"
#include "imageops/badpix.h"
#include "imageops/frameops.h"
#include "imageops/frameshift.h"
#include "imageops/pairlevel.h"
#include "imageops/skyrows.h"
#include "imageops/turnedpairs.h"
#include "numeric/pstat.h"
#include "numeric/regionsky.h"
#include "numeric/satlevel_cmd.h"

namespace xov {

namespace {

// Answers last given, offered as the defaults; the threshold starts at
// one that cleans the hits and leaves the sky.
int last_di = 0, last_dj = 0, last_wdi = 0, last_wdj = 0, last_res = 0;
float last_threshold = 5.0f;

// The lowest threshold "clcr" takes, in sigmas: below it the sky's own
// noise falls outside the bands and ordinary sky pixels are replaced (a
// few in ten thousand at 3, nearly one in a hundred at 2, half the frame
// at 0).
constexpr float kLowestThreshold = 3.0f;

// Mode and sigma of the background window w of "clcr" in frame f (the
// line of statistics printed).
void background(int f, const Region& w, const Pics& q, float& level, float& sigma) {
    int npix = 0;
    pstat_window(f, w.i1, w.j1, w.i2, w.j2, level, sigma, npix, 1, q);
}

// A copy of frame f's picture, to put back when the command is abandoned.
class Keep {
public:
    Keep(const Pics& p, int f) : p_(p), f_(f), r_(picture_of(f, p)), changed_(pic.nfl(6, f)) {
        buf_ = workbuf<std::int32_t>(WorkSlot::result, static_cast<std::size_t>(std::max(r_.width(), 0)) *
                                                           static_cast<std::size_t>(std::max(r_.j2, 0)));
        for (int j = 1; j <= r_.j2; ++j) std::copy_n(&p.ix(1, j, f), r_.width(), row(j));
    }
    bool ok() const { return !buf_.empty() || r_.empty(); }
    void restore() const {
        for (int j = 1; j <= r_.j2; ++j) std::copy_n(row(j), r_.width(), &p_.ix(1, j, f_));
        pic.nfl(6, f_) = changed_;
    }

private:
    std::int32_t* row(int j) const { return buf_.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(r_.width()); }
    Pics p_;
    int f_;
    Region r_;
    int changed_;
    std::span<std::int32_t> buf_;
};

// The weighted means of "wtav" with frame f2 placed through the last
// match's shift and rotation: pixel (i, j) of F1's picture pairs with
// F2(i + [dx - th j], j + [dy + th i]); a pixel whose partner lies outside
// F2's picture is not written, as outside the overlap of a shift (it
// takes alone(value, i, j)).  False, with a message, when there is no room
// for the result.
template <class Mean, class Alone>
bool turned_mean(int f1, int f2, int res, const Pics& p, Mean& mean, Alone& alone) {
    const Region r1 = picture_of(f1, p), r2 = picture_of(f2, p);
    const int ni = r1.i2, nj = r1.j2;
    if (ni < 1 || nj < 1) return true;
    const auto out = workbuf<std::int32_t>(WorkSlot::result, static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj));
    if (out.empty()) {
        outln(" *** not enough memory for the result, nothing done");
        return false;
    }
    const std::int32_t* second = &p.ix(1, 1, f2);
    std::int32_t* o = nullptr;
    const std::int32_t* a = nullptr;
    int row = 0;
    turned_pairs(
        ni, nj, r2.i2, r2.j2, static_cast<std::size_t>(p.nu),
        [&](int j) {
            o = out.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni);
            a = &p.ix(1, j, f1);
            row = j;
            const std::int32_t* r = &p.ix(1, j, res);
            for (int i = 1; i <= ni; ++i) o[i - 1] = alone(r[i - 1], i, j);
        },
        [&](int i, std::size_t k) { o[i - 1] = mean(a[i - 1], second[k], i, row); });
    for (int j = 1; j <= nj; ++j) std::copy_n(out.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni), ni, &p.ix(1, j, res));
    return true;
}

}  // namespace

PairSkies last_pair_skies;
SecondAlone last_second_alone;

std::int32_t alone_in_average(std::int32_t a, const PairSkies& k) {
    if (a >= k.sat1 || !(k.s1 > 0.0f)) return a;
    const float scale = std::sqrt(k.s1 * k.s1 + k.s2 * k.s2) / (2.0f * k.s1);
    return nintf(k.b1 + scale * (static_cast<float>(a) - k.b1));
}

std::int32_t second_in_average(std::int32_t b, const PairSkies& k) {
    if (b >= k.sat2 || !(k.s2 > 0.0f)) return b;
    const float scale = std::sqrt(k.s1 * k.s1 + k.s2 * k.s2) / (2.0f * k.s2);
    return nintf(k.b1 + scale * (static_cast<float>(b) - k.b2));
}

bool clcos(int f1, int f2, int /*mode*/, const Pics& p) {
    if (querynfr(f1, p.kf, 1) != kQnfrDone) return true;
    if (!frame_loaded(f1)) return true;
    if (querynfr(f2, p.kf, 2) != kQnfrDone) return true;
    // The shift offered is the one the frames' stars share: a shift that
    // does not put the stars on each other cleans every star away.  Frames
    // without stars offer the shift answered last (0 0 at first): there is
    // no star to lose.  Stars that agree on no shift offer nothing, and a
    // blank answer ends the command.
    int di = last_di, dj = last_dj;
    const bool offer = frame_shift(f1, f2, p, di, dj) != ShiftFound::no_match;
    outln("  Enter INT shift (IN I,J) of frame" + fmt::I(f1, 2) + " from frame" + fmt::I(f2, 2) +
          (offer ? " (deflt:" + fmt::I(di, 3) + fmt::I(dj, 3) + ")" : std::string()));
    for (;;) {
        out("    i.e., SHIFT = co-ord of F" + fmt::I(f2, 2) + " - co-ord of F" + fmt::I(f1, 2) + " : ");
        const int st = read2i(di, dj);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        if (!offer && answer_was_blank()) {
            no_usable_answer();
            return true;
        }
        break;
    }
    last_di = di;
    last_dj = dj;
    const Region r1 = picture_of(f1, p), r2 = picture_of(f2, p);
    if (di >= r1.i2 || dj >= r1.j2) return true;
    // Pixels whose partner lies outside F2's picture are left alone; a
    // shift that leaves no pixel a partner ends the command as one as
    // large as the picture does.
    const Region ov = overlap_of(r1, r2, di, dj);
    if (ov.empty()) return true;
    // A pair dithered by a fraction of a pixel has its star cores differ
    // pixel by pixel as much as a hit does: those are left alone.
    const bool aligned = whole_pixel_pair(f1, f2, p, di, dj);

    const Pics q = checked_frame_pics(checked_frame_pics(p, f1), f2);
    // The background window: 31 x 31 pixels from column nii / 2 - 15 and
    // row njj / 3 - 15 of F1's picture, and the same piece of the field in
    // F2, at the shift; levels taken at the same coordinates of offset
    // frames would compare different skies (a star, a galaxy or a gradient
    // in one window only) and move the whole first frame.
    const int i0 = r1.i2 / 2 - 15, j0 = r1.j2 / 3 - 15;
    const Region w1 = paired_window(Region{i0, i0 + 30, j0, j0 + 30}, r1, ov), w2 = shifted_region(w1, di, dj);
    float l1 = 0.0f, s1 = 0.0f, l2 = 0.0f, s2 = 0.0f;
    background(f1, w1, q, l1, s1);
    background(f2, w2, q, l2, s2);
    outln("  ...FRAME " + frame_text(f1, 1) + " IS MATCHED TO FRAME " + frame_text(f2, 1));
    // The level matching changes F1: it is kept to be put back when the
    // command ends before cleaning.
    const Keep kept(p, f1);
    if (!kept.ok()) {
        outln(" *** not enough memory to keep the frame, nothing done");
        return true;
    }
    char op = '+';
    float diff = l2 - l1;
    carith(f1, op, diff, "", "", 1, q);
    background(f1, w1, q, l1, s1);
    background(f2, w2, q, l2, s2);
    // Skies near 0 or below are compared raised to a level where their
    // ratio reads their noise: pixels, levels and bands are the raised
    // ones from here on, and a replaced pixel is lowered back.
    const int k = pair_shift(l1, s1, l2, s2);
    l1 += static_cast<float>(k);
    l2 += static_cast<float>(k);
    if (l1 == 0.0f || l2 == 0.0f) {
        outln(" *** background level 0: the frames cannot be compared, nothing cleaned ***");
        kept.restore();
        return true;
    }
    const float ratio = l1 / l2, fs1 = s1 / l1, fs2 = s2 / l2;
    const float s = std::sqrt(fs1 * fs1 + fs2 * fs2);
    float t = last_threshold;
    for (;;) {
        out("   Enter threshold in units of sigma [" + fmt::F(t, 5, 2) + "]: ");
        const int st = read1r(t);
        if (st == kReadEof) {
            kept.restore();
            return true;
        }
        if (st != kReadDone) continue;
        if (t >= kLowestThreshold) break;
        outln("  *** a threshold below 3 sigma would replace ordinary sky pixels: enter 3 or more ***");
        t = last_threshold;
    }
    last_threshold = t;
    const float ru = ratio + s * t, rl = 1.0f / ru;
    const float ru2 = ru + 2.0f * s * t, rl2 = 1.0f / ru2;
    outln(ff(ru, rl));
    const int u1 = trunc_int(l1 + t * s1), lo1 = trunc_int(l1 - t * s1);
    const int u2 = trunc_int(l2 + t * s2), lo2 = trunc_int(l2 - t * s2);
    // The bands printed in the frames' own values.
    const long long lk = k;
    outln(ff(u1 - lk, lo1 - lk));
    outln(ff(u2 - lk, lo2 - lk));
    const int uu1 = trunc_int(static_cast<float>(u1) + t * s1), ll1 = trunc_int(static_cast<float>(lo1) - t * s1);
    const int uu2 = trunc_int(static_cast<float>(u2) + t * s2), ll2 = trunc_int(static_cast<float>(lo2) - t * s2);

    const int ia = ov.i1, ib = ov.i2, ja = ov.j1, jb = ov.j2;
    // On a pair not aligned to whole pixels a pixel is no hit where the
    // other frame holds a star within a pixel of its partner (a value
    // above that frame's band): it is a star seen in both frames.
    const Region pic1 = r1, pic2 = r2;
    auto star_near = [&](int f, const Region& r, int i, int j, int upper) {
        const std::int32_t m = near_max(p, f, r, i, j);
        return m != INT32_MIN && pair_raised(m, k) > upper;
    };
    int n1 = 0, n2 = 0, nboth = 0;
    for (int j = ja; j <= jb; ++j) {
        if (ia > ib) break;
        std::int32_t* a = &p.ix(1, j, f1);
        std::int32_t* b = &p.ix(1 + di, j + dj, f2);
        for (int i = ia - 1; i < ib; ++i) {
            // A blank pixel is no data: it is neither cleaned nor used to
            // clean its partner.
            if (is_blank(a[i]) || is_blank(b[i])) continue;
            const std::int32_t v1 = pair_raised(a[i], k);
            const std::int32_t r2 = pair_raised(b[i], k);
            const std::int32_t v2 = r2 == 0 ? 1 : r2;
            const float qv = static_cast<float>(v1) / static_cast<float>(v2);
            if (rl < qv && qv < ru) continue;
            const int c1 = v1 < lo1 ? -1 : (v1 > u1 ? 1 : 0);
            const int c2 = v2 < lo2 ? -1 : (v2 > u2 ? 1 : 0);
            bool fix1 = false, fix2 = false;
            if (c1 != c2) {
                if (c1 == 1) {
                    fix1 = c2 == 0 || v1 > uu1;
                } else if (c2 == 1) {
                    fix2 = c1 == 0 || v2 > uu2;
                } else if (c1 == -1) {
                    fix1 = v1 < ll1;
                } else {
                    fix2 = v2 < ll2;
                }
            } else if (c1 == 1) {
                if (qv > ru2 || qv < rl2) (v1 > v2 ? fix1 : fix2) = true;
            } else if (c1 == -1) {
                if (v2 < v1) fix2 = v2 < ll2;
                if (v1 < v2) fix1 = v1 < ll1;
            }
            if (!aligned && fix1 && star_near(f2, pic2, i + 1 + di, j + dj, u2)) {
                fix1 = false;
                ++nboth;
            }
            if (!aligned && fix2 && star_near(f1, pic1, i + 1, j, u1)) {
                fix2 = false;
                ++nboth;
            }
            if (fix1) {
                a[i] = pair_raised(nintf(static_cast<float>(v2) * ratio), -static_cast<long long>(k));
                ++n1;
            }
            if (fix2) {
                b[i] = pair_raised(nintf(static_cast<float>(v1) / ratio), -static_cast<long long>(k));
                ++n2;
            }
        }
    }
    outln(ff(n1) + " PIXELS CLEANED FOR FRAME" + ff(f1));
    outln(ff(n2) + " PIXELS CLEANED FOR FRAME" + ff(f2));
    if (!aligned) outln(ff(nboth) + " PIXELS LEFT ALONE AS STARS IN BOTH FRAMES");
    pic.nfl(6, f1) = 1;
    pic.nfl(6, f2) = 1;
    return true;
}

bool combine2(int f1, int f2, int res, const Pics& p, MatchPlacing placing) {
    if (querynfr(f1, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(f1)) return true;
    if (querynfr(f2, p.kf, 0) != kQnfrDone) return true;
    if (res < 1 || res > p.kf - 1) {
        // Before any answer the frame offered is one that holds no picture;
        // when every frame holds one, none is offered and a blank answer
        // ends the command.
        const int offer = last_res >= 1 ? last_res : free_frame(p.kf, f1, f2);
        for (;;) {
            res = offer;
            out(offer > 0 ? "  Enter frame# for result (can overwrite 1 of 2 images)[" + frame_text(offer, 1) + "]: "
                          : std::string("  Enter frame# for result (can overwrite 1 of 2 images): "));
            const int st = read1i(res);
            if (st == kReadEof) return true;
            if (st == kReadDone && offer == 0 && res == 0) {
                outln("  *** a frame for the result is needed, nothing done ***");
                return true;
            }
            if (st == kReadDone && res >= 1 && res <= p.kf - 1) break;
        }
        last_res = res;
    }
    int di = -999, dj = -999;
    const bool whole = placing == MatchPlacing::whole_transform;
    if (!whole) {
        // The shift offered is the one the frames' stars share; with none
        // found, the shift answered last (-999 -999 takes the last match).
        di = last_wdi;
        dj = last_wdj;
        frame_shift(f1, f2, p, di, dj);
        outln("  Enter shift in IJ (2nd image - 1st image)");
        for (;;) {
            out("(enter -999 -999 for using smat/p resut):[" + fmt::I(di, 4) + fmt::I(dj, 4) + "]: ");
            const int st = read2i(di, dj);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        last_wdi = di;
        last_wdj = dj;
    }
    // The pipeline's second frame is placed through the whole transform of
    // the last match, its rotation included, as the pipeline moves its
    // position lists; "wtav" typed at the prompt reports a rotation and
    // leaves it out.
    bool turned = false;
    if (di == -999) {
        // A failed match leaves 999 in place of a shift, and so does a run
        // that made none.
        if (!shift_known()) {
            outln("  *** " + std::string(no_shift_cause()) + ": no shift known, nothing averaged");
            return true;
        }
        outln(ff(transf.deltath, transf.dxmean, transf.dymean));
        turned = whole && rotation_applies(transf.deltath);
        if (std::fabs(transf.deltath) > 0.001f && !turned) {
            outln("  *** warning, the transformation is not a pure shift");
            outln();
            outln("    rotation " + fmt::F(transf.deltath * 57.269f, 7, 2) + " is ignored **");
        }
        di = nint(transf.dxmean);
        dj = nint(transf.dymean);
        outln("  Shift (fr 2- fr 1) from smat/p result [dx,dy]: " + fmt::I(di, 5) + fmt::I(dj, 5));
        if (turned)
            outln(ff(" -- shifting include small angle rotation", transf.dxmean, transf.dymean,
                     transf.deltath * kMatchDegPerRad));
    }
    const Region r1 = picture_of(f1, p), r2 = picture_of(f2, p);
    if (!same_size(f1, f2)) {
        outln(" +++ warning, image sizes not equal (" + fmt::I(pic.nii(f1), 5) + fmt::I(pic.njj(f1), 5) + "):(" +
              fmt::I(pic.nii(f2), 5) + fmt::I(pic.njj(f2), 5) + ")");
        std::string yn = " ";
        for (;;) {
            out(" .... Do you want to continue (y/n=dflt): ");
            const int st = readstr(1, yn);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        if (yn[0] != 'y') return true;
    }
    // Sky level and noise of each frame from the modes of 20 rows spread
    // over the middle of F1's picture, and the same rows of the field in
    // F2, at the shift: each row over the columns both frames hold, so
    // that both skies come from the same piece of the field (a gradient or
    // a star in the rows of one frame only would shift the result).
    const Region ov = overlap_of(r1, r2, di, dj);
    if (ov.empty()) {
        // No pixel of F1 has a partner in F2: nothing to average.
        outln(ff("  # of pixels wt averaged: ", 0));
        return true;
    }
    const std::vector<int> rows1 = sky_rows(r1.j2, ov.j1, ov.j2);
    std::vector<int> rows2 = rows1;
    for (int& r : rows2) r += dj;
    auto sky = [&](int f, std::span<const int> rows, int ddi, float& level, float& noise) {
        row_medians(f, rows, ov.i1 + ddi, ov.i2 + ddi, noise, level, checked_frame_pics(p, f));
        // A sky without noise would divide by 0: its weights take 1.
        if (!(noise > 0.0f)) noise = 1.0f;
    };
    float b1 = 0.0f, s1 = 1.0f, b2 = 0.0f, s2 = 1.0f;
    sky(f1, rows1, 0, b1, s1);
    sky(f2, rows2, di, b2, s2);

    // Each frame's own saturation (its SATURATE, else adusat, less 50),
    // judged against its sky: a sky above adusat is no saturated frame.
    const std::int32_t sat1 = sky_saturation_limit(f1), sat2 = sky_saturation_limit(f2);
    last_pair_skies = PairSkies{b1, s1, b2, s2, sat1, sat2};
    // The pipeline averages into the first frame itself.
    const bool finding = whole && res == f1;
    last_second_alone = SecondAlone{};
    if (finding) {
        last_second_alone.ni = r1.i2;
        last_second_alone.nj = r1.j2;
        last_second_alone.map.assign(static_cast<std::size_t>(std::max(r1.i2, 0)) * static_cast<std::size_t>(std::max(r1.j2, 0)), 0);
    }
    say_unknown_saturation(f1);
    if (f2 != f1) say_unknown_saturation(f2);
    // Each value weighs (z/s + 1)^2 by its own signal z over its sky, so
    // that on a star the exposure that caught more light counts more.
    // Weights from a pixel's own value follow its noise, though: on the sky
    // the higher of two values would weigh more and raise the average by a
    // third of the noise (a sky of 1000 to 1011).  So the weights are taken
    // only where the pair shows a signal together: the mean of its two
    // values over their skies, each weighed by the inverse square of its
    // sky's noise, above kPairSignal times that mean's own noise.  Below it
    // the pair is averaged plainly, which stands on the sky's level.
    constexpr float kPairSignal = 3.0f;
    const float v1 = s1 * s1, v2 = s2 * s2;
    const float zlim = kPairSignal * std::sqrt(v1 * v2 / (v1 + v2));
    int count = 0;
    // The weighted mean of pixel a of F1, at (i, j), and its partner b of
    // F2.  Where either holds no data (blank; inside the pipeline also a
    // chip's empty area, and the pixels of the working chip that held none
    // when it was read, repaired since) the other's pixel stands alone: a
    // filter's blank area or the strip it does not reach costs the other
    // nothing.  Where F1 holds none, F1's pixel stands as it is, except in
    // the pipeline's finding image, which takes F2's pixel alone there
    // (second_in_average) and remembers where (last_second_alone).
    const SkyPixels first(f1, p);
    // A pixel of F1 alone: as it is, or inside the pipeline (the finding
    // image) at the average's noise.
    auto alone = [&](std::int32_t a, int i, int j) {
        return finding && !nodata_value(a, p.chip_rules) && first.counts(i, j, a) ? alone_in_average(a, last_pair_skies) : a;
    };
    // A pixel of F2 alone where F1 holds none, in the finding image.
    auto second_alone = [&](std::int32_t a, std::int32_t b, int i, int j) {
        if (!finding || nodata_value(b, p.chip_rules) || i < 1 || i > last_second_alone.ni || j < 1 || j > last_second_alone.nj) return a;
        last_second_alone.map[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(last_second_alone.ni) + static_cast<std::size_t>(i - 1)] = 1;
        ++last_second_alone.count;
        return second_in_average(b, last_pair_skies);
    };
    auto mean = [&](std::int32_t a, std::int32_t b, int i, int j) {
        if (nodata_value(a, p.chip_rules) || !first.counts(i, j, a)) return second_alone(a, b, i, j);
        if (nodata_value(b, p.chip_rules)) return alone(a, i, j);
        if (a >= sat1 || b >= sat2) return std::max(a, b);
        const float z1 = static_cast<float>(a) - b1, z2 = static_cast<float>(b) - b2;
        if (z1 > 0.0f || z2 > 0.0f) {
            ++count;
            if ((z1 * v2 + z2 * v1) / (v1 + v2) > zlim) {
                const float w1 = (z1 / s1 + 1.0f) * (z1 / s1 + 1.0f), w2 = (z2 / s2 + 1.0f) * (z2 / s2 + 1.0f);
                return nintf(b1 + (z1 * w1 + z2 * w2) / (w1 + w2));
            }
        }
        return nintf(b1 + 0.5f * (z1 + z2));
    };
    if (turned) {
        if (!turned_mean(f1, f2, res, p, mean, alone)) return true;
    } else {
        const int ia = ov.i1, ib = ov.i2, ja = ov.j1, jb = ov.j2;
        const int w = std::max(ib - ia + 1, 0);
        // The result goes to its frame after all of it is computed: the
        // result frame may be one of the two.
        const auto out_rows = workbuf<std::int32_t>(WorkSlot::result, static_cast<std::size_t>(w) * static_cast<std::size_t>(std::max(jb - ja + 1, 0)));
        if (out_rows.empty() && w > 0 && jb >= ja) {
            outln(" *** not enough memory for the result, nothing done");
            return true;
        }
        for (int j = ja; j <= jb && w > 0; ++j) {
            const std::int32_t* a = &p.ix(ia, j, f1);
            const std::int32_t* b = &p.ix(ia + di, j + dj, f2);
            std::int32_t* o = out_rows.data() + static_cast<std::size_t>(j - ja) * static_cast<std::size_t>(w);
            for (int k = 0; k < w; ++k) o[k] = mean(a[k], b[k], ia + k, j);
        }
        for (int j = ja; j <= jb && w > 0; ++j)
            std::copy_n(out_rows.data() + static_cast<std::size_t>(j - ja) * static_cast<std::size_t>(w), w, &p.ix(ia, j, res));
        // The finding image's pixels beyond the overlap are the first
        // frame's alone.
        if (finding)
            for (int j = r1.j1; j <= r1.j2; ++j) {
                std::int32_t* row = &p.ix(1, j, res);
                const bool inside = j >= ja && j <= jb;
                for (int i = r1.i1; i <= r1.i2; ++i)
                    if (!inside || i < ia || i > ib) row[i - 1] = alone(row[i - 1], i, j);
            }
    }
    pic.nii(res) = pic.nii(f1);
    pic.njj(res) = pic.njj(f1);
    frame_from(res, f1);
    picc.ncomc(res) = tagged_comment(picc.ncomc(f1), 30, "wt-av");
    pic.nfl(6, res) = 1;
    outln(ff("  # of pixels wt averaged: ", count));
    return true;
}

}  // namespace xov

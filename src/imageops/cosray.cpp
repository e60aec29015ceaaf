#include "imageops/cosray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/nodata.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/slitmasks.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/satlevel_cmd.h"
#include "numeric/sharpcut.h"
#include "numeric/stripsky.h"

namespace xov {

namespace {

constexpr int kMaxFilterPixels = 1600;
constexpr const char* kMacroFile = "cosray.macro";

// The fewest pixels around the centre a filter box must gather for a pixel
// to be judged at all.
constexpr int kMinNeighbours = 5;

// Answers last given, offered as the defaults; the filter size starts at a
// box that works (5 x 5), not at one that judges no pixel.
int last_isb = 5, last_jsb = 5, last_mask = 0, last_diam = 0;
float last_sigcrit = 6.0f;

// The box a search covers: the limits of the frame's position list for
// frames 1 and 2 when they are set, else the whole picture; never beyond
// the picture.
Region search_box(int f, const Pics& p) {
    const Region whole = picture_of(f, p);
    if (f <= kListStore && objcat.ilpos(f) >= 1 && objcat.jlpos(f) >= 0)
        return Region{std::max(objcat.ilpos(f), 1), std::min(objcat.iupos(f), whole.i2), std::max(objcat.jlpos(f), 1),
                      std::min(objcat.jupos(f), whole.j2)};
    return whole;
}

}  // namespace

namespace {

// The sigma of medsigr, taken about the mean in double precision: on a sky
// of 60000 a single-precision sum of squares less the square of the sum
// keeps nothing of a spread of a few counts.  The result is a real again.
float sum_sigma(const float* v, int n) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += v[k];
    const double mean = sum / n;
    double ss = 0.0;
    for (int k = 0; k < n; ++k) ss += (v[k] - mean) * (v[k] - mean);
    float q = static_cast<float>(ss / (n - 1));
    if (q < 0.00001f) q = 0.00001f;
    return std::sqrt(q);
}

// The median of v(0..n-1), n >= 3, by selection: the values are reordered
// but not sorted.
float select_median(float* v, int n) {
    std::nth_element(v, v + n / 2, v + n);
    if (n % 2 == 1) return v[n / 2];
    return (*std::max_element(v, v + n / 2) + v[n / 2]) / 2.0f;
}

}  // namespace

void medsigr(std::span<float> x, float& median, float& sigma, int n) {
    if (n < 1) return;
    float* v = x.data();
    if (n == 1) {
        median = v[0];
        sigma = 0.00001f;
        return;
    }
    sigma = sum_sigma(v, n);
    if (n == 2) {
        median = (v[0] + v[1]) / 2.0f;
        return;
    }
    std::sort(v, v + n);
    median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0f;
}

namespace {

void print_box(const Region& box) {
    outln("  ...search box I=" + fmt::I(box.i1, 5) + " to" + fmt::I(box.i2, 5) + ", J=" + fmt::I(box.j1, 5) + " to" +
          fmt::I(box.j2, 5));
}

// Whether at least half the pixels of the region hold data.
bool mostly_data(int f1, int ia, int ja, int ib, int jb, const Pics& p) {
    const SkyPixels counted(f1, p);
    if (!counted.any()) return true;
    long long n = 0, with = 0;
    for (int j = ja; j <= jb; ++j)
        for (int i = ia; i <= ib; ++i) {
            ++n;
            with += counted.counts(i, j, p.ix(i, j, f1));
        }
    return 2 * with >= n;
}

// The sky of the central half of the search box (the strip sky, printed).
// A central half that holds data in less than half its pixels (a chip
// blank over much of its middle, inside the pipeline) would give the sky
// of a few pixels: the whole box is taken instead.
void box_sky(int f1, const Region& box, const Pics& p, float& sky, float& sig) {
    int ia = trunc_int(static_cast<float>(box.i1) + 0.25f * static_cast<float>(box.i2 - box.i1));
    int ib = trunc_int(static_cast<float>(ia) + 0.5f * static_cast<float>(box.i2 - box.i1));
    int ja = trunc_int(static_cast<float>(box.j1) + 0.25f * static_cast<float>(box.j2 - box.j1));
    int jb = trunc_int(static_cast<float>(ja) + 0.5f * static_cast<float>(box.j2 - box.j1));
    if (!mostly_data(f1, ia, ja, ib, jb, p)) {
        outln("  ++ the middle of the search box holds little data: sky from the whole box");
        ia = box.i1;
        ib = box.i2;
        ja = box.j1;
        jb = box.j2;
    }
    stripsky(f1, ia, ja, ib, jb, 7, sky, sig, 1, p);
    say_unknown_saturation(f1);
}

// With an exclusion mask the sky again, leaving the masked pixels out.
void mask_sky(int f1, int mask, const Pics& p, float& sky, float& sig) {
    if (mask <= 0) return;
    float msky = 0.0f, msig = 0.0f;
    rowskyval(f1, mask, 100, 50, picture_of(f1, p).i2 - 50, msky, msig, p);
    // Rows too narrow or too masked give no sky: the box's sky stands.
    if (msky <= kNoSky) return;
    sky = msky;
    sig = msig;
    outln(" +++ sky recomputed using bright star and mask exclusion");
    outln("   Sky = " + fmt::F(sky, 7, 2) + ", sig/pix = " + fmt::F(sig, 7, 3));
}

// The search itself over the box, with the sky known.
void crrun(int f1, int f2, const Region& box, const CrSearch& s, float sky, float sig, int nscrit, float rwd, int mode,
           const Pics& p) {
    const Region pic1 = picture_of(f1, p);
    OutFile macro;
    if (s.macro) {
        outln("   Search begins... A file of crbp positions cosray.macro will be created.");
        if (opennew(macro, kOpennewMoveAside, 60, kMacroFile) != 0) return;
        macro << " crbp\n" << " " << fmt::I(f2, 2) << "\n" << " " << fmt::I(pic1.i2, 5) << fmt::I(pic1.j2, 5) << "\n";
    } else {
        frame_made(f2);
        pic.nii(f2) = pic.nii(f1);
        pic.njj(f2) = pic.njj(f1);
        pic.nfl(6, f2) = 1;
    }
    const float critmin = static_cast<float>(nscrit) * sig;
    outln(" Critical ADU above sky (N sigma): " + ff(critmin));

    const int hi = std::max(s.isb, 0) / 2, hj = std::max(s.jsb, 0) / 2;
    const int mf = std::abs(s.mask);
    std::vector<float> buf(static_cast<std::size_t>((2 * hi + 1) * (2 * hj + 1)));
    // The filter box around (i, j) without its centre, clipped to the
    // picture, row by row, blank pixels left out; the count of values and
    // the largest of them.
    auto put = [](const std::int32_t* r, int n, float* b, std::int32_t& top) {
        int m = 0;
        for (int k = 0; k < n; ++k) {
            if (is_blank(r[k])) continue;
            b[m++] = static_cast<float>(r[k]);
            top = std::max(top, r[k]);
        }
        return m;
    };
    auto gather = [&](int i, int j, float* b, std::int32_t& top) {
        int n = 0;
        const int ia = std::max(i - hi, 1), ib = std::min(i + hi, pic1.i2);
        for (int jj = std::max(j - hj, 1); jj <= std::min(j + hj, pic1.j2); ++jj) {
            const std::int32_t* r = &p.ix(1, jj, f1);
            if (jj != j) {
                n += put(r + ia - 1, ib - ia + 1, b + n, top);
            } else {
                n += put(r + ia - 1, i - ia, b + n, top);
                n += put(r + i, ib - i, b + n, top);
            }
        }
        return n;
    };
    // Neighbours beyond the picture's edge take the nearest pixel inside it.
    auto at = [&](int i, int j) { return p.ix(std::clamp(i, 1, pic1.i2), std::clamp(j, 1, pic1.j2), f1); };
    // The candidates of a row (pixels farther from the sky than critmin),
    // marked in one pass that runs on several pixels at a time; most of a
    // row is sky and is then passed over eight at a time.
    const int w = std::max(box.i2 - box.i1 + 1, 0);
    std::vector<unsigned char> cand(static_cast<std::size_t>(w) + 8, 0);
    for (int j = box.j1; j <= box.j2; ++j) {
        const std::int32_t* row = &p.ix(1, j, f1);
        std::int32_t* map = s.macro ? nullptr : &p.ix(1, j, f2);
        const std::int32_t* mrow = mf != 0 ? &p.ix(1, j, mf) : nullptr;
        if (map != nullptr) std::fill_n(map + box.i1 - 1, w, 0);
        const std::int32_t* r = row + box.i1 - 1;
        // A blank pixel is no hit.
        for (int k = 0; k < w; ++k)
            cand[static_cast<std::size_t>(k)] = std::fabs(static_cast<float>(r[k]) - sky) > critmin && !is_blank(r[k]);
        for (int k = 0; k < w; ++k) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, &cand[static_cast<std::size_t>(k)], sizeof eight);
            if (eight == 0) {
                k += 7;
                continue;
            }
            if (cand[static_cast<std::size_t>(k)] == 0) continue;
            const int i = box.i1 + k;
            if (mrow != nullptr) {
                const std::int32_t mv = mrow[i - 1];
                const bool searched = mode == 1 ? mv == 10 : mode == 2 ? mv == 100 : s.mask > 0 ? mv <= 0 : mv != 0;
                if (!searched) continue;
            }
            const std::int32_t v = row[i - 1];
            float* b = buf.data();
            std::int32_t top = std::numeric_limits<std::int32_t>::min();
            int n = gather(i, j, b, top);
            if (n < 5) continue;
            // The sigma first (its sums go in the order gathered); with a
            // sigma above five times critmin, again without the (first)
            // largest value.
            float sg = sum_sigma(b, n);
            if (sg > 5.0f * critmin) {
                const float ftop = static_cast<float>(top);
                float* at_top = std::find(b, b + n, ftop);
                std::copy(at_top + 1, b + n, at_top);
                --n;
                sg = sum_sigma(b, n);
            }
            // The median is wanted only when the pixel may lie more than
            // sigcrit sigmas from it.  Counts of the values below and above
            // the band around the pixel settle most boxes without it: a
            // median certainly inside the band (by a margin no rounding
            // reaches) fails the test.
            const float fv = static_cast<float>(v), band = s.sigcrit * sg;
            const float margin = 1.0f + 1e-5f * (std::fabs(fv) + band);
            const float tlo = fv - band + margin, thi = fv + band - margin;
            int below = 0, above = 0;
            for (int k = 0; k < n; ++k) {
                below += b[k] < tlo;
                above += b[k] > thi;
            }
            if (below < n / 2 && above < n / 2) continue;  // both middle values inside the band
            const float med = n >= 3 ? select_median(b, n) : (n == 2 ? (b[0] + b[1]) / 2.0f : b[0]);
            if (!(std::fabs(fv - med) > band)) continue;
            if (rwd > 1.0f) {
                // The base lies the pixel noise around (i, j) below the
                // median (the square root of the median only on a sky
                // whose noise it is), so that a hit passes the same way at
                // every level.  The box's sigma and the frame's both hold
                // the pixel noise and each is raised by any structure it
                // spans (a star's wing in the box, a big galaxy in the
                // frame's middle): the smaller is the nearer to it.
                std::int32_t block[9];
                bool valid[9];
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) {
                        const int q = 3 * dy + dx;
                        block[q] = at(i + dx - 1, j + dy - 1);
                        // A blank neighbour tells nothing of the hit's
                        // sharpness: only valued neighbours count.
                        valid[q] = !is_blank(block[q]);
                    }
                const SharpCounts c = sharp_neighbours(block, valid, med, std::min(sg, sig), rwd);
                const int side = c.side, diag = c.diag;
                if (side < 1 || diag < 2) continue;
            }
            if (s.macro) {
                macro << "  p" << fmt::I(i, 5) << fmt::I(j, 5) << "\n";
            } else {
                map[i - 1] = 1;
            }
        }
    }
    if (s.macro) {
        macro << "  \n" << "end\n";
        macro.close();
    }
}

// The map form with the caller's filter box, threshold and mask frame,
// asking nothing.  A mask frame that cannot be used is reported and no
// mask is used.
void crgiven(int f1, int f2, const Region& box, CrSearch s, int nscrit, float rwd, int mode, const Pics& p) {
    float sky = 0.0f, sig = 0.0f;
    box_sky(f1, box, p, sky, sig);
    outln(ff(" crm1 ", s.mask, s.sigcrit, " kf ", p.kf));
    const int mf = std::abs(s.mask);
    if (mf > p.kf - 1) {
        outln("   +++ mask frame number too large");
        s.mask = 0;
    } else if (mf != 0 && (mf == f1 || mf == f2)) {
        outln("  +++ illegal mask frame number (conflict with input or result frame +++");
        s.mask = 0;
    }
    mask_sky(f1, s.mask, p, sky, sig);
    crrun(f1, f2, box, s, sky, sig, nscrit, rwd, mode, p);
}

}  // namespace

bool crm_filter_ok(int isb, int jsb) {
    if (static_cast<long long>(isb) * jsb > kMaxFilterPixels) {
        outln(" ** filter too large (max 1600 tot pix) **");
        return false;
    }
    // The box examined is (2*(I/2)+1) x (2*(J/2)+1); without its centre it
    // must hold enough pixels to judge one, else the search would run to
    // its end and flag nothing.
    const long long box = (2LL * (std::max(isb, 0) / 2) + 1) * (2LL * (std::max(jsb, 0) / 2) + 1);
    if (box - 1 < kMinNeighbours) {
        outln(" ** filter too small (min 5 pix around the centre, e.g. 3 3) **");
        return false;
    }
    return true;
}

void crsearch(int f1, int f2, const CrSearch& s, int nscrit, float rwd, int mode, const Pics& p) {
    const Region box = search_box(f1, p);
    print_box(box);
    float sky = 0.0f, sig = 0.0f;
    box_sky(f1, box, p, sky, sig);
    mask_sky(f1, s.mask, p, sky, sig);
    crrun(f1, f2, box, s, sky, sig, nscrit, rwd, mode, p);
}

namespace {

// The frames of a map checked (the picture loaded, the map on a frame of
// its own, a warning where the map will overwrite a picture; a frame
// number not given is asked and set) and the search box printed; false
// when the map is not to be made.
bool map_frames(int& f1, int& f2, const Pics& p, Region& box, bool& refused) {
    refused = false;
    if (querynfr(f1, p.kf, 0) != kQnfrDone) return false;
    if (!frame_loaded(f1)) return false;
    if (querynfr(f2, p.kf, 4) != kQnfrDone) return false;
    if (f2 == f1) {
        refused = true;
        return false;
    }
    if (pic.nii(f2) != 0) outln("    ++++ WARNING:  CRMAP will overwrite frame " + ff(f2));
    box = search_box(f1, p);
    print_box(box);
    return true;
}

}  // namespace

bool crmap_given(int f1, int f2, const CrSearch& s, int nscrit, int mode, float rwd, const Pics& p) {
    Region box{};
    bool refused = false;
    if (!map_frames(f1, f2, p, box, refused)) return refused ? refuse_map_on_picture() : true;
    crgiven(f1, f2, box, s, nscrit, rwd, mode, p);
    return true;
}

bool cosraymap(int f1, int f2, int nscrit, int mode, float rwd, const Pics& p) {
    Region box{};
    bool refused = false;
    if (!map_frames(f1, f2, p, box, refused)) return refused ? refuse_map_on_picture() : true;
    CrSearch s;
    s.isb = last_isb;
    s.jsb = last_jsb;
    for (;;) {
        // A refused size is not offered again: the question keeps the size
        // last accepted.
        out("  Enter filter size, odd (dflt: I:" + fmt::I(s.isb, 3) + " J:" + fmt::I(s.jsb, 3) + "): ");
        int a = s.isb, b = s.jsb;
        const int st = read2i(a, b);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        if (!crm_filter_ok(a, b)) continue;
        s.isb = a;
        s.jsb = b;
        break;
    }
    last_isb = s.isb;
    last_jsb = s.jsb;
    out("  Do you want macro file (m) or badpix frame (df: p):");
    std::string choice;
    if (read_raw(choice, 1) != ReadStatus::ok) return true;
    s.macro = choice[0] == 'm';
    float sky = 0.0f, sig = 0.0f;
    box_sky(f1, box, p, sky, sig);

    s.sigcrit = last_sigcrit < 0.01f ? 6.0f : last_sigcrit;
    for (;;) {
        out("  Enter threshold in terms of local sigma [" + fmt::F(s.sigcrit, 5, 2) + "]: ");
        const int st = read1r(s.sigcrit);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_sigcrit = s.sigcrit;
    outln(" Existing mask frame to define pre-marked areas -");
    // The spectroscopic searches need the codes of a mask made by "spma":
    // offered the mask frame last accepted, else the frame spma drew into;
    // with neither, the question asks for it without a default.
    const bool spectral = mode != 0;
    if (spectral && last_mask == 0) last_mask = spma_frame();
    for (;;) {
        s.mask = last_mask;
        if (!spectral)
            out("   Enter mask fr # (0=none, +n=exclude area, -n=include area) [" + fmt::I(s.mask, 2) + "]: ");
        else if (s.mask != 0)
            out("   Enter mask fr # of the spectral mask made by spma [" + fmt::I(s.mask, 2) + "]: ");
        else
            out("   Enter mask fr # of the spectral mask made by spma: ");
        const int st = read1i(s.mask);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        const int mf = std::abs(s.mask);
        if (mf > p.kf - 1) {
            outln("   +++ mask frame number too large");
            continue;
        }
        if (mf != 0 && (mf == f1 || mf == f2)) {
            outln("  +++ illegal mask frame number (conflict with input or result frame +++");
            continue;
        }
        // The spectroscopic searches look at the codes of a mask.
        if (mode != 0 && mf == 0) {
            outln("   +++ a mask frame from spma is needed here");
            // None is offered: Enter ends the command.
            if (blank_refused()) return true;
            continue;
        }
        break;
    }
    last_mask = s.mask;
    if (mode != 0) s.mask = std::abs(s.mask);
    mask_sky(f1, s.mask, p, sky, sig);
    crrun(f1, f2, box, s, sky, sig, nscrit, rwd, mode, p);
    return true;
}

bool objmask(int f, int m, const Pics& p) {
    if (querynfr(f, p.kf, 1) != kQnfrDone) return true;
    if (f > 6) {
        outln("  +++ no position file for frame #>6 +++");
        return true;
    }
    if (f > kListStore || objcat.nob(f) == 0) {
        outln("  +++ no position file, no change made ++");
        return true;
    }
    if (querynfr(m, p.kf, 2) != kQnfrDone) return true;
    const Region mr = picture_of(m, p);
    const int i4 = std::max(mr.i2 / 4, 1), j4 = std::max(mr.j2 / 4, 1), i2 = std::max(mr.i2 / 2, 1),
              j2 = std::max(mr.j2 / 2, 1);
    if (p.ix(i4, j4, m) > 10 || p.ix(i2, j2, m) > 10) {
        outln("  +++ frame " + fmt::I(m, 2) + " doesn't look like a bad pixel map,");
        out("   Do you want to continue (y/n=dflt): ");
        std::string yn;
        if (read_raw(yn, 1) != ReadStatus::ok || yn[0] != 'y') return true;
    }
    int d = last_diam;
    for (;;) {
        out("  Enter diameter of mask [" + fmt::I(d, 3) + "]: ");
        const int st = read1i(d);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_diam = d;
    // The disc goes into the sky aperture's table, as the shared tables are
    // kept; a diameter the tables refuse clears nothing.
    if (aparay_sky(apert, d, 0) < 0) return true;
    pic.nfl(6, m) = 1;
    const Region fr = picture_of(f, p);
    const int* chord = &apert.it2(1);
    for (int k = 1; k <= objcat.nob(f); ++k) {
        int count = 0;
        disc_pixels(chord, apert.irow2, objcat.ijoi(k, f), objcat.ijoj(k, f), Region{1, std::min(fr.i2, mr.i2), 1, std::min(fr.j2, mr.j2)},
                    [&](int i, int j) {
                        std::int32_t& v = p.ix(i, j, m);
                        if (v > 0) {
                            v = 0;
                            ++count;
                        }
                    });
        if (count > 0) outln("   obj#" + fmt::Iscreen(k, 5) + "...." + fmt::Iscreen(count, 3) + " pixels masked");
    }
    return true;
}

}  // namespace xov

/*
 * Commands that work on a region of a frame in the picture store: scaling a section by a constant,
 * cutting a section into a frame of its own, pasting a section of one frame into another, applying
 * a plane A*I+B*J+C by multiplying or subtracting, and adding or subtracting a second frame
 * shifted by two reference points. Each command confirms its frame through querynfr and
 * frame_loaded, then asks the rest on the console, offering the last answers as defaults; those
 * answers are file-scope statics that last for the run. Each then writes through p.ix and sets
 * flag 6 of the frame it changed. Where a result may share storage with a source (a cut into
 * itself, a paste from or into the scratch frame, a sum into the second frame), the code reads
 * before it writes or copies the source aside first. Sections given as a centre and extent are
 * worked out in 64 bits and clipped to the picture.
 */
#include "imageops/subimage.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/move.h"

namespace xov {

namespace {

// Answers last given, offered as the defaults (a corner of 0 shows the
// picture's size).
struct Corners {
    // ilt,jlt hold the first corner and irt,jrt the far corner, where 0 means the picture's size.
    // ic,jc hold the centre, where 0 means the picture's centre, and ie,je hold the extent, 11 x
    // 11 at first. A negative first corner stays stored, so accepting that default next time again
    // chooses centre mode.
    int ilt = 1, jlt = 1, irt = 0, jrt = 0, ic = 0, jc = 0, ie = 11, je = 11;
};
// "ssca" and "cut" each keep their own defaults.
Corners ssca_last, cut_last;
float last_scale = 1.0f;
// The paste answers are stored as typed, before any clipping or clamping, so a corner past the
// picture is offered again unchanged.
int last_pil = 0, last_pjl = 0, last_pir = 0, last_pjr = 0, last_ih = 1, last_jh = 1;
// plane reads straight into these by reference, so "lmap" and "lsub" each keep their own three
// constants between calls.
float lmap_a = 0.0f, lmap_b = 0.0f, lmap_c = 1.0f, lsub_a = 0.0f, lsub_b = 0.0f, lsub_c = 0.0f;
int last_ref1i = 1, last_ref1j = 1, last_ref2i = 1, last_ref2j = 1;

// Two numbers in fields five characters wide, used to show a pair of defaults.
std::string two(int a, int b) { return fmt::I(a, 5) + fmt::I(b, 5); }

// A section with no pixels is refused.
bool refuse_empty(const Region& s) {
    // True means the caller must stop; the message has already been shown.
    if (!s.empty()) return false;
    outln(" *** empty section, nothing done ***");
    return true;
}

// Centre and extent answered after a negative corner, shown from the last
// answers (the picture's centre at first).
bool ask_centre(const std::string& centre_q, const std::string& centre_end, const std::string& extent_q,
                const std::string& extent_end, Corners& c, const Region& pic1) {
    // The centre defaults to the middle pixel, e.g. a width of 101 gives 51 and a width of 100
    // gives 50.
    if (c.ic == 0) c.ic = (pic1.i2 + 1) / 2;
    if (c.jc == 0) c.jc = (pic1.j2 + 1) / 2;
    // False from either question ends the calling command, which still returns true.
    if (!ask2i(centre_q + two(c.ic, c.jc) + centre_end, c.ic, c.jc)) return false;
    return ask2i(extent_q + two(c.ie, c.je) + extent_end, c.ie, c.je);
}

// The far corner's default: the last answer, or the picture's size.
void far_default(Corners& c, const Region& pic1) {
    if (c.irt == 0) c.irt = pic1.i2;
    if (c.jrt == 0) c.jrt = pic1.j2;
}

}  // namespace

bool ssscale(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const Region pic1 = picture_of(nfr, p);
    Corners& c = ssca_last;
    outln("  Enter upper right corner (smallest I,J; -'ve to change input to center+extend)");
    if (!ask2i("     [dflt:" + two(c.ilt, c.jlt) + "]: ", c.ilt, c.jlt)) return true;
    Region s;
    if (c.ilt < 0 || c.jlt < 0) {
        if (!ask_centre("  Enter center of section to be scaled (I,J) [dflt:", "]: ", "  Enter extends of  section (I,J) [dflt:",
                        "]: ", c, pic1))
            return true;
        // In 64 bits: a centre or extent near the limits gives a section
        // clipped to the picture (or an empty one, refused), not a wrapped
        // one.
        s.i1 = sat_int(std::max(c.ic - (c.ie - 1LL) / 2, 1LL));
        // Clipping at the first edge shifts the section rather than shrinking it: ic=3, ie=11
        // gives i1=max(3-5,1)=1 and i2=min(1+10,width)=11. Away from the edges, ic=50, ie=11 gives
        // 45..55.
        s.i2 = sat_int(std::min<long long>(static_cast<long long>(s.i1) + c.ie - 1, pic1.i2));
        s.j1 = sat_int(std::max(c.jc - (c.je - 1LL) / 2, 1LL));
        s.j2 = sat_int(std::min<long long>(static_cast<long long>(s.j1) + c.je - 1, pic1.j2));
    } else {
        far_default(c, pic1);
        if (!ask2i("  Enter lower left corner (largest I,J) [dflt:" + two(c.irt, c.jrt) + "]: ", c.irt, c.jrt)) return true;
        // Both corners are clipped to the picture; a far corner smaller than the first leaves an
        // empty section.
        s = Region{std::max(c.ilt, 1), std::min(c.irt, pic1.i2), std::max(c.jlt, 1), std::min(c.jrt, pic1.j2)};
    }
    if (refuse_empty(s)) return true;
    float scale = last_scale;
    for (;;) {
        out("  Enter scaling constant [" + fmt::F(scale, 8, 4) + "]: ");
        const int st = read1r(scale);
        if (st == kReadEof) return true;
        // Any other read status asks again with the same default.
        if (st == kReadDone) break;
    }
    // The scale is remembered only once it has been accepted.
    last_scale = scale;
    for (int j = s.j1; j <= s.j2; ++j) {
        std::int32_t* row = &p.ix(1, j, nfr);
        for (int i = s.i1; i <= s.i2; ++i)
            if (!is_blank(row[i - 1])) row[i - 1] = intlimr(static_cast<float>(row[i - 1]) * scale);
    }
    picc.ncomc(nfr) = tagged_comment(picc.ncomc(nfr), 28, "ssscale");
    pic.nfl(6, nfr) = 1;
    return true;
}

bool cutpic(int nfr, int nfres, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    int res = nfres;
    for (;;) {
        // With nfres 0 the frame is asked; a negative nfres overwrites the source without asking.
        if (nfres == 0) {
            res = 0;
            out("  Enter frame # for result: 0=overwrite (df:" + fmt::I(0, 2) + "): ");
            const int st = read1i(res);
            if (st == kReadEof) return true;
            if (st != kReadDone) continue;
        }
        if (res <= 0) {
            outln(ff(" ..... Overwrite ....."));
            res = nfr;
            break;
        }
        if (res <= p.kf) break;
        outln(ff(" *** Frame number too large ***"));
        // Clearing nfres makes the next pass ask instead of reusing the bad number.
        nfres = 0;  // asked again
    }
    const Region pic1 = picture_of(nfr, p);
    Corners& c = cut_last;
    outln("  Enter upper right corner (smallest I,J)");
    if (!ask2i("   [-'ve to change input to center+extend (df:" + two(c.ilt, c.jlt) + "): ", c.ilt, c.jlt)) return true;
    Region s;
    // In centre mode an extent of 11 around 50 cuts 45..55, and an even extent of 10 cuts 46..55.
    // Near an edge the section shrinks: ic=3, ie=11 cuts only 1..8.
    if (c.ilt < 0 || c.jlt < 0) {
        if (!ask_centre("  Enter center of section to be cut (I,J) (dflt:", "): ", "  Enter extends of cut section (I,J) (dflt:",
                        ": ", c, pic1))
            return true;
        // In 64 bits, as for "ssca".
        s = Region{sat_int(std::max(c.ic - (c.ie - 1LL) / 2, 1LL)), sat_int(std::min<long long>(c.ic + c.ie / 2LL, pic1.i2)),
                   sat_int(std::max(c.jc - (c.je - 1LL) / 2, 1LL)), sat_int(std::min<long long>(c.jc + c.je / 2LL, pic1.j2))};
        // The centre's place within the cut: ic=50, ie=11 gives min(50,6)=6, since column 50 is
        // the sixth of 45..55; ic=3 gives 3, its place in 1..8.
        outln("  ....Center pixel of cut frame is (I,J):" +
              two(sat_int(std::min<long long>(c.ic, (c.ie + 1LL) / 2)), sat_int(std::min<long long>(c.jc, (c.je + 1LL) / 2))));
    } else {
        far_default(c, pic1);
        if (!ask2i("  Enter lower left corner (largest I,J) (dflt:" + two(c.irt, c.jrt) + ": ", c.irt, c.jrt)) return true;
        s = Region{std::max(c.ilt, 1), std::min(c.irt, pic1.i2), std::max(c.jlt, 1), std::min(c.jrt, pic1.j2)};
    }
    if (refuse_empty(s)) return true;
    // Row by row from the first: a cut into the source frame itself reads
    // every pixel before it is overwritten.
    const int ni = s.width(), nj = s.j2 - s.j1 + 1;
    // Row j of the result is row s.j1+j-1 of the source from column s.i1. Both of these are at
    // least 1, so in the same frame each source pixel lies at or after its destination.
    for (int j = 1; j <= nj; ++j) {
        const std::int32_t* from = &p.ix(s.i1, s.j1 + j - 1, nfr);
        std::int32_t* to = &p.ix(1, j, res);
        for (int i = 0; i < ni; ++i) to[i] = from[i];
    }
    // The result takes the section's size, whatever size it had before.
    pic.nii(res) = ni;
    pic.njj(res) = nj;
    pic.nfl(1, res) = 1;
    pic.nfl(6, res) = 1;
    pic.nf(res) = pic.nf(nfr);
    picc.ncomc(res) = tagged_comment(picc.ncomc(nfr), 28, "section");
    return true;
}

bool paste(int nfp, int nfh, const Pics& p) {
    if (querynfr(nfp, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfp)) return true;
    outln("  Frame " + fmt::I(nfp, 2) + " is the donor.");
    int host = nfh;
    // The host is asked when it is missing, out of range, or the donor itself.
    if (host <= 0 || host > p.kf || host == nfp) {
        for (;;) {
            host = 0;
            out("  Enter frame # to receive the paste: ");
            const int st = read1i(host);
            if (st == kReadEof) return true;
            if (st != kReadDone) continue;
            if (host == nfp) {
                outln(ff(" ** Cannot paste picture onto itself **"));
            } else if (host <= 0 || host > p.kf) {
                outln(ff(" **** incorrect frame number ****"));
            } else {
                break;
            }
            // No frame is offered: Enter ends the command.
            if (blank_refused()) return true;
        }
    }
    const Region d = picture_of(nfp, p);
    int il = last_pil, jl = last_pjl, ir = last_pir, jr = last_pjr;
    outln("  Enter upper right corner (smallest I,J) of section to be cut ");
    if (!ask2i("   0 0 for whole picture (df:" + two(il, jl) + "): ", il, jl)) return true;
    last_pil = il;
    last_pjl = jl;
    // Answering 0 0 takes the whole donor; then the far corner is not asked and the stored far
    // corner is left as it was.
    if (il == 0 && jl == 0) {
        il = jl = 1;
        ir = d.i2;
        jr = d.j2;
    } else {
        il = std::max(il, 1);
        jl = std::max(jl, 1);
        if (ir == 0) ir = d.i2;
        if (jr == 0) jr = d.j2;
        outln("  Enter lower left corner (largest I,J) of section");
        if (!ask2i("to be cut (df:" + two(ir, jr) + "): ", ir, jr)) return true;
        last_pir = ir;
        last_pjr = jr;
        // The far corner is clipped only after it has been stored as typed.
        ir = std::min(ir, d.i2);
        jr = std::min(jr, d.j2);
    }
    const Region sec{il, ir, jl, jr};
    if (refuse_empty(sec)) return true;
    int ih = last_ih, jh = last_jh;
    outln("  Enter upper right corner in  host frame for pasting (df:" + two(ih, jh) + "): ");
    if (!ask2i("    This is where the first pix of the paste will go: ", ih, jh)) return true;
    last_ih = ih;
    last_jh = jh;

    // The section is taken aside first: the enlargement below goes through
    // the scratch frame, which may be the donor.
    const int sw = sec.width(), sh = jr - jl + 1;
    std::vector<std::int32_t> piece(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh));
    for (int j = 0; j < sh; ++j) std::copy_n(&p.ix(il, jl + j, nfp), sw, piece.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(sw));

    // A start left of or above the host grows the host on that side: ih=-2 gives a=3 zero columns,
    // and the old column 1 becomes column 4.
    const int a = std::max(1 - ih, 0), b = std::max(1 - jh, 0);
    if (a > 0 || b > 0) {
        // Enlarging copies the host into the scratch frame: the scratch
        // frame itself cannot be enlarged that way.
        if (host == p.kf) {
            outln(ff(" *** the scratch frame cannot be enlarged, PASTING NOT DONE **"));
            return true;
        }
        // This size is checked before anything moves, so a refusal leaves the host untouched.
        const int ni = pic.nii(host) + a, nj = pic.njj(host) + b;
        if (ni > p.nu || nj > p.nv) {
            outln(ff(" *** PASTED PICTURE TOO LARGE, PASTING NOT DONE **"));
            return true;
        }
        // The host's old pixels are kept in the scratch frame and copied back shifted by a columns
        // and b rows; the new top rows and left columns are 0.
        move(host, p.kf, p);
        outln(ff(" ....padding enlarged picture with 0's", ni, nj));
        const int oi = pic.nii(host);
        for (int j = 1; j <= nj; ++j) {
            std::int32_t* row = &p.ix(1, j, host);
            if (j <= b) {
                std::fill_n(row, ni, 0);
                continue;
            }
            std::fill_n(row, a, 0);
            std::copy_n(&p.ix(1, j - b, p.kf), oi, row + a);
        }
        pic.nii(host) = ni;
        pic.njj(host) = nj;
        // After the shift the paste starts at column and row 1 of the grown host.
        ih = std::max(ih, 1);
        jh = std::max(jh, 1);
    }
    outln(ff(" ......pasting begins"));
    // li and lj are the paste's last host column and row; e.g. ih=150 with a section 20 wide gives
    // li=169.
    const int li = ih + ir - il, lj = jh + jr - jl;
    if (li > p.nu || lj > p.nv) {
        outln(ff(" *** PASTED PICTURE TOO LARGE, PASTING NOT DONE **"));
        return true;
    }
    // The host grows to hold the paste; what the paste does not cover of
    // the grown area is 0.
    const int oi = pic.nii(host), oj = pic.njj(host);
    // For that example with a host 100 wide, ni=169: columns 101..169 are zeroed, then 150..169
    // are pasted, leaving 101..149 at 0.
    const int ni = std::max(oi, li), nj = std::max(oj, lj);
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = &p.ix(1, j, host);
        if (j > oj)
            std::fill_n(row, ni, 0);
        else if (ni > oi)
            std::fill_n(row + oi, ni - oi, 0);
    }
    // The rows come from the copy taken aside, not from the donor, which the enlargement may have
    // overwritten.
    for (int j = 0; j < sh; ++j) std::copy_n(piece.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(sw), sw, &p.ix(ih, jh + j, host));
    pic.nii(host) = ni;
    pic.njj(host) = nj;
    pic.nfl(6, host) = 1;
    picc.ncomc(host) = tagged_comment(picc.ncomc(host), 29, "pasted");
    return true;
}

namespace {

// "lmap" (plane times the pixel) and "lsub" (pixel less the plane).
bool plane(int nfr, bool times, float& a, float& b, float& c, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (times) {
        outln("  Simple linear re-mapping of pixel value:");
        outln("       IX(I,J)_new= (A*I+B*J+C)*IX(I,J)_old ");
    } else {
        outln("  Simple subtraction of tilted plane:");
        outln("       IX(I,J)_new= *IX(I,J)_old - (A*I+B*J+C) ");
    }
    outln("");
    out("  ....Enter 3 constants: ");
    const int st = readr4(3, a, b, c);
    if (st == kRead4Eof) return true;
    if (st == kRead4Error) {
        outln(ff("  +++ input error, not done +++"));
        return true;
    }
    const Region r = picture_of(nfr, p);
    for (int j = 1; j <= r.j2; ++j) {
        std::int32_t* row = &p.ix(1, j, nfr);
        // The row's part of the plane, B*J+C, is worked out once per row.
        const float bj = b * static_cast<float>(j) + c;
        for (int i = 1; i <= r.i2; ++i) {
            const float v = a * static_cast<float>(i) + bj;
            if (is_blank(row[i - 1])) continue;  // a blank pixel stays blank
            const float x = static_cast<float>(row[i - 1]);
            // E.g. A=0.01, B=0, C=1 with times doubles the pixel at I=100; without times it
            // subtracts 2 from that pixel.
            row[i - 1] = intlimr(times ? v * x : x - v);
        }
    }
    pic.nfl(6, nfr) = 1;
    return true;
}

}  // namespace

bool linmap(int nfr, const Pics& p) { return plane(nfr, true, lmap_a, lmap_b, lmap_c, p); }
bool linsub(int nfr, const Pics& p) { return plane(nfr, false, lsub_a, lsub_b, lsub_c, p); }

bool shifsum(int nfr1, int nfr2, int nfr3, int ipar, const Pics& p) {
    if (querynfr(nfr1, p.kf, 1) != kQnfrDone) return true;
    if (!frame_loaded(nfr1)) return true;
    if (querynfr(nfr2, p.kf, 2) != kQnfrDone) return true;
    if (querynfr(nfr3, p.kf, 4) != kQnfrDone) return true;
    const bool add = ipar >= 0;
    if (add)
        outln("  Adding frame" + fmt::I(nfr1, 2) + " to" + fmt::I(nfr2, 2) + ".  Resultant frame will have size of frame" +
              fmt::I(nfr1, 2));
    else
        outln("  Subtracting frame" + fmt::I(nfr2, 2) + " from" + fmt::I(nfr1, 2) +
              ".  Resultant frame will have size of frame" + fmt::I(nfr1, 2));
    if (nfr3 == nfr1 || nfr3 == nfr2) outln("      Warning: will overwrite frame" + fmt::I(nfr3, 2));
    int i1 = last_ref1i, j1 = last_ref1j, i2 = last_ref2i, j2 = last_ref2j;
    if (!ask2i("   Enter reference I,J position for frame" + fmt::I(nfr1, 2) + " (dflt:" + two(i1, j1) + "): ", i1, j1)) return true;
    if (!ask2i("   Enter reference I,J position for frame" + fmt::I(nfr2, 2) + " (dflt:" + two(i2, j2) + "): ", i2, j2)) return true;
    last_ref1i = i1;
    last_ref1j = j1;
    last_ref2i = i2;
    last_ref2j = j2;
    // The offset in 64 bits: references near the integer limits give an
    // offset past both pictures (nothing to add), not a wrapped one.
    const long long di = static_cast<long long>(i2) - i1, dj = static_cast<long long>(j2) - j1;
    // The overlap is in the first frame's coordinates, and its pixels pair with the second frame's
    // shifted by (di,dj). References (10,10) and (15,12) give di=5, dj=2, so pixel (1,1) of the
    // first frame meets (6,3) of the second.
    const Region ov = overlap_of(picture_of(nfr1, p), picture_of(nfr2, p), di, dj);
    const int ia = ov.i1, ja = ov.j1;
    // The second frame's part as it was: the result may be the second frame.
    const int w = ov.width(), h = ov.empty() ? 0 : ov.j2 - ov.j1 + 1;
    std::vector<std::int32_t> second(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j)
        std::copy_n(&p.ix(static_cast<int>(ia + di), static_cast<int>(ja + dj + j), nfr2), w,
                    second.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(w));
    const std::string comment = picc.ncomc(nfr1);
    // From the scratch frame `move` copies only the pixels of the size the
    // result already has: the result takes the first frame's size first.
    if (nfr3 != nfr1 && nfr1 == p.kf) {
        pic.nii(nfr3) = pic.nii(nfr1);
        pic.njj(nfr3) = pic.njj(nfr1);
    }
    // The result starts as a copy of the first frame; pixels outside the overlap keep the first
    // frame's values.
    if (nfr3 != nfr1) move(nfr1, nfr3, p);
    outln(ff(add ? "   .... adding" : "   .... subtracting"));
    for (int j = 0; j < h; ++j) {
        std::int32_t* row = &p.ix(ia, ja + j, nfr3);
        const std::int32_t* s = second.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
        // A pixel blank in either frame is blank in the result.
        for (int i = 0; i < w; ++i) {
            if (is_blank(row[i]) || is_blank(s[i])) {
                row[i] = kBlankPixel;
                continue;
            }
            const float r = static_cast<float>(row[i]), v = static_cast<float>(s[i]);
            row[i] = intlimr(add ? r + v : r - v);
        }
    }
    // The result always ends with the first frame's size, as the message promised.
    pic.nii(nfr3) = pic.nii(nfr1);
    pic.njj(nfr3) = pic.njj(nfr1);
    picc.ncomc(nfr3) = tagged_comment(comment, 30, add ? "ssum" : "ssub");
    pic.nfl(6, nfr3) = 1;
    return true;
}

}  // namespace xov

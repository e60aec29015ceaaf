/*
 * The shared rules of the picture operations: box texts become box numbers or refusals, regions
 * are worked out (the picture, a box, the overlap of a shifted pair, a paired statistics window),
 * and a stored result gets its records and tagged comment. Region bounds are inclusive and start
 * at 1. Staging is made for the operand frame and filled row by row through row(); finish() then
 * carries the result onto the frame.
 */
#include "imageops/frameops.h"

#include <algorithm>

#include "common/boxes.h"
#include "common/boxword.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/workbuf.h"
#include "imageops/move.h"
#include "numeric/aperture.h"

namespace xov {

namespace {

constexpr int kCommentKeep = 30;

}  // namespace

int boxnumber(std::string_view boxtext) {
    const int n = box_text(boxtext);
    // box_text's mark for a bad word becomes kBoxNotDigit, so callers see it as a number above 9.
    return n == kBadBoxWord ? kBoxNotDigit : n;
}

bool refuse_box_text(std::string_view boxtext) {
    if (box_text(boxtext) != kBadBoxWord) return false;
    refuse_box_word(boxtext);
    return true;
}

bool refuse_box_on(std::string_view boxtext, int f, const Pics& p) {
    if (refuse_box_text(boxtext)) return true;
    const Region r = picture_of(f, p);
    // The box is judged against the picture's last column and row.
    return refuse_unusable_box(boxtext, box_text(boxtext), r.i2, r.j2);
}

Region picture_of(int f, const Pics& p) {
    // Clipping to nu and nv keeps a recorded size larger than the frame from reaching past the
    // frame's pixels.
    return Region{1, std::min(pic.nii(f), p.nu), 1, std::min(pic.njj(f), p.nv)};
}

Region overlap_of(const Region& r1, const Region& r2, long long di, long long dj) {
    // Example: r1 is 100 wide, r2 is 80 wide and di = 30, so i1 = max(-29, 1) = 1 and i2 =
    // min(100, 50) = 50. Columns 1..50 pair with 31..80.
    const long long i1 = std::max(1 - di, 1LL), i2 = std::min<long long>(r1.i2, r2.i2 - di);
    const long long j1 = std::max(1 - dj, 1LL), j2 = std::min<long long>(r1.j2, r2.j2 - dj);
    if (i2 < i1 || j2 < j1) return Region{};
    return Region{static_cast<int>(i1), static_cast<int>(i2), static_cast<int>(j1), static_cast<int>(j2)};
}

namespace {

// The span a..b (inclusive) moved inside lo..hi keeping its length where
// lo..hi is long enough, else lo..hi itself.
void move_inside(int& a, int& b, int lo, int hi) {
    // In 64 bits: a window typed near the integer limits does not wrap.
    long long x = a, y = b;
    // Example: a..b = -3..6 in 1..20 has len 9 and becomes 1..10. For 1..30, y = 20 and x = -9,
    // and the final clamp leaves 1..20.
    const long long len = y - x;
    if (x < lo) {
        x = lo;
        y = lo + len;
    } else if (y > hi) {
        y = hi;
        x = hi - len;
    }
    a = static_cast<int>(std::max<long long>(x, lo));
    b = static_cast<int>(std::min<long long>(y, hi));
}

}  // namespace

Region paired_window(const Region& want, const Region& r1, const Region& ov) {
    if (ov.empty() || want.empty()) return Region{};
    // The wanted window is first cut to the first picture.
    Region w{std::max(want.i1, r1.i1), std::min(want.i2, r1.i2), std::max(want.j1, r1.j1), std::min(want.j2, r1.j2)};
    // A window wholly beyond the picture along an axis keeps its size
    // there, to be moved inside.
    if (w.i2 < w.i1) {
        w.i1 = want.i1;
        w.i2 = want.i2;
    }
    if (w.j2 < w.j1) {
        w.j1 = want.j1;
        w.j2 = want.j2;
    }
    move_inside(w.i1, w.i2, ov.i1, ov.i2);
    move_inside(w.j1, w.j2, ov.j1, ov.j2);
    return w;
}

Region box_region(int n, const Region& within) {
    // Rows 1 to 4 of ibox hold the box's i1, i2, j1 and j2.
    const int i1 = box.ibox(1, n), i2 = box.ibox(2, n), j1 = box.ibox(3, n), j2 = box.ibox(4, n);
    outln("  ...operating on I=" + fmt::I(i1, 5) + " to" + fmt::I(i2, 5) + ", J=" + fmt::I(j1, 5) + " to" +
          fmt::I(j2, 5));
    // A box reaching beyond the picture covers only its part inside.
    return Region{std::max(i1, within.i1), std::min(i2, within.i2), std::max(j1, within.j1), std::min(j2, within.j2)};
}

Region choose_region(std::string_view boxtext, int f, const Pics& p, int& n) {
    n = boxnumber(boxtext);
    const Region whole = picture_of(f, p);
    // Any other number (0 for a blank text, or kBoxNotDigit) gives the whole picture.
    if (n >= 1 && n <= 9) return box_region(n, whole);
    return whole;
}

std::string tagged_comment(std::string_view com, int keep, std::string_view tag) {
    return padto(padto(com, keep) + std::string(tag), kComcLen);
}

void result_records(int from, int to, std::string_view tag) {
    pic.nii(to) = pic.nii(from);
    pic.njj(to) = pic.njj(from);
    frame_from(to, from);
    pic.nfl(6, to) = 1;
    picc.ncomc(to) = tagged_comment(picc.ncomc(from), kCommentKeep, tag);
}

Staging::Staging(const Pics& p, int f) : p_(p), f_(f) {
    // Only a scratch-frame operand needs a separate buffer: building the result over it would
    // overwrite pixels still to be read.
    if (f != p.kf) {
        base_ = p.frame(p.kf).data();
        return;
    }
    const auto buf = workbuf<std::int32_t>(WorkSlot::result, p.frame_words());
    // base_ stays null, so ok() is false and finish() does nothing.
    if (buf.empty()) {
        outln(" *** not enough memory for the result, nothing done");
        return;
    }
    base_ = buf.data();
}

void Staging::finish() const {
    if (base_ == nullptr) return;
    const Region r = picture_of(f_, p_);
    if (f_ == p_.kf) {
        // The rows are copied back from the buffer over the picture's width, each from column 1.
        for (int j = r.j1; j <= r.j2; ++j) std::copy_n(row(j), r.width(), &p_.ix(1, j, f_));
        return;
    }
    // The result already sits in the scratch frame, and move carries it onto frame f_.
    move(p_.kf, f_, p_);
}

DiscTable disc_table(int d) {
    DiscTable t;
    std::vector<int> it(static_cast<std::size_t>(std::max(d, 0)) + 2);
    float qq = 0.0f, rr = 0.0f, pp = 0.0f;
    int n = 0;
    aparay(d, it, t.h, qq, rr, pp, n, 0);
    // A negative n means the diameter was refused, and chord stays empty. Otherwise the table is
    // cut to 2h + 1 rows, one chord for each disc row.
    if (n >= 0) {
        it.resize(static_cast<std::size_t>(2 * t.h + 1));
        t.chord = std::move(it);
    }
    return t;
}

bool refuse_map_on_picture() {
    outln(" *** the map must be another frame than the picture, nothing done ***");
    return true;
}

bool same_size(int f1, int f2) { return pic.nii(f1) == pic.nii(f2) && pic.njj(f1) == pic.njj(f2); }

std::string frame_text(int f, int width) {
    const std::string digits = std::to_string(f);
    // The field widens to the digit count: f = 123 with width 2 is shown in 3 columns.
    return fmt::I(f, std::max(width, static_cast<int>(digits.size())));
}

}  // namespace xov

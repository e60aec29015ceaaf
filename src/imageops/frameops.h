// The rules every picture operation follows: the region it covers (the
// whole picture or a statistics box), the records a stored result takes,
// and the comment tags.  Every operation of this folder goes through these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/blankpix.h"
#include "common/rounding.h"
#include "common/store.h"

namespace xov {

// A rectangle of pixels, columns i1..i2 and rows j1..j2, inclusive; empty
// when i2 < i1 or j2 < j1.
struct Region {
    int i1 = 1, i2 = 0, j1 = 1, j2 = 0;
    bool empty() const { return i2 < i1 || j2 < j1; }
    int width() const { return empty() ? 0 : i2 - i1 + 1; }
};

// The box number a box text selects: 0 for a blank text, n for a box word
// naming box n (1 to 9, "box3" or "BOX3", common/boxword.h).  Any other
// text names no box and gives kBoxNotDigit, which every operation treats
// as a number above 9.
inline constexpr int kBoxNotDigit = 10;
int boxnumber(std::string_view boxtext);

// True, after the line that says so, when a box text names no box: the
// operation is then refused before it changes anything.
bool refuse_box_text(std::string_view boxtext);

// As refuse_box_text, and true as well, after a line naming the box, when
// the box named cannot be worked on in frame f's picture: never defined,
// or off the picture (refuse_unusable_box).
bool refuse_box_on(std::string_view boxtext, int f, const Pics& p);

// The picture of frame f (1..nii, 1..njj), never beyond the frame itself.
Region picture_of(int f, const Pics& p);

// The pixels (i, j) of the picture r1 whose partner (i + di, j + dj) lies in
// the picture r2 (both starting at 1), reckoned in 64 bits so that a shift
// near the integer limits leaves no overlap rather than a wrapped one; an
// empty region when none.
Region overlap_of(const Region& r1, const Region& r2, long long di, long long dj);

// A window of the first of two pictures that a statistic of both frames is
// taken on, so that both measure the same piece of the field: `want` cut to
// the first picture r1 stands when it lies inside the overlap ov of the pair
// (overlap_of); otherwise it is moved, keeping its size, into ov, and cut
// to ov where ov is smaller.  The second frame's window is the same one
// shifted (shifted_region).  Empty when ov or `want` (its last corner
// before its first) is.
Region paired_window(const Region& want, const Region& r1, const Region& ov);

// Region r moved by (di, dj).
inline Region shifted_region(const Region& r, int di, int dj) {
    return Region{r.i1 + di, r.i2 + di, r.j1 + dj, r.j2 + dj};
}

// Box n (1..9) as stored, clipped to `within`; prints the line
// "  ...operating on I=    a to    b, J=    c to    d" with the stored
// limits.
Region box_region(int n, const Region& within);

// The region a box text chooses on frame f: box 1..9 (with its line), or
// the whole picture for a blank text (callers refuse a text naming no box
// first, refuse_box_text).  n receives the box number.
Region choose_region(std::string_view boxtext, int f, const Pics& p, int& n);

// The comment of a result: the first `keep` characters of com followed by
// tag, blank-padded to the comment's 36 characters.
std::string tagged_comment(std::string_view com, int keep, std::string_view tag);

// The records of a result stored in frame `to` from the first operand
// `from`: its size and directory index, its comment cut to 30 characters
// followed by tag, and the changed flag.
void result_records(int from, int to, std::string_view tag);

// A pixel as a real for arithmetic: NaN for a blank pixel, so that every
// sum, product or quotient with it is NaN and is stored blank again
// (real_rows).
inline float pixel_real(std::int32_t v) {
    return v == kBlankPixel ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(v);
}

// The reals of a row rounded half away from zero into out, a NaN (a
// result with a blank operand) as a blank pixel.
inline void nint_row_blank(const float* x, std::int32_t* out, int n) {
    // The test for a NaN runs over the row at several values at a time;
    // only a row that holds one is gone over again.
    int nan = 0;
    for (int k = 0; k < n; ++k) nan |= static_cast<int>(x[k] != x[k]);
    nint_row(x, out, n);
    if (nan == 0) return;
    for (int k = 0; k < n; ++k)
        if (x[k] != x[k]) out[k] = kBlankPixel;
}

// The pixel loop of an operation that computes in single precision: for
// each row j of the region, fill(j, x) writes the row's real values (one
// per column i1..i2) into x; they are then rounded half away from zero
// into row j of frame f, a NaN as a blank pixel (fill reads the pixels
// with pixel_real, so that a blank operand gives a blank result).  fill
// reads whatever it needs before the row is written, so frame f may be
// one of its operands.
template <class Fill>
void real_rows(const Pics& p, int f, const Region& r, Fill&& fill) {
    const int w = r.width();
    if (w <= 0) return;
    std::vector<float> x(static_cast<std::size_t>(w));
    for (int j = r.j1; j <= r.j2; ++j) {
        fill(j, x.data());
        nint_row_blank(x.data(), &p.ix(r.i1, j, f), w);
    }
}

// real_rows over the whole picture of frame f1 for a result in frame fres
// that combines frames f1 and f2 pixel by pixel: fill(a, b, x, n) gets the
// row of each (n pixels from column 1) and writes the n values into x.
template <class Fill>
void pair_rows(const Pics& p, int f1, int f2, int fres, Fill&& fill) {
    const Region r = picture_of(f1, p);
    real_rows(p, fres, r, [&](int j, float* x) { fill(&p.ix(1, j, f1), &p.ix(1, j, f2), x, r.width()); });
}

// Whether frames f1 and f2 hold pictures of the same size.
bool same_size(int f1, int f2);

// Where an operation that brings its result back with `move` builds it:
// the scratch frame, or, when the operand is the scratch frame itself, a
// work buffer laid out like a frame, so that the operand stays intact
// while the result is built.  finish() leaves the result in the scratch
// frame either way (over frame f's size, which the operation sets first)
// and moves it onto frame f.
class Staging {
public:
    Staging(const Pics& p, int f);
    // False when the work buffer could not be had (with a message).
    bool ok() const { return base_ != nullptr; }
    // Row j (from 1) of the result: nu words.
    std::int32_t* row(int j) const { return base_ + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(p_.nu); }
    void finish() const;

private:
    Pics p_;
    int f_;
    std::int32_t* base_ = nullptr;
};

// The pixels of a disc centred on (ic, jc): row r of the disc (r = 0 at
// its first row jc - h) spans columns ic - chord[r]/2 .. ic + chord[r]/2;
// each row keeps the chord of its own place also where `within` cuts the
// disc.  fn(i, j) is called for every pixel inside `within`.
template <class Fn>
void disc_pixels(const int* chord, int h, int ic, int jc, const Region& within, Fn&& fn) {
    for (int j = std::max(jc - h, within.j1); j <= std::min(jc + h, within.j2); ++j) {
        const int half = chord[j - (jc - h)] / 2;
        for (int i = std::max(ic - half, within.i1); i <= std::min(ic + half, within.i2); ++i) fn(i, j);
    }
}

// The chord widths (row by row) and half-height of a disc of diameter d
// as the aperture tables give them; no chords when the diameter is
// refused (with the aperture tables' message).
struct DiscTable {
    std::vector<int> chord;
    int h = 0;
};
DiscTable disc_table(int d);

// Refuses a map that is the picture it is made from (clearing it would
// wipe the picture), with the message.  Always true, for returning.
bool refuse_map_on_picture();

// A frame number as the messages show it: at least `width` columns, more
// when it has more digits.
std::string frame_text(int f, int width);

}  // namespace xov

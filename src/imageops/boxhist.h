// The pixels of a box that slides along the rows of a frame, counted by
// value: the box's values in ascending order, without its centre, come out
// of the counts in one walk over the values the box spans, so a robust sky
// estimate of the box around every pixel needs no sort of its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/store.h"
#include "imageops/frameops.h"

namespace xov {

class BoxHistogram {
public:
    // Boxes of frame f reaching hi columns and hj rows from their centre,
    // clipped to the frame's picture; every value of the picture lies in
    // lo..hi_value.
    BoxHistogram(const Pics& p, int f, int hi, int hj, std::int32_t lo, std::int32_t hi_value);

    // The values of the box centred on (i, j), without the centre pixel,
    // ascending, as reals in out(0..n-1); their sum and sum of squares.
    // Returns n, or -1 when the box spans too wide a range of values to
    // walk (the caller sorts those itself).  Centres go along each row in
    // ascending order; a new row starts the box afresh.
    int sorted_without_centre(int i, int j, std::vector<float>& out, long long& sum, long long& sum2);

private:
    void start_row(int j);
    void column(int i, int sign);
    void move_to(int i);

    Pics p_;
    int f_, hi_, hj_;
    Region r_;
    std::int32_t lo_;
    std::vector<std::uint32_t> count_;
    std::vector<std::int32_t> colmin_, colmax_;  // of each column over the band's rows
    int cj_ = 0, ci_ = 0;  // the box's centre; ci_ 0: no box counted
    int ja_ = 1, jb_ = 0;  // the band's rows
    long long s_ = 0, ss_ = 0;
};

}  // namespace xov

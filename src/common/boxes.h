// The statistics boxes `box`: ten rectangles and the current box number.
#pragma once

#include "common/arrays.h"

namespace xov {

struct box_t {
    Mat1<int, 4, 10> ibox;  // I1, I2, J1, J2 of box n, inclusive
    int nbox = 0;           // current box; 0 = the central 31 x 31 pixels
};
extern box_t box;

}  // namespace xov

// Sections of large images: the grid of overlapping sections of the whole
// image and the sizes kept in the parameter file.
#pragma once

#include "common/arrays.h"

namespace xov {

inline constexpr int kMaxSections = 8;

struct mosaic_t {
    int nsi = 0;                       // section size along I
    int nsj = 0;                       // section size along J
    Vec1<int, kMaxSections> isec1;     // first column of section s in the whole image
    Vec1<int, kMaxSections> jsec1;     // first row of section s
    Vec1<int, kMaxSections> isec2;     // last column of section s
    Vec1<int, kMaxSections> jsec2;     // last row of section s
    int isubim = 0;                    // 0 not set up, 1 sizes entered, 2 equal sizes computed
    int nedge = 0;                     // overlap added around each section
    int nxsec = 0;                     // sections along I
    int nysec = 0;                     // sections along J
};
extern mosaic_t mosaic;

}  // namespace xov

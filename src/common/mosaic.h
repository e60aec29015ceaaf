// Sections of large images: the section sizes kept in the parameter file.
#pragma once

namespace xov {

struct mosaic_t {
    int nsi = 0;    // section size along I
    int nsj = 0;    // section size along J
    int nedge = 0;  // overlap added around each section
};
extern mosaic_t mosaic;

}  // namespace xov

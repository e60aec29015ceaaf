// The last transform found between two position lists `transf`: the shift
// to add to a reference position and a small rotation.  The matching of
// reference stars writes it; the picture and list shifts read it.
#pragma once

namespace xov {

struct transf_t {
    float dxmean = 0.0f;   // shift in I (pixels); 999 when the match failed
    float dymean = 0.0f;   // shift in J (pixels); 999 when the match failed
    float deltath = 0.0f;  // rotation in radians; 0 when not significant
    float aadelxy = 0.0f;  // constant term of the J correction (equal to dymean)
    float bbdelxy = 0.0f;  // J correction per unit of J (always 0)
    int istretch = 0;      // stretch switch (always 0)
};
extern transf_t transf;

}  // namespace xov

// Named values accepted by the number prompts in place of a number.
#include "common/marks.h"
#include "common/textfield.h"
#include "common/inputs.h"

namespace xov {

// var is compared in five columns (blank-padded), so "nf" and "nf   " are
// the same name and "nfx" is none.
int checkvar(std::string_view var, int& i1, int& i2, float& r1, float& r2) {
    const std::string v = padto(var, 5);
    const variables_t& s = variables;
    if (v == "sky  ") {
        r1 = s.sky;
    } else if (v == "nf   ") {
        i1 = s.nf;
    } else if (v == "i    ") {
        i1 = s.icor;
    } else if (v == "j    ") {
        i1 = s.jcor;
    } else if (v == "c1   ") {
        r1 = s.c1;
    } else if (v == "c2   ") {
        r1 = s.c2;
    } else if (v == "c3   ") {
        r1 = s.c3;
    } else if (v == "ij   ") {
        i1 = s.icor;
        i2 = s.jcor;
    } else if (v == "x    ") {
        r1 = static_cast<float>(s.icor);
    } else if (v == "y    ") {
        r2 = static_cast<float>(s.jcor);
    } else if (v == "xy   ") {
        r1 = static_cast<float>(s.icor);
        r2 = static_cast<float>(s.jcor);
    } else {
        return 1;
    }
    return 0;
}

}  // namespace xov

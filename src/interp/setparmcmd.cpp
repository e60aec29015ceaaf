#include "interp/setparm.h"

namespace xov {

bool setparm(std::string_view, int, float, std::string_view, int ipar, int) {
    if (ipar == 0) parmload();
    return true;
}

}  // namespace xov

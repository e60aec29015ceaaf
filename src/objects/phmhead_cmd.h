// The header reader of photometry files (objects/phmhead.h) with the
// user's ideld, for the readers that have no setting of their own to give.
#pragma once

#include <istream>
#include <string_view>

#include "common/xovarm.h"
#include "objects/phmhead.h"

namespace xov {

inline bool read_phm_head(std::istream& in, PhmHead& h, std::string_view step_message) {
    return read_phm_head(in, h, step_message, xovarm.ideld);
}

}  // namespace xov

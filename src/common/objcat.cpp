/*
 * Builds the warning line for a full position list, quoting its capacity `objcat.nobmax`.
 */
#include "common/objcat.h"

#include "common/textfmt.h"

namespace xov {

std::string list_full_line() { return "  ++ Position file buffer full (" + fmt::ffint(objcat.nobmax) + " objects)"; }

}  // namespace xov

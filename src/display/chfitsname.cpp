/*
 * Gives each numbered output a fresh .fits name, removing any file that already has it.
 */
#include "display/chfitsname.h"

#include "common/platform.h"
#include "common/textfield.h"

namespace xov {

void chfitsname(std::string& name, int n, std::string_view head) {
    name = std::string(trimr(head)) + std::to_string(n) + ".fits";
    if (file_exists(name)) file_delete(name);
}

}  // namespace xov

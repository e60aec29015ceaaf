#include "common/cmdhooks.h"

namespace xov {

HelpHook help_hook = nullptr;
SavecurHook savecur_hook = nullptr;
MakeboxHook makebox_hook = nullptr;

}  // namespace xov

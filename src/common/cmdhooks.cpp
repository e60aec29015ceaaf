/*
 * Defines the hook pointers; each starts null, so its inline caller does nothing until one is set.
 */
#include "common/cmdhooks.h"

namespace xov {

HelpHook help_hook = nullptr;
SavecurHook savecur_hook = nullptr;
MakeboxHook makebox_hook = nullptr;
CommandWordHook command_word_hook = nullptr;

}  // namespace xov

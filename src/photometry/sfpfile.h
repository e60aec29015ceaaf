// What the surface and isophotal photometry share: the profile file (.sfp)
// question with its comment, and the sky with its uncertainty.
#pragma once

#include <string>
#include <string_view>

#include "common/store.h"
#include "common/textout.h"

namespace xov {

// The name from the command line (blank: asked with `prompt`): "n" or a
// blank answer writes no file, "q" abandons (false), other names get
// ".sfp" when they have no extension and are opened with an older file
// moved aside; then the comment is asked.  file is open when a file is to
// be written.  False: abandoned (end of input or "q").
bool open_sfp(std::string_view prompt, std::string_view given, OutFile& file, std::string& comment);

// open_sfp in two steps, for a command that asks more before it has
// anything to write: ask_sfp takes the name (empty: no file) and the
// comment and touches no file; open_sfp_named opens the file of that name
// when the profile is ready (a name that cannot be opened is asked for
// again).
bool ask_sfp(std::string_view prompt, std::string_view given, std::string& name, std::string& comment);
bool open_sfp_named(std::string_view prompt, std::string name, OutFile& file, std::string& comment);

// The sky around (ic, jc) of frame nfr by the sky command's methods, and
// its uncertainty asked with the rms of the mean as default (the last
// answer when the sky was typed in).  False at an end of input.
bool sky_with_error(int nfr, int ic, int jc, const Pics& p, float& sky, float& skysig, float& skyerr);

}  // namespace xov

// The parameters' file operations and the "set"/"parm" command.
#pragma once

#include <string>
#include <string_view>

namespace xov {

inline constexpr const char* kParmFile = "xovarm.dat";

// Mode 0 (start-up): loads xovarm.dat.  Mode 1: the "set"/"parm" command
// (str the first word, nfr/rn/str1 the value as integer, real and text; kf
// the frame count, which a new frame size must fit).  Always done.
bool setparm(std::string_view str, int nfr, float rn, std::string_view str1, int ipar, int kf = 0);

// Loads xovarm.dat; a missing, short or unreadable file is replaced by the
// defaults (the last two first copied to xovarm.dat.OLD).
void parmload();
// Every parameter to its built-in default, in memory only.
void parmdefaults();
// Writes xovarm.dat from the current values; false (with a message) when it
// could not be written.
bool parmsave();
// The text of xovarm.dat for the current values.
std::string parmfiletext();

}  // namespace xov

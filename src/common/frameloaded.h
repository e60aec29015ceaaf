// The check of commands that measure, filter or write from a frame: a frame
// whose picture size is 0 holds nothing to work on.
#pragma once

namespace xov {

// True when frame nfr holds a picture.  Otherwise prints
// "     ***** FRAME " nfr " NOT LOADED ******" and gives false: the command
// then asks nothing more and does nothing else.
bool frame_loaded(int nfr);

}  // namespace xov

// The check of commands that measure, filter or write from a frame: a frame
// whose picture size is 0 holds nothing to work on.
#pragma once

namespace xov {

// True when frame nfr holds a picture.  Otherwise prints
// "     ***** FRAME " nfr " NOT LOADED ******" and gives false: the command
// then asks nothing more and does nothing else.
bool frame_loaded(int nfr);

// A frame a command may fill without wiping a picture: the first of the
// user frames 1 to kf - 1 that holds none and is neither `a` nor `b`; 0
// when every one holds a picture.
int free_frame(int kf, int a = 0, int b = 0);

}  // namespace xov

// The main program: start-up, the command loop and the exit sequence.
#pragma once

#include <string>
#include <string_view>

#include "interp/mainstate.h"

namespace xov {

// Runs xov: start-up, then commands until the program ends.
[[noreturn]] void xovmain();

// Start-up: prepares the records, reads the settings, sizes the store into
// frames and prints the banner.
void startup(MainState& m);

// The frame count for a frame of nu x nv in a store of nbuff words (at most
// cap: 15 at start-up, 14 for "msiz"); below 2 when the frame is too large
// for one user frame.  The sizes are multiplied in 64 bits.
int framecount(long long nbuff, long long nu, long long nv, int cap = 15);

// A geometry that leaves no user frame (nu or nv below 1, or fewer than two
// frames) is refused with a message and the default 2150 x 4650 is kept, so
// that every frame command has a frame to work on.
void checkgeometry();

// The exit sequence: deletes the temporary viewer files, compresses the
// pictures for "quco", rewrites the picture directory, prints the exit line
// and ends the process.
[[noreturn]] void exitseq(MainState& m, bool quco);

// The compression command of "quco" for an image directory and the ixovfile setting.
std::string quco_command(std::string_view imdir, int ixovfile);

}  // namespace xov

// The image line of the pipeline's commands that work on one pointing:
// the question, the image names (one per filter, at most six), the first
// image's extension count and the chip range over it.
#pragma once

#include <string>
#include <string_view>

#include "common/store.h"
#include "pipeline/pipefiles.h"

namespace xov {

// What askimages read and found.
struct ImageRun {
    PipeLine words;     // the words of `pfiltstr`
    int nextend = 1;    // NEXTEND of the first image (1 when missing)
    int status = 0;     // the library status of that read (0 when read)
};

// Prints "  Enter fits file names (.fits.*/fz implicit), max 6:", a line
// end and ": ", reads a line of 60 characters straight from the command
// input into `pfiltstr` and splits it into words, their count into
// `nfilt`.  A line without a word prints " **error in image name string
// ***"; a line of more than six names is refused (the name tables hold
// six) with the message `toomany`, or " *** more than 6 image names,
// refused ***" when it is empty.  Then looks up the first name in the image directory and prints
// " # of extension: " with its NEXTEND and the library status, and looks
// up the other names (imagesexist).  False when the command is to end
// there (end of input, a refused line, an image without a file);
// `itqspipe` is then cleared.
bool askimages(ImageRun& run, std::string_view toomany = {});

// Looks up images first to last of the image line in the image directory;
// at the first without a file (the search has said so) prints " *** no
// file for image <name>: image list refused" and gives false.
bool imagesexist(std::string_view line, const PipeLine& words, int first);

// Reads the header of chip `chip` of each image of the line (FILTER, as
// the chip has it or inherits it) and gives the run's output names their
// filter letters (setfilterletters).  False, with a line, when two images
// would write the same files: the command is to end before anything is
// written.
bool filterletters(std::string_view line, const PipeLine& words, int chip, const Pics& p);

// The chip range of a command's two arguments: a first chip of 0 gives 1
// to nextend, a last chip of 0 the first chip alone.  A range reaching
// outside chips 1 to 40 is refused with a message; false then.
bool chiprange(int nch1, int nch2, int nextend, int& jc1, int& jc2);

// Whether chips jc1 to jc2 lie within the 40 chips of the shift record;
// a range reaching outside is refused with a message.
bool chipsinrecord(int jc1, int jc2);

// The pointing name of an image name: the part before its first
// underscore, empty when it has none.
std::string pointingname(std::string_view image);

}  // namespace xov

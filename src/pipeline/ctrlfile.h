// Control files (.hdr) for the colour-merging program kelvs: per chip, which
// photometry file belongs to which filter, in which order the filters are
// taken, their calibration and the observing circumstances.  The pipeline
// writes one after each chip's photometry; "mkhd", "mkms" and "kelv" write
// them on their own from the images' headers.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/pipeparm.h"
#include "common/store.h"
#include "pipeline/pipefiles.h"

namespace xov {

// Completes the filter order `hdrfoder` for n images: with no order given
// (first entry 0) the default one (n > 1: 2, 1, 3, 4, 5, 6 with reference
// positions 2, 1, 2, 2, 2, 2; one image: 1 with reference 1); a stored
// order whose entries for the first n positions are 0 or name a slot
// beyond n gets the default entry there, and so does a reference position
// beyond n.
void hdrorder(int n);

// The object name and the file name of the control file of a pointing and
// chip: the pointing name (at most 18 characters), "_" and the chip text;
// the file name that and ".hdr", cut at 24 characters.
std::string hdrobject(std::string_view pname, std::string_view chip);
std::string hdrfilename(std::string_view pname, std::string_view chip);

// Which filter slots (1 to 10) have a photometry file that a control file
// may name; all of them unless said otherwise.
struct PhmSlots {
    std::array<bool, kMaxFilters + 1> have;  // [k]: slot k; [0] unused
    PhmSlots() { have.fill(true); }
};

// Whether the photometry file of that name (".phm" added) is on disk.
bool phmfile_on_disk(std::string_view name);

// The slots 1 to nfilt whose photometry file, by the per-filter name, is on
// disk.
PhmSlots phmslots_on_disk(int nfilt);

// Writes the control file of chip `chip` of pointing pname from the
// per-filter tables for the `nfilt` images of the run (at most six; more
// are refused with a message).  A filter without a photometry file (by
// `files`) is left out, with a line saying so: the file then lists the
// others in their order, each reference colour that was left out replaced
// by the default one.  With none left no file is written and a line says
// so.  An existing file is moved aside.  True when the file was written.
bool mkhdr(std::string_view pname, std::string_view chip, const PhmSlots& files = PhmSlots{});

// Reads the header of chip cext of every image of the line (its words in
// `words`, `nfilt` of them) into frame 1 and records each in its filter
// slot of the per-filter tables with its photometry name.  A header that
// is not read ends it with a message; false then.
bool chiphdrtables(std::string_view line, const PipeLine& words, std::string_view cext, const Pics& p);

// "mkhd" (mode 0), "mkms" (1), "kelv" (2): asks for the image line and
// writes the control files of chips nch1 to nch2 (0: every chip of the
// first image; nch2 0: nch1 alone) from the chips' headers.  Always done.
bool kelvsdr(int nch1, int nch2, int mode, const Pics& p);

}  // namespace xov

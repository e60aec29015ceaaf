// Pieces shared by the pipeline's per-chip stages (object finding and
// photometry): the reference filter a stage changes for a while and must
// give back however it ends, the chip names of the image line, the pixel
// replacement of "rple" with the pipeline's limit and value, and reading a
// chip or a position list so that a failed read leaves nothing stale.
#pragma once

#include <string>
#include <string_view>

#include "common/arrays.h"
#include "common/store.h"
#include "pipeline/pipefiles.h"

namespace xov {

// Puts the reference filter `nfilref` back when it goes out of scope: a
// stage in which another filter stands in as its chip's position
// reference changes it for its length.
class KeepRefFilter {
public:
    KeepRefFilter();
    ~KeepRefFilter();
    KeepRefFilter(const KeepRefFilter&) = delete;
    KeepRefFilter& operator=(const KeepRefFilter&) = delete;
    int filter() const { return nfilref_; }  // the reference filter kept

private:
    int nfilref_;
};

// The line that filter f stands in for the position reference's chip
// `chip`, which holds nothing.
void sayref(std::string_view chip, int f);

// The filter whose chip is chip ich's position reference: the one that
// stands in for the reference filter's chip (`chipref`) when that holds
// nothing, else the reference filter `nfilref`.
int chipposref(int ich);

// The filter that stands in as position reference of chip `chip` (number
// ich) when the reference filter's chip holds nothing: the first other
// filter of the image line whose chip holds data (read into frame 1, its
// blank pixels counted into nblank), as the shift step takes it.  It
// becomes `nfilref` and the chip's `chipref`, with a line.  0, nothing
// changed, when no chip of the line holds data.
int standinref(std::string_view filestr, const PipeLine& words, std::string_view chip, int ich, const Pics& p,
               long long& nblank);

// Image name k of the image line (at most 24 characters, no blanks).
std::string stageimage(std::string_view line, const PipeLine& words, int k);

// A word of the image or mask line without blanks on either side.
std::string stageword(std::string_view w);

// The pointing name of an image name: the part before its first
// underscore, the whole name when it has none.
std::string stagepointing(std::string_view image);

// Every pixel of frame nfr's picture below `irplim` becomes `irprep`
// (the "rple" replacement inside the pipeline); prints the count.
void rplepipe(int nfr, const Pics& p);

// The photometry mask of filter f in frame 2: mask word f of the mask line
// read (after the line readmsg + name), or, without mask files, without a
// name for the filter or when the file cannot be read (one line says so),
// built from the chip in frame 1 (then the line made).  A mask read for a
// chip with blank pixels gets the chip's bad pixels added.
void stagemask(int f, std::string_view maskstr, int nmask, const PipeLine& mw, const Pics& p,
               std::string_view readmsg, std::string_view made, std::string_view chip, bool blanks);

// The line for a mask file of filter f that could not be read for chip
// `chip`: there is no mask file for that filter and chip.
void maskunread(std::string_view name, int f, std::string_view chip);

// The bleeding columns of the saturated stars of list 1 added to mask
// frame 2, without diffraction spikes, and frame 1 repaired across it.
void stagebleed(const Pics& p);

// The cosmic rays of frame 1 into mask frame 2, padded, and frame 1
// repaired across it.
void stagecosray(const Pics& p);

// Reads the picture `name` into frame nfr without questions; false when
// it could not be read (the reader has said why; the frame is unchanged).
// Its blank pixels become 0 (bad pixels); their number goes to nblank.
bool readstagechip(int nfr, std::string_view name, const Pics& p, long long* nblank = nullptr);

// The name under which the mask file `name` holds the mask of chip `chip`:
// a name typed with "^n" as it stands; a file of more than one picture (a
// multi-extension mask, plain or tile-compressed) gives chip n its
// extension n, as the images are read; a file of one picture gives that
// picture to every chip.
std::string chipmaskname(std::string_view name, std::string_view chip);

// Reads the mask of chip `chip` from the mask file `name` (chipmaskname)
// into frame nfr as readstagechip does.  The world-coordinate flag stays
// that of the chip measured: a mask file describes the chip's pixels, not
// the sky, and usually has no world coordinates of its own.
bool readstagemask(int nfr, std::string_view name, std::string_view chip, const Pics& p);

// Reads the position file `name` (".pos" added) into list nfr; a file
// that cannot be read leaves the list empty rather than holding the
// previous chip's or filter's objects.  A list that this run could not
// write is not read (the file of its name is an older one, no result of
// this run): the list stays empty and the result is false, with nothing
// printed.
bool readstagelist(int nfr, std::string_view name, const Pics& p);

// The line of a chip left unmeasured because this run could not write
// its position list `list` (readstagelist false).
void listunwritten(std::string_view chip, std::string_view list);

// The chip number of a chip text: false, with nothing printed, when the
// text does not read as an integer.
bool stagechipnum(std::string_view chip, int& ichip);

}  // namespace xov

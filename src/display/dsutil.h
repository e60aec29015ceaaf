// The viewer utility level ("dsut"): measurements at the positions marked
// in the outside viewer, which reach the system only through the frame's
// hand-mark file xovtemp<N>.COO, read afresh for every command.  Here are
// the level's own commands: the distance between the last two marks, the
// label file for the contour and gray-scale plots built from marks ("st"),
// the bad-pixel mask macro for "crbp" built from marks ("bp") and the
// help texts.  The level's loop and word table are the interpreter's.
#pragma once

#include <string>

#include "common/store.h"

namespace xov {

// Values that live for one visit of the level and serve as the next
// defaults: label thickness, size, angle and justification, pixel
// scaling, the mask frame of "bp", the file name last typed at a
// file-name prompt of the level (the label file, the reference file; "bp"
// sets it to dscrbp.macro), and the reference file name last formed with
// the text it was formed from.
struct DsutVisit {
    float thick = 0.0f, size = 0.0f;
    float angle = 0.0f, fjust = 0.0f;
    float scale = 0.0f;
    int maskfr = 0;
    std::string fname;
    std::string refformed, reftyped;
};

// The name of the bad-pixel mask macro.
inline constexpr const char* kDscrbpMacro = "dscrbp.macro";

// The one-line help of the level and its long help ("h").
void dsut_short_help();
void dsut_help();

// The mark on line count - 1 of the hand-mark file `name` (count: the
// number of marks the last reading found).  False when count is below 2
// or that line cannot be read.
bool previous_mark(const std::string& name, int count, int& i2, int& j2);

// "d": the distance between the last mark (ii, jj) and the one before it.
void dsut_distance(const std::string& name, int ii, int jj);

// Outcome of the commands that build files: back to the level's prompt,
// or leave the level.
enum : int { kDsutBack = 0, kDsutLeave = 1 };

// "st": label file from marks.  kDsutLeave when the file cannot be
// created.
int dsut_labels(const std::string& name, DsutVisit& v);

// "bp": the crbp macro dscrbp.macro for a mask of the size of frame nfr
// from marks.  Always kDsutBack.
int dsut_badpix(const std::string& name, int nfr, DsutVisit& v);

}  // namespace xov

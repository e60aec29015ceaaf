// Per-frame tables `pic` (numbers) and `picc` (texts), one slot per frame.
#pragma once

#include <string>

#include "common/arrays.h"
#include "common/store.h"

namespace xov {

struct pic_t {
    Vec1<int, kMaxFrames> nii;    // picture size along a row; 0 = no picture
    Vec1<int, kMaxFrames> njj;    // picture size in rows
    Vec1<int, kMaxFrames> nf;     // index of the picture in the directory; 0 = none
    Mat1<int, 6, kMaxFrames> nfl; // counters: trims, fixes, flats, flips, shifts; 6 = changed flag
    Vec1<int, kMaxFrames> nsct;   // section number of a large image; 0 = whole picture
    Vec1<int, kMaxFrames> naxx;   // NAXIS1 of the large image a section came from
    Vec1<int, kMaxFrames> nayy;   // NAXIS2 of the large image a section came from
    Vec1<int, kMaxFrames> idext;  // extension (chip) number of the file read
};
extern pic_t pic;

inline constexpr int kComcLen = 36;
inline constexpr int kFitsnameLen = 24;

struct picc_t {
    picc_t();
    Vec1<std::string, kMaxFrames> ncomc;     // comment, 36 characters
    Vec1<std::string, kMaxFrames> fitsname;  // file the picture was read from, 24 characters
};
extern picc_t picc;

// Frame f now holds a picture a command made from no file (a cut-out, a
// map, a mask, a simulated field): it names no directory entry, file,
// extension or section, so that "dir", the viewers and the header commands
// no longer take it for the file the frame held before.
inline void frame_made(int f) {
    pic.nf(f) = 0;
    pic.idext(f) = 0;
    pic.nsct(f) = 0;
    picc.fitsname(f) = std::string(static_cast<std::size_t>(kFitsnameLen), ' ');
}

// Frame `to` now holds a picture a command made from frame `from`'s (a
// sum, a filter's result): it names the file that `from` names.
inline void frame_from(int to, int from) {
    if (to == from) return;
    pic.nf(to) = pic.nf(from);
    pic.idext(to) = pic.idext(from);
    picc.fitsname(to) = picc.fitsname(from);
}

}  // namespace xov

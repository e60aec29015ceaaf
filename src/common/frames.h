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

}  // namespace xov

// The picture directory `dir`, mirrored in xovdir.dat in the image directory.
#pragma once

#include <string>

#include "common/arrays.h"

namespace xov {

inline constexpr int kMaxDirEntries = 250;  // entries made at most
inline constexpr int kDirSlots = 254;       // slots of the table
inline constexpr int kDirComLen = 36;
inline constexpr int kDirNameLen = 24;

struct dir_t {
    dir_t();
    int nof = 0;                                // number of entries
    Vec1<std::string, kDirSlots> ncom;          // comment of entry n, 36 characters
    Vec1<std::string, kDirSlots> nfilen;        // file name without ".fits" and "^n", 24 characters
    Mat1<int, 5, kDirSlots> nflag;              // the frame counters nfl(1..5) when the entry was made
    Vec1<int, kDirSlots> nid, njd;              // width and height of the picture
    Vec1<int, kDirSlots> nextend;               // number of extensions of the file
};
extern dir_t dir;

}  // namespace xov

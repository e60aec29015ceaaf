// The two position lists `objcat`: list 1 belongs to frame 1, list 2 to frame 2.
#pragma once

#include <string>

#include "common/arrays.h"

namespace xov {

inline constexpr int kNobStore = 150'000;  // objects a list can hold
inline constexpr int kListStore = 2;       // lists held
inline constexpr int kPcommentLen = 60;

// Object codes written by the system.
enum : int {
    kObjFound = 0,       // found by the finder or read from a file
    kObjAdded = 1,       // catalogue, saturated, added by hand or from a region file
    kObjRealCoord = 3,   // read from a file of real coordinates
    kObjEdited = -1,     // set by list editing and by simulation lists
    kObjDelMark = -10,   // temporary deletion mark of the finder
    kObjRejected = -999  // removed by the next purge
};

struct objcat_t {
    objcat_t();
    Vec1<int, kListStore> nob;
    // Allocated list by list when first used (see ListCols).
    ListCols<int, kNobStore, kListStore> ijoi;  // pixel I of object k of list l
    ListCols<int, kNobStore, kListStore> ijoj;  // pixel J
    ListCols<int, kNobStore, kListStore> idob;  // object code
    int nposfil = 0;                        // number of lists (parameter file)
    int nobmax = 0;                         // capacity of a list (parameter file)
    Vec1<std::string, kListStore> pcomment; // 60 characters
    int ireadsaoreg = 0;
    Vec1<int, kListStore> nsecpos;
    Vec1<int, kListStore> ilpos, iupos, jlpos, jupos;
    Vec1<int, kListStore> isecpos1, jsecpos1, isecpos2, jsecpos2;
    Vec1<int, kListStore> nedgepos;
};
extern objcat_t objcat;

// The line of a list at its capacity `nobmax` that is asked to take more.
std::string list_full_line();

}  // namespace xov

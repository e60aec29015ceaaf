// The picture directory `dir`, mirrored in xovdir.dat.
#pragma once

namespace xov {

inline constexpr int kMaxDirEntries = 250;

struct dir_t {
    int nof = 0;  // number of entries, 0 to 250
};
extern dir_t dir;

}  // namespace xov

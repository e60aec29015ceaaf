// Macros of the bad-pixel mask command "crbp" from a region file saved in
// SAOimage ("saoc": box entries, "saop": pairs of point entries): excluded
// (red) regions go to saocrbp2.macro, the others (yellow) to saocrbp1.macro.
#pragma once

namespace xov {

enum : int { kSaoBoxEntries = 0, kSaoPointPairs = 1 };

// f: the frame whose picture size the macros carry (0 or less: the size is
// asked); iorient: the picture orientation for the region offsets; mode:
// kSaoBoxEntries or kSaoPointPairs; kf: the frame count (the mask frame is
// one of the user frames 1..kf-1).  Always done.
bool saocrbp(int f, int iorient, int mode, int kf);

}  // namespace xov

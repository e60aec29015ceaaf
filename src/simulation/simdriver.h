// The simulation commands: a simulated CCD picture in frame 1 with its
// object list ("makd", "gend", "gcld", "gcbd", "mcbd"), or the object list
// alone ("makl", "genl", "gcll", "gcbl", "mcbl").
//
// Mode codes: 1 objects from a .sim file or typed, 2 stars and field
// galaxies from count laws, 3 a cluster from a .cls file, 4 count-law field
// and a cluster, 5 objects as 1 and a cluster; positive codes build the
// picture, negative ones only the list.
#pragma once

#include "common/store.h"

namespace xov {

// The work picture's side: pictures of at most kSimSide x kSimSide pixels.
inline constexpr int kSimSide = 2048;

// Runs one simulation command: nfr the command's frame argument (its size
// entries give the default picture size; frame 1's when it names no user
// frame), ips the mode code, p the picture store.  Only frame 1 receives a
// picture; every other frame keeps its contents.  An end of input at any
// question ends the command with nothing written.  Always done.
bool gendri(int nfr, int ips, const Pics& p);

// Where the time of the last simulation command went, in milliseconds:
// its steps (the objects with their values, the sky, the stars, the
// galaxies, the cosmic rays, the rounding into frame 1 and the list file)
// and the whole command; `blocks` is the part of all of them spent in the
// routines that draw, generate and place (random draws, redshifts,
// templates, placing, sky, rounding).  The rest is the driver's own work.
struct SimTimes {
    double objects = 0, sky = 0, stars = 0, galaxies = 0, rays = 0, frame = 0, list = 0, total = 0;
    double blocks = 0;
};
const SimTimes& simtimes();

}  // namespace xov

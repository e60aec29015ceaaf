// Single-aperture photometry (phodri): every object of a position list
// through one circular aperture with a sky ring around it ("phot"), or one
// object at a typed or given position ("1pho", and "lpho" with its loop of
// new apertures and positions).  The display's "*" key and the pipeline's
// bleeding-column step call it in mode 1 with the position (and the
// pipeline with both diameters) given.
#pragma once

#include <array>
#include <string_view>

#include "common/photparm.h"
#include "common/store.h"
#include "common/textout.h"

namespace xov {

enum : int { kPhotList = 0, kPhotOne = 1, kPhotLoop = 2 };

// nfra: frame, I, J (modes 1 and 2), object diameter D, sky diameter S;
// a 0 is asked for ("phot": D and S in entries 4 and 5 as well).  Entries
// are set to 0 once used.  strf: the file name (mode 0; its first 18
// characters), strc: the comment (blank: asked).  Every object measured
// sets photdata's centre and S/N; modes 1 and 2 also its counts.  The
// aperture tables keep D, the inner sky diameter and S.  Always done.
bool phodri(std::array<int, 5>& nfra, std::string_view strf, std::string_view strc, int ikkkk, const Pics& p);

// The measurement of phodri (phot1_cmd.cpp gives the user's settings
// parm): the object aperture 1 of the tables in force with the sky of the
// ring between aperture 2 and the sky aperture (auphot, with the sky
// weights, sky method iskysec and print switch iprt of parm), blank pixels
// given the light of the object's profile.

// One object at (io, jo) of frame nfr, whose picture is ni x nj: its two
// lines, photdata's centre, S/N and counts.
void phot_measure_one(int nfr, int io, int jo, int ni, int nj, const Pics& p, const PhotParm& parm);

// Every object of list nfr (count entries), each line to the terminal and
// to file when it is open.  An object listed twice is measured once: the
// entry taken for another (find_twins over the list pixels) keeps its line
// and number, at its centre and with its sky, without counts, magnitude,
// S/N or shape.  The lines follow once the list is judged, each after the
// messages of its measurement.  photdata keeps the last object's centre
// and S/N.
void phot_measure_list(OutFile& file, int nfr, int count, int ni, int nj, const Pics& p, const PhotParm& parm);

}  // namespace xov

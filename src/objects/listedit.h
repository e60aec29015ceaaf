// Words of the " posf> " prompt that change which objects a list holds or
// where they sit: "trim" (ptrim), "edit" (pedit), "shif" and "shtr"
// (pfshift), "comb" (pfcombin), "rfps" (refinepos) and "merp" (merge_list,
// the command merobjd in listedit_cmd.cpp).
// A list number of 0 is asked; every handler is always done.
#pragma once

#include <string_view>

#include "common/store.h"
#include "objects/mergeobj.h"

namespace xov {

// "trim": objects outside the asked I and J limits removed, then
// optionally the corner moved to (1, 1).
bool ptrim(int nfp, const Pics& p);

// "edit": the line editor (add, mark, change, type, rearrange).
bool pedit(int nfp, const Pics& p);

// "shif" (ipar 0): every object moved by (idt, jdt) when the line gave a
// third argument (jdt not 0 or scdum not blank), else by the shift asked.
// "shtr" and the pipeline (ipar 1): by the rounded mean shift of the last
// match (`transf`), asking nothing; refused when that match failed.
bool pfshift(int nfp, int idt, int jdt, std::string_view scdum, int ipar, const Pics& p);

// "comb": list nfp1 receives the objects of list nfp2 that it lacks within
// the asked radius; as many as it has room for, in list nfp2's order, with
// a line saying how many were left out when not all fit.
bool pfcombin(int nfp1, int nfp2, const Pics& p);

// "rfps": every object moved to the brightest pixel within the asked
// number of layers around it (and once more within 3 x 3).
bool refinepos(int nfr, const Pics& p);

// "merp" with its settings: close objects of list nfr (a frame number)
// merged (mergeobj) with the merging m, the list first sorted by J.  The
// command, which asks the list and takes the user's settings:
// listedit_cmd.cpp.  Always done.
bool merge_list(int nfr, const MergeSetup& m, const Pics& p);

}  // namespace xov

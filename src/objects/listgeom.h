// Words of the " posf> " prompt that map every position of a list through
// a geometric transform: "scpf" (scalepf), "rot" (rotpof), "tfpo"
// (transpof), "miri" and "mirj" (mirrorpf), "tran" (transppf), "r90",
// "r90c" and "r180" (rot90pf).  Codes, count and order stay; nothing is
// re-sorted.  A list number of 0 is asked; every handler is always done.
#pragma once

#include "common/store.h"

namespace xov {

// Modes of mirrorpf and rot90pf.
enum : int { kMirrorI = 0, kMirrorJ = 1 };
enum : int { kTurn90 = 0, kTurn90Back = 1, kTurn180 = 2 };

// "scpf": I and J multiplied by the asked constant.
bool scalepf(int nfr, const Pics& p);

// "rot": rotation by the asked angle (degrees, counter-clockwise) about
// the asked centre ((0, 0): the picture's centre).
bool rotpof(int nfr, const Pics& p);

// "tfpo": list nfr1 mapped into the frame of list nfr2 (which receives
// it) by the shift, rotation and scale between two reference objects
// centred in both frames.
bool transpof(int nfr1, int nfr2, const Pics& p);

// "mirj" (kMirrorI): I flipped within the picture's width; "miri"
// (kMirrorJ): J flipped within its height.
bool mirrorpf(int nfr, int ipar, const Pics& p);

// "tran": I and J exchanged.
bool transppf(int nfr, const Pics& p);

// "r90" (kTurn90): (I, J) to (NJ + 1 - J, I); "r90c" (kTurn90Back):
// (I, J) to (J, NI + 1 - I), NI x NJ asked; "r180" (kTurn180): a half
// turn within the picture.
bool rot90pf(int nfr, int ipar, const Pics& p);

}  // namespace xov

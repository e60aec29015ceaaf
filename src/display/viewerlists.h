// Marks made in the outside viewers brought into the position lists: the
// hand marks of xovtemp<N>.COO ("e", "x", "clea" and the "posf" words
// "coo", "dcoo") and the point and box entries of ds9.reg ("coo", "dcoo"
// of the display level), with the list editors they use.
#pragma once

#include <span>

namespace xov {

// The frame question for a list (count nposfil + 1; end of input ends the
// command): true when nfr then names a list; false after end of input, or
// after "  +++ no position file on frame # >=" and nposfil + 1 for the one
// number past the lists that the question lets through.
bool viewer_list(int& nfr);

// The hand-mark file of list nfr: ipar 1 adds its marks, 0 deletes the
// objects at them, 2 clears the file.  A missing file rewrites the
// position overlay (ipar 1) or does nothing.  Always done.
bool makecoo(int nfr, int ipar);

// ds9.reg into list nfr: ipar 1 adds its point entries, 0 makes the list
// its excluded boxes.  A missing file rewrites the position overlay
// (ipar 1) or does nothing.  Always done.
bool makereg(int nfr, int ipar);

// Appends the marks (iitem, jjtem) to list nfr with code 1 and sorts the
// list by J (equal J keep their order).  A negative mark is refused with
// its warning; a mark the list has no room for is refused with the
// full-list message, and so are the marks after it.
void combinecc(int nfr, std::span<const int> iitem, std::span<const int> jjtem);

// Deletes from list nfr the first object within one pixel of each mark,
// reporting each one deleted.
void deletecc(int nfr, std::span<const int> iitem, std::span<const int> jjtem);

// List nfr becomes the given positions in the given order, every one with
// code 1; the objects deleted (those at no given position) and the objects
// added (positions at no object) are reported.  No positions: the list is
// kept, with a line.
void deletecc2(int nfr, std::span<const int> iitem, std::span<const int> jjtem);

}  // namespace xov

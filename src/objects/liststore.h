// The primitive operations on the two position lists of `objcat`:
// insertion in J order, the box search, exact lookup, deletion with
// compaction and the sort by J.  The display, the finder and the pipeline
// pass their values; nothing here asks.
#pragma once

#include <span>
#include <vector>

#include "common/store.h"

namespace xov {

// The I, J and code columns of list l (1..2), every entry the store holds.
std::span<int> list_i(int l);
std::span<int> list_j(int l);
std::span<int> list_code(int l);

// Whether list nfr (a list) can take `more` entries more; when not, the
// full-list message.
bool list_room(int nfr, int more);

// A number that names no list (outside 1..nposfil) is refused with
// "  *** OBJECT FILE NUMBER MUST BE <= " and nposfil (free form): true.
bool refuse_list(int nfr);

// Inserts (ii, ij) into list nfr behind every object whose J is not
// greater, with code 1; inn receives its number (unchanged when nothing
// was inserted: a list number above nposfil, or a full list, with its
// message).
void addobj(int ii, int ij, int& inn, int nfr);

// The number of the first of objects 1..nob whose I and J lie within idd
// of (ii, jj), edges included (the lowest number, not the nearest); 0 for
// none.
int locobj(int ii, int jj, int idd, int nob, std::span<const int> ijoi, std::span<const int> ijoj);

// The lowest number of an object at exactly (ix, iy), printed; 0 with its
// message when there is none.  True when found.
bool getobjnum(int ix, int iy, std::span<const int> ii, std::span<const int> jj, int nob, int& icen);

// Removes the objects numbered ndo from list nfr; the others close up in
// their order.  Numbers outside 1..nob and numbers given twice are
// ignored; a list number above nposfil changes nothing.
void delobj(std::span<const int> ndo, int nfr);

// Deletes the object in the 3 x 3 box around (ii, jj) of list nfr: idel 1
// and its position in (iir, jjr) when one was deleted, else idel 0.
void zapobj(int nfr, int ii, int jj, int& iir, int& jjr, int& idel);

// The position of object num of list nfr into (ii, jj); (0, 0) for a
// number outside the list.
void list_position(int nfr, int num, int& ii, int& jj);

// One number for the pixel (i, j), different for every pixel: the key of
// the places of a list's objects.
inline long long place_key(int i, int j) { return static_cast<long long>(i) * 4'294'967'296LL + static_cast<long long>(j); }

// Whether (i, j) lies on the picture of frame nfr.
bool on_picture(int nfr, int i, int j);
// The pixel of frame nfr at (i, j), 0 off its picture: list positions can
// lie anywhere, and nothing is read outside the frame.
int picture_value(int nfr, int i, int j, const Pics& p);

// Sorts entries 1..nob of the three columns by ascending J, equal J keeping
// their order.
void arranpos(int nob, std::span<int> ijoi, std::span<int> ijoj, std::span<int> idob);

// How many places the two lists of places (I, J) share, each entry of
// either list matched once: a place held twice in both counts twice.
int common_places(std::span<const int> i1, std::span<const int> j1, std::span<const int> i2, std::span<const int> j2);

// A copy of list nfr's entries (I, J and code), put back when a command
// that rebuilt the list must give its result up.
struct SavedList {
    std::vector<int> i, j, code;
    explicit SavedList(int nfr);
    int size() const { return static_cast<int>(i.size()); }
    void restore(int nfr) const;
};

}  // namespace xov

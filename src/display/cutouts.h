// Looking at single objects and spectra of a large frame: list objects
// marked for the display program ("lcob"), square cut-outs around list
// objects shown in SAOimage one after another ("dsob"), and the spectra of
// a multi-object slit file cut out and shown in the XOV_DS program
// ("dssp").
#pragma once

#include <string>

#include "common/axffile.h"
#include "common/store.h"

namespace xov {

// Widest and highest spectrum cut-out.
inline constexpr int kSpecCutCols = 200;
inline constexpr int kSpecCutRows = 1200;

// "lcob": writes the positions of objects of list f into its hand-mark file
// xovtemp<f>.COO (the old file cleared first): object iobj when above 0,
// else the numbers asked in mfo format.  Always done.
bool locaobj(int f, int iobj, int kf);

// "dsob": cuts a square around object iobj of list f (iobj above 0: that
// one object; else objects are asked until 0) into xovobj<k>.fits and shows
// it in SAOimage.  koldobj: the object of the last cut-out kept from
// before, deleted at the start; set to the object shown when one is shown
// by number or the questions end at an end of input.  Always done.
bool dispobj(int f, int iobj, int& koldobj, const Pics& p);

// The window of a spectrum cut-out of slit s (1-based) of frame f, shifted
// by xshift columns, the spectrum reaching halfl rows each way from the
// slit's centre plus the file's spectral shift: at most 200 columns and
// 1200 rows, taken from the middle.  False when the window holds no pixel
// of the picture.
bool spectrum_window(int f, const SlitList& s, int k, float xshift, float halfl, int& x1, int& x2, int& y1,
                     int& y2);

// Writes the spectrum window x1..x2 x y1..y2 of frame f as mospec<k>.fits
// (an existing file replaced) into name, the working header rebuilt as the
// cut-out's minimal header.  False after the message.
bool spectrum_cutout(int f, int k, int x1, int x2, int y1, int y2, const Pics& p, std::string& name);

// "dssp": spectra of the slits of an .axf file cut out of frame f and shown
// one by one in the XOV_DS program; each cut-out is deleted when the next
// is made and at the end, and the working header is as before.  Always
// done.
bool dispspec(int f, const Pics& p);

}  // namespace xov

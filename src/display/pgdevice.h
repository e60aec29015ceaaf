// The plot devices: the one layer through which every plot reaches the
// PGPLOT-compatible library, and the opening and closing of devices with
// the process-wide open flag (plotdev.ipinit).
//
// Device names follow PGPLOT's syntax, "name/type" or a bare "/type"; the
// type is matched without regard to case, an exact type first, else a
// unique abbreviation, and then translated into the library's own types:
// XWINDOW and XSERVE become "/xw", CPS "/ps" and VCPS "/vps"; PS, VPS and
// NULL are kept, and PNG, PDF, SVG and EPS are further hard copies.  The
// GIF, LaTeX, metafile and terminal types are refused.
//
// Hard-copy files are written by the library under names of their own
// beside the file; when a device is closed its file is checked (a whole
// file ends as its type ends) and renamed to the name in the device text
// (run.pc2/ps writes run.pc2), or pgplot.<extension> for a bare type.  A
// file that is not whole (a full disk) prints the checked writer's failure
// line and is removed: an older file of that name stays as it was.  When a
// plot takes its name, the files of that name a run that was killed left
// behind under such names of their own are removed.
//
// Two settings serve the tests:
//   XOV_CURSOR_SCRIPT  a file: screen devices open as "/null" and each
//                      cursor read takes its next line "x y key"; when the
//                      file runs out the read is an end of input.
//   XOV_PLOT_LOG       a file: one line is appended per drawing call.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace xov {

// ---- The four routines of the plot commands --------------------------

// Opens the device named by the first 18 characters of device (openpg) or
// the first 28 (openpg2); a word that runs past them (a plot file name and
// its device type built from a long title word, "abcdefghijkl.map/vcps")
// is taken whole.  "/sun" and "/xwin" while ipinit is 1 reuse the open
// window.  Returns 0 when the device is ready (ipinit 1), 1 when it could
// not be opened and 2 when the plot library could not be loaded (a line
// printed, ipinit unchanged): a command then ends, as no device of any
// name can open.
int openpg(std::string_view device, int& ipinit);
int openpg2(std::string_view device, int& ipinit);

// Ends the library, closing every open device (the kept window included),
// when ipinit is not 0; ipinit becomes 0.
void closepg(int& ipinit);

// The command "pend": closepg on plotdev.ipinit.  Always handled.
bool pgclose();

// True while a hard-copy device is open.
bool hardcopy_open();

// A hard copy still open where its plot should have ended it (a command
// abandoned at an end of input, a plot left on its device): closepg, so
// that its file is written whole under its name.  Nothing while no hard
// copy is open (a kept screen window stays).
void close_hardcopy(int& ipinit);

// True for the device texts kept open between plots: "/xwin" and "/sun"
// (the first 18 characters compared).
bool keptscreen(std::string_view dev);

// True for the devices that end a plot in a cursor menu: "/tek", "/sun"
// and "/xwin" (the first 18 characters compared).
bool cursordevice(std::string_view dev);

// ---- The adapter -------------------------------------------------------

// The library's device text for a device name, or an empty text when the
// name is refused.  Ignores XOV_CURSOR_SCRIPT.
std::string pgdevice_translate(std::string_view device);

// Starts the library on a device name (translated as above), loading the
// library first where it is not yet (pglib.h); false when the name is
// refused, the library cannot be loaded (a line printed) or cannot open it.
bool pgstart(std::string_view device);

// Ends the library (every open device) and checks and renames the
// hard-copy files.
void pgstop();

// Number of successful starts in this process.
int pgstart_count();

// Drawing, one call each of the library's routines of the same name.
void pgask(bool flag);
// The frame of a plot.  An axis whose window runs backwards (xmin > xmax
// or ymin > ymax) is numbered here, the way it runs, since the library
// numbers every axis in ascending order from its left or bottom end.
void pgenv(float xmin, float xmax, float ymin, float ymax, int just, int axis);
void pglab(std::string_view xlbl, std::string_view ylbl, std::string_view toplbl);
void pgsch(float size);
void pgsci(int ci);
void pgslw(int lw);
void pgpt1(float x, float y, int symbol);
void pgpt(std::span<const float> x, std::span<const float> y, int symbol);
void pgline(std::span<const float> x, std::span<const float> y);
void pgptxt(float x, float y, float angle, float fjust, std::string_view text);
void pgiden();
// Contours of the array a (idim x jdim, first index fastest) over the
// elements i1..i2, j1..j2 (1-based) at the levels c, element (i, j) drawn at
// x = tr[0] + tr[1] i + tr[2] j, y = tr[3] + tr[4] i + tr[5] j.  The log
// line holds every level.
void pgcons(std::span<const float> a, int idim, int jdim, int i1, int i2, int j1, int j2, std::span<const float> c,
            const std::array<float, 6>& tr);
// As pgcons, but no contour crosses a cell with a corner equal to blank
// (the log line names pgconb).
void pgconb(std::span<const float> a, int idim, int jdim, int i1, int i2, int j1, int j2, std::span<const float> c,
            const std::array<float, 6>& tr, float blank);
// Image of the array a (idim x jdim, first index fastest) over the
// elements i1..i2, j1..j2 (1-based): the value a1 in the first colour of
// the table set by pgctab, a2 in the last, linear between; element (i, j)
// drawn at x = tr[0] + tr[1] i + tr[2] j, y = tr[3] + tr[4] i + tr[5] j.
// The log line holds a1 and a2.
void pgimag(std::span<const float> a, int idim, int jdim, int i1, int i2, int j1, int j2, float a1, float a2,
            const std::array<float, 6>& tr);
// The colour table of images: colours r, g, b (0..1) at the locations l
// (0..1, increasing), with contrast and brightness.
void pgctab(std::span<const float> l, std::span<const float> r, std::span<const float> g, std::span<const float> b,
            float contra, float bright);
// The colour of index ci.
void pgqcr(int ci, float& cr, float& cg, float& cb);
void pgscr(int ci, float cr, float cg, float cb);
void pgshls(int ci, float ch, float cl, float cs);
void pgtext(float x, float y, std::string_view text);

// Reads the cursor: x, y in (start position) and out, ch the key.  False
// at an end of input: the device has no cursor, or the cursor script ran
// out.
bool pgcurse(float& x, float& y, char& ch);

// For tests: the cursor script is read again from its first line.
void pgcurse_rewind();

}  // namespace xov

// Showing a frame or a FITS picture on disk in an outside image viewer:
// the display program named by XOV_DS ("ds", "dsd", "dsl", "dds", "ddsl")
// or SAOimage / ds9 ("sao", "saod", "saol").  A frame goes to the viewer as
// the temporary file xovtemp<N>.fits (a copy of its source file while that
// still holds the frame), its position list as its region file; the limits
// come from the sky when none are typed, and the viewer is started in the
// background.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

// Show modes of dsdriver: a disk file, a frame, a frame whose source file
// is copied even when the frame was changed.
enum : int { kShowDisk = 0, kShowFrame = 1, kShowCopy = 2 };
// Viewer families of dsdriver.
enum : int { kViewerDs = 0, kViewerSao = 1 };

// Shows frame nfra[0] (or, in show mode 0 or when nfra[0] is 0 and dfname
// is a word, the disk file dfname.fits) with the limits nfra[1], nfra[2]
// (both 0: from the sky, or asked for a disk file).  iparlog 1 asks for a
// logarithmic scale.  Always done.
bool dsdriver(std::span<const int, 5> nfra, std::string_view dfname, int ipart, int iparlog, int idispar,
              const Pics& p);

// The option string of the XOV_DS program for the picture file `name` with
// the limits ilow, iup and colour table icolor: the switch dialect when the
// screen plot device is "/xwin", else the keyword dialect, for the
// orientation xovarm.iorient.  A logarithmic request in the switch dialect
// prints " ... no X-ds log display" and gives the linear string.
std::string dsstring(int ilow, int iup, int icolor, std::string_view name, int iparlog);

// The option string of SAOimage: a window of isize x jsize picture pixels
// (limited to 100..1000 by 100..700), scale, orientation, limits and
// `name`.  icolor is not used.
std::string saostring(int ilow, int iup, int icolor, std::string_view name, int iparlog, int isize, int jsize);

// The default display limits from sky and sigma: sky - 2.5 sig and
// sky + dsup sig, each truncated toward zero; prints the limits line
// unless show is false.
void dslimits(float sky, float sig, float dsup, int& ilow, int& iup, bool show = true);

// The shell command that runs `program` (as the user gave it) with the
// words of `options` as its arguments, each quoted for the shell.
std::string viewer_command(std::string_view program, std::string_view options);

// The value of XOV_DS without trailing blanks (empty when unset): the
// command that starts the display program, run as the user set it.
std::string xov_ds();

// True when the parameter `display` chooses SAOimage ("sao" or
// "saoimage"), whose temporary files keep the machine's byte order.
bool saoimage_display();

// Writes frame nfr as the temporary FITS file `name`: one header block for
// the picture with the working header's scale, then the pixels as 16-bit
// values, most significant byte first unless machine_order.  Values that
// do not fit 16 bits under that scale go into 32-bit values (or unscaled)
// with a note.  False after " *** error opening temp file for output ****".
bool dstempfile(int nfr, const std::string& name, const Pics& p, bool machine_order);

// Writes the ni x nj corner of a picture (rows of nu words, nv rows) as the
// FITS file `name` in the same way, with OBJECT objnam (36 characters):
// the cut-outs of single objects and spectra.  `cards` (80 characters
// each) go into the header before its END card.  False after the message.
bool dsfitsfile(const std::string& name, const std::int32_t* picture, int nu, int nv, int ni, int nj,
                std::string_view objnam, bool machine_order, std::span<const std::string> cards = {});

}  // namespace xov

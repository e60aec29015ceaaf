/*
 * Writes the display help as a fixed block of lines, each handed to a line sink without its line
 * end. The stream overload wraps its stream in such a sink, so both overloads give the same lines
 * in the same order and the text lives in one place.
 */
#include "display/helptv.h"

#include <string>

namespace xov {

// Each put call is one whole line, so a sink that pages the terminal or writes a file can count
// lines or add its own line ends without splitting text.
void helptv(const LineSink& put) {
    put("     --- SUNview DISPLAY MONITOR COMMAND: ---");
    put(" +++ image in xovtempN.fits, position file in xovtempN.coo, hand-marked file in xovtempN.COO");
    put("  ds F 2I  - display frame F ");
    put("  dssp F   - display individual spectrum from frame F");
    put("  dsob F N - display object N from frame F");
    put("  dsl F 2I - display frame F in log scale.");
    put("  dscmap F1 F2 - display color map F2 with intensity from F1 (not available here)");
    put("  dsut F - interactive ds utility commands (see subcommads).");
    put("  coo - combine .COO positions to current posfile");
    put("          or create .coo file from current posfile");
    put("  dcoo - delete .COO positions from current posfile");
    put("  e,x - short for coo 1 and dcoo 1.");
    put("  rdap/ma I -- read aperture/mag data from .phm file");
    put("  rdhf      -- read hdr.fix data plus .phm file");
    put("  CANVAS keybroad function: ");
    put("      center button: contrast");
    put("      left button: roam, or select canvas menu");
    put("      a/e : enter position for adding or deleting objects");
    put("          (\"a\" searches for nearby max pixel, \"e\" does not.");
    put("      A : display positions entered by \"a\" (.COO file)");
    put("      c : mark position from current posfile (.coo)");
    put("      s : write out obj number of obj pointed to by cursor");
    put("      t : Type pixel values around cursor");
    put("      Z : plot photometry aperture size from .phm file");
    put("      1,2,4,8 etc: zoom to indicated factor");
    put("      i : zoom in by factor of 2");
    put("      d : de-zoom ");
    put("      Z : display rdap (aperture) or rdma (mag) data on image");
    put("      h,j,k,l - move cursor by 1 pixel in one of the 4 direction");
    put("      y,n,b,u - same as above, but move in diagonal");
}

// The lambda holds the stream by reference, which is fine because helptv calls it only before
// returning; each line gets a '\n' here, not in the text above.
void helptv(std::ostream& os) {
    helptv([&os](std::string_view line) { os << line << '\n'; });
}

}  // namespace xov

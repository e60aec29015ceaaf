// The viewer-display help: its lines, to a line sink and to a stream.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "display/helptv.h"

namespace {

// The block line by line; lines 2, 19, 20 and 29 are made of their parts.
std::vector<std::string> expected() {
    // Holds the double-quote character, so the lines that show a quoted key can be spliced
    // together without escapes inside each literal.
    const std::string q = "\"";
    // Thirty entries, in the order helptv must produce them; both tests compare against this one
    // list, so a change to the help text is made here once.
    return {
        "     --- SUNview DISPLAY MONITOR COMMAND: ---",
        std::string(" +++ image in xovtempN.fits, position file in xovtempN.coo") + ", hand-marked file in xovtempN.COO",
        "  ds F 2I  - display frame F ",
        "  dssp F   - display individual spectrum from frame F",
        "  dsob F N - display object N from frame F",
        "  dsl F 2I - display frame F in log scale.",
        "  dscmap F1 F2 - display color map F2 with intensity from F1 (not available here)",
        "  dsut F - interactive ds utility commands (see subcommads).",
        "  coo - combine .COO positions to current posfile",
        "          or create .coo file from current posfile",
        "  dcoo - delete .COO positions from current posfile",
        "  e,x - short for coo 1 and dcoo 1.",
        "  rdap/ma I -- read aperture/mag data from .phm file",
        "  rdhf      -- read hdr.fix data plus .phm file",
        "  CANVAS keybroad function: ",
        "      center button: contrast",
        "      left button: roam, or select canvas menu",
        "      a/e : enter position for adding or deleting objects",
        "          (" + q + "a" + q + " searches for nearby max pixel, " + q + "e" + q + " does not.",
        "      A : display positions entered by " + q + "a" + q + " (.COO file)",
        "      c : mark position from current posfile (.coo)",
        "      s : write out obj number of obj pointed to by cursor",
        "      t : Type pixel values around cursor",
        "      Z : plot photometry aperture size from .phm file",
        "      1,2,4,8 etc: zoom to indicated factor",
        "      i : zoom in by factor of 2",
        "      d : de-zoom ",
        "      Z : display rdap (aperture) or rdma (mag) data on image",
        std::string("      h,j,k,l - move cursor by 1 pixel in one of the 4") + " direction",
        "      y,n,b,u - same as above, but move in diagonal",
    };
}

// Checks the sink form: the whole sequence of lines handed to the sink must equal expected() in
// count and in order.
TEST(Helptv, WritesTheThirtyLinesInOrder) {
    std::vector<std::string> got;
    // Each view is copied into a std::string at once, so the stored text does not depend on the
    // storage the view points into after the call.
    xov::helptv([&got](std::string_view line) { got.emplace_back(line); });
    EXPECT_EQ(got, expected());
}

// Checks the stream form: the text must be each line followed by a newline, the last one included,
// with nothing between or after.
TEST(Helptv, StreamReceivesTheSameLinesWithLineEnds) {
    std::ostringstream os;
    xov::helptv(os);
    std::string want;
    for (const auto& l : expected()) want += l + "\n";
    EXPECT_EQ(os.str(), want);
}

}  // namespace

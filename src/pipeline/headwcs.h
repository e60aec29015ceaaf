// Replacement world coordinates for a chip from a text file of header
// cards in the working directory: a quick header per filter
// (<pointing><letter>_<chip>_qk.head) or a full one per chip of the
// pointing (<pointing>_<chip>.head).
#pragma once

#include <string>
#include <string_view>

namespace xov {

// The two candidate names for an image or chip name and a chip text: the
// quick one (empty when the name has no underscore after its first
// character) and the full one.
struct HeadNames {
    std::string quick;
    std::string full;
};
HeadNames headnames(std::string_view name, std::string_view chip);

// Looks for the quick, then the full header of `name` and chip text `chip`
// and reads the first found into frame nfr's world coordinates; without
// one the frame keeps those of its own header.
void chkwcshead(int nfr, std::string_view name, std::string_view chip);

// Reads the CRPIX, CRVAL and CD cards of the header file `file` into frame
// nfr's world coordinates; a CRPIX1 card sets iwcs.  A value that does not
// read stops the reading (earlier cards kept).
void readheadwcs(int nfr, std::string_view file);

}  // namespace xov

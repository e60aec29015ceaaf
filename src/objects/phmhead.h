// The header of a photometry file (.phm): the reference line, the sky line
// with the aperture series and picture size, the "Ref" lines and the "#"
// lines.  Read here, below both the list reader of photometry files
// ("rpau") and the photometry readers that take the object blocks.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xov {

struct PhmHead {
    std::string comment;     // columns 1..60 of the first line
    std::vector<int> refs;   // the reference line's leading numbers above 0, then those of the "Ref" lines
    int nref = 0;            // how many of them the reference line gave
    int first = 0, last = 0, step = 0;  // aperture series (step 0 replaced by ideld)
    int ni = 0, nj = 0;      // picture size
    int nap = 0, nline = 0;  // apertures and lines per growth curve
    std::optional<std::string> object_line;  // the first line after the header, when there is one
};

// Reads the header from the start of the file: the reference line, the sky
// line (a step of 0 or blank takes ideld, the setting, with `step_message`
// printed), the "Ref" lines and up to five "#" lines.  False when the sky
// line does not read, no step is had or the file ends among the "Ref"
// lines.  (With the user's ideld: the overload of phmhead_cmd.)
bool read_phm_head(std::istream& in, PhmHead& h, std::string_view step_message, int ideld);

// The line printed after the sky line: " 1st aper ", first, "; last aper ",
// last, ", deld:", step, "; max aperture number:", apertures, " #line:" and
// the growth-curve lines.
std::string phm_aper_line(const PhmHead& h);

}  // namespace xov

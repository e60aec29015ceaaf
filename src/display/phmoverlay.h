// The results of a photometry run drawn over the picture in the outside
// viewer: the display reader of photometry files (readrad), the overlay
// files of "rdap", "rdma" and "rdhf" (readaper) and the shapes of a
// header-fix file (whdrfix), with the pieces the aperture comparison and
// the header-fix commands share.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "photometry/phmread.h"

namespace xov {

// The layouts readrad reads: the aperture layout ("rdap", "rdhf", "cpap",
// "ppc2") and the magnitude layout ("rdma": positions and magnitudes).
enum : int { kRadMagnitudes = 0, kRadApertures = 1 };

// What readrad gives besides the objects: the reference stars of the
// header (object numbers).
struct RadRefs {
    std::vector<int> iref;
    int nref() const { return static_cast<int>(iref.size()); }
};

// Reads the open photometry file: the header (with the aperture line and,
// for the magnitude layout, " 1 mag difference = 4 pixels" first), then at
// most nmax objects into out: positions (x from columns 6-12, y from
// 13-19), magnitude, error, C2, class and aperture radius (the magnitude
// layout: positions and magnitudes).  The aperture step when the file
// gives none is the parameter ideld; the isolation aperture number is taken
// where the writer put it, so icflag is not needed.  A block that does not
// read ends the list before it; a header that does not read leaves it empty.
void readrad(std::istream& in, PhmLoaded& out, RadRefs& refs, int ipar, int nmax, int icflag);

// "." and the section number for a file name formed for frame nfr when it
// holds a section of a sectioned picture; empty otherwise.
std::string section_suffix(int nfr);

// A name answered at a prompt, without leading and trailing blanks.
std::string answer_text(std::string_view s);

// The display platform of the parameter display.
enum class Platform { ds, sao, ds9, other };
Platform platform();

// Region-file pieces in SAOimage syntax: positions in 6 columns without
// decimals, sizes in 6 columns with 1 decimal.
std::string sao_circle(float x, float y, float r);
std::string sao_box(float x, float y, float w, float h);
// A text label: lead ('-' or ' '), "TEXT(", i and j (5 columns), ", 4,"
// and the object number in 4 columns between double quotes, ")".
std::string sao_label(char lead, int i, int j, int k);

// The header-fix lines of a file: its first line passed over, then up to
// 100 lines.  Each line is kept whole: an entry of "ppc2" runs to 28
// columns.
std::vector<std::string> read_fix_lines(std::istream& in);

// The form of header-fix lines: old when any line has exactly four words.
enum : int { kFixCurrent = 1, kFixOld = 0 };
int fix_form(const std::vector<std::string>& lines);

// One header-fix line read by its form: object number, class and
// aperture number (0 when the line gives none).
struct FixEntry {
    int obj = 0, cls = 0, ap = 0;
};
FixEntry fix_entry(std::string_view line, int ifor);

// Draws one set of shapes per header-fix line into the region file f, at
// the objects of the position list of frame nfr shifted by delx, dely,
// with the terminal line of each.  Object numbers outside the list are
// passed over.
void whdrfix(std::ostream& f, int nfr, const std::vector<std::string>& fixstr, int ifor, float delx, float dely, int ideld);

// "rdap" (ipart 1), "rdma" (0) and "rdhf" (-1): the photometry file named
// by comstr (blank: asked) into the list of frame nfr and the overlay for
// the viewer of the parameter display.  Always done.
bool readaper(int nfr, std::string_view comstr, int ipart);

}  // namespace xov

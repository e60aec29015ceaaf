// Photometry files (.phm): the records a photometry run fills, the five
// layouts written from them, and the file's name.
//
// The xovh layout ("xovh", "apph", "appg", the pipeline) and the psph
// layout ("psph") carry a reference line, a sky line, reference detail
// lines, the section and position lines and three or four lines per object;
// the older auph and aucp layouts ("auph", "aucp") the reference and sky
// lines and three lines per object; the phot layout ("phot") one line per
// object and no header.
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/textout.h"
#include "photometry/linemarks.h"

namespace xov {

// A PSF sector: its place (column m, row l), its FWHM and its reference
// stars in the order chosen.
struct PhmSector {
    int m = 0, l = 0;
    float fwhm = 0.0f;
    std::vector<int> refs;
};

// What a run writes before its objects.
struct PhmHeader {
    std::string comment;             // the run's comment ("c": the list's own)
    std::string listcomment;         // the list's comment, for "c"
    std::string date;                // 24 characters
    std::vector<int> refs;           // reference stars in the order shown (and continued)
    std::vector<PhmSector> sectors;  // with npsfsec > 1, rows outer, columns inner
    int npsfsec = 0;
    std::array<float, 3> clsc{};     // C2 limits clsc(1..3)
    int iap2 = 0, first = 0, last = 0, step = 0, nap = 0;  // sky diameter and aperture series
    int ni = 0, nj = 0;              // picture size
    int ise = 0, iexap = 0;          // error and extrapolation aperture numbers
    float fwhm = 0.0f;
    int nsecpos = 0, isecpos1 = 0, jsecpos1 = 0, isecpos2 = 0, jsecpos2 = 0, nedgepos = 0;
    int ilpos = 0, jlpos = 0, iupos = 0, jupos = 0;  // list limits
    int wi1 = 0, wj1 = 0, wi2 = 0, wj2 = 0;           // the same in whole-mosaic co-ordinates
};

// One measured object.
struct PhmObject {
    int num = 0;                     // number in the list
    float x = 0.0f, y = 0.0f;        // fractional centre
    float magids = 99.0f;            // magnitude in the isolation aperture
    float exmag = 99.0f;             // extrapolated magnitude
    float snids = 0.0f, snerr = 0.0f;  // S/N of the isolation and error apertures
    float peak = 0.0f;
    int nnei = 0;                    // neighbours
    float ell = 0.0f, ang = 0.0f;    // moment-fit shape (auph)
    float radius = 0.0f;             // moment-fit radius (aucp)
    float sky = 0.0f, sig = 0.0f;
    float delmag = 99.0f;
    int iclp = 0, icls = 0;          // peak and growth-curve classes
    float c2 = 0.0f;
    int ids = 0;                     // isolation aperture number
    int ii = 0, jj = 0, idob = 0;    // list position and code
    std::vector<float> mags;         // apertures 1..nap
    float bgdiam = 0.0f;             // bright-galaxy aperture diameter (0: none)
    int bgap = 0;                    // that aperture's number
    float sinc = 0.0f;               // sinc-shift flag (psph)
    float rz = 0.0f, sz = 0.0f, rsq = 0.0f;  // leading reals of the auph third line
    float counts = 0.0f;             // net counts (phot)
    // The marks its object line ends in, after the layout's last column
    // (linemarks.h): its apertures held pixels without a value (blank or
    // masked), whose light was taken from its own profile; a listed
    // neighbour too close to part from it; its centring failed.
    bool blank = false;
    bool blend = false;
    bool nocentre = false;
    LineMarks marks() const { return {blank, blend, nocentre}; }
};

// The file name: name up to its last non-blank, ".phm", and "." with the
// section digit when nsct is above 0; never cut.
std::string phmname(std::string_view name, int nsct);

// Opens the file (an existing one moved aside).  0 open, 1 not.
int phmopen(OutFile& out, std::string_view name, int nsct);

// Before a run over nob objects whose .phm file gives the object numbers
// `width` columns (0: none): where the list holds numbers too wide for
// them, the lines that say which numbers the file loses (they are written
// there as asterisks) and how the objects are still told apart.
void phm_number_warning(int nob, int width);

// The writers.  icflag (xovh): magnitudes of the growth line with 4
// decimals when not 0.
void write_xovh(std::ostream& out, const PhmHeader& h, std::span<const PhmObject> objs, int icflag);
void write_psph(std::ostream& out, const PhmHeader& h, std::span<const PhmObject> objs);
void write_auph(std::ostream& out, const PhmHeader& h, std::span<const PhmObject> objs);
void write_aucp(std::ostream& out, const PhmHeader& h, std::span<const PhmObject> objs);
// One line of the phot layout (no line end).
std::string phot_line(const PhmObject& o);

}  // namespace xov

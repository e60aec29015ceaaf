// Morphology of the objects of a photometry file ("morp"): the loader that
// puts a .phm file into a position list (also used by "skma"), the
// CAS-style measure of one stamp, and the command that cuts a stamp and a
// circular mask around every bright, unsaturated object away from the
// picture's edges and writes the .mph file.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/photparm.h"
#include "common/store.h"
#include "numeric/regionsky.h"
#include "photometry/phmread.h"

namespace xov {

// What the measure gives for one object.
struct Morphology {
    double cntr = -99.0;  // concentration 5 log10(r80 / r20)
    double asym = -99.0;  // rotational asymmetry
    double area = 0.0;    // pixels at or above the noise threshold
    double cts = 0.0;     // net counts
    double sbr = 99.0;    // surface brightness -2.5 log10(cts / area)
};

// The no-value of concentration and asymmetry.
inline constexpr double kNoMorph = -99.0;

// The CAS-style measure of a stamp pix (nx x ny values, row after row) in
// the mask rmask (1.0 inside the object), about (x0, y0) (0-based stamp
// co-ordinates), with the sky rsky and its sigma rskyrms:
//  - the net value N = pix - rsky of a pixel counts as 0 when
//    |N| < rnsigma * rskyrms;
//  - counts = sum of N over the mask;
//  - area = the mask pixels with N >= rnsigma * rskyrms;
//  - surface brightness = -2.5 log10(counts / area), 99 when that ratio is
//    not positive;
//  - concentration = 5 log10(r80 / r20), where r20 and r80 hold 20 % and
//    80 % of the counts: the mask pixels are taken in order of the distance
//    of their centres from (x0, y0), pixels at one distance together, and
//    the radius is interpolated linearly between the cumulative sums at
//    neighbouring distances (from 0 counts at radius 0);
//  - asymmetry = sum |N - N180| / (2 sum |N|) over the mask pixels whose
//    point reflection through (x0, y0) (to the nearest pixel) lies in the
//    stamp, N180 the net value at the reflection;
//  - with no positive counts, or r20 = 0, concentration and asymmetry are
//    -99 (so is the asymmetry when its sums are empty).
Morphology morphology(std::span<const double> pix, std::span<const double> rmask, int nx, int ny, double x0, double y0,
                      double rsky, double rskyrms, double rnsigma);

// Asks for a photometry file until one opens, reads it with `read` (which
// fills objs) and puts the objects into the list of frame nfr (count and
// positions ii, jj).  filroot receives the name up to its first ".".
// given: a name typed with the command, tried before the question is
// asked (a name that does not open is forgotten); opened, when given,
// receives the name of the file read.  Returns 0 when loaded, 1 at an end
// of input.
int load_phm(int nfr, PhmLoaded& objs, std::string& filroot, const std::function<void(std::istream&)>& read,
             std::string_view given = {}, std::string* opened = nullptr);

// The list of frame nfr becomes the objects read (count and positions),
// as many as the list store holds.
void phm_to_list(int nfr, PhmLoaded& objs);

// Asks for a photometry file and loads at most nmax of its objects into
// the list of frame nfr (count and positions) and into objs (readrad2,
// with the user's icflag; morphology_cmd.cpp).
// comstr receives the file's 60-character comment, filroot the name up to
// its first ".".  Returns 0 when loaded, 1 at an end of input.
int mordaper(int nfr, PhmLoaded& objs, int nmax, std::string& comstr, std::string& filroot);

// The file name mordaper opens for the name typed: as typed when it ends
// in ".phm", ".phm" and a section digit, or a backup suffix (".B", ".BB"
// ...); else with ".phm" and, for a section (nsct > 0), "." and its digit.
std::string phm_input_name(std::string_view typed, int nsct);

// The default comment of the .mph file made from the photometry file's
// comment c: the text before the date of the writers, "(.phm file: ", the
// month and day, the year and ") ".  A comment without ":" at position 15
// or later is offered as it is.
std::string mph_default_comment(std::string_view c);

// The objects a list can take: the capacity of the list store.
int list_capacity();

// The back-up sky of frame nfr: ring skies (the sky aperture of the
// tables in force, the weights mix) at three places of the frame, their
// median and a third of the sum of their sigmas.  Printed only.
void morph_backup_sky(int nfr, const Pics& p, SkyMix mix);

// The measurement of "morp" over the objects objs of list nfr (the list
// holds their positions), into res (one per object): an object with an
// S/N at least the limit (the settings' cplx when above 1.001, else 25),
// of class 3 or less and its circle of radius rad inside the picture is
// cut out in a stamp (3 rad wide, at least 51 pixels, within the picture)
// with its circular mask, its line printed, and measured (morphology(),
// with rnsigma); one not measured keeps no values (surface brightness
// -99).  Object -ipgdate is left out; object ipgdate (2 or more) is not
// measured: its stamp goes to frame 1 and its mask to frame 2, for a look,
// and false is returned (the rest is not measured).
bool morph_measure(int nfr, const PhmLoaded& objs, float rnsigma, std::vector<Morphology>& res, const Pics& p, const PhotParm& parm);

// The .mph file of list nfr: the comment with the date, the section and
// list limits, a line per object with its class, radius and results.
void write_mph(std::ostream& f, int nfr, const std::string& comment, const PhmLoaded& objs, const std::vector<Morphology>& res);

// "morp" (morphology_cmd.cpp): the list of frame nfr (0: asked) from a
// photometry file, measured and written to a .mph file.  Always done.
bool morphdri(int nfr, const Pics& p);

}  // namespace xov

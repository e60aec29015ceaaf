// Reading photometry files (.phm) back: the object blocks that follow the
// header (objects/phmhead.h) and that the morphology, star-mask and
// galaxy-fitting readers share, and the reader of the morphology and
// star-mask commands (readrad2).
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "objects/phmhead.h"

namespace xov {

// What the readers take of each object: object n (from 1) at [n - 1].
struct PhmLoaded {
    std::string comment;
    int nob = 0;
    std::vector<int> ii, jj, ids, icl;  // ii, jj: the position to the nearest pixel
    std::vector<float> ri, rj;          // the position as read (to one decimal)
    std::vector<float> rad, rmag, err, sky, zsig;
    std::vector<float> c2;              // with PhmReadRule::c2 only
    std::vector<char> blank;            // 1: the object line carries the blank-pixel mark
};

// What differs between the readers of the object blocks: the column
// windows, the fields taken and what a block that does not read does.
struct PhmReadRule {
    int xlast = 11, ylast = 18;    // x from column 6, y from column 13, to these columns
    bool positions_only = false;   // of the object line x, y and the magnitude alone
    bool c2 = false;               // C2 from columns 104-109
    bool sky = true;               // sky and sigma from columns 77-94
    bool abort_on_damage = false;  // a block that does not read ends the list before it
    int bgfirst = 14;              // the bright-galaxy diameter from this column to 16
    bool bg_whole_half = false;    // its radius half the diameter in whole pixels
};

// Reads the object blocks that follow the header h, at most nmax, into
// out (its comment is left alone), with the messages for damaged lines.
// An object whose lines do not read keeps its number with position 0,
// magnitude 99, S/N, sky, class and radius 0.  The end of the file inside
// an object ends the list before it.  Each block is the object line, the
// growth line and one continuation line, two when the growth curve takes
// three lines or more (more than 20 apertures), as the writers lay them
// down.  With growth_mags the ten magnitudes of the growth line must read
// too (in the 8-column fields, or the 9-column fields of the psph layout).
// With rule.abort_on_damage a block that does not read prints
// " ** .phm file read error, reading aborted at line" with its number and
// ends the list before it.
void read_phm_objects(std::istream& in, const PhmHead& h, PhmLoaded& out, int nmax, bool growth_mags,
                      const PhmReadRule& rule = {});

// Reads the objects of an open photometry file, at most nmax, with the
// messages of the reader.  The isolation aperture number is taken where
// the writer put it: columns 117-118 of a growth line that reaches them
// (the psph layout), 107-108 otherwise.  ideld: the aperture step taken
// where the file's header gives none (the commands give the user's).
void readrad2(std::istream& in, PhmLoaded& out, int nmax, int ideld);

}  // namespace xov

// The fitter's log "fit.log" read into galfitres, and the result table
// (.mph) written from it.
#pragma once

#include <ostream>
#include <string_view>

namespace xov {

// Reads "fit.log" of the working directory into galfitres for its ngftot
// objects (nxovg): component 1 of every object starts as "fail"; each
// block of the log that names a fitted object gives that object's
// components (at most two), their uncertainties and the reduced
// chi-square.  A line beginning "Input" starts a block wherever it
// stands.  A missing log leaves every object failed; so does a block that
// ends without its reduced chi-square (cut short, ended by "---", or a
// chi-square that does not read), and the reading goes on with the next
// block.  An object whose block holds a value that does not read (a
// flagged value such as "*0.20*", or not the count of numbers its type
// has) is marked as not read back (component 1 "nrd ").  missing is the
// line printed when there is no log.
void rdgfitres(std::string_view missing = " *** open error: no fit.log file found ***");

// The objects of galfitres with a result read back (component 1 neither
// "fail" nor "nrd ").
int ngfitted();

// Parses a component's parameter line line1 and uncertainty line line2
// into component ity of the object at position k of nxovg, in the order
// of its type code.  Returns 0 when read, -1 when a line did not read
// fully or held more numbers than its type has (what was read before
// stays).
int rdgflog(std::string_view line1, std::string_view line2, int k, int ity);

// Caps the values of the object at position k for the table: the
// uncertainties of x, y, magnitude, axis ratio and position angle at 9.99,
// the radius uncertainty at 99.99, the radius at 999.99.
void gfitform(int k);

// Writes the result table to out: the title line (title, ":: ", the date
// and ":morp", 60 characters), the heading, and one or two lines per
// object ("failed", or "fit not read back", for an object without a
// result); ngftype is the number of model components of the run.
void gfresout(std::ostream& out, int ngftype, std::string_view title);

}  // namespace xov

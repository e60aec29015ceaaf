// The header store and the keyword tables: storing and restoring a frame's
// header, parsing its cards into the frame's keyword values, world
// coordinates and calibration, and the listings "fkey"/"lkey"/"pkey" and
// "head".
#pragma once

#include <istream>
#include <string>
#include <string_view>

namespace xov {

// Stores the working header (cards, block count, offset and scale) as
// frame nfr's header.  The caller has checked nfr.
void headtst(int nfr);

// Restores frame nfr's stored header into the working header.  The caller
// has checked nfr.
void stthead(int nfr);

// Parses frame nfr's stored header into its keyword tables (nfr is made
// usable first; end of input there abandons).  Always done.
bool getkeyval(int nfr, int kf);

// getkeyval for a frame the caller has already checked: no frame question.
void parsekeys(int nfr);

// The FILTER value of a header's cards (80 characters each, up to END),
// as the keyword parser reads it (the last FILTER card; at most 20
// characters), trailing blanks dropped; empty without one.
std::string headerfilter(std::string_view cards);

// "fkey", "lkey", "pkey": lists frame nfr's keyword tables.  Always done.
bool fitsvals(int nfr, int kf);

// "head": lists the header of frame nfr's file, or of the file `name`
// (typed with ".fits" or without it) when nfr is 0 and a name is given; a
// frame that holds no picture file asks for the name.  ifitshead selects
// the listing: 1 selected keywords, 2 the whole header with paging, other
// values the first five cards.  Always done.
bool headout(int nfr, std::string_view name, int ifitshead, int kf);

// Lists the header of a FITS file read from `in` in records of 2880
// characters, in the manner ifh selects (see headout).
void whead(std::istream& in, int ifh);

}  // namespace xov

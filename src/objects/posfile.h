// Position files (.pos): a list listed on the terminal ("t", "tp") and
// saved ("save"), the section lines every file carries, and lists read
// back from .pos files ("rpof"), from files of real positions ("rrpo") and
// from photometry files ("rpau").
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

// Modes of ptype and rpof.
enum : int { kPtypeList = 0, kPtypeJRange = 1, kPtypeSave = 2 };
enum : int { kRpofPos = 0, kRpofReal = 1, kRpofPhm = -1, kRpofRrpa = -2 };

// "t" (mode 0: objects js1..j2; all when js1 is 0, only js1 when j2 is 0),
// "tp" (1: objects with js1 <= J <= j2) and "save" (2: strf the file name,
// or with js1 not 0 the section number js1 and strf2 the name; the name
// and the comment are asked).  Always done.
bool ptype(int nfp, std::string_view strf, std::string_view strf2, int js1, int j2, int ipar, const Pics& p);

// "save" with the file name and the comment given (the pipeline): list
// nfp written to `name` (".pos" added, and the section digit), asking
// nothing.  Always done.
bool save_pos_given(int nfp, std::string_view name, std::string_view comment, const Pics& p);

// The section line and the limits line of list nfp; its section data are
// first refreshed from its frame's section when they differ.
void wtsecinfo(int nfp, std::ostream& out);

// The .pos file of list nfp written onto `out`: the header, the section
// lines and one line per object; warn prints a line for each object
// outside the frame.
void write_pos(std::ostream& out, int nfp, const Pics& p, bool warn);

// The finder's .pos file of list nfp: the header with the threshold th and
// the comment, the section lines, and one line per object with its code.
void write_pos_finder(std::ostream& out, int nfp, float th, std::string_view comment, const Pics& p);
// The connected-area finder's .pos file: the header with the levels the
// areas were found with, and one line per object whose code column holds
// the area's pixel count (written in the size column, with code 0).
void write_pos_cfin(std::ostream& out, int nfp, std::string_view comment, int seed, int limit, int minpix, const Pics& p);

// The text of a .pos file read into list nfr, whole or not at all; false
// (with the reader's message) when the list stays as it was.
bool read_pos_text(std::string text, int nfr);

// A list file read from `in` into list nfr, whole or not at all: mode
// kRpofPos a .pos file, kRpofReal a file of real positions, kRpofPhm a
// photometry file (whose sky line's step of 0 takes ideld).  False (with
// the reader's message) when the list stays as it was.  The commands
// "rpof", "rrpo", "rpau" and "rrpa": posfile_cmd.cpp.
bool read_list_stream(std::istream& in, int nfr, int ipar, int ideld);

}  // namespace xov

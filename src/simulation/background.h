// Background frame files (.tbk): the simulation's work picture of reals
// kept on disk, so that a field can later receive other clusters without
// being simulated again.
//
// The file has no header: record j (j = 1..nj) is row j of the picture,
// ni 4-byte IEEE reals in little-endian order on every machine.  Reader and
// writer must use the same ni and nj.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace xov {

// The file name of filenam: its text before the first blank among its
// first 15 characters (all 15 when none is blank), and ".tbk".
std::string tbkname(std::string_view filenam);

// ipar 0 writes rows 1..nj of the used part ni x nj of the picture x
// (declared nu x nv, first index I) to a new file; any other value reads
// them back.  A file that exists (writing), is missing or is not
// 4 ni nj bytes long (reading) prints "   ****ERROR IN OPENING BACKGROUND
// FILE ***" and nothing is written or read.  True when done.
bool iobackgr(std::string_view filenam, int ni, int nj, std::span<float> x, int nu, int nv, int ipar);

}  // namespace xov

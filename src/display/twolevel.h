// Two-level maps: a frame drawn as dots where its pixels lie in a band
// above the sky ("hard"), with the numbered objects of its position list
// ("nhar"), or those objects alone ("nplt").
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

// Modes of pghard.
enum : int { kMapDots = 0, kMapDotsObjects = 1, kMapObjects = 2 };

// The band of a level rmult (in sigmas; 0 counts as 2.5) above the sky
// rmode of sigma sig: a pixel is drawn when lo <= value <= hi.
struct HardBand {
    int lo = 0, hi = 0;
};
HardBand hardband(float rmode, float sig, float rmult);

// The first word of a title's first 12 characters: from its first
// non-blank up to a blank, ".", "-" or "+"; empty when there is none.
std::string hardmapword(std::string_view title);

// The plot file of a title: its first word + ".map", or "pgplot.map".
std::string hardmapname(std::string_view title);

// Draws every pixel of frame nfr's picture inside the band as a dot at
// x = J, y = I, one batch per row.
void hardmapdots(const Pics& p, int nfr, HardBand band);

// The same over the window I i1..i2, J j1..j2, cut to the picture.
void hardmapdots(const Pics& p, int nfr, HardBand band, int i1, int i2, int j1, int j2);

// "hard" (ipnum 0), "nhar" (1), "nplt" (2): nfr the command's integer
// arguments, str1 the title word, str2 the level word, ipgdate 1 for the
// identification line on hard copies.  Always handled.
bool pghard(std::array<int, 5> nfr, std::string_view str1, std::string_view str2, int ipnum, int ipgdate, const Pics& p);

}  // namespace xov

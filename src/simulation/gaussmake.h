// "make": a quick test picture of circular Gaussian stars at whole-pixel
// positions on a flat background, with the list file makelis.dat.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/store.h"

namespace xov {

inline constexpr int kMakeMaxObj = 20;

// One typed object: its pixel and its total intensity.
struct MakeObj {
    int i = 0, j = 0;
    float flux = 0.0f;
};

// The side of the star box for a FWHM: 8 FWHM truncated, made odd.
int makebox_side(float fwhm);

// The lines of makelis.dat.
std::vector<std::string> makelis_lines(float bk, float fwhm, std::span<const MakeObj> objs);

// Builds the picture in frame nfr over its size entries: every pixel
// (noise + 1) bk + roff rounded to the nearest integer, where a star's box
// (makebox_side(fwhm) wide, centred on its pixel, cut at the picture's
// edges) adds flux times the unit-volume Gaussian of sigma fwhm / 2; a
// later star's box replaces an earlier one's.  With noise the noise values
// are min(ni nj, 80,000) Gaussian deviates of sigma 1 / sqrt(max(bk, 1)),
// pixel (I, J) taking value ((J - 1) ni + I - 1) mod their count; without
// it they are 0.  The frame's directory index becomes 0 and its changed
// flag is set.  False (with a message) when the size does not fit the frame.
bool makepic(int nfr, float bk, float roff, float fwhm, std::span<const MakeObj> objs, bool noise, const Pics& p);

// "make" once the frame nfr and its size are settled: asks for the
// background and its rounding, the FWHM, the objects and the noise, writes
// makelis.dat (an existing one moved aside) and builds the picture.  An end
// of input at the questions up to the objects ends the command with the
// frame unchanged.  Always done.
bool make(int nfr, const Pics& p);

}  // namespace xov

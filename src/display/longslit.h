// Long-slit spectra: sky subtraction along the slit ("sksx", "sksy") and
// the extraction of an object's spectrum with its plot ("xspx", "xspy").
// ipar 0: the dispersion runs along I and the slit limits are J values;
// ipar 1: the dispersion runs along J, the slit limits are I values.
#pragma once

#include <vector>

#include "common/store.h"

namespace xov {

// Limits along the slit (object, first and second sky window) and along
// the dispersion.
struct SlitLimits {
    int iob1 = 0, iob2 = 0;
    int isk1 = 0, isk2 = 0, isk3 = 0, isk4 = 0;
    int isp1 = 0, isp2 = 0;
};

// Subtracts from every spectral pixel isp1..isp2 of frame nfr, along the
// slit from isk1 to isk4, the rounded mean of its two sky windows, printing
// one line per spectral pixel; sets the frame's changed flag.  The limits
// are taken to lie inside the picture.
void skysubtract(const Pics& p, int nfr, int ipar, const SlitLimits& s);

// The sky-subtracted spectrum of the object window: one value per spectral
// pixel isp1..isp2.
void extractspec(const Pics& p, int nfr, int ipar, const SlitLimits& s, std::vector<float>& spec);

// "sksx" (ipar 0), "sksy" (ipar 1).  Always handled.
bool spskysub(int nfr, int ipar, const Pics& p);

// "xspx" (ipar 0), "xspy" (ipar 1).  Always handled.
bool specext(int nfr, int ipar, const Pics& p);

}  // namespace xov

// The working FITS header `header`, the per-frame header store `headerst`,
// the per-frame keyword values `fitspar`, world coordinates `wcspar` and
// photometric calibration `photzp`.
#pragma once

#include <string>

#include "common/arrays.h"
#include "common/store.h"

namespace xov {

inline constexpr int kCardLen = 80;
inline constexpr int kCardsPerBlock = 36;
inline constexpr int kBlockLen = kCardLen * kCardsPerBlock;  // 2880
inline constexpr int kMaxBlocks = 20;
inline constexpr int kMaxCards = kMaxBlocks * kCardsPerBlock;  // 720

struct header_t {
    header_t();
    float bzero = 0.0f;
    float bscale = 0.0f;
    std::string headblk;  // 20 blocks of 2880 characters, seen as 720 cards
    int nhb = 0;          // blocks in use; 0 = no header
    // Card k (1..720) of the working header.
    std::string_view hdr(int k) const;
};
extern header_t header;

struct headerst_t {
    Vec1<float, kMaxFrames> bzest;
    Vec1<float, kMaxFrames> bscst;
    // The 20 blocks of frame f as one text; empty until a header is stored
    // (readers pad it to its full length of blanks).
    Vec1<std::string, kMaxFrames> headbst;
    Vec1<int, kMaxFrames> nhbst;            // stored blocks of frame f; 0 = no header
};
extern headerst_t headerst;

struct fitspar_t {
    fitspar_t();
    Vec1<std::string, kMaxFrames> obsdate;  // 20 characters
    Vec1<std::string, kMaxFrames> obstime;  // 20 characters
    Vec1<std::string, kMaxFrames> rastr;    // 20 characters
    Vec1<std::string, kMaxFrames> decstr;   // 20 characters
    Vec1<double, kMaxFrames> mjuldate;
    Vec1<float, kMaxFrames> exptime;
    Vec1<float, kMaxFrames> readnoise;
    Vec1<float, kMaxFrames> airmassobs;
    Vec1<float, kMaxFrames> pixscale;
    Vec1<float, kMaxFrames> ccdgn;
    Vec1<float, kMaxFrames> saturate;
    Vec1<int, kMaxFrames> ncombine;
    Vec1<int, kMaxFrames> nextendh;
    Vec1<float, kMaxFrames> epoch;
    Vec1<float, kMaxFrames> rlat;
    Vec1<float, kMaxFrames> rlong;
    Vec1<char, kMaxFrames> filter;
    Vec1<std::string, kMaxFrames> filtname;  // the whole FILTER value, 20 characters
};
extern fitspar_t fitspar;

// World coordinates per frame: a linear description around a reference pixel.
struct wcspar_t {
    Vec1<double, kMaxFrames> crpix1, crpix2;     // reference pixel
    Vec1<double, kMaxFrames> crval1, crval2;     // world coordinates of the reference pixel, degrees
    Vec1<float, kMaxFrames> cd1_1, cd1_2, cd2_1, cd2_2;  // CD matrix, degrees per pixel
    int iwcs = 0;                                // 1 when the last header read carried CRPIX1
    Vec1<float, kMaxFrames> ra11, dec11;         // pixel (1,1): right ascension (hours), declination (degrees)
};
extern wcspar_t wcspar;

// Photometric calibration per frame, from the header keywords PHOT_C,
// PHOT_X and PHOT_K.
struct photzp_t {
    Vec1<float, kMaxFrames> zeropt;    // zero point
    Vec1<float, kMaxFrames> clrterm;   // colour term
    Vec1<float, kMaxFrames> airmterm;  // airmass term
};
extern photzp_t photzp;

}  // namespace xov

// The neighbours of an object in its position list and the mask that
// keeps them out of its apertures: a disc around each neighbour sized by
// the light profile between the two, and for a bright neighbour also
// everything beyond a cut line, with a limit on the largest aperture.
// "mskf" writes one object's neighbours and their mask radii to a file.
#pragma once

#include <span>
#include <vector>

#include "common/photparm.h"
#include "common/store.h"
#include "photometry/neighmask.h"
#include "photometry/partialpix.h"

namespace xov {

inline constexpr int kMaxNeighbours = 500;

// The entries of a list in J order (equal J in list order): order[q] is an
// entry from 0, place[e] where entry e stands in that order.
struct JIndex {
    std::vector<int> order, place;
    JIndex(std::span<const int> ijoj, int nob);
};

// nng receives the numbers (from 1) of the list's objects other than
// object i, at (ii, jj), within irmax on both axes and with a squared
// distance up to irmaxsq: first walking back from i in J order, then
// forward, each walk ending at the first object more than irmax rows
// away.  At most 500, one warning line for each further one.
void nneigh(std::vector<int>& nng, int ii, int jj, std::span<const int> ijoi, std::span<const int> ijoj, const JIndex& idx, int i, int irmax,
            int irmaxsq);

// The blank samples x of the line mkline took from (i1, j1) towards
// (i2, j2) on f: each takes the bilinear value of its valued pixels, their
// weights renormalised; a sample with none stays blank (kBlankReal).
void valued_line_samples(const FrameView& f, int i1, int j1, int i2, int j2, std::span<float> x);

// The line y = a1 x + b1 through (x1, y1) and (x2, y2), and the
// perpendicular y = a2 x + b2 through the point at distance dl from the
// first towards the second.  Identical points print an error and leave b2
// as it was.
void dlines(float x1, float y1, float x2, float y2, float dl, float& a1, float& b1, float& a2, float& b2);

// The mask of the object at (ii, jj) against the neighbours nng (list
// numbers from 1 into ijoi, ijoj): cleared, then discs, bands and
// half-planes within the square of side 2 irmax + 1 around the object;
// maxids may be lowered (never below 5) by a bright neighbour.  iapmin:
// the first aperture diameter; ideld: the diameter step of the series
// (0: parm's ideld).  The discs widen by parm's icradd and stop imrobj
// short of the object; a neighbour brighter than rmaxids times the object
// limits the aperture (midsadd beyond the valley); iprt 1 prints each
// neighbour's line.  A neighbour in `parted` (list numbers) has
// had its light taken away from the pixels the object is measured on
// (neighbourlight.h): it keeps its disc, over the core whose light is not
// taken away exactly, but no cut line, which masked the object's own
// light as far as the line reached (half of every ring beside a bright
// neighbour, and the ring scaled up from the other half, bright side or
// faint).
void makemask(NeighbourMask& mask, std::span<const int> nng, std::span<const int> ijoi, std::span<const int> ijoj, int ii, int jj, float sky,
              int irmax, const FrameView& f, int& maxids, int iapmin, const PhotParm& parm, int ideld = 0, std::span<const int> parted = {});

// The mask radius of every neighbour (0 for one at the object's own
// pixel), with parm's icradd and imrobj.
void makemask2(std::span<const int> nng, std::span<const int> ijoi, std::span<const int> ijoj, int ii, int jj, float sky, const FrameView& f,
               const PhotParm& parm, std::vector<int>& iminr);

// "mskf": list nfr (0: asked), with the user's settings
// (neighbours_cmd.cpp).  Always done.
bool nmaskfile(int nfr, const Pics& p);

}  // namespace xov

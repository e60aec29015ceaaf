// Saturated stars of a position list: the several detections one
// saturated star gives are made into one object centred on the star's wings
// (satstar), the detections along a star's bleeding column into one object
// at its core (satcores), the saturated stars a finder passed over added
// at their cores (satpeaks), and the pipeline's saturated stars that a list
// lacks are added to it (addsatstars).
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "common/store.h"
#include "objects/centroidrules.h"

namespace xov {

// The saturated stars of frame nfr added to list nfr, for a finder that
// passes over saturated peaks: each connected area of pixels at or above
// level (joined through their four direct neighbours) gives one object of
// code 0 at each star's core, as satcores places it, unless the pixels
// flanking the core's row of the area stand less than 5 noises above the
// sky (a hit of a few pixels is no star).  The list is left sorted by J,
// with one line saying how many were added when any were.
void satpeaks(int nfr, const Pics& p, int level, float sky, float noise);

// The cores of the saturated stars of frame nfr, as satpeaks adds them:
// each connected area of pixels at or above level gives its stars' cores
// (I, J), a hit of a few pixels on the sky none.
std::vector<std::pair<int, int>> saturated_cores(int nfr, const Pics& p, int level, float sky, float noise);

// The level a fraction f of the way up to top, with the frame read as if
// its sky bkg stood at kRatioSky (numeric/skyratio.h): on a sky of
// kRatioSky the fraction f of top itself, and the same pixels and top
// shifted by a constant give the level shifted by it.  As a plain fraction
// of top, on a sky of 30,000 with top 46,500 stars 12,000 above the sky
// were taken as saturated.  A sky that is no number, or not below top,
// keeps the plain fraction.
float level_toward(float bkg, int top, float f);

// Saturated stars of list nfr on frame nfr.  Objects whose pixel exceeds
// 90 % of iadu are centred, gathered within +-10 pixels into one object of
// code 0 each, and the list is sorted by J.  iadu is then lowered to 90 %
// (truncated) and every object above it is placed at the mean position of
// the pixels between two contour levels: with ibflag 1 iadu and 70 % of
// it, otherwise 70 % of iadu and 9 % of the way from the sky bkg up to
// that.  Each fraction of iadu is read with the sky at kRatioSky
// (level_toward).  A mean off the saturated pixels (above the lowered
// iadu) joined to the object leaves it where it is.  The list is left
// sorted by J.  The centring follows the rules given.
void satstar(int nfr, const Pics& p, int& iadu, float bkg, int ibflag, const CentroidRules& centring);

// Saturated stars with their bleeding columns as one object each (the
// finder's step after the merging): the objects of list nfr that stand on a
// connected area of pixels at or above level are replaced, area by area, by
// one object of code 0 per star of the area, at the star's core: the rows
// where the area is widest (a star's plateau is wider than its column; two
// columns side by side, of one width over many rows, are not a star), or
// the area's middle row where no rows stand out.  An area is the pixels
// joined through their four direct neighbours, whichever object it is
// taken from.  An object within 2 pixels (along either axis) of a pixel
// at or above level counts as on the area of the nearest such pixel: the
// gathering and the wing centring can leave a star's object just off its
// pixels.  A single object on a plateau without a column (an area
// spanning no more rows than columns, give or take 2) keeps the place its
// wings gave it.  Objects farther from such pixels stay as they are; the
// list is left sorted by J, with one line saying how many objects became
// how many stars when any did.
void satcores(int nfr, const Pics& p, int level);

// Whether a star placed from elsewhere at (i, j) (a saturated star the
// pipeline found earlier, a catalogue star) is listed already among the
// first n objects of (ei, ej): an object within 3 pixels of it in I and J
// is that star, found on the pixels at its core.  Every step that adds
// such stars to a found list keeps to this rule, so that each star is
// listed once.
bool star_listed(int i, int j, int n, std::span<const int> ei, std::span<const int> ej);

// Adds to list nfr, with code 1, each saturated star of `stars` (I, J;
// the pipeline's saturated stars, numbered from 1 in the lines) inside the
// picture of frame nfr that is not listed yet (star_listed: the list as it
// stands, the stars added before it included, so that two entries for one
// star add it once); one line per star added, then the total.  The list
// stays sorted by J; a full list stops the additions with the list's full
// message.  No stars: nothing done, nothing printed.
void addsatstars(int nfr, std::span<const std::pair<int, int>> stars, const Pics& p);

}  // namespace xov

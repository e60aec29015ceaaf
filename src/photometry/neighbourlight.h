// The light of an object's listed neighbours, taken away from the pixels
// the object is measured on.  A neighbour's mask (neighbours.h) keeps its
// core out of the object's apertures, but its wings reach past the mask:
// a star 5 px from one four times fainter took most of the faint one's
// light into its growth curve (its disc, sized by the valley between the
// two, was a pixel wide), and a star beside a brighter one took in the
// brighter one's wing beyond its disc.  Each neighbour's own light is read
// off its far side, away from the object, where the object's light has
// fallen far below it: the median of its pixels at each distance from its
// centre, as far as that stands clearly above the sky's noise.  That
// profile, round about the neighbour, is taken away from a copy of the
// square around the object; the object's centre, growth curve and peak are
// measured on the copy, with the masks as they are.  Only the object's own
// light is left where the neighbours' light was: none of it is taken.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "photometry/neighmask.h"
#include "photometry/partialpix.h"

namespace xov {

// A neighbour's profile reaches at most this far from its centre, pixels.
inline constexpr int kLightReach = 40;

// One neighbour's light: its centre and the median light above the sky of
// its far side's pixels at distance r[s] (shell s: distances s - 0.5 to
// s + 0.5), falling outward, up to the last shell that stands clearly
// above the noise; beyond it none.
struct NeighbourProfile {
    float cx = 0.0f, cy = 0.0f;
    float half = 0.0f;  // the distance at which its light falls to half its centre's
    std::vector<float> r, light;
    bool empty() const { return light.empty(); }
    // The light at distance d from the centre.
    float at(float d) const;
};

// The centre of the light of the object listed at (i, j) above `sky`:
// its brightest pixel next to (i, j) and the peak of a round profile
// through it and its neighbours on each axis; top receives that pixel's
// light above the sky.  False where no pixel there stands above the sky.
bool peak_centre(const FrameView& f, int i, int j, float sky, float& cx, float& cy, float& top);

// The profile of the listed object at (in, jn) as its far side from
// (oi, oj) shows it on f, against the sky `sky` of noise zsig per pixel;
// `others` are the places of the other listed objects near it (the object
// among them): a pixel nearer one of them than the neighbour is theirs.
// Empty where the neighbour holds no light that stands above the noise
// (a peak of the sky's noise, a place off the picture).
NeighbourProfile neighbour_profile(const FrameView& f, int in, int jn, int oi, int oj, float sky, float zsig,
                                   std::span<const std::pair<int, int>> others);

// The profile of the listed object at (i, j) itself, from its pixels on
// every side (those less than 1.5 px farther from one of `others` than
// from it left out: a neighbour's wing reaches past the line halfway
// between them), as neighbour_profile.
NeighbourProfile own_profile(const FrameView& f, int i, int j, float sky, float zsig, std::span<const std::pair<int, int>> others);

// The centre (x, y) of an object on g moved to the centre of a round
// (Gaussian) profile fitted to its pixels within the centroid circle of
// diameter cdiam (at least 3 px in radius) that `mask` (addressed from
// pixel (oi, oj)) leaves, above `sky` (numeric/gausscentre.h); false (x, y
// as they were) where no masked pixel lies there or the fit fails or moves
// the centre more than half a pixel.  Beside a masked neighbour the first moment
// has nothing to weigh on the masked side, and a centroid of the pixels
// given the light opposite them stays where it starts.
bool fitted_centre(const FrameView& g, const NeighbourMask& mask, int oi, int oj, float sky, float cdiam, float& x, float& y);

// The picture an object at (ii, jj) is measured on.
struct CleanView {
    FrameView view;      // the frame itself, or the copy with the light taken away
    int di = 0, dj = 0;  // a place (i, j) of the picture is (i - di, j - dj) on view
    std::int32_t* pixels = nullptr;  // the copy's pixels (none: the frame itself)
    bool blend = false;  // a neighbour too close to part from the object
    std::vector<int> parted;  // the neighbours (list numbers) whose light was taken away
    // The pixels (offsets from the object's listed pixel) where their light
    // stood above the object's own: to be masked.
    std::vector<std::pair<int, int>> dominated;
    // And where it stood above a tenth of the object's own: left out of
    // the object's centre, which would lean toward the light that is left.
    std::vector<std::pair<int, int>> touched;
};

// The square of half side `half` around (ii, jj) (cut to the picture) with
// the light of the neighbours nng (list numbers from 1 into ijoi, ijoj)
// taken away; the frame itself when none of them holds light.  A
// neighbour whose centre lies within its own FWHM of the object's is not
// parted from it: its light is left, and the object is a blend.  Blank
// pixels stay blank.  The copy lives in this thread's buffer until the
// next call.
CleanView take_neighbour_light(const FrameView& f, std::span<const int> nng, std::span<const int> ijoi, std::span<const int> ijoj, int ii,
                               int jj, float sky, float zsig, int half);

}  // namespace xov

namespace xov {

// The object centred at (xc, yc) on g with the pixels its mask leaves out
// only for neighbours whose light was taken away (fill: the same count as
// mask there; the masks of other neighbours, such as a galaxy's knots,
// stand as they are) given their light where the point opposite them
// through the centre holds data (the masks addressed from pixel (oi, oj)): the value there, between the valued, unmasked pixels
// around it.  A star's light is the same on both sides of its centre, so
// a masked pixel takes the object's own light, where scaling its ring up
// gave it the ring's mean (in the first aperture the mean of the centre's
// light and the edge's: a star beside a masked neighbour came out brighter
// than its pixels with the neighbour's light in).  The pixels within
// `reach` of the centre are looked at; those whose opposite point holds no
// data stay masked, and their ring is scaled up as before.  gx, gy: the
// slopes of the light under the object (ringslope.h), by which a pixel's
// side stands higher or lower than the side opposite.
struct MirrorView {
    FrameView view;      // a copy of the square around the centre
    int di = 0, dj = 0;  // a place (i, j) of g is (i - di, j - dj) on view
    std::int32_t* pixels = nullptr;  // the copy's pixels (none: g itself)
    NeighbourMask mask;  // the mask without the pixels given their light
    int filled = 0;
};
const MirrorView& mirror_masked(const FrameView& g, const NeighbourMask& mask, const NeighbourMask& fill, int oi, int oj, float xc, float yc, int reach,
                                float gx = 0.0f, float gy = 0.0f);

}  // namespace xov

// Cross-correlation of two position lists: only the objects with a
// counterpart in the other list stay, entry k of each list the same star,
// the lists rewritten with the pairs.  Each pairing starts from two
// reference objects k1 and k2 (numbers from 1 in the user's order), one
// in each list, and a radius of recognition rr.  The commands "pcro",
// "rcro" and "icro", which ask for them: crosscorr_cmd.cpp.
#pragma once

#include "common/store.h"
#include "objects/centroidrules.h"

namespace xov {

// The values of the pairings that centre or thin: listing (the states of
// both lists after the thinning listed), the centroid diameter of the
// reference objects, the bell rung before the pairs of "rcro", and the
// centroid's rules.
struct CrossSetup {
    bool listing = false;
    float cdiam = 5.0f;
    int ibell = 0;
    CentroidRules centring{};
};

// The reference pair the lists themselves give: the object of list nfp1
// nearest the middle of its frame (of its objects' span when the frame
// holds no picture) and, of the objects of list nfp2 nearest that place,
// the one whose offset brings most of list 1's objects around it onto an
// object of list 2 (the nearest of equals).  0 0 when a list is empty.
void offered_refs(int nfp1, int nfp2, int& k1, int& k2);

// "pcro": integer positions paired by a city-block test after the shift
// between the references.
void pair_shifted(int nfp1, int nfp2, int k1, int k2, float rr);

// "icro": crowded groups thinned and integer positions paired after the
// shift between the references.
void pair_thinned(int nfp1, int nfp2, int k1, int k2, float rr, const CrossSetup& s, const Pics& p);

// "rcro": the references and every object centred, crowded groups
// thinned, the centroids paired after the shift between the references'
// centroids; the objects paired near their pixels take their rounded
// centroids.
void pair_centred(int nfp1, int nfp2, int k1, int k2, float rr, const CrossSetup& s, const Pics& p);

}  // namespace xov

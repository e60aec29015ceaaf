// Bright stars from the catalogue query service (Tycho-2 or USNO-B1.0 as
// VizieR serves them), fetched with wget.  The two hosts are settings:
// XOV_CATHOST (primary) and XOV_CATMIRROR, each "http://host[:port]".
#pragma once

#include <string>
#include <vector>

namespace xov {

// The primary host and the mirror: the environment's XOV_CATHOST and
// XOV_CATMIRROR, or CADC's and Strasbourg's VizieR when they are unset or
// empty.
std::string cathost();
std::string catmirror();

// Stars of a catalogue answer.
inline constexpr int kMaxCatStars = 1000;
struct CatStars {
    int nstars = 0;
    std::vector<double> sra, sdec;  // degrees
    std::vector<float> smag;
};

// Stars within `radius` arcminutes of (ra, dec) (degrees) whose magnitude
// lies between m1 and m2, at most 1000, in answer order; none when the
// search failed.
void querytycho(float ra, float dec, float radius, float m1, float m2, CatStars& st);
void queryusnob1(float ra, float dec, float radius, float m1, float m2, CatStars& st);

}  // namespace xov

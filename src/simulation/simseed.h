// The one seeding helper of the simulation's random draws.
//
// Every generating step of the simulation seeds the uniform and Gaussian
// generators afresh from the clock (clockseed: the seed of itimeseed without
// its clock line).
// The clock seed changes only once a second, so two steps seeded within
// the same second would restart one sequence: the x and y positions of
// genpos would come out equal and magnitudes, orientations and noise would
// follow the positions.  The helper therefore restarts the generators only
// when the clock seed differs from the seed of their last restart; within
// the same second they go on with their sequence.
#pragma once

namespace xov {

// Seeds the simulation's generators from the clock and returns the clock
// seed (the value the seed lines print).  After the call simidum() is
// either that seed (a restart at the next draw) or the generators' state
// (their sequence goes on).
int simseed();

// The state that every simulation draw passes to ran1 and gasdev.
int& simidum();

}  // namespace xov

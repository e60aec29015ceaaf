#include "simulation/simseed.h"

#include "numeric/randfront.h"

namespace xov {

namespace {

struct SimSeedState {
    int last = 1;   // seed of the last restart; clock seeds are negative, so 1 means none yet
    int idum = 0;   // the generators' state between draws
};
SimSeedState simst;

}  // namespace

int simseed() {
    const int seed = clockseed();
    if (seed != simst.last) {
        simst.last = seed;
        simst.idum = seed;  // negative: ran1 and gasdev start afresh at the next draw
    }
    return seed;
}

int& simidum() { return simst.idum; }

}  // namespace xov

// Front ends of the random-number generators: seeds from the clock and from
// the processor time, lists of deviates, and the "rand" command.
#pragma once

#include <array>
#include <span>

namespace xov {

// The clock reading itimeseed prints: year, month, day, difference from UTC
// in minutes, hour, minute, second, milliseconds.
using ClockValues = std::array<int, 8>;
// The local date and time now.
ClockValues clock_values();

// The seed for a second of the minute: -5 - 165.4 * second truncated toward
// zero (-5 for second 0 to -9763 for second 59).
int timeseed_of_second(int second);

// The second of the minute itimeseed seeds from.  Test aid: when the
// environment variable XOV_SEED_SECOND holds a whole number from 0 to 59,
// that number stands in for the clock's second, so that runs started at
// different times draw the same numbers; any other value is ignored.
int seed_second(int clock_second);

// Reads the clock, prints its eight values on one line (free form) and
// returns the seed of the current second (seed_second: XOV_SEED_SECOND may
// stand in for it; the printed line is always the clock's).  A negative
// seed: ran1 starts a fresh sequence.
int itimeseed();

// The same seed without the clock line: the seeds of the simulation's
// generators, which would otherwise print a line of clock values at every
// draw.
int clockseed();

// Seeds with itimeseed and fills rnum(1..nn) with ran1 deviates, printing
// for each one line (free form) with the deviate and the seed after the draw.
void rangenu(int nn, std::span<float> rnum);

// The seed rangeng takes for t seconds of processor time: with s the
// hundredths of a second within the current 100-second span,
// s = round(100 t) - 10000 * trunc(t / 100), the seed is 1 - 10000 s.
int rangeng_seed(float t);

// Fills rnum(1..nn) with gasdev deviates times sigma, seeded from the
// processor time used so far (rangeng_seed).
void rangeng(int nn, std::span<float> rnum, float sigma);

// "rand": asks how many numbers (at most 100) and prints them (rangenu).
// The question offers the count answered last in this run (0 at first); a
// blank answer takes it.  Always done.
bool randomcheck();

}  // namespace xov

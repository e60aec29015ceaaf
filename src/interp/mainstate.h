// State that the main program keeps from one command to the next and hands
// to the routines that use it: the frame count, the command history, the
// parsed command, the macro level and the clock readings.
#pragma once

#include <array>
#include <string>

#include "common/arrays.h"

namespace xov {

inline constexpr int kHistSlots = 41;  // 40 stored lines and the working line
inline constexpr int kLineLen = 80;    // a command line is read at 80 characters
// An argument's text is the word as typed, as long as the line holds it:
// cut at 60 characters, a picture name of 61 or more was looked for under
// a name that is none ("image ... does not exist").
inline constexpr int kArgTextLen = kLineLen;

// The command word and its five arguments, each read as text, integer and real.
struct Command {
    std::string mnd = "    ";           // first four characters of the first word
    std::array<std::string, 7> scom{};  // [1] the first word, [2..6] arguments 1..5 (kArgTextLen characters at most)
    std::array<int, 6> nfr{};           // [1..5] arguments read as integers (0 when not)
    std::array<float, 6> rn{};          // [1..5] arguments read as reals (0 when not)
    int ninput = 5;

    // Argument k (1..5) as text, integer, real.
    const std::string& T(int k) const { return scom.at(static_cast<std::size_t>(k + 1)); }
    int I(int k) const { return nfr.at(static_cast<std::size_t>(k)); }
    float R(int k) const { return rn.at(static_cast<std::size_t>(k)); }

    // Blanks every text and zeroes every number.
    void clear();
    // Clears the five arguments and keeps the word (the frame guard).
    void clear_args();
};

// The numbered history: slots 1..40 the stored lines, oldest first, slot 41
// the working line; kop is the slot of the next queued line (40 when none).
struct History {
    History();
    Vec1<std::string, kHistSlots> cstr;
    Vec1<int, kHistSlots> numc;
    int lcom = kHistSlots;
    int kop = kHistSlots - 1;
};

struct MainState {
    int kf = 0;        // frames in the store; 1..kf-1 user frames, kf the scratch frame
    History hist;
    Command cmd;
    int imacrun = 0;   // macro level
    int idevtty = 0;   // input unit to return to when the last macro level ends
    int itm2 = 0;      // clock minutes at start-up
    int its2 = 0;      // clock seconds at start-up
    int iisp = 0;      // number of the last object cut-out shown by the display level
    // Reader state kept between calls: the clock (minutes, seconds) when the
    // last line was accepted; -1 before the first.
    int lastmin = -1;
    int lastsec = -1;
};

}  // namespace xov

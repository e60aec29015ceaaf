/*
 * Finds one card of a frame's stored header and reads a number from it. stored_card steps through
 * the header in fixed-length cards, stops at END and keeps the last card with the key; value_word
 * takes the first word after the "= " in columns 9 and 10; stored_int and stored_double parse that
 * word.
 */
#include "common/storedcards.h"

#include <algorithm>

#include "common/header.h"
#include "common/textfield.h"
#include "common/textread.h"

namespace xov {

namespace {

// The value of a card: its first word from column 11 on, ended by a blank
// or a "/".
std::string_view value_word(std::string_view card) {
    // A card without "= " in columns 9 and 10 has no value: "NAXIS   =     2 / n" gives "2".
    if (card.size() < 10 || card.substr(8, 2) != "= ") return {};
    std::string_view v = card.substr(10);
    const std::size_t b = v.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    v = v.substr(b);
    return v.substr(0, v.find_first_of(" /"));
}

}  // namespace

std::string stored_card(int f, std::string_view key) {
    if (f < 1 || f > kMaxFrames) return {};
    const int nhb = std::min(headerst.nhbst(f), kMaxBlocks);
    const std::string_view h = headerst.headbst(f);
    std::string found;
    for (int k = 0; k < nhb * kCardsPerBlock; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * kCardLen;
        // A header shorter than its block count claims ends the scan at its last whole card.
        if (at + kCardLen > h.size()) break;
        const std::string_view card = h.substr(at, kCardLen);
        const std::string_view name = trimr(card.substr(0, 8));
        if (name == "END") break;
        // A later match overwrites an earlier one, so the last card wins.
        if (name == key) found = std::string(card);
    }
    return found;
}

bool stored_int(int f, std::string_view key, int& value) {
    const std::string c = stored_card(f, key);
    const std::string_view w = value_word(c);
    // An empty word gives false without calling read_int.
    return !w.empty() && read_int(w, value);
}

bool stored_double(int f, std::string_view key, double& value) {
    const std::string c = stored_card(f, key);
    const std::string_view w = value_word(c);
    return !w.empty() && read_double(w, value);
}

}  // namespace xov

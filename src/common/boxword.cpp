/*
 * Reads box words off command lines and refuses boxes that cannot be used. box_word turns a word
 * into a box number or a no-box or bad-box code, and box_text adds that a blank text means box 0.
 * refuse_unusable_box checks the box's corners in the shared box record against the picture size
 * before printing a refusal.
 */
#include "common/boxword.h"

#include <string>

#include "common/boxes.h"
#include "common/console.h"
#include "common/textfield.h"

namespace xov {

namespace {

// Only ASCII capitals are folded, so the check does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The word without its leading and trailing blanks.
std::string_view stripped(std::string_view w) {
    w = trimr(w);
    const std::size_t lead = w.find_first_not_of(' ');
    return lead == std::string_view::npos ? std::string_view() : w.substr(lead);
}

}  // namespace

int box_word(std::string_view word) {
    const std::string_view w = stripped(word);
    if (w.size() < 3 || lower(w[0]) != 'b' || lower(w[1]) != 'o' || lower(w[2]) != 'x') return kNoBoxWord;
    // For example, "Box7 " strips to "Box7", which has size 4 and digit 7, so it gives 7. "box12"
    // has size 5 and gives kBadBoxWord.
    if (w.size() == 4 && w[3] >= '1' && w[3] <= '9') return w[3] - '0';
    return kBadBoxWord;
}

int box_text(std::string_view text) {
    if (isblank_text(text)) return 0;
    const int n = box_word(text);
    // Any non-blank text that is not a box word is refused here, whereas box_word lets it pass as
    // kNoBoxWord.
    return n == kNoBoxWord ? kBadBoxWord : n;
}

bool refuse_unusable_box(std::string_view word, int n, int nii, int njj) {
    if (n < 1 || n > 9) return false;
    const int i1 = box.ibox(1, n), i2 = box.ibox(2, n), j1 = box.ibox(3, n), j2 = box.ibox(4, n);
    const std::string name(stripped(word));
    if (i1 == 0 && i2 == 0 && j1 == 0 && j2 == 0) {
        outln("  *** " + name + " is not defined (boxa, boxc or boxe defines it), nothing done ***");
        return true;
    }
    // A frame without a picture is the command's own case: only a box
    // beside a picture is judged off it.
    if (nii < 1 || njj < 1) return false;
    if (i2 < i1 || j2 < j1 || i2 < 1 || j2 < 1 || i1 > nii || j1 > njj) {
        outln("  *** " + name + " lies off the picture (" + std::to_string(nii) + " x " + std::to_string(njj) +
              " pixels), nothing done ***");
        return true;
    }
    return false;
}

void refuse_box_word(std::string_view word) {
    outln("  *** " + std::string(stripped(word)) + " names no box (BOX1 ... BOX9), nothing done ***");
}

}  // namespace xov

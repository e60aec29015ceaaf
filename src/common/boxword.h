// Box words: the words that name a statistics box on a command line
// ("box3", "BOX3"), and the refusal of a word in a box's place that names
// none.
#pragma once

#include <string_view>

namespace xov {

inline constexpr int kNoBoxWord = 0;    // not a box word (a blank word included)
inline constexpr int kBadBoxWord = -1;  // a box's place taken by a word that names no box

// The box a word names: "box" in any case followed by one digit 1 to 9 and
// nothing more (trailing blanks aside) names that box.  A blank word, or
// any word not beginning with "box" in any case, gives kNoBoxWord; a word
// beginning with "box" that names none ("box0", "BOXA", "box", "box12")
// gives kBadBoxWord.
int box_word(std::string_view word);

// The box a box text (a word that stands in a box's place) selects: 0 for
// a blank text, 1 to 9 for a box word, kBadBoxWord for any other text.
int box_text(std::string_view text);

// True, after a line naming the box as the word wrote it, when box n
// (1 to 9) cannot be worked on in a picture of nii x njj pixels: it was
// never defined (it holds zeros), or none of its pixels lies in the
// picture of pixels (its last corner before its first included).  The operation is
// then refused before it changes anything:
//   "  *** box5 is not defined (boxa, boxc or boxe defines it), nothing done ***"
//   "  *** box5 lies off the picture (128 x 128 pixels), nothing done ***"
bool refuse_unusable_box(std::string_view word, int n, int nii, int njj);

// Prints the line that refuses a word naming no box:
//   "  *** BOXA names no box (BOX1 ... BOX9), nothing done ***"
void refuse_box_word(std::string_view word);

}  // namespace xov

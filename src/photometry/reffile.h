// Reference stars: the record `refobj` filled from a selection, and the
// reference-star file name.ref (name.ref.s for section s).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace xov {

// One chosen star: its number in the list, its fractional centre and the
// integer position the matching starts from.
struct RefStar {
    int num = 0;
    float x = 0.0f, y = 0.0f;
    int i = 0, j = 0;
};

// The header line of each writer of the file.
enum class RefHeader { aref, dsutil };

// refobj takes the first 200 stars.
void fill_refobj(std::span<const RefStar> stars);

// The file name: the name up to its last non-blank, ".ref", and "." with
// the section digit when nsct is above 0.
std::string refname(std::string_view name, int nsct);

// The header line: the writer's text, the first 18 characters of `shown`,
// the count in 5 columns and " objs entered".
std::string refheader(std::string_view shown, int count, RefHeader header);

// One star's line: number, I and J.
std::string refline(int num, int i, int j);

// Writes the file (an existing one moved aside): the header with the first
// 18 characters of the file name and the count, then "number I J" per star.
// Returns 0 when written, 1 when the file could not be opened.
int write_reffile(std::string_view name, int nsct, std::span<const RefStar> stars, RefHeader header);

}  // namespace xov

// The reference-star list editor of the viewer utility level ("ref" with
// an empty list, "rfe" with the list of an old .ref file): the list of
// reference (PSF) stars of a frame as object numbers of its position list,
// chosen by peak value, by hand in the viewer or from a region file,
// checked on a C2 plot and saved as a reference-star file.  The frame's
// hand-mark file is the list's store shared with the viewer: every change
// rewrites it, and the marks the viewer appends join the list when it is
// resolved ("t", "T", "s").  The sub-level's loop is the interpreter's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/store.h"
#include "display/dsutil.h"

namespace xov {

inline constexpr int kMaxRefList = 3000;

// The list of one visit of the sub-level: frame, its hand-mark file, the
// object numbers (entry k at num[k - 1]), and whether the hand-mark file
// holds the list (false after it could not be written: the list is then
// kept as it is in memory, so that it can still be saved).
struct RefList {
    int nfr = 0;
    std::string marks;
    std::vector<int> num;
    bool marks_ok = true;
    int count() const { return static_cast<int>(num.size()); }
};

// Outcome of the sub-commands: back to the ">>ref>" prompt, back to the
// level's "ds>>" prompt, or out of the utility level.
enum : int { kRefPrompt = 0, kRefToDsut = 1, kRefLeave = 2 };

// Entry: clears the frame's hand-mark file; false (the level's prompt
// returns) for a frame without a position list.
bool ref_enter(RefList& r);

// "rfe": the old file's positions into the hand-mark file and the list
// resolved from it.  kRefLeave at an end of input at the name question.
int ref_read_old(RefList& r, DsutVisit& v);

void ref_help();

// The hand-mark file rewritten from the list, one line per entry; false
// (with the failure shown) when it cannot be created.
bool ref_write_marks(RefList& r);

// The list rebuilt from the hand-mark file (kept as it is while the file
// does not hold it).
void ref_resolve(RefList& r);

// "t n" (pausing every 25 lines) and "T n" (no pause, then the region
// file with the entries circled and numbered).
void ref_type(RefList& r, int n, bool regions, const Pics& p);

// "i n": object n of the frame's list appended (n below 1 asked).
void ref_insert(RefList& r, int n);

// "x n": entry n removed, or the entries of a number list asked for (n
// below 1).
void ref_delete(RefList& r, int n, const Pics& p);

// "R": the objects circled in exclude mode in the frame's region file.
void ref_regions(RefList& r);

// "m" and "a": candidates by peak value.
void ref_peaks(RefList& r, char itok, const Pics& p);

// "c": the C2 test of the entries; the user removes entries.
void ref_check(RefList& r, const Pics& p);

// "s": the list saved as a reference-star file.  kRefToDsut when saved or
// at an end of input at the name question; kRefPrompt when the file could
// not be created.
int ref_save(RefList& r, DsutVisit& v);

}  // namespace xov

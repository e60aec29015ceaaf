// The values each numeric setting can take: the parameters of "set" (and
// their records in xovarm.dat), the pipeline settings of "pset" and the
// galaxy-fit settings of "gset".  A range holds every value the setting
// has a meaning for and every value the data of users' cameras need;
// only a value without meaning (a negative diameter, text, NaN) lies
// outside it.  Where a value inside gives a wrong result on some data,
// the code that reads it is mended, never the range.  One table per
// command, in settingranges.cpp.
#pragma once

#include <string>
#include <string_view>

namespace xov {

struct SettingRange {
    double lo, hi;           // the bounds (infinite: none on that side)
    bool lo_open = false;    // the lower bound itself is not taken
    bool hi_open = false;    // nor the upper one
    const char* why = nullptr;  // the reason printed in place of the bounds
};

// The range of the "set" parameter called name (its xovarm.dat record
// too); for a triple the range of each of its values; null for the texts,
// which take any value.
const SettingRange* parm_range(std::string_view name);

// The range of the "pset" setting called key ("adulowfil" for the five
// filter limits).
const SettingRange* pipe_range(std::string_view key);

// The range of the "gset" setting called key; null for the settings that
// take any value.
const SettingRange* gset_range(std::string_view key);

// Whether v lies in the range (a NaN never does).  A real setting's value
// is judged against the bounds as a real holds them, so that a bound such
// as 0.01 is taken when typed.
bool in_range(const SettingRange& r, double v);
bool in_range(const SettingRange& r, float v);
bool in_range(const SettingRange& r, int v);

// What the setting takes, for a refusal: "takes a whole number from 3 to
// 5", "takes a number above 0.0", or the range's own reason.
std::string range_text(const SettingRange& r, bool whole);

// Reads a typed value for a setting: an integer setting wants a word that
// reads as a whole number, a real one a word that reads as a number; the
// value must lie in the range.  False when the word is refused.
bool read_in_range(std::string_view word, const SettingRange& r, int& v);
bool read_in_range(std::string_view word, const SettingRange& r, float& v);

// The sky of a sample is skcmed median - skcmean mean: the two are kept
// one apart (skcmean = skcmed - 1), so that a flat sky gives itself.  True
// when the pair keeps that relation (to a rounding of the file's digits).
bool sky_pair_kept(float skcmed, float skcmean);

// For a question that stores a setting: true when v lies in its range,
// else the line " *** NAME takes ... ***" is printed.
bool answer_in_range(std::string_view name, const SettingRange& r, double v, bool whole);

// For a question that stores the three values of the triple setting
// called name (or a working copy of them): true when each lies in its
// range, else the line " *** NAME takes ... ***" is printed.
bool triple_in_range(std::string_view name, float a, float b, float c);

}  // namespace xov

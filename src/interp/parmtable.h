// The parameters: every tunable of the system with its name, record,
// kind, built-in default, the line that shows it, and its place in the
// parameter file xovarm.dat and in the listing of "set".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/photparm.h"

namespace xov {

enum class ParmKind { integer, real, triple, text };

struct ParmDef {
    std::string_view name;   // the name "set" knows it by (lower case)
    std::string_view alias;  // a second name, or empty
    ParmKind kind;
    int* ip;                 // integer
    float* rp;               // real, or the first of a triple
    std::string* tp;         // text
    int width;               // text width
    float def[3];            // built-in default (numbers)
    const char* deftext;     // built-in default (texts); null: the defaults leave it
    void (*line)();          // prints the parameter's line(s)
    bool settable;           // "set" changes it by name
};

// All parameters, in the order in which "set" looks names up.
std::span<const ParmDef> parmtable();
// The parameter of a name (or alias), or null.
const ParmDef* findparm(std::string_view name);

// A record of the parameter file: the parameter it holds, which value of a
// triple (0: all three on one line), and its label.
struct ParmRecord {
    std::string_view name;
    int elem;
    std::string_view label;
};
inline constexpr int kParmRecords = 112;
inline constexpr int kFirstTextRecord = 107;
std::span<const ParmRecord> parmrecords();

// The listing of "set": headings, pauses and parameters in order.
struct ParmListItem {
    enum Kind { heading, pause, parm } kind;
    std::string_view text;  // heading text or parameter name
};
std::span<const ParmListItem> parmlisting();

// The settings record as the built-in defaults give it, as a value (the
// user's record is left alone): what a run given no other settings takes.
PhotParm default_photparm();

// The built-in path of the program written into batch scripts.
std::string default_xovpath();

}  // namespace xov

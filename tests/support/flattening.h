// A flattening word run on a picture read into frame 1, as a case of a
// parameterised end-to-end test.
#pragma once

#include <ostream>
#include <string>

namespace xovtest {

struct Flattening {
    const char* what;
    std::string script;  // after the picture f is read into frame 1
    bool mfo;            // the result is f.fits itself, else out.fits
};

inline void PrintTo(const Flattening& f, std::ostream* os) { *os << f.what; }

}  // namespace xovtest

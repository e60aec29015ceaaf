// The plot library (giza's PGPLOT-compatible C library, libcpgplot, and
// what it pulls in: cairo, X11, fonts) is opened when the first plot device
// is opened, not at start-up: most sessions never plot, and loading it and
// its dependencies is most of what starting the program would cost.
//
// The library's calls are reached through the table `pglib`, under the
// library's own names and types (pglib.cpgenv(...)).  Until the library is
// open every entry is a stand-in that does nothing and returns 0: no device
// can be open then, so there is nothing to draw.
//
// The library is looked for under its run-time name (as the dynamic linker
// would find a linked library, LD_LIBRARY_PATH included), then in the
// folder it was found in when the program was built.  For the tests,
// XOV_PLOT_LIBRARY names another file to open instead.
#pragma once

#include <cpgplot.h>

namespace xov {

// The library's calls this program uses.
#define XOV_PGLIB_CALLS(X)                                                                                               \
    X(cpgask) X(cpgbeg) X(cpgbox) X(cpgcons) X(cpgctab) X(cpgcurs) X(cpgdraw) X(cpgend) X(cpgenv) X(cpgiden) X(cpgimag) \
        X(cpglab) X(cpgline) X(cpgmove) X(cpgmtxt) X(cpgpt) X(cpgpt1) X(cpgptxt) X(cpgqcr) X(cpgqcs) X(cpgqinf)          \
            X(cpgqvp) X(cpgsch) X(cpgsci) X(cpgscr) X(cpgshls) X(cpgslw) X(cpgtext)

struct PgLib {
#define XOV_PGLIB_ENTRY(name) decltype(&::name) name;
    XOV_PGLIB_CALLS(XOV_PGLIB_ENTRY)
#undef XOV_PGLIB_ENTRY
};

extern const PgLib& pglib;

// Opens the library and fills pglib on the first call; true once it is
// open.  When it cannot be opened (the file is missing, or lacks one of the
// calls) one line says so, pglib keeps its stand-ins, and the next call
// tries again.
bool pglib_open();

// True when the library is open in this process.
bool pglib_is_open();

}  // namespace xov

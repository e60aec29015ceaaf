#include "display/pglib.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"

// The library's run-time name and the folder it was found in at build time
// (set by the build).
#ifndef XOV_CPGPLOT_SONAME
#define XOV_CPGPLOT_SONAME "libcpgplot.so.0"
#endif
#ifndef XOV_CPGPLOT_DIR
#define XOV_CPGPLOT_DIR ""
#endif

namespace xov {

namespace {

// A stand-in for a call of the library while it is not open.
template <typename R, typename... A>
R nothing(A...) {
    return R();
}

template <typename R, typename... A>
constexpr auto standin(R (*)(A...)) -> R (*)(A...) {
    return &nothing<R, A...>;
}

PgLib standins() {
    PgLib l{};
#define XOV_PGLIB_STANDIN(name) l.name = standin(static_cast<decltype(&::name)>(nullptr));
    XOV_PGLIB_CALLS(XOV_PGLIB_STANDIN)
#undef XOV_PGLIB_STANDIN
    // A query answers with an empty text.
    l.cpgqinf = [](const char*, char* value, int* length) {
        if (value != nullptr && length != nullptr && *length > 0) value[0] = '\0';
        if (length != nullptr) *length = 0;
    };
    return l;
}

PgLib table = standins();
bool opened = false;

// The files to try, in order.
std::vector<std::string> candidates() {
    const char* forced = std::getenv("XOV_PLOT_LIBRARY");
    if (forced != nullptr && *forced != '\0') return {forced};
    std::vector<std::string> c{XOV_CPGPLOT_SONAME};
    const std::string dir = XOV_CPGPLOT_DIR;
    if (!dir.empty()) c.push_back(dir + "/" + XOV_CPGPLOT_SONAME);
    return c;
}

}  // namespace

const PgLib& pglib = table;

bool pglib_is_open() { return opened; }

bool pglib_open() {
    if (opened) return true;
    std::string why;
    for (const std::string& file : candidates()) {
        void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) {
            const char* e = ::dlerror();
            if (why.empty()) why = e != nullptr ? e : file;
            continue;
        }
        PgLib l{};
        bool whole = true;
        // The address of each call, converted to its type (POSIX guarantees
        // that an object pointer from dlsym converts to a function pointer).
#define XOV_PGLIB_RESOLVE(name)                                                           \
    if (whole) {                                                                          \
        void* p = ::dlsym(h, #name);                                                      \
        if (p == nullptr) {                                                               \
            whole = false;                                                                \
            if (why.empty()) why = file + ": no " #name;                                  \
        } else {                                                                          \
            l.name = reinterpret_cast<decltype(&::name)>(p);                              \
        }                                                                                 \
    }
        XOV_PGLIB_CALLS(XOV_PGLIB_RESOLVE)
#undef XOV_PGLIB_RESOLVE
        if (!whole) {
            ::dlclose(h);
            continue;
        }
        table = l;
        opened = true;
        return true;
    }
    outln(" *** cannot load the plot library: " + why);
    return false;
}

}  // namespace xov

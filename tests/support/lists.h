// Position lists as the tests write and read them: entries of I, J and
// code set into and taken out of `objcat`.
#pragma once

#include <ostream>
#include <vector>

#include "common/objcat.h"

namespace xovtest {

struct Obj {
    int i, j, code;
    bool operator==(const Obj&) const = default;
};
inline void PrintTo(const Obj& o, std::ostream* os) { *os << "(" << o.i << "," << o.j << "," << o.code << ")"; }
using Objs = std::vector<Obj>;

// List l becomes exactly v.
inline void set_list(int l, const Objs& v) {
    xov::objcat.nob(l) = static_cast<int>(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        xov::objcat.ijoi(n, l) = v[k].i;
        xov::objcat.ijoj(n, l) = v[k].j;
        xov::objcat.idob(n, l) = v[k].code;
    }
}

// The entries of list l.
inline Objs get_list(int l) {
    Objs v;
    for (int k = 1; k <= xov::objcat.nob(l); ++k) v.push_back({xov::objcat.ijoi(k, l), xov::objcat.ijoj(k, l), xov::objcat.idob(k, l)});
    return v;
}

}  // namespace xovtest

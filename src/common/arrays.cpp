/*
 * Stops the program on a bad array index, flushing pending output first so earlier lines are kept.
 */
#include "common/arrays.h"

#include <cstdio>
#include <cstdlib>

#include "common/console.h"

namespace xov {

void index_fault(const char* what, long index, long size) {
    flush_output();
    std::fprintf(stderr, " *** internal error: %s index %ld outside 1..%ld\n", what, index, size);
    std::abort();
}

}  // namespace xov

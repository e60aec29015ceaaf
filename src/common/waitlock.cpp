/*
 * Tries an exclusive flock without blocking, retrying after signal interruptions. Only when the
 * lock is busy does it print the waiting line and then block, again retrying on interruption.
 */
#include "common/waitlock.h"

#include <cerrno>

#include <sys/file.h>

#include "common/console.h"

namespace xov {

bool lock_waiting(int fd, const std::string& what) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        break;
    }
    outln("  +++ waiting for the lock on " + what + ", held by another run +++");
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace xov

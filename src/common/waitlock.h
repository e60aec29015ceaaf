// An exclusive lock on an open file or folder, taken at once where it can
// be and else waited for with a line that names what is waited for: a run
// held up by another (or by any program holding the lock) says so.
#pragma once

#include <string>

namespace xov {

// flock(fd, LOCK_EX), first without waiting; where another holds the lock,
// the line "  +++ waiting for the lock on <what>, held by another run +++"
// is printed and the lock waited for.  True once held.
bool lock_waiting(int fd, const std::string& what);

}  // namespace xov

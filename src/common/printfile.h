// The print file fort.8: where the "printer" listings of a run go (the
// directory listing "dirp", pixel tables copied from the cursor menus).
// The first listing of a run starts it fresh, the later ones are appended,
// so that the later listings of the run follow the earlier ones.  Each
// listing goes through the checked writer: a listing that cannot be written
// prints the one failure line, the first one leaves a file of an earlier
// run as it was, a later one is cut back off the file.
#pragma once

#include <string_view>

#include "common/textout.h"

namespace xov {

inline constexpr const char* kPrintFile = "fort.8";

// One listing: begun when made, ended and checked when destroyed.
class PrintListing {
public:
    PrintListing();
    ~PrintListing();
    PrintListing(const PrintListing&) = delete;
    PrintListing& operator=(const PrintListing&) = delete;
    // False when the print file could not be opened (the failure line is
    // printed); the lines then go nowhere.
    bool ok() const { return file_.is_open(); }
    void line(std::string_view text);

private:
    OutFile file_;
};

// For tests: the next listing starts the file fresh.
void printfile_reset();

}  // namespace xov

#include "common/printfile.h"

#include <cerrno>

namespace xov {

namespace {
// A listing of this run has reached the file.
bool print_started = false;
}  // namespace

PrintListing::PrintListing() {
    // The first listing of the run replaces a file left by an earlier run,
    // but only once it is written whole.
    const bool opened = print_started ? file_.open(kPrintFile, true) : file_.open_replacing(kPrintFile);
    if (!opened) report_write_failure(kPrintFile, errno);
}

PrintListing::~PrintListing() {
    if (file_.is_open() && file_.close()) print_started = true;
}

void PrintListing::line(std::string_view text) {
    if (file_.is_open()) file_ << text << '\n';
}

void printfile_reset() { print_started = false; }

}  // namespace xov

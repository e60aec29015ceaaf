#include "common/printfile.h"

#include <fstream>

#include "common/console.h"
#include "common/textfmt.h"

namespace xov {

namespace {
std::ofstream print_stream;
bool print_started = false;
}  // namespace

std::ostream* printfile() {
    if (!print_stream.is_open()) {
        // The first use of the run replaces a file left by an earlier run.
        print_stream.clear();
        print_stream.open(kPrintFile, print_started ? std::ios::app : std::ios::trunc);
        if (!print_stream) {
            outln(ff(" *** print file", kPrintFile, "cannot be written ***"));
            return nullptr;
        }
        print_started = true;
    }
    return &print_stream;
}

void printline(std::string_view line) {
    std::ostream* f = printfile();
    if (f == nullptr) return;
    *f << line << '\n';
    f->flush();
}

void printfile_reset() {
    print_stream.close();
    print_stream.clear();
    print_started = false;
}

}  // namespace xov

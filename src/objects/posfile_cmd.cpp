/*
 * The "rpof", "rrpo", "rpau" and "rrpa" commands: ask for a list number and a file name when none
 * is given, add the extension, open the file and pass the stream to read_list_stream. The last
 * name given is kept as the next default.
 */
#include "objects/posfile_cmd.h"

#include <cctype>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/posfile.h"

namespace xov {

namespace {

// Answers last given, offered as the defaults.
std::string last_read_name;

// Whether a name already ends in ".ext.d", a section file typed whole.
bool section_name(const std::string& name, std::string_view ext) {
    // For ext "pos" the tail is ".pos.", so "field.pos.3" matches: its last character is a digit
    // and the five before it are the tail.
    const std::string tail = "." + std::string(ext) + ".";
    return name.size() >= tail.size() + 1 && std::isdigit(static_cast<unsigned char>(name.back())) &&
           name.compare(name.size() - tail.size() - 1, tail.size(), tail) == 0;
}

}  // namespace

bool rpof(int nfr, std::string_view strf, int& js1, int ipar, const Pics&) {
    // A read that neither ends the input nor succeeds resets nfr to 0, so the question is asked
    // again.
    while (nfr <= 0) {
        out(" ..Enter position file number: ");
        const int st = read1i(nfr);
        if (st == kReadEof) return true;
        if (st != kReadDone) nfr = 0;
    }
    if (nfr > objcat.nposfil) {
        outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ***"));
        return true;
    }
    const std::string_view ext = ipar == kRpofPos || ipar == kRpofReal ? "pos" : "phm";
    std::string given(strf), name;
    for (;;) {
        std::string deflt = last_read_name;
        const int st = readfn2(deflt, given, name, ext, 'i', 24);
        if (st == kFnEof) return true;
        if (st == kFnDone) break;
        // After a failed try the name passed in is dropped, so readfn2 asks instead.
        given.clear();
    }
    js1 = 0;
    last_read_name = name;
    // A section file typed whole is opened as given.
    if (!section_name(name, ext) && (name.size() < 3 || name.compare(name.size() - 3, 3, ext) != 0)) name += "." + std::string(ext);
    outln(ff(" posfil name ", name));
    std::ifstream in(name, std::ios::binary);
    if (in) {
        outln(ff(" rpof: file opened "));
    } else {
        // When the plain name is missing, the file of section 1 is tried.
        const std::string other = name + ".1";
        in.clear();
        in.open(other, std::ios::binary);
        if (!in) {
            outln("   ****** NO SUCH FILE IN DISK *****");
            return true;
        }
        outln(" +++ WARNing +++ pos file for section" + fmt::I(0, 2) + " not found, file __" + fmt::A(other, 18) + "__ read instead");
    }
    if (ipar == kRpofRrpa) {
        outln(ff(" *** rrpa reads no layout of photometry file, list unchanged ***"));
        return true;
    }
    // The result is not checked: the reader prints its own message, and the list stays whole when
    // it fails.
    read_list_stream(in, nfr, ipar, xovarm.ideld);
    return true;
}

}  // namespace xov

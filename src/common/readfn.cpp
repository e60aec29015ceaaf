// File-name readers: a name with a default and an extension, and the
// length of a name read for a question the caller has printed.
#include "common/console.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/inputs.h"

namespace xov {

namespace {

// readfn keeps names in 18-character fields and allows 1 to 14 characters
// before the extension; readfn2 28 and 1 to 24.
int read_file_name(std::string& fnin, std::string_view fnint, std::string& fnout, std::string_view app,
                   char inout, int len, int field, int maxlen) {
    const std::string_view a = trimr(app.substr(0, 3));
    const std::string ext = "." + std::string(a.empty() ? "dat" : a);
    const int lent = len < 1 ? 1 : (len > maxlen ? maxlen : len);

    bool ask = isblank_text(fnint);
    // A name from the command line is held in the same field as an answer.
    if (!ask) fnin = std::string(fnint.substr(0, static_cast<std::size_t>(field)));
    for (;;) {
        bool asked = false;
        if (ask) {
            if (inout == 'o')
                out("  Enter output " + fmt::A(ext, 4) + " file name, n=no save (dflt: " + fmt::A(fnin, lent + 4) + "): ");
            else
                out("  Enter input " + fmt::A(ext, 4) + " file name [" + fmt::A(fnin, lent + 4) + "]: ");
            const std::string offered = fnin;
            const int st = readstrd(field, fnin);
            if (st == kReadEof) return kFnEof;
            if (st == kReadError) continue;
            asked = fnin == offered;
        }
        ask = true;

        if (!fnin.empty() && fnin[0] == '$') {
            outln(ff("  ***** illegal character in name *****"));
            return kFnError;
        }
        if (trimr(fnin) == "n") {
            fnout = "n";
            return kFnDone;
        }
        // Columns past the end of the name read as blanks.
        auto col = [&](int i) { return static_cast<std::size_t>(i) <= fnin.size() ? fnin[static_cast<std::size_t>(i - 1)] : ' '; };
        int stem = -1;        // length of a name that takes the extension
        bool whole = false;   // the name carries its own extension
        for (int i = 1; i <= lent + 1; ++i) {
            const char c = col(i);
            if (c == ' ' || (c == '.' && (i == 1 || col(i + 1) == ' '))) {
                stem = i - 1;
                break;
            }
            if (c == '.') {
                whole = true;
                break;
            }
        }
        if (whole) {
            fnout = std::string(trimr(fnin));
            return kFnDone;
        }
        if (stem == 0) {
            outln(ff("  *** zero length name NOT allowed ****"));
            // No name was offered and none was given: asking again would
            // take the script's next line for the name.
            if (asked) {
                no_usable_answer();
                return kFnEof;
            }
            continue;
        }
        if (stem > 0) {
            fnout = fnin.substr(0, static_cast<std::size_t>(stem)) + ext;
            if (inout == 'o') say_name_cut(fnin, fnout);
            return kFnDone;
        }
        outln("   ***** NAME too long (max" + fmt::I(lent, 3) + " characters)******");
        return kFnError;
    }
}

// Reads filen when it is blank and finds its length in columns 1 to 20; with
// dots, a "." followed by a non-blank ends the name before its extension.
void name_length(std::string& filen, int& nc, int& ip, bool dots) {
    for (;;) {
        if (isblank_text(filen)) {
            const int st = readstr(24, filen);
            if (st == kReadEof) {
                ip = -999;
                return;
            }
            if (st == kReadError) continue;
            // A blank answer names nothing: reading on would take the
            // script's next line for the name.
            if (isblank_text(filen)) {
                no_usable_answer();
                ip = -999;
                return;
            }
        }
        auto col = [&](int i) { return static_cast<std::size_t>(i) <= filen.size() ? filen[static_cast<std::size_t>(i - 1)] : ' '; };
        for (int i = 1; i <= 20; ++i) {
            const char c = col(i);
            if (c == ' ') {
                nc = i - 1;
                ip = 0;
                return;
            }
            if (dots && c == '.') {
                nc = i - 1;
                ip = col(i + 1) == ' ' ? 0 : 1;
                return;
            }
        }
        filen = blanks(24);
        outln(ff("   ***** NAME too long ******, try again"));
    }
}

}  // namespace

int readfn(std::string& fnin, std::string_view fnint, std::string& fnout, std::string_view app, char inout, int len) {
    return read_file_name(fnin, fnint, fnout, app, inout, len, 18, 14);
}

int readfn2(std::string& fnin, std::string_view fnint, std::string& fnout, std::string_view app, char inout, int len) {
    return read_file_name(fnin, fnint, fnout, app, inout, len, 28, 24);
}

void rdfiln(std::string& filen, int& nc, int& ip) { name_length(filen, nc, ip, true); }

void rdfilnd(std::string& filen, int& nc, int& ip) { name_length(filen, nc, ip, false); }

}  // namespace xov

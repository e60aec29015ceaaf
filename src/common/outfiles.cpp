#include "common/outfiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/console.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textout.h"
#include "common/textread.h"
#include "common/inputs.h"

namespace xov {

namespace {

constexpr int kMaxName = 35;      // longest output file name taken
constexpr int kMaxListText = 120; // longest file-number list

void fatal_open() { outln(ff("  +++ FATAL open error, NO file written  +++")); }

}  // namespace

std::string name_word(std::string_view name) { return std::string(name.substr(0, std::min(name.find(' '), name.size()))); }

void say_name_cut(std::string_view typed, std::string_view file) {
    typed = trimr(typed);
    typed.remove_prefix(std::min(typed.find_first_not_of(' '), typed.size()));
    if (typed.find(' ') == std::string_view::npos) return;
    outln("  +++ the name is cut at its first blank: the file is " + std::string(trimr(file)) + " +++");
}

int opennew(OutFile& file, int ipar, int len, std::string_view inname) {
    if (file.is_open()) file.close();
    int n = len < kMaxName ? len : kMaxName;
    if (n < 0) n = 0;
    const std::string name = name_word(inname.substr(0, std::min(static_cast<std::size_t>(n), inname.size())));
    if (!name.empty()) say_name_cut(inname.substr(0, std::min(static_cast<std::size_t>(n), inname.size())), name);
    if (name.empty()) {
        fatal_open();
        return 1;
    }

    // The text goes to a file of its own in the same folder and takes the
    // name only when it is whole (OutFile::close): until then an older file
    // of the name and its backups stay as they are.
    bool opened = false;
    errno = 0;
    if (ipar == kOpennewMoveAside) {
        opened = file.open_keeping_older(name);
    } else if (ipar == kOpennewDelete) {
        // The new file replaces the older one in one step; something that is
        // not a file (a folder) goes now, or nothing is written.
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(name, ec));
        opened = (!folder || (std::filesystem::remove(name, ec) && !ec)) && file.open_replacing(name);
    } else {
        // Any other mode writes only where no file is.
        opened = !file_present(name) && file.open_replacing(name);
    }
    if (!opened) {
        // The refusal names the file and the cause too.
        const int err = errno;
        fatal_open();
        report_write_failure(name, err != 0 ? err : EEXIST);
        return 1;
    }
    return 0;
}

// nff always holds exactly nfile numbers: it is emptied whenever the list is
// refused or counts as empty.
void mfnum(std::string_view strs, int lent, std::vector<int>& nff, int nmax, int& nfile, int ip) {
    nff.clear();
    nfile = 0;
    int width = lent < 1 ? 1 : (lent > kMaxListText ? kMaxListText : lent);
    std::string text(strs.substr(0, static_cast<std::size_t>(width)));

    if (isblank_text(padto(strs, 3))) {
        for (;;) {
            if (ip == 1) outln("   Enter file numbers (CTR d OUT): ");
            const int st = readstr(kMaxListText, text);
            if (st == kReadEof) return;
            if (st == kReadDone) break;
        }
        width = kMaxListText;
    }
    text = padto(text, width);

    auto refuse = [&](const std::string& msg) {
        outln(msg);
        nff.clear();
        nfile = 0;
    };
    const std::string kNotMfo = ff(" **** Input string NOT MFO format  ****");

    std::size_t pos = 0;
    const std::size_t end = text.size();
    for (;;) {
        while (pos < end && text[pos] == ' ') ++pos;
        if (pos >= end) break;
        std::size_t stop = text.find(' ', pos);
        if (stop == std::string::npos) stop = end;
        const std::string_view tok = std::string_view(text).substr(pos, stop - pos);
        pos = stop;

        long long first = 0, last = 0;
        const auto dash = tok.find('-');
        if (dash == std::string_view::npos) {
            int v = 0;
            if (!read_int(tok, v)) return refuse(kNotMfo);
            first = last = v;
        } else {
            // An empty first number ("-3") is refused like an empty last one.
            int a = 0, b = 0;
            const std::string_view pa = tok.substr(0, dash), pb = tok.substr(dash + 1);
            if (pa.empty() || pb.empty() || !read_int(pa, a) || !read_int(pb, b) || b < a) return refuse(kNotMfo);
            first = a;
            last = b;
        }
        for (long long v = first; v <= last; ++v) {
            if (static_cast<long long>(nff.size()) >= nmax)
                return refuse(ff(" ***ERROR***, Number of files exceed max: ", nmax));
            nff.push_back(static_cast<int>(v));
        }
    }
    nfile = static_cast<int>(nff.size());

    if (ip == 1) outln(ff(nfile, " entries:"));
    for (int k = 0; k < nfile; k += 20) {
        std::string line = " ";
        for (int m = k; m < nfile && m < k + 20; ++m) line += fmt::I(nff[static_cast<std::size_t>(m)], 4);
        outln(line);
    }
    if (nfile > 0 && nff.front() == 9999) {
        nff.clear();
        nfile = 0;
    }
}

}  // namespace xov

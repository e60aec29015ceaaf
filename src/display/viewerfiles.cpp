/*
 * Builds the per-frame names of the small text files shared with outside image viewers, reads
 * coordinates back from them, and writes a frame's position list out as an overlay. Hand-mark
 * files are read line by line through read_handmarks, which readdsco uses to find the last mark.
 * Region lines are classified by RegionLine before rdcoopt turns two point entries into pixel
 * corners. wdspos deletes the frame's hand-mark file first and then rewrites its overlay from the
 * object catalogue.
 */
#include "display/viewerfiles.h"

#include <cerrno>
#include <array>
#include <fstream>
#include <istream>

#include "common/console.h"
#include "common/devices.h"
#include "common/objcat.h"
#include "common/platform.h"
#include "common/regionbox.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textout.h"
#include "common/textread.h"

namespace xov {

std::string makecooname(std::string_view inname, std::string_view appen, int nfr) {
    // Only the first 20 characters count. When neither "." nor a blank occurs, find gives npos and
    // the whole cut name is the stem, e.g. "field", "coo", 3 gives field3.coo.
    const std::string_view name = inname.substr(0, std::min<std::size_t>(inname.size(), 20));
    const std::size_t stop = name.find_first_of(". ");
    const std::string_view stem = name.substr(0, stop);
    return std::string(stem) + std::to_string(nfr) + "." + std::string(trimr(appen));
}

std::string regionname(int nfr) { return makecooname(tvparm.saoregname, "reg", nfr); }
std::string handmarkname(int nfr) { return "xovtemp" + std::to_string(nfr) + ".COO"; }
std::string overlayname(int nfr) { return "xovtemp" + std::to_string(nfr) + ".coo"; }

Marks read_handmarks(std::istream& in, int maxmarks) {
    Marks m;
    std::string line;
    // Each line gives one mark; the count is checked before reading, so a full set leaves the rest
    // of the stream unread.
    while (m.size() < maxmarks && std::getline(in, line)) {
        int v[2] = {0, 0};
        int n = 0;
        for (const std::string& w : list_values(line)) {
            // Words after the first two numbers are ignored, and blank words are skipped without
            // counting.
            if (n == 2) break;
            if (trimr(w).empty()) continue;
            if (!read_int(trimr(w), v[n])) break;
            ++n;
        }
        // A line short of two integers ends all reading, not just that line; the marks taken so
        // far are returned.
        if (n < 2) {
            region_read_error();
            break;
        }
        m.i.push_back(v[0]);
        m.j.push_back(v[1]);
    }
    return m;
}

int readdsco(const std::string& name, int& ii, int& jj, int& last) {
    // The name is cut to 15 characters before trailing blanks are trimmed.
    std::ifstream in(std::string(trimr(name.substr(0, std::min<std::size_t>(name.size(), 15)))));
    if (!in) {
        outln(" ++++ no current position +++");
        return 1;
    }
    const Marks m = read_handmarks(in, 500);
    last = m.size();
    // With no marks, ii and jj keep the caller's values, and those are what the message prints.
    if (last > 0) {
        ii = m.i.back();
        jj = m.j.back();
    }
    outln(" ..last marked coordinate: " + fmt::I(ii, 6) + fmt::I(jj, 6));
    return 0;
}

int rdcoopt(std::string_view string1, std::string_view string2, int& ix1, int& iy1, int& ix2, int& iy2, int iorient,
            int /*ni*/, int /*nj*/) {
    return rdcoopt(region_line(string1), region_line(string2), ix1, iy1, ix2, iy2, iorient);
}

int rdcoopt(const RegionLine& r1, const RegionLine& r2, int& ix1, int& iy1, int& ix2, int& iy2, int iorient) {
    // A point entry in either viewer's form: " POINT(", "-POINT(",
    // ds9's "point(" in column 1 or "-point(".
    auto is_point = [](const RegionLine& r) { return r.kind == RegionLine::entry && r.shape == RegionShape::point; };
    // A pair that is not two points is not an error: the -999 corners with 0 tell the caller that
    // no box was given.
    if (!is_point(r1) || !is_point(r2)) {
        ix1 = iy1 = ix2 = iy2 = -999;
        return 0;
    }
    if (iorient != 1) {
        outln(" ** iroient=0 not supported ** ");
        return 1;
    }
    std::array<float, 2> p1{}, p2{};
    if (region_reals(r1.numbers, p1) < 2 || region_reals(r2.numbers, p2) < 2) return region_read_error();
    // Pixel numbers start at 1.
    auto pixel = [](float v) { return std::max(nint(v), 1); };
    ix1 = pixel(p1[0]);
    iy1 = pixel(p1[1]);
    ix2 = pixel(p2[0]);
    iy2 = pixel(p2[1]);
    return 0;
}

void wdspos(int nfr, int ipar) {
    if (nfr < 1 || nfr > objcat.nposfil || nfr > kListStore) {
        outln(" No position file allowed for frame# " + fmt::ffint(nfr));
        return;
    }
    const int nob = objcat.nob(nfr);
    if (nob <= 0) {
        outln("  No position file attached ");
        return;
    }
    const std::string marks = handmarkname(nfr);
    if (file_exists(marks)) file_delete(marks);
    const std::string name = overlayname(nfr);
    outln(" ... writing temp posfile to disk: " + fmt::A(name, 20));
    if (file_exists(name)) file_delete(name);
    OutFile f;
    if (!f.open(name)) {
        // errno is saved at once, before the console output can overwrite it.
        const int err = errno;
        outln("  +++ FATAL open error, NO file written  +++");
        report_write_failure(name, err);
        return;
    }
    // Parameter 1 puts three placeholder lines ahead of the objects.
    if (ipar == 1)
        for (int k = 0; k < 3; ++k) f << ff("   1 dummy ") << '\n';
    // Objects are numbered from 1 through nob, in catalogue order.
    for (int k = 1; k <= nob; ++k)
        f << ff(k, static_cast<float>(objcat.ijoi(k, nfr)), static_cast<float>(objcat.ijoj(k, nfr))) << '\n';
    f.close();
}

void negative_warning(int i, int j) {
    outln("  +++ warning, negative co-ordinate at" + fmt::I(i, 7) + fmt::I(j, 7) + " object not added +++");
}

}  // namespace xov

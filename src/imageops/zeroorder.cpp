#include "imageops/zeroorder.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/regionbox.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "imageops/frameops.h"

namespace xov {

namespace {

constexpr int kMaxZeroOrders = 50;
constexpr int kLine = 40;

// A zero order and its clean area, corners ordered.
struct ZeroOrder {
    Region zero, clean;
};

// A box line read into ordered corners; false (message printed) for a bad
// line.  e is the line as a region reader took it (its numbers in the
// picture's pixels).
bool read_box(const RegionLine& e, std::string_view line, const Region& pic1, Region& r) {
    int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
    if (rdcoobox(e, line, i1, j1, i2, j2, xovarm.iorient, pic1.i2, pic1.j2) != 0) return false;
    r = Region{std::min(i1, i2), std::max(i1, i2), std::min(j1, j2), std::max(j1, j2)};
    return true;
}

bool read_box(std::string_view line, const Region& pic1, Region& r) { return read_box(region_line(line), line, pic1, r); }

// The typed line names a box file: the first answer, one word, neither
// "b" nor a number.
bool names_file(std::string_view line) {
    std::array<int, 2> ib{}, ie{};
    if (fstr(line, static_cast<int>(line.size()), ib, ie) != 1) return false;
    const std::string_view w = line.substr(static_cast<std::size_t>(ib[0] - 1), static_cast<std::size_t>(ie[0] - ib[0] + 1));
    float v = 0.0f;
    return w != "b" && !read_real(w, v);
}

// The reading of a box file: up to 10 leading lines that begin with "#"
// are passed over, and ds9's header words ("global ...", the coordinate
// system, which holds for the boxes after it) wherever they stand; its
// positions are taken into the frame's pixels.
struct BoxFile {
    std::ifstream in;
    std::string name;
    RegionReader reader;
    int hashes = 10;       // leading "#" lines still passed over
    bool leading = true;   // no box line read yet
    bool refused = false;  // a file whose positions are not the picture's pixels
};

// The next box line, cut or padded to 40 columns; false at the end of the
// file, or with `refused` set after the message for a file whose positions
// are not the picture's pixels.
bool next_box_line(BoxFile& f, std::string& line, RegionLine& e) {
    while (std::getline(f.in, line)) {
        e = f.reader.line(line);
        if (e.kind == RegionLine::foreign) {
            foreign_region_message(f.name, e);
            f.refused = true;
            return false;
        }
        const bool hash = !line.empty() && line[0] == '#';
        if (hash && f.leading && f.hashes > 0) {
            --f.hashes;
            continue;
        }
        if (e.kind == RegionLine::comment && !hash) continue;
        f.leading = false;
        line = padto(line, kLine);
        return true;
    }
    return false;
}

// The pairs of a box file for frame nfr; false (with its message) when the
// command must end.
bool read_file(std::string_view name, int nfr, const Region& pic1, std::vector<ZeroOrder>& list) {
    BoxFile f{std::ifstream{std::string(trimr(name))}, std::string(trimr(name)), RegionReader(nfr)};
    if (!f.in) {
        outln(ff("  *** No such file ** "));
        return false;
    }
    std::string line;
    RegionLine e;
    bool have = next_box_line(f, line, e);
    while (have && static_cast<int>(list.size()) < kMaxZeroOrders) {
        ZeroOrder z;
        if (!read_box(e, line, pic1, z.zero)) {
            outln(ff("  *** input format error ***"));
            return false;
        }
        if (!next_box_line(f, line, e)) {
            if (!f.refused) outln(ff("  input error, odd number of boxes, aborted"));
            return false;
        }
        if (!read_box(e, line, pic1, z.clean)) {
            outln(ff("  *** input format error ***"));
            return false;
        }
        list.push_back(z);
        have = next_box_line(f, line, e);
    }
    return !f.refused;
}

}  // namespace

bool fixzerord(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const Region pic1 = picture_of(nfr, p);
    outln(std::string("  Spectral Zero order interpolation: Enter 2 bpfi ") + "boxes (b n1 n2 n3 n4)");
    outln("  for each zero order, or file name");
    std::vector<ZeroOrder> list;
    while (static_cast<int>(list.size()) < kMaxZeroOrders) {
        out("  Enter zero order corner co-ords(<cr>=end): ");
        std::string line;
        if (read_answer(line, kLine) != ReadStatus::ok) return true;
        if (isblank_text(line)) break;
        if (list.empty() && names_file(line)) {
            if (!read_file(line, nfr, pic1, list)) return true;
            break;
        }
        ZeroOrder z;
        if (!read_box(line, pic1, z.zero)) continue;
        for (;;) {
            out("  Enter clean area corner co-ords:      ");
            if (read_answer(line, kLine) != ReadStatus::ok) return true;
            if (!isblank_text(line) && read_box(line, pic1, z.clean)) break;
        }
        list.push_back(z);
    }
    // Boxes are cut to the picture: nothing outside it is read or written.
    for (const ZeroOrder& z : list) {
        const int ia = std::max(z.clean.i1, 1), ib = std::min(z.clean.i2, pic1.i2);
        if (ib < ia) continue;
        const int za = std::max(z.zero.i1, 1), zb = std::min(z.zero.i2, pic1.i2);
        for (int j = std::max(z.zero.j1, 1); j <= std::min(z.zero.j2, pic1.j2); ++j) {
            std::int32_t* row = &p.ix(1, j, nfr);
            // An exact sum: a long row on a high level lies beyond the
            // whole numbers a real holds.
            // Blank pixels are no background: the mean is of the valued
            // ones; a row without any is left as it is, and a blank pixel
            // of the zero order stays blank.
            long long sum = 0;
            int n = 0;
            for (int i = ia; i <= ib; ++i) {
                if (is_blank(row[i - 1])) continue;
                sum += row[i - 1];
                ++n;
            }
            if (n == 0) continue;
            const std::int32_t m = nint(static_cast<double>(sum) / n);
            for (int i = za; i <= zb; ++i)
                if (!is_blank(row[i - 1])) row[i - 1] = m;
        }
    }
    pic.nfl(6, nfr) = 1;
    outln(" ..." + fmt::I(static_cast<long long>(list.size()), 3) + " zero orders fixed..");
    return true;
}

}  // namespace xov

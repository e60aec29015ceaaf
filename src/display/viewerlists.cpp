#include "display/viewerlists.h"

#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/platform.h"
#include "common/regionbox.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "display/viewerfiles.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr int kMaxMarks = 1000;  // marks taken from one reading
constexpr int kLineCols = 40;    // columns of a region line that are looked at

void added_line(int n) { outln(" ..." + fmt::I(n, 3) + " objects added to posfile"); }

// The ds9 entries of one kind: point entries ("poi" in columns 2 to 4 and
// "mage" starting two to five columns after the first "#", as older ds9
// versions write them, or a point entry as ds9 writes it now, "point(" in
// column 1), or excluded boxes ("-box").
bool ds9_entry(std::string_view s, const RegionLine& r, bool points) {
    if (!points) return r.kind == RegionLine::entry && r.shape == RegionShape::box && r.excluded;
    if (r.kind == RegionLine::entry && r.shape == RegionShape::point) return true;
    if (s.size() < 4 || s.substr(1, 3) != "poi") return false;
    const std::size_t hash = s.find('#');
    if (hash == std::string_view::npos || hash + 2 >= s.size()) return false;
    return s.substr(hash + 2, 7).find("mage") != std::string_view::npos;
}

// The first two numbers between the first "(" and the first ")" of the
// ds9 entries of one kind, each printed as it is taken; the reading stops
// at an entry whose numbers cannot be read.  False, with a line, for a
// file whose positions are not the picture's pixels.
bool ds9_marks(std::istream& in, int nfr, bool points, Marks& m) {
    // Positions in physical coordinates are taken into the frame's pixels.
    RegionReader reader(nfr);
    std::string raw;
    while (m.size() < kMaxMarks && std::getline(in, raw)) {
        const RegionLine r = reader.line(raw);
        // An entry that names a sky system after it is passed over; a
        // file in a sky system, or in physical coordinates that the
        // frame's LTM turns, is refused.
        if (r.kind == RegionLine::foreign && (r.shape == RegionShape::none || r.turned)) {
            foreign_region_message("ds9.reg", r);
            return false;
        }
        if (r.kind == RegionLine::foreign) continue;
        const std::string_view s = std::string_view(raw).substr(0, std::min<std::size_t>(raw.size(), kLineCols));
        if (!ds9_entry(s, r, points)) continue;
        const std::size_t open = s.find('('), close = s.find(')');
        float xy[2] = {0.0f, 0.0f};
        if (open == std::string_view::npos) break;
        if (region_reals(r.numbers, xy) < 2) break;
        const int i = nint(xy[0]), j = nint(xy[1]);
        m.i.push_back(i);
        m.j.push_back(j);
        const int ccol = close == std::string_view::npos ? 0 : static_cast<int>(close) + 1;
        outln(ff(static_cast<int>(open) + 1, ccol, xy[0], xy[1], i, j));
    }
    return true;
}

}  // namespace

bool viewer_list(int& nfr) {
    const int past = objcat.nposfil + 1;
    if (querynfr(nfr, past, 0) != kQnfrDone) return false;
    if (nfr > objcat.nposfil) {
        outln("  +++ no position file on frame # >=" + fmt::I(past, 2));
        return false;
    }
    return true;
}

bool makecoo(int nfr, int ipar) {
    if (!viewer_list(nfr)) return true;
    const std::string name = handmarkname(nfr);
    if (!file_exists(name)) {
        if (ipar == 1) wdspos(nfr, 1);
        return true;
    }
    if (ipar == 2) {
        file_delete(name);
        outln("  ... .COO file cleared");
        return true;
    }
    Marks m;
    {
        std::ifstream in(name);
        m = read_handmarks(in, kMaxMarks);
    }
    if (ipar == 1) {
        combinecc(nfr, m.i, m.j);
        added_line(m.size());
    } else {
        deletecc(nfr, m.i, m.j);
    }
    file_delete(name);
    wdspos(nfr, 1);
    return true;
}

bool makereg(int nfr, int ipar) {
    if (!viewer_list(nfr)) return true;
    const std::string name = "ds9.reg";
    if (!file_exists(name)) {
        if (ipar == 1) wdspos(nfr, 1);
        return true;
    }
    std::ifstream in(name);
    Marks m;
    if (!ds9_marks(in, nfr, ipar == 1, m)) return true;
    if (ipar == 1) {
        combinecc(nfr, m.i, m.j);
        added_line(m.size());
    } else {
        deletecc2(nfr, m.i, m.j);
    }
    return true;
}

void combinecc(int nfr, std::span<const int> iitem, std::span<const int> jjtem) {
    int& nob = objcat.nob(nfr);
    bool room = true;
    for (std::size_t k = 0; k < iitem.size() && k < jjtem.size(); ++k) {
        const int i = iitem[k], j = jjtem[k];
        if (i < 0 || j < 0) {
            negative_warning(i, j);
            continue;
        }
        // The list never grows past its room: the full-list message once,
        // and no mark after it is added.
        if (room) room = list_room(nfr, 1);
        if (!room) continue;
        ++nob;
        objcat.ijoi(nob, nfr) = i;
        objcat.ijoj(nob, nfr) = j;
        objcat.idob(nob, nfr) = kObjAdded;
    }
    arranpos(nob, list_i(nfr), list_j(nfr), list_code(nfr));
}

void deletecc(int nfr, std::span<const int> iitem, std::span<const int> jjtem) {
    for (std::size_t k = 0; k < iitem.size() && k < jjtem.size(); ++k) {
        int iir = 0, jjr = 0, idel = 0;
        zapobj(nfr, iitem[k], jjtem[k], iir, jjr, idel);
        if (idel == 1)
            outln("  ++ marked obj #" + fmt::I(static_cast<long long>(k) + 1, 5) + " @" + fmt::I(iir, 6) + fmt::I(jjr, 6) +
                  "  ... deleted");
    }
}

void deletecc2(int nfr, std::span<const int> iitem, std::span<const int> jjtem) {
    const int old = objcat.nob(nfr);
    const int nnew = static_cast<int>(std::min(iitem.size(), jjtem.size()));
    // A file without boxes says nothing about which objects to keep.
    if (nnew == 0) {
        outln("  *** no boxes in the region file: list" + fmt::I(nfr, 2) + " kept as it was ***");
        return;
    }
    // Objects of the list at a box stay; boxes at no object's place are
    // objects the file adds.
    const int kept = common_places(list_i(nfr).first(static_cast<std::size_t>(std::max(old, 0))),
                                   list_j(nfr).first(static_cast<std::size_t>(std::max(old, 0))), iitem, jjtem);
    for (int k = 1; k <= nnew; ++k) {
        objcat.ijoi(k, nfr) = iitem[static_cast<std::size_t>(k - 1)];
        objcat.ijoj(k, nfr) = jjtem[static_cast<std::size_t>(k - 1)];
        // The positions come from the viewer, which keeps no codes: each
        // one is a region object.
        objcat.idob(k, nfr) = kObjAdded;
    }
    objcat.nob(nfr) = nnew;
    outln(" ++" + fmt::I(old - kept, 5) + " objects deleted from original pos file");
    if (nnew > kept) added_line(nnew - kept);
}

}  // namespace xov

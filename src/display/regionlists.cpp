#include "display/regionlists.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/regionbox.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "display/viewerfiles.h"
#include "display/viewerlists.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr int kMaxLines = 100'000;  // entries read from one region file
constexpr int kMaxArrows = 100;
constexpr int kMaxArrowDeletes = 2000;
constexpr int kGridPasses = 20;

using fmt::I;

// Grid entries: a box of no width or no height draws a line.  The zero is
// written " 0", the other numbers in 5 columns.
std::string box_w0(int x, int y, int w) { return " BOX(" + I(x, 5) + "," + I(y, 5) + "," + I(w, 5) + ", 0)"; }
std::string box_0h(int x, int y, int h) { return " BOX(" + I(x, 5) + "," + I(y, 5) + ", 0," + I(h, 5) + ")"; }

// The coarse grid over a W x H frame: lines every 310 and 500 pixels (the
// step along x and y swap with the orientation) and a small cross at the
// centre of every cell.
void write_grid(std::ostream& f, int W, int H, int iorient) {
    const bool o0 = iorient == 0;
    // Lines across x: each pass tests before it steps, so the last line
    // lies past the picture's edge.
    int na = 0;
    for (int x = 0, pass = 1; pass <= kGridPasses && x <= W; ++pass) {
        x += o0 ? 310 : 500;
        ++na;
        f << (o0 ? box_w0(x, H / 2, H) : box_0h(x, H / 2, H)) << '\n';
    }
    int nb = 0;
    for (int y = 0, pass = 1; pass <= kGridPasses && y <= H; ++pass) {
        y += o0 ? 500 : 310;
        ++nb;
        f << (o0 ? box_0h(W / 2, y, W) : box_w0(W / 2, y, W)) << '\n';
    }
    // One cross per grid cell, so that the crosses follow the lines on
    // frames that are not square.
    if (iorient != 0 && iorient != 1) return;
    for (int a = 1; a <= na; ++a)
        for (int b = 1; b <= nb; ++b) {
            if (o0) {
                const int x = -155 + 310 * a, y = -250 + 500 * b;
                f << box_0h(x, y, 7) << '\n' << box_w0(x, y, 7) << '\n';
            } else {
                const int x = -250 + 500 * a, y = -155 + 310 * b;
                f << box_w0(x, y, 7) << '\n' << box_0h(x, y, 7) << '\n';
            }
        }
}

// The text entry of object k at (i, j): its number, shifted a little off
// the object.
std::string numbertext(int k, int i, int j, int code, int iorient) {
    const std::string t = fmt::ffint(k);
    const int d = iorient == 0 ? 5 : -5;
    return std::string(code == 0 ? " TEXT(" : "-TEXT(") + I(i - d, 5) + "," + I(j - d, 5) + "," + fmt::ffint(static_cast<long long>(t.size())) +
           " ,\"" + t + "\")";
}

// Appends (i, j) with its code when the list has room (the full-list
// message once, then every later object is refused).
bool append(int nfr, int i, int j, int code, bool& room) {
    if (room) room = list_room(nfr, 1);
    if (!room) return false;
    const int n = ++objcat.nob(nfr);
    objcat.ijoi(n, nfr) = i;
    objcat.ijoj(n, nfr) = j;
    objcat.idob(n, nfr) = code;
    return true;
}

// An arrow's line as deline tests it.
struct ArrowLine {
    float x1, y1, x2, y2, slope;
    int nx1, ny1, nx2, ny2;
    bool spares_saturated;
};

}  // namespace

bool saocoo(int nfr, int ipart) {
    if (!viewer_list(nfr)) return true;
    const std::string name = regionname(nfr);
    const int nob = objcat.nob(nfr);
    int k1 = 1, k2 = nob;
    if (ipart == kSaoBoxesRange) {
        int first = 1, last = nob;
        if (!ask2i("  Enter object number range [" + I(first, 6) + I(last, 6) + "]: ", first, last)) return true;
        k1 = std::max(first, 1);
        k2 = std::min(last, nob);
    }
    OutFile f;
    if (opennew(f, kOpennewMoveAside, 35, name) != 0) return true;
    f << "# sao region file for: " << '\n';
    f << "# ..." << fmt::A(objcat.pcomment(nfr), kPcommentLen) << '\n';
    f << "# type  x y (circle=afin, box=hand edited)" << '\n';
    // The SAOimage dialect names no coordinate system: its positions are
    // the picture's pixels, a cut-out's too.
    const int W = pic.nii(nfr), H = pic.njj(nfr);
    write_grid(f, W, H, xovarm.iorient);
    float dx = 0.0f, dy = 0.0f;
    fixsaocor(dx, dy, xovarm.iorient, W, H);
    if (ipart == kSaoNumbers) {
        for (int k = k1; k <= k2; ++k)
            f << numbertext(k, objcat.ijoi(k, nfr), objcat.ijoj(k, nfr), objcat.idob(k, nfr), xovarm.iorient) << '\n';
    } else {
        objcat.ireadsaoreg = 0;
        for (int k = k1; k <= k2; ++k) {
            // Found objects get the larger box, added ones the smaller; the
            // reader tells them apart by the size.
            const float s = (objcat.idob(k, nfr) == kObjFound ? 0.5f : 0.3f) * static_cast<float>(xovarm.iir);
            f << "-BOX(" << fmt::F(static_cast<float>(objcat.ijoi(k, nfr)) - dx, 7, 1) << ","
              << fmt::F(static_cast<float>(objcat.ijoj(k, nfr)) - dy, 7, 1) << "," << fmt::F(s, 5, 1) << "," << fmt::F(s, 5, 1)
              << ")" << '\n';
        }
    }
    if (!f.close()) return true;
    outln(" ... posfil written out as: " + fmt::A(name, 20));
    if (ipart == kSaoBoxes) {
        outln("  SAO image posfil display: BOX=original objects,");
        outln("    add obj: CIRCLE(e); delete obj: CIRCLE(s) or d");
    }
    return true;
}

bool saoposf(int nfr, const Pics& p, int /*ipar*/) {
    const int past = objcat.nposfil + 1;
    if (querynfr(nfr, past, 0) != kQnfrDone) return true;
    if (nfr > objcat.nposfil) {
        outln("  no pos file allow for frame " + fmt::ffint(nfr));
        return true;
    }
    const std::string name = regionname(nfr);
    std::ifstream in(name);
    if (!in) {
        outln(" ** " + fmt::A(name, 20) + " file does not exist");
        return true;
    }
    // The file's lines, header and comment lines left out wherever they
    // stand: SAOimage and ds9's SAOimage format write a comment or none at
    // the top, ds9's own format three header lines.
    // Positions in ds9's physical coordinates are taken into the picture's
    // pixels through the frame's LTV and LTM.
    std::vector<RegionLine> lines;
    {
        RegionReader reader(nfr);
        std::string raw;
        for (int nline = 0; nline < kMaxLines && std::getline(in, raw); ++nline) {
            RegionLine r = reader.line(raw);
            if (r.kind == RegionLine::foreign) {
                foreign_region_message(name, r);
                return true;
            }
            if (r.kind != RegionLine::comment) lines.push_back(std::move(r));
        }
    }
    if (lines.empty()) {
        outln(" *** empty .reg file, no pos update done ");
        return true;
    }
    const SavedList saved(nfr);
    const int old = objcat.nob(nfr);
    objcat.nob(nfr) = 0;
    const int iadu = nint(xovarm.adusat);
    const float small = 0.4f * static_cast<float>(xovarm.iir);
    float dx = 0.0f, dy = 0.0f;
    fixsaocor(dx, dy, xovarm.iorient, pic.nii(nfr), pic.njj(nfr));
    std::vector<Arrow> arrows;
    int nadd = 0, nomark = 0;
    std::vector<int> boxi, boxj;  // places of the boxes taken into the list
    bool room = true;
    // Entries that say something about the list's objects: kept boxes, marks
    // that add or delete, arrows.  A file with none of them (only numbers as
    // text, only the grid, or shapes this reader does not know) says nothing
    // about which objects to keep, so the list is left as it was.
    int nknown = 0;
    for (const RegionLine& r : lines) {
        const std::string& s = r.text;
        const std::string& numbers = r.numbers;
        // An excluded box is an object kept (the viewers write the shape
        // names in upper case, SAOimage, or lower case, ds9).
        if (r.shape == RegionShape::box && r.excluded) {
            ++nknown;
            std::array<float, 3> v{};
            if (region_reals(numbers, v) < 3) {
                outln(" *** .reg input format error ***");
                saved.restore(nfr);
                return true;
            }
            const int bi = nint(v[0] + dx), bj = nint(v[1] + dy);
            if (append(nfr, bi, bj, v[2] > small ? kObjFound : kObjAdded, room)) {
                boxi.push_back(bi);
                boxj.push_back(bj);
            }
            continue;
        }
        if (r.shape == RegionShape::arrow) {
            ++nknown;
            if (static_cast<int>(arrows.size()) >= kMaxArrows)
                outln(" ***  Too many bad columns (max=100), rest not done");
            else
                arrows.push_back({s.substr(1, 2), numbers});
            continue;
        }
        std::array<float, 2> v{};
        if (region_reals(numbers, v) < 2) {
            outln(" *** .reg input format error ***");
            saved.restore(nfr);
            return true;
        }
        int i = nint(v[0] + dx), j = nint(v[1] + dy);
        // A circle, point or ellipse marks a place: excluded to add an
        // object there, included (a blank before the shape, or the shape
        // in column 1 as ds9 saves it) to delete the object there.
        const bool mark = r.shape == RegionShape::point || r.shape == RegionShape::ellipse || r.shape == RegionShape::circle;
        if (!mark) continue;
        ++nknown;
        if (r.shape == RegionShape::ellipse) localmax(p, nfr, pic.nii(nfr), pic.njj(nfr), i, j, 2);
        if (r.excluded) {
            if (i <= 0 || j < 0) {
                negative_warning(i, j);
            } else if (i > pic.nii(nfr) || j > pic.njj(nfr)) {
                // Past the picture's far edges (a mark beyond the 32-bit
                // range is held at its limit, so it lands here too).
                outln("  +++ warning, co-ordinate outside the picture at" + I(i, 7) + I(j, 7) + " object not added +++");
            } else if (append(nfr, i, j, kObjAdded, room)) {
                ++nadd;
            }
        } else {
            int iir = 0, jjr = 0, idel = 0;
            zapobj(nfr, i, j, iir, jjr, idel);
            if (idel == 0) {
                ++nomark;
                outln(" " + I(nomark, 3) + ": marked for delete @" + I(i, 5) + I(j, 5) + " + no obj found +");
            }
        }
    }
    if (nknown == 0) {
        saved.restore(nfr);
        outln(" *** no object entries in the .reg file, no pos update done ");
        return true;
    }
    int ndel = 0;
    deline(nfr, arrows, xovarm.ideld, iadu, ndel, p, dx, dy);
    const int nnew = objcat.nob(nfr);
    // A box at no place of the list as it was is an object the file adds
    // (a file written for another list, or boxes drawn in the viewer);
    // every object of the old list or added that is not in the new one
    // was deleted.
    const int added = nadd + static_cast<int>(boxi.size()) - common_places(saved.i, saved.j, boxi, boxj);
    outln(" .. Total of" + I(added, 4) + " objs added;   " + I(old + added - nnew, 5) + " objs deleted of which" + I(ndel, 6) +
          " from bad lines");
    outln("       " + I(nomark, 4) + " position marked for deletion with no objs found");
    outln("    New total number of objects:" + I(nnew, 6));
    outln("  ---  pos file rearranged ordered in j, .reg NOT upated.");
    arranpos(nnew, list_i(nfr), list_j(nfr), list_code(nfr));
    objcat.ireadsaoreg = 1;
    return true;
}

void deline(int nfr, std::span<const Arrow> arrows, int iwd, int iadu, int& ndel, const Pics& p, float delx, float dely) {
    ndel = 0;
    const float w = static_cast<float>(iwd);
    std::vector<ArrowLine> lines;
    for (std::size_t k = 0; k < arrows.size(); ++k) {
        // Start, length, a number not used, and the angle in degrees.
        std::array<float, 5> v{};
        const int n = region_reals(arrows[k].numbers, v);
        if (n < 0) {
            outln("  +++ read error ARROW entry " + fmt::ffint(static_cast<long long>(k) + 1));
            continue;
        }
        // An entry short of numbers ends the work on the arrows.
        if (n < 5) return;
        ArrowLine a{};
        a.x1 = v[0] + delx;
        a.y1 = v[1] + dely;
        const float len = v[2], ang = v[4] / 57.2958f;
        a.x2 = a.x1 - std::sin(ang) * len;
        a.y2 = a.y1 + std::cos(ang) * len;
        if (a.x1 > a.x2) {
            std::swap(a.x1, a.x2);
            std::swap(a.y1, a.y2);
        }
        a.nx1 = nint(a.x1 - w);
        a.nx2 = nint(a.x2 + w);
        a.ny1 = nint(a.y1);
        a.ny2 = nint(a.y2);
        a.slope = std::fabs(a.x2 - a.x1) > 2.0f ? (a.y2 - a.y1) / (a.x2 - a.x1) : 1000.0f;
        a.spares_saturated = arrows[k].cols.empty() || arrows[k].cols[0] == ' ';
        outln(fmt::A(arrows[k].cols, 2) + " " + fmt::A(arrows[k].numbers, 30) + I(a.nx1, 5) + I(a.ny1, 5) + I(a.nx2, 5) +
              I(a.ny2, 5) + fmt::F(a.slope, 9, 3));
        lines.push_back(a);
    }
    const int nob = objcat.nob(nfr);
    std::vector<int> gone;
    for (int k = 1; k <= nob; ++k) {
        const int i = objcat.ijoi(k, nfr), j = objcat.ijoj(k, nfr);
        bool full = false;
        for (const ArrowLine& a : lines) {
            if (i < a.nx1 || i > a.nx2 || j < std::min(a.ny1, a.ny2) || j > std::max(a.ny1, a.ny2)) continue;
            float lo, hi;
            if (std::fabs(a.slope) < 100.0f) {
                const float y = (static_cast<float>(i) - a.x1) * a.slope + a.y1;
                lo = y - w;
                hi = y + w;
            } else {
                lo = std::min(a.y1, a.y2);
                hi = std::max(a.y1, a.y2);
            }
            const float fj = static_cast<float>(j);
            if (!(lo < fj && fj < hi)) continue;
            if (static_cast<int>(gone.size()) >= kMaxArrowDeletes) {
                outln("  ***bad column delete array overflow 2000 **");
                full = true;
                break;
            }
            if (!(a.spares_saturated && picture_value(nfr, i, j, p) >= iadu)) gone.push_back(k);
            break;
        }
        if (full) break;
    }
    delobj(gone, nfr);
    ndel = static_cast<int>(gone.size());
}

void localmax(const Pics& p, int nfr, int ni, int nj, int& i, int& j, int irad) {
    ni = std::min(ni, p.nu);
    nj = std::min(nj, p.nv);
    // A start off the picture has no pixel of its own: the first pixel of
    // the window is the first best.
    bool have = i >= 1 && j >= 1 && i <= ni && j <= nj;
    std::int32_t best = have ? p.ix(i, j, nfr) : 0;
    int bi = i, bj = j;
    // The window's edges in 64 bits: a start near the integer limits
    // gives an empty window, not a wrapped one.
    const int j1 = static_cast<int>(std::max<long long>(static_cast<long long>(j) - irad, 1));
    const int j2 = static_cast<int>(std::min<long long>(static_cast<long long>(j) + irad, nj));
    const int i1 = static_cast<int>(std::max<long long>(static_cast<long long>(i) - irad, 1));
    const int i2 = static_cast<int>(std::min<long long>(static_cast<long long>(i) + irad, ni));
    for (int jj = j1; jj <= j2; ++jj) {
        const std::int32_t* row = p.ixb + p.word(1, jj, nfr) - 1;
        for (int ii = i1; ii <= i2; ++ii)
            if (!have || row[ii] > best) {
                best = row[ii];
                bi = ii;
                bj = jj;
                have = true;
            }
    }
    i = bi;
    j = bj;
}

}  // namespace xov

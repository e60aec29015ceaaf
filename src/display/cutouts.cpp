#include "display/cutouts.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "common/console.h"
#include "common/devices.h"
#include "common/dirtable.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "display/chfitsname.h"
#include "display/viewerfiles.h"
#include "display/viewerlaunch.h"
#include "display/viewerlists.h"
#include "numeric/stripsky.h"
#include "picfile/fitswrite.h"

namespace xov {

namespace {

constexpr int kSkyStrips = 10;     // rows of the sky measure of the limits
constexpr int kMaxLocated = 50;    // object numbers of one "lcob" list
constexpr int kListLine = 60;      // characters of the typed number list
constexpr int kMaxHalf = 199;      // largest half size of an object cut-out
constexpr int kObjectLen = 35;     // OBJECT text of an object cut-out
constexpr int kSpecMargin = 20;    // columns beside a slit's ends
constexpr int kSpecEnds = 30;      // rows beyond the spectrum's ends
constexpr float kMaxHalfLength = 600.0f;
constexpr std::string_view kSpecObject = " temporary file                    ";
constexpr int kSpecObjectLen = 20;  // OBJECT characters of a rebuilt working header

// Defaults of the questions: the last answer in this run.
int last_object = 0;
float last_xshift = 0.0f;

void too_large() { outln("  +++ object number too large +++ "); }
void too_small() { outln("  +++ object number must be 1 or more +++ "); }

// The list of frame f: a number above the lists is reported and the frame
// asked (plain question) until it names a list.  False at an end of input.
bool object_list(int& f, int kf) {
    const int lists = std::min(objcat.nposfil, kListStore);
    for (;;) {
        if (f > lists) {
            outln(ff("  +++ position file for fr#", f, " not allowed"));
            f = 0;
        }
        if (querynfr(f, kf, 0) != kQnfrDone) return false;
        if (f >= 1 && f <= lists) return true;
    }
}

// The limits of the whole frame from its sky: sky - 2.5 sigma and
// sky + dsup sigma.
void sky_limits(int f, const Pics& p, int& ilow, int& iup, bool show) {
    float sky = 0.0f, sig = 0.0f;
    stripsky(f, 1, 1, pic.nii(f), pic.njj(f), kSkyStrips, sky, sig, 0, p);
    dslimits(sky, sig, tvparm.dsup, ilow, iup, show);
}

// The window x1..x2 x y1..y2 of frame f copied into buf, row after row.
void copy_window(int f, int x1, int x2, int y1, int y2, const Pics& p, std::vector<std::int32_t>& buf) {
    const int nx = x2 - x1 + 1, ny = y2 - y1 + 1;
    buf.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    std::int32_t* out = buf.data();
    for (int j = y1; j <= y2; ++j, out += nx) {
        const std::int32_t* row = &p.ix(x1, j, f);
        std::copy(row, row + nx, out);
    }
}

// The side of an object window along one axis: h each way around c, held
// inside 1..n; at an edge the far end follows so that the window stays
// about centred (2c + 1 at the low edge, 2c - n at the high edge), both
// kept inside the picture.
void object_side(int c, int h, int n, int& lo, int& hi) {
    lo = std::max(c - h, 1);
    hi = std::min(n, c + h);
    if (lo == 1) {
        hi = std::min(2 * c + 1, n);
    } else if (hi == n) {
        lo = std::max(2 * c - n, 1);
    }
}

// A window side cut to at most len, (width - len) / 2 dropped at the low end.
void cut_side(int& lo, int& hi, int len) {
    const int width = hi - lo + 1;
    if (width <= len) return;
    lo += (width - len) / 2;
    hi = lo + len - 1;
}

// The directory file name of frame f's picture (blank when none).
std::string directory_name(int f) {
    const int n = pic.nf(f);
    return n >= 1 && n <= kDirSlots ? std::string(trimr(dir.nfilen(n))) : std::string();
}

void outside() { outln("  *** window outside the picture ***"); }

// Writes and shows the cut-out of object k of list f; false when the file
// could not be written (the command then ends).
bool show_object(int f, int k, int ilow, int iup, const Pics& p) {
    const int ci = objcat.ijoi(k, f), cj = objcat.ijoj(k, f);
    const int h = std::min(10 * xovarm.ior + 10, kMaxHalf);
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    object_side(ci, h, pic.nii(f), x1, x2);
    object_side(cj, h, pic.njj(f), y1, y2);
    if (x2 < x1 || y2 < y1) {
        outside();
        return true;
    }
    std::vector<std::int32_t> buf;
    copy_window(f, x1, x2, y1, y2, p, buf);
    const int nx = x2 - x1 + 1, ny = y2 - y1 + 1;
    outln("  ...object #" + fmt::I(k, 5) + " @I/x:" + fmt::I(ci, 5) + " J/y:" + fmt::I(cj, 5) + "     (size:" +
          fmt::I(ny, 4) + fmt::I(nx, 4) + ")");
    std::string name;
    chfitsname(name, k, "xovobj");
    const std::string object = padto(" cutout image " + directory_name(f), kObjectLen);
    if (!dsfitsfile(name, buf.data(), nx, ny, nx, ny, object, xovarm.ibyte != 1)) return false;
    const std::string opts = saostring(ilow, iup, tvparm.icolor, name, 0, nx, ny);
    // SAOimage, whatever the parameter `display` names.
    shell_background(viewer_command("saoimage", opts));
    return true;
}

}  // namespace

bool locaobj(int f, int iobj, int kf) {
    if (!object_list(f, kf)) return true;
    std::vector<int> nums;
    if (iobj > 0) {
        nums.push_back(iobj);
    } else {
        outln("  (warning: ++ current .COO file will be erased++)");
        out("      Enter object #s to be located (mfo format): ");
        std::string line;
        if (read_raw(line, kListLine) != ReadStatus::ok) return true;
        // The list as typed from its first word: leading blanks would send
        // the list reader to a further line.
        const std::size_t b = line.find_first_not_of(' ');
        if (b != std::string::npos) {
            int n = 0;
            mfnum(std::string_view(line).substr(b), kListLine, nums, kMaxLocated, n, 0);
            nums.resize(static_cast<std::size_t>(std::max(n, 0)));
        }
    }
    std::vector<int> located;
    for (int k : nums) {
        if (k < 1) {
            too_small();
            continue;
        }
        if (k > objcat.nob(f)) {
            too_large();
            continue;
        }
        outln("  Obj#" + fmt::Iscreen(k, 5) + " @ I:" + fmt::Iscreen(objcat.ijoi(k, f), 5) + " J:" + fmt::Iscreen(objcat.ijoj(k, f), 5));
        located.push_back(k);
    }
    makecoo(f, 2);
    OutFile file;
    if (opennew(file, kOpennewDelete, kListLine, handmarkname(f)) != 0) return true;
    for (int k : located) file << fmt::I(objcat.ijoi(k, f), 4) << ' ' << fmt::I(objcat.ijoj(k, f), 4) << '\n';
    return true;
}

bool dispobj(int f, int iobj, int& koldobj, const Pics& p) {
    if (!object_list(f, p.kf) || !frame_loaded(f)) return true;
    int ilow = 0, iup = 0;
    sky_limits(f, p, ilow, iup, false);
    std::string name;
    if (koldobj != 0) chfitsname(name, koldobj, "xovobj");
    int shown = 0;  // the object shown last in this command
    for (;;) {
        int k = iobj;
        if (iobj <= 0) {
            for (;;) {
                out("  Enter object number [" + fmt::I(last_object, 5) + "]: ");
                int v = last_object;
                const int st = read1i(v);
                if (st == kReadEof) {
                    if (shown != 0) koldobj = shown;
                    return true;
                }
                if (st != kReadDone) continue;
                if (v < 0) {
                    too_small();
                    continue;
                }
                last_object = v;
                k = v;
                break;
            }
        }
        if (k > objcat.nob(f)) {
            too_large();
            iobj = 0;
            continue;
        }
        if (k == 0) {
            if (koldobj != 0) chfitsname(name, koldobj, "xovobj");
            return true;
        }
        if (!show_object(f, k, ilow, iup, p)) return true;
        shown = k;
        if (iobj > 0) {
            koldobj = k;
            return true;
        }
    }
}

bool spectrum_window(int f, const SlitList& s, int k, float xshift, float halfl, int& x1, int& x2, int& y1,
                     int& y2) {
    const std::size_t n = static_cast<std::size_t>(k - 1);
    const float w = (s.xleft[n] - s.xright[n]) / 2.0f + static_cast<float>(kSpecMargin);
    const float xm = s.xm[n], yc = s.ym[n] + s.sshift;
    const float ends = halfl + static_cast<float>(kSpecEnds);
    x1 = std::max(nint(xm - w + xshift), 1);
    x2 = std::min(pic.nii(f), nint(xm + w + xshift));
    y1 = std::max(nint(yc - ends), 1);
    y2 = std::min(pic.njj(f), nint(yc + ends));
    cut_side(x1, x2, kSpecCutCols);
    cut_side(y1, y2, kSpecCutRows);
    return x1 <= x2 && y1 <= y2;
}

bool spectrum_cutout(int f, int k, int x1, int x2, int y1, int y2, const Pics& p, std::string& name) {
    std::vector<std::int32_t> buf;
    copy_window(f, x1, x2, y1, y2, p, buf);
    const int nx = x2 - x1 + 1, ny = y2 - y1 + 1;
    chfitsname(name, k, "mospec");
    // The working header becomes the spectrum's minimal header (without
    // exposure data), which is the header the file carries.
    const std::string_view object = kSpecObject.substr(0, kSpecObjectLen);
    makefhd(f, nx, ny, 0, object);
    return dsfitsfile(name, buf.data(), nx, ny, nx, ny, object, xovarm.ibyte != 1);
}

bool dispspec(int f, const Pics& p) {
    if (querynfr(f, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(f)) return true;
    SlitList s;
    // Without a slit list (end of input at the name, an empty file) every
    // spectrum number is too large.
    if (!readaxf(s)) s.count = 0;
    for (;;) {
        out("  Enter x shift [" + fmt::F(last_xshift, 7, 1) + "]: ");
        const int st = read1r(last_xshift);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    const float halfl = std::min(s.speclen / 2.0f, kMaxHalfLength);
    int ilow = 0, iup = 0;
    sky_limits(f, p, ilow, iup, true);

    // Each spectrum rebuilds the working header; the frame's own comes back
    // at the end, so that a later "wdis" does not write a spectrum's header.
    const header_t saved = header;
    std::string written;  // the cut-out made last in this command
    for (;;) {
        out("  Enter spectrum number (0=q, -'ve=new fr): ");
        int k = 0;
        const int st = read1i(k);
        if (st == kReadEof) break;
        if (st != kReadDone) continue;
        if (k > s.count) {
            outln("  +++ spectrum number too large +++ ");
            continue;
        }
        if (k == 0) break;
        if (k < 0) {
            f = -k;
            if (querynfr(f, p.kf, 0) != kQnfrDone) break;
            outln(ff("  ... displaying spectra from frame", f));
            continue;
        }
        int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        if (!spectrum_window(f, s, k, last_xshift, halfl, x1, x2, y1, y2)) {
            outside();
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(k - 1);
        outln("  ... spectrum #" + fmt::I(k, 3) + " @ I/x:" + fmt::F(s.xm[n], 8, 2) + " J/y:" + fmt::F(s.ym[n], 8, 2) +
              fmt::F(s.rmagm[n], 6, 2) + " mag");
        if (!written.empty()) file_delete(written);
        written.clear();
        std::string name;
        const bool ok = spectrum_cutout(f, k, x1, x2, y1, y2, p, name);
        written = name;
        if (!ok) break;
        // Without a display program there is nothing to start.
        const std::string program = xov_ds();
        if (!program.empty()) shell_background(viewer_command(program, dsstring(ilow, iup, tvparm.icolor, name, 0)));
    }
    if (!written.empty()) file_delete(written);
    header = saved;
    return true;
}

}  // namespace xov

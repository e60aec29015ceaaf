#include "display/viewerlaunch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/storedcards.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "display/regionlists.h"
#include "numeric/stripsky.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

constexpr int kDfnameLen = 18;     // characters of the first argument used as a file name
constexpr int kFileNameLen = 24;   // the disk picture's name in the missing-file message
constexpr int kShownLine = 70;     // columns of the printed command line
constexpr int kProgramField = 18;  // the SAO program name field
constexpr int kSkyStrips = 10;     // rows of the sky measure of the default limits
constexpr std::string_view kTempObject = " temporary file                    ";

// A limit as the option strings carry it: its digits, with a sign when
// negative.
std::string limit_text(int v) { return std::to_string(v); }

// The colour table number as the option strings carry it: left in a field
// of two characters.
std::string colour_text(int icolor) { return fmt::A(std::to_string(icolor), 2); }

bool switch_dialect() { return trimr(plotdev.splot) == "/xwin"; }

void no_temp_file() { outln(" *** error opening temp file for output ****"); }

// Puts the cards in front of the END card of a one-block header, as far
// as the block holds them.
void add_cards(std::string& block, std::span<const std::string> cards) {
    std::size_t end = 0;
    while (end + kCardLen <= block.size() && block.compare(end, 8, "END     ") != 0) end += kCardLen;
    if (end + kCardLen > block.size()) return;
    for (const std::string& c : cards) {
        if (end + 2 * kCardLen > block.size()) break;
        block.replace(end, kCardLen, padto(c, kCardLen));
        end += kCardLen;
        block.replace(end, kCardLen, padto("END", kCardLen));
    }
}

// The cards of frame f's stored header that give its physical coordinates
// (LTV and LTM): the file shown in place of the frame's own carries them,
// so that the viewer's physical coordinates are those of the region files
// read back (RegionReader).
std::vector<std::string> physical_cards(int f) {
    std::vector<std::string> v;
    for (const char* key : {"LTV1", "LTV2", "LTM1_1", "LTM1_2", "LTM2_1", "LTM2_2"})
        if (std::string c = stored_card(f, key); !c.empty()) v.push_back(std::move(c));
    return v;
}

// Writes the temporary file with the given type and scale: the result of
// the data records; opened is false when the file could not be created.
FitsDataResult write_temp(const std::string& name, int ni, int nj, const std::int32_t* picture, int nu, int nv,
                          std::string_view objnam, const FitsScaling& sc, bool machine_order, std::span<const std::string> cards,
                          bool& opened) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    opened = static_cast<bool>(out);
    if (!opened) return FitsDataResult{false, 0};
    std::string block;
    makefhd1(ni, nj, objnam, block, sc.bzero, sc.bscale, sc.bitpix, sc.blanks);
    add_cards(block, cards);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    FitsDataResult r = fitsdataout(out, 1, picture, nu, nv, ni, nj, machine_order ? 0 : 1, sc.bscale, sc.bzero,
                                   sc.bitpix, sc.blanks);
    out.close();
    r.ok = r.ok && static_cast<bool>(out);
    return r;
}

// The limits prompt of a disk picture offers the last answer.
int last_low = 0, last_high = 0;

}  // namespace

std::string xov_ds() {
    const char* env = std::getenv("XOV_DS");
    return std::string(trimr(env != nullptr ? env : ""));
}

bool saoimage_display() {
    const std::string_view d = trimr(tvparm.display);
    return d == "sao" || d == "saoimage";
}

std::string dsstring(int ilow, int iup, int icolor, std::string_view name, int iparlog) {
    const std::string lo = limit_text(ilow), hi = limit_text(iup), c = colour_text(icolor);
    const std::string n(trimr(name));
    const int io = xovarm.iorient;
    if (switch_dialect()) {
        if (iparlog == 1) outln(" ... no X-ds log display");
        switch (io) {
            case 0: return " -xflip -xyflip  -color " + c + " " + n + " " + lo + " " + hi;
            case 2: return "  -xyflip  -color " + c + " -zoom 2 " + n + " " + lo + " " + hi;
            case 3: return "  -xyflip  -color " + c + " -zoom 3 " + n + " " + lo + " " + hi;
            // Orientation 1, and every value the dialect does not list.
            default: return " -yflip  -zlow " + lo + " -zhigh " + hi + " -color " + c + " " + n;
        }
    }
    std::string s = n + (io == 0 ? " xyflip 1 xflip 1 yflip 0 zmin " : " xyflip 0 xflip 0 yflip 1 zmin ") + lo +
                    " zmax " + hi + " color " + c;
    if (iparlog == 1) s += " log_scale 1";
    return s;
}

std::string saostring(int ilow, int iup, int /*icolor*/, std::string_view name, int iparlog, int isize, int jsize) {
    const bool flipped = xovarm.iorient == 0;
    const int x = std::clamp(flipped ? jsize : isize, 100, 1000);
    const int y = std::clamp((flipped ? isize : jsize) + 160, 100, 700);
    const std::string lo = limit_text(ilow), hi = limit_text(iup), n(trimr(name));
    const std::string geometry = std::to_string(x) + "x" + std::to_string(y) + "+0+0";
    // Orientation 0 puts pixel (1,1) at the upper right; every other value
    // is shown as orientation 1, as the region offsets treat it.
    if (iparlog == 1) {
        return flipped ? " -v -log -ul -rotate 1  -min " + lo + " -max " + hi + " " + n
                       : " -v -log -ll  -min " + lo + " -max " + hi + " " + n;
    }
    return flipped ? " -v -linear -ul -rotate 1 -geometry " + geometry + " -min " + lo + " -max " + hi + " " + n
                   : " -v -linear -ll -geometry " + geometry + " -min " + lo + " -max " + hi + " " + n;
}

void dslimits(float sky, float sig, float dsup, int& ilow, int& iup, bool show) {
    ilow = trunc_int(sky - 2.5f * sig);
    iup = trunc_int(sky + dsup * sig);
    if (show)
        outln(" default lower and upper limits (-2.5, +" + fmt::F(dsup, 5, 1) + " sig):" + fmt::I(ilow, 6) +
          fmt::I(iup, 6));
}

std::string viewer_command(std::string_view program, std::string_view options) {
    std::string cmd(trimr(program));
    std::size_t k = 0;
    while (k < options.size()) {
        const std::size_t b = options.find_first_not_of(' ', k);
        if (b == std::string_view::npos) break;
        const std::size_t e = std::min(options.find(' ', b), options.size());
        cmd += " " + shquote(options.substr(b, e - b));
        k = e;
    }
    return cmd;
}

bool dstempfile(int nfr, const std::string& name, const Pics& p, bool machine_order) {
    const std::vector<std::string> cards = physical_cards(nfr);
    return dsfitsfile(name, p.frame(nfr).data(), p.nu, p.nv, pic.nii(nfr), pic.njj(nfr), kTempObject, machine_order, cards);
}

bool dsfitsfile(const std::string& name, const std::int32_t* picture, int nu, int nv, int ni, int nj,
                std::string_view objnam, bool machine_order, std::span<const std::string> cards) {
    FitsScaling sc;
    sc.bscale = header.bscale;
    sc.bzero = header.bzero;
    // Blank pixels are written as the BLANK value, which no value takes.
    sc.blanks = ni > 0 && nj > 0 && count_blanks(picture, static_cast<std::size_t>(nu), ni, nj) > 0;
    const bool scale_ok = std::isfinite(sc.bscale) && std::isfinite(sc.bzero) && sc.bscale != 0.0f;
    bool opened = false;
    FitsDataResult r;
    if (scale_ok) {
        r = write_temp(name, ni, nj, picture, nu, nv, objnam, sc, machine_order, cards, opened);
        if (!opened) {
            no_temp_file();
            return false;
        }
    }
    // Values that do not fit 16 bits under the working header's scale
    // (or a scale that cannot be used) are never cut: the file is written
    // again with the type and scale that hold them.
    if (!scale_ok || r.clipped > 0) {
        sc = fitsscaling(picture, nu, ni, nj, sc.bscale, sc.bzero);
        if (sc.unscaled && scale_ok) outln("  +++ values do not fit 32 bits under BSCALE and BZERO: written unscaled");
        if (sc.bitpix == 32) outln("  +++ values do not fit 16 bits: picture written with 32-bit integers");
        r = write_temp(name, ni, nj, picture, nu, nv, objnam, sc, machine_order, cards, opened);
    }
    if (!opened || !r.ok) {
        no_temp_file();
        return false;
    }
    return true;
}

bool dsdriver(std::span<const int, 5> nfra, std::string_view dfname, int ipart, int iparlog, int idispar,
              const Pics& p) {
    int f = nfra[0];
    const std::string dfn = padto(dfname.substr(0, std::min<std::size_t>(dfname.size(), kDfnameLen)), kDfnameLen);
    // A first argument that is not a number names a disk file, whatever
    // the word.
    if (f == 0 && !isblank_text(dfn)) ipart = kShowDisk;

    std::string name;
    int ilow = nfra[1], iup = nfra[2];
    int isize = 0, jsize = 0;
    if (ipart == kShowDisk) {
        name = std::string(trimr(dfn)) + ".fits";
        if (!file_exists(name)) {
            outln("   *** file: " + fmt::A(name, kFileNameLen) + " does not exist ***");
            return true;
        }
        if (ilow == 0 && iup == 0) {
            if (!ask2i("  Enter lower and upper limits: ", last_low, last_high)) return true;
            ilow = last_low;
            iup = last_high;
        }
        // The window of SAOimage follows the picture's size in the file.
        long n1 = 0, n2 = 0;
        fits_image_size(name, n1, n2);
        isize = static_cast<int>(std::clamp<long>(n1, 0, 100000));
        jsize = static_cast<int>(std::clamp<long>(n2, 0, 100000));
    } else {
        if (querynfr(f, p.kf, 0) != kQnfrDone) return true;
        if (!frame_loaded(f)) return true;
        name = "xovtemp" + std::to_string(f) + ".fits";
        file_delete(name);

        // The source file is shown itself while it still holds what the
        // frame holds, and only when it is a single picture.
        const bool copy = (ipart == kShowCopy || pic.nfl(6, f) == 0) && fitspar.nextendh(f) == 1 && pic.idext(f) == 0;
        bool write = !copy;
        if (copy) {
            outln(" -- copying temporary fitsfile from original..");
            const std::string source = imdir_path(padto(picc.fitsname(f), kFitsnameLen));
            if (!isblank_text(picc.fitsname(f)) && file_exists(source)) {
                if (!file_copy(source, name)) {
                    no_temp_file();
                    return true;
                }
            } else {
                outln("  +++ can't find it....");
                write = true;
            }
        }
        if (write) {
            outln(" -- writing temporary fitsfile..... ");
            if (!dstempfile(f, name, p, saoimage_display())) return true;
        }

        if (f <= objcat.nposfil && f <= kListStore && objcat.nob(f) >= 1)
            saocoo(f, kSaoBoxes);
        else
            outln("  ... No position file attached ");

        isize = pic.nii(f);
        jsize = pic.njj(f);
        if (ilow == 0 && iup == 0) {
            float sky = 0.0f, sig = 0.0f;
            stripsky(f, 1, 1, isize, jsize, kSkyStrips, sky, sig, 0, p);
            dslimits(sky, sig, tvparm.dsup, ilow, iup);
        }
    }

    if (idispar == kViewerDs) {
        const std::string opts = dsstring(ilow, iup, tvparm.icolor, name, iparlog);
        const std::string program = xov_ds();
        outln(fmt::A(program + " " + opts, kShownLine));
        // Without a program there is nothing to start: the line would make
        // the shell run an option word or the picture file itself.
        if (!isblank_text(program)) shell_background(viewer_command(program, opts));
        return true;
    }

    const std::string opts = saostring(ilow, iup, tvparm.icolor, name, iparlog, isize, jsize);
    const std::string display(trimr(tvparm.display));
    outln(ff(display));
    const std::string program = display == "ds9" ? "ds9" : "saoimage";
    if (saoimage_display()) {
        outln(fmt::A(" .." + fmt::A(program, kProgramField) + "  " + opts, kShownLine));
        shell_background(viewer_command(program, opts));
    } else {
        // ds9 (and any other value) gets the picture alone: no limits,
        // scale or orientation.
        shell_background(viewer_command(program, name));
    }
    return true;
}

}  // namespace xov

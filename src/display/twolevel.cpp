/*
 * Draws a frame as dots where its pixels lie in a band above the sky, optionally with its numbered
 * objects. pghard picks a frame of at most 6, takes the title and derives the plot file from it,
 * measures the sky in a 31 x 31 box, and sets the band from the level. It then asks for a device.
 * A device without a cursor gets one drawing and is closed. A cursor device enters the menu loop,
 * where keys redraw, change device or ask a new level, and MapPlot::draw does each drawing.
 */
#include "display/twolevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/devices.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "display/pgcursor.h"
#include "display/pgdevice.h"
#include "numeric/pstat.h"

namespace xov {

namespace {

constexpr int kTitleLen = 30;
constexpr int kMaxMapFrame = 6;

bool cursor_device(std::string_view dev) {
    // Only the first 18 characters count, trailing blanks dropped; the match is exact.
    const std::string_view d = trimr(dev.substr(0, std::min<std::size_t>(18, dev.size())));
    return d == "/tek" || d == "/sun" || d == "/xwin";
}

// The device of an answer to the device question: a screen device as it
// stands; otherwise the plot file followed by the answer, or by the
// hard-copy device for a blank answer, and the plot file named on a line.
std::string mapdevice(std::string_view word, const std::string& file) {
    // Example: with file "M51.map", the answer "/ps" gives "M51.map/ps", and a blank answer gives
    // "M51.map" followed by the trimmed hplot.
    const std::string_view w = trimr(word.substr(0, std::min<std::size_t>(18, word.size())));
    if (cursor_device(w)) return std::string(w);
    // The file name is printed at least 13 characters wide.
    outln(fmt::A(file, std::max(13, static_cast<int>(file.size()))));
    return file + std::string(w.empty() ? trimr(plotdev.hplot) : w);
}

// The level question; false at an end of input.
bool ask_level(float& rmult) {
    // The default is put back before each question, so an earlier level is not carried over when
    // the answer is blank.
    rmult = 2.5f;
    if (!ask1r("   ENTER plot level in units of sigma (dflt=2.5): ", rmult)) return false;
    // Each new window asks again, with the same text when its sky is the same.
    answer_taken();
    return true;
}

// Holds what one drawing needs. The band and title are filled in after construction, and draw is
// called again for every redraw.
struct MapPlot {
    const Pics& p;
    int nfr = 0;
    int ipnum = 0;
    HardBand band;
    std::string title;

    void draw(float xmin, float xmax, float ymin, float ymax) const {
        pgenv(xmin, xmax, ymin, ymax, 1, 0);
        // Mode kMapObjects draws no dots, only the objects.
        if (ipnum != kMapObjects) hardmapdots(p, nfr, band);
        pglab("J/y Axis", "I/x axis", title);
        // Only frames 1 and 2 have a position list.
        if (ipnum == kMapDots || nfr > 2) return;
        pgsch(0.7f);
        // Each label sits 1.7% of the window's height below its marker.
        const float dy = 0.017f * std::fabs(ymax - ymin);
        // The count is held to 0..kNobStore.
        const int nob = std::clamp(objcat.nob(nfr), 0, kNobStore);
        std::string field(4, ' ');
        for (int k = 1; k <= nob; ++k) {
            // x is the object's J and y its I, matching the dots' axes.
            const float x = static_cast<float>(objcat.ijoj(k, nfr)), y = static_cast<float>(objcat.ijoi(k, nfr));
            pgpt1(x, y, 10);
            int nptr = 0;
            encode(field, static_cast<float>(k), 1, 0, nptr);
            pgtext(x, y - dy, field);
        }
        pgsch(1.0f);
    }
};

}  // namespace

// Example: rmode 100, sig 4, rmult 2.5 give lo = 110 and hi = 100 + 80 = 180.
HardBand hardband(float rmode, float sig, float rmult) {
    if (rmult == 0.0f) rmult = 2.5f;
    return {trunc_int(rmode + rmult * sig), trunc_int(rmode + 8.0f * rmult * sig)};
}

// Example: "M51-core.fits" gives "M51". " .x" starts its word at the ".", so the word is empty and
// hardmapname falls back to "pgplot.map".
std::string hardmapword(std::string_view title) {
    const std::string_view t = title.substr(0, std::min<std::size_t>(12, title.size()));
    const std::size_t b = t.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const std::size_t e = std::min(t.find_first_of(" .-+", b), t.size());
    return std::string(t.substr(b, e - b));
}

std::string hardmapname(std::string_view title) {
    const std::string word = hardmapword(title);
    return word.empty() ? "pgplot.map" : word + ".map";
}

void hardmapdots(const Pics& p, int nfr, HardBand band) { hardmapdots(p, nfr, band, 1, pic.nii(nfr), 1, pic.njj(nfr)); }

// The window is cut to the picture, and a window left empty draws nothing.
void hardmapdots(const Pics& p, int nfr, HardBand band, int i1, int i2, int j1, int j2) {
    i1 = std::max(i1, 1);
    j1 = std::max(j1, 1);
    i2 = std::min(i2, pic.nii(nfr));
    j2 = std::min(j2, pic.njj(nfr));
    if (i2 < i1 || j2 < j1) return;
    static std::vector<float> xs, ys;
    xs.resize(static_cast<std::size_t>(i2 - i1 + 1));
    ys.resize(static_cast<std::size_t>(i2 - i1 + 1));
    const std::int32_t lo = band.lo, hi = band.hi;
    for (int j = j1; j <= j2; ++j) {
        // The row for J is indexed by I - 1, so index i plots at I = i + 1.
        const std::int32_t* row = p.row(j, nfr).data();
        const float x = static_cast<float>(j);
        std::size_t n = 0;
        for (int i = i1 - 1; i < i2; ++i) {
            const std::int32_t v = row[i];
            // Both ends of the band are inclusive.
            if (v < lo || v > hi) continue;
            xs[n] = x;
            ys[n] = static_cast<float>(i + 1);
            ++n;
        }
        // One pgpt call per J with marker -1; columns with no pixel in the band make no call.
        if (n > 0) pgpt(std::span<const float>(xs.data(), n), std::span<const float>(ys.data(), n), -1);
    }
}

bool pghard(std::array<int, 5> nfr, std::string_view str1, std::string_view str2, int ipnum, int ipgdate, const Pics& p) {
    int f = nfr[0];
    if (querynfr(f, p.kf, 0) != kQnfrDone) return true;
    // Frames above 6 are refused before anything is asked.
    if (f > kMaxMapFrame) {
        outln(" *** OBJECT FILE NUMBER MUST BE <=6 ****");
        return true;
    }
    if (!frame_loaded(f)) return true;
    MapPlot map{p, f, ipnum, {}, {}};
    if (isblank_text(str1)) {
        outln("  Enter title,    30 characters maximum:");
        int st = kReadError;
        while (st == kReadError) st = readstr(kTitleLen, map.title);
        if (st == kReadEof) return true;
    } else {
        map.title = std::string(str1.substr(0, std::min<std::size_t>(kTitleLen, str1.size())));
    }
    // The file name comes from the untrimmed title; only the shown title is trimmed.
    const std::string file = hardmapname(map.title);
    map.title = std::string(trimr(map.title));

    const int ni = pic.nii(f), nj = pic.njj(f);
    float rmode = 0.0f, sig = 0.0f, rmult = 2.5f;
    // In mode kMapObjects there is no sky measurement or level question, so the band stays at
    // hardband(0, 0, 2.5), which draw does not use.
    if (ipnum != kMapObjects) {
        // The sky box of 31 x 31 pixels, clipped to the picture.
        int npix = 0;
        pstat_window(f, ni / 3 - 15, nj / 3 - 15, ni / 3 + 15, nj / 3 + 15, rmode, sig, npix, 1, p);
        if (isblank_text(str2)) {
            if (!ask_level(rmult)) return true;
        } else {
            // Only the first 9 characters are read; a word that reads as 0 becomes 2.5 in
            // hardband.
            rmult = real_or_zero(str2.substr(0, std::min<std::size_t>(9, str2.size())));
        }
    }
    map.band = hardband(rmode, sig, rmult);

    int& ipinit = plotdev.ipinit;
    for (;;) {
        // The whole frame, J falling to the right and I falling upwards.
        float xmin = static_cast<float>(nj), xmax = 0.0f, ymin = static_cast<float>(ni), ymax = 0.0f;
        outln("   Enter plot device name (/xwin,/tek,/sun) ");
        std::string word;
        int st = kReadError;
        while (st == kReadError) {
            out("       default = hplot default: ");
            st = readstr(18, word);
        }
        if (st == kReadEof) return true;
        std::string dev = mapdevice(word, file);
        // The line width of a hard copy asked at key "p" of the menu.
        int width = 1;
        bool relevel = false;
        // A new device stays in this loop and keeps the current window; a new level leaves it, so
        // the outer loop resets the window and asks the device again.
        while (!relevel) {
            if (openpg(dev, ipinit) != 0) return true;
            if (width != 1) pgslw(width);
            if (keptscreen(dev)) {
                // The screen colours are set only on a kept screen, never on a plot file.
                pgscr(0, 0.3f, 1.0f, 0.0f);
                pgshls(0, 140.0f, 0.2f, 1.0f);
                pgsci(8);
            }
            map.draw(xmin, xmax, ymin, ymax);
            // A device without a cursor gets one drawing, with the identification line when
            // ipgdate is 1, and is then closed.
            if (!cursor_device(dev)) {
                if (ipgdate == 1) pgiden();
                closepg(ipinit);
                return true;
            }
            float cx = (xmin + xmax) / 2.0f, cy = (ymin + ymax) / 2.0f;
            for (bool menu = true; menu;) {
                const int code = itacur(xmin, xmax, ymin, ymax, cx, cy, dev, ipinit);
                switch (code) {
                    case kCurPosition:
                        outln(ff(cx, cy));
                        break;
                    case kCurReplot:
                    case kCurStats:
                        map.draw(xmin, xmax, ymin, ymax);
                        break;
                    case kCurNewDevice:
                        // The menu opened the device and set its width; the
                        // map goes to its own file at that width.
                        if (!keptscreen(dev)) closepg(ipinit);
                        dev = mapdevice(dev, file);
                        width = itacur_width();
                        menu = false;
                        break;
                    case kCurOverplot:
                    case kCurOriginal:
                        // Both overplot and original only ask a new level; the sky measured at the
                        // start is reused.
                        if (!ask_level(rmult)) return true;
                        map.band = hardband(rmode, sig, rmult);
                        relevel = true;
                        menu = false;
                        break;
                    case kCurLeave:
                        if (!keptscreen(dev)) closepg(ipinit);
                        return true;
                    // Any other menu code ends the command without closing the device.
                    default:
                        return true;
                }
            }
        }
    }
}

}  // namespace xov

/*
 * Turns a multi-object slit file into region boxes for a frame. dispslit checks the frame, has
 * rdvorn ask for the file and read_vorn_lines fill a VornSlits, then asks for the spectral length
 * and shift. saoslit writes two boxes per slit, shifted by the frame's orientation offsets. The
 * four VornSlits vectors always grow together, so size() taken from x holds for all of them.
 */
#include "display/slitregions.h"

#include <fstream>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/regionbox.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "display/viewerfiles.h"

namespace xov {

namespace {

// Longer lines are cut to this length before any field is read.
constexpr int kVornLine = 90;    // characters of a slit file line
constexpr int kVornName = 60;    // characters of the typed file name
constexpr int kShownName = 20;   // characters of a name in the messages
constexpr float kSpecLength = 700.0f;

// One slit line: false when a field does not read.
struct SlitLine {
    float x = 0, y = 0, length = 0, width = 0, mag = 0;
    int obj = 0, flag = 0;
};

// Each field comes from fixed columns; the && chain stops at the first field that fails, and obj,
// mag and flag are only read for the listing.
bool read_slit_line(std::string_view line, SlitLine& s) {
    return column_real_implied(line, 11, 16, 1, s.x) && column_real_implied(line, 18, 23, 1, s.y) &&
           column_real_implied(line, 25, 30, 2, s.length) && column_real_implied(line, 32, 36, 2, s.width) &&
           column_int(line, 43, 47, s.obj) && column_real_implied(line, 70, 75, 2, s.mag) &&
           column_int(line, 76, 77, s.flag);
}

// A box line of the region file: the word, the centre and the two sizes.
std::string box_line(std::string_view word, float x, float y, float a, float b) {
    // Example: box_line("BOX(", 100, 200.5, 12, 700) gives "BOX(  100.0,  200.5, 12.0,  700.0)".
    return std::string(word) + fmt::F(x, 7, 1) + "," + fmt::F(y, 7, 1) + "," + fmt::F(a, 5, 1) + "," + fmt::F(b, 7, 1) +
           ")";
}

}  // namespace

void read_vorn_lines(std::istream& in, VornSlits& slits, int nmax) {
    // Whatever the table held before is dropped.
    slits = VornSlits{};
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (line.size() > static_cast<std::size_t>(kVornLine)) line.resize(static_cast<std::size_t>(kVornLine));
        // Lines shorter than 4 characters, or without "MOS" in columns 2 to 4, are skipped but
        // still counted in lineno.
        if (line.size() < 4 || line.compare(1, 3, "MOS") != 0) continue;
        // The check comes before parsing, so a full table stops reading even when the next slit
        // line would not read.
        if (slits.size() >= nmax) {
            // The tables are full: the rest of the file is not read.
            outln(ff("  +++ slit table full at", nmax, "slits, rest of file not read +++"));
            break;
        }
        SlitLine s;
        if (!read_slit_line(line, s)) {
            outln(ff("   +++ read error, line ", lineno));
            continue;
        }
        slits.x.push_back(s.x);
        slits.y.push_back(s.y);
        slits.length.push_back(s.length);
        slits.width.push_back(s.width);
        // The listed number is the count of slits kept, so the listing stays consecutive when bad
        // lines are left out.
        outln(fmt::I(slits.size(), 3) + " MOS_SLIT(" + fmt::F(s.x, 6, 1) + "," + fmt::F(s.y, 6, 1) + "," +
              fmt::F(s.length, 6, 2) + "," + fmt::F(s.width, 5, 2) + ")  xov# " + fmt::I(s.obj, 5) + "  mag:" +
              fmt::F(s.mag, 7, 2) + "   " + fmt::I(s.flag, 1));
    }
}

int rdvorn(VornSlits& slits, int nmax) {
    std::ifstream in;
    for (;;) {
        out("  Enter vorn file name: ");
        std::string typed;
        if (read_raw(typed, kVornName) != ReadStatus::ok) return 1;
        std::string name(trimr(typed));
        // Example: "mask1" opens "mask1.vorn"; "mask1.txt" opens as typed.
        if (name.find('.') == std::string::npos) name += ".vorn";
        in.open(name);
        if (in) break;
        // The failed open leaves the stream in a failed state, which must be cleared before the
        // next open.
        in.clear();
        outln("  *** file " + fmt::A(name, kShownName) + " does not exist **");
        // No name is offered: Enter ends the command.
        if (blank_refused()) return 1;
    }
    read_vorn_lines(in, slits, nmax);
    return 0;
}

void saoslit(int f, const VornSlits& slits, float specl, float specsh) {
    const std::string name = regionname(f);
    OutFile file;
    // When opennew fails, nothing is written.
    if (opennew(file, kOpennewMoveAside, kShownName, name) != 0) return;
    outln(" ... slit file written out as: " + fmt::A(name, kShownName));
    float dx = 0.0f, dy = 0.0f;
    // The offsets depend on the orientation and the frame's size and are taken from every slit
    // centre.
    fixsaocor(dx, dy, xovarm.iorient, pic.nii(f), pic.njj(f));
    outln(ff(" number of slits", slits.size()));
    objcat.ireadsaoreg = 0;
    for (int k = 0; k < slits.size(); ++k) {
        const std::size_t n = static_cast<std::size_t>(k);
        const float x = slits.x[n] - dx, y = slits.y[n] - dy;
        file << box_line("-BOX(", x, y, slits.length[n], slits.width[n]) << '\n';
        // The spectrum box shares the slit's length, is specl tall and is centred specsh further
        // in y. Example: a slit at y = 200 with specsh 50 gets a spectrum box centred at y = 250.
        file << box_line("BOX(", x, y + specsh, slits.length[n], specl) << '\n';
    }
}

bool dispslit(int f, const Pics& p) {
    if (querynfr(f, p.kf, 0) != kQnfrDone) return true;
    VornSlits slits;
    if (rdvorn(slits, kMaxVornSlits) != 0) return true;
    float specl = kSpecLength, specsh = 0.0f;
    for (;;) {
        // The defaults are set again before each try, so a rejected answer leaves no part-read
        // values.
        specl = kSpecLength;
        specsh = 0.0f;
        out("  Enter spectral length and shift in pixels [" + fmt::F(kSpecLength, 6, 0) + fmt::F(0.0f, 6, 0) + "]: ");
        // An end of input leaves without writing, a good read goes on, and any other status asks
        // again.
        const int st = read2r(specl, specsh);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    saoslit(f, slits, specl, specsh);
    return true;
}

}  // namespace xov

#include "display/saocrbp.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/regionbox.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/viewerfiles.h"

namespace xov {

namespace {

constexpr std::string_view kDefaultRegion = "saoimage.reg";
constexpr int kNameLen = 20;     // characters of the region file name
constexpr int kEntryLen = 40;    // characters of a region file line
constexpr int kCommentLen = 60;  // characters of a macro's comment

// Defaults of the questions: the last answers in this run (the region
// file last opened, at first the viewer's usual name).
std::string last_region(kDefaultRegion);
int last_mask = 0;
int last_ni = 0, last_nj = 0;

// One of the two macro files.
struct MacroOut {
    const char* name;
    const char* question;
    OutFile file;
    bool begun = false;  // its first four lines are written
    bool saved = false;  // closed whole
};

// The next line of the region file that is not a comment or header line
// (SAOimage's "#" lines, ds9's "global" and coordinate-system lines, which
// may stand anywhere), cut to 40 characters, its numbers in the picture's
// pixels; false at its end, or after the message for a file whose
// positions are not the picture's pixels.
bool next_line(std::istream& in, RegionReader& reader, std::string& line, RegionLine& r, const std::string& name) {
    while (std::getline(in, line)) {
        r = reader.line(line);
        if (r.kind == RegionLine::foreign) {
            foreign_region_message(name, r);
            return false;
        }
        if (r.kind == RegionLine::comment) continue;
        if (line.size() > static_cast<std::size_t>(kEntryLen)) line.resize(static_cast<std::size_t>(kEntryLen));
        return true;
    }
    return false;
}

// The picture size of the macros: frame f's, or asked.  False at an end of
// input.
bool picture_size(int f, int& ni, int& nj) {
    if (f > 0 && f <= kMaxFrames && pic.nii(f) > 0) {
        ni = pic.nii(f);
        nj = pic.njj(f);
        outln(" ... size assumed to be " + fmt::I(ni, 5) + fmt::I(nj, 5));
        return true;
    }
    const std::string lead = f > 0 ? "  No size associated, enter I,J size [" : "  Enter I,J size [";
    for (;;) {
        out(lead + fmt::I(last_ni, 5) + fmt::I(last_nj, 5) + "]: ");
        int i = last_ni, j = last_nj;
        const int st = read2i(i, j);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        // "crbp" refuses an empty picture when the macro is replayed.
        if (i >= 1 && j >= 1) {
            last_ni = i;
            last_nj = j;
            break;
        }
        outln("  *** size must be at least 1 X 1 ***");
    }
    ni = last_ni;
    nj = last_nj;
    return true;
}

// The mask frame offered: the last answer while it names a user frame,
// else the first user frame without a picture other than the picture's
// own frame f, else the first user frame other than f.  The scratch frame
// kf is never offered: replayed, "crbp" would read the next macro line as
// the answer to its scratch question.
int offered_mask(int last, int f, int kf) {
    const int top = std::min(kf - 1, kMaxFrames);
    if (last >= 1 && last <= top) return last;
    for (int k = 1; k <= top; ++k)
        if (k != f && pic.nii(k) == 0) return k;
    for (int k = 1; k <= top; ++k)
        if (k != f) return k;
    return 1;
}

// Ends every macro begun with the blank line and "end" that close a mask
// definition and a macro.
void close_macros(std::array<MacroOut, 2>& macros) {
    for (MacroOut& m : macros) {
        if (!m.begun) continue;
        m.file << '\n' << "end" << '\n';
        m.saved = m.file.close();
    }
}

}  // namespace

bool saocrbp(int f, int iorient, int mode, int kf) {
    std::ifstream in;
    for (;;) {
        out("  Enter sao region file name [" + fmt::A(last_region, kNameLen) + "]: ");
        std::string typed;
        if (read_raw(typed, kNameLen) != ReadStatus::ok) return true;
        const std::string name = isblank_text(typed) ? last_region : std::string(trimr(typed));
        in.open(name);
        if (in) {
            last_region = name;
            break;
        }
        in.clear();
        // A name that opens nothing says why before the question again.
        std::error_code ec;
        if (!std::filesystem::exists(name, ec))
            outln("  *** no region file " + name + " here: save the regions from the viewer under this name ***");
        else
            outln("  *** region file " + name + " cannot be read ***");
        // The offered name opens nothing: Enter ends the command.
        if (blank_refused()) return true;
    }
    // The macro replays its frame line as the answer to the frame question
    // of "crbp": only a user frame is taken there without another question.
    const int top = std::min(kf - 1, kMaxFrames);
    int mask = offered_mask(last_mask, f, kf);
    for (;;) {
        out("  Enter frame # for creating badpix map [" + fmt::I(mask, 2) + "]: ");
        int typed = mask;
        const int st = read1i(typed);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        if (typed >= 1 && typed <= top) {
            mask = typed;
            break;
        }
        outln("  *** mask frame must be 1 to" + fmt::I(top, 3) + " ***");
    }
    last_mask = mask;
    int ni = 0, nj = 0;
    if (!picture_size(f, ni, nj)) return true;

    // Positions in physical coordinates are those of frame f's picture.
    RegionReader reader(f);
    std::string line;
    RegionLine entry;
    bool have = next_line(in, reader, line, entry, last_region);

    std::array<MacroOut, 2> macros{{{"saocrbp1.macro", "  Enter comment for saocrbp1.macro (yellow marks): ", {}, false},
                                    {"saocrbp2.macro", "  Enter comment for saocrbp2.macro (red marks): ", {}, false}}};
    bool orient_told = false;  // the point reader's orientation message is shown once
    for (; have; have = next_line(in, reader, line, entry, last_region)) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Red marks: a region drawn excluded ("-" before its shape, in
        // either viewer's files), or a typed line beginning "-".
        const bool red = entry.kind == RegionLine::entry ? entry.excluded : !line.empty() && line[0] == '-';
        if (mode == kSaoBoxEntries) {
            if (rdcoobox(entry, line, x1, y1, x2, y2, iorient, ni, nj) != 0) {
                outln("  *** incorrect format ***");
                close_macros(macros);
                return true;
            }
        } else {
            std::string second;
            RegionLine second_entry;
            if (!next_line(in, reader, second, second_entry, last_region)) break;
            // Points are only read for orientation 1: any other gives no
            // box, and the reader says so once.
            if (iorient != 1 && orient_told) continue;
            const int st = rdcoopt(entry, second_entry, x1, y1, x2, y2, iorient);
            if (iorient != 1) {
                orient_told = orient_told || st != 0;
                continue;
            }
            if (st != 0) {
                outln("  *** incorrect format ***");
                close_macros(macros);
                return true;
            }
            if (x1 == -999) continue;  // not two point entries
            // The box line carries the smallest corner first.
            if (x1 > x2) std::swap(x1, x2);
            if (y1 > y2) std::swap(y1, y2);
        }
        MacroOut& m = macros[red ? 1 : 0];
        if (!m.begun) {
            if (opennew(m.file, kOpennewMoveAside, kNameLen, m.name) != 0) {
                close_macros(macros);
                return true;
            }
            std::string comment;
            if (askstr(m.question, kCommentLen, comment) != 0) {
                m.file.close();
                close_macros(macros);
                return true;
            }
            m.file << "# " << trimr(comment) << '\n';
            m.file << " crbp " << '\n';
            m.file << fmt::I(mask, 2) << '\n';
            m.file << ' ' << fmt::I(ni, 5) << fmt::I(nj, 5) << '\n';
            m.begun = true;
        }
        m.file << 'b' << fmt::I(x1, 5) << fmt::I(y1, 5) << fmt::I(x2, 5) << fmt::I(y2, 5) << '\n';
    }
    close_macros(macros);
    for (const MacroOut& m : macros)
        if (m.saved) outln(std::string("  .. badpixel map saved in ") + m.name + " ");
    return true;
}

}  // namespace xov

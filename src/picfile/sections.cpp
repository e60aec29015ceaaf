// Sectioned reading of large images.  The reader here is the system's own
// reader of 16-bit FITS files: it reads the header records of 2880 bytes
// itself and then only the bytes of the data that hold the section's
// pixels, so that one section of a picture far larger than a frame costs no
// more than the section.
#include "picfile/sections.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/dirtable.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/settingranges.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/workbuf.h"
#include "common/xovarm.h"
#include "common/inputs.h"
#include "picfile/fitsread.h"
#include "picfile/headerstore.h"
#include "picfile/picdir.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

constexpr int kValuesPerRecord = kBlockLen / 2;  // 1440 16-bit values
constexpr int kNameField = 24;                    // names are taken as rdfiln takes them
constexpr int kMaxAxes = kCardsPerBlock - 3;      // NAXISn cards that fit in the first record
constexpr int kDefaultSize = 4100;
constexpr int kDefaultEdge = 100;
constexpr int kDefaultNx = 3;
constexpr int kDefaultNy = 2;

// Card k (1..36) of a record.
std::string_view card_of(const std::string& rec, int k) {
    return std::string_view(rec).substr(static_cast<std::size_t>(k - 1) * kCardLen, kCardLen);
}

// Columns c1..c2 (1-based) of a card.
std::string_view cols(std::string_view card, int c1, int c2) {
    const auto b = static_cast<std::size_t>(c1 - 1);
    if (b >= card.size()) return {};
    return card.substr(b, static_cast<std::size_t>(c2 - c1 + 1));
}

// The first word of a value field: leading blanks skipped, ended by a
// blank, a slash (the comment) or a comma.
std::string_view first_word(std::string_view f) {
    std::size_t b = 0;
    while (b < f.size() && f[b] == ' ') ++b;
    std::size_t e = b;
    while (e < f.size() && f[e] != ' ' && f[e] != '/' && f[e] != ',') ++e;
    return f.substr(b, e - b);
}

bool int_value(std::string_view card, int c1, int c2, long long& v) {
    int iv = 0;
    if (!read_int(first_word(cols(card, c1, c2)), iv)) return false;
    v = iv;
    return true;
}

// The END card is END followed by blanks: a keyword such as ENDTIME does
// not end the header.
bool is_end(std::string_view card) { return card.substr(0, 8) == "END     "; }

// The header of a file as the reader needs it.
struct Head {
    long long n1 = 0, n2 = 0;  // NAXIS1, NAXIS2
    float bscale = 1.0f;
    float bzero = 0.0f;
    bool object = false;       // an OBJECT card was seen
    std::string comment;       // columns 12 to 40 of the OBJECT card
    std::string cards;         // the header records, at most kMaxBlocks of them
    int nrec = 0;              // header records up to the one that holds END
};

// Reads the next record of 2880 bytes; false when the file ends before it.
bool read_record(std::ifstream& in, std::string& rec) {
    rec.assign(kBlockLen, ' ');
    in.read(rec.data(), kBlockLen);
    return in.gcount() == kBlockLen;
}

// Reads and checks the header (steps of the reader that print the header's
// messages).  False when the read gives up.
bool read_head(std::ifstream& in, bool listed, const Pics& p, Head& h) {
    std::string rec;
    if (!read_record(in, rec) || card_of(rec, 1)[29] != 'T') {
        outln("  **** NOT SIMPLE FITS ***");
        return false;
    }
    long long bitpix = 0;
    if (!int_value(card_of(rec, 2), 11, 30, bitpix) || bitpix != 16) {
        outln("  *** cannot read fits not in short integer ***");
        return false;
    }
    long long naxis = 0;
    int_value(card_of(rec, 3), 11, 30, naxis);
    // A picture has two axes; further axes of length 1 are harmless, and
    // of a larger cube the first plane is read.
    if (naxis < 2 || naxis > kMaxAxes) {
        outln(ff("  *** NAXIS", static_cast<int>(naxis), "is not a picture, read aborted ***"));
        return false;
    }
    long long planes = 1;
    for (int n = 1; n <= naxis; ++n) {
        const std::string_view card = card_of(rec, 3 + n);
        long long len = 0;
        int_value(card, 11, 30, len);
        if (n == 1) h.n1 = len;
        else if (n == 2) h.n2 = len;
        else planes *= len;
        if (!listed) outln(" " + std::string(card.substr(0, kCardLen - 1)));
    }
    if (h.n1 < 1 || h.n2 < 1 || h.n1 > INT32_MAX || h.n2 > INT32_MAX) {
        outln(ff("  *** image size", h.n1, h.n2, "not readable ***"));
        return false;
    }
    if (planes > 1) outln(ff("  +++ image of", static_cast<int>(naxis), "axes: its first plane is read"));
    if (h.n1 > p.nu || h.n2 > p.nv) outln(ff(" Image > 4500, subsectioning required "));

    int first = 4 + static_cast<int>(naxis);
    int nrec = 1;
    for (;;) {
        if (nrec <= kMaxBlocks) h.cards += rec;
        for (int k = first; k <= kCardsPerBlock; ++k) {
            const std::string_view card = card_of(rec, k);
            if (isblank_text(card)) continue;
            if (card.substr(0, 6) == "OBJECT") {
                h.object = true;
                h.comment = std::string(cols(card, 12, 40));
                if (!listed) outln(" " + std::string(card.substr(0, kCardLen - 1)));
            } else if (card.substr(0, 3) == "BSC" || card.substr(0, 3) == "BZE") {
                // A scale or offset card that holds no number leaves the
                // pixels' values unknown: the picture is not read.
                const bool scale = card[1] == 'S';
                float& v = scale ? h.bscale : h.bzero;
                // The value begins in column 11 (free format puts it there).
                const std::string_view text = first_word(cols(card, 11, kCardLen));
                if (!read_real(text, v) || !std::isfinite(v)) {
                    scale_card_refused(scale ? "BSCALE" : "BZERO", text);
                    return false;
                }
            } else if (is_end(card)) {
                h.nrec = nrec;
                if (nrec > kMaxBlocks) {
                    outln("header truncated:");
                    outln("only taken first " + fmt::ffint(kMaxCards) + " lines of " +
                          fmt::ffint(static_cast<long long>(nrec - 1) * kCardsPerBlock + k));
                }
                return true;
            }
        }
        ++nrec;
        first = 1;
        if (!read_record(in, rec)) {
            outln(ff("  **** CAN'T READ HEADER ***", nrec));
            return false;
        }
    }
}

// Rewrites the value of the card `key` (columns 11 on) as its value less d:
// the reference pixel of a section lies that many pixels nearer its first
// column or row than in the whole image.
void shift_reference(std::string& cards, int ncards, std::string_view key, int d) {
    if (d == 0) return;
    const std::string k8 = padto(key, 8);
    for (int c = 1; c <= ncards; ++c) {
        const std::size_t at = static_cast<std::size_t>(c - 1) * kCardLen;
        if (cards.compare(at, 8, k8) != 0) continue;
        std::string card = cards.substr(at, kCardLen);
        std::size_t b = 10;
        while (b < card.size() && card[b] == ' ') ++b;
        std::size_t e = b;
        while (e < card.size() && card[e] != ' ' && card[e] != '/') ++e;
        double v = 0.0;
        if (e == b || !read_double(std::string_view(card).substr(b, e - b), v)) return;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.12G", v - d);
        std::string text(buf);
        if (text.find_first_of(".E") == std::string::npos) text += '.';
        // The value ends in column 30, or where the old one ended when
        // that was further on.
        const std::size_t end = std::max<std::size_t>(30, e);
        const std::size_t width = end - 10;
        if (text.size() > width) return;
        card.replace(10, width, std::string(width - text.size(), ' ') + text);
        cards.replace(at, kCardLen, card);
        return;
    }
}

// Writes the refusal of a picture or section that does not fit the frame.
void too_large(int ni, int nj, const Pics& p, bool section) {
    if (section) {
        outln(" *** section size (" + fmt::I(ni, 6) + fmt::I(nj, 6) + ") larger than buffer (" + fmt::I(p.nu, 6) +
              fmt::I(p.nv, 6) + "), image not read");
        outln("     set smaller section sizes (setm) or larger nu and nv");
    } else {
        outln(" *** buffer size (" + fmt::I(p.nu, 6) + fmt::I(p.nv, 6) + ") TOO SMALL, image not read");
        outln("     need to set nu and nv to the proper size");
    }
}

// Asks for the section to read until it is one of the sections set up.
// False at end of input.
bool section_number(int& nsec) {
    const int n = section_count();
    bool ask = nsec <= 0;
    for (;;) {
        if (ask) {
            out("  Enter subimage section number [" + fmt::I(nsec, 1) + "]: ");
            const int st = read1i(nsec);
            if (st == kReadEof) return false;
            if (st == kReadError) continue;
        }
        if (nsec >= 1 && nsec <= n) return true;
        outln(ff("  *** no section", nsec, "among the", n, "sections set up ***"));
        ask = true;
    }
}

// Reads rows jsec1 .. jsec1 + njj - 1, columns isec1 .. isec1 + nii - 1 of
// the first plane.  Values are widened with their sign, byte-exchanged
// first with ibyte 1, and scaled with the file's BSCALE and BZERO unless
// those are 1 and 0.  False (with the message) on a read error.
bool read_pixels(std::ifstream& in, const Head& h, int isec1, int jsec1, int nii, int njj,
                 std::span<std::int32_t>& pix) {
    pix = workbuf<std::int32_t>(WorkSlot::fitsio, static_cast<std::size_t>(nii) * static_cast<std::size_t>(njj));
    if (pix.empty()) {
        outln(" *** not enough memory to read the section, read aborted");
        return false;
    }
    const long long data_records = (h.n1 * h.n2 + kValuesPerRecord - 1) / kValuesPerRecord;
    const long long largest = h.nrec + data_records;
    const std::streamoff start = static_cast<std::streamoff>(h.nrec) * kBlockLen;
    const bool plain = std::fabs(1.0f - h.bscale) < 0.0001f && std::fabs(h.bzero) < 0.01f;
    const bool swap = xovarm.ibyte == 1;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(nii) * 2);
    for (int m = 1; m <= njj; ++m) {
        const long long row = jsec1 + m - 1;
        const long long first = (row - 1) * h.n1 + isec1;  // file pixel number, from 1
        const long long last = first + nii - 1;
        const long long rec = h.nrec + (last - 1) / kValuesPerRecord + 1;
        if (rec > largest) {
            outln("  Try to read beyond largest record number " + fmt::I(rec, 5) + " ** aborted ");
            break;
        }
        in.clear();
        in.seekg(start + static_cast<std::streamoff>(first - 1) * 2);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto got = in.gcount();
        if (got != static_cast<std::streamsize>(bytes.size())) {
            outln(ff("  **** ERR READING DATA *** at ", static_cast<int>(got / 2) + 1, m));
            return false;
        }
        std::int32_t* out_row = pix.data() + static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(nii);
        for (int i = 0; i < nii; ++i) {
            unsigned char b0 = bytes[static_cast<std::size_t>(2 * i)];
            unsigned char b1 = bytes[static_cast<std::size_t>(2 * i + 1)];
            if (swap) std::swap(b0, b1);
            // The two bytes in the machine's own order, as a 16-bit value.
            std::int16_t v = 0;
            const unsigned char pair[2] = {b0, b1};
            std::memcpy(&v, pair, 2);
            out_row[i] = plain ? v : nint(static_cast<double>(v) * h.bscale + h.bzero);
        }
    }
    return true;
}

// Opens file (in the image directory); a missing file is unpacked from
// its .Z or .gz form when one exists.
bool open_unpacking(const std::string& file, std::ifstream& in) {
    const std::string path = imdir_path(file);
    in.open(path, std::ios::binary);
    if (in.is_open()) return true;
    if (file_exists(path + ".Z")) {
        outln("   +++ uncompressing .Z version ... ");
        shell_run("uncompress -- " + shquote(path + ".Z"));
    } else if (file_exists(path + ".gz")) {
        outln("   +++ gunzipping .gz version ... ");
        shell_run("gunzip -- " + shquote(path + ".gz"));
    } else {
        return false;
    }
    in.clear();
    in.open(path, std::ios::binary);
    return in.is_open();
}

// Sets the list limits of frame nfr (1 or 2) to its whole picture.
void whole_limits(int nfr) {
    if (nfr < 1 || nfr > kListStore) return;
    objcat.ilpos(nfr) = 1;
    objcat.iupos(nfr) = pic.nii(nfr);
    objcat.jlpos(nfr) = 1;
    objcat.jupos(nfr) = pic.njj(nfr);
}

}  // namespace

int section_count() {
    const int n = mosaic.nxsec * mosaic.nysec;
    return n < 0 ? 0 : std::min(n, kMaxSections);
}

namespace {

// The grid of the set-up: nxsec x nysec, the defaults when not set or
// larger than the table.
std::pair<long long, long long> grid() {
    const long long nx = mosaic.nxsec > 0 ? mosaic.nxsec : kDefaultNx, ny = mosaic.nysec > 0 ? mosaic.nysec : kDefaultNy;
    if (nx * ny > kMaxSections) return {kDefaultNx, kDefaultNy};
    return {nx, ny};
}

// Whether the sizes and the edge (as the set-up takes them) give section
// limits inside the integer range: the far corner of the last section,
// its size plus the edge, and the first row and column past the edge.
bool limits_fit(int nsi, int nsj, int nedge) {
    const auto [nx, ny] = grid();
    const long long si = nsi > 0 ? nsi : kDefaultSize, sj = nsj > 0 ? nsj : kDefaultSize, e = nedge > 0 ? nedge : kDefaultEdge;
    return nx * si + e < INT_MAX && ny * sj + e < INT_MAX;
}

void wrapping_limits() { outln("  *** section limits beyond the largest integer, try again ***"); }

// An answer for the "set" parameter name, which kept the value `before`
// (a blank answer keeps it, whatever it is): within its range, or refused
// with the range's line.
bool size_in_range(std::string_view name, int v, int before) {
    return v == before || answer_in_range(name, *parm_range(name), v, true);
}

}  // namespace

void simsetup() {
    for (;;) {
        out("  Enter subsection parameter (1=user entered size, 2=equal size) [" + fmt::I(mosaic.isubim, 1) + "]: ");
        const int st = read1i(mosaic.isubim);
        if (st == kReadEof) return;
        if (st == kReadDone) break;
    }
    if (mosaic.isubim == 1) {
        for (;;) {
            const int nsi = mosaic.nsi, nsj = mosaic.nsj;
            out("  Enter I, J sizes for subsection [" + fmt::I(mosaic.nsi, 5) + fmt::I(mosaic.nsj, 5) + "]: ");
            const int st = read2i(mosaic.nsi, mosaic.nsj);
            if (st == kReadEof) return;
            if (st != kReadDone) continue;
            // Sizes whose sections would end past the integer range, or
            // outside the parameters' range, are refused; the edge is asked
            // next.
            if (!limits_fit(mosaic.nsi, mosaic.nsj, 0))
                wrapping_limits();
            else if (size_in_range("nsi", mosaic.nsi, nsi) && size_in_range("nsj", mosaic.nsj, nsj))
                break;
            mosaic.nsi = nsi;
            mosaic.nsj = nsj;
        }
    }
    for (;;) {
        const int nedge = mosaic.nedge;
        out("  Enter padding edge size in pixels [" + fmt::I(mosaic.nedge, 3) + "]: ");
        const int st = read1i(mosaic.nedge);
        if (st == kReadEof) return;
        if (st != kReadDone) continue;
        // Equal sizes come out at most one pixel above the section limit.
        const int si = mosaic.isubim == 1 ? mosaic.nsi : kSectionLimit + 1, sj = mosaic.isubim == 1 ? mosaic.nsj : kSectionLimit + 1;
        if (!limits_fit(si, sj, mosaic.nedge))
            wrapping_limits();
        else if (size_in_range("nedge", mosaic.nedge, nedge))
            break;
        mosaic.nedge = nedge;
    }
}

void secsetup_size(int naxx, int nayy) {
    // The table holds 8 sections: a larger grid falls back to 3 x 2.
    if (mosaic.nxsec * mosaic.nysec > kMaxSections) {
        outln(ff("  *** grid of", mosaic.nxsec, "x", mosaic.nysec, "sections too large, 3 x 2 used ***"));
        mosaic.nxsec = kDefaultNx;
        mosaic.nysec = kDefaultNy;
    }
    int s = 0;
    for (int c = 1; c <= mosaic.nxsec; ++c) {
        for (int r = 1; r <= mosaic.nysec; ++r) {
            ++s;
            // In 64 bits: sizes and an edge set near the integer limits
            // (by "set") give corners at the picture's edges, not wrapped
            // ones.
            const long long si = mosaic.nsi, sj = mosaic.nsj, e = mosaic.nedge;
            mosaic.isec1(s) = sat_int(std::max((c - 1) * si + 1 - e, 1LL));
            mosaic.jsec1(s) = sat_int(std::max((r - 1) * sj + 1 - e, 1LL));
            mosaic.isec2(s) = sat_int(std::min<long long>(c * si + e, naxx));
            mosaic.jsec2(s) = sat_int(std::min<long long>(r * sj + e, nayy));
        }
    }
}

void secsetup(int nfr) { secsetup_size(pic.naxx(nfr), pic.nayy(nfr)); }

void subimage_size(int naxx, int nayy, int mode) {
    if (mode == -1 && mosaic.isubim <= 0) mosaic.isubim = 1;
    if (mosaic.isubim <= 0) {
        outln(" ++ No subimage sectioning info, requesting set up:");
        simsetup();
    } else if (mode == 1) {
        simsetup();
    }
    if (mosaic.nxsec <= 0) mosaic.nxsec = kDefaultNx;
    if (mosaic.nysec <= 0) mosaic.nysec = kDefaultNy;
    if (mosaic.nedge <= 0) mosaic.nedge = kDefaultEdge;
    if (mosaic.isubim == 1) {
        if (mosaic.nsi <= 0) mosaic.nsi = kDefaultSize;
        if (mosaic.nsj <= 0) mosaic.nsj = kDefaultSize;
    } else {
        mosaic.nsi = (naxx + 1) / (naxx / kSectionLimit + 1);
        mosaic.nsj = (nayy + 1) / (nayy / kSectionLimit + 1);
        mosaic.isubim = 2;
    }
    secsetup_size(naxx, nayy);

    outln("  Section size: " + fmt::I(mosaic.nsi, 6) + fmt::I(mosaic.nsj, 6) + " section edge:" +
          fmt::I(mosaic.nedge, 5));
    const int n = section_count();
    for (int s = 1; s <= n; ++s) {
        if (static_cast<long long>(mosaic.isec2(s)) - mosaic.isec1(s) < mosaic.nedge) break;
        outln(" Sec#" + fmt::I(s, 2) + " :" + fmt::I(mosaic.isec1(s), 7) + fmt::I(mosaic.jsec1(s), 7) +
              fmt::I(mosaic.isec2(s), 7) + fmt::I(mosaic.jsec2(s), 7));
    }
    // The grid ends with its last section (last column, last row): an
    // image reaching beyond it is read only in part, and the user is told.
    if (n >= 1 && naxx >= 1 && nayy >= 1) {
        const int icov = mosaic.isec2(n), jcov = mosaic.jsec2(n);
        if (icov < naxx || jcov < nayy)
            outln(ff(" +++ the sections cover columns 1 to", icov, "and rows 1 to", jcov, "of the", naxx, "x", nayy,
                     "image: the rest is left out +++"));
    }
}

bool subimage(int nfr, int mode) {
    subimage_size(pic.naxx(nfr), pic.nayy(nfr), mode);
    return true;
}

void secposlim(int nlist) {
    if (nlist < 1 || nlist > kListStore) {
        outln(ff("  *** no position list", nlist, "***"));
        return;
    }
    const int s = pic.nsct(nlist);
    if (mosaic.isubim != 0 && s >= 1 && s <= kMaxSections) {
        // The edge in 64 bits: an edge set near the integer limits leaves
        // an empty range, not a wrapped one.
        const long long e = mosaic.nedge;
        objcat.ilpos(nlist) = mosaic.isec1(s) == 1 ? 1 : sat_int(e + 1);
        objcat.jlpos(nlist) = mosaic.jsec1(s) == 1 ? 1 : sat_int(e + 1);
        objcat.iupos(nlist) = mosaic.isec2(s) == pic.naxx(nlist) ? pic.nii(nlist) : sat_int(pic.nii(nlist) - e);
        objcat.jupos(nlist) = mosaic.jsec2(s) == pic.nayy(nlist) ? pic.njj(nlist) : sat_int(pic.njj(nlist) - e);
    } else {
        if (mosaic.isubim == 0)
            outln(ff("  ++ no subimging, largest size used"));
        else
            outln(ff("  ++warning: Section#=0, largest size used"));
        whole_limits(nlist);
    }
    outln("  Position file limits: lower IJ:" + fmt::I(objcat.ilpos(nlist), 5) + fmt::I(objcat.jlpos(nlist), 5) +
          "  upper IJ" + fmt::I(objcat.iupos(nlist), 5) + fmt::I(objcat.jupos(nlist), 5));
    int i1 = objcat.ilpos(nlist), j1 = objcat.jlpos(nlist), i2 = objcat.iupos(nlist), j2 = objcat.jupos(nlist);
    worldpos(nlist, s, i1, j1, i2, j2);
    outln("                 in world co-ord:" + fmt::I(i1, 5) + fmt::I(j1, 5) + fmt::X(10) + fmt::I(i2, 5) +
          fmt::I(j2, 5));
}

bool secpos(int nlist) {
    if (nlist < 1 || nlist > kListStore) {
        outln(ff("  *** position lists belong to frames 1 and 2, not to frame", nlist, "***"));
        return true;
    }
    secposlim(nlist);
    const int s = pic.nsct(nlist);
    int i1 = objcat.ilpos(nlist), j1 = objcat.jlpos(nlist), i2 = objcat.iupos(nlist), j2 = objcat.jupos(nlist);
    worldpos(nlist, s, i1, j1, i2, j2);
    // Positions turn into section coordinates only for a section of the
    // grid set up; otherwise they stay as they are.
    const bool shift = mosaic.isubim != 0 && s >= 1 && s <= kMaxSections;
    const int di = shift ? mosaic.isec1(s) - 1 : 0;
    const int dj = shift ? mosaic.jsec1(s) - 1 : 0;
    const int old = objcat.nob(nlist);
    int kept = 0;
    for (int k = 1; k <= old; ++k) {
        const int i = objcat.ijoi(k, nlist);
        const int j = objcat.ijoj(k, nlist);
        if (i < i1 || i > i2 || j < j1 || j > j2) continue;
        ++kept;
        objcat.ijoi(kept, nlist) = i - di;
        objcat.ijoj(kept, nlist) = j - dj;
        objcat.idob(kept, nlist) = objcat.idob(k, nlist);
    }
    objcat.nob(nlist) = kept;
    outln("  .. pos file reduced to section" + fmt::I(s, 2) + ":" + fmt::I(kept, 6) + " objs (from original" +
          fmt::I(old, 6) + ")");
    return true;
}

bool setnsct(int nfr, int ns, int kf) {
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    bool ask = ns <= 0;
    for (;;) {
        if (ask) {
            out("  Enter section number: ");
            const int st = read1i(ns);
            if (st == kReadEof) return true;
            if (st == kReadError) continue;
        }
        if (ns >= 0 && ns <= kMaxSections) break;
        outln(ff("  *** section number", ns, "outside 0 to", kMaxSections, "***"));
        ask = true;
    }
    pic.nsct(nfr) = ns;
    return true;
}

bool r8kfits(int nfr, int nsec, std::string_view nam1, std::string_view nam2, int /*ipar*/, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    std::string name = padto(nsec > 0 ? nam2 : nam1, kNameField);
    if (isblank_text(name)) out("  Enter fits file name: ");

    std::string dname, file;
    int entry = 0;
    std::ifstream in;
    for (;;) {
        int nc = 0, ip = 0;
        rdfiln(name, nc, ip);
        if (ip == -999) return true;
        dname = name.substr(0, static_cast<std::size_t>(nc));
        file = ip == 1 ? name.substr(0, name.find(' ')) : dname + ".fits";

        int found = 0, i = 0;
        direc(dname, "", nfr, found, kDirLookup, i);
        entry = found == 1 ? i : 0;
        if (entry > 0) {
            outln(" " + fmt::A(dname, 18) + " : '" + fmt::A(dir.ncom(entry), 35) + "' size: " +
                  fmt::I(dir.nid(entry), 4) + " X " + fmt::I(dir.njd(entry), 4));
        } else {
            outln(" ++ " + fmt::A(file, 18) + " ++ does not exist in xov DIRECTORY");
            outln("    attempting to locate unlisted .fits file....");
        }
        if (open_unpacking(file, in)) break;
        outln("  +++ file [" + fmt::A(file, 20) + "] does not exits");
        answer_refused();
        out("     Enter file name: ");
        name = blanks(kNameField);
    }

    Head h;
    if (!read_head(in, entry > 0, p, h)) return true;
    const int n1 = static_cast<int>(h.n1);
    const int n2 = static_cast<int>(h.n2);

    // The region of the image to read, and whether it is a section.
    const bool sectioned = n1 > kSectionLimit || n2 > kSectionLimit;
    int isec1 = 1, jsec1 = 1, nii = n1, njj = n2;
    if (sectioned) {
        subimage_size(n1, n2, -1);
        if (!section_number(nsec)) return true;
        isec1 = mosaic.isec1(nsec);
        jsec1 = mosaic.jsec1(nsec);
        nii = std::min(mosaic.isec2(nsec), n1) - isec1 + 1;
        njj = std::min(mosaic.jsec2(nsec), n2) - jsec1 + 1;
    } else {
        outln("  +++ image smaller than 4.5K, no subsectioning needed");
    }
    const bool beyond = nii < 1 || njj < 1;
    if (beyond) {
        outln(" *** section requested beyond image, read aborted");
    } else if (nii > p.nu || njj > p.nv) {
        too_large(nii, njj, p, sectioned);
        return true;
    }

    // The pixels go to a buffer first: a read that fails leaves the frame
    // as it was.
    std::span<std::int32_t> pix;
    if (!beyond && !read_pixels(in, h, isec1, jsec1, nii, njj, pix)) return true;
    in.close();

    picc.fitsname(nfr) = padto(file, kFitsnameLen);
    pic.naxx(nfr) = n1;
    pic.nayy(nfr) = n2;
    pic.nsct(nfr) = sectioned ? nsec : 0;
    pic.nii(nfr) = nii;
    pic.njj(nfr) = njj;
    if (!beyond) {
        if (sectioned) {
            secposlim(1);
            secposlim(2);
            pic.nfl(6, nfr) = 1;
        } else {
            whole_limits(nfr);
            pic.nfl(6, nfr) = 0;
        }
        outln(ff("BSCALE ", h.bscale, "    BZERO ", h.bzero));
        for (int j = 1; j <= njj; ++j) {
            const std::int32_t* src = pix.data() + static_cast<std::ptrdiff_t>(j - 1) * nii;
            std::copy(src, src + nii, p.row(j, nfr).begin());
        }
    }

    // The frame's header slot and keyword tables follow the picture, so
    // that it is written back with its own header.  The values are scaled
    // already; the stored BZERO and BSCALE undo that on writing.
    std::string cards = padto(h.cards, kBlockLen * kMaxBlocks);
    const int nhb = std::min(h.nrec, kMaxBlocks);
    if (!beyond) {
        shift_reference(cards, nhb * kCardsPerBlock, "CRPIX1", isec1 - 1);
        shift_reference(cards, nhb * kCardsPerBlock, "CRPIX2", jsec1 - 1);
    }
    header.headblk = std::move(cards);
    header.nhb = nhb;
    header.bzero = h.bzero;
    header.bscale = h.bscale;
    headtst(nfr);
    parsekeys(nfr);
    headerst.bzest(nfr) = header.bzero = h.bzero;
    headerst.bscst(nfr) = header.bscale = h.bscale;
    pic.idext(nfr) = 0;
    // The comment is the OBJECT card's text from column 12; a file without
    // one leaves no comment of the picture read before.
    picc.ncomc(nfr) = padto(h.object ? h.comment : std::string(), kComcLen);

    if (entry > 0) {
        pic.nf(nfr) = entry;
        picc.ncomc(nfr) = padto(dir.ncom(entry), kComcLen);
        for (int c = 1; c <= 5; ++c) pic.nfl(c, nfr) = dir.nflag(c, entry);
    } else {
        for (int c = 1; c <= 5; ++c) pic.nfl(c, nfr) = 0;
        pic.nf(nfr) = 0;
        int ip = 0, i = 0;
        if (!dname.empty()) direc(dname, "", nfr, ip, kDirAddCaller, i);
        if (!dname.empty() && ip == 0) {
            // The entry describes the whole image, not the section read.
            dir.nid(i) = n1;
            dir.njd(i) = n2;
            dir.ncom(i) = padto(picc.ncomc(nfr), kDirComLen);
            dir.nextend(i) = 1;
            rwdir(0);
            pic.nf(nfr) = i;
        } else if (!dname.empty() && ip == 1) {
            pic.nf(nfr) = i;
        }
    }
    outln("  Image " + fmt::A(file, 18) + " section" + fmt::I(pic.nsct(nfr), 2) + " read from Disk to Frame" +
          fmt::I(nfr, 3));
    return true;
}

}  // namespace xov

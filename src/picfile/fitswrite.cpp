// The system's own FITS writer.  A file is a header of 80-character cards,
// 36 to a 2880-byte record, ended by END and blank cards, followed by the
// picture in records of 2880 bytes, the last filled up with zeros.
//
// The stored header of a frame is edited to the picture written: size,
// type, scale and offset, OBJECT and a HISTORY line.  A header that came
// from an extension (a chip of a mosaic file, or the table that holds a
// tile-compressed picture) is turned into a primary header: the first card
// becomes SIMPLE and the keywords that describe extensions, tables and
// compression are dropped.  Mandatory keywords are written in the fixed
// format (value ending in column 30) that FITS readers require, and
// checksums, which no longer match, are dropped.  A picture with blank
// pixels carries one BLANK card with the file value that marks them; a
// picture without has none (a BLANK card of the file the header came from
// would turn written values into blanks).
#include "picfile/fitswrite.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/dirtable.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textout.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "common/inputs.h"
#include "common/workbuf.h"
#include "picfile/headerstore.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

constexpr int kNameLen = 24;       // the picture name field
constexpr int kObjMinimal = 20;    // OBJECT characters of makefhd
constexpr int kObjBlock = 36;      // OBJECT characters of makefhd1
constexpr int kObjStored = 18;     // OBJECT characters put into a stored header
constexpr int kValueCols = 20;     // columns 11-30 of a card: the fixed-format value
constexpr int kScaleField = 20;    // columns 14-33 of the BSCALE and BZERO cards
constexpr std::string_view kFitsExt = ".fits";

constexpr const char* kSimpleCard = "SIMPLE  =                    T  /  FITS STANDARD";
constexpr const char* kEndCard = "END";

std::string card(std::string_view s) { return padto(s, kCardLen); }

// The keyword of a card: columns 1-8 without trailing blanks.
std::string_view keyword(std::string_view c) { return trimr(c.substr(0, 8)); }

bool is_end_card(std::string_view c) { return c.substr(0, 8) == "END     "; }

// A text as the inside of a FITS string value: a quote is written twice,
// and a character outside printable ASCII (which no FITS header may hold)
// becomes a blank.
std::string quoted_text(std::string_view s) {
    std::string r;
    for (char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 32 || u > 126) ch = ' ';
        r += ch;
        if (ch == '\'') r += '\'';
    }
    return r;
}

std::string object_card(std::string_view text) { return card("OBJECT  = '" + quoted_text(text) + "'"); }

std::string history_card() { return card("HISTORY = Saved from XOV " + datestr()); }

// The scale or offset as the minimal header writes it: encode with 6
// decimals, from column 14 in a field of 20 columns.
std::string scale_text(float v) {
    std::string f = blanks(kScaleField);
    int next = 0;
    encode(f, v, 1, 6, next);
    return f;
}

std::string scale_card(std::string_view key, float v) {
    return card(fmt::A(key, 8) + "=    " + scale_text(v) + " / PIX= FITS*BS + BZ");
}

// The BLANK card of a picture of the given type: the file value of a pixel
// without a value, in the fixed format.
std::string blank_card(int bitpix) {
    return card("BLANK   =" + fmt::I(fits_blank_value(bitpix), 21) + " / FILE VALUE OF PIXELS WITHOUT A VALUE");
}

// The card with its value replaced by `value` written in the fixed format
// (right-aligned, ending in column 30).  The comment is kept when it stands
// after column 30, as it does in a fixed-format card.
std::string with_fixed_value(std::string_view c, std::string_view value) {
    std::string rest(c.substr(30));
    const std::size_t first = rest.find_first_not_of(' ');
    if (first != std::string::npos && rest[first] != '/') rest.clear();
    const std::string v = blanks(kValueCols - static_cast<int>(value.size())) + std::string(value);
    return card(std::string(c.substr(0, 8)) + "= " + v + rest);
}

std::string with_fixed_value(std::string_view c, long long v) { return with_fixed_value(c, fmt::ffint(v)); }

bool digits_from(std::string_view kw, std::size_t n) {
    if (kw.size() <= n) return false;
    for (std::size_t k = n; k < kw.size(); ++k)
        if (kw[k] < '0' || kw[k] > '9') return false;
    return true;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Keywords of a table or of a tile-compressed picture, which a primary
// picture header must not carry.
bool table_or_compression_key(std::string_view kw) {
    static constexpr std::array<std::string_view, 19> kFixed = {
        "TFIELDS",  "THEAP",    "ZIMAGE",   "ZCMPTYPE", "ZBITPIX",  "ZNAXIS",  "ZMASKCMP", "ZSIMPLE",  "ZTENSION",
        "ZEXTEND",  "ZBLOCKED", "ZPCOUNT",  "ZGCOUNT",  "ZHECKSUM", "ZDATASUM", "ZQUANTIZ", "ZDITHER0", "ZTHEAP",
        "ZBLANK"};
    for (std::string_view k : kFixed)
        if (kw == k) return true;
    static constexpr std::array<std::string_view, 9> kColumn = {"TTYPE", "TFORM", "TUNIT", "TDIM", "TNULL",
                                                                "TSCAL", "TZERO", "TDISP", "TBCOL"};
    for (std::string_view k : kColumn)
        if (starts_with(kw, k) && digits_from(kw, k.size())) return true;
    static constexpr std::array<std::string_view, 4> kNumbered = {"ZNAXIS", "ZTILE", "ZNAME", "ZVAL"};
    for (std::string_view k : kNumbered)
        if (starts_with(kw, k) && digits_from(kw, k.size())) return true;
    return false;
}

// Cards a written picture never carries: those of extensions, tables and
// compression, and checksums (the data and header change).  first_block
// tells whether the card lies in block 1, where axes beyond the second are
// dropped too (the file holds one plane).
bool dropped(std::string_view c, bool first_block) {
    const std::string_view kw = keyword(c);
    if (kw == "XTENSION" || kw == "PCOUNT" || kw == "GCOUNT" || kw == "INHERIT" || kw == "NEXTEND" ||
        kw == "CHECKSUM" || kw == "DATASUM")
        return true;
    if (kw == "EXTNAME" && c.find("'COMPRESSED_IMAGE'") != std::string_view::npos) return true;
    if (first_block && starts_with(kw, "NAXIS") && digits_from(kw, 5)) {
        int n = 0;
        return read_int(kw.substr(5), n) && n >= 3;
    }
    return table_or_compression_key(kw);
}

// True when the value of a BSCALE or BZERO card reads as v.
bool card_value_is(std::string_view c, float v) {
    std::string_view f = c.substr(10, kValueCols);
    const std::size_t b = f.find_first_not_of(' ');
    if (b == std::string_view::npos) return false;
    f = f.substr(b);
    const std::size_t e = f.find_first_of(" /");
    float x = 0.0f;
    return read_real(f.substr(0, e), x) && x == v;
}

// The stored header (working header) edited for a picture of ni x nj with
// the given type, scale, offset and object text; the result is the header
// in whole records.
std::string edit_stored_header(int ni, int nj, const FitsScaling& sc, std::string_view object) {
    const int nb = std::min(header.nhb, kMaxBlocks);
    const int last = nb * kCardsPerBlock;
    std::vector<std::string> cards;
    bool history = false, have_bscale = false, have_bzero = false, have_blank = false;
    for (int k = 1; k <= last; ++k) {
        std::string c = card(header.hdr(k));
        for (char& ch : c)
            if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = ' ';
        // A header without END ends with its last card.
        if (k == last && !is_end_card(c)) c = card(kEndCard);
        const bool b1 = k <= kCardsPerBlock;
        if (k == 1 && keyword(c) == "XTENSION") c = card(kSimpleCard);
        if (dropped(c, b1)) continue;
        const std::string kw(keyword(c));  // c may be replaced below
        if (b1 && kw == "NAXIS1") {
            c = with_fixed_value(c, ni);
        } else if (b1 && kw == "NAXIS2") {
            c = with_fixed_value(c, nj);
        } else if (b1 && kw == "NAXIS") {
            c = with_fixed_value(c, 2);
        } else if (b1 && kw == "OBJECT") {
            c = object_card(object);
        } else if (b1 && kw == "BITPIX") {
            c = with_fixed_value(c, sc.bitpix);
        } else if (b1 && kw == "EXTEND") {
            c = with_fixed_value(c, "T");
        } else if (kw == "BSCALE" || kw == "BZERO") {
            // The cards must give the scale and offset the values are
            // written with, or the file would read back other values.
            const float v = kw == "BSCALE" ? sc.bscale : sc.bzero;
            if (!card_value_is(c, v)) c = scale_card(kw, v);
            (kw == "BSCALE" ? have_bscale : have_bzero) = true;
        } else if (kw == "BLANK") {
            // One card, with the value the blanks are written with; none
            // when the picture has no blank pixel.
            if (!sc.blanks || have_blank) continue;
            c = blank_card(sc.bitpix);
            have_blank = true;
        } else if (isblank_text(c) && !history) {
            // The first blank card before END takes the HISTORY line; a
            // card with a blank keyword but text of its own is kept.
            c = history_card();
            history = true;
        } else if (is_end_card(c)) {
            if (!have_bscale && sc.bscale != 1.0f) cards.push_back(scale_card("BSCALE", sc.bscale));
            if (!have_bzero && sc.bzero != 0.0f) cards.push_back(scale_card("BZERO", sc.bzero));
            if (!have_blank && sc.blanks) cards.push_back(blank_card(sc.bitpix));
            cards.push_back(c);
            break;
        }
        cards.push_back(std::move(c));
    }
    std::string text;
    for (const std::string& c : cards) text += c;
    const std::size_t records = (text.size() + kBlockLen - 1) / kBlockLen;
    text.resize(records * kBlockLen, ' ');
    return text;
}

// True when the working header begins as a picture header must: SIMPLE
// (or XTENSION, made SIMPLE when written), BITPIX, NAXIS, NAXIS1, NAXIS2.
// A header that does not (an entirely blank first block, say) cannot be
// edited into a valid file.
bool stored_header_usable() {
    if (header.nhb < 1) return false;
    static constexpr std::array<std::string_view, 5> kFirst = {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2"};
    for (int k = 1; k <= 5; ++k) {
        const std::string_view kw = keyword(header.hdr(k));
        if (kw != kFirst[static_cast<std::size_t>(k - 1)] && !(k == 1 && kw == "XTENSION")) return false;
    }
    return true;
}

// The minimal header for ni x nj in one block.
std::string minimal_header(int ni, int nj, std::string_view object, float bzero, float bscale, int bitpix,
                           bool blanks) {
    std::string h;
    h += card(kSimpleCard);
    h += card("BITPIX  =" + fmt::I(bitpix, 21) + "  /  FITS BITS/PIXEL");
    h += card("NAXIS   =                    2  /  NUMBER OF AXES");
    h += card("NAXIS1  =" + fmt::I(ni, 21) + "  /");
    h += card("NAXIS2  =" + fmt::I(nj, 21) + "  /");
    h += scale_card("BSCALE", bscale);
    h += scale_card("BZERO", bzero);
    if (blanks) h += blank_card(bitpix);
    h += object_card(object);
    h += history_card();
    h += card(kEndCard);
    h.resize(kBlockLen, ' ');
    return h;
}

// Reverses the bytes of each group of four.
void swap4(unsigned char* b, std::size_t n) {
    for (std::size_t k = 0; k + 3 < n; k += 4) {
        std::swap(b[k], b[k + 3]);
        std::swap(b[k + 1], b[k + 2]);
    }
}

// v rounded half away from zero and held within lo..hi; counts a value
// held.
std::int32_t hold(double r, double lo, double hi, long long& clipped) {
    if (std::isnan(r)) {
        ++clipped;
        return 0;
    }
    if (r < lo) {
        ++clipped;
        return static_cast<std::int32_t>(lo);
    }
    if (r > hi) {
        ++clipped;
        return static_cast<std::int32_t>(hi);
    }
    return static_cast<std::int32_t>(r);
}

double round_away(double v) { return v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5); }

// The 32-bit file value of p in double precision, unlimited.
double value32(std::int32_t p, float bscale, float bzero) {
    return round_away((static_cast<double>(p) - static_cast<double>(bzero)) / static_cast<double>(bscale));
}

bool fits_range(double r, double lo, double hi) { return !std::isnan(r) && r >= lo && r <= hi; }

constexpr double kMin16 = -32768.0, kMax16 = 32767.0;
constexpr double kMin32 = -2147483648.0, kMax32 = 2147483647.0;

// A temporary file next to the file it will become; removed unless kept.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!target_.empty()) clear_leftovers(target_);
    }
    // An empty file of its own beside target (temp_name_beside); false,
    // with errno set, when it cannot be made.
    bool create(const std::string& target) {
        target_ = target;
        path_ = temp_name_beside(target);
        return !path_.empty();
    }
    const std::string& path() const { return path_; }
    // The file now has another name: nothing to remove.
    void release() { path_.clear(); }

private:
    std::string path_, target_;
};

// Gives the temporary file the name target, which must not exist: a file
// that appeared meanwhile is never replaced.
bool place_new(TempFile& tmp, const std::string& target) {
    if (::link(tmp.path().c_str(), target.c_str()) == 0) return true;  // the temporary name goes with tmp
    if (errno == EEXIST) return false;
    // A file system without hard links: a plain rename after the check.
    if (file_exists(target)) return false;
    if (!file_rename(tmp.path(), target)) return false;
    tmp.release();
    return true;
}

// The comment question of a new directory entry.  False at end of input.
bool ask_comment(std::string& com) {
    for (;;) {
        outln("  ENTER comment , MAX 30 CHAR");
        outln(blanks(30) + "| end here");
        std::string answer = blanks(kDirComLen);
        const int st = readstr(kDirComLen, answer);
        if (st == kReadEof) return false;
        if (st == kReadDone) {
            com = padto(answer, kDirComLen);
            return true;
        }
    }
}

void no_file() { outln(" *** no such file *** "); }

// A picture file that lies on disk under the name to be written, without
// a directory entry that would let it be replaced: it is kept as it is.
void exists_already(const std::string& fname) { outln(" *** " + fname + " exists already, NO FILE WRITTEN *** "); }

// A picture file that cannot be created: the line of a missing folder (or
// a name taken), else the line that names the cause (too many open files,
// permission denied, a full disk).
void cannot_create(const std::string& target, int err) {
    if (err == EEXIST)
        exists_already(std::filesystem::path(target).filename().string());
    else if (err == 0 || err == ENOENT || err == ENOTDIR)
        no_file();
    else
        report_write_failure(target, err);
}

// Writes frame nfr, with its stored header edited to the picture (or a
// minimal header), into a temporary file next to target.  False (with the
// message) when it could not be written whole.
bool write_temp(int nfr, const std::string& target, const Pics& p, TempFile& tmp) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    stthead(nfr);
    outln(ff("bzero ", header.bzero, " bscale ", header.bscale));
    const std::int32_t* picture = p.frame(nfr).data();
    const bool scale_ok = std::isfinite(header.bscale) && std::isfinite(header.bzero) && header.bscale != 0.0f;
    const FitsScaling sc = fitsscaling(picture, p.nu, ni, nj, header.bscale, header.bzero);
    // A scale of 0 means the frame has none: unscaled without a word.
    if (sc.unscaled && scale_ok) outln("  +++ values do not fit 32 bits under BSCALE and BZERO: written unscaled");
    if (sc.bitpix == 32) outln("  +++ values do not fit 16 bits: picture written with 32-bit integers");
    header.bscale = sc.bscale;
    header.bzero = sc.bzero;

    // The file is written under a temporary name next to it and takes its
    // name only when complete.
    errno = 0;
    if (!tmp.create(target)) {
        cannot_create(target, errno);
        return false;
    }
    errno = 0;
    std::ofstream file(tmp.path(), std::ios::binary | std::ios::trunc);
    if (!file) {
        cannot_create(target, errno);
        return false;
    }

    std::string head;
    if (stored_header_usable()) {
        head = edit_stored_header(ni, nj, sc, padto(picc.ncomc(nfr), kObjStored));
        header.headblk = padto(head, kBlockLen * kMaxBlocks);
    } else {
        out("  No default fits header.  simple header used: ");
        makefhd(nfr, ni, nj, 0, padto(picc.ncomc(nfr), kObjMinimal), sc.bitpix, sc.blanks);
        head = header.headblk.substr(0, kBlockLen);
    }
    // The error number of a write that fails (a full disk, a file larger
    // than the process may write) names the cause.
    errno = 0;
    file.write(head.data(), static_cast<std::streamsize>(head.size()));
    int err = file ? 0 : errno;
    outln(ff(" bscale ", header.bscale, " bzero ", header.bzero, "nfr ", nfr));
    const int records = static_cast<int>(head.size() / kBlockLen);
    if (err == 0) errno = 0;
    const FitsDataResult dr =
        fitsdataout(file, records, picture, p.nu, p.nv, ni, nj, xovarm.ibyte, sc.bscale, sc.bzero, sc.bitpix, sc.blanks);
    if (err == 0 && !file) err = errno;
    file.close();
    if (err == 0 && !file) err = errno;
    if (!dr.ok || !file) {
        report_write_failure(target, err != 0 ? err : EIO);
        return false;
    }
    return true;
}


}  // namespace

std::int32_t fitsvalue16(std::int32_t p, float bscale, float bzero) {
    const float v = (static_cast<float>(p) - bzero) / bscale;
    const float w = v < 0.0f ? v - 0.5f : v + 0.5f;
    return trunc_int(w);
}

namespace {

constexpr std::int32_t kBlank16 = fits_blank_value(16);

// One row of pack16 in a form the compiler runs on several values at once:
// a value outside the 16-bit range marks the row (its clamped stand-in is
// never used).  The rounding is fitsvalue16's, halves away from zero.  With
// Blanks a blank pixel becomes kBlank16 and values must lie above it.
template <bool Swap, bool Blanks>
bool pack16_row(const std::int32_t* row, int ni, float bscale, float bzero, std::int16_t* o) {
    constexpr std::int32_t lowest = Blanks ? kBlank16 + 1 : kBlank16;
    int bad = 0;
    for (int i = 0; i < ni; ++i) {
        const float v = (static_cast<float>(row[i]) - bzero) / bscale;
        float w = v + std::copysign(0.5f, v);
        w = w > -32769.0f ? w : -32769.0f;
        w = w < 32768.0f ? w : 32768.0f;
        auto t = static_cast<std::int32_t>(w);
        if constexpr (Blanks) {
            const bool b = is_blank(row[i]);
            t = b ? kBlank16 : t;
            bad |= static_cast<int>(!b) & (static_cast<int>(t < lowest) | static_cast<int>(t > 32767));
        } else {
            bad |= static_cast<int>(t < lowest) | static_cast<int>(t > 32767);
        }
        const auto u = static_cast<std::uint16_t>(t);
        o[i] = static_cast<std::int16_t>(Swap ? static_cast<std::uint16_t>((u >> 8) | (u << 8)) : u);
    }
    return bad == 0;
}

// pack16_row for scale 1 and a whole offset off with |off| <= 2^23: the
// file value is then exactly p - off, as the single-precision formula gives
// it for every value that fits 16 bits (a pixel of 2^24 or more in size
// lies beyond the 16-bit range in both), and the integer form is several
// times faster.
template <bool Swap, bool Blanks>
bool pack16_row_offset(const std::int32_t* row, int ni, std::int32_t off, std::int16_t* o) {
    const std::int32_t lo = off - 32768 + (Blanks ? 1 : 0), hi = off + 32767;
    int bad = 0;
    for (int i = 0; i < ni; ++i) {
        const std::int32_t p = row[i];
        auto u = static_cast<std::uint16_t>(static_cast<std::uint32_t>(p) - static_cast<std::uint32_t>(off));
        if constexpr (Blanks) {
            const bool b = is_blank(p);
            bad |= static_cast<int>(!b) & (static_cast<int>(p < lo) | static_cast<int>(p > hi));
            u = b ? static_cast<std::uint16_t>(kBlank16) : u;
        } else {
            bad |= static_cast<int>(p < lo) | static_cast<int>(p > hi);
        }
        o[i] = static_cast<std::int16_t>(Swap ? static_cast<std::uint16_t>((u >> 8) | (u << 8)) : u);
    }
    return bad == 0;
}

}  // namespace

bool pack16(const std::int32_t* picture, int nu, int ni, int nj, float bscale, float bzero, bool swap,
            std::int16_t* out, bool blanks) {
    const bool whole = bscale == 1.0f && std::trunc(bzero) == bzero && std::fabs(bzero) <= 8388608.0f;
    const auto off = whole ? static_cast<std::int32_t>(bzero) : 0;
    for (int j = 0; j < nj; ++j) {
        const std::int32_t* row = picture + static_cast<std::ptrdiff_t>(j) * nu;
        std::int16_t* o = out + static_cast<std::ptrdiff_t>(j) * ni;
        bool ok = false;
        if (whole && blanks)
            ok = swap ? pack16_row_offset<true, true>(row, ni, off, o) : pack16_row_offset<false, true>(row, ni, off, o);
        else if (whole)
            ok = swap ? pack16_row_offset<true, false>(row, ni, off, o) : pack16_row_offset<false, false>(row, ni, off, o);
        else if (blanks)
            ok = swap ? pack16_row<true, true>(row, ni, bscale, bzero, o) : pack16_row<false, true>(row, ni, bscale, bzero, o);
        else
            ok = swap ? pack16_row<true, false>(row, ni, bscale, bzero, o)
                      : pack16_row<false, false>(row, ni, bscale, bzero, o);
        if (!ok) return false;
    }
    return true;
}

FitsScaling fitsscaling(const std::int32_t* picture, int nu, int ni, int nj, float bscale, float bzero) {
    FitsScaling s;
    s.blanks = ni > 0 && nj > 0 && count_blanks(picture, static_cast<std::size_t>(nu), ni, nj) > 0;
    // Blank pixels take no part in the test of the values; with blanks the
    // lowest file value of each type is theirs.
    const double lo16 = s.blanks ? kMin16 + 1.0 : kMin16, lo32 = s.blanks ? kMin32 + 1.0 : kMin32;
    auto all = [&](auto&& fits) {
        for (int j = 0; j < nj; ++j) {
            const std::int32_t* row = picture + static_cast<std::ptrdiff_t>(j) * nu;
            for (int i = 0; i < ni; ++i)
                if (!is_blank(row[i]) && !fits(row[i])) return false;
        }
        return true;
    };
    // Whether every value fits 16 bits under the scale: the packing is the
    // test (its result, left in the staging buffer, is not used here).
    auto fits16 = [&](float bs, float bz) {
        const std::span<std::int16_t> buf =
            workbuf<std::int16_t>(WorkSlot::fitsio, static_cast<std::size_t>(std::max(ni, 0)) * std::max(nj, 0));
        if (buf.empty()) return all([&](std::int32_t p) { return fits_range(fitsvalue16(p, bs, bz), lo16, kMax16); });
        return pack16(picture, nu, ni, nj, bs, bz, false, buf.data(), s.blanks);
    };
    const bool scale_ok = std::isfinite(bscale) && std::isfinite(bzero) && bscale != 0.0f;
    if (scale_ok) {
        s.bscale = bscale;
        s.bzero = bzero;
        if (fits16(bscale, bzero)) return s;
        s.bitpix = 32;
        if (all([&](std::int32_t p) { return fits_range(value32(p, bscale, bzero), lo32, kMax32); })) return s;
    }
    // Unscaled every value of a frame fits 32 bits, above the blank value
    // (values are held one above it).
    s.unscaled = true;
    s.bscale = 1.0f;
    s.bzero = 0.0f;
    s.bitpix = all([&](std::int32_t p) { return p >= lo16 && p <= 32767; }) ? 16 : 32;
    return s;
}

FitsDataResult fitsdataout(std::ostream& out, int h, const std::int32_t* picture, int nu, int nv, int ni, int nj,
                           int ibyte, float bscale, float bzero, int bitpix, bool blanks) {
    FitsDataResult r;
    if (ni < 0 || nj < 0 || ni > nu || nj > nv || h < 0 || (bitpix != 16 && bitpix != 32)) {
        r.ok = false;
        return r;
    }
    const std::size_t width = static_cast<std::size_t>(bitpix / 8);
    const std::size_t per_record = kFitsRecord / width;
    const std::streampos start = static_cast<std::streamoff>(h) * kFitsRecord;
    if (out.tellp() != start) out.seekp(start);

    // The common case: every value fits 16 bits.  The data records are
    // packed in the staging buffer and written at once.
    const std::size_t nval = static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj);
    const std::size_t padded = (nval + per_record - 1) / per_record * per_record;
    if (bitpix == 16) {
        const std::span<std::int16_t> buf = workbuf<std::int16_t>(WorkSlot::fitsio, padded);
        if (!buf.empty() && pack16(picture, nu, ni, nj, bscale, bzero, ibyte == 1, buf.data(), blanks)) {
            std::fill(buf.begin() + static_cast<std::ptrdiff_t>(nval), buf.end(), std::int16_t{0});
            out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(padded * 2));
            r.ok = static_cast<bool>(out);
            return r;
        }
    }

    std::array<unsigned char, kFitsRecord> rec{};
    std::size_t n = 0;  // values in rec
    auto put = [&]() {
        if (ibyte == 1) {
            if (width == 2)
                byte_swap(rec.data(), rec.size());
            else
                swap4(rec.data(), rec.size());
        }
        out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
        rec.fill(0);
        n = 0;
    };
    // With blanks the lowest file value marks them: a value is held above it.
    const double lo16 = blanks ? kMin16 + 1.0 : kMin16, lo32 = blanks ? kMin32 + 1.0 : kMin32;
    for (int j = 0; j < nj && out; ++j) {
        const std::int32_t* row = picture + static_cast<std::ptrdiff_t>(j) * nu;
        for (int i = 0; i < ni; ++i) {
            const bool blank = blanks && is_blank(row[i]);
            if (width == 2) {
                const auto v = static_cast<std::int16_t>(
                    blank ? kBlank16 : hold(fitsvalue16(row[i], bscale, bzero), lo16, kMax16, r.clipped));
                std::memcpy(rec.data() + n * 2, &v, 2);
            } else {
                const std::int32_t v =
                    blank ? fits_blank_value(32) : hold(value32(row[i], bscale, bzero), lo32, kMax32, r.clipped);
                std::memcpy(rec.data() + n * 4, &v, 4);
            }
            if (++n == per_record) put();
        }
    }
    if (n > 0) put();
    r.ok = static_cast<bool>(out);
    return r;
}

void makefhd(int /*nfr*/, int ni, int nj, int /*ipar*/, std::string_view objnam, int bitpix, bool blanks) {
    // The line shows the offset and its text in the header.
    outln(ff(header.bzero, std::string(trimr(scale_text(header.bzero)))));
    const std::string block =
        minimal_header(ni, nj, padto(objnam, kObjMinimal), header.bzero, header.bscale, bitpix, blanks);
    header.headblk = padto(header.headblk, kBlockLen * kMaxBlocks);
    header.headblk.replace(0, kBlockLen, block);
}

void makefhd1(int ni, int nj, std::string_view objnam, std::string& block, float bzero, float bscale, int bitpix,
              bool blanks) {
    block = minimal_header(ni, nj, padto(objnam, kObjBlock), bzero, bscale, bitpix, blanks);
}

void byte_swap(void* buffer, std::size_t nbyte) {
    auto* b = static_cast<unsigned char*>(buffer);
    for (std::size_t k = 0; k + 1 < nbyte; k += 2) std::swap(b[k], b[k + 1]);
}

std::string outfitsname(std::string_view word) {
    const std::string w(word);
    if (w.size() >= kFitsExt.size() && std::string_view(w).substr(w.size() - kFitsExt.size()) == kFitsExt) return w;
    return w + std::string(kFitsExt);
}

bool wdkfits(int nfr, std::string_view name, int irep, const Pics& p, int& ir) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    ir = 0;

    std::string filen = padto(name, kNameLen);
    if (isblank_text(filen)) out("  Enter output .fits file name: ");
    int nc = 0, ip = 0;
    rdfilnd(filen, nc, ip);
    if (ip == -999) {
        ir = -1;
        return true;
    }
    const std::string word = filen.substr(0, static_cast<std::size_t>(nc));
    if (!word.empty()) say_name_cut(filen, outfitsname(word));
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    if (word.empty() || ni < 1 || nj < 1 || ni > p.nu || nj > p.nv) {
        // No name, or a frame without a picture: there is nothing to write.
        outln(ff(" ...NO FILE WRITTEN."));
        ir = -1;
        return true;
    }
    const std::string fname = outfitsname(word);
    // The directory knows a picture by its name without ".fits".
    const std::string dname = fname.substr(0, fname.size() - kFitsExt.size());

    const bool entry = irep == 0 || irep == 1;
    bool replace = false;
    std::string com;
    if (entry) {
        int found = 0, i = 0;
        direc(dname, "", nfr, found, kDirLookup, i);
        if (found == 1) {
            for (;;) {
                out(" --- " + fmt::A(dname, 12) + " --- Already EXIST, Do you want to" + " DELETE? (y/[n]): ");
                std::string answer = " ";
                const int st = readstr(1, answer);
                if (st == kReadEof) return true;
                if (st == kReadError) continue;
                if (answer[0] == 'y') break;
                outln(ff(" ...NO FILE WRITTEN."));
                return true;
            }
            replace = true;
        } else if (file_exists(imdir_path(fname))) {
            exists_already(fname);
            return true;
        } else if (dir.nof >= kMaxDirEntries) {
            outln(ff("  ******DIRECTORY FULL******, NO FILE SAVED"));
            outln(" *** NO FILE WRITTEN *** ");
            ir = -1;
            return true;
        }
        if (irep == 0) {
            if (!ask_comment(com)) return true;
            picc.ncomc(nfr) = padto(com, kComcLen);
        } else {
            com = padto(picc.ncomc(nfr), kDirComLen);
        }
    }

    const std::string target = imdir_path(fname);
    TempFile tmp;
    if (file_exists(target) && !replace) {
        exists_already(fname);
        return true;
    }
    if (!write_temp(nfr, target, p, tmp)) return true;

    if (replace) {
        // The new picture takes the name in one step (a rename replaces
        // the older file), so that the name holds a whole picture at every
        // moment: the old one until the new one is complete.  Only then
        // does the old entry leave the table; it is made anew below, as
        // the last one, and xovdir.dat is rewritten once, naming files
        // that are there.  An older picture kept only packed (name.fits.Z)
        // goes once the new one has the name.
        const std::string packed = target + ".Z";
        const bool only_packed = !file_exists(target) && file_exists(packed);
        if (!file_exists(target) && !only_packed)
            outln("  file: " + fmt::A(fname, 18) + " does not exist, deleting XOVDIR entry");
        if (std::rename(tmp.path().c_str(), target.c_str()) != 0) {
            report_write_failure(target, errno);
            return true;  // the temporary file goes with tmp
        }
        tmp.release();
        if (only_packed) file_delete(packed);
        int found = 0, i = 0;
        direc(dname, "", nfr, found, kDirLookup, i);
        if (found == 1) forget_entry(i);
    } else if (!place_new(tmp, target)) {
        if (file_exists(target))
            exists_already(fname);
        else
            no_file();
        return true;
    }

    if (entry) {
        int added = 0, i = 0;
        direc(dname, "", nfr, added, kDirAddCaller, i);
        if (added == 0) {
            dir.ncom(i) = com;
            rwdir(0);
        }
    }
    return true;
}

namespace {

// Writes frame nfr to a temporary file beside the file of `dname`, whose
// full name is returned in `target`; false (with its line) when the frame
// has no picture that fits the store or the file could not be written.
bool write_beside(int nfr, std::string_view dname, const Pics& p, std::string& target, TempFile& tmp) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    if (ni < 1 || nj < 1 || ni > p.nu || nj > p.nv) {
        outln(ff(" ...NO FILE WRITTEN."));
        return false;
    }
    target = imdir_path(outfitsname(trimr(dname)));
    return write_temp(nfr, target, p, tmp);
}

}  // namespace

bool fits_write_keeping(int nfr, std::string_view dname, const Pics& p) {
    std::string target;
    TempFile tmp;
    if (!write_beside(nfr, dname, p, target, tmp)) return false;
    // put_in_place removes the temporary file itself when it fails.
    const std::string made = tmp.path();
    tmp.release();
    return put_in_place(made, target);
}

bool fits_rewrite(int nfr, std::string_view dname, const Pics& p) {
    std::string target;
    TempFile tmp;
    if (!write_beside(nfr, dname, p, target, tmp)) return false;
    if (!file_rename(tmp.path(), target)) {
        outln(" *** write error: NO FILE WRITTEN *** ");
        return false;
    }
    tmp.release();
    return true;
}

}  // namespace xov

// The FITS reader: a picture (or an extension of a mosaic file) from the
// image directory into a frame, with its header, size, list limits and
// directory entry.  All FITS access goes through CFITSIO.
#include "picfile/fitsread.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/dirtable.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/workbuf.h"
#include "common/inputs.h"
#include "picfile/headerstore.h"
#include "picfile/picdir.h"
#include "picfile/rawpixels.h"

namespace xov {

namespace {

constexpr int kNameLen = 60;
constexpr int kDirName = 24;  // the directory knows a picture by at most 24 characters

// An open FITS file, closed when the object goes.
class FitsFile {
public:
    FitsFile() = default;
    FitsFile(const FitsFile&) = delete;
    FitsFile& operator=(const FitsFile&) = delete;
    ~FitsFile() { close(); }
    // Opens read-only; the status is left in st.
    bool open(const std::string& path, int& st) {
        st = 0;
        fits_open_file(&f_, path.c_str(), READONLY, &st);
        if (st != 0) f_ = nullptr;
        return st == 0;
    }
    void close() {
        if (f_ != nullptr) {
            int st = 0;
            fits_close_file(f_, &st);
            f_ = nullptr;
        }
    }
    fitsfile* get() const { return f_; }

private:
    fitsfile* f_ = nullptr;
};

// Clears a status the reader expects (a missing keyword) and the messages
// the library stacked for it.
void clear_status(int& st) {
    st = 0;
    fits_clear_errmsg();
}

// The extension count of the file's primary header (NEXTEND), 1 when the
// keyword is missing or the file does not open.
int primary_nextend(const std::string& path) {
    int count = 1;
    FitsFile f;
    int st = 0;
    if (f.open(path + "[0]", st)) {
        int v = 0;
        if (fits_read_key(f.get(), TINT, "NEXTEND", &v, nullptr, &st) == 0) count = v;
    }
    clear_status(st);
    return count;
}

}  // namespace

bool fits_image_size(const std::string& path, long& n1, long& n2) {
    n1 = n2 = 0;
    int st = 0;
    fitsfile* f = nullptr;
    long n[2] = {0, 0};
    // The library moves to the first unit that holds a picture.
    fits_open_image(&f, path.c_str(), READONLY, &st);
    const bool ok = st == 0 && fits_get_img_size(f, 2, n, &st) == 0;
    if (ok) {
        n1 = n[0];
        n2 = n[1];
    }
    if (f != nullptr) {
        int cst = 0;
        fits_close_file(f, &cst);
    }
    clear_status(st);
    return ok;
}

namespace {

// A numeric keyword of the current unit, or `dflt` when it is missing.
template <class T>
T key_or(fitsfile* f, const char* key, T dflt) {
    T v = dflt;
    int st = 0;
    if (fits_read_key(f, std::is_same_v<T, double> ? TDOUBLE : TFLOAT, key, &v, nullptr, &st) != 0) {
        v = dflt;
        clear_status(st);
    }
    return v;
}

// The reader's line, then one naming the file and why (the library's
// word for a file it could not open, or what the unit holds).
void naxis_failed(const std::string& path, const std::string& cause) {
    outln("READIMAGE failed to read the NAXISn keywords.");
    outln("  +++ " + path + ": " + cause + " +++");
}

// The library's text for status st.
std::string library_cause(int st) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(st, text);
    std::string t(text);
    return t.empty() ? "the FITS library's status " + std::to_string(st) : t + " (FITS library status " + std::to_string(st) + ")";
}

// The scale (BSCALE) or offset (BZERO) of the current unit into v: dflt
// when the card is missing.  A card that is there but holds no finite
// number (NaN, INF, text, a value beyond the range of a double) leaves the
// pixels' values unknown: false, with a line naming the card.
bool scale_card(fitsfile* f, const char* key, double dflt, double& v) {
    char text[FLEN_VALUE] = {0};
    int st = 0;
    if (fits_read_keyword(f, key, text, nullptr, &st) != 0) {
        clear_status(st);
        v = dflt;
        return true;
    }
    // Only a number is a scale: the library would read a logical T as 1.
    char type = ' ';
    int tst = 0;
    const bool number = fits_get_keytype(text, &type, &tst) == 0 && (type == 'I' || type == 'F');
    double d = 0.0;
    if (number && fits_read_key(f, TDOUBLE, key, &d, nullptr, &st) == 0 && std::isfinite(d)) {
        v = d;
        return true;
    }
    clear_status(st);
    fits_clear_errmsg();
    scale_card_refused(key, text);
    return false;
}

bool no_memory() {
    outln(" *** not enough memory to read the picture, image not read");
    return false;
}

// What a read of the file delivers before anything of the frame changes.
// The pixels wait in the FITS staging buffer: either as the file's 16-bit
// values with a whole-number offset still to add (the common picture with
// BSCALE 1, read without the library's conversion, which is the larger part
// of its time), or as finished 32-bit values.
struct Picture {
    std::string cards;  // the working header's 20 blocks with the new cards
    int nhb = 0;
    float bzero = 0.0f;
    float bscale = 1.0f;
    int n1 = 0, n2 = 0;
    std::span<const std::int16_t> raw16;  // file values; pixel = value + offset16
    std::int32_t offset16 = 0;
    std::span<const std::int32_t> pix;    // pixel values
    // The values were read straight into their places in the frame (one
    // that held no picture).
    bool direct = false;
};

// Whether a 16-bit picture scaled by bscale and bzero can be read as its
// file values plus a whole-number offset that keeps every pixel within 32
// bits; the offset is left in off.
bool integer_offset16(double bscale, double bzero, std::int32_t& off) {
    if (bscale != 1.0 || bzero != std::floor(bzero) || std::fabs(bzero) > 2147483647.0 - 32768.0) return false;
    off = static_cast<std::int32_t>(bzero);
    return true;
}

// Whether a scale or offset is a whole number, so that integer file values
// stay whole numbers.
bool whole(double v) { return v == std::floor(v); }

// A picture of real values (float pictures, and integers scaled by a scale
// or offset that is not a whole number) read into pix, n1 x n2 (row j at
// pix + (j - 1) * stride), each value
// rounded half away from zero; the values are read a block of rows at a
// time in double precision.  Values beyond 32 bits are held at the limits
// and blank pixels (NaN, BLANK, ZBLANK) take the lowest value, as bad pixels;
// both are counted in a line.  A picture whose values lie within a few
// units and are not all whole numbers loses their information as whole
// numbers: a line says so.  The status of the library is left in st.
void read_rounded(fitsfile* f, int n1, int n2, std::int32_t* pix, std::size_t stride, int& st) {
    constexpr double kFewUnits = 10.0;  // a range below this loses the values' information
    constexpr int kBlockRows = 64;
    const std::size_t w = static_cast<std::size_t>(n1);
    thread_local std::vector<double> block;
    block.resize(w * static_cast<std::size_t>(std::min(n2, kBlockRows)));
    long long nan = 0, beyond = 0;
    double lo = 0.0, hi = 0.0;
    bool any = false, all_whole = true;
    for (int j1 = 1; j1 <= n2 && st == 0; j1 += kBlockRows) {
        const int rows = std::min(kBlockRows, n2 - j1 + 1);
        const std::size_t n = w * static_cast<std::size_t>(rows);
        // Blank pixels arrive as NaN whatever the storage: a NaN of the
        // file, the BLANK value of scaled integers and the ZBLANK value of
        // a tile-compressed picture (fpack's quantised reals keep their
        // blanks so).  A null value of 0 would leave the last two as
        // numbers.
        double nulval = std::numeric_limits<double>::quiet_NaN();
        int anynul = 0;
        fits_read_img(f, TDOUBLE, static_cast<LONGLONG>(j1 - 1) * static_cast<LONGLONG>(w) + 1, static_cast<LONGLONG>(n), &nulval,
                      block.data(), &anynul, &st);
        if (st != 0) break;
        for (int r = 0; r < rows; ++r) {
            std::int32_t* const out = pix + static_cast<std::size_t>(j1 - 1 + r) * stride;
            const double* const in = block.data() + static_cast<std::size_t>(r) * w;
            for (std::size_t k = 0; k < w; ++k) {
                const double v = in[k];
                if (std::isnan(v)) {
                    ++nan;
                    out[k] = kBlankPixel;
                    continue;
                }
                if (!any) lo = hi = v;
                any = true;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                all_whole = all_whole && whole(v);
                out[k] = nint(v);
                beyond += static_cast<long long>(v < -2147483647.5 || v >= 2147483647.5);
            }
        }
    }
    if (st != 0) return;
    if (beyond > 0) outln("  +++ " + fmt::ffint(beyond) + " pixels beyond 32 bits held at the limits");
    if (nan > 0) outln("  +++ " + fmt::ffint(nan) + " pixels without a value (NaN) read as " + fmt::ffint(kBlankPixel));
    if (any && !all_whole && hi - lo < kFewUnits)
        outln("  +++ values of the picture lie between " + fmt::ffreal(lo) + " and " + fmt::ffreal(hi) +
              " - rounded to whole numbers they lose their information");
}

// A picture of whole numbers (n1 x n2, row j at pix + (j - 1) * stride)
// read through the library's
// conversion to 32-bit integers.  Where the file can hold pixels without a
// value (a BLANK card, or a tile-compressed picture with its ZBLANK) those
// pixels become blank, and only those: a value that arrives as the lowest
// 32-bit value (a 32-bit file value -2147483648 without BLANK, or a value
// the library held at the limit) is held one above it, so that no value
// reads as a blank.  Values beyond the 32-bit range (an unsigned 32-bit
// picture's top values, a 64-bit picture's) arrive held at the limits; the
// library then reports an overflow, which ends that piece only: every
// later row is still read.  The values held are counted in one line.  The
// status of the library is left in st.
void read_whole(fitsfile* f, std::int32_t* pix, int n1, int n2, std::size_t stride, bool nulls_possible, int& st) {
    int anynul = 0;
    long long held = 0;
    const std::size_t w = static_cast<std::size_t>(n1);
    // Rows lying one after the other are read in one call; rows of a wider
    // frame one by one, each to its place.
    const bool packed = stride == w;
    const int calls = packed ? 1 : n2;
    const std::size_t per = packed ? w * static_cast<std::size_t>(n2) : w;
    std::span<char> flag;
    if (nulls_possible) {
        flag = workbuf<char>(WorkSlot::fitsnull, per);
        if (flag.empty() && per > 0) {
            no_memory();
            st = MEMORY_ALLOCATION;
            return;
        }
    }
    for (int c = 0; c < calls; ++c) {
        std::int32_t* const out = pix + static_cast<std::size_t>(c) * stride;
        const LONGLONG first = static_cast<LONGLONG>(c) * static_cast<LONGLONG>(w) + 1;
        if (nulls_possible) {
            fits_read_imgnull(f, TINT, first, static_cast<LONGLONG>(per), out, flag.data(), &anynul, &st);
        } else {
            // A null value of 0: every file value is a value.
            int nul = 0;
            fits_read_img(f, TINT, first, static_cast<LONGLONG>(per), &nul, out, &anynul, &st);
        }
        if (st != 0 && st != NUM_OVERFLOW) return;
        const bool overflow = st == NUM_OVERFLOW;
        if (overflow) {
            // The values of this piece are all there, those beyond the
            // range held at its limits; the status is cleared, or the
            // library would read nothing more.
            st = 0;
            fits_clear_errmsg();
        }
        // The values the library held at the top: read again as 64-bit
        // numbers, those above the 32-bit range (a file value of
        // 2147483647 is one of its own, not held).
        std::vector<char> above;
        if (overflow) {
            std::vector<LONGLONG> wide(per);
            LONGLONG nul = 0;
            int ws = 0, wn = 0;
            fits_read_img(f, TLONGLONG, first, static_cast<LONGLONG>(per), &nul, wide.data(), &wn, &ws);
            if (ws == 0) {
                above.resize(per);
                for (std::size_t k = 0; k < per; ++k) above[k] = wide[k] > std::numeric_limits<std::int32_t>::max() ? 1 : 0;
            } else {
                fits_clear_errmsg();
            }
        }
        for (std::size_t k = 0; k < per; ++k) {
            const bool blank = nulls_possible && flag[k] != 0;
            const bool low = out[k] == kBlankPixel && !blank;
            const bool top = overflow && out[k] == std::numeric_limits<std::int32_t>::max() && (above.empty() || above[k] != 0);
            held += static_cast<long long>(low || top);
            out[k] = blank ? kBlankPixel : (low ? kLowestInt : out[k]);
        }
    }
    if (held > 0) outln("  +++ " + fmt::ffint(held) + " pixels beyond 32 bits held at the limits");
}

// Puts the staged picture into frame nfr: row j of the picture becomes the
// first n1 pixels of row j of the frame.
void place(const Picture& pc, const Pics& p, int nfr) {
    const auto n1 = static_cast<std::size_t>(pc.n1);
    if (pc.direct) return;  // the values stand in their places already
    for (int j = 1; j <= pc.n2; ++j) {
        std::int32_t* dst = p.row(j, nfr).data();
        const std::size_t at = static_cast<std::size_t>(j - 1) * n1;
        if (!pc.raw16.empty()) {
            const std::int16_t* src = pc.raw16.data() + at;
            const std::int32_t off = pc.offset16;
            for (std::size_t i = 0; i < n1; ++i) dst[i] = static_cast<std::int32_t>(src[i]) + off;
        } else {
            std::memcpy(dst, pc.pix.data() + at, n1 * sizeof(std::int32_t));
        }
    }
}

// The cards of the current unit of f, END not included.  False when the
// library failed (status in st).
bool unit_cards(fitsfile* f, std::vector<std::string>& cards, int& st) {
    int nkeys = 0, more = 0;
    if (fits_get_hdrspace(f, &nkeys, &more, &st) != 0) return false;
    char rec[FLEN_CARD];
    for (int k = 1; k <= nkeys; ++k) {
        if (fits_read_record(f, k, rec, &st) != 0) return false;
        cards.emplace_back(rec);
    }
    return true;
}

// The keyword of a card: its first eight characters, trailing blanks
// dropped.
std::string_view card_key(std::string_view card) { return trimr(card.substr(0, std::min<std::size_t>(card.size(), 8))); }

// Whether an extension takes the keyword from the primary header when it
// lacks it: not the keywords that describe a unit's own structure and
// data, its checksums or commentary.
bool inheritable(std::string_view key) {
    static constexpr std::string_view kOwn[] = {"SIMPLE",  "BITPIX",  "EXTEND", "NEXTEND", "XTENSION", "PCOUNT",
                                                "GCOUNT",  "EXTNAME", "EXTVER", "EXTLEVEL", "BSCALE",  "BZERO",
                                                "BLANK",   "INHERIT", "CHECKSUM", "DATASUM", "COMMENT", "HISTORY",
                                                "END"};
    if (key.empty() || key.starts_with("NAXIS")) return false;
    return std::find(std::begin(kOwn), std::end(kOwn), key) == std::end(kOwn);
}

// An extension that says INHERIT = T (the layout of many mosaic cameras,
// whose chips leave FILTER, EXPTIME, DATE-OBS and the like to the primary
// header) takes every primary card whose keyword it lacks: they are added
// to `cards` (the unit's own).  f is left on the unit it was on.  False
// when the library failed (status in st).
bool inherit_cards(fitsfile* f, std::vector<std::string>& cards, int& st) {
    int hdu = 0;
    fits_get_hdu_num(f, &hdu);
    int inherit = 0;
    int kst = 0;
    if (hdu <= 1 || fits_read_key(f, TLOGICAL, "INHERIT", &inherit, nullptr, &kst) != 0 || inherit == 0) {
        if (kst != 0) clear_status(kst);
        return true;
    }
    std::vector<std::string> primary;
    if (fits_movabs_hdu(f, 1, nullptr, &st) != 0 || !unit_cards(f, primary, st)) return false;
    if (fits_movabs_hdu(f, hdu, nullptr, &st) != 0) return false;
    std::vector<std::string> have;
    have.reserve(cards.size());
    for (const std::string& c : cards) have.emplace_back(card_key(c));
    for (const std::string& c : primary) {
        const std::string key(card_key(c));
        if (!inheritable(key) || std::find(have.begin(), have.end(), key) != have.end()) continue;
        cards.push_back(c);
        have.push_back(key);
    }
    return true;
}

// Opens `path`, reads its header into pic.cards (over `oldcards`), its size
// and, unless header_only, its pixels.  The messages of each step are
// printed here; false when the read gave up.
bool read_file(const std::string& path, bool fz_plain, bool header_only, const Pics& p, const std::string& oldcards,
               Picture& pc, std::span<std::int32_t> into) {
    FitsFile f;
    int st = 0;
    if (!f.open(path, st)) {
        const std::string cause = library_cause(st);
        clear_status(st);
        naxis_failed(path, "cannot be read: " + cause);
        return false;
    }
    // A tile-compressed file keeps its picture in the first extension: a
    // plain name opens that one when the primary unit is empty.
    if (fz_plain) {
        int naxis = 0, nhdu = 0;
        fits_get_img_dim(f.get(), &naxis, &st);
        fits_get_num_hdus(f.get(), &nhdu, &st);
        if (st == 0 && naxis == 0 && nhdu > 1) fits_movabs_hdu(f.get(), 2, nullptr, &st);
        if (st != 0) {
            const std::string cause = library_cause(st);
            clear_status(st);
            naxis_failed(path, "its picture extension cannot be read: " + cause);
            return false;
        }
    }

    std::vector<std::string> cards;
    if (!unit_cards(f.get(), cards, st)) {
        printerror(st);
        return false;
    }
    const std::size_t own = cards.size();
    if (!inherit_cards(f.get(), cards, st)) {
        printerror(st);
        return false;
    }
    if (cards.size() > own)
        outln("  +++ " + fmt::ffint(static_cast<long long>(cards.size() - own)) +
              " keywords taken from the primary header (INHERIT = T)");
    cards.emplace_back("END");
    int count = static_cast<int>(cards.size());
    if (count > kMaxCards) {
        outln("header truncated:");
        outln("only taken first " + fmt::ffint(kMaxCards) + " lines of " + fmt::ffint(count));
        count = kMaxCards;
    }
    pc.cards = padto(oldcards, kBlockLen * kMaxBlocks);
    for (int k = 1; k <= count; ++k)
        pc.cards.replace(static_cast<std::size_t>(k - 1) * kCardLen, kCardLen,
                         padto(cards[static_cast<std::size_t>(k - 1)], kCardLen));
    pc.nhb = (count + 35) / 36;
    outln("  # of header blks: " + fmt::ffint(pc.nhb) + " hd cards " + fmt::ffint(count));
    // Pixels are read with the file's scaling; a file without BZERO or
    // BSCALE has offset 0 and scale 1.
    pc.bzero = key_or(f.get(), "BZERO", 0.0f);
    pc.bscale = key_or(f.get(), "BSCALE", 1.0f);

    // The size as the unit's NAXIS says: only its first NAXIS axes count
    // (a header of NAXIS = 0 may still carry NAXIS1 and NAXIS2 cards, and
    // it has no data).  For a tile-compressed picture the library gives the
    // picture's axes (ZNAXIS, ZNAXISn), not those of the table holding it.
    const int compressed = fits_is_compressed_image(f.get(), &st);
    long naxes[2] = {0, 0};
    int naxis = 0;
    if (fits_get_img_dim(f.get(), &naxis, &st) == 0 && naxis >= 2) fits_get_img_size(f.get(), 2, naxes, &st);
    if (st != 0) clear_status(st);
    if (naxis < 2) naxes[0] = naxes[1] = 0;
    outln(" Image size: " + fmt::ffint(naxes[0]) + " " + fmt::ffint(naxes[1]));
    if (naxis < 2 || naxes[0] < 1 || naxes[1] < 1) {
        naxis_failed(path, naxis < 2 ? "the unit holds no picture (NAXIS = " + std::to_string(naxis) + ")"
                                     : "the picture has no pixels (NAXIS1 = " + std::to_string(naxes[0]) + ", NAXIS2 = " + std::to_string(naxes[1]) + ")");
        return false;
    }
    if (header_only) return true;

    if (naxes[0] > p.nu || naxes[1] > p.nv) {
        outln(" *** buffer size (" + fmt::I(p.nu, 6) + fmt::I(p.nv, 6) + ") TOO SMALL, image not read");
        outln("     need to set nu and nv to the proper size");
        return false;
    }
    // The pixels' values come through the scale and offset cards: a card
    // that holds no number refuses the picture rather than load its file
    // values as if it were missing.
    double bscale = 1.0, bzero = 0.0;
    if (!scale_card(f.get(), "BSCALE", 1.0, bscale) || !scale_card(f.get(), "BZERO", 0.0, bzero)) return false;
    pc.n1 = static_cast<int>(naxes[0]);
    pc.n2 = static_cast<int>(naxes[1]);
    // The whole picture is read into the staging buffer first, so that a
    // read that fails half-way leaves the frame's picture as it was (a
    // frame without one is read into directly, below).
    const std::size_t n = static_cast<std::size_t>(pc.n1) * static_cast<std::size_t>(pc.n2);
    // Blank pixels (NaN, or the BLANK value of an integer picture) arrive
    // as the lowest value a frame holds, the same on every machine.
    int bitpix = 0, anynul = 0;
    fits_get_img_type(f.get(), &bitpix, &st);
    std::int32_t off = 0;
    char blankcard[FLEN_VALUE];
    int bst = 0;
    const bool has_blank = fits_read_keyword(f.get(), "BLANK", blankcard, nullptr, &bst) == 0;
    // A frame without a picture takes the values itself: nothing of it is
    // lost when the read fails, and the staging buffer's first touch and
    // the copy are spared.
    const std::size_t stride = static_cast<std::size_t>(p.nu);
    const bool can_direct = !into.empty() && into.size() >= static_cast<std::size_t>(pc.n2) * stride;
    // Whatever went into such a frame is cleared again when the read gives
    // up, whichever way (the frame holds no picture before or after).
    struct ClearOnFailure {
        std::int32_t* at = nullptr;
        std::size_t stride = 0;
        int n1 = 0, n2 = 0;
        ~ClearOnFailure() {
            if (at != nullptr)
                for (int j = 0; j < n2; ++j) std::fill_n(at + static_cast<std::size_t>(j) * stride, n1, 0);
        }
    } clear_into;
    if (can_direct) clear_into = {into.data(), stride, pc.n1, pc.n2};
    long long held = 0;
    if (st == 0 && !compressed && bitpix == SHORT_IMG && !has_blank && integer_offset16(bscale, bzero, off) && can_direct &&
        read_raw_pixels(f.get(), bitpix, off, pc.n1, pc.n2, into.data(), stride, held)) {
        pc.direct = true;
        pc.pix = into;
    } else if (st == 0 && !compressed && bitpix == SHORT_IMG && !has_blank &&
        integer_offset16(bscale, bzero, off)) {
        const std::span<std::int16_t> raw = workbuf<std::int16_t>(WorkSlot::fitsio, n);
        if (raw.empty()) return no_memory();
        // The file values as they are; the offset is added on the way into
        // the frame.
        fits_set_bscale(f.get(), 1.0, 0.0, &st);
        short nul16 = 0;
        fits_read_img(f.get(), TSHORT, 1, static_cast<LONGLONG>(n), &nul16, raw.data(), &anynul, &st);
        pc.raw16 = raw;
        pc.offset16 = off;
    } else {
        pc.direct = can_direct;
        const std::span<std::int32_t> pix = pc.direct ? into : workbuf<std::int32_t>(WorkSlot::fitsio, n);
        if (pix.empty()) return no_memory();
        const std::size_t step = pc.direct ? stride : static_cast<std::size_t>(pc.n1);
        // Real values are rounded here; the library would truncate them.
        if (st == 0 && (bitpix < 0 || !whole(bscale) || !whole(bzero))) {
            read_rounded(f.get(), pc.n1, pc.n2, pix.data(), step, st);
        } else if (st == 0 && !compressed && !has_blank && bitpix == LONG_IMG && bscale == 1.0 && bzero == 0.0 &&
                   read_raw_pixels(f.get(), bitpix, 0, pc.n1, pc.n2, pix.data(), step, held)) {
            if (held > 0) outln("  +++ " + fmt::ffint(held) + " pixels beyond 32 bits held at the limits");
        } else if (st == 0) {
            read_whole(f.get(), pix.data(), pc.n1, pc.n2, step, has_blank || compressed, st);
        }
        pc.pix = pix;
    }
    if (st == NUM_OVERFLOW) {
        // Values beyond the 32-bit range arrive clipped to it: the picture
        // is kept, and the clipping reported.
        printerror(st);
        clear_status(st);
    }
    if (st != 0) {
        printerror(st);
        return false;
    }
    clear_into.at = nullptr;
    return true;
}

}  // namespace

void imagext(std::string& name, int& iext, std::string& cext) {
    cext = "0 ";
    iext = 0;
    drop_typed_ending(name, std::min(name.find('^'), name.size()));
    const std::size_t caret = name.find('^');
    if (caret == std::string::npos) return;
    cext = padto(std::string_view(name).substr(caret + 1, 2), 2);
    name.erase(caret);
    int v = 0;
    if (isblank_text(cext) || !read_int(cext, v)) {
        outln(" ** Error in extension, read aborted **");
        iext = -999;
        return;
    }
    iext = v;
}

namespace {

// The file of the picture `base` (its typed ending dropped) in the image
// directory as it lies there (packed_picture), with the reader's code of
// its form; kExNone and an empty name when there is none.
std::string packed_file(const std::string& base, int& code) {
    PictureForm form = PictureForm::none;
    std::string f = packed_picture(base, form);
    switch (form) {
        case PictureForm::fits: code = kExFits; break;
        case PictureForm::gz: code = kExGz; break;
        case PictureForm::fz:
        case PictureForm::fits_fz: code = kExFz; break;
        case PictureForm::z: code = kExZ; break;
        case PictureForm::none: code = kExNone; break;
    }
    return f;
}

}  // namespace

void imageex(std::string_view name, std::string& found, int& iimex) {
    const std::string base = picture_base(name);
    const std::string fits = base + ".fits";
    found = packed_file(base, iimex);
    if (iimex == kExGz) {
        outln(ff("   +++ gunzipping .gz version ... "));
        shell_run("gunzip -- " + shquote(imdir_path(found)));
        found = fits;
    } else if (iimex == kExZ) {
        outln("   +++ uncompressing .Z version ... ");
        shell_run("uncompress -- " + shquote(imdir_path(found)));
        found = fits;
    } else if (iimex == kExNone) {
        outln(" +++ image " + base + " does not exist");
    }
}

std::vector<int> fits_picture_units(std::string_view name) {
    std::vector<int> units;
    int code = kExNone;
    const std::string file = packed_file(picture_base(name), code);
    if (code == kExNone) return units;
    FitsFile f;
    int st = 0;
    if (!f.open(imdir_path(file), st)) {
        clear_status(st);
        return units;
    }
    int nhdu = 0;
    fits_get_num_hdus(f.get(), &nhdu, &st);
    // The library presents a tile-compressed picture as a picture unit.
    for (int h = 1; h <= nhdu && st == 0; ++h) {
        int type = 0, naxis = 0;
        if (fits_movabs_hdu(f.get(), h, &type, &st) != 0) break;
        if (type == IMAGE_HDU && fits_get_img_dim(f.get(), &naxis, &st) == 0 && naxis >= 2) units.push_back(h - 1);
    }
    clear_status(st);
    return units;
}

void scale_card_refused(std::string_view key, std::string_view value) {
    std::string shown(trimr(value));
    shown.erase(0, std::min(shown.find_first_not_of(' '), shown.size()));
    if (shown.empty()) shown = "(blank)";
    outln(" *** " + std::string(key) + " card value " + shown + " is not a number, image not read");
}

void printerror(int status) {
    if (status <= 0) return;
    char text[FLEN_STATUS] = {0};
    fits_get_errstatus(status, text);
    outln(ff("FITSIO Error Status =", status, ": ", std::string(text)));
    char msg[FLEN_ERRMSG];
    while (fits_read_errmsg(msg) != 0 && !isblank_text(msg)) outln(msg);
}

bool rdkfits(int nfr, std::string_view name_in, int /*irep*/, const Pics& p, int& ir, int ihead) {
    ir = -1;
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    stthead(nfr);

    // A name typed on the command line is taken whole (a file name of 61
    // characters or more was looked for cut at 60); one asked for is read
    // at 60.
    std::string name(name_in);
    if (isblank_text(name)) {
        out("  Enter NAME of file, ^n for extension (max 60 char): ");
        if (readstr(kNameLen, name) == kReadEof) return true;
    }
    name = std::string(trimr(name));

    // The directory name: the name up to the "^" (the whole name when
    // there is none or it stands first).
    const std::size_t caret = name.find('^');
    const std::string dname = caret == std::string::npos || caret == 0 ? name : name.substr(0, caret);
    int entry = 0;  // the directory entry, 0 when not listed
    const bool long_name = static_cast<int>(dname.size()) > kDirName;
    if (long_name) {
        outln(" Name longer than 24 (" + fmt::I(static_cast<long long>(dname.size()), 2) +
              "), not listed in directory");
    } else {
        int ip = 0, i = 0;
        direc(dname, "", nfr, ip, kDirLookup, i);
        if (ip == 1) {
            entry = i;
            outln(" " + fmt::A(dname, 18) + " : '" + fmt::A(dir.ncom(i), 35) + "' size: " + fmt::I(dir.nid(i), 4) +
                  " X " + fmt::I(dir.njd(i), 4) + " ext" + fmt::I(dir.nextend(i), 3));
        } else {
            outln(" ++ " + fmt::A(dname, kDirName) + " ++ does not exist in xov DIRECTORY");
            outln("    attempting to locate unlisted .fits file....");
        }
    }

    std::string base = name;
    int iext = 0;
    std::string cext;
    imagext(base, iext, cext);
    if (iext == -999) return true;

    std::string found;
    int code = kExNone;
    imageex(base, found, code);
    if (code < 0) return true;
    const std::string ext_text(trimr(cext));
    const std::string opened = iext > 0 ? found + "[" + ext_text + "]" : found;

    int nextend = 1;
    if (entry == 0) {
        nextend = primary_nextend(imdir_path(found));
        outln(ff(" # of extension: ", nextend, 0));
    }

    outln(ff(" ..Opening ", std::string(trimr(imagedir.imdir)) + opened));
    Picture pc;
    const bool header_only = ihead == kReadHeaderOnly;
    // A frame that holds no picture is read into directly.
    const bool empty = pic.nii(nfr) <= 0 || pic.njj(nfr) <= 0;
    const std::span<std::int32_t> into = empty && !header_only ? p.frame(nfr) : std::span<std::int32_t>{};
    if (!read_file(imdir_path(opened), code == kExFz && iext == 0, header_only, p, header.headblk, pc, into)) return true;

    header.headblk = std::move(pc.cards);
    header.nhb = pc.nhb;
    header.bzero = pc.bzero;
    header.bscale = pc.bscale;
    ir = 0;
    if (header_only) return true;

    place(pc, p, nfr);
    pic.idext(nfr) = iext;
    picc.fitsname(nfr) = padto(found, kFitsnameLen);
    pic.nii(nfr) = pc.n1;
    pic.njj(nfr) = pc.n2;
    headtst(nfr);
    parsekeys(nfr);
    if (nfr <= kListStore) {
        objcat.ilpos(nfr) = 1;
        objcat.iupos(nfr) = pic.nii(nfr);
        objcat.jlpos(nfr) = 1;
        objcat.jupos(nfr) = pic.njj(nfr);
    }
    pic.nfl(6, nfr) = 0;
    fitspar.nextendh(nfr) = entry > 0 ? dir.nextend(entry) : nextend;
    outln(ff("   n_extension ", fitspar.nextendh(nfr)));

    if (entry > 0) {
        pic.nf(nfr) = entry;
        picc.ncomc(nfr) = padto(dir.ncom(entry), kComcLen);
        for (int c = 1; c <= 5; ++c) pic.nfl(c, nfr) = dir.nflag(c, entry);
        outln("  Image " + fmt::A(found, kDirName) + "[" + cext + "] read from DISK into FRAME" + fmt::I(nfr, 3));
        return true;
    }

    for (int c = 1; c <= 5; ++c) pic.nfl(c, nfr) = 0;
    pic.nf(nfr) = 0;
    if (!long_name) {
        outln(" ... adding entry to xov directory ");
        int ip = 0, i = 0;
        direc(dname, "", nfr, ip, kDirAddCaller, i);
        if (ip == 0) {
            // The entry is completed before the directory file is written.
            dir.ncom(i) = padto(picc.ncomc(nfr), kDirComLen);
            dir.nextend(i) = nextend;
            rwdir(0);
            pic.nf(nfr) = i;
            return true;
        }
        if (ip == 1) {
            pic.nf(nfr) = i;
            return true;
        }
    }
    outln(" ++ NO new directory entry made ++");
    return true;
}

bool rdirfil(int nfr, std::string_view entry_in, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    std::string entry = padto(entry_in, kNameLen);
    if (isblank_text(entry)) {
        out("  Enter XOVDIR file number to be read: ");
        if (readstr(kNameLen, entry) != kReadDone) return true;
    }
    std::string_view t = trimr(entry);
    std::string ext;
    const std::size_t caret = t.find('^');
    if (caret != std::string_view::npos) {
        ext = std::string(t.substr(caret, 4));
        t = t.substr(0, caret);
    }
    // The number is the first word of the text.
    std::size_t b = 0;
    while (b < t.size() && t[b] == ' ') ++b;
    std::size_t e = b;
    while (e < t.size() && t[e] != ' ' && t[e] != ',') ++e;
    int n = 0;
    if (e == b || !read_int(t.substr(b, e - b), n)) return true;
    if (n < 1 || n > dir.nof) {
        outln(" **** File number too large or <0 ****");
        return true;
    }
    int ir = -1;
    return rdkfits(nfr, std::string(trimr(dir.nfilen(n))) + ext, 1, p, ir, 0);
}

}  // namespace xov

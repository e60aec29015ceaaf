// The header store, the keyword parser and the header pager.
#include "picfile/headerstore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/inputs.h"
#include "picfile/wcsconv.h"

namespace xov {

// The calibration record belongs with the other header records.

namespace {

constexpr int kHeadChars = kBlockLen * kMaxBlocks;
constexpr int kTextValueLen = 20;  // texts from the header keep at most 20 characters

// What a row of the keyword table does with its card.
enum class Key {
    end, bzero, bscale, nextend, filter, object, obstime, dateobs, exptime, airmass, mjd, gain, rdnoise,
    saturate, ncombine, pixscale, ra, dec, epoch, latitude, longitude, crpix1, crpix2, crval1, crval2,
    cd11, cd12, cd21, cd22, cdelt1, cdelt2, crota2, pc11, pc12, pc21, pc22, ctype1, ctype2, photc, photx, photk
};

struct KeyRow {
    std::string_view test;  // compared with the first characters of the card
    Key key;
    int c1, c2;             // columns of the value field
};

// The rows in the order in which they are tested; the first row whose text
// begins the card decides.  The texts are prefixes on purpose: MJD-OBS and
// MJDATE are both taken, and a trailing blank ("FILTER ", "RA ") keeps
// FILTER1 or RA_OBJ out.  The END card is END followed by blanks: a keyword
// such as ENDTIME does not end the header.
constexpr std::array<KeyRow, 43> kKeyRows = {{
    {"END ", Key::end, 0, 0},
    {"BZERO", Key::bzero, 11, 30},
    {"BSCAL", Key::bscale, 11, 30},
    {"NEXTEND", Key::nextend, 11, 30},
    {"FILTER ", Key::filter, 11, 30},
    {"OBJECT", Key::object, 11, 30},
    {"OBSTIME", Key::obstime, 11, 30},
    {"UT", Key::obstime, 11, 30},
    {"UTIME", Key::obstime, 11, 30},
    {"DATE-OBS", Key::dateobs, 11, 30},
    {"EXPTIME", Key::exptime, 11, 30},
    // A number is read from column 11 on, whatever its layout: values in
    // free format (AIRMASS = 1.08015632629395, EPOCH = 1.9761932373047E+03)
    // start left of the usual fixed columns, and a field that began in the
    // middle of the number would take its tail for the value.
    {"AIRMASS", Key::airmass, 11, 34},
    {"MJD", Key::mjd, 11, 30},
    {"GAIN ", Key::gain, 11, 30},
    {"RDNOISE ", Key::rdnoise, 11, 30},
    {"SATURATE", Key::saturate, 11, 30},
    {"NCOMBINE", Key::ncombine, 11, 30},
    {"PIXSCA", Key::pixscale, 11, 30},
    {"RA ", Key::ra, 11, 30},
    {"DEC ", Key::dec, 11, 30},
    {"EPOCH", Key::epoch, 11, 30},
    {"LATITUDE", Key::latitude, 11, 30},
    {"LONGITUD", Key::longitude, 11, 30},
    {"CRPIX1", Key::crpix1, 11, 31},
    {"CRPIX2", Key::crpix2, 11, 31},
    {"CRVAL1", Key::crval1, 11, 31},
    {"CRVAL2", Key::crval2, 11, 31},
    {"CD1_1", Key::cd11, 11, 31},
    {"CD1_2", Key::cd12, 11, 31},
    {"CD2_1", Key::cd21, 11, 31},
    {"CD2_2", Key::cd22, 11, 31},
    // The other standard forms of the scale: CDELT with a PC matrix or with
    // the rotation CROTA2.  The trailing blank keeps the alternate
    // descriptions (CDELT1A, PC1_1B ...) out.
    {"CDELT1 ", Key::cdelt1, 11, 31},
    {"CDELT2 ", Key::cdelt2, 11, 31},
    {"CROTA2 ", Key::crota2, 11, 31},
    {"PC1_1 ", Key::pc11, 11, 31},
    {"PC1_2 ", Key::pc12, 11, 31},
    {"PC2_1 ", Key::pc21, 11, 31},
    {"PC2_2 ", Key::pc22, 11, 31},
    // The kinds of the two axes: only right ascension and declination
    // make the world coordinates a place on the sky.
    {"CTYPE1 ", Key::ctype1, 11, 80},
    {"CTYPE2 ", Key::ctype2, 11, 80},
    {"PHOT_C ", Key::photc, 11, 30},
    {"PHOT_X ", Key::photx, 11, 30},
    {"PHOT_K ", Key::photk, 11, 30},
}};

const KeyRow* match_row(std::string_view card) {
    for (const KeyRow& r : kKeyRows)
        if (card.substr(0, r.test.size()) == r.test) return &r;
    return nullptr;
}

// Columns c1..c2 (1-based) of a card.
std::string_view cols(std::string_view card, int c1, int c2) {
    const auto b = static_cast<std::size_t>(c1 - 1);
    if (b >= card.size()) return {};
    return card.substr(b, static_cast<std::size_t>(c2 - c1 + 1));
}

// Result of reading a number from a value field, in the manner of a
// free-format read of one item.
enum class NumRead {
    ok,     // a number was read
    none,   // the field starts with a slash or comma: nothing read, value kept
    bad,    // a blank field or a word that is not a number
};

// Finds the number word of a field: leading blanks skipped, the word ends at
// a blank, a comma or a slash.
NumRead number_word(std::string_view field, std::string_view& word) {
    std::size_t b = 0;
    while (b < field.size() && field[b] == ' ') ++b;
    if (b == field.size()) return NumRead::bad;
    if (field[b] == '/' || field[b] == ',') return NumRead::none;
    std::size_t e = b;
    while (e < field.size() && field[e] != ' ' && field[e] != ',' && field[e] != '/') ++e;
    word = field.substr(b, e - b);
    return NumRead::ok;
}

template <class T>
NumRead read_number(std::string_view card, const KeyRow& r, T& value) {
    std::string_view w;
    const NumRead st = number_word(cols(card, r.c1, r.c2), w);
    if (st != NumRead::ok) return st;
    // A number in free format may run past the field's last column: it is
    // read to its end on the card, never cut there.
    const auto from = static_cast<std::size_t>(w.data() - card.data());
    std::size_t e = from + w.size();
    while (e < card.size() && card[e] != ' ' && card[e] != ',' && card[e] != '/') ++e;
    w = card.substr(from, e - from);
    T v{};
    bool ok;
    if constexpr (std::is_same_v<T, int>)
        ok = read_int(w, v);
    else if constexpr (std::is_same_v<T, double>)
        ok = read_double(w, v);
    else
        ok = read_real(w, v);
    if (!ok) return NumRead::bad;
    value = v;
    return NumRead::ok;
}

// A text value from column c1 on: between single quotes (two quotes in a
// row stand for one; the closing quote may lie beyond the numeric field, up
// to the end of the card), or without quotes up to the next blank.  An
// empty or missing value gives blanks.  At most 20 characters are kept.
std::string read_text(std::string_view card, int c1) {
    const std::string_view f = cols(card, c1, kCardLen);
    std::size_t b = 0;
    while (b < f.size() && f[b] == ' ') ++b;
    std::string v;
    if (b < f.size() && f[b] == '\'') {
        for (std::size_t k = b + 1; k < f.size(); ++k) {
            if (f[k] == '\'') {
                if (k + 1 < f.size() && f[k + 1] == '\'') {
                    v += '\'';
                    ++k;
                    continue;
                }
                break;
            }
            v += f[k];
        }
    } else if (b < f.size() && f[b] != '/') {
        std::size_t e = b;
        while (e < f.size() && f[e] != ' ') ++e;
        v = std::string(f.substr(b, e - b));
    }
    return padto(v, kTextValueLen);
}

void card_error(int b, int k, std::string_view card) {
    outln("  +++  header card read error, blk " + fmt::I(b, 2) + " card " + fmt::I(k, 2) + fmt::X(5) +
          fmt::A(card, 10));
}

// Start values of a frame's keyword, world-coordinate and calibration
// slots: a header that lacks a keyword must not show the value of the
// picture read before it.
void reset_slots(int nfr) {
    fitspar.obsdate(nfr) = blanks(kTextValueLen);
    fitspar.obstime(nfr) = blanks(kTextValueLen);
    fitspar.rastr(nfr) = blanks(kTextValueLen);
    fitspar.decstr(nfr) = blanks(kTextValueLen);
    fitspar.mjuldate(nfr) = 0.0;
    fitspar.exptime(nfr) = 0.0f;
    fitspar.readnoise(nfr) = 0.0f;
    fitspar.airmassobs(nfr) = 0.0f;
    fitspar.pixscale(nfr) = 0.0f;
    fitspar.ccdgn(nfr) = 0.0f;
    fitspar.saturate(nfr) = 0.0f;
    fitspar.ncombine(nfr) = 1;
    fitspar.nextendh(nfr) = 0;
    fitspar.epoch(nfr) = 0.0f;
    fitspar.rlat(nfr) = 0.0f;
    fitspar.rlong(nfr) = 0.0f;
    fitspar.filter(nfr) = ' ';
    fitspar.filtname(nfr) = blanks(kTextValueLen);
    wcspar.crpix1(nfr) = wcspar.crpix2(nfr) = 0.0;
    wcspar.crval1(nfr) = wcspar.crval2(nfr) = 0.0;
    wcspar.cd1_1(nfr) = wcspar.cd1_2(nfr) = wcspar.cd2_1(nfr) = wcspar.cd2_2(nfr) = 0.0f;
    wcspar.ra11(nfr) = wcspar.dec11(nfr) = 0.0f;
    photzp.zeropt(nfr) = photzp.clrterm(nfr) = photzp.airmterm(nfr) = 0.0f;
    // The flag follows the header being parsed: CRPIX1 sets it again.
    wcspar.iwcs = 0;
}

enum class CardResult { next, stop_scan, stop_parse };

// The cards of a header that give the scale of its world coordinates: the
// CD matrix, or CDELT with a PC matrix (which defaults to the unit matrix)
// or with a rotation CROTA2.
struct ScaleCards {
    bool cd = false;                      // any CD card read
    bool cdelt1 = false, cdelt2 = false;  // CDELT1, CDELT2 read
    bool pc = false;                      // any PC card read
    double d1 = 0.0, d2 = 0.0, rot = 0.0;
    double p11 = 1.0, p12 = 0.0, p21 = 0.0, p22 = 1.0;
    std::string ctype1, ctype2;  // the axes' kinds; empty without the card
};

// A number row: stores the value or reports the card.  BZERO, BSCALE and
// NEXTEND end the parse silently when their value does not read.  seen,
// where given, is set when a value was read.
template <class T>
CardResult number_card(std::string_view card, const KeyRow& r, int b, int k, T& slot, bool fatal, bool* seen = nullptr) {
    const NumRead st = read_number(card, r, slot);
    if (st == NumRead::ok && seen != nullptr) *seen = true;
    if (st != NumRead::bad) return CardResult::next;
    if (fatal) return CardResult::stop_parse;
    card_error(b, k, card);
    return CardResult::next;
}

CardResult parse_card(int nfr, std::string_view card, int b, int k, ScaleCards& sc) {
    const KeyRow* r = match_row(card);
    if (r == nullptr) return CardResult::next;
    switch (r->key) {
        case Key::end: return CardResult::stop_scan;
        case Key::bzero: {
            const CardResult c = number_card(card, *r, b, k, headerst.bzest(nfr), true);
            header.bzero = headerst.bzest(nfr);
            return c;
        }
        case Key::bscale: {
            const CardResult c = number_card(card, *r, b, k, headerst.bscst(nfr), true);
            header.bscale = headerst.bscst(nfr);
            return c;
        }
        case Key::nextend: return number_card(card, *r, b, k, fitspar.nextendh(nfr), true);
        case Key::filter:
            fitspar.filtname(nfr) = read_text(card, r->c1);
            fitspar.filter(nfr) = fitspar.filtname(nfr)[0];
            return CardResult::next;
        case Key::object: picc.ncomc(nfr) = padto(read_text(card, r->c1), kComcLen); return CardResult::next;
        case Key::obstime: fitspar.obstime(nfr) = read_text(card, r->c1); return CardResult::next;
        case Key::dateobs: fitspar.obsdate(nfr) = read_text(card, r->c1); return CardResult::next;
        case Key::ra: fitspar.rastr(nfr) = read_text(card, r->c1); return CardResult::next;
        case Key::dec: fitspar.decstr(nfr) = read_text(card, r->c1); return CardResult::next;
        case Key::exptime: return number_card(card, *r, b, k, fitspar.exptime(nfr), false);
        case Key::airmass: return number_card(card, *r, b, k, fitspar.airmassobs(nfr), false);
        case Key::mjd: return number_card(card, *r, b, k, fitspar.mjuldate(nfr), false);
        case Key::gain: return number_card(card, *r, b, k, fitspar.ccdgn(nfr), false);
        case Key::rdnoise: return number_card(card, *r, b, k, fitspar.readnoise(nfr), false);
        case Key::saturate: return number_card(card, *r, b, k, fitspar.saturate(nfr), false);
        case Key::ncombine: return number_card(card, *r, b, k, fitspar.ncombine(nfr), false);
        case Key::pixscale: return number_card(card, *r, b, k, fitspar.pixscale(nfr), false);
        case Key::epoch: return number_card(card, *r, b, k, fitspar.epoch(nfr), false);
        case Key::latitude: return number_card(card, *r, b, k, fitspar.rlat(nfr), false);
        case Key::longitude: return number_card(card, *r, b, k, fitspar.rlong(nfr), false);
        case Key::crpix1:
            // The line that says so follows the scan, once the axes are
            // known to be the sky's.
            if (read_number(card, *r, wcspar.crpix1(nfr)) == NumRead::bad)
                card_error(b, k, card);
            else
                wcspar.iwcs = 1;
            return CardResult::next;
        case Key::crpix2: return number_card(card, *r, b, k, wcspar.crpix2(nfr), false);
        case Key::crval1: return number_card(card, *r, b, k, wcspar.crval1(nfr), false);
        case Key::crval2: return number_card(card, *r, b, k, wcspar.crval2(nfr), false);
        case Key::cd11: return number_card(card, *r, b, k, wcspar.cd1_1(nfr), false, &sc.cd);
        case Key::cd12: return number_card(card, *r, b, k, wcspar.cd1_2(nfr), false, &sc.cd);
        case Key::cd21: return number_card(card, *r, b, k, wcspar.cd2_1(nfr), false, &sc.cd);
        case Key::cd22: return number_card(card, *r, b, k, wcspar.cd2_2(nfr), false, &sc.cd);
        case Key::cdelt1: return number_card(card, *r, b, k, sc.d1, false, &sc.cdelt1);
        case Key::cdelt2: return number_card(card, *r, b, k, sc.d2, false, &sc.cdelt2);
        case Key::crota2: return number_card(card, *r, b, k, sc.rot, false);
        case Key::pc11: return number_card(card, *r, b, k, sc.p11, false, &sc.pc);
        case Key::pc12: return number_card(card, *r, b, k, sc.p12, false, &sc.pc);
        case Key::pc21: return number_card(card, *r, b, k, sc.p21, false, &sc.pc);
        case Key::pc22: return number_card(card, *r, b, k, sc.p22, false, &sc.pc);
        case Key::ctype1: sc.ctype1 = std::string(trimr(read_text(card, r->c1))); return CardResult::next;
        case Key::ctype2: sc.ctype2 = std::string(trimr(read_text(card, r->c1))); return CardResult::next;
        case Key::photc: return number_card(card, *r, b, k, photzp.zeropt(nfr), false);
        case Key::photx: return number_card(card, *r, b, k, photzp.clrterm(nfr), false);
        case Key::photk: return number_card(card, *r, b, k, photzp.airmterm(nfr), false);
    }
    return CardResult::next;
}

// Degrees per radian for the rotation CROTA2.
constexpr double kDegPerRad = 57.29577951308232;

// Makes the frame's CD matrix from the scale cards when the header gave no
// CD card: CD = CDELT times PC (row i scaled by CDELTi), or, without PC
// cards, CDELT with the rotation CROTA2 in the AIPS convention.  False,
// with a line, when the header gives no usable scale: no CD card and not
// both CDELT cards, or a singular matrix.
bool make_cd(int nfr, const ScaleCards& sc) {
    if (!sc.cd) {
        if (!sc.cdelt1 || !sc.cdelt2) {
            outln(ff("  +++ wcs not usable: no CD matrix or CDELT scale +++"));
            return false;
        }
        double c11 = sc.d1 * sc.p11, c12 = sc.d1 * sc.p12, c21 = sc.d2 * sc.p21, c22 = sc.d2 * sc.p22;
        if (!sc.pc) {
            const double c = std::cos(sc.rot / kDegPerRad), s = std::sin(sc.rot / kDegPerRad);
            c11 = sc.d1 * c;
            c12 = -sc.d2 * s;
            c21 = sc.d1 * s;
            c22 = sc.d2 * c;
        }
        wcspar.cd1_1(nfr) = static_cast<float>(c11);
        wcspar.cd1_2(nfr) = static_cast<float>(c12);
        wcspar.cd2_1(nfr) = static_cast<float>(c21);
        wcspar.cd2_2(nfr) = static_cast<float>(c22);
    }
    const double det = static_cast<double>(wcspar.cd1_1(nfr)) * wcspar.cd2_2(nfr) -
                       static_cast<double>(wcspar.cd1_2(nfr)) * wcspar.cd2_1(nfr);
    if (!(det != 0.0) || !std::isfinite(det)) {
        outln(ff("  +++ wcs not usable: singular CD matrix +++"));
        return false;
    }
    return true;
}

// A header text of the full 20 blocks (a shorter one is blank-padded).
std::string full_header(const std::string& h) { return padto(h, kHeadChars); }

// The pager of "head": prints cards and, for the whole-header listing,
// pauses every 21 cards.
class Pager {
public:
    explicit Pager(bool paging) : paging_(paging) {}
    // Prints card k of rec; false when the listing is to end (end of input
    // at the pause).
    bool print(const std::string& rec, int k) {
        if (paging_ && ++counter_ == kPause) {
            // End of input ends the listing: asking again would never get
            // an answer.
            std::string answer;
            if (askstr("  ... <cr> to continue: ", 1, answer) == kReadEof) return false;
            counter_ = 0;
        }
        show(rec, k);
        return true;
    }
    // Prints card k of rec without counting it.
    static void show(const std::string& rec, int k) {
        outln(" " + rec.substr(static_cast<std::size_t>(k - 1) * kCardLen, kCardLen - 1));
    }

private:
    // The count starts as if the five opening cards and the line before
    // them were shown, and the pause comes when it reaches 21.
    static constexpr int kPause = 21;
    bool paging_;
    int counter_ = 6;
};

// Reads the next record of 2880 characters; a short last record is
// blank-padded.  False at the end of the file.
bool read_record(std::istream& in, std::string& rec) {
    rec.assign(kBlockLen, ' ');
    in.read(rec.data(), kBlockLen);
    return in.gcount() > 0;
}

bool is_end_card(std::string_view card) { return card.substr(0, 7) == "END    "; }

// The cards the selected-keyword listing shows.
bool selected(std::string_view c) {
    const std::string_view c13 = c.substr(0, 3);
    return c13 == "OBJ" || c13 == "BSC" || c13 == "BZE" || c.substr(0, 6) == "FILTER" || c.substr(3, 4) == "TIME" ||
           c.substr(0, 2) == "UT" || c.substr(0, 4) == "DATE";
}

}  // namespace

void headtst(int nfr) {
    headerst.bzest(nfr) = header.bzero;
    headerst.bscst(nfr) = header.bscale;
    headerst.nhbst(nfr) = header.nhb;
    headerst.headbst(nfr) = full_header(header.headblk);
}

void stthead(int nfr) {
    header.bzero = headerst.bzest(nfr);
    header.bscale = headerst.bscst(nfr);
    header.nhb = headerst.nhbst(nfr);
    header.headblk = full_header(headerst.headbst(nfr));
}

void parsekeys(int nfr) {
    const int nhb = headerst.nhbst(nfr);
    if (nhb < 1) {
        outln(ff("  *** 0 header block for image, no parameters "));
        return;
    }
    reset_slots(nfr);
    const std::string h = full_header(headerst.headbst(nfr));
    const int nblocks = std::min(nhb, kMaxBlocks);
    ScaleCards sc;
    for (int b = 1; b <= nblocks; ++b) {
        bool end = false;
        for (int k = 1; k <= kCardsPerBlock && !end; ++k) {
            const std::string_view card =
                std::string_view(h).substr(static_cast<std::size_t>((b - 1) * kCardsPerBlock + k - 1) * kCardLen, kCardLen);
            switch (parse_card(nfr, card, b, k, sc)) {
                case CardResult::next: break;
                case CardResult::stop_scan: end = true; break;
                case CardResult::stop_parse: return;
            }
        }
        if (end) break;
    }
    // Axes that are not right ascension and declination (a spectrum's
    // wavelength and slit angle) are no place on the sky: the frame has
    // no world coordinates, and nothing reads its numbers as RA and Dec.
    if (wcspar.iwcs == 1 && !sky_axis_pair(sc.ctype1, sc.ctype2)) {
        not_sky_axes(nfr, "", sc.ctype1, sc.ctype2);
        wcspar.iwcs = 0;
    }
    if (wcspar.iwcs == 1) outln(ff("  wcs found;  CRPIX1 ", wcspar.crpix1(nfr), wcspar.iwcs));
    // A reference pixel without a usable scale puts every pixel at the
    // reference value: the frame is then taken to have no world
    // coordinates, so that no sky positions are written from it.
    if (wcspar.iwcs == 1 && !make_cd(nfr, sc)) wcspar.iwcs = 0;
    if (wcspar.iwcs == 1 && declination_first(sc.ctype1)) swap_sky_axes(nfr);
    if (wcspar.iwcs == 1) {
        double ra = 0.0, dec = 0.0;
        astrom(nfr, 1.0f, 1.0f, ra, dec);
        wcspar.ra11(nfr) = static_cast<float>(ra);
        wcspar.dec11(nfr) = static_cast<float>(dec);
        outln(ff(" RA Dec of (1,1) ", wcspar.ra11(nfr), wcspar.dec11(nfr)));
    }
}

std::string headerfilter(std::string_view cards) {
    std::string v;
    for (std::size_t at = 0; at + kCardLen <= cards.size(); at += kCardLen) {
        const std::string_view card = cards.substr(at, kCardLen);
        const KeyRow* r = match_row(card);
        if (r == nullptr) continue;
        if (r->key == Key::end) break;
        if (r->key == Key::filter) v = read_text(card, r->c1);
    }
    return std::string(trimr(v));
}

bool getkeyval(int nfr, int kf) {
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    parsekeys(nfr);
    return true;
}

void whead(std::istream& in, int ifh) {
    std::string rec;
    if (!read_record(in, rec)) return;
    auto card = [&](int k) { return std::string_view(rec).substr(static_cast<std::size_t>(k - 1) * kCardLen, kCardLen); };
    Pager pager(ifh == 2);
    bool end_seen = false;
    for (int k = 1; k <= 5; ++k) {
        Pager::show(rec, k);
        end_seen = end_seen || is_end_card(card(k));
    }
    // A header that ends within its first five cards is complete: scanning
    // on would list the data (or the next unit's header) as if it were
    // header.
    if (end_seen) return;

    int first = 6;  // first card of the record not yet printed
    for (;;) {
        for (int k = first; k <= kCardsPerBlock; ++k) {
            const std::string_view c = card(k);
            if (isblank_text(c)) continue;
            const bool end = is_end_card(c);
            if (ifh == 1) {
                if (end) return;
                if (selected(c)) pager.print(rec, k);
            } else if (ifh == 2) {
                if (end) {
                    for (int m = first; m <= k; ++m)
                        if (!pager.print(rec, m)) return;
                    return;
                }
            } else if (end) {
                return;
            }
        }
        if (ifh == 2)
            for (int m = first; m <= kCardsPerBlock; ++m)
                if (!pager.print(rec, m)) return;
        if (!read_record(in, rec)) return;
        first = 1;
    }
}

}  // namespace xov

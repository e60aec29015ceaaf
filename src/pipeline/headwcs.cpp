#include "pipeline/headwcs.h"

#include <filesystem>
#include <fstream>
#include <type_traits>
#include <vector>

#include "common/console.h"
#include "common/header.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

inline constexpr int kValueFrom = 11;  // value field: columns 11 to 31
inline constexpr int kValueLen = 21;

enum class Card { crpix1, crpix2, crval1, crval2, cd11, cd12, cd21, cd22, ctype1, ctype2, other };

Card card_of(std::string_view line) {
    const auto is = [&](std::string_view key) { return line.substr(0, key.size()) == key; };
    if (is("CRPIX1")) return Card::crpix1;
    if (is("CRPIX2")) return Card::crpix2;
    if (is("CRVAL1")) return Card::crval1;
    if (is("CRVAL2")) return Card::crval2;
    if (is("CD1_1")) return Card::cd11;
    if (is("CD1_2")) return Card::cd12;
    if (is("CD2_1")) return Card::cd21;
    if (is("CD2_2")) return Card::cd22;
    if (is("CTYPE1 ")) return Card::ctype1;
    if (is("CTYPE2 ")) return Card::ctype2;
    return Card::other;
}

// The first free-format value of the field: a number ended by a blank, a
// comma or a "/".  False when there is none or it does not read.
template <class T>
bool field_value(std::string_view field, T& v) {
    const std::vector<std::string> vals = list_values(field);
    if (vals.empty() || vals.front().empty()) return false;
    if constexpr (std::is_same_v<T, float>)
        return read_real(vals.front(), v);
    else
        return read_double(vals.front(), v);
}

// The text value of a card: between single quotes from column 11 on, or
// its first word.
std::string text_value(std::string_view line) {
    std::string_view f = line.substr(kValueFrom - 1);
    const std::size_t q = f.find('\'');
    if (q != std::string_view::npos) {
        f = f.substr(q + 1);
        return std::string(trimr(f.substr(0, f.find('\''))));
    }
    const std::vector<std::string> vals = list_values(f);
    return vals.empty() ? std::string() : std::string(trimr(vals.front()));
}

}  // namespace

HeadNames headnames(std::string_view name_in, std::string_view chip_in) {
    const std::string name(trimr(name_in));
    const std::string chip(trimr(chip_in));
    std::size_t cut = name.size();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size() && name[dot + 1] == 'f') cut = std::min(cut, dot);
    const std::size_t caret = name.find('^');
    if (caret != std::string::npos && caret > 0) cut = std::min(cut, caret);
    std::string stem = name.substr(0, cut);
    std::string quick;
    const std::size_t us = name.find('_');
    if (us != std::string::npos && us > 0) {
        quick = name.substr(0, us) + (us + 1 < name.size() ? name.substr(us + 1, 1) : std::string());
        stem = stem.substr(0, std::min(us, stem.size()));
    }
    HeadNames h;
    if (!quick.empty()) h.quick = std::string(trimr(quick)) + "_" + chip + "_qk.head";
    h.full = std::string(trimr(stem)) + "_" + chip + ".head";
    return h;
}

void chkwcshead(int nfr, std::string_view name, std::string_view chip) {
    const HeadNames h = headnames(name, chip);
    std::error_code ec;
    // A name without an underscore has no quick header: only the full one
    // is looked for.
    if (!h.quick.empty()) {
        outln(" ... searching for " + h.quick);
        if (std::filesystem::exists(h.quick, ec)) {
            readheadwcs(nfr, h.quick);
            return;
        }
    }
    outln(" ... searching for " + h.full);
    if (std::filesystem::exists(h.full, ec)) {
        outln(" --- reading replacement wcs header " + h.full);
        readheadwcs(nfr, h.full);
        return;
    }
    outln(" -- no quick wcs header found -- ");
}

void readheadwcs(int nfr, std::string_view file) {
    if (nfr < 1 || nfr > kMaxFrames) {
        outln(ff(" *** frame number out of range:", nfr));
        return;
    }
    std::ifstream in{std::string(trimr(file))};
    if (!in) {
        outln("  *** .head file open error ***");
        return;
    }
    std::string raw, ctype1, ctype2;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // Each line is an 80-column record; a short line reads as blanks
        // to its end.
        const std::string line = padto(std::string_view(raw).substr(0, std::min<std::size_t>(raw.size(), kCardLen)), kCardLen);
        const Card c = card_of(line);
        if (c == Card::other) continue;
        if (c == Card::ctype1 || c == Card::ctype2) {
            (c == Card::ctype1 ? ctype1 : ctype2) = text_value(line);
            continue;
        }
        const std::string field = line.substr(kValueFrom - 1, kValueLen);
        // The CD matrix is read in single precision, the rest in double.
        const bool real = c == Card::cd11 || c == Card::cd12 || c == Card::cd21 || c == Card::cd22;
        double v = 0.0;
        float r = 0.0f;
        if (!(real ? field_value(field, r) : field_value(field, v))) {
            outln(" *** header reading error, at " + field);
            return;
        }
        switch (c) {
            case Card::crpix1:
                wcspar.crpix1(nfr) = v;
                wcspar.iwcs = 1;
                outln(ff(" .head wcs found;  CRPIX1 ", v, wcspar.iwcs));
                break;
            case Card::crpix2: wcspar.crpix2(nfr) = v; break;
            case Card::crval1: wcspar.crval1(nfr) = v; break;
            case Card::crval2: wcspar.crval2(nfr) = v; break;
            case Card::cd11: wcspar.cd1_1(nfr) = r; break;
            case Card::cd12: wcspar.cd1_2(nfr) = r; break;
            case Card::cd21: wcspar.cd2_1(nfr) = r; break;
            case Card::cd22: wcspar.cd2_2(nfr) = r; break;
            case Card::ctype1:
            case Card::ctype2:
            case Card::other: break;
        }
    }
    // Axes that are not the sky's give no world coordinates; declination
    // first is put second, as the conversions take it.
    if (!sky_axis_pair(ctype1, ctype2)) {
        not_sky_axes(nfr, ".head ", ctype1, ctype2);
        wcspar.iwcs = 0;
    } else if (declination_first(ctype1)) {
        swap_sky_axes(nfr);
    }
}

}  // namespace xov

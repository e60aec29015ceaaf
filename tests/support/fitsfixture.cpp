#include "support/fitsfixture.h"

#include <cstddef>

namespace xovtest {

namespace {

void write_cards(fitsfile* f, const std::vector<std::string>& cards, int& st) {
    for (const std::string& c : cards) {
        char rec[FLEN_CARD];
        int type = 0;
        fits_parse_template(const_cast<char*>(c.c_str()), rec, &type, &st);
        fits_write_record(f, rec, &st);
    }
}

}  // namespace

int write_fits(const std::string& path, const std::vector<FitsUnit>& units, bool checksum) {
    fitsfile* f = nullptr;
    int st = 0;
    fits_create_file(&f, ("!" + path).c_str(), &st);
    for (const FitsUnit& u : units) {
        long naxes[2] = {u.w, u.h};
        fits_create_img(f, u.bitpix, u.w > 0 ? 2 : 0, naxes, &st);
        if (u.cards_first) write_cards(f, u.cards, st);
        if (u.w > 0 && u.pixel) {
            // Cards written above take effect (scaling) for the values below.
            if (u.cards_first) fits_set_hdustruc(f, &st);
            std::vector<int> v;
            v.reserve(static_cast<std::size_t>(u.w) * static_cast<std::size_t>(u.h));
            for (int j = 1; j <= u.h; ++j)
                for (int i = 1; i <= u.w; ++i) v.push_back(u.pixel(i, j));
            fits_write_img(f, TINT, 1, static_cast<LONGLONG>(v.size()), v.data(), &st);
        }
        if (!u.cards_first) write_cards(f, u.cards, st);
        if (checksum) fits_write_chksum(f, &st);
    }
    fits_close_file(f, &st);
    return st;
}

}  // namespace xovtest

/*
 * Writes and reads small FITS fixtures through CFITSIO and checks files with the external
 * fitsverify tool. write_fits creates the file, then adds one image unit per FitsUnit, with its
 * header cards before or after its pixels, and closes the file. Every CFITSIO call shares one
 * status, and CFITSIO calls given a nonzero status return at once, so the first failure's status
 * is what gets returned. read_fits fills a FitsRead from the unit the path selects: its cards, a
 * keyword map and its pixels as ints.
 */
#include "support/fitsfixture.h"

#include <cstdio>

#include <cstddef>

namespace xovtest {

namespace {

void write_cards(fitsfile* f, const std::vector<std::string>& cards, int& st) {
    for (const std::string& c : cards) {
        char rec[FLEN_CARD];
        int type = 0;
        // The template is turned into an 80-character record; its type is ignored, so every
        // template is written as one record.
        fits_parse_template(const_cast<char*>(c.c_str()), rec, &type, &st);
        fits_write_record(f, rec, &st);
    }
}

void write_raw_cards(fitsfile* f, const std::vector<std::string>& cards, int& st) {
    for (const std::string& c : cards) fits_write_record(f, c.c_str(), &st);
}

}  // namespace

int write_values(const std::string& path, int ni, int nj, const std::vector<int>& v) {
    return write_fits(path, {{ni, nj, LONG_IMG, {}, [&](int i, int j) {
                                  return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)];
                              }}});
}

int write_fits(const std::string& path, const std::vector<FitsUnit>& units, bool checksum) {
    fitsfile* f = nullptr;
    int st = 0;
    // The leading "!" makes CFITSIO replace an existing file.
    fits_create_file(&f, ("!" + path).c_str(), &st);
    for (const FitsUnit& u : units) {
        long naxes[2] = {u.w, u.h};
        // A width of 0 gives NAXIS 0. The first call makes the primary unit, and later calls
        // append image extensions.
        fits_create_img(f, u.bitpix, u.w > 0 ? 2 : 0, naxes, &st);
        if (u.cards_first) {
            write_cards(f, u.cards, st);
            write_raw_cards(f, u.raw_cards, st);
        }
        if (u.w > 0 && u.real) {
            // This makes BSCALE or BZERO cards written just above apply, so the values below are
            // scaled on writing.
            if (u.cards_first) fits_set_hdustruc(f, &st);
            std::vector<double> v;
            v.reserve(static_cast<std::size_t>(u.w) * static_cast<std::size_t>(u.h));
            for (int j = 1; j <= u.h; ++j)
                for (int i = 1; i <= u.w; ++i) v.push_back(u.real(i, j));
            // Values were gathered with j outer, which is FITS order: the first axis varies
            // fastest. CFITSIO converts the doubles to the unit's bitpix.
            fits_write_img(f, TDOUBLE, 1, static_cast<LONGLONG>(v.size()), v.data(), &st);
        } else if (u.w > 0 && u.pixel) {
            // Cards written above take effect (scaling) for the values below.
            if (u.cards_first) fits_set_hdustruc(f, &st);
            std::vector<int> v;
            v.reserve(static_cast<std::size_t>(u.w) * static_cast<std::size_t>(u.h));
            for (int j = 1; j <= u.h; ++j)
                for (int i = 1; i <= u.w; ++i) v.push_back(u.pixel(i, j));
            fits_write_img(f, TINT, 1, static_cast<LONGLONG>(v.size()), v.data(), &st);
        }
        // Cards written after the pixels do not scale them, so the values above are stored raw.
        if (!u.cards_first) {
            write_cards(f, u.cards, st);
            write_raw_cards(f, u.raw_cards, st);
        }
        if (checksum) fits_write_chksum(f, &st);
    }
    fits_close_file(f, &st);
    return st;
}

FitsRead read_fits(const std::string& path) {
    FitsRead r;
    fitsfile* f = nullptr;
    int& st = r.status;
    // On an open failure, only the status is set and pix stays empty.
    if (fits_open_file(&f, path.c_str(), READONLY, &st) != 0) return r;
    int naxis = 0;
    long naxes[2] = {0, 0};
    fits_get_img_param(f, 2, &r.bitpix, &naxis, naxes, &st);
    r.n1 = naxes[0];
    r.n2 = naxes[1];
    int nkeys = 0, more = 0;
    fits_get_hdrspace(f, &nkeys, &more, &st);
    char rec[FLEN_CARD];
    for (int k = 1; k <= nkeys && st == 0; ++k) {
        fits_read_record(f, k, rec, &st);
        r.cards.emplace_back(rec);
        char name[FLEN_KEYWORD] = {0}, value[FLEN_VALUE] = {0}, comm[FLEN_COMMENT] = {0};
        int len = 0, kst = 0;
        fits_get_keyname(rec, name, &len, &kst);
        fits_parse_value(rec, value, comm, &kst);
        // Records that fail to parse are kept only in cards. Because emplace does not overwrite, a
        // repeated keyword keeps its first value.
        if (kst == 0 && name[0] != '\0') r.keys.emplace(name, value);
    }
    // A NAXIS 0 unit gives 0 x 0, so pix stays empty and no image read is made.
    r.pix.assign(static_cast<std::size_t>(r.n1 * r.n2), 0);
    int anynul = 0;
    // Reading as TINT applies BSCALE and BZERO, so pix holds the scaled values.
    if (!r.pix.empty()) fits_read_img(f, TINT, 1, static_cast<LONGLONG>(r.pix.size()), nullptr, r.pix.data(), &anynul, &st);
    fits_close_file(f, &st);
    return r;
}

namespace {

std::string run_output(const std::string& cmd, int* rc) {
    std::string text;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (f == nullptr) {
        if (rc) *rc = -1;
        return text;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, f) != nullptr) text += buf;
    // rc gets pclose's raw wait status, which is 0 only when the command exits with 0.
    const int r = ::pclose(f);
    if (rc) *rc = r;
    return text;
}

}  // namespace

::testing::AssertionResult verified(const std::string& path) {
    int rc = -1;
    const std::string text = run_output("fitsverify -q '" + path + "' 2>&1", &rc);
    // Success needs both exit status 0 and "verification OK" in the quiet output. On failure, a
    // second run without -q appends the full report.
    if (rc == 0 && text.find("verification OK") != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text << run_output("fitsverify '" + path + "' 2>&1", nullptr);
}

}  // namespace xovtest

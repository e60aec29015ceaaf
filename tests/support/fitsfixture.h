// Small FITS files written with CFITSIO as test fixtures.
#pragma once

#include <fitsio.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xovtest {

// One picture unit of a fixture file.
struct FitsUnit {
    int w = 0, h = 0;                          // 0 x 0: a unit without picture (NAXIS 0)
    int bitpix = LONG_IMG;
    std::vector<std::string> cards{};          // extra cards, as "KEY = value" templates
    std::function<int(int i, int j)> pixel{};  // value of pixel (i, j), 1-based; empty: no pixels written
    // Cards before the pixels: BSCALE and BZERO cards scale the values
    // written.  Cards after them: the values are the raw values stored.
    bool cards_first = false;
    // Real values (written as doubles, for float pictures); used instead of
    // `pixel` when given.
    std::function<double(int i, int j)> real{};
    // Cards written as they stand (values in free format as other programs
    // write them), after `cards`.
    std::vector<std::string> raw_cards{};
};

// Writes the units to `path` (an existing file is replaced): the first the
// primary unit, the others image extensions.  The pixels of a unit are
// asked for row by row (j outer, i inner), each once.  With `checksum`,
// each unit gets CHECKSUM and DATASUM cards.  Returns the CFITSIO status
// (0 when all went well).
int write_fits(const std::string& path, const std::vector<FitsUnit>& units, bool checksum = false);

// One 32-bit picture of ni x nj whose values v are given row by row
// (pixel (i, j) at v[(j - 1) ni + i - 1]).  Returns the CFITSIO status.
int write_values(const std::string& path, int ni, int nj, const std::vector<int>& v);

// A FITS unit as CFITSIO reads it: type, size, values (scaled) and cards.
struct FitsRead {
    int status = 0;
    int bitpix = 0;
    long n1 = 0, n2 = 0;
    std::vector<int> pix;
    std::vector<std::string> cards;
    std::map<std::string, std::string> keys;  // keyword -> value text as the library reads it
    std::string first_card() const { return cards.empty() ? std::string() : cards.front(); }
};

// Reads the unit named by path (extended file-name syntax, e.g. "f.fits[2]").
FitsRead read_fits(const std::string& path);

// fitsverify -q on the file: success when it reports no error and no
// warning; a failure carries fitsverify's full report.
::testing::AssertionResult verified(const std::string& path);

}  // namespace xovtest

// Small FITS files written with CFITSIO as test fixtures.
#pragma once

#include <fitsio.h>

#include <functional>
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
};

// Writes the units to `path` (an existing file is replaced): the first the
// primary unit, the others image extensions.  The pixels of a unit are
// asked for row by row (j outer, i inner), each once.  With `checksum`,
// each unit gets CHECKSUM and DATASUM cards.  Returns the CFITSIO status
// (0 when all went well).
int write_fits(const std::string& path, const std::vector<FitsUnit>& units, bool checksum = false);

}  // namespace xovtest

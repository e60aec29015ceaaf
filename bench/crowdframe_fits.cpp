// Writes the crowded benchmark frame (tests/support/crowdframe.h: 2150 x
// 4650 pixels, 5,004 stars, from fixed seeds) as a 32-bit integer FITS
// file, so that outside programs can be run on the very frame that the
// "find" + "xovh" benchmark measures.
//
// Usage: xov_crowdframe FILE.fits [TRUTH.txt]
// With TRUTH.txt, the stars drawn whole are written there too, one a line:
// x, y (1-based pixel co-ordinates) and flux in ADU.
#include <fitsio.h>

#include <cstdio>
#include <vector>

#include "common/frames.h"
#include "common/store.h"
#include "support/crowdframe.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE.fits [TRUTH.txt]\n", argv[0]);
        return 2;
    }
    using xovtest::CrowdFrame;
    xov::buffsize.nu = CrowdFrame::kNi;
    xov::buffsize.nv = CrowdFrame::kNj;
    xov::buffsize.nbuff = xov::kStoreWords;
    const xov::Pics p = xov::pics(1);
    const xovtest::CrowdFrame drawn = xovtest::draw_crowd_frame(p, 1);
    if (argc == 3) {
        std::FILE* t = std::fopen(argv[2], "w");
        if (t == nullptr) {
            std::perror(argv[2]);
            return 1;
        }
        for (const xovtest::Star& st : drawn.truth) std::fprintf(t, "%.4f %.4f %.3f\n", st.x, st.y, st.flux);
        if (std::fclose(t) != 0) {
            std::perror(argv[2]);
            return 1;
        }
    }
    std::vector<int> row(CrowdFrame::kNi);
    fitsfile* f = nullptr;
    int status = 0;
    long naxes[2] = {CrowdFrame::kNi, CrowdFrame::kNj};
    std::remove(argv[1]);
    fits_create_file(&f, argv[1], &status);
    fits_create_img(f, LONG_IMG, 2, naxes, &status);
    for (int j = 1; j <= CrowdFrame::kNj && status == 0; ++j) {
        for (int i = 1; i <= CrowdFrame::kNi; ++i) row[static_cast<std::size_t>(i - 1)] = p.ix(i, j, 1);
        long first[2] = {1, j};
        fits_write_pix(f, TINT, first, CrowdFrame::kNi, row.data(), &status);
    }
    fits_close_file(f, &status);
    if (status != 0) {
        fits_report_error(stderr, status);
        return 1;
    }
    return 0;
}

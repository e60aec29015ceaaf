/* The floor for start-up: a bare C program that links CFITSIO and reads one
 * small FITS image.  "bare_fitsread make FILE" writes a 31 x 31 image of
 * 32-bit integers; "bare_fitsread FILE" reads it and prints the sum of its
 * pixels, so that the read cannot be left out. */
#include <fitsio.h>
#include <stdio.h>
#include <string.h>

enum { kSide = 31 };

static int make(const char* name) {
    fitsfile* f = NULL;
    int status = 0;
    long naxes[2] = {kSide, kSide};
    int pix[kSide * kSide];
    char path[4096];
    for (int k = 0; k < kSide * kSide; ++k) pix[k] = k % 97;
    snprintf(path, sizeof path, "!%s", name);
    fits_create_file(&f, path, &status);
    fits_create_img(f, LONG_IMG, 2, naxes, &status);
    fits_write_img(f, TINT, 1, kSide * kSide, pix, &status);
    fits_close_file(f, &status);
    if (status) fits_report_error(stderr, status);
    return status != 0;
}

static int readsum(const char* name) {
    fitsfile* f = NULL;
    int status = 0, anynul = 0;
    long naxes[2] = {0, 0};
    int pix[kSide * kSide];
    long long sum = 0;
    fits_open_file(&f, name, READONLY, &status);
    fits_get_img_size(f, 2, naxes, &status);
    if (!status && naxes[0] * naxes[1] != kSide * kSide) {
        fprintf(stderr, "%s is not %d x %d\n", name, kSide, kSide);
        return 1;
    }
    fits_read_img(f, TINT, 1, kSide * kSide, NULL, pix, &anynul, &status);
    fits_close_file(f, &status);
    if (status) {
        fits_report_error(stderr, status);
        return 1;
    }
    for (int k = 0; k < kSide * kSide; ++k) sum += pix[k];
    printf("%lld\n", sum);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "make") == 0) return make(argv[2]);
    if (argc == 2) return readsum(argv[1]);
    fprintf(stderr, "usage: bare_fitsread [make] FILE\n");
    return 2;
}

// Reading a 2150 x 4650 16-bit FITS file into a frame ("rdis") against
// CFITSIO's own read of the same file into a prepared buffer, and writing
// the frame ("wdis") against CFITSIO writing the same pixels.
#include <fitsio.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framebench.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"

namespace {

using namespace xov;
using namespace xovbench;

// A working folder of its own with the picture file frame.fits: unsigned
// 16-bit values (BZERO 32768) of a sky with a gradient and some texture.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "xovbench.XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        std::filesystem::path d = made != nullptr ? made : ".";
        std::filesystem::current_path(d);
        std::vector<int> pix(static_cast<std::size_t>(kNu) * kNv);
        for (int j = 0; j < kNv; ++j)
            for (int i = 0; i < kNu; ++i)
                pix[static_cast<std::size_t>(j) * kNu + static_cast<std::size_t>(i)] = 1000 + j / 10 + (i * 7919 + j * 104729) % 97;
        fitsfile* f = nullptr;
        int st = 0;
        long naxes[2] = {kNu, kNv};
        fits_create_file(&f, "!frame.fits", &st);
        fits_create_img(f, USHORT_IMG, 2, naxes, &st);
        fits_write_img(f, TINT, 1, static_cast<LONGLONG>(pix.size()), pix.data(), &st);
        fits_close_file(f, &st);
        return d;
    }();
    return dir;
}

void cfitsio_read(std::vector<int>& buf) {
    fitsfile* f = nullptr;
    int st = 0, anynul = 0, nulval = 0;
    fits_open_file(&f, "frame.fits", READONLY, &st);
    fits_read_img(f, TINT, 1, static_cast<LONGLONG>(buf.size()), &nulval, buf.data(), &anynul, &st);
    fits_close_file(f, &st);
    benchmark::DoNotOptimize(buf.data());
}

void BM_RdisFrame(benchmark::State& state) {
    folder();
    const Pics p = full_store();
    std::vector<int> buf(static_cast<std::size_t>(kNu) * kNv, 1);  // prepared: allocated and touched
    versus(state, [&] { cfitsio_read(buf); },
           [&] {
               int ir = 0;
               rdkfits(1, "frame", 0, p, ir, 0);
               if (ir != 0) state.SkipWithError("rdis failed");
           });
}
BENCHMARK(BM_RdisFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WdisFrame(benchmark::State& state) {
    folder();
    const Pics p = full_store();
    int ir = 0;
    rdkfits(1, "frame", 0, p, ir, 0);
    versus(state,
           [&] {
               fitsfile* f = nullptr;
               int st = 0;
               long naxes[2] = {kNu, kNv};
               fits_create_file(&f, "!ref.fits", &st);
               fits_create_img(f, USHORT_IMG, 2, naxes, &st);
               fits_write_img(f, TINT, 1, static_cast<LONGLONG>(p.frame_words()), p.frame(1).data(), &st);
               fits_close_file(f, &st);
           },
           [&] {
               std::filesystem::remove("out.fits");
               int irw = 0;
               wdkfits(1, "out", 2, p, irw);
               if (irw != 0) state.SkipWithError("wdis failed");
           });
}
BENCHMARK(BM_WdisFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

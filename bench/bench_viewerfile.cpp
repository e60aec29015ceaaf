// The temporary FITS file that a frame goes to for the viewer ("ds", "sao"
// after an operation) against one plain buffered write of the same number
// of bytes, both into the same folder.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/header.h"
#include "display/viewerlaunch.h"
#include "framebench.h"

namespace {

using namespace xov;
using namespace xovbench;

// A folder of its own, made the working folder.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "xovbench-view.XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        std::filesystem::path d = made != nullptr ? made : ".";
        std::filesystem::current_path(d);
        return d;
    }();
    return dir;
}

void BM_ViewerTempFile(benchmark::State& state) {
    folder();
    const Pics p = full_store();
    draw_star_frame(p, 1);
    header.bscale = 1.0f;
    header.bzero = 0.0f;
    // The file's size: one header record and the 16-bit data records.
    const std::size_t data = (p.frame_words() * 2 + 2879) / 2880 * 2880;
    const std::vector<char> bytes(2880 + data, 'x');
    versus(
        state,
        [&] {
            std::FILE* f = std::fopen("plain.bin", "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        },
        [&] {
            if (!dstempfile(1, "xovtemp1.fits", p, false)) state.SkipWithError("no file written");
        });
    if (std::filesystem::file_size("xovtemp1.fits") != bytes.size()) state.SkipWithError("file of another size");
}
BENCHMARK(BM_ViewerTempFile)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

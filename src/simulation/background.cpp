#include "simulation/background.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/console.h"

namespace xov {

namespace {

constexpr const char* kOpenError = "   ****ERROR IN OPENING BACKGROUND FILE ***";

// A row between the picture and the file's little-endian order: a copy on
// a little-endian machine, each value's bytes reversed on any other.
void to_file_order(const float* from, unsigned char* to, int n) {
    std::memcpy(to, from, static_cast<std::size_t>(n) * 4);
    if constexpr (std::endian::native != std::endian::little) {
        for (int k = 0; k < n; ++k) {
            unsigned char* b = to + 4 * k;
            std::swap(b[0], b[3]);
            std::swap(b[1], b[2]);
        }
    }
}

void from_file_order(const unsigned char* from, float* to, int n) {
    if constexpr (std::endian::native != std::endian::little) {
        for (int k = 0; k < n; ++k) {
            const unsigned char b[4] = {from[4 * k + 3], from[4 * k + 2], from[4 * k + 1], from[4 * k]};
            std::memcpy(to + k, b, 4);
        }
    } else {
        std::memcpy(to, from, static_cast<std::size_t>(n) * 4);
    }
}

}  // namespace

std::string tbkname(std::string_view filenam) {
    std::string_view n = filenam.substr(0, std::min<std::size_t>(15, filenam.size()));
    if (const std::size_t b = n.find(' '); b != std::string_view::npos) n = n.substr(0, b);
    return std::string(n) + ".tbk";
}

bool iobackgr(std::string_view filenam, int ni, int nj, std::span<float> x, int nu, int nv, int ipar) {
    const std::string name = tbkname(filenam);
    // Rows outside the work picture are neither written nor read.
    if (ni < 1 || nj < 1 || ni > nu || nj > nv ||
        static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv) > x.size()) {
        outln(kOpenError);
        return false;
    }
    const std::size_t rowbytes = static_cast<std::size_t>(ni) * 4;
    std::vector<unsigned char> row(rowbytes);
    auto row_of = [&](int j) { return x.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu); };

    if (ipar == 0) {
        // "x": the file is created new and never replaces one that exists.
        std::FILE* f = std::fopen(name.c_str(), "wbx");
        if (f == nullptr) {
            outln(kOpenError);
            return false;
        }
        bool ok = true;
        for (int j = 1; j <= nj && ok; ++j) {
            to_file_order(row_of(j), row.data(), ni);
            ok = std::fwrite(row.data(), 1, rowbytes, f) == rowbytes;
        }
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            // A file cut short would read back as a wrong picture.
            std::error_code ec;
            std::filesystem::remove(name, ec);
            outln(kOpenError);
        }
        return ok;
    }

    // A file of another size belongs to another picture size.
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    std::FILE* f = ec || size != rowbytes * static_cast<std::size_t>(nj) ? nullptr : std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        outln(kOpenError);
        return false;
    }
    bool ok = true;
    for (int j = 1; j <= nj && ok; ++j) {
        ok = std::fread(row.data(), 1, rowbytes, f) == rowbytes;
        if (ok) from_file_order(row.data(), row_of(j), ni);
    }
    std::fclose(f);
    if (!ok) outln(kOpenError);
    return ok;
}

}  // namespace xov

#include "picfile/rawpixels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/blankpix.h"

namespace xov {

namespace {

// A file opened for reading, closed when done.
struct Fd {
    int fd = -1;
    explicit Fd(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Reads len bytes at offset at into buf; false on an error or a short file.
bool read_at(int fd, unsigned char* buf, std::size_t len, off_t at) {
    while (len > 0) {
        const ssize_t got = ::pread(fd, buf, len, at);
        if (got <= 0) return false;
        buf += got;
        len -= static_cast<std::size_t>(got);
        at += got;
    }
    return true;
}

// Big-endian file values to pixels.  The loops are plain, of one width,
// so that the compiler runs them on several values at a time; a block
// holds far fewer than 2^31 values, so its count of held values fits.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void from_be32(const unsigned char* in, std::size_t n, std::int32_t* out, long long& held) {
    std::int32_t h = 0;
    for (std::size_t k = 0; k < n; ++k) {
        std::uint32_t u;
        std::memcpy(&u, in + 4 * k, 4);
        const std::int32_t v = static_cast<std::int32_t>(__builtin_bswap32(u));
        const std::int32_t low = v == kBlankPixel ? 1 : 0;
        h += low;
        out[k] = v + low;  // the blank marker held one above it
    }
    held += h;
}
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void from_be16(const unsigned char* in, std::size_t n, std::int32_t offset, std::int32_t* out) {
    for (std::size_t k = 0; k < n; ++k) {
        std::uint16_t u;
        std::memcpy(&u, in + 2 * k, 2);
        out[k] = static_cast<std::int32_t>(static_cast<std::int16_t>(__builtin_bswap16(u))) + offset;
    }
}

}  // namespace

bool read_raw_pixels(fitsfile* f, int bitpix, std::int32_t offset, int n1, int n2, std::int32_t* dst, std::size_t stride,
                     long long& held) {
    if ((bitpix != SHORT_IMG && bitpix != LONG_IMG) || (bitpix == LONG_IMG && offset != 0) || n1 < 1 || n2 < 1) return false;
    int st = 0;
    char url[FLEN_FILENAME] = {0};
    char name[FLEN_FILENAME] = {0};
    LONGLONG head = 0, data = 0, end = 0;
    // Only a plain file on disk holds the values as the unit lays them out.
    if (fits_url_type(f, url, &st) != 0 || std::string(url) != "file://" || fits_file_name(f, name, &st) != 0 ||
        fits_get_hduaddrll(f, &head, &data, &end, &st) != 0) {
        fits_clear_errmsg();
        return false;
    }
    const std::size_t bytes = bitpix == LONG_IMG ? 4 : 2;
    const std::size_t w = static_cast<std::size_t>(n1);
    const std::size_t total = w * static_cast<std::size_t>(n2) * bytes;
    Fd file(name);
    struct stat sb {};
    if (file.fd < 0 || ::fstat(file.fd, &sb) != 0 || !S_ISREG(sb.st_mode) || data < 0 ||
        static_cast<unsigned long long>(sb.st_size) < static_cast<unsigned long long>(data) + total)
        return false;
    // Blocks of whole rows of about a quarter of a megabyte: read, then
    // converted while they are in the cache.
    constexpr std::size_t kBlock = std::size_t{1} << 18;
    const std::size_t rows = std::max<std::size_t>(1, kBlock / (w * bytes));
    thread_local std::vector<unsigned char> buf;
    buf.resize(rows * w * bytes);
    long long h = 0;
    for (std::size_t j0 = 0; j0 < static_cast<std::size_t>(n2); j0 += rows) {
        const std::size_t m = std::min(rows, static_cast<std::size_t>(n2) - j0);
        if (!read_at(file.fd, buf.data(), m * w * bytes, static_cast<off_t>(data) + static_cast<off_t>(j0 * w * bytes))) return false;
        for (std::size_t r = 0; r < m; ++r) {
            const unsigned char* in = buf.data() + r * w * bytes;
            std::int32_t* out = dst + (j0 + r) * stride;
            if (bytes == 4)
                from_be32(in, w, out, h);
            else
                from_be16(in, w, offset, out);
        }
    }
    held = h;
    return true;
}

}  // namespace xov

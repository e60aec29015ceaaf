// Frame-sized work buffers.
//
// A file read staged before it replaces a frame, a filter's result or a sort
// window's table is as large as a frame (40 MB at 2150 x 4650).  A fresh
// std::vector of that size is zero-filled and first touched on 4 KiB pages,
// which costs more than the work itself; these buffers are mapped with huge
// pages, never zero-filled by the system, and kept for reuse for the rest of
// the run.  Their contents are whatever their last user left.
//
// Each use has a slot of its own, so that buffers in use at the same time
// never share memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace xov {

enum class WorkSlot : int {
    fitsio,  // FITS pictures staged on their way between a file and a frame
    result,  // an operation's result before it goes to its frame
    table,   // sort windows, index tables and other per-pixel tables
    aux,     // a second table where one operation needs two
    fitsnull,  // the flags of a FITS picture's pixels without a value, on their way into a frame
    count
};

// At least `bytes` bytes of the slot, aligned to 64 bytes; empty when the
// memory cannot be had.  A larger request than before replaces the slot's
// buffer (its contents are lost); a smaller one reuses it.
std::span<std::byte> workbuf_bytes(WorkSlot slot, std::size_t bytes);

// n values of type T in the slot; empty when the memory cannot be had.
template <class T>
std::span<T> workbuf(WorkSlot slot, std::size_t n) {
    const std::span<std::byte> b = workbuf_bytes(slot, n * sizeof(T));
    if (b.empty() && n > 0) return {};
    return {reinterpret_cast<T*>(b.data()), n};
}

}  // namespace xov

// The process heap on huge pages.
#pragma once

namespace xov {

// Sets the C library's heap to grow in large steps on huge pages, so that
// the tables a run builds (object lists, photometry records, work arrays)
// fault in a few large pages instead of thousands of small ones: on these
// machines a first touch costs about 11 microseconds a 4 KiB page, against
// under one a 4 KiB share of a huge page.  Allocations below 32 MB come
// from that heap.  Call once, early; without huge pages it changes nothing
// but the steps.
void heap_on_huge_pages();

}  // namespace xov

// The candidate matcher of the one search: finds the first start position
// of a pattern in a stretch of bytes, in time linear in the stretch and the
// pattern on every input.
//
// Ordinary data goes by a scan for the pattern's rarest byte (the anchor)
// with memchr and a full comparison at each hit. Where hits crowd, so that
// the comparisons would cost more than the scan, the rest of the stretch is
// searched with the Two-Way algorithm, which compares at most about two
// bytes per byte of the stretch whatever the data and the pattern hold.
#pragma once

#include "host/widths.h"

namespace tresk {

// The first offset i in [first, last) at which the `length` pattern bytes
// stand in `bytes`, which holds at least last - 1 + length bytes; `last`
// when there is none. `length` is at least 1.
uint32_t match_first(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                     uint32_t length);

// The same by the Two-Way algorithm alone: the first offset i with
// i + length <= size at which the pattern stands in `bytes`; `size` when
// there is none.
uint32_t match_two_way(const uint8_t* bytes, uint32_t size, const uint8_t* pattern,
                       uint32_t length);

}  // namespace tresk

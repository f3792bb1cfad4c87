// The candidate matcher of the one search: finds the first start position
// of a pattern in a stretch of bytes, in time linear in the stretch and the
// pattern on every input.
//
// A pattern of one byte is found by memchr. A longer one goes by a cheap
// test of candidates and a full comparison at each candidate:
// - patterns shorter than 64 bytes by a filter on two of their bytes, chosen
//   so that periodic data seldom holds both: memchr for the first while it
//   stops seldom, then both compared for 16 or 64 start positions at a time
//   where the processor has vector instructions (SSE2, AVX2 or AVX-512; the
//   narrow build scans for the rarest byte with memchr alone);
// - longer ones by a skip table on the bytes under their last positions
//   (two bytes hashed; one byte in the narrow build).
// Where candidates crowd, so that the comparisons would cost more than the
// scan, the rest of the stretch is searched with the Two-Way algorithm,
// which compares at most about two bytes per byte of the stretch whatever
// the data and the pattern hold.
#pragma once

#include "target.h"

namespace tresk {

// How the filter of short patterns tests its start positions.
enum class MatcherFilter : uint8_t { plain, sse2, avx2, avx512 };

// What the matcher prepares once per search from the pattern; the pattern
// must stay where it is while the Matcher is in use.
struct Matcher {
  const uint8_t* pattern;  // the bytes looked for
  uint32_t length;         // bytes of the pattern, at least 1
  uint32_t first_at;       // short patterns: the positions the filter tests (the anchor in
  uint32_t second_at;      // the narrow build, which uses first_at only)
  uint32_t last_shift;     // long patterns: the move after a candidate
  MatcherFilter filter;    // how the filter runs: the best the processor offers
  // Learnt as the search goes (matcher_first sets it): memchr stopped too
  // often on this data, so every later stretch starts with the vector steps.
  bool vector_first;
  uint16_t skip[matcher_skip_slots];  // long patterns: the move for each hashed byte pair
};

void prepare_matcher(Matcher& matcher, const uint8_t* pattern, uint32_t length);

// Whether this processor and build can run `filter`.
bool matcher_filter_available(MatcherFilter filter);

// The first offset i in [first, last) at which the pattern stands in
// `bytes`, which holds at least last - 1 + length bytes; `last` when there
// is none. What the matcher learns of the data stays in it for the next
// stretch of the same search.
uint32_t matcher_first(Matcher& matcher, const uint8_t* bytes, uint32_t first, uint32_t last);

// The same with a Matcher prepared for this one call. `length` is at least 1.
uint32_t match_first(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                     uint32_t length);

// The same by the Two-Way algorithm alone: the first offset i with
// i + length <= size at which the pattern stands in `bytes`; `size` when
// there is none.
uint32_t match_two_way(const uint8_t* bytes, uint32_t size, const uint8_t* pattern,
                       uint32_t length);

}  // namespace tresk

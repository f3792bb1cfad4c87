// The matcher of the narrow build: a scan for the rarest pattern byte with
// memchr, and a skip table on one byte for long patterns, built on the
// stack of each call. It keeps no table in the Matcher.
#include "ops/match.h"
#include "ops/match_parts.h"
#include "target.h"

namespace tresk {

namespace {

// The position of the pattern byte that the scan looks for: the rarest, the
// last one of equally rare bytes.
uint32_t anchor_of(const uint8_t* pattern, uint32_t length) {
  uint32_t anchor = 0;
  uint8_t best = commonness(pattern[0]);
  for (uint32_t i = 1; i < length; ++i) {
    const uint8_t here = commonness(pattern[i]);
    if (here <= best) {
      anchor = i;
      best = here;
    }
  }
  return anchor;
}

// Patterns at least this long are searched by their skip table instead of
// the anchor scan: a look at one byte passes over up to `skip_reach` bytes.
constexpr uint32_t skip_from_length = 64;
constexpr uint32_t skip_reach = 256;

// Candidates by the byte under the pattern's last position (Horspool): the
// window moves on by the distance from that byte's last place among the
// pattern's last `skip_reach` bytes but one to the end, or by all of them
// when it has none there. Every skipped start position would put a
// different byte under one of those places, so none of them can match.
uint32_t match_by_skips(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                        uint32_t length) {
  const uint32_t reach = length < skip_reach ? length : skip_reach;
  uint16_t skip[256];
  for (uint16_t& s : skip) s = static_cast<uint16_t>(reach);
  for (uint32_t k = length - reach; k + 1 < length; ++k)
    skip[pattern[k]] = static_cast<uint16_t>(length - 1 - k);
  const uint8_t tail = pattern[length - 1];
  MatchWork work = match_work(first, length);
  for (uint32_t i = first; i < last;) {
    const uint8_t under = bytes[i + length - 1];
    if (under == tail) {
      if (matches_at(bytes + i, pattern, length, work)) return i;
      if (crowded(work, i + 1)) return match_rest_by_two_way(bytes, i + 1, last, pattern, length);
    }
    i += skip[under];
  }
  return last;
}

// Candidates where the anchor byte stands, found by memchr.
uint32_t match_by_anchor(const uint8_t* bytes, uint32_t first, uint32_t last,
                         const uint8_t* pattern, uint32_t length, uint32_t anchor) {
  const uint8_t key = pattern[anchor];
  MatchWork work = match_work(first, length);
  for (uint32_t i = first; i < last; ++i) {
    const void* hit = memchr(bytes + i + anchor, key, last - i);
    if (hit == nullptr) return last;
    i = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - bytes) - anchor;
    if (matches_at(bytes + i, pattern, length, work)) return i;
    if (crowded(work, i + 1)) return match_rest_by_two_way(bytes, i + 1, last, pattern, length);
  }
  return last;
}

}  // namespace

void prepare_matcher(Matcher& matcher, const uint8_t* pattern, uint32_t length) {
  matcher.pattern = pattern;
  matcher.length = length;
  matcher.first_at = anchor_of(pattern, length);
  matcher.second_at = matcher.first_at;
  matcher.last_shift = 0;
  matcher.filter = MatcherFilter::plain;
  matcher.vector_first = false;
}

bool matcher_filter_available(MatcherFilter filter) {
  return filter == MatcherFilter::plain;
}

uint32_t matcher_first(Matcher& matcher, const uint8_t* bytes, uint32_t first, uint32_t last) {
  const uint8_t* pattern = matcher.pattern;
  const uint32_t length = matcher.length;
  if (first >= last) return last;
  if (length == 1) {
    const void* hit = memchr(bytes + first, pattern[0], last - first);
    return hit == nullptr ? last : static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - bytes);
  }
  if (length >= skip_from_length) return match_by_skips(bytes, first, last, pattern, length);
  return match_by_anchor(bytes, first, last, pattern, length, matcher.first_at);
}

}  // namespace tresk

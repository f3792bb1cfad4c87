// The matcher of the POSIX and Windows builds. Short patterns go by a
// filter on two pattern positions: the rarest byte by the frequency table
// (the least repeated in the pattern of equally rare ones) and the rarest of
// the bytes that differ from it. Data made of a few repeated bytes makes
// one byte of the pattern a candidate everywhere, but seldom both, so
// periodic data leaves few candidates. The scan looks for the first byte
// with memchr while it is seldom there; where it stops often, on x86 the
// two positions are compared for 16 (SSE2) or 64 (AVX2, AVX-512) start
// positions at a time, as the processor offers. Long patterns go by a skip
// table on the two bytes under their last two positions, hashed into
// `matcher_skip_slots` slots; the Matcher keeps it for all blocks.
#include "ops/match.h"
#include "ops/match_parts.h"
#include "target.h"

#if TRESK_X86_VECTORS
#include <immintrin.h>
#endif

namespace tresk {

namespace {

constexpr uint32_t keep_scanning = 0xFFFFFFFFu;  // a candidate test that leaves the scan going
constexpr uint32_t go_again = 0xFFFFFFFEu;       // the filter bytes changed: the scan starts again

// The filter of short patterns while it runs: it may change its second byte.
struct Filter {
  const uint8_t* pattern;
  uint32_t length;
  uint32_t first_at;  // the pattern positions tested
  uint32_t second_at;
  MatcherFilter kind;  // how they are tested
  bool moved;          // the second position has changed once
  uint32_t restart;    // where the scan starts again after the change
  bool* vector_first;  // the Matcher's: memchr stops too often here
};
constexpr uint32_t skip_from_length = 64;
// The pairs among the pattern's last `skip_reach` bytes make the table, so
// that preparing it costs little even where each block prepares its own.
constexpr uint32_t skip_reach = 4096;

// Lower is rarer: the frequency table first, then how often the pattern
// repeats the byte.
uint32_t rarity(uint8_t value, const uint8_t* counts) {
  return static_cast<uint32_t>(commonness(value)) * 256 + counts[value];
}

// The rarest position of the pattern whose byte is not `unlike` (any when
// `exclude` is false), the last one of equally rare; `length` when none.
uint32_t rarest_position(const uint8_t* pattern, uint32_t length, const uint8_t* counts,
                         bool exclude, uint8_t unlike) {
  uint32_t best = length;
  uint32_t best_rarity = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < length; ++i) {
    if (exclude && pattern[i] == unlike) continue;
    const uint32_t here = rarity(pattern[i], counts);
    if (here <= best_rarity) {
      best = i;
      best_rarity = here;
    }
  }
  return best;
}

void choose_filter_positions(Matcher& matcher) {
  uint8_t counts[256] = {};
  for (uint32_t i = 0; i < matcher.length; ++i) ++counts[matcher.pattern[i]];
  const uint32_t one = rarest_position(matcher.pattern, matcher.length, counts, false, 0);
  uint32_t other =
      rarest_position(matcher.pattern, matcher.length, counts, true, matcher.pattern[one]);
  if (other == matcher.length) other = one == 0 ? matcher.length - 1 : 0;  // all bytes the same
  matcher.first_at = one;
  matcher.second_at = other;
}

uint32_t pair_slot(uint8_t a, uint8_t b) {
  return ((static_cast<uint32_t>(a) << 3) ^ b) & (matcher_skip_slots - 1);
}

// A slot holds the least move s >= 1 that brings a pattern pair of its hash
// under the window's last two bytes; none there: the longest move, by all
// the pairs looked at (up to putting the pattern's first byte under its last). The slot of the
// pattern's own last pair holds 0 (a candidate); after its test the window moves by `last_shift`.
void prepare_skips(Matcher& matcher) {
  const uint8_t* pattern = matcher.pattern;
  const uint32_t length = matcher.length;
  const uint32_t longest = length - 1 < skip_reach ? length - 1 : skip_reach;
  for (uint16_t& s : matcher.skip) s = static_cast<uint16_t>(longest);
  for (uint32_t k = length - 1 - longest; k + 2 < length; ++k)
    matcher.skip[pair_slot(pattern[k], pattern[k + 1])] = static_cast<uint16_t>(length - 2 - k);
  const uint32_t tail = pair_slot(pattern[length - 2], pattern[length - 1]);
  matcher.last_shift = matcher.skip[tail];
  matcher.skip[tail] = 0;
}

uint32_t match_by_skips(const Matcher& matcher, const uint8_t* bytes, uint32_t first,
                        uint32_t last) {
  const uint8_t* pattern = matcher.pattern;
  const uint32_t length = matcher.length;
  MatchWork work = match_work(first, length);
  for (uint32_t i = first; i < last;) {
    const uint8_t* tail = bytes + i + length - 2;
    uint32_t move = matcher.skip[pair_slot(tail[0], tail[1])];
    if (move == 0) {
      if (matches_at(bytes + i, pattern, length, work)) return i;
      if (crowded(work, i + 1)) return match_rest_by_two_way(bytes, i + 1, last, pattern, length);
      move = matcher.last_shift;
    }
    i += move;
  }
  return last;
}

// Tests the candidate at `at`: the match, or `keep_scanning`. Where the comparisons
// pass a quarter of the bytes scanned, the byte at which this candidate
// failed becomes the second filter byte (data that repeats the pattern but
// for one byte then holds no candidate) and the scan starts again behind
// it: `go_again`. After that, where candidates crowd, the rest goes by
// Two-Way.
uint32_t test_candidate(Filter& matcher, const uint8_t* bytes, uint32_t at, uint32_t last,
                        MatchWork& work) {
  const uint8_t* candidate = bytes + at;
  uint32_t same = 0;
  while (same < matcher.length && candidate[same] == matcher.pattern[same]) ++same;
  if (same == matcher.length) return at;
  work.spent += same + 1;
  if (matcher.moved) {
    if (!crowded(work, at + 1)) return keep_scanning;
    return match_rest_by_two_way(bytes, at + 1, last, matcher.pattern, matcher.length);
  }
  if (work.spent <= (at + 1 - work.first) / 4 + work.slack) return keep_scanning;
  matcher.moved = true;
  matcher.second_at = same;  // neither filter byte: both matched here
  matcher.restart = at + 1;
  work = match_work(at + 1, matcher.length);
  return go_again;
}

// The start positions from `at` on where the first filter byte stands,
// found by memchr, and the second tested one by one. With `hits_allowed`
// the scan gives up when memchr stops more often than that per 1024 bytes
// passed and a few more: it returns `keep_scanning` with `at` where it stopped.
uint32_t filter_by_memchr(Filter& matcher, const uint8_t* bytes, uint32_t& at, uint32_t last,
                          MatchWork& work, uint32_t hits_allowed) {
  const uint8_t one = matcher.pattern[matcher.first_at];
  const uint8_t other = matcher.pattern[matcher.second_at];
  const uint32_t from = at;
  for (uint32_t hits = 0; at < last; ++at, ++hits) {
    if (hits_allowed != 0 && hits > (at - from) / 1024 * hits_allowed + 16) return keep_scanning;
    const void* hit = memchr(bytes + at + matcher.first_at, one, last - at);
    if (hit == nullptr) break;
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - bytes) - matcher.first_at;
    if (bytes[at + matcher.second_at] != other) continue;
    const uint32_t found = test_candidate(matcher, bytes, at, last, work);
    if (found != keep_scanning) return found;
  }
  at = last;
  return last;
}

uint32_t filter_plain(Filter& matcher, const uint8_t* bytes, uint32_t at, uint32_t last,
                      MatchWork& work) {
  return filter_by_memchr(matcher, bytes, at, last, work, 0);
}

#if TRESK_X86_VECTORS
// Tests the candidates of a vector step: bit b of `mask` stands for `at` + b.
uint32_t test_candidates(Filter& matcher, const uint8_t* bytes, uint32_t at, uint64_t mask,
                         uint32_t last, MatchWork& work) {
  for (; mask != 0; mask &= mask - 1) {
    const uint32_t offset = static_cast<uint32_t>(__builtin_ctzll(mask));
    const uint32_t found = test_candidate(matcher, bytes, at + offset, last, work);
    if (found != keep_scanning) return found;
  }
  return keep_scanning;
}

// The scans below call nothing, so that their vectors stay in registers:
// each returns the first step from `at` that holds a candidate, with its
// bits in `mask`, or the first step that would reach `last`.
__attribute__((target("sse2"))) uint32_t scan_sse2(Filter& matcher, const uint8_t* bytes,
                                                   uint32_t at, uint32_t last, uint64_t& mask) {
  const __m128i one = _mm_set1_epi8(static_cast<char>(matcher.pattern[matcher.first_at]));
  const __m128i other = _mm_set1_epi8(static_cast<char>(matcher.pattern[matcher.second_at]));
  const uint8_t* one_at = bytes + matcher.first_at;
  const uint8_t* other_at = bytes + matcher.second_at;
  for (; at + 16 <= last; at += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(one_at + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other_at + at));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, one), _mm_cmpeq_epi8(b, other));
    mask = static_cast<uint32_t>(_mm_movemask_epi8(both));
    if (mask != 0) return at;
  }
  return at;
}

// Steps of 64 start positions: two vectors of 32.
__attribute__((target("avx2"))) uint32_t scan_avx2(Filter& matcher, const uint8_t* bytes,
                                                   uint32_t at, uint32_t last, uint64_t& mask) {
  const __m256i one = _mm256_set1_epi8(static_cast<char>(matcher.pattern[matcher.first_at]));
  const __m256i other = _mm256_set1_epi8(static_cast<char>(matcher.pattern[matcher.second_at]));
  const uint8_t* one_at = bytes + matcher.first_at;
  const uint8_t* other_at = bytes + matcher.second_at;
  for (; at + 64 <= last; at += 64) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(one_at + at));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other_at + at));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(one_at + at + 32));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other_at + at + 32));
    const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(a0, one), _mm256_cmpeq_epi8(b0, other));
    const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(a1, one), _mm256_cmpeq_epi8(b1, other));
    if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high))) continue;
    mask = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
    return at;
  }
  return at;
}

// The start positions among 64 whose two filter bytes both stand: the
// second compare only where the first holds.
__attribute__((target("avx512bw"), always_inline)) inline __mmask64 both_stand(
    const uint8_t* one_at, const uint8_t* other_at, __m512i one, __m512i other) {
  const __mmask64 first = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(one_at), one);
  return _mm512_mask_cmpeq_epi8_mask(first, _mm512_loadu_si512(other_at), other);
}

// Steps of 64 start positions in one vector, two steps a round so that the
// loads of the second go on while the first is tested.
__attribute__((target("avx512bw"))) uint32_t scan_avx512(Filter& matcher, const uint8_t* bytes,
                                                         uint32_t at, uint32_t last,
                                                         uint64_t& mask) {
  const __m512i one = _mm512_set1_epi8(static_cast<char>(matcher.pattern[matcher.first_at]));
  const __m512i other = _mm512_set1_epi8(static_cast<char>(matcher.pattern[matcher.second_at]));
  const uint8_t* one_at = bytes + matcher.first_at;
  const uint8_t* other_at = bytes + matcher.second_at;
  for (; at + 128 <= last; at += 128) {
    const __mmask64 low = both_stand(one_at + at, other_at + at, one, other);
    const __mmask64 high = both_stand(one_at + at + 64, other_at + at + 64, one, other);
    if ((low | high) == 0) continue;
    mask = low != 0 ? low : high;
    return low != 0 ? at : at + 64;
  }
  for (; at + 64 <= last; at += 64) {
    mask = both_stand(one_at + at, other_at + at, one, other);
    if (mask != 0) return at;
  }
  return at;
}

uint32_t scan_steps(MatcherFilter filter, Filter& matcher, const uint8_t* bytes, uint32_t at,
                    uint32_t last, uint64_t& mask) {
  if (filter == MatcherFilter::avx512) return scan_avx512(matcher, bytes, at, last, mask);
  if (filter == MatcherFilter::avx2) return scan_avx2(matcher, bytes, at, last, mask);
  return scan_sse2(matcher, bytes, at, last, mask);
}

// The filter by vector steps of `width` start positions, the rest one by one.
uint32_t filter_vector(Filter& matcher, const uint8_t* bytes, uint32_t at, uint32_t last,
                       MatchWork& work, MatcherFilter filter) {
  const uint32_t width = filter == MatcherFilter::sse2 ? 16 : 64;
  for (;;) {
    uint64_t mask = 0;
    at = scan_steps(filter, matcher, bytes, at, last, mask);
    if (at + width > last) break;
    const uint32_t found = test_candidates(matcher, bytes, at, mask, last, work);
    if (found != keep_scanning) return found;
    at += width;
  }
  return filter != MatcherFilter::sse2
             ? filter_vector(matcher, bytes, at, last, work, MatcherFilter::sse2)
             : filter_plain(matcher, bytes, at, last, work);
}
#endif

MatcherFilter best_filter() {
#if TRESK_X86_VECTORS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return MatcherFilter::avx512;
  if (__builtin_cpu_supports("avx2")) return MatcherFilter::avx2;
  if (__builtin_cpu_supports("sse2")) return MatcherFilter::sse2;
#endif
  return MatcherFilter::plain;
}

uint32_t run_filter(Filter& matcher, const uint8_t* bytes, uint32_t first, uint32_t last,
                    MatchWork& work) {
#if TRESK_X86_VECTORS
  if (matcher.kind != MatcherFilter::plain) {
    // memchr is the faster scan while the first filter byte is seldom
    // there; once it stops often the vector steps take over, for the
    // rest of the search.
    uint32_t at = first;
    if (!*matcher.vector_first) {
      const uint32_t found = filter_by_memchr(matcher, bytes, at, last, work, 1);
      if (found != keep_scanning) return found;
      *matcher.vector_first = true;
    }
    return filter_vector(matcher, bytes, at, last, work, matcher.kind);
  }
#endif
  return filter_plain(matcher, bytes, first, last, work);
}

uint32_t match_by_filter(Matcher& prepared, const uint8_t* bytes, uint32_t first, uint32_t last) {
  Filter filter{prepared.pattern,
                prepared.length,
                prepared.first_at,
                prepared.second_at,
                prepared.filter,
                false,
                0,
                &prepared.vector_first};
  MatchWork work = match_work(first, prepared.length);
  for (;;) {
    const uint32_t found = run_filter(filter, bytes, first, last, work);
    if (found != go_again) return found;
    first = filter.restart;
  }
}

}  // namespace

void prepare_matcher(Matcher& matcher, const uint8_t* pattern, uint32_t length) {
  matcher.pattern = pattern;
  matcher.length = length;
  matcher.first_at = 0;
  matcher.second_at = 0;
  matcher.last_shift = 0;
  matcher.filter = best_filter();
  matcher.vector_first = false;
  if (length >= skip_from_length) {
    prepare_skips(matcher);
  } else if (length > 1) {
    choose_filter_positions(matcher);
  }
}

bool matcher_filter_available(MatcherFilter filter) {
  if (filter == MatcherFilter::plain) return true;
  return filter <= best_filter();  // each processor with a filter has those before it
}

uint32_t matcher_first(Matcher& matcher, const uint8_t* bytes, uint32_t first, uint32_t last) {
  if (first >= last) return last;
  if (matcher.length == 1) {
    const void* hit = memchr(bytes + first, matcher.pattern[0], last - first);
    return hit == nullptr ? last : static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - bytes);
  }
  if (matcher.length >= skip_from_length) return match_by_skips(matcher, bytes, first, last);
  return match_by_filter(matcher, bytes, first, last);
}

}  // namespace tresk

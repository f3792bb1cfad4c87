#include "ops/match.h"

#include "ops/match_parts.h"
#include "target.h"

namespace tresk {

namespace {

constexpr uint32_t none = 0xFFFFFFFFu;  // "before position 0" in the factorization

// Splits the pattern at a critical position: the start of the
// lexicographically greater of its two maximal suffixes (by both byte
// orders). Returns that position and sets `period` to the period of the
// right half.
uint32_t critical_factorization(const uint8_t* pattern, uint32_t length, uint32_t& period) {
  if (length < 3) {
    period = 1;
    return length - 1;
  }
  uint32_t suffix[2];
  uint32_t periods[2];
  for (int order = 0; order < 2; ++order) {
    uint32_t best = none;  // start of the maximal suffix so far, less one
    uint32_t j = 0;
    uint32_t k = 1;
    uint32_t p = 1;
    while (j + k < length) {
      const uint8_t a = pattern[j + k];
      const uint8_t b = pattern[best + k];
      const bool smaller = order == 0 ? a < b : b < a;
      if (smaller) {  // the suffix is smaller: the period is the whole prefix so far
        j += k;
        k = 1;
        p = j - best;
      } else if (a == b) {  // one more byte of the current period
        if (k != p) {
          ++k;
        } else {
          j += p;
          k = 1;
        }
      } else {  // the suffix is greater: start over from here
        best = j++;
        k = 1;
        p = 1;
      }
    }
    suffix[order] = best + 1;
    periods[order] = p;
  }
  if (suffix[1] < suffix[0]) {
    period = periods[0];
    return suffix[0];
  }
  period = periods[1];
  return suffix[1];
}

}  // namespace

// How often a byte tends to occur in files, from 1 (seldom) to 8 (most
// often): zeros and all-ones fill padding and sparse areas, text and small
// numbers come next, bytes with the high bit set are the rarest.
uint8_t commonness(uint8_t value) {
  if (value == 0x00) return 8;
  if (value == 0xFF) return 7;
  if (value == ' ' || value == '\n' || value == '\r' || value == '\t') return 6;
  if ((value >= 'a' && value <= 'z') || (value >= '0' && value <= '9')) return 5;
  if (value >= 'A' && value <= 'Z') return 4;
  if (value < 0x20) return 3;
  if (value < 0x80) return 2;
  return 1;
}

MatchWork match_work(uint32_t first, uint32_t length) {
  return MatchWork{first, 0, 2 * length + 64};
}

bool matches_at(const uint8_t* candidate, const uint8_t* pattern, uint32_t length,
                MatchWork& work) {
  const uint32_t lead = length < 8 ? length : 8;  // bytes compared one by one first
  uint32_t same = 0;
  while (same < lead && candidate[same] == pattern[same]) ++same;
  work.spent += same + 1;
  if (same < lead) return false;
  if (memcmp(candidate + lead, pattern + lead, length - lead) == 0) return true;
  work.spent += length;
  return false;
}

uint32_t match_rest_by_two_way(const uint8_t* bytes, uint32_t next, uint32_t last,
                               const uint8_t* pattern, uint32_t length) {
  if (next >= last) return last;
  const uint32_t found = match_two_way(bytes + next, last - next - 1 + length, pattern, length);
  return found > last - next - 1 ? last : next + found;
}

uint32_t match_first(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                     uint32_t length) {
  Matcher matcher;
  prepare_matcher(matcher, pattern, length);
  return matcher_first(matcher, bytes, first, last);
}

uint32_t match_two_way(const uint8_t* bytes, uint32_t size, const uint8_t* pattern,
                       uint32_t length) {
  if (size < length) return size;
  const uint32_t end = size - length;  // the last start position
  uint32_t period;
  const uint32_t split = critical_factorization(pattern, length, period);
  uint32_t j = 0;
  if (memcmp(pattern, pattern + period, split) == 0) {
    // The pattern is periodic: after a full match of the right half the
    // next period's worth of it is known and not compared again.
    uint32_t memory = 0;
    while (j <= end) {
      uint32_t i = split > memory ? split : memory;
      while (i < length && pattern[i] == bytes[i + j]) ++i;
      if (i < length) {
        j += i - split + 1;
        memory = 0;
        continue;
      }
      i = split - 1;
      while (memory < i + 1 && pattern[i] == bytes[i + j]) --i;
      if (i + 1 < memory + 1) return j;
      j += period;
      memory = length - period;
    }
  } else {
    // The halves differ: every mismatch allows the longest shift.
    const uint32_t shift = (split > length - split ? split : length - split) + 1;
    while (j <= end) {
      uint32_t i = split;
      while (i < length && pattern[i] == bytes[i + j]) ++i;
      if (i < length) {
        j += i - split + 1;
        continue;
      }
      i = split - 1;
      while (i != none && pattern[i] == bytes[i + j]) --i;
      if (i == none) return j;
      j += shift;
    }
  }
  return size;
}

}  // namespace tresk

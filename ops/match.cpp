#include "ops/match.h"

#include "host/bytes.h"

namespace tresk {

namespace {

constexpr uint32_t none = 0xFFFFFFFFu;  // "before position 0" in the factorization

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

// The position of the pattern byte that the scan looks for: the rarest, the
// last one of equally rare bytes. Only the first and the last 32 bytes are
// looked at, so that a long pattern costs no more per block than a short one.
uint32_t anchor_of(const uint8_t* pattern, uint32_t length) {
  uint32_t anchor = 0;
  uint8_t best = commonness(pattern[0]);
  for (uint32_t i = 1; i < length; ++i) {
    if (i == 32 && length > 64) i = length - 32;
    const uint8_t here = commonness(pattern[i]);
    if (here <= best) {
      anchor = i;
      best = here;
    }
  }
  return anchor;
}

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

// Patterns at least this long are searched by their skip table instead of
// the anchor scan: a look at one byte passes over up to `skip_reach` bytes.
constexpr uint32_t skip_from_length = 64;
constexpr uint32_t skip_reach = 256;

// Candidates by the byte under the pattern's last position (Horspool): the
// window moves on by the distance from that byte's last place among the
// pattern's last `skip_reach` bytes but one to the end, or by all of them
// when it has none there. Every skipped start position would put a
// different byte under one of those places, so none of them can match.
// Bytes compared count against the bytes passed, as in the anchor scan, and
// when they overtake them the rest goes by Two-Way.
uint32_t match_by_skips(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                        uint32_t length) {
  const uint32_t reach = length < skip_reach ? length : skip_reach;
  uint16_t skip[256];
  for (uint16_t& s : skip) s = static_cast<uint16_t>(reach);
  for (uint32_t k = length - reach; k + 1 < length; ++k)
    skip[pattern[k]] = static_cast<uint16_t>(length - 1 - k);
  const uint8_t tail = pattern[length - 1];
  uint32_t work = 0;
  const uint32_t slack = 2 * length + 64;
  uint32_t i = first;
  while (i < last) {
    const uint8_t under = bytes[i + length - 1];
    if (under == tail) {
      uint32_t same = 0;
      while (same < 8 && bytes[i + same] == pattern[same]) ++same;
      work += same + 1;
      if (same == 8) {
        if (memcmp(bytes + i + 8, pattern + 8, length - 8) == 0) return i;
        work += length;
      }
      if (work > i - first + slack) {
        ++i;
        if (i >= last) return last;
        const uint32_t found = match_two_way(bytes + i, last - i - 1 + length, pattern, length);
        return found > last - i - 1 ? last : i + found;
      }
    }
    i += skip[under];
  }
  return last;
}

}  // namespace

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

uint32_t match_first(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                     uint32_t length) {
  if (first >= last) return last;
  if (length == 1) {
    const void* hit = memchr(bytes + first, pattern[0], last - first);
    return hit == nullptr ? last : static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - bytes);
  }
  if (length >= skip_from_length) return match_by_skips(bytes, first, last, pattern, length);
  const uint32_t anchor = anchor_of(pattern, length);
  const uint8_t key = pattern[anchor];
  const uint32_t lead = length < 8 ? length : 8;  // bytes compared one by one first
  // Bytes compared at the hits so far, against what the scan may spend on them.
  uint32_t work = 0;
  const uint32_t slack = 2 * length + 64;
  uint32_t i = first;
  while (i < last) {
    const void* hit = memchr(bytes + i + anchor, key, last - i);
    if (hit == nullptr) return last;
    i = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - bytes) - anchor;
    const uint8_t* candidate = bytes + i;
    uint32_t same = 0;
    while (same < lead && candidate[same] == pattern[same]) ++same;
    work += same + 1;
    if (same == lead) {
      if (memcmp(candidate + lead, pattern + lead, length - lead) == 0) return i;
      work += length;
    }
    ++i;
    if (work > i - first + slack) {
      // Hits crowd: the rest goes by Two-Way, linear whatever the bytes.
      if (i >= last) return last;
      const uint32_t found = match_two_way(bytes + i, last - i - 1 + length, pattern, length);
      return found > last - i - 1 ? last : i + found;
    }
  }
  return last;
}

}  // namespace tresk

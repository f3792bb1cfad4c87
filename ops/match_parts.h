// The parts that every build's matcher shares: the byte-frequency table,
// the full comparison at a candidate with its count of work, and the move
// to Two-Way where candidates crowd.
#pragma once

#include "target.h"

namespace tresk {

// How often a byte tends to occur in files, from 1 (seldom) to 8 (most
// often).
uint8_t commonness(uint8_t value);

// Bytes compared at the candidates so far, against what the scan may spend
// on them: the bytes it has passed since `first` and a slack.
struct MatchWork {
  uint32_t first;
  uint32_t spent;
  uint32_t slack;
};

MatchWork match_work(uint32_t first, uint32_t length);

// Whether the pattern stands at `candidate`; adds the bytes compared.
bool matches_at(const uint8_t* candidate, const uint8_t* pattern, uint32_t length, MatchWork& work);

// Whether the comparisons have overtaken the scan by the time it stands at
// `next`.
inline bool crowded(const MatchWork& work, uint32_t next) {
  return work.spent > next - work.first + work.slack;
}

// The rest of the search from `next` on by Two-Way, linear whatever the
// bytes: the first offset in [next, last) at which the pattern stands, or
// `last`.
uint32_t match_rest_by_two_way(const uint8_t* bytes, uint32_t next, uint32_t last,
                               const uint8_t* pattern, uint32_t length);

}  // namespace tresk

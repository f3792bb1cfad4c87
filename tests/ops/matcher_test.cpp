// The matcher's candidate tests against a byte-by-byte comparison, with
// each filter the processor offers forced in turn: on data made to crowd
// candidates (a byte repeated, short periods, the pattern repeated with one
// byte changed), text and random bytes, with occurrences planted at the
// edges of the vector steps and of the stretch searched.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ops/match.h"

namespace tresk::testing {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t plain_first(const Bytes& bytes, uint32_t first, uint32_t last, const Bytes& pattern) {
  for (uint32_t i = first; i < last; ++i)
    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + i)) return i;
  return last;
}

std::vector<MatcherFilter> filters_here() {
  std::vector<MatcherFilter> filters;
  for (MatcherFilter f :
       {MatcherFilter::plain, MatcherFilter::sse2, MatcherFilter::avx2, MatcherFilter::avx512})
    if (matcher_filter_available(f)) filters.push_back(f);
  return filters;
}

std::string filter_name(MatcherFilter f) {
  static const char* const names[] = {"plain", "sse2", "avx2", "avx512"};
  return names[static_cast<int>(f)];
}

Bytes periodic(const std::string& unit, size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(unit[i % unit.size()]);
  return out;
}

Bytes text(size_t size) {
  const std::string words = "the quick brown fox jumps over the lazy dog\nand then some\r\n";
  return periodic(words + "Lorem ipsum dolor sit amet, 1234567890 ", size);
}

Bytes random_data(size_t size, uint32_t seed) {
  std::mt19937 engine(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(engine());
  return out;
}

// A pattern that the data nearly holds: its bytes from `at` with the last,
// the first or a middle byte changed, so that near misses stand everywhere.
Bytes near_miss(const Bytes& data, size_t at, size_t length, size_t changed) {
  Bytes pattern(data.begin() + static_cast<long>(at),
                data.begin() + static_cast<long>(at + length));
  pattern[changed] ^= 0x01;
  return pattern;
}

struct Gallery {
  Bytes data;
  Bytes pattern;
  std::string why;
};

// The adversarial inputs for one pattern length.
std::vector<Gallery> gallery(uint32_t length, size_t size) {
  std::vector<Gallery> out;
  Bytes ab8ac = periodic("ab", length);
  ab8ac[length - 1] = 'c';
  out.push_back({Bytes(size, 0), near_miss(Bytes(length, 0), 0, length, length - 1), "zeros"});
  out.push_back({Bytes(size, 'x'), near_miss(Bytes(length, 'x'), 0, length, 0), "one byte"});
  out.push_back({periodic("ab", size), ab8ac, "ab... against ab..ac"});
  out.push_back({periodic("ac", size), ab8ac, "ac... against ab..ac"});
  out.push_back({periodic("abc", size), near_miss(periodic("abc", length), 0, length, length / 2),
                 "abc... with its middle byte changed"});
  const Bytes unit = random_data(length, length);
  Bytes repeated;
  while (repeated.size() < size) repeated.insert(repeated.end(), unit.begin(), unit.end());
  repeated.resize(size);
  Bytes changed = unit;
  changed[length / 3] ^= 0x80;
  out.push_back({repeated, changed, "the pattern repeated, one byte changed"});
  const Bytes words = text(size);
  out.push_back({words, near_miss(words, 7, length, length - 1), "text"});
  const Bytes noise = random_data(size, 99);
  out.push_back({noise, near_miss(noise, size / 2, length, 0), "random"});
  return out;
}

constexpr uint32_t lengths[] = {2,  3,  4,  7,  8,  9,  15,  16,   17,  18,
                                31, 32, 33, 63, 64, 65, 300, 4096, 8192};

uint32_t first_with(MatcherFilter filter, const Bytes& bytes, uint32_t first, uint32_t last,
                    const Bytes& pattern) {
  Matcher matcher;
  prepare_matcher(matcher, pattern.data(), static_cast<uint32_t>(pattern.size()));
  matcher.filter = filter;
  return matcher_first(matcher, bytes.data(), first, last);
}

// The pattern planted at offsets around the vector widths and the ends of
// the stretch; the stretch's limits cut through the gallery's data.
TEST(MatcherTest, EveryFilterFindsWhatTheByteByByteComparisonFinds) {
  for (MatcherFilter filter : filters_here()) {
    for (uint32_t length : lengths) {
      const size_t size = length * 3 + 700;
      for (const Gallery& g : gallery(length, size)) {
        const uint32_t end = static_cast<uint32_t>(size - length + 1);  // last start + 1
        SCOPED_TRACE(filter_name(filter) + ", L " + std::to_string(length) + ", " + g.why);
        for (uint32_t first : {0u, 1u, 15u, 31u}) {
          for (uint32_t last : {end, end - 1, first + 16, first + 17, first + 32, first + 33}) {
            if (last > end) continue;
            ASSERT_EQ(first_with(filter, g.data, first, last, g.pattern),
                      plain_first(g.data, first, last, g.pattern))
                << "no plant, [" << first << ", " << last << ")";
            // Just inside the stretch, around the vector steps, and just
            // outside it on both sides (which must not count).
            std::vector<uint32_t> plants = {last, last + 1};
            if (first > 0) plants.push_back(first - 1);
            for (uint32_t back : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 200u})
              if (back <= last - first) plants.push_back(last - back);
            for (uint32_t at : plants) {
              if (at + length > size) continue;
              Bytes planted = g.data;
              std::copy(g.pattern.begin(), g.pattern.end(), planted.begin() + at);
              ASSERT_EQ(first_with(filter, planted, first, last, g.pattern),
                        plain_first(planted, first, last, g.pattern))
                  << "planted at " << at << ", [" << first << ", " << last << ")";
            }
          }
        }
      }
    }
  }
}

// Data that keeps candidates coming, each costing a long comparison,
// until the rest goes by Two-Way: the occurrence planted at every offset of
// a stretch around the handover is found where it stands.
TEST(MatcherTest, CrowdedCandidatesHandOverWithoutLosingAPosition) {
  struct Case {
    uint32_t length;
    uint32_t changed;  // where the repeated copies differ: none of the filter's bytes
    const char* why;
  };
  const Case cases[] = {
      {16, 14, "filter: every copy fails near its end"},
      {40, 38, "filter: a longer pattern"},
      {6, 4, "filter: a short pattern"},
      {64, 32, "skip table: every copy fails in its middle"},
      {300, 150, "skip table: a longer pattern"},
  };
  for (MatcherFilter filter : filters_here()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(filter_name(filter) + ", " + c.why);
      Bytes pattern = periodic("xxxxxxxy", c.length);
      pattern[0] = 'q';
      Bytes copy = pattern;
      copy[c.changed] ^= 0x01;
      Bytes data;
      while (data.size() < 40u * c.length + 2000) data.insert(data.end(), copy.begin(), copy.end());
      const uint32_t last = static_cast<uint32_t>(data.size() - c.length + 1);
      for (uint32_t at = 0; at < 30u * c.length; at += 1 + at / (4 * c.length)) {
        Bytes planted = data;
        std::copy(pattern.begin(), pattern.end(), planted.begin() + at);
        ASSERT_EQ(first_with(filter, planted, 0, last, pattern),
                  plain_first(planted, 0, last, pattern))
            << "planted at " << at;
      }
    }
  }
}

// Copies of the pattern that fail at their last byte but one cost so much
// that, at the candidate right in front of an occurrence, the filter
// changes its second byte. That candidate fails at its third byte, and the
// occurrence that starts one byte behind it is found all the same.
TEST(MatcherTest, ChangingTheSecondFilterByteKeepsTheNextStart) {
  const Bytes pattern = {0x41, 0x41, 0x5a, 0x5a, 0x5a, 0x90, 0x90,
                         0x41, 0x41, 0x41, 0x90, 0x90, 0x41, 0x41};
  Bytes copy = pattern;
  copy[12] ^= 0x01;
  Bytes data(1, '.');
  for (int k = 0; k < 7; ++k) data.insert(data.end(), copy.begin(), copy.end());
  data.insert(data.end(), pattern.begin(), pattern.begin() + 5);  // a candidate that fails at 5
  data.push_back(0x41);  // the start of the candidate in front of the occurrence
  const uint32_t at = static_cast<uint32_t>(data.size());
  data.insert(data.end(), pattern.begin(), pattern.end());
  data.resize(197, '.');
  const uint32_t last = static_cast<uint32_t>(data.size() - pattern.size() + 1);
  for (MatcherFilter filter : filters_here()) {
    SCOPED_TRACE(filter_name(filter));
    EXPECT_EQ(first_with(filter, data, 0, last, pattern), at);
  }
}

// A long pattern moves on by whole skips over byte pairs it does not hold:
// the longest move passes all the pairs its table holds (its last 256
// bytes, or up to the pattern's first byte under the window's last), and
// an occurrence there, or one byte either side, is found where it stands.
TEST(MatcherTest, TheLongestSkipLandsRightOnTheOccurrence) {
  for (uint32_t length : {64u, 100u, 1000u, 8192u}) {
    Bytes pattern;
    for (uint32_t k = 0; pattern.size() < length; ++k)
      pattern.push_back(static_cast<uint8_t>(2 + k % 250));  // no pair of zeros
    for (uint32_t at : {length - 2, length - 1, length, 255u, 256u, 257u, 511u, 512u, 513u}) {
      SCOPED_TRACE("L " + std::to_string(length) + ", at " + std::to_string(at));
      Bytes bytes(at + 2 * length + 100, 0x00);
      std::copy(pattern.begin(), pattern.end(), bytes.begin() + at);
      const uint32_t last = static_cast<uint32_t>(bytes.size() - length + 1);
      EXPECT_EQ(first_with(MatcherFilter::plain, bytes, 0, last, pattern), at);
    }
  }
}

// A matcher prepared once serves every block of a search: the same answers
// window after window, the table untouched by the searching.
TEST(MatcherTest, APreparedMatcherServesWindowAfterWindow) {
  for (uint32_t length : {4u, 18u, 64u, 4096u}) {
    Bytes data = random_data(200000, length);
    const Bytes pattern = near_miss(data, 1000, length, length - 1);
    for (uint32_t at : {30000u, 90000u, 150000u})
      std::copy(pattern.begin(), pattern.end(), data.begin() + at);
    Matcher matcher;
    prepare_matcher(matcher, pattern.data(), length);
    SCOPED_TRACE("L " + std::to_string(length));
    for (uint32_t window = 0; window + 32768 <= data.size() - length; window += 32768 - length) {
      const uint32_t last = 32768 - length;
      EXPECT_EQ(matcher_first(matcher, data.data() + window, 0, last),
                plain_first(Bytes(data.begin() + window, data.end()), 0, last, pattern))
          << "window at " << window;
    }
  }
}

TEST(MatcherTest, RandomPatternsAndDataAgreeWithTheByteByByteComparison) {
  std::mt19937 twister(11);
  auto engine = [&twister] { return static_cast<uint32_t>(twister()); };
  const uint8_t symbols[] = {'a', 'b', 'c', 0x00};
  for (int trial = 0; trial < 6000; ++trial) {
    const uint32_t alphabet =
        std::vector<uint32_t>{1, 2, 3, 4, 256}[static_cast<size_t>(trial % 5)];
    const uint32_t length = 1 + engine() % (trial % 7 == 0 ? 200 : 40);
    const uint32_t size = length + engine() % 1500;
    Bytes data(size);
    for (uint8_t& b : data)
      b = alphabet == 256 ? static_cast<uint8_t>(engine()) : symbols[engine() % alphabet];
    const uint32_t at = engine() % (size - length + 1);
    Bytes pattern(data.begin() + at, data.begin() + at + length);
    if (engine() % 2 == 0) pattern[engine() % length] ^= 1;
    const uint32_t last = 1 + engine() % (size - length + 1);
    const uint32_t first = engine() % (last + 1);
    for (MatcherFilter filter : filters_here()) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", " + filter_name(filter));
      ASSERT_EQ(first_with(filter, data, first, last, pattern),
                plain_first(data, first, last, pattern));
    }
  }
}

}  // namespace
}  // namespace tresk::testing

// The fast paths against the plain algorithms, side by side on many random
// inputs: the matcher against a byte-by-byte comparison at every offset, the
// searches of From, UpTo and SkipDup against a model of their reach, and
// Copy through the host's own file-to-file copy (whole, in odd steps, refused
// midway, with the medium filling up) against the same Copy through the
// buffer alone. Results must be identical: positions, bytes, console, the
// size of the last transfer and the buffer wherever a later operation reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "ops/match.h"
#include "ops/search.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Reproducible draws of 32-bit numbers.
struct Random {
  explicit Random(uint32_t seed) : engine(seed) {}
  uint32_t operator()() { return static_cast<uint32_t>(engine()); }
  std::mt19937 engine;
};

uint32_t plain_first(const Bytes& bytes, uint32_t first, uint32_t last, const Bytes& pattern) {
  for (uint32_t i = first; i < last; ++i)
    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + i)) return i;
  return last;
}

// Bytes drawn from the first `alphabet` values of `symbols`: few symbols
// make candidates crowd, 256 make ordinary data.
Bytes random_bytes(Random& random, size_t count, int alphabet) {
  static const uint8_t symbols[] = {0x00, 0x01, 0xFF, 0x61};
  Bytes bytes(count);
  for (uint8_t& b : bytes) {
    const uint32_t r = random();
    b = alphabet >= 256 ? static_cast<uint8_t>(r) : symbols[r % static_cast<uint32_t>(alphabet)];
  }
  return bytes;
}

TEST(MatcherDifferentialTest, FindsTheSameFirstOccurrenceAsTheByteByByteComparison) {
  Random random(7);
  for (int trial = 0; trial < 20000; ++trial) {
    const int alphabet = std::vector<int>{1, 2, 2, 3, 4, 256}[trial % 6];
    // Mostly short patterns, some as long as From's, a few as long as a
    // SkipDup block.
    const uint32_t longest = trial % 50 == 7 ? 9000 : trial % 10 == 0 ? 300 : 24;
    const uint32_t length = 1 + random() % longest;
    const uint32_t size = length + random() % (longest > 300 ? 20000 : 2000);
    Bytes bytes = random_bytes(random, size, alphabet);
    Bytes pattern;
    if (random() % 3 == 0) {
      pattern = random_bytes(random, length, alphabet);
    } else {  // a slice of the bytes, maybe with its last byte changed: near misses
      const uint32_t at = random() % (size - length + 1);
      pattern.assign(bytes.begin() + at, bytes.begin() + at + length);
      if (random() % 2 == 0) pattern.back() ^= 1;
    }
    const uint32_t last = 1 + random() % (size - length + 1);
    const uint32_t first = random() % (last + 1);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", L " + std::to_string(length) + ", [" +
                 std::to_string(first) + ", " + std::to_string(last) + ")");
    const uint32_t expected = plain_first(bytes, first, last, pattern);
    ASSERT_EQ(match_first(bytes.data(), first, last, pattern.data(), length), expected);
    const uint32_t whole = plain_first(bytes, 0, size - length + 1, pattern);
    ASSERT_EQ(match_two_way(bytes.data(), size, pattern.data(), length),
              whole == size - length + 1 ? size : whole);
  }
}

TEST(MatcherDifferentialTest, CrowdedCandidatesStillGiveTheFirstOccurrence) {
  struct Case {
    Bytes bytes;
    Bytes pattern;
    const char* why;
  };
  auto repeat = [](Bytes unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
  };
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Bytes zeros_then_one = join(Bytes(15, 0), {1});
  const std::vector<Case> cases = {
      {join(Bytes(30000, 0), zeros_then_one), zeros_then_one, "zeros, the pattern at the end"},
      {Bytes(30000, 0), zeros_then_one, "zeros, no occurrence"},
      {join(Bytes(30000, 1), join(Bytes(15, 1), {0})), join(Bytes(15, 1), {0}),
       "the anchor byte everywhere"},
      {join(repeat({0, 1}, 15000), {0, 1, 1}), join(repeat({0, 1}, 20), {1}),
       "periodic pattern, the mismatch at its end"},
      {join(repeat({1, 0}, 15000), join(repeat({1, 0}, 8), {1})), join(Bytes{0}, repeat({1, 0}, 8)),
       "periodic data, the pattern starts out of phase"},
      {join(repeat({0, 0, 1}, 10000), {0, 0, 0, 1}), {0, 0, 0, 1}, "near misses every third byte"},
      {Bytes(20000, 0), Bytes(4000, 0), "a long pattern found at once"},
      {join(Bytes(20000, 0xFF), join(Bytes(8191, 0xFF), {0x61})), join(Bytes(8191, 0xFF), {0x61}),
       "the longest block SkipDup takes, crowded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t length = static_cast<uint32_t>(c.pattern.size());
    const uint32_t last = static_cast<uint32_t>(c.bytes.size() - length + 1);
    for (uint32_t first : {0u, 1u, 2u, last / 2, last - 1}) {
      ASSERT_EQ(match_first(c.bytes.data(), first, last, c.pattern.data(), length),
                plain_first(c.bytes, first, last, c.pattern));
    }
  }
}

// A long pattern moves on by whole skips over bytes it does not hold: the
// occurrence stands exactly one full skip behind the first window, whose
// last byte is none of the bytes that the skips look at.
TEST(MatcherDifferentialTest, AFullSkipLandsRightOnTheOccurrence) {
  for (uint32_t length : {64u, 100u, 256u, 1000u, 8192u}) {
    const uint32_t reach = std::min(length, 256u);
    Bytes pattern(length - reach, 0x01);  // bytes that the skips do not look at
    for (uint32_t k = 0; pattern.size() < length; ++k)
      pattern.push_back(static_cast<uint8_t>(2 + k % 250));
    for (uint32_t first : {0u, 5u}) {
      SCOPED_TRACE("L " + std::to_string(length) + ", first " + std::to_string(first));
      Bytes bytes(first + reach + length + 3000, 0x00);
      std::copy(pattern.begin(), pattern.end(), bytes.begin() + first + reach);
      const uint32_t last = static_cast<uint32_t>(bytes.size() - length + 1);
      EXPECT_EQ(match_first(bytes.data(), first, last, pattern.data(), length), first + reach);
    }
  }
}

// How the host copies between files: refused always, in odd steps, refused
// after some calls, and with the output "out.bin" filling up the medium (as
// a disk does: writing over bytes already there needs no room).
struct CopyMode {
  bool host_copy = true;           // false: refused always, the plain loop runs
  file_size step = 0;              // most bytes per host copy; 0 for no cap
  int copies_allowed = -1;         // host copies before it refuses; -1 always
  file_size room = ~file_size(0);  // the size that out.bin may grow to
};

class CopyDifferentialTest : public RunFixture {
 protected:
  struct Outcome {
    std::string console;
    std::string out;
    std::map<std::string, file_pos> closed_at;
    file_size last_transfer_size;
    std::string front;   // the buffer's bytes that a later operation can read
    std::string buffer;  // all of it
  };

  Outcome run_with(const std::string& script, const CopyMode& settings,
                   const std::string& out_before = "") {
    TestHost& host = recording_run();
    host.host_copies = settings.host_copy;
    host.copy_step = settings.step;
    if (settings.copies_allowed >= 0)
      host.arm(HostCall::copy, settings.copies_allowed + 1, Fault::fail, true);
    if (settings.room != ~file_size(0))
      host.limit_writes("out.bin", static_cast<file_pos>(settings.room), Fault::short_move, true);
    put_file("out.bin", out_before);
    run_here(script);
    Outcome outcome{
        console(), file_bytes("out.bin"), host.closed_at(), run_->state.last_transfer_size, {}, {}};
    // SkipDup reads the first last_transfer_size bytes up to its limit; a
    // Copy that ended normally leaves its last block at the front.
    const file_size last = outcome.last_transfer_size;
    size_t front = 0;
    if (last <= 8192)
      front = static_cast<size_t>(last);
    else if (outcome.console.find("Error writing") == std::string::npos)
      front = (last - 1) % 32768 + 1;
    else  // the part written of the block whose write fell short
      front = static_cast<size_t>(last % 32768);
    outcome.front.assign(reinterpret_cast<const char*>(run_->transfer.bytes), front);
    outcome.buffer.assign(reinterpret_cast<const char*>(run_->transfer.bytes), 32768);
    return outcome;
  }
};

TEST_F(CopyDifferentialTest, HostCopyLeavesWhatThePlainLoopLeaves) {
  std::vector<CopyMode> modes(7);
  modes[1].step = 12345;  // odd steps
  modes[2].step = 40000;  // refused after one step
  modes[2].copies_allowed = 1;
  modes[3].room = 50001;  // the medium fills up behind the first block
  modes[4].room = 70000;
  modes[4].step = 4097;
  modes[5].room = 20000;        // full within the first block
  modes[6].copies_allowed = 0;  // refused from the first copy on
  const std::string data = sample_bytes(230001, 5);
  // UpTo searches first and lets the host move what it passed over: to an
  // occurrence in the third block, one right behind the first block, one
  // that never occurs.
  const std::string up_to_far = ":UpTo " + hex_of(data.substr(150000, 4));
  const std::string up_to_near = ":UpTo " + hex_of(data.substr(32770, 16));
  const std::string up_to_none = ":UpTo " + std::string(40, 'e');
  put_file("b.bin", data.substr(1000, 100000));
  for (size_t size : {0, 1000, 32768, 32769, 100000, 230001}) {
    put_file("in.bin", data.substr(0, size));
    for (const char* start : {"0", "1", "32768", "5000"}) {
      for (const std::string& statement :
           {std::string(":Copy"), std::string(":Copy 0"), std::string(":Copy 32767"),
            std::string(":Copy 32768"), std::string(":Copy 32769"), std::string(":Copy 65536"),
            std::string(":Copy 100000"), std::string(":Copy 1M"), std::string(":CopyB"),
            std::string(":CopyB 70000"), std::string(":UpTo"), up_to_far, up_to_near, up_to_none}) {
        const std::string script = std::string(":Read in.bin :ReadB b.bin :RPos ") + start +
                                   " :RPosB " + start + "\n:Write out.bin\n" + statement +
                                   "\n:SkipDup\n";
        SCOPED_TRACE(script + "size " + std::to_string(size));
        for (size_t m = 0; m < modes.size(); ++m) {
          SCOPED_TRACE("mode " + std::to_string(m));
          CopyMode plain = modes[m];
          plain.host_copy = false;
          const Outcome expected = run_with(script, plain);
          const Outcome fast = run_with(script, modes[m]);
          ASSERT_EQ(fast.console, expected.console);
          ASSERT_EQ(fast.out, expected.out);
          ASSERT_EQ(fast.closed_at, expected.closed_at);
          ASSERT_EQ(fast.last_transfer_size, expected.last_transfer_size);
          ASSERT_TRUE(fast.front == expected.front) << "the buffer's front differs";
          if (statement.rfind(":UpTo ", 0) == 0) {  // with a pattern: the whole search window
            ASSERT_TRUE(fast.buffer == expected.buffer) << "the buffer differs";
          }
        }
      }
    }
  }
}

// One file as input and output, with the output behind the input, on it,
// or behind the occurrence: the plain loop may read bytes that it has
// written itself, so nothing may be read ahead of the writes. (An output
// ahead of the input but before the occurrence would have the plain loop
// chase its own writes; `room` stops such a run.)
TEST_F(CopyDifferentialTest, UpToWithinOneFileReadsNothingAheadOfItsWrites) {
  const std::string data = sample_bytes(230001, 7);
  const std::string up_to = ":UpTo " + hex_of(data.substr(150000, 8));
  for (const char* output_at : {"20", "100000", "150008", "150100", "170000", "200000"}) {
    const std::string script = std::string(":Read out.bin :RPos 100000 :Write out.bin :WPos ") +
                               output_at + "\n" + up_to + "\n";
    SCOPED_TRACE(script);
    CopyMode plain;
    plain.host_copy = false;
    plain.room = 400000;
    CopyMode fast_mode;
    fast_mode.room = plain.room;
    const Outcome expected = run_with(script, plain, data);
    const Outcome fast = run_with(script, fast_mode, data);
    ASSERT_EQ(fast.console, expected.console);
    ASSERT_TRUE(fast.out == expected.out) << "the file differs";
    ASSERT_EQ(fast.closed_at, expected.closed_at);
    ASSERT_TRUE(fast.buffer == expected.buffer) << "the buffer differs";
  }
}

// From, UpTo and SkipDup on random bytes, with the occurrences placed all
// over the blocks, against what their reach says: the first occurrence at or
// behind the start (UpTo: one byte behind it) that fits in the input.
class SearchDifferentialTest : public RunFixture {
 protected:
  static size_t first_at(const std::string& data, const std::string& pattern, size_t from,
                         size_t below) {
    for (size_t o = from; o + pattern.size() <= data.size() && o < below; ++o)
      if (data.compare(o, pattern.size(), pattern) == 0) return o;
    return std::string::npos;
  }

  static std::string random_text(Random& random, size_t count, int alphabet) {
    Bytes bytes = random_bytes(random, count, alphabet);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(SearchDifferentialTest, FromAndUpToStopWhereTheFirstOccurrenceStands) {
  Random random(3);
  for (int trial = 0; trial < 120; ++trial) {
    const int alphabet = std::vector<int>{2, 3, 256}[trial % 3];
    const size_t length = std::vector<size_t>{1, 2, 4, 16, 100}[trial % 5];
    std::string data = random_text(random, 1000 + random() % 70000, alphabet);
    std::string pattern = random_text(random, length, alphabet);
    if (alphabet == 256 || trial % 2 == 0) {  // plant it near a block end
      const size_t at =
          std::min(data.size() - length,
                   static_cast<size_t>(32768 - length - 3 + random() % 8 + (random() % 2) * 32768));
      data.replace(at, length, pattern);
    }
    const size_t start = random() % std::min<size_t>(3000, data.size());
    put_file("in.bin", data);
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::string tail = data.substr(start);
    run(":Read in.bin :RPos " + std::to_string(start) + " :From " + hex_of(pattern) +
        "\n:Create rest.bin :Copy\n");
    const size_t found = first_at(tail, pattern, 0, std::string::npos);
    ASSERT_EQ(file_bytes("rest.bin"), found == std::string::npos ? "" : tail.substr(found));

    run(":Read in.bin :RPos " + std::to_string(start) + " :Create piece.bin :UpTo " +
        hex_of(pattern) + "\n:Create rest.bin :Copy\n");
    const size_t stop = first_at(tail, pattern, 1, std::string::npos);
    const size_t copied = stop == std::string::npos ? tail.size() : stop;
    ASSERT_EQ(file_bytes("piece.bin"), tail.substr(0, copied));
    ASSERT_EQ(file_bytes("rest.bin"), tail.substr(copied));
  }
}

TEST_F(SearchDifferentialTest, SkipDupSkipsToTheFirstDuplicateWithinItsDistance) {
  Random random(5);
  for (int trial = 0; trial < 120; ++trial) {
    const int alphabet = std::vector<int>{2, 3, 256}[trial % 3];
    const size_t length = std::vector<size_t>{1, 3, 16, 700, 8192}[trial % 5];
    std::string data = random_text(random, 2 * length + 1000 + random() % 60000, alphabet);
    if (trial % 2 == 0) {  // a duplicate of the block somewhere behind it
      const size_t at = length + random() % (data.size() - 2 * length);
      data.replace(at, length, data.substr(0, length));
    }
    const size_t distance = trial % 4 == 0 ? 1 + random() % 40000 : 0;
    put_file("in.bin", data);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", L " + std::to_string(length));
    run(":Read in.bin :Create o.bin :Copy " + std::to_string(length) + "\n:SkipDup " +
        (distance == 0 ? std::string() : std::to_string(distance)) + "\n:Create rest.bin :Copy\n");
    const std::string tail = data.substr(length);
    const size_t found =
        first_at(tail, data.substr(0, length), 0, distance == 0 ? std::string::npos : distance);
    const size_t skipped = found == std::string::npos ? 0 : found + length;
    ASSERT_EQ(file_bytes("rest.bin"), tail.substr(skipped));
    ASSERT_EQ(body().find("skipping " + std::to_string(skipped) + "\n") != std::string::npos,
              skipped != 0);
  }
}

}  // namespace
}  // namespace tresk::testing

// The search that takes a regular file a span of blocks at a time, against the same
// search reading every block into the buffer: From, UpTo and SkipDup on
// random and adversarial data, with occurrences on block and window
// boundaries, with distances, a medium that fills up, and files that grow or
// shrink while the search goes through them. Everything a later statement or a
// user can see must be equal: console, files, where each file was left, the
// size of the last transfer and the whole TransferBuffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

constexpr size_t kib = 1024;

// How the run's host is set up besides its spans.
struct HostSetup {
  bool host_copies = true;
  file_pos room = -1;       // out.bin takes at most this many bytes; -1: no bound
  std::string shrink_file;  // cut short (or grown) at the first span
  file_size shrink_to = 0;
};

class SpanSearchTest : public RunFixture {
 protected:
  struct Outcome {
    std::string console;
    std::map<std::string, std::string> files;
    std::map<std::string, file_pos> closed_at;
    file_size last_transfer_size;
    std::string buffer;
    int spans;
  };

  Outcome run_with(const std::string& script, bool spans, const HostSetup& setup) {
    TestHost& host = recording_run();
    host.host_spans = spans;
    host.host_copies = setup.host_copies;
    if (setup.room >= 0) host.limit_writes("out.bin", setup.room, Fault::short_move, true);
    if (spans) {
      host.shrink_file = setup.shrink_file;
      host.shrink_to = setup.shrink_to;
    }
    run_here(script);
    Outcome outcome{console(), {},        host.closed_at(), run_->state.last_transfer_size,
                    {},        host.spans};
    for (const char* name : {"in.bin", "out.bin", "o.bin"})
      if (file_exists(name)) outcome.files[name] = file_bytes(name);
    outcome.buffer.assign(reinterpret_cast<const char*>(run_->transfer.bytes),
                          transfer_buffer_size);
    return outcome;
  }

  // Runs the script reading every block, then by spans, on the same
  // input; returns the spans that the second run took.
  int expect_same(const std::string& script, const std::string& input,
                  const HostSetup& setup = {}) {
    put_file("in.bin", input);
    const Outcome plain = run_with(script, false, setup);
    put_file("in.bin", input);
    const Outcome spanned = run_with(script, true, setup);
    EXPECT_EQ(spanned.console, plain.console);
    EXPECT_TRUE(spanned.files == plain.files) << "the output differs";
    EXPECT_EQ(spanned.closed_at, plain.closed_at) << "files were left at other places";
    EXPECT_EQ(spanned.last_transfer_size, plain.last_transfer_size);
    EXPECT_TRUE(spanned.buffer == plain.buffer) << "the TransferBuffer differs";
    return spanned.spans;
  }

  std::mt19937 random{11};
  uint32_t draw(uint32_t below) { return static_cast<uint32_t>(random() % below); }

  // Data of one kind with no occurrence of the pattern's first byte (random
  // data) or made of the pattern's own neighbours (adversarial data).
  std::string data_of(int kind, size_t size, const std::string& pattern) {
    std::string data(size, '\0');
    const char first = pattern[0];
    for (size_t i = 0; i < size; ++i) {
      switch (kind) {
        case 0: {  // random bytes
          char c = static_cast<char>(random());
          data[i] = c == first ? static_cast<char>(c ^ 0x40) : c;
          break;
        }
        case 1:  // zeros, or one byte repeated
          data[i] = static_cast<char>(pattern.back() ^ 1);
          break;
        case 2:  // a period of two bytes
          data[i] = i % 2 == 0 ? 'a' : 'c';
          break;
        default:  // the pattern over and over with its last byte changed
          data[i] = pattern[i % pattern.size()];
          if (i % pattern.size() == pattern.size() - 1) data[i] = static_cast<char>(data[i] ^ 1);
          break;
      }
    }
    return data;
  }

  std::string pattern_of(int kind, size_t length) {
    std::string pattern(length, '\0');
    for (char& c : pattern) c = static_cast<char>(random());
    if (kind == 1) pattern = std::string(length - 1, '\0') + '\x01';
    if (kind == 2 && length >= 2) {
      for (size_t i = 0; i < length; ++i) pattern[i] = i % 2 == 0 ? 'a' : 'b';
      pattern[length - 2] = 'a';
      pattern[length - 1] = 'c';
    }
    return pattern;
  }

  // A place near a block boundary of the search: block j of a search whose
  // carry starts at `origin`, with `block` fresh bytes a block.
  size_t near_boundary(size_t origin, size_t block, size_t length) {
    static const size_t blocks[] = {1, 2, 3, 127, 128, 129, 130, 256, 257};
    const size_t j = blocks[draw(9)];
    const long long deltas[] = {0,
                                1,
                                -1,
                                -static_cast<long long>(length),
                                -static_cast<long long>(length) + 1,
                                static_cast<long long>(block) / 2};
    return static_cast<size_t>(static_cast<long long>(origin + j * block) + deltas[draw(6)]);
  }
};

TEST_F(SpanSearchTest, FromAndUpToLeaveWhatTheReadLoopLeaves) {
  int spans = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int kind = trial % 4;
    const size_t length = std::vector<size_t>{1, 2, 4, 16, 1000}[trial % 5];
    if (kind == 2 && length < 2) continue;
    const std::string pattern = pattern_of(kind, length);
    const size_t size = 40 * kib + draw(9 * 1024) * kib;
    std::string data = data_of(kind, size, pattern);
    const size_t start = draw(5000);
    const size_t block = transfer_buffer_size - length;
    if (trial % 6 != 5) {  // one trial in six has no occurrence
      const size_t at = near_boundary(start, block, length);
      if (at + length <= size && at > start) data.replace(at, length, pattern);
    }
    const std::string head = ":Read in.bin :RPos " + std::to_string(start) + "\n";
    const std::string hex = hex_of(pattern);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", L " + std::to_string(length) + ", size " +
                 std::to_string(size));
    spans += expect_same(head + ":From " + hex + "\n", data);
    for (bool copies : {true, false}) {
      HostSetup setup;
      setup.host_copies = copies;
      SCOPED_TRACE(copies ? "the host copying" : "the buffer writing");
      spans += expect_same(head + ":Create out.bin :UpTo " + hex + "\n", data, setup);
      setup.room = static_cast<file_pos>(draw(static_cast<uint32_t>(size)));
      SCOPED_TRACE("out.bin full at " + std::to_string(setup.room));
      spans += expect_same(head + ":Create out.bin :UpTo " + hex + "\n", data, setup);
    }
    spans += expect_same(head + ":Write /dev/null :UpTo " + hex + "\n", data);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(spans, 100) << "the searches hardly went by spans";
}

TEST_F(SpanSearchTest, SkipDupLeavesWhatTheReadLoopLeaves) {
  int spans = 0;
  for (int trial = 0; trial < 48; ++trial) {
    const size_t length = std::vector<size_t>{1, 3, 16, 700, 4096, 8192}[trial % 6];
    const size_t size = 3 * length + 40 * kib + draw(9 * 1024) * kib;
    const size_t start = draw(3000);
    std::string copied = pattern_of(0, length);  // the block that SkipDup looks for
    copied[0] = '\x5a';
    std::string data = data_of(trial % 2 == 0 ? 0 : 3, size, copied);
    data.replace(start, length, copied);
    const size_t block = transfer_buffer_size - 2 * length;
    const size_t origin = start + length;  // the carry begins behind the block
    if (trial % 4 != 3) {
      const size_t at = near_boundary(origin, block, length);
      if (at + length <= size && at > origin) data.replace(at, length, data.substr(start, length));
    }
    const uint32_t distance = trial % 3 == 0 ? draw(static_cast<uint32_t>(size)) : 0;
    const std::string script = ":Read in.bin :RPos " + std::to_string(start) +
                               " :Create o.bin :Copy " + std::to_string(length) + "\n:SkipDup " +
                               (distance == 0 ? std::string() : std::to_string(distance)) + "\n";
    SCOPED_TRACE(script + "size " + std::to_string(size));
    spans += expect_same(script, data);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(spans, 20) << "the searches hardly went by spans";
}

// UpTo into its own input ahead of where it reads: the loop reads the bytes
// it has written itself, so nothing may be read ahead of the writes.
TEST_F(SpanSearchTest, UpToIntoItsOwnInputReadsWhatItWroteItself) {
  std::string data = sample_bytes(600000, 9);
  const std::string pattern = data.substr(500000, 8);
  for (const char* output_at : {"40000", "0"}) {
    const std::string script = std::string(":Read in.bin :Write in.bin :WPos ") + output_at +
                               " :UpTo " + hex_of(pattern) + "\n";
    SCOPED_TRACE(script);
    expect_same(script, data);
  }
}

// A distance that ends right behind a whole block: the loop stops there
// and leaves the carry's start positions untested, so a copy of the block
// right at the distance's end is not found.
TEST_F(SpanSearchTest, ADistanceThatEndsOnABlockBoundaryLeavesTheCarryUntested) {
  for (size_t length : {1, 16}) {
    const size_t block = transfer_buffer_size - 2 * length;
    std::string copied(length, '\x5a');
    std::string data = data_of(0, 140 * block, copied);
    for (size_t blocks : {2, 3, 129, 130}) {
      const size_t distance = blocks * block;
      for (size_t behind : {0, 1}) {  // at the distance's end, or the last start in it
        std::string planted = data;
        planted.replace(length + distance - behind, length, copied);
        planted.replace(0, length, copied);
        const std::string script = ":Read in.bin :Create o.bin :Copy " + std::to_string(length) +
                                   "\n:SkipDup " + std::to_string(distance) + "\n";
        SCOPED_TRACE(script + "the copy " + std::to_string(behind) + " before the end");
        EXPECT_GT(expect_same(script, planted), 0);
      }
    }
  }
}

// A file that is cut short or grows while the search goes through it: the
// search ends as the read loop ends on the file as it then is.
TEST_F(SpanSearchTest, AFileThatChangesSizeUnderTheSearchIsSearchedAsItThenIs) {
  const std::string pattern = "\xDE\xAD\xBE\xEF";
  std::string data = sample_bytes(6 * 1024 * kib, 3);
  for (size_t at = data.find(pattern); at != std::string::npos; at = data.find(pattern))
    data[at] = 0;
  data.replace(5 * 1024 * kib + 17, 4, pattern);
  struct Case {
    file_size size;  // what the file becomes at the first span
    const char* why;
  };
  const Case cases[] = {
      {256 * kib, "cut on a page boundary within the first span"},
      {256 * kib + 1001, "cut within a page of the first span"},
      {100 + (1 + span_blocks) * (transfer_buffer_size - 4) + 4 - 10,
       "cut ten bytes before the first span's end"},
      {4500 * kib, "cut behind the first spans"},
      {5 * 1024 * kib + 19, "cut through the occurrence"},
      {7 * 1024 * kib, "grown by zeros"},
  };
  const std::vector<std::string> scripts = {
      ":Read in.bin :RPos 100 :From " + hex_of(pattern) + "\n",
      ":Read in.bin :RPos 100 :Create out.bin :UpTo " + hex_of(pattern) + "\n",
      ":Read in.bin :RPos 100 :Write /dev/null :UpTo " + hex_of(pattern) + "\n",
      ":Read in.bin :RPos 100 :Create o.bin :Copy 16\n:SkipDup\n",
  };
  for (const Case& c : cases) {
    std::string changed = data;
    changed.resize(static_cast<size_t>(c.size), '\0');
    for (const std::string& script : scripts) {
      for (bool copies : {true, false}) {
        SCOPED_TRACE(std::string(c.why) + ": " + script + (copies ? "the host copying" : ""));
        HostSetup setup;
        setup.host_copies = copies;
        put_file("in.bin", changed);
        const Outcome plain = run_with(script, false, setup);
        setup.shrink_file = "in.bin";
        setup.shrink_to = c.size;
        put_file("in.bin", data);
        const Outcome spanned = run_with(script, true, setup);
        EXPECT_GT(spanned.spans, 0);
        EXPECT_EQ(spanned.console, plain.console);
        EXPECT_TRUE(spanned.files == plain.files) << "the output differs";
        EXPECT_EQ(spanned.closed_at, plain.closed_at) << "files were left at other places";
        EXPECT_EQ(spanned.last_transfer_size, plain.last_transfer_size);
        EXPECT_TRUE(spanned.buffer == plain.buffer) << "the TransferBuffer differs";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace tresk::testing

// The fault layer's batches, over the memory store: many blocks written in
// one call end where the writes of the blocks one by one end, and a span
// never shows a byte that a read rule stands on.
#include "support/fault_host.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_host.h"

namespace tresk::testing {
namespace {

const uint8_t ten[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The default equality compares all three members, so a batch that leaves the right bytes but
// counts one write too many still differs from the loop.
struct Written {
  file_pos result;
  std::string file;
  int writes;
  bool operator==(const Written&) const = default;
};

// Writes the ten bytes in blocks of 4 to out.bin under the rule, in one
// call of the layer or by the loop of blocks one at a time.
Written write_ten(const FaultRule& rule, bool batch) {
  MemoryFiles store;
  FaultHost host(store);
  host.add_fault(rule);
  const native_int out = host.open_file("out.bin", OpenMode::create);
  // The qualified name Host::write_blocks switches off virtual dispatch: the base class's loop
  // runs and its blocks come back as single writes through the fault layer, which gives the
  // yardstick for the batch.
  const file_pos result =
      batch ? host.write_blocks(out, ten, 10, 4) : host.Host::write_blocks(out, ten, 10, 4);
  return {result, store.files["out.bin"], host.calls(HostCall::write)};
}

TEST(FaultHostTest, ABatchOfBlocksEndsWhereTheBlockByBlockWritesEnd) {
  struct Case {
    FaultRule rule;
    Written expected;
    const char* why;
  };
  auto by_byte = [](file_pos from, Fault fault) {
    FaultRule rule;
    rule.call = HostCall::write;
    rule.file = "out.bin";
    rule.from_byte = from;
    rule.fault = fault;
    return rule;
  };
  auto by_count = [](int nth, Fault fault, io_result keep) {
    FaultRule rule;
    rule.call = HostCall::write;
    rule.nth = nth;
    rule.fault = fault;
    rule.keep = keep;
    return rule;
  };
  // Ten bytes in blocks of 4 cover [0,4), [4,8) and [8,10). A short move at byte 6 lets block one
  // go whole and two bytes of block two: result 6 after 2 writes. A failure behind a whole block
  // returns the bytes already written, and -1 comes back only when nothing was moved.
  const Case cases[] = {
      {by_byte(6, Fault::short_move), {6, "012345", 2}, "cut within the second block"},
      {by_byte(4, Fault::short_move), {4, "0123", 2}, "at a block's start a short write fails"},
      {by_byte(6, Fault::fail), {4, "0123", 2}, "the block across the byte fails"},
      {by_byte(0, Fault::fail), {-1, "", 1}, "the first block fails"},
      {by_byte(9, Fault::short_move), {9, "012345678", 3}, "within the last, short block"},
      {by_byte(10, Fault::fail), {10, "0123456789", 3}, "behind the batch"},
      {by_count(2, Fault::fail, -1), {4, "0123", 2}, "the second write fails"},
      {by_count(3, Fault::short_move, 1), {9, "012345678", 3}, "the third keeps one byte"},
      {by_count(3, Fault::short_move, 2), {10, "0123456789", 3}, "one that keeps all cuts nothing"},
      {by_count(1, Fault::short_move, -1), {2, "01", 1}, "the first keeps half"},
  };
  // The loop is held against the table first and the batch against the loop, so a failure tells
  // whether the expectation or the batch is off.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Written loop = write_ten(c.rule, false);
    EXPECT_EQ(loop, c.expected) << "the loop: " << loop.result << " '" << loop.file << "' "
                                << loop.writes;
    const Written batch = write_ten(c.rule, true);
    EXPECT_EQ(batch, loop) << "the batch: " << batch.result << " '" << batch.file << "' "
                           << batch.writes;
  }
}

struct Seen {
  std::string bytes;
  // assign replaces the bytes of the span before, so a refused span leaves the old ones in place.
  static void look(void* seen, const uint8_t* bytes, size_t count) {
    static_cast<Seen*>(seen)->bytes.assign(reinterpret_cast<const char*>(bytes), count);
  }
};

// Span offsets count from the handle's position. With the handle at 6, offset -1 begins at byte 5,
// and of the four bytes asked for just one lies in front of the fault.
TEST(FaultHostTest, ASpanStopsInFrontOfAReadFaultUntilTheReadsHaveMetIt) {
  MemoryFiles store;
  store.files["in.bin"] = "0123456789";
  FaultHost host(store);
  host.fail_reads_from("in.bin", 6, false);
  const native_int in = host.open_file("in.bin", OpenMode::read);
  Seen seen;
  SpanLook look{Seen::look, &seen};
  EXPECT_EQ(host.show_span(in, 0, 10, look), 6);
  EXPECT_EQ(seen.bytes, "012345");
  EXPECT_EQ(host.show_span(in, 2, 3, look), 3) << "a span in front of the byte is whole";
  EXPECT_EQ(host.seek_file(in, 6, SeekFrom::start), 6);
  EXPECT_EQ(host.show_span(in, -1, 4, look), 1);
  EXPECT_EQ(seen.bytes, "5");
  EXPECT_EQ(host.show_span(in, 0, 4, look), -1) << "a span from the byte is refused";
  char buffer[4];
  EXPECT_EQ(host.read_file(in, buffer, 4), -1) << "the read meets the fault";
  // The rule was set without `lasting`, so the one failed read has used it up; that read left the
  // position at 6, and the span shows bytes 6 to 9.
  EXPECT_EQ(host.show_span(in, 0, 4, look), 4) << "once it has hit, spans go on";
  EXPECT_EQ(seen.bytes, "6789");
  EXPECT_EQ(host.calls(HostCall::read), 1) << "a span is no read";
}

}  // namespace
}  // namespace tresk::testing

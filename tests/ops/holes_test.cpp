// Moves and searches over files with holes, against the same jobs on a host
// that tells no map (every hole read as the zeros it holds): Copy, CopyB,
// UpTo, From and SkipDup over random maps of data and holes, with the
// occurrences on the edges of holes, through the host's copy and through
// the buffer. Everything a later statement or a user can see must be equal:
// console, files, where each file was left, the size of the last transfer
// and the whole TransferBuffer. With the map, a new output holds no more
// bytes than the input's data that it took, and one byte for its length.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

constexpr size_t kib = 1024;

// A file of data extents and holes (zeros), and its map.
struct Image {
  std::string bytes;
  std::map<size_t, size_t> holes;  // first byte -> behind the last
  std::vector<size_t> edges;       // where a hole begins or ends within the file
};

Image random_image(std::mt19937& random, bool hole_first, bool hole_last) {
  Image image;
  // Holes from a few bytes to many blocks, data from one byte to some blocks.
  const size_t hole_sizes[] = {1, 7, 4 * kib, 32 * kib, 32 * kib + 5, 100 * kib, 300 * kib};
  const size_t data_sizes[] = {1, 3, 100, 5 * kib, 40 * kib};
  const int extents = 2 + static_cast<int>(random() % 5);
  bool hole = hole_first;
  for (int i = 0; i < extents || (hole_last && !hole); ++i, hole = !hole) {
    const size_t at = image.bytes.size();
    if (at != 0) image.edges.push_back(at);
    if (hole) {
      const size_t size = hole_sizes[random() % 7];
      image.bytes.append(size, '\0');
      image.holes[at] = at + size;
    } else {
      const size_t size = data_sizes[random() % 5];
      // Few symbols, a zero among them: data that looks like the holes' edges.
      for (size_t j = 0; j < size; ++j) image.bytes += "\0\1\xff"[random() % 3];
    }
    if (i + 1 >= extents && hole == hole_last) break;
  }
  return image;
}

// A slice of the image that stands across an edge: a pattern with its
// occurrence there, or with one of its bytes changed, a near miss.
std::string slice_at_edge(std::mt19937& random, const Image& image, size_t length) {
  if (image.edges.empty()) return image.bytes.substr(0, length);
  const size_t edge = image.edges[random() % image.edges.size()];
  const size_t back = random() % (length + 1);
  const size_t from = edge > back ? edge - back : 0;
  std::string slice = image.bytes.substr(from, length);
  if (random() % 4 == 0) slice.back() = static_cast<char>(slice.back() ^ 1);
  return slice;
}

struct Outcome {
  std::string console;
  std::map<std::string, std::string> files;
  std::map<std::string, file_pos> closed_at;
  file_size last_transfer_size;
  std::string buffer;
  size_t allocated;  // bytes of out.bin that are no hole
  int maps;
};

struct HostSetup {
  bool maps;
  bool host_copies;
  bool spans;
  std::string existing_out;  // out.bin before the run; empty: none
  std::vector<FaultRule> faults = {};
};

Outcome run_job(const Image& image, const std::string& script, const HostSetup& setup) {
  TestHost host(FileStore::memory);
  host.memory_room = size_t(1) << 30;
  host.memory_file_size = size_t(1) << 26;
  host.host_maps = setup.maps;
  host.host_copies = setup.host_copies;
  host.host_spans = setup.spans;
  host.files["img.bin"] = image.bytes;
  host.holes["img.bin"] = image.holes;
  if (!setup.existing_out.empty()) host.files["out.bin"] = setup.existing_out;
  for (const FaultRule& rule : setup.faults) host.add_fault(rule);
  host.files["test.job"] = script;
  Run run{};
  reset_run(run, host);
  // Both runs start from the same buffer, and one that holds no zeros: a
  // window left unwritten where the block loop reads a hole's zeros shows.
  std::memset(run.transfer.bytes, 0xa5, transfer_buffer_size);
  host.run = &run;
  const char* argv[] = {"tresk", "test.job"};
  run_script(run, 2, argv);
  Outcome outcome{host.console, host.files, host.closed_at(), run.state.last_transfer_size,
                  {},           0,          host.maps};
  outcome.buffer.assign(reinterpret_cast<const char*>(run.transfer.bytes), transfer_buffer_size);
  if (host.files.count("out.bin") != 0) outcome.allocated = host.allocated("out.bin");
  return outcome;
}

// A search leaves its whole window for the statements behind it; a Copy
// leaves its last block at the buffer's front, what SkipDup reads of it.
void expect_same(const Outcome& with_map, const Outcome& without, bool searched) {
  EXPECT_EQ(with_map.console, without.console);
  EXPECT_TRUE(with_map.files == without.files) << "the files differ";
  EXPECT_EQ(with_map.closed_at, without.closed_at);
  EXPECT_EQ(with_map.last_transfer_size, without.last_transfer_size);
  const file_size last = without.last_transfer_size;
  const size_t front = searched    ? transfer_buffer_size
                       : last == 0 ? 0
                                   : static_cast<size_t>((last - 1) % transfer_buffer_size + 1);
  EXPECT_TRUE(with_map.buffer.substr(0, front) == without.buffer.substr(0, front))
      << "the TransferBuffer differs";
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) text += {digits[c >> 4], digits[c & 15]};
  return text;
}

size_t data_bytes(const Image& image) {
  size_t held = image.bytes.size();
  for (const auto& [begin, end] : image.holes) held -= end - begin;
  return held;
}

// The jobs of one image: its scripts, each with the bytes out.bin held
// before it (empty: none).
std::vector<std::pair<std::string, std::string>> jobs_of(std::mt19937& random, const Image& image) {
  const size_t size = image.bytes.size();
  const std::string at = std::to_string(random() % size);
  const std::string count = std::to_string(1 + random() % size);
  const std::string pattern = hex(slice_at_edge(random, image, 1 + random() % 12));
  const std::string zeros = hex(std::string(1 + random() % 40, '\0'));
  const size_t block = 1 + random() % 2000;
  const std::string block_at = std::to_string(image.edges.empty() ? 0 : image.edges[0] - block / 2);
  const std::string ff(random() % (size + 1000), '\xff');
  return {
      {":Read img.bin :Create out.bin :Copy", ""},
      {":Read img.bin :RPos " + at + " :Create out.bin :Copy " + count, ""},
      {":ReadB img.bin :RPosB " + at + " :Create out.bin :CopyB", ""},
      {":Read img.bin :Write out.bin :Copy", ff},
      {":Read img.bin :Write out.bin :WPos END :Copy " + count, ff},
      {":Read img.bin :Repeat :Create out00.bin :Copy 40K", ""},
      {":Read img.bin :From " + pattern + " :Create out.bin :Copy 100", ""},
      {":Read img.bin :From " + zeros + " :Create out.bin :Copy 100", ""},
      {":Read img.bin :Create out.bin :UpTo " + pattern + " :Copy 10", ""},
      {":Read img.bin :RPos " + at + " :Create out.bin :UpTo " + zeros, ""},
      {":Read img.bin :Write out.bin :UpTo " + pattern, ff},
      {":Read img.bin :RPos " + block_at + " :Create blk.bin :Copy " + std::to_string(block) +
           " :SkipDup :Create out.bin :Copy 50",
       ""},
      {":Read img.bin :RPos " + block_at + " :Create blk.bin :Copy " + std::to_string(block) +
           " :SkipDup 200000 :Create out.bin :Copy 50",
       ""},
  };
}

TEST(HolesTest, MovesAndSearchesEndAsWithoutTheMap) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 60; ++trial) {
    const Image image = random_image(random, trial % 2 == 0, trial % 3 == 0);
    const HostSetup paths[] = {{true, true, true, ""}, {true, false, false, ""}};
    for (const auto& [script, existing] : jobs_of(random, image)) {
      for (HostSetup setup : paths) {
        setup.existing_out = existing;
        SCOPED_TRACE("trial " + std::to_string(trial) + ": " + script +
                     (setup.host_copies ? ", host copies" : ", buffer only"));
        const Outcome with_map = run_job(image, script, setup);
        setup.maps = false;
        const Outcome without = run_job(image, script, setup);
        const bool searched = script.find("From") != std::string::npos ||
                              script.find("UpTo") != std::string::npos ||
                              script.find("SkipDup") != std::string::npos;
        expect_same(with_map, without, searched);
        if (!searched && script.find(":Create out.bin :Copy") != std::string::npos) {
          EXPECT_GT(with_map.maps, 0);
          EXPECT_LE(with_map.allocated, data_bytes(image) + 1)
              << "a new output holds the data and one byte for its length";
        }
      }
    }
  }
}

TEST(HolesTest, AHoleBehindTheOutputsEndStaysAHoleAndOneOverItsBytesReadsAsZeros) {
  Image image;
  image.bytes = std::string(1000, 'a') + std::string(500 * kib, '\0') + std::string(1000, 'b') +
                std::string(200 * kib, '\0');
  image.holes = {{1000, 1000 + 500 * kib}, {2000 + 500 * kib, image.bytes.size()}};
  struct Case {
    std::string existing;  // out.bin before the Copy
    size_t most_allocated;
    const char* why;
  };
  const Case cases[] = {
      {"", 2001, "a new file: the data and the last byte"},
      {std::string(300 * kib, '\xff'), 300 * kib + 1001 + 1,
       "the bytes it held are written over with zeros, the rest is a hole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (bool copies : {true, false}) {
      const Outcome with_map =
          run_job(image, ":Read img.bin :Write out.bin :Copy", {true, copies, true, c.existing});
      EXPECT_EQ(with_map.files.at("out.bin"), image.bytes);
      EXPECT_LE(with_map.allocated, c.most_allocated);
      EXPECT_EQ(with_map.last_transfer_size, image.bytes.size());
    }
  }
}

// An occurrence that ends in the first bytes of a hole, its first bytes in
// the data in front: the search's block boundary (the end of its first
// span) lies in the hole, less than the pattern's length behind its start,
// so that the starts the blocks passed over would test begin in the
// overlap.
TEST(HolesTest, AnOccurrenceAcrossTheStartOfAHoleIsFoundWhereTheBlocksFindIt) {
  struct Case {
    size_t length;  // of the pattern
    size_t zeros;   // of its bytes that lie in the hole
    size_t behind;  // bytes the boundary lies behind the hole's start
  };
  const Case cases[] = {{4, 3, 0}, {4, 3, 1}, {4, 3, 3}, {12, 11, 5}, {12, 11, 11}, {12, 1, 1}};
  for (const Case& c : cases) {
    const size_t block = transfer_buffer_size - c.length;
    const size_t boundary = c.length + 17 * block;  // behind the first block and one span
    const size_t hole_at = boundary - c.behind;
    Image image;
    std::mt19937 random(static_cast<uint32_t>(c.length * 100 + c.behind));
    for (size_t i = 0; i < hole_at; ++i) image.bytes += "ab"[random() % 2];
    const size_t first = hole_at - (c.length - c.zeros);
    for (size_t i = first; i < hole_at; ++i) image.bytes[i] = 'x';
    image.bytes.append(300 * kib, '\0');
    image.holes[hole_at] = image.bytes.size();
    image.bytes += "tail";
    const std::string pattern = image.bytes.substr(first, c.length);
    const std::string script = ":Read img.bin :From " + hex(pattern) + " :Create out.bin :Copy 20";
    for (bool spans : {true, false}) {
      SCOPED_TRACE("length " + std::to_string(c.length) + ", " + std::to_string(c.behind) +
                   " behind" + (spans ? ", spans" : ""));
      const Outcome with_map = run_job(image, script, {true, true, spans, ""});
      EXPECT_EQ(with_map.files.at("out.bin"), image.bytes.substr(first, 20));
      expect_same(with_map, run_job(image, script, {false, true, spans, ""}), true);
    }
  }
}

// Where a search may pass over a hole and where it must stop in it or read
// into it, each job ends as it does without the map: an all-zero pattern
// matches at the hole's first byte; a search that counts only what reached an
// output whose write fell short in the hole takes no more of the hole than
// that, so the input stands where the reads of the bytes written ended.
TEST(HolesTest, ASearchStopsInAHoleWhereTheBytesWithoutTheMapStopIt) {
  const size_t hole = 1024 * kib;
  Image image;
  image.bytes =
      std::string(32 * kib, 'd') + std::string(hole, '\0') + "marker" + std::string(100, 'e');
  image.holes = {{32 * kib, 32 * kib + hole}};
  const FaultRule short_in_hole{
      .call = HostCall::write, .file = "out.bin", .from_byte = 500000, .fault = Fault::short_move};
  const struct {
    std::string script;
    std::vector<FaultRule> faults;
    const char* line;  // a line the console must show
    const char* why;
  } cases[] = {
      {":Read img.bin :Create out.bin :UpTo 00000000",
       {},
       "=> 'out.bin' 32768",
       "an all-zero pattern at the hole's start"},
      {":Read img.bin :Create out.bin :UpTo " + hex("marker") + " :Create rest.bin :Copy",
       {short_in_hole},
       "=> 'rest.bin' 557252",
       "the write falls short in the hole: the rest starts where the reads ended"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.script + ": " + row.why);
    for (bool copies : {true, false}) {
      const Outcome with_map = run_job(image, row.script, {true, copies, true, "", row.faults});
      const Outcome without = run_job(image, row.script, {false, copies, true, "", row.faults});
      EXPECT_NE(without.console.find(row.line), std::string::npos) << without.console;
      expect_same(with_map, without, true);
    }
  }
}

// A SkipDup whose distance ends in a hole passes over the hole's blocks in
// front of the one that reaches the distance and reads that one, as the
// block loop does: a fault of that read is its own.
TEST(HolesTest, TheBlockThatReachesTheDistanceIsReadInAHole) {
  Image image;
  image.bytes = sample_bytes(100, 31) + std::string(32 * kib - 100, 'a') +
                std::string(1024 * kib, '\0') + "tail";
  image.holes = {{32 * kib, 32 * kib + 1024 * kib}};
  // The SkipDup's reads: 100 bytes first, then blocks of 32568 bytes; its
  // first block ends at the hole, its fourth reaches the distance.
  const std::string script =
      ":Read img.bin :Create blk.bin :Copy 100 :SkipDup 130272 :Create rest.bin :Copy 10";
  const FaultRule fourth_read{.call = HostCall::read, .file = "img.bin", .nth = 4};
  const Outcome outcome = run_job(image, script, {true, false, true, "", {fourth_read}});
  EXPECT_EQ(outcome.console,
            "Tresk: reading 'test.job'\n"
            "Copy 'img.bin' => 'blk.bin' 100\n"
            "Tresk => Error reading 'img.bin'\n"
            "Copy 'img.bin' => 'rest.bin' 10\n\n<OK>\n");
  EXPECT_EQ(outcome.files.at("rest.bin"), image.bytes.substr(100, 10))
      << "the SkipDup leaves the input where it began";
}

// A Copy whose last block a hole ends leaves that block in the buffer, the
// hole's zeros included, as the next SkipDup finds it: also where the block
// the buffer read last began on a block boundary and the host moved the
// move's last byte. A Copy within one file writes the hole's zeros as data.
TEST(HolesTest, ACopyOverAHoleLeavesItsLastBlockAndWithinOneFileWritesTheZeros) {
  const std::string first = sample_bytes(1000, 32);
  Image image;
  image.bytes = first + std::string(9000, '\0') + std::string(10000, 'x') + first +
                std::string(4000, '\0') + std::string(6000, 'y') + std::string(50000, '\0') +
                "tail";
  image.holes = {{1000, 10000}, {31000, 81000}};
  const size_t data = image.bytes.size() - 59000;
  const FaultRule first_copy_refused{.call = HostCall::copy, .file = "", .nth = 1};
  const struct {
    const char* script;
    std::vector<FaultRule> faults;
    const char* line;  // a line the console must show
    size_t allocated;  // bytes of out.bin at least allocated at the end
    const char* why;
  } cases[] = {
      {":Read img.bin :Create out.bin :Copy 5000 :SkipDup",
       {},
       "skipping 20000",
       1000,
       "the block read last ends before the hole"},
      {":Read img.bin :RPos 30000 :Create out.bin :Copy 40000",
       {first_copy_refused},
       "=> 'out.bin' 40000",
       1000,
       "the block read last starts on a block boundary, the host moves the last byte"},
      {":Read img.bin :Create out.bin :Copy :Read out.bin :Write out.bin :WPos END :Copy 5000",
       {},
       "'out.bin' => 'out.bin' 5000",
       data + 5000,
       "one file: its hole is written as zeros"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.script) + ": " + row.why);
    for (bool copies : {true, false}) {
      const Outcome with_map = run_job(image, row.script, {true, copies, true, "", row.faults});
      const Outcome without = run_job(image, row.script, {false, copies, true, "", row.faults});
      EXPECT_NE(without.console.find(row.line), std::string::npos) << without.console;
      expect_same(with_map, without, false);
      EXPECT_GE(with_map.allocated, row.allocated);
    }
  }
}

// A search passes over the blocks of a hole without reading them.
TEST(HolesTest, SearchesReadNoBlockWithinAHole) {
  TestHost host(FileStore::memory);
  host.memory_room = size_t(1) << 30;
  host.memory_file_size = size_t(1) << 26;
  host.host_spans = false;
  const size_t hole = 4096 * kib;
  host.files["img.bin"] =
      std::string(100, 'a') + std::string(hole, '\0') + "marker" + std::string(100, 'b');
  host.holes["img.bin"] = {{100, 100 + hole}};
  host.files["test.job"] = ":Read img.bin :From " + hex("marker") + " :Create out.bin :Copy 6";
  tresk::Run run;
  reset_run(run, host);
  host.run = &run;
  const char* argv[] = {"tresk", "test.job"};
  run_script(run, 2, argv);
  EXPECT_EQ(host.files["out.bin"], "marker");
  size_t read = 0;
  for (io_result n : host.reads_got("img.bin")) read += n > 0 ? static_cast<size_t>(n) : 0;
  EXPECT_LT(read, 4 * transfer_buffer_size) << "only the blocks at the hole's edges";
}

}  // namespace
}  // namespace tresk::testing

// Runs every job of examples/ in-process against sample data made here, and
// checks the files it writes byte for byte against bytes computed here.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "examples/example_fixture.h"

namespace tresk {
namespace {

using testing::sample_bytes;

// Every job in examples/. system.job runs shell commands of a POSIX system and
// is run by examples_posix_test.cpp; every other job by a test below.
const std::set<std::string> tested_examples = {
    "append.job", "cut.job",     "demo.job",  "join.job",   "marker.job",
    "patch.job",  "skipdup.job", "split.job", "system.job",
};

// The pieces of `bytes` that begin at each occurrence of `marker`, in order.
std::vector<std::string> pieces_at_marker(const std::string& bytes, const std::string& marker) {
  std::vector<std::string> pieces;
  size_t start = bytes.find(marker);
  while (start != std::string::npos) {
    size_t next = bytes.find(marker, start + 1);
    pieces.push_back(bytes.substr(start, next == std::string::npos ? next : next - start));
    start = next;
  }
  return pieces;
}

std::string two_digits(size_t n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

using ExamplesTest = testing::ExampleFixture;

TEST_F(ExamplesTest, EveryJobHasATestAndBeginsWithWhatItDoes) {
  std::set<std::string> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(testing::examples_folder())) {
    if (entry.path().extension() == ".job") jobs.insert(entry.path().filename().string());
  }
  EXPECT_EQ(jobs, tested_examples);
  for (const std::string& job : jobs) {
    SCOPED_TRACE(job);
    EXPECT_EQ(testing::read_example(job).substr(0, 2), "; ");
  }
}

TEST_F(ExamplesTest, SplitCutsPiecesOfOneMebibyte) {
  const std::string big = sample_bytes(2 * 1048576 + 524288);
  put_file("big.bin", big);
  run_example("split.job");
  EXPECT_EQ(file_bytes("part00.bin"), big.substr(0, 1048576));
  EXPECT_EQ(file_bytes("part01.bin"), big.substr(1048576, 1048576));
  EXPECT_EQ(file_bytes("part02.bin"), big.substr(2 * 1048576));
  EXPECT_FALSE(file_exists("part03.bin"));
  EXPECT_EQ(body(),
            "Repeat 0\n"
            "Copy 'big.bin' => 'part00.bin' 1048576 \r"
            "2 Copy 'big.bin' => 'part01.bin' 1048576 \r"
            "3 Copy 'big.bin' => 'part02.bin' 524288\n");
}

TEST_F(ExamplesTest, JoinStopsAtTheFirstMissingPiece) {
  const std::string first = sample_bytes(1000, 1);
  const std::string third = sample_bytes(70000, 3);  // more than one block of 32768
  put_file("part00.bin", first);
  put_file("part01.bin", "");  // an empty piece does not end the join
  put_file("part02.bin", third);
  put_file("part04.bin", "not joined: part03.bin is missing");
  run_example("join.job");
  EXPECT_EQ(file_bytes("joined.bin"), first + third);
}

TEST_F(ExamplesTest, CutTakesAByteRangeAndTheTail) {
  const std::string big = sample_bytes(5000);
  put_file("big.bin", big);
  run_example("cut.job");
  EXPECT_EQ(file_bytes("range.bin"), big.substr(1024, 512));
  EXPECT_EQ(file_bytes("tail.bin"), big.substr(5000 - 100));
}

TEST_F(ExamplesTest, MarkerCutsRecordsThatBeginWithTheMarker) {
  const std::string marker = "\xca\xfe\xba\xbe";
  // Two markers in a row, a record that spans more than one block of 32768
  // bytes, and a marker as the very last bytes of the file.
  const std::string stream = sample_bytes(100, 1) + marker + sample_bytes(10, 2) + marker +
                             sample_bytes(40000, 3) + marker + marker + "abc" + marker;
  put_file("stream.bin", stream);
  run_example("marker.job");
  const std::vector<std::string> records = pieces_at_marker(stream, marker);
  ASSERT_EQ(records.size(), 5u);
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file_bytes("rec" + two_digits(i) + ".bin"), records[i]);
  }
  EXPECT_FALSE(file_exists("rec05.bin"));
}

TEST_F(ExamplesTest, PatchOverwritesBytesAndKeepsTheLength) {
  const std::string image = sample_bytes(100);
  put_file("image.bin", image);
  run_example("patch.job");
  std::string expected = image;
  expected.replace(0x10, 4, std::string("\x00\x00\x01\xba", 4));
  expected[99] = '\xff';
  EXPECT_EQ(file_bytes("image.bin"), expected);
}

TEST_F(ExamplesTest, AppendAddsTheNewBytesAtTheEnd) {
  const std::string log = sample_bytes(40000, 1);
  const std::string more = sample_bytes(300, 2);
  put_file("log.bin", log);
  put_file("new.bin", more);
  run_example("append.job");
  EXPECT_EQ(file_bytes("log.bin"), log + more);
  EXPECT_EQ(file_bytes("new.bin"), more);
}

TEST_F(ExamplesTest, SkipDupDropsABlockThatRepeatsTheOneBeforeIt) {
  const std::string a = sample_bytes(512, 1);
  const std::string b = sample_bytes(512, 2);
  const std::string c = sample_bytes(512, 3);
  const std::string short_end = sample_bytes(100, 4);
  // A comes back later, but not right behind itself: that copy stays.
  put_file("frames.bin", a + a + b + c + c + a + c + c);
  run_example("skipdup.job");
  EXPECT_EQ(file_bytes("unique.bin"), a + b + c + a + c);

  put_file("frames.bin", a + a + b + short_end);
  run_example("skipdup.job");
  EXPECT_EQ(file_bytes("unique.bin"), a + b + short_end);
}

TEST_F(ExamplesTest, DemoSplitsJoinsCutsAndPatches) {
  const std::string head = sample_bytes(100000, 7);
  const std::string record =
      "\xca\xfe\xba\xbe"
      "record-body";
  const std::string sample = head + record + "\xde\xad\xbe\xef" + head;
  put_file("sample.bin", sample);
  run_example("demo.job");
  size_t pieces = 0;
  for (size_t at = 0; at < sample.size(); at += 65536, ++pieces) {
    SCOPED_TRACE(pieces);
    EXPECT_EQ(file_bytes("piece" + two_digits(pieces) + ".bin"), sample.substr(at, 65536));
  }
  EXPECT_FALSE(file_exists("piece" + two_digits(pieces) + ".bin"));
  EXPECT_EQ(file_bytes("joined.bin"), sample);
  const size_t from = sample.find("\xca\xfe\xba\xbe");
  EXPECT_EQ(file_bytes("record.bin"),
            sample.substr(from, sample.find("\xde\xad\xbe\xef", from + 1) - from));
  EXPECT_EQ(file_bytes("patched.bin"), "TRSK" + sample.substr(4));
}

}  // namespace
}  // namespace tresk

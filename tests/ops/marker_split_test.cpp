// Splitting a file at a marker with one Repeat line of UpTo, and joining the
// pieces again with one Repeat line of Copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <sstream>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Splits data with a cycle that creates a piece and runs UpTo a marker, then joins the pieces with
// a cycle that reads and copies them into one output. The expected pieces are worked out
// separately with std::string::find, and the tests only supply data and marker. Both halves depend
// on the numbered names, which must match those the script's cycles count up from piece00.bin.
class MarkerSplitTest : public RunFixture {
 protected:
  static std::string piece_name(size_t number) {
    std::ostringstream name;
    // setw holds for the next output only, so it pads the number and not the text behind it.
    name << "piece" << std::setw(2) << std::setfill('0') << number << ".bin";
    return name.str();
  }

  // The pieces an UpTo cycle makes: each runs from its start to the next
  // occurrence that begins at least one byte later, or to the end.
  static std::vector<std::string> pieces_of(const std::string& data, const std::string& marker) {
    std::vector<std::string> pieces;
    size_t begin = 0;
    // The body runs once even for empty data, since the cycle then still makes one empty piece.
    do {
      // Starting at begin + 1 passes over the marker that opens the piece; from begin, find would
      // return the same place and the loop would not advance.
      size_t next = data.find(marker, begin + 1);
      if (next == std::string::npos) next = data.size();
      pieces.push_back(data.substr(begin, next - begin));
      begin = next;
    } while (begin < data.size());
    return pieces;
  }

  void expect_split_and_join(const std::string& data, const std::string& marker) {
    // Old pieces would break the check that no further piece exists, and the joining cycle would
    // read them too.
    for (size_t i = 0; i < 100; ++i) std::remove(piece_name(i).c_str());  // from an earlier case
    put_file("in.bin", data);
    run(":Read in.bin\n:Repeat :Create piece00.bin :UpTo " + hex_of(marker) + "\n");
    const std::vector<std::string> pieces = pieces_of(data, marker);
    std::string picture = "Repeat 0\n";
    for (size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE("piece " + std::to_string(i));
      EXPECT_EQ(file_bytes(piece_name(i)), pieces[i]);
      // Files count from 0 and passes from 1, so piece i belongs to pass i + 1; the first pass
      // shows no number.
      if (i > 0) picture.append("\r").append(std::to_string(i + 1)).append(" ");
      picture.append("UpTo 'in.bin' => '").append(piece_name(i)).append("' ");
      picture.append(std::to_string(pieces[i].size())).append(i + 1 == pieces.size() ? "\n" : " ");
    }
    EXPECT_FALSE(file_exists(piece_name(pieces.size())));
    EXPECT_EQ(console(), console_of(picture));

    // Create stands outside the cycle, so joined.bin is made once and each pass adds its piece.
    run(":Create joined.bin\n:Repeat :Read piece00.bin :Copy\n");
    EXPECT_EQ(file_bytes("joined.bin"), data);
  }
};

TEST_F(MarkerSplitTest, PiecesBeginWithTheMarkerAndJoinToTheOriginal) {
  const std::string marker = "\xDE\xAD\xBE\xEF";
  const std::string m = marker;
  const std::string tiny = sample_bytes(3, 31);
  struct Case {
    std::string data;
    const char* why;
  };
  // In the block case the first marker starts at 32766, two bytes before 32768, and the second at
  // 32766 + 4 + 32764 = 65534, two bytes before 65536.
  const Case cases[] = {
      {sample_bytes(100, 1) + m + sample_bytes(2000, 2) + m + m + sample_bytes(500, 3) + m +
           sample_bytes(10, 4),
       "markers inside, two of them side by side"},
      {m + sample_bytes(300, 5) + m + sample_bytes(300, 6), "a marker at the very start"},
      {sample_bytes(300, 7) + m + sample_bytes(300, 8) + m, "a marker at the very end"},
      {sample_bytes(32768 - 2, 9) + m + sample_bytes(32768 - 4, 10) + m + sample_bytes(5, 11),
       "markers across the ends of the first and of a later block"},
      {sample_bytes(70000, 12) + m + sample_bytes(1, 13),
       "a piece of several blocks, then a short last"},
      {sample_bytes(500, 14) + m + std::string("\xDE\xAD"), "the file ends in part of a marker"},
      {tiny, "the whole file shorter than the marker"},
      {m, "the marker alone"},
      {"", "an empty file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_split_and_join(c.data, marker);
  }
}

TEST_F(MarkerSplitTest, OneByteMarkerAtEveryLine) {
  // Gives five pieces: the first line without its newline, a newline with the second line, a
  // newline alone, a newline with the last line, and a newline alone.
  expect_split_and_join("line one\nline two\n\nlast line\n", "\n");
}

}  // namespace
}  // namespace tresk::testing

// Fill: the bytes it writes at the write position, its echo, its errors, and
// patching a file in place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Runs short scripts that open an output and Fill it, then compares the console text and the bytes
// in the file. Tests that count or break writes call use_faulty_host first, set the host's fields
// where needed and start the script with run_here, and the others go through run. The later tests
// combine Fill with Repeat, with positions set by WPos and with Copy inside one file.
class FillTest : public RunFixture {};

TEST_F(FillTest, WritesThePatternOnceAndEchoesItInLowerCase) {
  struct Case {
    const char* argument;
    // A std::string with its length given, since the expected bytes can hold a zero byte that
    // would end a C string.
    std::string bytes;
    const char* echo;
    const char* why;
  };
  const Case cases[] = {
      {"", "", "", "no argument: nothing written, no bytes shown"},
      {"00 ff 1A", std::string("\x00\xff\x1a", 3), "00.ff.1a", "bytes with points between"},
      {"41", "A", "41", "a single byte has no point"},
      {"123", "\x12", "12", "an unpaired last digit is neither written nor shown"},
      {"0D0A", "\r\n", "0d.0a", "upper-case digits echo in lower case"},
      {"zz 4-1", "A", "41", "characters between the digits are passed over"},
      {"g", "", "", "no hex digit at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Taken inside the loop, because the count of 0 or 1 below holds only if writes_asked starts
    // empty for each case.
    TestHost& host = use_faulty_host();
    run_here(std::string(":Create out.bin\n:Fill ") + c.argument + "\n");
    EXPECT_EQ(console(), console_of(std::string("Fill '") + c.echo + "' => 'out.bin'\n"));
    EXPECT_EQ(file_bytes("out.bin"), c.bytes);
    // A pattern without bytes must not reach the host even as a write of zero bytes.
    EXPECT_EQ(host.writes_asked().size(), c.bytes.empty() ? 0u : 1u);
  }
}

TEST_F(FillTest, ALongPatternIsOneWriteAndOneEchoLine) {
  const std::string bytes = sample_bytes(1000, 17);
  std::string echo;
  // Two digits for each byte and a point before all but the first: 1000 bytes give 2999
  // characters.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) echo += '.';
    echo += hex_of(bytes.substr(i, 1));
  }
  TestHost& host = use_faulty_host();
  run_here(":Create out.bin\n:Fill " + hex_of(bytes) + "\n");
  EXPECT_EQ(console(), console_of("Fill '" + echo + "' => 'out.bin'\n"));
  EXPECT_EQ(file_bytes("out.bin"), bytes);
  // The braces make a vector of one element with the value 1000, not one of 1000 elements.
  EXPECT_EQ(host.writes_asked(), std::vector<io_size>{1000});
}

TEST_F(FillTest, OutputNotOpenIsReported) {
  // A directory of that name makes Create fail, yet the name stays for the next error line. The
  // last Fill has no pattern and still reports the error, so the output is checked even when there
  // is nothing to write.
  ASSERT_EQ(mkdir("sub", 0777), 0);
  run(":Fill 41\n:Create sub\n:Fill\n");
  EXPECT_EQ(console(), console_of("Tresk => Error writing ''\n"
                                  "Tresk => Error opening 'sub'\n"
                                  "Tresk => Error writing 'sub'\n"));
}

TEST_F(FillTest, AShortOrFailedWriteIsReportedWithoutEcho) {
  // With -1 the write fails outright, with 1 only the first of three bytes gets through; both must
  // end in the same error line.
  for (io_result cap : {-1, 1}) {
    SCOPED_TRACE("write cap " + std::to_string(cap));
    TestHost& host = use_faulty_host();
    host.faulty_writes = "out.bin";
    host.write_cap = cap;
    run_here(":Create out.bin\n:Fill 414243\n");
    EXPECT_EQ(console(), console_of("Tresk => Error writing 'out.bin'\n"));
    EXPECT_EQ(file_bytes("out.bin"), cap < 0 ? "" : "A") << "what reached the file stays";
  }
}

TEST_F(FillTest, EchoesOnlyUntilACountedCycleIsActive) {
  put_file("a.bin", "abcdef");
  struct Case {
    const char* line;
    const char* body;
    std::string bytes;
    const char* why;
  };
  // The bytes in x.bin tell how many passes wrote, the console which of them echoed: three zero
  // bytes but one Fill line mean that passes 2 and 3 were silent. The expected bytes a, ee, b, ee
  // are split into two literals because \xee directly before b would be read as one longer escape.
  const Case cases[] = {
      {":Repeat 3 :Fill 00", "Repeat 3\nFill '00' => 'x.bin'\n\r2 \r3 ", std::string(3, '\0'),
       "the first pass echoes and makes the cycle active"},
      {":Repeat 2 :Fill 11 :Fill 22", "Repeat 2\nFill '11' => 'x.bin'\n\r2 ", "\x11\x22\x11\x22",
       "the second Fill of the line already finds the cycle active"},
      {":Repeat 2 :Copy 1 :Fill ee",
       "Repeat 2\nCopy 'a.bin' => 'x.bin' 1 \r2 Copy 'a.bin' => 'x.bin' 1 ",
       "a\xee"
       "b\xee",
       "a Copy before it makes the cycle active: no echo at all"},
      {":Repeat 3 :Fill zz", "Repeat 3\nFill '' => 'x.bin'\n\r2 \r3 ", "",
       "a pattern without bytes is work as well"},
      {":Repeat :Fill 5a",
       "Repeat 0\nFill '5a' => 'x.bin'\nNothing to 'Repeat'\nFill '5a' => 'x.bin'\n", "ZZ",
       "without a count a Fill is no work: the echo on each pass, two passes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Create stands in front of the Repeat line, so each case starts with an empty x.bin and its
    // passes write one behind the other.
    run(std::string(":Read a.bin\n:Create x.bin\n") + c.line + "\n");
    EXPECT_EQ(console(), console_of(c.body));
    EXPECT_EQ(file_bytes("x.bin"), c.bytes);
  }
}

TEST_F(FillTest, AFailedFillIsNoWorkForTheCycle) {
  // No output is open, so the Fill fails. The error comes twice and not three times: the first
  // pass did no work, which ends the count, and the line runs once more after the message.
  run(":Repeat 3 :Fill 41\n");
  EXPECT_EQ(console(), console_of("Repeat 3\n"
                                  "Tresk => Error writing ''\n"
                                  "Nothing to 'Repeat'\n"
                                  "Tresk => Error writing ''\n"));
}

TEST_F(FillTest, PatchesAFileInPlaceAndKeepsItsLength) {
  const std::string original = sample_bytes(100, 19);
  put_file("f.bin", original);
  // In a file of 100 bytes END-1 is 99. After that Fill the write position and the end are both
  // 100, so -50 leads to 50.
  run(":Write f.bin\n:WPos 10\n:Fill AA BB\n:WPos END-1\n:Fill CC\n:WPos -50\n:Fill dd\n");
  std::string expected = original;
  expected[10] = '\xaa';
  expected[11] = '\xbb';
  expected[99] = '\xcc';
  expected[50] = '\xdd';
  EXPECT_EQ(file_bytes("f.bin"), expected);
  EXPECT_EQ(console(), console_of("Fill 'aa.bb' => 'f.bin'\n"
                                  "Fill 'cc' => 'f.bin'\n"
                                  "Fill 'dd' => 'f.bin'\n"));
}

TEST_F(FillTest, OneFileOnAllThreeChannelsIsPatchedFromItself) {
  const std::string original = sample_bytes(100, 23);
  put_file("f.bin", original);
  // Each channel keeps its own position in the file. Copy takes 5 to 14 to 50 to 59, CopyB takes
  // 97 to 99 to 60 to 62, and Fill goes on at 63.
  run(":Read f.bin\n:ReadB f.bin\n:Write f.bin\n:WPos 50\n:RPos 5\n:Copy 10\n:RPosB END-3\n:CopyB\n"
      ":Fill 00\n");
  std::string expected = original;
  expected.replace(50, 10, original.substr(5, 10));
  expected.replace(60, 3, original.substr(97, 3));
  expected[63] = '\0';
  EXPECT_EQ(file_bytes("f.bin"), expected);
}

}  // namespace
}  // namespace tresk::testing

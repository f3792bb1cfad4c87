// A transfer to the end whose output is its own input file: it stops at the
// end that the file had when it began, instead of reading what it writes
// and growing the file until the disk is full.
#include <gtest/gtest.h>

#include <string>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class OwnFileTest : public RunFixture {
 protected:
  // Runs the script with the host's file-to-file copy allowed or not. Writes
  // to f.bin fail after 200 of them (6 MiB), so that a transfer that chases
  // its own writes ends with an error instead of filling the disk.
  void run_guarded(const std::string& script, bool host_copy) {
    TestHost& host = use_faulty_host();
    host.host_copy = host_copy;
    host.faulty_writes = "f.bin";
    host.writes_before_fault = 200;
    host.write_cap = -1;
    run_here(script);
  }
};

TEST_F(OwnFileTest, TransferToTheEndStopsAtTheEndTheFileHadWhenItBegan) {
  const std::string data = sample_bytes(100000, 3);
  const std::string absent(12, '\xee');
  const std::string marker = data.substr(60000, 6);
  struct Case {
    std::string script;
    std::string file;   // f.bin afterwards
    std::string trace;  // the transfer's trace line
  };
  const Case cases[] = {
      {":Read f.bin :Write f.bin :WPos END :Copy", data + data, "Copy 'f.bin' => 'f.bin' 100000\n"},
      {":Read f.bin :Write ./f.bin :WPos END :Copy", data + data,
       "Copy 'f.bin' => './f.bin' 100000\n"},
      {":ReadB f.bin :Write f.bin :WPos END :RPosB 99990 :CopyB", data + data.substr(99990),
       "Copy 'f.bin' => 'f.bin' 10\n"},
      {":Read f.bin :RPos END :Write f.bin :WPos END :Copy", data, "Copy 'f.bin' => 'f.bin' 0\n"},
      {":Read f.bin :Write f.bin :WPos END :UpTo " + hex_of(absent), data + data,
       "UpTo 'f.bin' => 'f.bin' 100000\n"},
      {":Read f.bin :RPos 99995 :Write f.bin :WPos END :UpTo " + hex_of(absent),
       data + data.substr(99995), "UpTo 'f.bin' => 'f.bin' 5\n"},
      {":Read f.bin :RPos 10 :Write f.bin :WPos END :UpTo " + hex_of(marker),
       data + data.substr(10, 60000 - 10), "UpTo 'f.bin' => 'f.bin' 59990\n"},
      // Writing over the input from its start reads every byte before it
      // is written over.
      {":Read f.bin :Write f.bin :Copy", data, "Copy 'f.bin' => 'f.bin' 100000\n"},
  };
  for (bool host_copy : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.script + (host_copy ? " (host copy)" : ""));
      put_file("f.bin", data);
      run_guarded(c.script + "\n", host_copy);
      EXPECT_TRUE(file_bytes("f.bin") == c.file) << "f.bin has " << file_bytes("f.bin").size();
      EXPECT_EQ(console(), console_of(c.trace));
    }
  }
}

TEST_F(OwnFileTest, OutputAheadOfTheInputEndsAtTheFilesOldEnd) {
  // The copy reads bytes that it wrote itself further on, but it ends.
  const std::string data = sample_bytes(100000, 4);
  for (const char* statement : {":Copy", ":UpTo eeeeeeeeeeee"}) {
    SCOPED_TRACE(statement);
    put_file("f.bin", data);
    run_guarded(std::string(":Read f.bin :Write f.bin :WPos 100\n") + statement + "\n", false);
    const std::string file = file_bytes("f.bin");
    ASSERT_EQ(file.size(), 100100u);
    EXPECT_TRUE(file.compare(0, 100, data, 0, 100) == 0);
    EXPECT_TRUE(file.compare(100, 32768, data, 0, 32768) == 0) << "the first block read";
    EXPECT_EQ(console().find("Error"), std::string::npos) << console();
  }
}

}  // namespace
}  // namespace tresk::testing

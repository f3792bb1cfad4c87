// What a strict run tells the shell on standard error: each error line as
// "tresk: JOB:LINE: MESSAGE" with the reason of a failed call behind it, and
// each From or UpTo statement that never found its pattern. Standard output
// stays as it is, and without the setting nothing goes to standard error.
#include <gtest/gtest.h>

#include <string>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class ShellErrorsTest : public RunFixture {
 protected:
  // Runs test.job on a fresh host whose environment holds TRESK_STATUS (none
  // when `status` is nullptr); returns the exit status.
  int run_with(const char* status, const std::string& script) {
    TestHost& host = recording_run();
    host.environment = {{"TRESK_PAUSE", "0"}};
    if (status != nullptr) host.environment.insert({"TRESK_STATUS", status});
    return run_here(script);
  }
  const std::string& errors() const { return host_->errors; }
};

TEST_F(ShellErrorsTest, ErrorLinesNameTheScriptAndTheLineOfTheStatement) {
  put_file("in.bin", "0123456789");
  const std::string long_line = ":Fill " + std::string(2100, '4') + "\n";
  struct Case {
    std::string script;
    std::string errors;
    const char* why;
  };
  const Case cases[] = {
      {":Bogus\n", "tresk: test.job:1: Error unknown command 'Bogus'\n", "the first line"},
      {"; a comment\n\n   :Read in.bin\n:RPos 1 :Bogus x\n",
       "tresk: test.job:4: Error unknown command 'Bogus'\n",
       "comment and empty lines count, and a statement behind another"},
      {"\r\n\r\n:Bogus\r\n", "tresk: test.job:3: Error unknown command 'Bogus'\n",
       "a CR LF ends one line"},
      {"\r\r:Bogus", "tresk: test.job:3: Error unknown command 'Bogus'\n",
       "a lone CR ends one, and the last line needs no line end"},
      {":Copy 5\n", "tresk: test.job:1: Error reading ''\n",
       "no channel open: no call failed, so no reason"},
      {"\n" + long_line + ":Bogus\n",
       "tresk: test.job:2: Error line longer than 2047 characters\n"
       "tresk: test.job:3: Error unknown command 'Bogus'\n",
       "a refused line is counted"},
      {":Read in.bin\n:Repeat 3 :Create p0.bin :Copy 2 :Bogus\n",
       "tresk: test.job:2: Error unknown command 'Bogus'\n"
       "tresk: test.job:2: Error unknown command 'Bogus'\n"
       "tresk: test.job:2: Error unknown command 'Bogus'\n",
       "each pass of a Repeat line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int status = run_with("strict", c.script);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errors(), c.errors);
    const std::string console_strict = console();
    EXPECT_EQ(run_with(nullptr, c.script), 0);
    EXPECT_EQ(errors(), "") << "nothing on standard error without the setting";
    EXPECT_EQ(console(), console_strict) << "the console output is the same either way";
  }
}

TEST_F(ShellErrorsTest, AFailedCallAddsItsReason) {
  put_file("in.bin", "0123456789");
  TestHost& host = recording_run();
  host.environment = {{"TRESK_PAUSE", "0"}, {"TRESK_STATUS", "strict"}};
  host.host_copies = false;
  host.faulty_writes = "out.bin";
  host.write_cap = -1;
  EXPECT_EQ(run_here(":Read in.bin\n:Create out.bin :Copy 4\n:Bogus\n"), 2);
  EXPECT_EQ(body(), "Tresk => Error writing 'out.bin'\nTresk => Error unknown command 'Bogus'\n");
  EXPECT_EQ(errors(), std::string("tresk: test.job:2: Error writing 'out.bin': ") +
                          FaultHost::injected_reason +
                          "\n"
                          "tresk: test.job:3: Error unknown command 'Bogus'\n")
      << "a reason belongs to the statement whose call failed";
}

TEST_F(ShellErrorsTest, FailuresOfNoScriptLineLeaveTheLineOut) {
  TestHost& host = recording_run();
  host.environment = {{"TRESK_PAUSE", "0"}, {"TRESK_STATUS", "strict"}};
  host.failing_close = "out.bin";
  EXPECT_EQ(run_here(":Create out.bin :Fill 41\n"), 2);
  // "closing #N" with the handle the run had.
  const size_t at = console().find("Tresk => ");
  ASSERT_NE(at, std::string::npos);
  const std::string message = console().substr(at + 9, console().find('\n', at) - at - 9);
  EXPECT_EQ(message.substr(0, 14), "Error closing ");
  EXPECT_EQ(errors(), "tresk: test.job: " + message + ": " + FaultHost::injected_reason + "\n")
      << "the channels are closed as the run ends, behind the last line";

  recording_run().environment = {{"TRESK_PAUSE", "0"}, {"TRESK_STATUS", "strict"}};
  const char* argv[] = {"tresk", "nosuch.job"};
  EXPECT_EQ(run_script(*run_, 2, argv), 1);
  EXPECT_EQ(errors().substr(0, 41), "tresk: nosuch.job: 'nosuch.job' not found")
      << "the script that cannot be opened";
  EXPECT_GT(errors().size(), 42u) << "with the system's reason: " << errors();
}

TEST_F(ShellErrorsTest, ASearchThatNeverFindsItsPatternFailsTheRun) {
  std::string stream = "head";
  for (const char* record : {"first", "second", "third"})
    stream += std::string("\xca\xfe\xba\xbe") + record;
  put_file("stream.bin", stream);
  put_file("part00.bin", "no marker here");
  put_file("part01.bin", std::string("x\xca\xfe") + "y");
  struct Case {
    std::string script;
    int status;
    std::string errors;
    const char* why;
  };
  const Case cases[] = {
      {":Read stream.bin :From ca.fe.ba.be\n:Repeat :Create rec00.bin :UpTo ca.fe.ba.be\n", 0, "",
       "a marker split: the last pass finds no marker, and that ends the cycle"},
      {":Read stream.bin :Create out.bin :UpTo 0d0a\n", 2,
       "tresk: test.job:1: pattern '0d.0a' not found\n", "UpTo on a line of its own"},
      {":Read stream.bin\n:From CA FE-BA:BF\n", 2,
       "tresk: test.job:2: pattern 'ca.fe.ba.bf' not found\n",
       "the pattern as its bytes, whatever way it is written"},
      {":Read stream.bin\n:Repeat 3 :From babe :From cafe :From 1234\n", 2,
       "tresk: test.job:2: pattern '12.34' not found\n",
       "among several searches of a Repeat line only the one that never found"},
      {":Create all.bin\n:Repeat :Read part00.bin :From cafe :Copy\n", 0, "",
       "a counted input: the second pass finds it"},
      {":Read stream.bin :RPos END :From cafe\n", 2,
       "tresk: test.job:1: pattern 'ca.fe' not found\n", "an input at its end finds nothing"},
      {":Read stream.bin :Create out.bin :UpTo 0 :From 5\n", 0, "",
       "without a whole byte there is nothing to look for"},
      {":From cafe\n", 2, "tresk: test.job:1: Error reading ''\n",
       "an input that is not open is an error line, not a search"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(run_with("strict", c.script), c.status);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(console().find("pattern"), std::string::npos) << "the console says nothing of it";
    EXPECT_EQ(run_with(nullptr, c.script), 0);
    EXPECT_EQ(errors(), "");
  }
}

TEST_F(ShellErrorsTest, SettingValuesAreTakenInAnyCaseAndOthersAreTold) {
  struct Case {
    const char* name;
    const char* value;
    bool strict;  // the status of a run with an error line is 2
    std::string errors;
    const char* why;
  };
  const Case cases[] = {
      {"TRESK_STATUS", "STRICT", true, "tresk: test.job:1: Error unknown command 'Bogus'\n",
       "upper case"},
      {"TRESK_STATUS", "", false, "", "an empty value is none"},
      {"TRESK_STATUS", "strict2", false,
       "tresk: TRESK_STATUS='strict2' is unknown; the default holds: status 0 after errors\n",
       "a value it does not know"},
      {"TRESK_PAUSE", "", false, "", "an empty value is none"},
      {"TRESK_PAUSE", "no", false,
       "tresk: TRESK_PAUSE='no' is unknown; the default holds: pauses\n",
       "a value it does not know"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestHost& host = recording_run();
    host.environment = {{c.name, c.value}};
    EXPECT_EQ(run_here(":Bogus\n"), c.strict ? 2 : 0);
    EXPECT_EQ(errors(), c.errors);
  }
  TestHost& host = recording_run();
  host.environment = {{"TRESK_PAUSE", "0"}};
  run_here(":Bogus\n");
  EXPECT_EQ(host.pauses().size(), 0u) << "0 takes the pause away";
}

}  // namespace
}  // namespace tresk::testing

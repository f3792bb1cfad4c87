// The reasons a strict run gives the shell are the system's own words for
// the call that failed (strerror), through the POSIX host under the test host.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class ShellReasonsTest : public RunFixture {};

TEST_F(ShellReasonsTest, EachFailedCallGivesTheSystemsWordsForIt) {
  put_file("in.bin", "0123456789");
  struct Case {
    const char* script;
    std::string errors;
    const char* why;
  };
  const Case cases[] = {
      {":Read nosuch.bin\n",
       "tresk: test.job:1: Error opening 'nosuch.bin': " + std::string(std::strerror(ENOENT)) +
           "\n",
       "a file that is not there"},
      {":Read .\n",
       "tresk: test.job:1: Error opening '.': " + std::string(std::strerror(EISDIR)) + "\n",
       "a folder is no file to read"},
      {":Read in.bin\n:RPos -4\n",
       "tresk: test.job:2: Error seeking in.bin: " + std::string(std::strerror(EINVAL)) + "\n",
       "a position before the start"},
      {":Read nosuch.bin\n:Copy 4\n",
       "tresk: test.job:1: Error opening 'nosuch.bin': " + std::string(std::strerror(ENOENT)) +
           "\ntresk: test.job:2: Error reading 'nosuch.bin'\n",
       "the channel left closed is no failed call of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestHost& host = recording_run();
    host.environment = {{"TRESK_PAUSE", "0"}, {"TRESK_STATUS", "strict"}};
    EXPECT_EQ(run_here(c.script), 2);
    EXPECT_EQ(host.errors, c.errors);
  }
}

}  // namespace
}  // namespace tresk::testing

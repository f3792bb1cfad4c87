// The settings for batch jobs: TRESK_PAUSE=0 takes every pause away, and
// TRESK_STATUS=strict gives status 2 to a run that printed an error line.
// Any other value, or none, leaves a run as it always was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

using Environment = std::map<std::string, std::string>;

// Each call of run_in() starts over with a new run, so the pauses, flushes and console text read
// after it belong to that run alone.
class BatchSettingsTest : public RunFixture {
 protected:
  // Runs with the arguments in the environment; returns the exit status.
  int run_in(const Environment& environment, const std::vector<std::string>& arguments) {
    // This must come before the environment is set, as it renews the host that holds it.
    fresh_run();
    host_->environment = environment;
    // The pointers lead into `arguments`, which outlives the call. The program's name comes first,
    // so the script or switch is the second argument.
    std::vector<const char*> argv{"tresk"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return run_script(*run_, static_cast<int>(argv.size()), argv.data());
  }
  // Adds the lengths up, because one screen can pause more than once.
  uint32_t seconds_paused() const {
    uint32_t seconds = 0;
    for (const TestHost::Pause& pause : host_->pauses()) seconds += pause.seconds;
    return seconds;
  }
};

TEST_F(BatchSettingsTest, PauseZeroTakesEveryPauseAway) {
  put_file("clean.job", ":Create out.bin :Fill 41\n");
  struct Case {
    Environment environment;
    std::vector<std::string> arguments;
    uint32_t seconds;
    const char* why;
  };
  // The value is compared as a whole and not read as a number, so "00" and "0 " do not skip. The
  // command summary pauses twice, 10 seconds together, the usage screen takes 5 and the end of a
  // run 3.
  const Case cases[] = {
      {{}, {"clean.job"}, 3, "no setting: the pause at the end of the run"},
      {{{"TRESK_PAUSE", "0"}}, {"clean.job"}, 0, "the end of the run"},
      {{{"TRESK_PAUSE", "0"}}, {"/c"}, 0, "both pauses of the command summary"},
      {{{"TRESK_PAUSE", "0"}}, {"/?"}, 0, "the usage screen"},
      {{{"TRESK_PAUSE", "0"}}, {"missing.job"}, 0, "the usage screen of a missing script"},
      {{{"TRESK_PAUSE", "1"}}, {"clean.job"}, 3, "only 0 skips"},
      {{{"TRESK_PAUSE", "00"}}, {"clean.job"}, 3, "only 0 exactly"},
      {{{"TRESK_PAUSE", ""}}, {"/c"}, 10, "an empty value"},
      {{{"TRESK_PAUSE", "0 "}}, {"/?"}, 5, "a trailing blank"},
      {{{"TRESK_STATUS", "0"}}, {"clean.job"}, 3, "the other variable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    run_in(c.environment, c.arguments);
    EXPECT_EQ(seconds_paused(), c.seconds);
    // Taking the pause away must not take away the flush that goes with it.
    EXPECT_GT(host_->flushes, 0) << "the output is out before the run ends, pause or not";
  }
}

TEST_F(BatchSettingsTest, StrictStatusTellsRunsWithErrorLinesApart) {
  put_file("in.bin", "0123456789");
  put_file("clean.job", ":Read in.bin :Create out.bin :Copy\n");
  put_file("bogus.job", ":Bogus\n:Read in.bin :Create out.bin :Copy\n");
  put_file("cycle.job", ":Read in.bin\n:Repeat 2 :Create p0.bin :Copy 5 :CopyB 1\n");
  put_file("quiet.job", ":Create all.bin\n:Repeat :Read part00.bin :Copy\n");
  struct Case {
    const char* status_setting;  // nullptr: not set
    const char* script;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {"strict", "clean.job", 0, "a clean run"},
      {"strict", "bogus.job", 2, "an unknown command, then good work"},
      {"strict", "cycle.job", 2, "an error line inside a Repeat cycle"},
      {"strict", "quiet.job", 0, "a cycle that ends quietly on a missing piece is no error"},
      {"strict", "missing.job", 1, "a missing script"},
      {nullptr, "bogus.job", 0, "no setting"},
      {"Strict", "bogus.job", 2, "the value in any letter case"},
      {"strict2", "bogus.job", 0, "a longer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Environment environment{{"TRESK_PAUSE", "0"}};
    if (c.status_setting != nullptr) environment["TRESK_STATUS"] = c.status_setting;
    EXPECT_EQ(run_in(environment, {c.script}), c.status);
  }
  // The setting changes the status only: the run still does all its work.
  EXPECT_EQ(run_in({{"TRESK_STATUS", "strict"}}, {"bogus.job"}), 2);
  EXPECT_EQ(body(), "Tresk => Error unknown command 'Bogus'\nCopy 'in.bin' => 'out.bin' 10\n");
  EXPECT_EQ(file_bytes("out.bin"), "0123456789");
  EXPECT_EQ(seconds_paused(), 3u);
}

}  // namespace
}  // namespace tresk::testing

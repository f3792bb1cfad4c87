// TRESK_SYNC=1: each file the run wrote is flushed to the disk when it is
// closed, under the name it was opened with; a flush that fails is an error
// line, which strict mode counts. Without the setting no flush is asked.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class SyncTest : public RunFixture {
 protected:
  // Runs the three statements; the flush of `failing` fails, and so does
  // the flush a rule by count names.
  int run_in(const std::map<std::string, std::string>& environment, const std::string& failing,
             const FaultRule* rule = nullptr) {
    put_file("test.job",
             ":Create a.bin :Fill 41\n:Create b.bin :Fill 42\n:Read a.bin :Write c.bin :Copy\n");
    fresh_run();
    host_->environment = environment;
    host_->failing_flush = failing;
    if (rule != nullptr) host_->add_fault(*rule);
    const char* argv[] = {"tresk", "test.job"};
    return run_script(*run_, 2, argv);
  }
};

TEST_F(SyncTest, EachFileWrittenIsFlushedAtItsClosing) {
  struct Case {
    const char* value;  // of TRESK_SYNC; nullptr: not set
    int flushes;
    const char* errors;
    const char* why;
  };
  const Case cases[] = {
      {"1", 3, "", "the three targets"},
      {nullptr, 0, "", "no setting"},
      {"", 0, "", "an empty value is none"},
      {"yes", 0, "tresk: TRESK_SYNC='yes' is unknown; the default holds: no flush at closing\n",
       "another value: one line and the default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::map<std::string, std::string> environment{{"TRESK_PAUSE", "0"}};
    if (c.value != nullptr) environment["TRESK_SYNC"] = c.value;
    EXPECT_EQ(run_in(environment, ""), 0);
    EXPECT_EQ(host_->file_flushes(), c.flushes);
    EXPECT_EQ(host_->errors, c.errors);
    EXPECT_EQ(file_bytes("c.bin"), "A");
  }
}

TEST_F(SyncTest, AFailedFlushIsAnErrorLineUnderTheFilesOwnName) {
  EXPECT_EQ(run_in({{"TRESK_SYNC", "1"}}, "b.bin"), 0);
  EXPECT_EQ(body(),
            "Fill '41' => 'a.bin'\nFill '42' => 'b.bin'\nTresk => Error writing 'b.bin'\n"
            "Copy 'a.bin' => 'c.bin' 1\n");
  EXPECT_EQ(run_in({{"TRESK_SYNC", "1"}, {"TRESK_STATUS", "strict"}}, "c.bin"), 2);
}

TEST_F(SyncTest, ARuleByCountBreaksTheFlushesItNamesAndOnlyThose) {
  struct Case {
    int nth;
    int times;  // -1: every flush from the nth on
    const char* body;
    std::vector<std::string> flushed;  // the flushes that reached the files
  };
  const Case cases[] = {
      {1,
       1,
       "Fill '41' => 'a.bin'\nTresk => Error writing 'a.bin'\nFill '42' => 'b.bin'\n"
       "Copy 'a.bin' => 'c.bin' 1\n",
       {"b.bin", "c.bin"}},
      {3,
       1,
       "Fill '41' => 'a.bin'\nFill '42' => 'b.bin'\nCopy 'a.bin' => 'c.bin' 1\n"
       "Tresk => Error writing 'c.bin'\n",
       {"a.bin", "b.bin"}},
      {2,
       -1,
       "Fill '41' => 'a.bin'\nFill '42' => 'b.bin'\nTresk => Error writing 'b.bin'\n"
       "Copy 'a.bin' => 'c.bin' 1\nTresk => Error writing 'c.bin'\n",
       {"a.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flush " << c.nth << " times " << c.times);
    FaultRule rule;
    rule.call = HostCall::flush;
    rule.nth = c.nth;
    rule.times = c.times;
    EXPECT_EQ(run_in({{"TRESK_SYNC", "1"}}, "", &rule), 0);
    EXPECT_EQ(body(), c.body);
    EXPECT_EQ(host_->file_flushes(), 3) << "a broken flush is counted too";
    std::vector<std::string> flushed;
    for (const FaultHost::Flush& flush : host_->flushes_made()) {
      EXPECT_TRUE(flush.flushed) << flush.file;
      flushed.push_back(flush.file);
    }
    EXPECT_EQ(flushed, c.flushed);
    EXPECT_EQ(file_bytes("b.bin"), "B") << "the bytes stay written";
    EXPECT_EQ(run_in({{"TRESK_SYNC", "1"}, {"TRESK_STATUS", "strict"}}, "", &rule), 2);
  }
}

}  // namespace
}  // namespace tresk::testing

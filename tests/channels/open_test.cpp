#include "channels/open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk {
namespace {

using testing::RunFixture;
using testing::sample_bytes;
using testing::TestHost;

class OpenTest : public RunFixture {};

TEST_F(OpenTest, WriteKeepsTheLengthCreateTruncates) {
  const std::string old_bytes = sample_bytes(100);
  put_file("two.bin", "AB");

  put_file("old.bin", old_bytes);
  EXPECT_EQ(run(":Read two.bin\n:Write old.bin\n:Copy\n"), 0);
  EXPECT_EQ(file_bytes("old.bin"), "AB" + old_bytes.substr(2))
      << "overwritten from byte 0, not appended";

  put_file("old.bin", old_bytes);
  EXPECT_EQ(run(":Read two.bin\n:Create old.bin\n:Copy\n"), 0);
  EXPECT_EQ(file_bytes("old.bin"), "AB");

  EXPECT_EQ(run(":Write new.bin\n:Create other.bin\n"), 0);
  EXPECT_EQ(body(), "");
  EXPECT_TRUE(file_exists("new.bin") && file_exists("other.bin")) << "both write modes create";
  EXPECT_EQ(file_bytes("new.bin"), "");
}

TEST_F(OpenTest, FailedReadKeepsTheNameForLaterMessages) {
  EXPECT_EQ(run(":Read missing.bin\n:Create out.bin\n:Copy\n"), 0);
  EXPECT_EQ(body(),
            "Tresk => Error opening 'missing.bin'\n"
            "Tresk => Error reading 'missing.bin'\n");
}

TEST_F(OpenTest, EmptyNameAndFolderNamesFailToOpen) {
  ASSERT_EQ(mkdir("folder", 0777), 0);
  EXPECT_EQ(run(":Read\n:ReadB folder\n:Create folder\n:Write folder\n:Create\n"), 0);
  EXPECT_EQ(body(),
            "Tresk => Error opening ''\n"
            "Tresk => Error opening 'folder'\n"
            "Tresk => Error opening 'folder'\n"
            "Tresk => Error opening 'folder'\n"
            "Tresk => Error opening ''\n");
  EXPECT_EQ(run_->source.handle, 0);
}

TEST_F(OpenTest, ByteOf128AndMoreIsPartOfTheName) {
  put_file("in.bin", "xyz");
  EXPECT_EQ(run(":Read in.bin\n:Create a\377b\xa0.bin\n:Copy\n"), 0);
  EXPECT_EQ(body(), "Copy 'in.bin' => 'a\377b\xa0.bin' 3\n");
  EXPECT_EQ(file_bytes("a\377b\xa0.bin"), "xyz");
}

TEST_F(OpenTest, OneFileOpenOnAllThreeChannelsIsPatchedInPlace) {
  const std::string original = sample_bytes(64);
  put_file("x.bin", original);
  EXPECT_EQ(run(":Write x.bin\n:Read x.bin\n:ReadB x.bin\n"
                ":RPos 10 :WPos 0 :Copy 4\n"
                ":RPosB 40 :WPos 60 :CopyB 4\n"),
            0);
  std::string expected = original;
  expected.replace(0, 4, original.substr(10, 4));
  expected.replace(60, 4, original.substr(40, 4));
  EXPECT_EQ(file_bytes("x.bin"), expected);
  EXPECT_EQ(body(), "Copy 'x.bin' => 'x.bin' 4\nCopy 'x.bin' => 'x.bin' 4\n");
}

TEST_F(OpenTest, NextCreateClosesTheFormerTargetComplete) {
  put_file("in.bin", "0123456789");
  EXPECT_EQ(run(":Read in.bin\n:Create a.bin\n:Copy 3\n:Create b.bin\n:Copy 2\n"), 0);
  EXPECT_EQ(file_bytes("a.bin"), "012");
  EXPECT_EQ(file_bytes("b.bin"), "34");
}

TEST_F(OpenTest, FailedReadClosesTheFileTheChannelHeld) {
  put_file("a.bin", "aaaa");
  TestHost& host = recording_run();
  Channel& source = run_->source;
  open_statement(*run_, source, OpenMode::read, "a.bin");
  const native_int old_handle = source.handle;
  ASSERT_GT(old_handle, 0);

  EXPECT_GT(open_channel(*run_, source, OpenMode::read), 0) << "the same name opens again";
  EXPECT_EQ(host.closes(), std::vector<native_int>{old_handle});
  const native_int reopened = source.handle;

  open_statement(*run_, source, OpenMode::read, "missing.bin");
  EXPECT_EQ(source.handle, 0);
  EXPECT_STREQ(source.name, "missing.bin");
  EXPECT_EQ(host.closes(), (std::vector<native_int>{old_handle, reopened}));
  EXPECT_EQ(console(), "Tresk => Error opening 'missing.bin'\n");
}

TEST_F(OpenTest, FailedCloseOfTheOldFileIsReportedAndTheOpenGoesOn) {
  put_file("a.bin", "aaaa");
  put_file("b.bin", "bbbb");
  TestHost& host = recording_run();
  host.arm(testing::HostCall::close, 1, testing::Fault::fail, true);
  EXPECT_EQ(run_on_host(":Read a.bin\n:Read b.bin\n:Create out.bin\n:Copy\n:Create out2.bin\n"), 0);
  ASSERT_EQ(host.closes().size(), 4u);
  auto closing = [](native_int handle) {
    return "Tresk => Error closing #" + std::to_string(handle) + "\n";
  };
  EXPECT_EQ(body(), closing(host.closes()[0]) + "Copy 'b.bin' => 'out.bin' 4\n" +
                        closing(host.closes()[1]) + closing(host.closes()[3]));
  EXPECT_EQ(file_bytes("out.bin"), "bbbb") << "the open after the failed close went on";
}

TEST_F(OpenTest, EndOfRunClosesInOrderAndReportsOnlyTheTargetsFailure) {
  put_file("a.bin", "aaaa");
  TestHost& host = recording_run();
  host.arm(testing::HostCall::close, 1, testing::Fault::fail, true);
  EXPECT_EQ(run_on_host(":Read a.bin\n:ReadB a.bin\n:Create out.bin\n"), 0);
  ASSERT_EQ(host.closes().size(), 3u) << "source, source_b and target";
  const native_int source = host.closes()[0];
  const native_int source_b = host.closes()[1];
  const native_int target = host.closes()[2];
  EXPECT_NE(source, source_b);
  EXPECT_NE(source_b, target);
  // Written data may be lost when the target's close fails: "<OK>" must not stand alone.
  EXPECT_EQ(console(), "Tresk: reading 'test.job'\nTresk => Error closing #" +
                           std::to_string(target) + "\n\n<OK>\n");
  EXPECT_EQ(run_->source.handle, 0);
  EXPECT_EQ(run_->source_b.handle, 0);
  EXPECT_EQ(run_->target.handle, 0);
}

}  // namespace
}  // namespace tresk

// A Copy that the host copied leaves the read back of its last block into
// the buffer waiting until a statement may see the buffer or change the
// block's file. Random scripts run once with the host's copy refused (every
// block passes through the buffer) and once with it, statement by
// statement: after each, the console, the files, the positions, the size of
// the last transfer and the buffer's front as the next statement would find
// it must be the same; and the whole buffer must be what the host's path
// leaves when every block is read back at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channels/read_back.h"
#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

struct Snapshot {
  std::string console;
  std::map<std::string, std::string> files;
  std::vector<file_pos> positions;
  file_size last_transfer_size;
  std::string front;
  std::string buffer;  // all of it, a waiting block read back
};

class RefillDifferentialTest : public RunFixture {
 protected:
  // The buffer's front as the next statement would find it, a waiting block
  // read back first (on a copy of the run, so that the run goes on as it
  // stood): the block SkipDup searches for, or else the last block of a Copy.
  Snapshot snapshot() {
    auto probe = std::make_unique<tresk::Run>(*run_);
    read_back_block(*probe);
    const file_size last = probe->state.last_transfer_size;
    const size_t front = static_cast<size_t>(last <= 8192 ? last : (last - 1) % 32768 + 1);
    const char* bytes = reinterpret_cast<const char*>(probe->transfer.bytes);
    Snapshot shot{console(), {}, {}, last, std::string(bytes, front), std::string(bytes, 32768)};
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name != "test.job") shot.files[name] = file_bytes(name);
    }
    for (const Channel* channel : {&run_->source, &run_->source_b, &run_->target})
      shot.positions.push_back(channel->handle == 0 ? -2 : position_of(*channel));
    return shot;
  }

  // Runs the script on fresh copies of the inputs, a snapshot after every
  // statement and one after the end of the run. With `at_once`, a block
  // left waiting is read back right after its statement, as if it never
  // waited.
  std::vector<Snapshot> run_steps(const std::string& script, bool host_copies,
                                  bool at_once = false) {
    TestHost& host = recording_run();  // first: the last run's host lets go of its script
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove(entry.path());
    put_file("a.bin", sample_bytes(140000, 3));
    put_file("b.bin", sample_bytes(70001, 4));
    put_file("test.job", script);
    host.keep_log = false;
    host.host_copies = host_copies;
    std::vector<Snapshot> shots;
    EXPECT_TRUE(host.open_script("test.job"));
    while (run_next_statement(*run_) && shots.size() < 400) {
      if (at_once) read_back_block(*run_);
      shots.push_back(snapshot());
    }
    end_statements(*run_);
    shots.push_back(snapshot());
    return shots;
  }

  // The script with the host's copy and without, and with every block read
  // back at once: alike after every statement.
  void expect_alike(const std::string& script) {
    const std::vector<Snapshot> expected = run_steps(script, false);
    const std::vector<Snapshot> fast = run_steps(script, true);
    const std::vector<Snapshot> at_once = run_steps(script, true, true);
    ASSERT_EQ(fast.size(), expected.size());
    ASSERT_EQ(at_once.size(), expected.size());
    for (size_t i = 0; i < fast.size(); ++i) {
      SCOPED_TRACE("after statement " + std::to_string(i + 1));
      ASSERT_EQ(fast[i].console, expected[i].console);
      ASSERT_EQ(fast[i].positions, expected[i].positions);
      ASSERT_EQ(fast[i].last_transfer_size, expected[i].last_transfer_size);
      ASSERT_TRUE(fast[i].front == expected[i].front) << "the buffer's front differs";
      ASSERT_TRUE(fast[i].files == expected[i].files) << "the files differ";
      // Beyond its front the buffer holds what the host's path leaves there.
      ASSERT_TRUE(fast[i].buffer == at_once[i].buffer) << "the buffer differs";
    }
  }
};

// A draw below `count`.
uint32_t draw(std::mt19937& random, uint32_t count) {
  return static_cast<uint32_t>(random() % count);
}

// Sizes on and around the buffer's blocks, as Copy arguments.
std::string random_size(std::mt19937& random) {
  static const uint32_t sizes[] = {1, 100, 8192, 32767, 32768, 32769, 65535, 65536, 98304, 100000};
  const uint32_t size =
      sizes[draw(random, static_cast<uint32_t>(std::size(sizes)))] + draw(random, 3);
  return std::to_string(size - 1);
}

std::string random_statement(std::mt19937& random) {
  static const char* const fixed[] = {
      ":Read a.bin",
      ":Read b.bin",
      ":ReadB b.bin",
      ":ReadB a.bin",
      ":Create c.bin",
      ":Write c.bin",
      ":Create a.bin",
      ":Write ./a.bin",
      ":Create ./b.bin",
      ":SkipDup",
      ":SkipDup 100",
      ":Fill 0102",
      ":Copy",
      ":CopyB",
      ":System echo x> a.bin",
      ":System echo yy> d.bin",
      ":Copy 64K",
      ":From 0a0b",
      ":UpTo 0c0d",
      ":UpToB",
  };
  const uint32_t kind = draw(random, 10);
  std::string statement = fixed[draw(random, static_cast<uint32_t>(std::size(fixed)))];
  if (kind < 4) statement = ":Copy " + random_size(random);
  if (kind == 4) statement = ":CopyB " + random_size(random);
  if (kind == 5) {
    const char* const seeks[] = {":RPos ", ":RPosB ", ":WPos "};
    statement = seeks[draw(random, 3)];
    statement += std::to_string(draw(random, 150000));
  }
  return statement;
}

std::string random_script(std::mt19937& random) {
  std::string script = ":Read a.bin :ReadB b.bin :Create c.bin\n";
  const uint32_t lines = 3 + draw(random, 8);
  for (uint32_t line = 0; line < lines; ++line) {
    const uint32_t statements = 1 + draw(random, 4);
    if (draw(random, 4) == 0) {  // pieces of counted names, read back too
      script += ":Repeat ";
      script += std::to_string(1 + draw(random, 4));
      script += draw(random, 2) == 0 ? " :Create p0000.bin" : " :Read p0000.bin";
    }
    for (uint32_t s = 0; s < statements; ++s) {
      script += ' ';
      script += random_statement(random);
    }
    script += "\n";
  }
  return script;
}

TEST_F(RefillDifferentialTest, EveryStatementSeesWhatTheBufferLoopLeaves) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 150; ++trial) {
    const std::string script = random_script(random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ":\n" + script);
    expect_alike(script);
  }
}

// The cases in which a waiting block must be read before the statement
// goes on, each on its own.
TEST_F(RefillDifferentialTest, TheBlockIsReadBeforeItsFileChanges) {
  const struct {
    const char* script;
    const char* why;
  } cases[] = {
      {":Read a.bin :Create c.bin :Copy 64K :Create ./a.bin :SkipDup\n",
       "a create of the input through another name empties it"},
      {":Read a.bin :Create c.bin :Copy 64K :System echo x> a.bin\n:Copy 10 :SkipDup\n",
       "a command rewrites the input"},
      {":Read a.bin :Create c.bin :RPos 131000 :Copy\n:Read b.bin :SkipDup\n",
       "the input is closed; the block is one SkipDup reads"},
      {":Read a.bin :Create c.bin :RPos 133000 :Copy 40000 :Copy 40000 :SkipDup\n",
       "a Copy that moves nothing leaves the block to the next statement"},
      {":Read a.bin :Create c.bin :Copy 64K :Copy 100 :SkipDup\n",
       "a Copy through the buffer overwrites only part of the block"},
      {":Read a.bin :Create c.bin :RPos 131000 :Copy :Copy 40000\n",
       "the run ends; the block is one SkipDup would read"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.script) + row.why);
    expect_alike(row.script);
  }
}

}  // namespace
}  // namespace tresk::testing

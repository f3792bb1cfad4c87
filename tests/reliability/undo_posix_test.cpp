// The undo journal against crashes: a run that stops at any call of its host
// and a journal torn at any byte of its last records are both put back by
// the restore to the files as they were before the run.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "host/journal_host.h"
#include "interp/run_loop.h"
#include "support/fault_host.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// A host that crashes after its nth call on files: from then on every call
// on a file fails, so that nothing after it reaches the files.
class CrashHost : public FaultHost {
 public:
  CrashHost(Host& inner, long crash_after) : FaultHost(inner), left_(crash_after) {}
  long calls_made() const { return made_; }

  native_int open_file(const char* name, OpenMode mode) override {
    return crash() ? -1 : FaultHost::open_file(name, mode);
  }
  io_result read_file(native_int handle, void* buffer, io_size count) override {
    return crash() ? -1 : FaultHost::read_file(handle, buffer, count);
  }
  io_result write_file(native_int handle, const void* buffer, io_size count) override {
    return crash() ? -1 : FaultHost::write_file(handle, buffer, count);
  }
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override {
    return crash() ? -1 : FaultHost::seek_file(handle, offset, origin);
  }
  int close_file(native_int handle) override {
    const bool crashed = crash();
    const int result = FaultHost::close_file(handle);  // the handle goes all the same
    return crashed ? -1 : result;
  }
  file_pos copy_between(native_int input, native_int output, file_size count) override {
    return crash() ? -1 : FaultHost::copy_between(input, output, count);
  }
  int reserve_file(native_int handle, file_pos at, file_size count) override {
    return crash() ? -1 : FaultHost::reserve_file(handle, at, count);
  }
  file_pos write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                        io_size block) override {
    return crash() ? -1 : FaultHost::write_blocks(handle, bytes, count, block);
  }
  file_pos show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) override {
    return crash() ? -1 : FaultHost::show_span(handle, offset, count, view);
  }
  bool map_file(native_int handle, file_size& data, file_size& hole) override {
    return !crash() && FaultHost::map_file(handle, data, hole);
  }
  bool rename_file(const char* from, const char* to) override {
    return !crash() && FaultHost::rename_file(from, to);
  }
  bool remove_file(const char* name) override { return !crash() && FaultHost::remove_file(name); }

 private:
  bool crash() {
    ++made_;
    return left_-- <= 0;
  }
  long left_;
  long made_ = 0;
};

using Files = std::map<std::string, std::string>;

struct CrashJob {
  const char* name;
  Files before;  // the folder's files ("" + size: a sparse file of that size)
  const char* script;
};

std::string bytes_of(size_t count, uint32_t seed) {
  return sample_bytes(count, seed);
}

class UndoTest : public RunFixture {
 protected:
  // Every file of the folder but the script and the journal.
  Files folder_files() const {
    Files files;
    for (const auto& item : std::filesystem::directory_iterator(folder())) {
      const std::string name = item.path().filename().string();
      if (name != "test.job" && name != "undo.journal") files[name] = file_bytes(name);
    }
    return files;
  }
  void lay_out(const Files& files) {
    for (const auto& item : std::filesystem::directory_iterator(folder()))
      std::filesystem::remove(item.path());
    for (const auto& [name, bytes] : files) put_file(name, bytes);
  }
  // Runs the script with the journal over a host that crashes after
  // `crash_after` calls; returns the calls the run made.
  long run_journaled(const std::string& script, long crash_after) {
    put_file("test.job", script);
    TestHost test_host;
    CrashHost crash(test_host, crash_after);
    long made = 0;
    {
      JournalHost journal(crash);
      EXPECT_TRUE(journal.start("undo.journal")) << journal.reason();
      auto record = std::make_unique<tresk::Run>();
      reset_run(*record, journal);
      const char* argv[] = {"tresk", "test.job"};
      run_script(*record, 2, argv);
      made = crash.calls_made();
    }
    return made;
  }
  int restore(std::string& errors) {
    std::string out;
    return restore_journal("undo.journal", out, errors);
  }
};

TEST_F(UndoTest, ACrashAtAnyCallIsTakenBackToTheFilesBeforeTheRun) {
  const std::string sparse = std::string(40000, '\0') + bytes_of(300, 9) + std::string(30000, '\0');
  const CrashJob jobs[] = {
      {"patch",
       {{"a.bin", bytes_of(3000, 1)}},
       ":Write a.bin :WPos 0x10 :Fill 00.00.01.ba\n:WPos END-1 :Fill ff\n"},
      {"write over a longer file",
       {{"a.bin", bytes_of(8000, 1)}, {"s.bin", bytes_of(5000, 2)}},
       ":Read s.bin :Write a.bin :Copy\n"},
      {"write over a shorter file",
       {{"a.bin", bytes_of(3000, 1)}, {"s.bin", bytes_of(8000, 2)}},
       ":Read s.bin :Write a.bin :Copy\n"},
      {"create over a file",
       {{"a.bin", bytes_of(6000, 1)}, {"s.bin", bytes_of(2000, 2)}},
       ":Read s.bin :Create a.bin :Copy\n"},
      {"copy within a file forward",
       {{"a.bin", bytes_of(9000, 1)}},
       ":Read a.bin :Write a.bin :WPos 1000 :Copy 6000\n"},
      {"copy within a file back",
       {{"a.bin", bytes_of(9000, 1)}},
       ":Read a.bin :RPos 1000 :Write a.bin :Copy 6000\n"},
      {"join into a file",
       {{"p00.bin", bytes_of(2000, 3)},
        {"p01.bin", bytes_of(2500, 4)},
        {"j.bin", bytes_of(3000, 5)}},
       ":Create j.bin\n:Repeat :Read p00.bin :Copy\n"},
      {"split over pieces",
       {{"big.bin", bytes_of(10000, 6)},
        {"q00.bin", bytes_of(100, 7)},
        {"q01.bin", bytes_of(5000, 8)}},
       ":Read big.bin\n:Repeat :Create q00.bin :Copy 3000\n"},
      {"sparse file",
       {{"h.bin", sparse}},
       ":Write h.bin :WPos 20000 :Fill aa.bb\n:WPos END+10 :Fill cc\n"},
  };
  for (const CrashJob& job : jobs) {
    lay_out(job.before);
    const long calls = run_journaled(job.script, 1L << 30);
    ASSERT_NE(folder_files(), job.before) << job.name << ": the run changed nothing";
    for (long crash_after = 0; crash_after <= calls; ++crash_after) {
      lay_out(job.before);
      run_journaled(job.script, crash_after);
      std::string errors;
      EXPECT_EQ(restore(errors), 0)
          << job.name << ", crash after " << crash_after << ": " << errors;
      ASSERT_EQ(folder_files(), job.before) << job.name << ", crash after " << crash_after;
    }
  }
}

TEST_F(UndoTest, AJournalTornInItsLastRecordsPassesThemOver) {
  // The journal of a patch: the file, 4 old bytes, 1 old byte, the stamp at
  // the close. A cut in the 1-byte record stands for a crash before that
  // write; one in the stamp, for a crash behind the last write.
  const std::string old = bytes_of(3000, 1);
  lay_out({{"a.bin", old}});
  run_journaled(":Write a.bin :WPos 0x10 :Fill 00.00.01.ba\n:WPos END-1 :Fill ff\n", 1L << 30);
  const std::string patched = file_bytes("a.bin");
  const std::string journal = file_bytes("undo.journal");
  const size_t stamp_at = journal.size() - 72;
  const size_t last_bytes_at = stamp_at - (72 + 1);
  std::string last_byte_kept = old;
  last_byte_kept.back() = patched.back();
  for (size_t cut = last_bytes_at; cut < journal.size(); ++cut) {
    for (const bool flipped : {false, true}) {
      std::string torn = journal.substr(0, flipped ? journal.size() : cut);
      if (flipped) torn[cut] = static_cast<char>(torn[cut] ^ 0x20);
      put_file("undo.journal", torn);
      put_file("a.bin", cut < stamp_at ? patched.substr(0, 2999) + old.back() : patched);
      std::string errors;
      EXPECT_EQ(restore(errors), 0) << "cut at " << cut << ": " << errors;
      EXPECT_EQ(file_bytes("a.bin"), old) << "cut at " << cut << (flipped ? ", flipped" : "");
    }
  }
}

}  // namespace
}  // namespace tresk::testing

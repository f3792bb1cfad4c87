// The undo journal in the real program's system calls. The write-ahead
// rule: no call that changes a file of the run (a write, a copy into it, a
// cut, an opening that makes or empties it) comes while records written to
// the journal are not flushed to the disk yet (traced by strace; without
// it, or where tracing is not allowed, that test is skipped). And the
// journal holds no descriptor for each file of a run that writes more
// files than it may have open.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "support/run_fixture.h"
#include "support/scratch_folder.h"

namespace tresk {
namespace {

struct Trace {
  int changes = 0;  // calls that changed a file of the run
  int journal_syncs = 0;
  std::string early;  // the first change made before the journal was flushed
};

// Reads strace's lines: `name(arguments) = result`.
Trace read_trace(const std::string& path) {
  Trace trace;
  std::ifstream lines(path);
  const std::regex call(R"re(^(\w+)\((.*)\)\s+=\s+(-?\d+))re");
  const std::regex opened(R"re(^[^,]+, "([^"]*)", ([A-Z_|]+))re");
  std::map<long, std::string> targets;  // descriptors open for writing, by name
  long journal = -1;
  bool unsynced = false;
  std::string line;
  auto changed = [&](const std::string& what) {
    ++trace.changes;
    if (unsynced && trace.early.empty()) trace.early = what;
  };
  while (std::getline(lines, line)) {
    std::smatch parts;
    if (!std::regex_search(line, parts, call)) continue;
    const std::string name = parts[1], arguments = parts[2];
    const long result = std::stol(parts[3]);
    const long first = std::atol(arguments.c_str());
    if (result < 0) continue;
    if (name == "openat") {
      std::smatch open;
      if (!std::regex_search(arguments, open, opened)) continue;
      const std::string file = open[1], flags = open[2];
      if (file.find("undo.journal") != std::string::npos) {
        if (flags.find("O_WRONLY") != std::string::npos) journal = result;
        continue;
      }
      if (flags.find("O_WRONLY") == std::string::npos && flags.find("O_RDWR") == std::string::npos)
        continue;
      targets[result] = file;
      if (flags.find("O_CREAT") != std::string::npos || flags.find("O_TRUNC") != std::string::npos)
        changed(line);
    } else if (name == "close") {
      targets.erase(first);
      if (first == journal) journal = -1;
    } else if (name == "fsync" || name == "fdatasync") {
      if (first == journal) {
        unsynced = false;
        ++trace.journal_syncs;
      }
    } else if (name == "write" || name == "pwrite64" || name == "writev" || name == "ioctl" ||
               name == "ftruncate" || name == "fallocate") {
      if (first == journal && name != "ftruncate") unsynced = true;
      if (targets.count(first) != 0 && name != "ioctl") changed(line);
    } else if (name == "copy_file_range" || name == "sendfile") {
      // The written descriptor: copy_file_range's third argument, sendfile's first.
      long out = first;
      if (name == "copy_file_range") {
        const size_t comma = arguments.find(',', arguments.find(',') + 1);
        out = std::atol(arguments.c_str() + comma + 1);
      }
      if (out == journal) unsynced = true;
      if (targets.count(out) != 0) changed(line);
    }
  }
  return trace;
}

TEST(UndoOrderTest, NoFileChangesWhileTheJournalIsNotFlushed) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no strace, or tracing is not allowed here";
  testing::ScratchFolder scratch("tresk-undo-order");
  scratch.put_file("a.bin", testing::sample_bytes(300000, 1));
  scratch.put_file("b.bin", testing::sample_bytes(200000, 2));
  scratch.put_file("q00.bin", testing::sample_bytes(5000, 3));
  scratch.put_file("s.bin", testing::sample_bytes(250000, 4));
  scratch.put_file("test.job",
                   ":Write a.bin :WPos 10 :Fill 00.01\n:WPos END-1 :Fill ff\n"
                   ":Read s.bin :Write a.bin :Copy\n"
                   ":Read s.bin :Create b.bin :Copy 100K\n"
                   ":Read s.bin\n:Repeat :Create q00.bin :Copy 90K\n"
                   ":Create new.bin :Fill 41\n");
  const std::string command =
      "cd '" + scratch.folder() +
      "' && TRESK_PAUSE=0 TRESK_UNDO=undo.journal strace -qq -s 0 -o trace.txt "
      "-e trace=openat,close,write,pwrite64,writev,ioctl,ftruncate,fallocate,copy_file_range,"
      "sendfile,fsync,fdatasync " TRESK_BINARY " test.job >log.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << scratch.file_bytes("log.txt");
  const Trace trace = read_trace(scratch.folder() + "/trace.txt");
  EXPECT_GT(trace.changes, 8);
  EXPECT_GT(trace.journal_syncs, 0);
  EXPECT_EQ(trace.early, "") << "a change before the journal was flushed";
}

TEST(UndoOrderTest, ARunOverMoreFilesThanItMayHoldOpenIsJournaled) {
  testing::ScratchFolder scratch("tresk-undo-files");
  const std::string old = testing::sample_bytes(150 * 1000, 7);
  const std::string input = testing::sample_bytes(150 * 1000, 8);
  for (int piece = 0; piece < 150; ++piece) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.bin", piece);
    scratch.put_file(name, old.substr(static_cast<size_t>(piece) * 1000, 1000));
  }
  scratch.put_file("big.bin", input);
  scratch.put_file("test.job", ":Read big.bin\n:Repeat :Create p000.bin :Copy 1000\n");
  const std::string command = "cd '" + scratch.folder() +
                              "' && ulimit -n 40 && TRESK_PAUSE=0 TRESK_UNDO=undo.journal "
                              "" TRESK_BINARY
                              " test.job >log.txt 2>&1 && "
                              "" TRESK_CHECK_BINARY " --undo undo.journal >check.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << scratch.file_bytes("log.txt");
  EXPECT_EQ(scratch.file_bytes("log.txt").find("Error"), std::string::npos)
      << scratch.file_bytes("log.txt");
  for (int piece = 0; piece < 150; ++piece) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.bin", piece);
    ASSERT_EQ(scratch.file_bytes(name), old.substr(static_cast<size_t>(piece) * 1000, 1000))
        << name;
  }
}

}  // namespace
}  // namespace tresk

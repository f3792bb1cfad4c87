// The fault sweep: whole jobs run once for every host call of a kind, each
// time with that one call broken (failed, or moving fewer bytes than asked),
// until the job runs without meeting the broken call. Every run must report
// the failure with its error line, go on to "<OK>" and status 0, leave in
// each file exactly the bytes the host was told to write, have written
// nothing that it did not read from the input at the place its trace lines
// claim, and touch no file through a handle that is not open.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

using Files = std::map<std::string, std::string>;

struct Job {
  std::string name;
  Files files;         // the files in the folder before the run
  std::string script;  // the job
};

// Bytes with markers DE AD BE EF at the given places.
std::string with_markers(std::string bytes, const std::vector<size_t>& places) {
  for (size_t at : places) bytes.replace(at, 4, "\xDE\xAD\xBE\xEF");
  return bytes;
}

std::vector<Job> jobs() {
  const std::string big = sample_bytes(100000, 7);
  const std::string block = sample_bytes(600, 8);
  std::vector<Job> list;
  list.push_back(
      {"split", {{"in.bin", big}}, ":Read in.bin\n:Repeat :Create part00.bin :Copy 40000\n"});
  list.push_back({"join",
                  {{"part00.bin", sample_bytes(40000, 9)},
                   {"part01.bin", sample_bytes(33000, 10)},
                   {"part02.bin", sample_bytes(5, 11)}},
                  ":Create joined.bin\n:Repeat :Read part00.bin :Copy\n"});
  list.push_back({"cut a range",
                  {{"in.bin", big}},
                  ":Read in.bin :RPos 1000 :Create range.bin :Copy 70000\n"
                  ":RPos END-100 :Create tail.bin :Copy\n"});
  list.push_back({"patch in place",
                  {{"image.bin", big}},
                  ":Write image.bin :WPos 0x10 :Fill 00.00.01.ba\n"
                  ":Read image.bin :RPos 40000 :WPos 70000 :Copy 300\n"
                  ":WPos END-1 :Fill ff\n"});
  list.push_back({"cut at markers",
                  {{"stream.bin", with_markers(big, {300, 32766, 60000, 99996})}},
                  ":Read stream.bin :From de.ad.be.ef\n"
                  ":Repeat :Create rec00.bin :UpTo de.ad.be.ef\n"});
  list.push_back({"skip repeated blocks",
                  {{"frames.bin", block + block + sample_bytes(600, 12) + block +
                                      sample_bytes(40000, 13) + block}},
                  ":Read frames.bin :Create unique.bin\n"
                  ":Repeat :Copy 600 :SkipDup 40000\n"});
  std::string far = with_markers(sample_bytes(300000, 14), {200000, 250001});
  far.replace(280000, 16, far.substr(250100, 16));
  list.push_back({"search far ahead",
                  {{"far.bin", far}},
                  ":Read far.bin :From de.ad.be.ef :Create rec.bin :UpTo de.ad.be.ef\n"
                  ":Copy 16 :SkipDup\n:RPos 0 :Create all.bin :UpTo 77.66.55.44.33\n"});
  list.push_back({"fill in a Repeat line",
                  {},
                  ":Create fill.bin\n:Repeat 4 :Fill 41.42.43 :Fill 0d.0a\n"
                  ":Repeat 3 :Create f00.bin :Fill 01.02.03.04\n"});
  return list;
}

struct Sweep {
  HostCall call;
  Fault fault;
};

// Which of the host's own ways of moving and showing bytes a run may use.
struct Paths {
  bool copies;  // the host copies between files
  bool spans;   // the host shows the searches spans of their files
};
const Paths all_paths[] = {{false, false}, {true, true}, {false, true}};

std::string describe(const Sweep& sweep, const Paths& paths) {
  return std::string(sweep.fault == Fault::fail ? "failed " : "short ") + call_name(sweep.call) +
         (paths.copies ? ", the host copying between files" : "") +
         (paths.spans ? ", the files shown in place" : "");
}

const Sweep sweeps[] = {
    {HostCall::open, Fault::fail},        {HostCall::read, Fault::fail},
    {HostCall::write, Fault::fail},       {HostCall::seek, Fault::fail},
    {HostCall::close, Fault::fail},       {HostCall::read, Fault::short_move},
    {HostCall::write, Fault::short_move}, {HostCall::copy, Fault::fail},
    {HostCall::copy, Fault::short_move},
};

// Faults that the job rides out unseen: a read that brings fewer bytes is
// read on, and a host copy that is refused or stops short is taken up by
// the buffer where it stopped.
bool unseen(const Sweep& sweep) {
  return sweep.call == HostCall::copy ||
         (sweep.call == HostCall::read && sweep.fault == Fault::short_move);
}

struct Clean {
  std::string console;
  Files files;
  int calls[host_call_kinds];
};

constexpr int most_calls = 3000;  // far more than any job makes
// Host calls after which a job that does not end by itself is stopped.
constexpr size_t most_host_calls = 100000;

class FaultSweepTest : public RunFixture {
 protected:
  // Puts the job's files in place of whatever the last run left.
  void prepare(const Job& job) {
    namespace fs = std::filesystem;
    std::vector<fs::path> old;
    for (const auto& entry : fs::directory_iterator(folder())) old.push_back(entry.path());
    for (const fs::path& path : old) fs::remove_all(path);
    for (const auto& [name, bytes] : job.files) put_file(name, bytes);
  }

  Files folder_files() const {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      if (entry.path().filename() != "test.job")
        files[entry.path().filename().string()] = file_bytes(entry.path().filename().string());
    return files;
  }

  // Runs the job with the nth call of the sweep broken (0: none).
  TestHost& run_job(const Job& job, const Sweep& sweep, int nth, bool lasting, int& status,
                    const Paths& paths = {false, false}) {
    TestHost& host = recording_run();
    prepare(job);
    host.log_bytes = true;
    host.call_limit = most_host_calls;
    host.arm(sweep.call, nth, sweep.fault, lasting);
    host.host_copies = paths.copies;
    host.host_spans = paths.spans;
    status = run_here(job.script);
    return host;
  }

  static bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
  }
  static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // The error line that the broken call must bring at once. With `lasting`,
  // later calls failed too and may bring lines of their own; one of them
  // must be of the broken call's kind.
  void expect_error_line(const TestHost& host, const HostEvent& fault, bool lasting) {
    const std::string after = host.console.substr(fault.console_offset);
    const std::string prefix = "Tresk => Error ";
    switch (fault.call) {
      case HostCall::open:
        if (fault.mode == OpenMode::read && fault.cycle_state != CycleState::idle) {
          // A counted input that cannot be opened ends its cycle without a word.
          EXPECT_FALSE(starts_with(after, prefix + "opening")) << after;
        } else {
          EXPECT_TRUE(starts_with(after, prefix + "opening '" + fault.file + "'\n")) << after;
        }
        break;
      // A lasting fault may first meet a call that loses nothing (a read or
      // seek that only refills the buffer behind a host copy): a later one reports.
      case HostCall::read:
        if (fault.result < 0) {
          EXPECT_TRUE(lasting ? contains(after, prefix + "reading '")
                              : starts_with(after, prefix + "reading '" + fault.file + "'\n"))
              << after;
        }
        break;
      case HostCall::write:
        EXPECT_TRUE(lasting ? contains(after, prefix + "writing ")
                            : starts_with(after, prefix + "writing " + fault.file + "\n") ||
                                  starts_with(after, prefix + "writing '" + fault.file + "'\n"))
            << after;
        break;
      case HostCall::seek:
        EXPECT_TRUE(lasting ? contains(after, prefix + "seeking ")
                            : starts_with(after, prefix + "seeking " + fault.file + "\n"))
            << after;
        break;
      case HostCall::close:
        if (fault.source_handle) {
          // The inputs are closed at the end without a word: nothing of theirs is lost.
          if (lasting) {
            EXPECT_FALSE(starts_with(after, prefix + "closing #" + std::to_string(fault.handle)))
                << after;
          } else {
            EXPECT_EQ(after, "\n<OK>\n");
          }
        } else {
          EXPECT_TRUE(
              starts_with(after, prefix + "closing #" + std::to_string(fault.handle) + "\n"))
              << after;
        }
        break;
      default:
        ADD_FAILURE() << "a broken " << call_name(fault.call) << " is taken up unseen";
        break;
    }
  }

  Clean clean_run(const Job& job, const Paths& paths) {
    int status = -1;
    TestHost& host = run_job(job, {HostCall::open, Fault::fail}, 0, false, status, paths);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host.console.find("Error"), std::string::npos) << host.console;
    Clean clean{host.console, folder_files(), {}};
    for (int c = 0; c < host_call_kinds; ++c) clean.calls[c] = host.calls(static_cast<HostCall>(c));
    return clean;
  }

  // A broken call that lost nothing (say, one that only refilled the buffer
  // with bytes a host copy had moved already) may pass unseen: the run ends
  // as the clean run did.
  bool same_as(const Clean& clean, const TestHost& host) const {
    return host.console == clean.console && folder_files() == clean.files;
  }

  // What every run must show, broken call or not.
  void expect_sound_run(const Job& job, const TestHost& host, int status) {
    EXPECT_EQ(status, 0);
    const std::string& console = host.console;
    ASSERT_GE(console.size(), 6u);
    EXPECT_EQ(console.substr(console.size() - 6), "\n<OK>\n");
    expect_calls_on_open_handles(host.events);
    const Files after = folder_files();
    for (const auto& [name, bytes] : replay(job, host.events, host.events.size())) {
      SCOPED_TRACE(name);
      ASSERT_EQ(after.count(name), 1u) << "file missing";
      EXPECT_TRUE(after.at(name) == bytes) << "the file does not hold what was written";
    }
    expect_traces_hold(job, host);
  }

  // Replays the host calls over the files as they were before the run: what
  // each file must hold afterwards. `upto` stops the replay before that event.
  static Files replay(const Job& job, const std::vector<HostEvent>& events, size_t upto) {
    Files images = job.files;
    for (size_t i = 0; i < upto && i < events.size(); ++i) {
      const HostEvent& event = events[i];
      if (event.call == HostCall::open && event.result > 0 && event.mode != OpenMode::read) {
        std::string& image = images[event.file];
        if (event.mode == OpenMode::create) image.clear();
      }
      if (event.call == HostCall::write && event.result > 0) {
        std::string& image = images[event.file];
        const size_t at = static_cast<size_t>(event.position);
        if (image.size() < at + event.bytes.size()) image.resize(at + event.bytes.size(), '\0');
        image.replace(at, event.bytes.size(), event.bytes);
      }
    }
    return images;
  }

  // Each call goes to an open handle; after a failed open of the output no
  // write happens until an open of the output succeeds.
  static void expect_calls_on_open_handles(const std::vector<HostEvent>& events) {
    std::set<native_int> open;
    bool output_lost = false;
    for (const HostEvent& event : events) {
      if (event.call == HostCall::flush || event.call == HostCall::idle ||
          event.call == HostCall::command)
        continue;
      if (event.call == HostCall::open) {
        if (event.result > 0) open.insert(event.result);
        if (event.mode != OpenMode::read) output_lost = event.result <= 0;
        continue;
      }
      EXPECT_TRUE(open.count(event.handle) == 1)
          << call_name(event.call) << " on handle " << event.handle << " that is not open";
      if (event.call == HostCall::close) open.erase(event.handle);
      if (event.call == HostCall::write) {
        EXPECT_FALSE(output_lost) << "a write after the output failed to open";
      }
    }
  }

  // Every trace line's count is the bytes that its operation's writes moved,
  // one run of the output behind the other, equal to the input where the
  // operation began to read.
  static void expect_traces_hold(const Job& job, const TestHost& host) {
    static const std::regex trace("(Copy|UpTo) '([^']*)' => '([^']*)' ([0-9]+)[ \n]");
    const std::string& console = host.console;
    const std::vector<HostEvent>& events = host.events;
    for (auto it = std::sregex_iterator(console.begin(), console.end(), trace);
         it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      const size_t offset = static_cast<size_t>(m.position(0));
      const std::string input = m[2];
      const std::string output = m[3];
      const size_t count = static_cast<size_t>(std::stoull(m[4]));
      SCOPED_TRACE(m.str(0));
      if (count == 0) continue;
      // The operation's writes: the last ones before the trace line, back to
      // `count` bytes.
      std::vector<size_t> writes;
      size_t total = 0;
      for (size_t i = events.size(); i > 0 && total < count; --i) {
        const HostEvent& event = events[i - 1];
        if (event.console_offset > offset) continue;
        if (event.call == HostCall::open && event.file == output) break;
        if (event.call == HostCall::write && event.file == output && event.result > 0) {
          writes.insert(writes.begin(), i - 1);
          total += event.bytes.size();
        }
      }
      ASSERT_EQ(total, count) << "bytes written by the operation";
      std::string written;
      for (size_t k = 0; k < writes.size(); ++k) {
        const HostEvent& event = events[writes[k]];
        if (k > 0) {
          const HostEvent& before = events[writes[k - 1]];
          EXPECT_EQ(event.position, before.position + static_cast<file_pos>(before.bytes.size()))
              << "writes of one operation lie one behind the other";
        }
        written += event.bytes;
      }
      // Where the input was read: the first of the reads right before the
      // first write that lie one behind the other.
      size_t first_read = writes.front();
      while (first_read > 0 && events[first_read - 1].call == HostCall::read &&
             events[first_read - 1].file == input &&
             (first_read == writes.front() ||
              events[first_read - 1].position + events[first_read - 1].result ==
                  events[first_read].position))
        --first_read;
      ASSERT_LT(first_read, writes.front()) << "no read before the first write";
      const file_pos from = events[first_read].position;
      const std::string source = replay(job, events, first_read)[input];
      ASSERT_LE(static_cast<size_t>(from) + count, source.size());
      EXPECT_TRUE(written == source.substr(static_cast<size_t>(from), count))
          << "the written bytes are not the input's bytes at " << from;
    }
  }
};

TEST_F(FaultSweepTest, EveryBrokenCallIsReportedAndNothingWrittenIsLost) {
  for (const Job& job : jobs()) {
    SCOPED_TRACE(job.name);
    for (const Paths& paths : all_paths) {
      const Clean clean = clean_run(job, paths);
      for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(describe(sweep, paths));
        int nth = 1;
        for (; nth <= most_calls; ++nth) {
          SCOPED_TRACE("call " + std::to_string(nth));
          int status = -1;
          TestHost& host = run_job(job, sweep, nth, false, status, paths);
          if (host.calls(sweep.call) < nth) break;  // the job ran clean
          expect_sound_run(job, host, status);
          const HostEvent* fault = host.injected(sweep.call);
          if (fault == nullptr) continue;  // a call of one byte cannot move fewer
          if (unseen(sweep)) {
            EXPECT_EQ(host.console, clean.console);
            EXPECT_TRUE(folder_files() == clean.files) << "files differ from the clean run";
          } else if (!same_as(clean, host)) {
            expect_error_line(host, *fault, false);
          }
          if (::testing::Test::HasFailure()) return;  // one finding at a time
        }
        EXPECT_LT(nth, most_calls) << "the sweep did not reach a clean run";
        EXPECT_EQ(nth - 1, clean.calls[static_cast<int>(sweep.call)])
            << "every call of the clean run was broken once";
      }
    }
  }
}

TEST_F(FaultSweepTest, FaultsThatLastEndEveryJob) {
  // From the nth call on, every call of the kind fails, as on a medium that
  // has gone bad: the job must still come to its end by itself.
  for (const Job& job : jobs()) {
    SCOPED_TRACE(job.name);
    for (const Paths& paths : all_paths) {
      const Clean clean = clean_run(job, paths);
      for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(describe(sweep, paths) + ", from then on");
        for (int nth = 1; nth <= clean.calls[static_cast<int>(sweep.call)]; ++nth) {
          SCOPED_TRACE("call " + std::to_string(nth));
          int status = -1;
          TestHost& host = run_job(job, sweep, nth, true, status, paths);
          EXPECT_FALSE(host.stopped) << "the job did not end: " << host.console.substr(0, 600);
          expect_sound_run(job, host, status);
          const HostEvent* fault = host.injected(sweep.call);
          if (fault != nullptr && unseen(sweep)) {
            EXPECT_EQ(host.console, clean.console);
            EXPECT_TRUE(folder_files() == clean.files) << "files differ from the clean run";
          } else if (fault != nullptr && !same_as(clean, host)) {
            expect_error_line(host, *fault, true);
          }
          if (::testing::Test::HasFailure()) return;  // one finding at a time
        }
      }
    }
  }
}

TEST_F(FaultSweepTest, OnePassWithoutWorkLeavesTheCycleGoingTwoInARowEndIt) {
  const Job split = jobs().front();
  const std::string& in = split.files.at("in.bin");
  struct Case {
    bool lasting;
    std::string body;
    Files pieces;
    const char* why;
  };
  const std::string first = "Repeat 0\nCopy 'in.bin' => 'part00.bin' 40000 \r2 ";
  const std::string failed = "Tresk => Error reading 'in.bin'\n";
  const Case cases[] = {
      {false,
       first + failed +
           "\r3 Copy 'in.bin' => 'part02.bin' 40000 \r4 Copy 'in.bin' => 'part03.bin' 20000\n",
       {{"part00.bin", in.substr(0, 40000)},
        {"part01.bin", ""},
        {"part02.bin", in.substr(40000, 40000)},
        {"part03.bin", in.substr(80000)}},
       "a read that fails once costs one piece; the cycle goes on"},
      {true,
       first + failed + "\r3 " + failed + "Nothing to 'Repeat'\n",
       {{"part00.bin", in.substr(0, 40000)}, {"part01.bin", ""}, {"part02.bin", ""}},
       "reads that keep failing end the cycle after two passes without work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int status = -1;
    TestHost& host = run_job(split, {HostCall::read, Fault::fail}, 3, c.lasting, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(body(), c.body);
    Files pieces = folder_files();
    pieces.erase("in.bin");
    EXPECT_TRUE(pieces == c.pieces);
    EXPECT_FALSE(host.stopped);
  }
}

// Places where a fault by byte offset is worth a run: around the block
// boundaries of the buffer, the jobs' counts, markers and positions, and the
// ends of the file.
std::vector<file_pos> fault_offsets(size_t size) {
  const size_t bases[] = {0,     300,   600,   1200,  1800,  32766,    32768, 40000,
                          60000, 65536, 70000, 80000, 99996, size / 2, size};
  std::set<file_pos> offsets;
  for (size_t base : bases)
    for (int delta : {-4, -1, 0, 1, 3}) {
      const long long at = static_cast<long long>(base) + delta;
      if (at >= 0 && static_cast<size_t>(at) < size) offsets.insert(at);
    }
  return {offsets.begin(), offsets.end()};
}

struct ByteFault {
  HostCall call;
  Fault fault;
  bool lasting;
};

// Faults stated by file and byte offset hit the same bytes whether the host
// copies between files or the buffer moves them: the run must end the same
// way on both paths, in its files, its console and where it left each file.
// Over the POSIX host the fast paths are that host's own (its copy, its
// spans, its writes of many blocks in one call) behind the fault rules,
// against the test host's reads and writes block by block.
class ByteFaultSweepTest : public FaultSweepTest,
                           public ::testing::WithParamInterface<std::tuple<size_t, bool, bool>> {
 protected:
  struct Outcome {
    int status;
    std::string console;
    Files files;
    std::map<std::string, file_pos> closed_at;
  };

  Outcome run_with(const Job& job, const FaultRule& rule, const Paths& paths,
                   bool native_writes = false) {
    TestHost& host = recording_run();
    prepare(job);
    host.host_copies = paths.copies;
    host.host_spans = paths.spans;
    host.native_block_writes = native_writes;
    host.call_limit = most_host_calls;
    host.add_fault(rule);
    const int status = run_here(job.script);
    EXPECT_FALSE(host.stopped) << "the job did not end: " << host.console.substr(0, 600);
    return {status, host.console, folder_files(), host.closed_at()};
  }
};

TEST_P(ByteFaultSweepTest, BothTransferPathsEndAlike) {
  const Job job = jobs()[std::get<0>(GetParam())];
  const bool reads = std::get<1>(GetParam());
  const bool native = std::get<2>(GetParam());
  // The files a fault can meet: the job's inputs for reads, every file the
  // clean run leaves for writes.
  Files targets = job.files;
  if (!reads) {
    int status = -1;
    run_job(job, {HostCall::open, Fault::fail}, 0, false, status, {true, true});
    targets = folder_files();
  }
  std::vector<ByteFault> faults;
  for (bool lasting : {false, true}) {
    if (reads) faults.push_back({HostCall::read, Fault::fail, lasting});
    if (!reads) faults.push_back({HostCall::write, Fault::fail, lasting});
    if (!reads) faults.push_back({HostCall::write, Fault::short_move, lasting});
  }
  for (const auto& [file, bytes] : targets) {
    for (const ByteFault& kind : faults) {
      for (file_pos offset : fault_offsets(bytes.size())) {
        FaultRule rule;
        rule.call = kind.call;
        rule.file = file;
        rule.from_byte = offset;
        rule.fault = kind.fault;
        rule.times = kind.lasting ? -1 : 1;
        SCOPED_TRACE(std::string(kind.fault == Fault::fail ? "failed " : "short ") +
                     call_name(kind.call) + " of " + file + " from byte " + std::to_string(offset) +
                     (kind.lasting ? ", lasting" : ", once"));
        const Outcome plain = run_with(job, rule, all_paths[0]);
        EXPECT_EQ(plain.status, 0);
        std::vector<Paths> fast_paths = {all_paths[1], all_paths[2]};
        if (native) fast_paths.push_back(all_paths[0]);
        for (const Paths& paths : fast_paths) {
          SCOPED_TRACE(describe({kind.call, kind.fault}, paths) +
                       (native ? ", blocks written by the POSIX host" : ""));
          const Outcome fast = run_with(job, rule, paths, native);
          EXPECT_EQ(fast.status, plain.status);
          EXPECT_EQ(fast.console, plain.console);
          EXPECT_TRUE(fast.files == plain.files) << "the files differ";
          EXPECT_EQ(fast.closed_at, plain.closed_at) << "the files were left at other places";
        }
        if (::testing::Test::HasFailure()) return;  // one finding at a time
      }
    }
  }
}

std::string job_name(const ::testing::TestParamInfo<std::tuple<size_t, bool, bool>>& param) {
  std::string name = jobs()[std::get<0>(param.param)].name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + (std::get<1>(param.param) ? "_reads" : "_writes");
}

INSTANTIATE_TEST_SUITE_P(Jobs, ByteFaultSweepTest,
                         ::testing::Combine(::testing::Range(size_t(0), jobs().size()),
                                            ::testing::Bool(), ::testing::Values(false)),
                         job_name);
// The same faults in front of the POSIX host on the scratch folder.
INSTANTIATE_TEST_SUITE_P(PosixHost, ByteFaultSweepTest,
                         ::testing::Combine(::testing::Range(size_t(0), jobs().size()),
                                            ::testing::Bool(), ::testing::Values(true)),
                         job_name);

}  // namespace
}  // namespace tresk::testing

// Copy, CopyB and UpTo whose input and output are one file read the bytes
// that file held when they began, as memmove moves them: each job runs on
// the file itself and once more from a copy of it, and both must leave the
// same file (the memmove of the bytes), console, positions, size of the
// last transfer and front of the buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "channels/read_back.h"
#include "interp/run_loop.h"
#include "interp/script_reader.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

struct Outcome {
  std::string console;
  std::string file;
  file_pos input_at;
  file_pos output_at;
  file_size last_transfer_size;
  std::string buffer;
};

// The file after `count` bytes at `from` were moved to `to`.
std::string moved(std::string file, size_t from, size_t to, size_t count) {
  if (count == 0) return file;
  const std::string bytes = file.substr(from, count);
  if (file.size() < to + count) file.resize(to + count);
  file.replace(to, count, bytes);
  return file;
}

class SelfMoveTest : public RunFixture {
 protected:
  // Runs `job` over f.bin holding `data`; "IN" in the job stands for the
  // input's file: f.bin itself, or with `from_copy` g.bin, a copy of it.
  Outcome run_job(const std::string& data, std::string job, bool from_copy, bool host_copies) {
    TestHost& host = recording_run();
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove(entry.path());
    put_file("f.bin", data);
    put_file("g.bin", data);
    const std::string input = from_copy ? "g.bin" : "f.bin";
    for (size_t at; (at = job.find("IN")) != std::string::npos;) job.replace(at, 2, input);
    put_file("test.job", job + "\n");
    host.keep_log = false;
    host.host_copies = host_copies;
    host.copy_step = 20000;  // host copies that stop short now and then
    EXPECT_TRUE(open_script(*run_, "test.job"));
    while (run_next_statement(*run_)) {
    }
    read_back_block(*run_);  // the buffer as the next statement would find it
    const Channel& in = run_->source.handle != 0 ? run_->source : run_->source_b;
    Outcome outcome{console(),
                    "",
                    position_of(in),
                    position_of(run_->target),
                    run_->state.last_transfer_size,
                    std::string(reinterpret_cast<const char*>(run_->transfer.bytes), 32768)};
    end_statements(*run_);
    outcome.file = file_bytes("f.bin");
    if (from_copy) {  // the trace names the input
      for (size_t at; (at = outcome.console.find("'g.bin'")) != std::string::npos;)
        outcome.console.replace(at, 7, "'f.bin'");
    }
    return outcome;
  }

  // The job on f.bin and from a copy of it: alike, the file as `expected`
  // and the buffer's front as `front`, the bytes it read last as they were.
  void expect_alike(const std::string& data, const std::string& job, const std::string& front,
                    const std::string& expected, bool host_copies) {
    const Outcome two_files = run_job(data, job, true, host_copies);
    const Outcome one_file = run_job(data, job, false, host_copies);
    ASSERT_EQ(two_files.file, expected) << "the copy from another file is the reference";
    EXPECT_EQ(one_file.console, two_files.console);
    EXPECT_TRUE(one_file.file == expected) << "the file differs from the memmove of its bytes";
    EXPECT_EQ(one_file.input_at, two_files.input_at);
    EXPECT_EQ(one_file.output_at, two_files.output_at);
    EXPECT_EQ(one_file.last_transfer_size, two_files.last_transfer_size);
    ASSERT_TRUE(two_files.buffer.substr(0, front.size()) == front);
    EXPECT_TRUE(one_file.buffer.substr(0, front.size()) == front)
        << "the buffer's first " << front.size() << " bytes differ";
  }
};

constexpr size_t shifts[] = {1, 4, 32767, 32768, 32769, 100000};

TEST_F(SelfMoveTest, ACopyWithinItsFileMovesTheBytesAsTheyWere) {
  // 65536: a whole file of two blocks, moved by the host, whose last block
  // the buffer must still be given.
  const size_t sizes[] = {0, 1, 32767, 32768, 32769, 65536, 300000};
  for (size_t size : sizes) {
    const std::string data = sample_bytes(size, 11);
    std::vector<size_t> distances(std::begin(shifts), std::end(shifts));
    distances.push_back(size);  // a whole file
    for (size_t shift : distances) {
      if (shift > size + 1 || shift == 0) continue;
      for (bool ahead : {true, false}) {
        if (!ahead && shift > size) continue;
        const size_t from = ahead ? 0 : shift;
        const size_t to = ahead ? shift : 0;
        for (const char* size_argument : {"", " 40000", " 16M"}) {
          for (const char* word : {"Copy", "CopyB"}) {
            for (bool host_copies : {true, false}) {
              const bool b = word[4] == 'B';
              const std::string job = std::string(b ? ":ReadB" : ":Read") + " IN :Write f.bin " +
                                      (b ? ":RPosB " : ":RPos ") + std::to_string(from) +
                                      " :WPos " + std::to_string(to) + " :" + word + size_argument;
              SCOPED_TRACE(job + (host_copies ? ", host copies" : ", buffer only") + ", " +
                           std::to_string(size) + " bytes");
              size_t count = size - from;
              if (std::string(size_argument) == " 40000" && count > 40000) count = 40000;
              const size_t tail = count == 0 ? 0 : (count - 1) % 32768 + 1;
              const std::string front = data.substr(from + count - tail, tail);
              expect_alike(data, job, front, moved(data, from, to, count), host_copies);
            }
          }
        }
      }
    }
  }
}

TEST_F(SelfMoveTest, AnUpToWithinItsFileFindsTheOccurrenceThenMovesTheBytesBeforeIt) {
  const std::string pattern = "\xca\xfe\xba\xbe";
  const size_t size = 300000;
  // Occurrences across the first block's seam, right on it and behind it,
  // far on, and none.
  for (size_t occurrence : {32766u, 32768u, 32773u, 200000u, 0u}) {
    std::string data = sample_bytes(size, 12);
    if (occurrence != 0) data.replace(occurrence, 4, pattern);
    for (size_t shift : shifts) {
      for (bool ahead : {true, false}) {
        for (bool host_copies : {true, false}) {
          const size_t from = ahead ? 0 : shift;
          const size_t to = ahead ? shift : 0;
          const std::string job = ":Read IN :Write f.bin :RPos " + std::to_string(from) +
                                  " :WPos " + std::to_string(to) + " :UpTo ca.fe.ba.be";
          SCOPED_TRACE(job + (host_copies ? ", host copies" : ", buffer only") +
                       ", occurrence at " + std::to_string(occurrence));
          // An occurrence right at the start position does not count.
          const bool found = occurrence > from;
          const size_t count = found ? occurrence - from : size - from;
          // The window of the block that found the occurrence, as far as
          // it reached; or the last bytes read, where none was found.
          std::string front = data.substr(size - 4);
          if (found) {
            const Outcome reference = run_job(data, job, true, host_copies);
            const size_t window = occurrence - reference.buffer.find(pattern);
            front = data.substr(window, 32768);
          }
          expect_alike(data, job, front, moved(data, from, to, count), host_copies);
        }
      }
    }
  }
}

// A write that fails half way prints its error line and the run goes on. A
// move back to front has then moved the tail of the bytes: here the first
// block written, the last 32768 bytes, stands in place; nothing else moved.
TEST_F(SelfMoveTest, AMoveThatFailsHalfWayLeavesItsMovedTail) {
  const std::string data = sample_bytes(100000, 13);
  TestHost& host = recording_run();
  put_file("f.bin", data);
  host.host_copies = false;
  host.arm(HostCall::write, 2, Fault::fail);
  run_here(":Read f.bin :Write f.bin :WPos 1 :Copy\n:Create after.bin :Fill 41\n");
  EXPECT_EQ(body(), "Tresk => Error writing f.bin\nFill '41' => 'after.bin'\n");
  EXPECT_TRUE(file_bytes("f.bin") == moved(data, 100000 - 32768, 100001 - 32768, 32768));
  EXPECT_EQ(run_->state.last_transfer_size, 32768u);
}

// A read that finds the end while a move goes back to front (the file was
// cut meanwhile) ends the Copy with its error line before that chunk is
// written: the chunks moved before it stay moved, the rest as it was, and
// the run goes on.
TEST_F(SelfMoveTest, AReadThatFindsTheEndWhileMovingBackToFrontEndsTheCopyThere) {
  const std::string data = sample_bytes(100000, 14);
  // Moved by 40000: chunks of a whole buffer, the last 32768 bytes first.
  const struct {
    int nth;           // the read that finds the end
    std::string file;  // f.bin after the run, but for zeros behind it
    const char* why;
  } cases[] = {
      {1, data, "the first chunk's read"},
      {2, moved(data, 100000 - 32768, 140000 - 32768, 32768),
       "the second chunk's read, after the last 32768 bytes moved"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    TestHost& host = recording_run();
    put_file("f.bin", data);
    host.host_copies = false;
    host.add_fault({.call = HostCall::read,
                    .file = "f.bin",
                    .nth = row.nth,
                    .fault = Fault::short_move,
                    .keep = 0});
    run_here(":Read f.bin :Write f.bin :WPos 40000 :Copy\n:Create after.bin :Fill 41\n");
    EXPECT_EQ(body(), "Tresk => Error reading 'f.bin'\nFill '41' => 'after.bin'\n");
    // A host that makes room for the move first has grown the file by zeros.
    std::string file = file_bytes("f.bin");
    if (file.size() > row.file.size() &&
        file.find_first_not_of('\0', row.file.size()) == std::string::npos)
      file.resize(row.file.size());
    EXPECT_TRUE(file == row.file) << "a chunk was written";
  }
}

// The host's copy moving back to front meets the faults of a real medium:
// a copy that moves fewer bytes leaves the rest of its chunk to the buffer,
// and a last block that cannot be read back whole after the move (a read
// that fails, or finds the end of a file cut meanwhile) ends the Copy with
// its error line, the bytes moved all the same.
TEST_F(SelfMoveTest, FaultsOfTheHostsMoveBackToFrontEndAsTheMediumLets) {
  const std::string data = sample_bytes(100000, 15);
  const char* copied = "Copy 'f.bin' => 'f.bin' 100000\n";
  const struct {
    FaultRule rule;
    const char* body;
    const char* why;
  } cases[] = {
      {{.call = HostCall::copy, .file = "", .nth = 1, .fault = Fault::short_move, .keep = 1000},
       copied,
       "the first host copy moves 1000 bytes of its chunk"},
      {{.call = HostCall::copy, .file = "", .nth = 2, .fault = Fault::short_move, .keep = 0},
       copied,
       "the second host copy moves nothing"},
      {{.call = HostCall::read, .file = "f.bin", .nth = 3, .fault = Fault::short_move, .keep = 0},
       "Tresk => Error reading 'f.bin'\n",
       "the read of the last block finds the end (the host's two copies count as reads)"},
      {{.call = HostCall::read, .file = "f.bin", .from_byte = 168304},
       "Tresk => Error reading 'f.bin'\n",
       "the read of the last block where it was moved fails"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    TestHost& host = recording_run();
    put_file("f.bin", data);
    host.add_fault(row.rule);
    run_here(":Read f.bin :Write f.bin :WPos 70000 :Copy\n");
    EXPECT_EQ(body(), row.body);
    EXPECT_TRUE(file_bytes("f.bin") == moved(data, 0, 70000, 100000)) << "the file differs";
  }
}

// Whether every byte of `data` that a move of `count` bytes from `from` to
// `to` took is still in `file` after a move that stopped part way: the
// front as it was up to some point, the bytes from there on moved.
bool every_byte_somewhere(const std::string& data, const std::string& file, size_t from, size_t to,
                          size_t count) {
  size_t front = 0;
  while (front < data.size() && front < file.size() && file[front] == data[front]) ++front;
  size_t tail = 0;  // bytes at the end of the range that stand moved
  while (tail < count && to + count - tail - 1 < file.size() &&
         file[to + count - tail - 1] == data[from + count - tail - 1])
    ++tail;
  return front + tail >= from + count;
}

// A write that comes back short stops a move back to front in the middle of
// a chunk. On a file system that makes no room ahead, no chunk may then
// have been written over bytes of its own not yet moved: for a short write
// at each point of the move, every byte is still in the file.
TEST_F(SelfMoveTest, AShortWriteAtAnyPointOfAMoveLosesNoByte) {
  const std::string data = sample_bytes(600, 14);
  for (size_t shift : {1u, 7u, 300u, 598u}) {  // no chunk of one byte but at a shift of 1
    for (const char* word : {"Copy", "UpTo eeeeeeee"}) {
      const std::string job =
          ":Read f.bin :Write f.bin :WPos " + std::to_string(shift) + " :" + word + "\n";
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(job + "write " + std::to_string(nth) + " short");
        TestHost& host = recording_run();
        put_file("f.bin", data);
        host.keep_log = false;
        host.host_copies = false;
        // Half of what was asked reaches the file; of a single byte, nothing.
        const io_result keep = shift == 1 ? 0 : -1;
        host.add_fault({HostCall::write, "f.bin", nth, 1, -1, Fault::short_move, keep});
        run_here(job);
        if (host.calls(HostCall::write) < nth) break;  // behind the last write
        EXPECT_EQ(body(), "Tresk => Error writing f.bin\n");
        ASSERT_TRUE(every_byte_somewhere(data, file_bytes("f.bin"), 0, shift, data.size()));
      }
    }
  }
}

// Where the room for the bytes' new place cannot be had (a full medium, a
// limit on file sizes), the move prints one error line and moves nothing.
TEST_F(SelfMoveTest, AMoveWithoutRoomForItsBytesMovesNothing) {
  const std::string data = sample_bytes(50000, 15);
  struct Case {
    const char* job;
    const char* error;
  };
  const Case cases[] = {
      {":Read f.bin :Write f.bin :WPos 10000 :Copy", "Tresk => Error writing f.bin\n"},
      {":Read f.bin :Write f.bin :WPos 10 :UpTo eeeeeeee", "Tresk => Error writing f.bin\n"},
      {":Read f.bin :Write f.bin :RPos 100 :WPos 200 :Copy 49900",
       "Tresk => Error writing 'f.bin'\n"},
  };
  for (const Case& c : cases) {
    for (bool host_copies : {true, false}) {
      SCOPED_TRACE(std::string(c.job) + (host_copies ? ", host copies" : ", buffer only"));
      TestHost& host = recording_run();
      put_file("f.bin", data);
      host.host_copies = host_copies;
      host.limit_writes("f.bin", 50004, Fault::short_move, true);
      run_here(std::string(c.job) + "\n:Create after.bin :Fill 41\n");
      EXPECT_EQ(body(), std::string(c.error) + "Fill '41' => 'after.bin'\n");
      EXPECT_TRUE(file_bytes("f.bin") == data) << "f.bin has " << file_bytes("f.bin").size();
    }
  }
}

}  // namespace
}  // namespace tresk::testing

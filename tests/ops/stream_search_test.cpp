// From, UpTo and SkipDup read a stream (a pipe, a device) as they read a
// file: where they go back over bytes they read, the stream takes those
// bytes back for its next reads. Each job runs once on in.bin as a file and
// once on in.bin read as through a pipe, and both must leave the same
// console and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

struct Outcome {
  std::string console;
  std::map<std::string, std::string> files;  // every file but the input and the job
};

class StreamSearchTest : public RunFixture {
 protected:
  Outcome run_job(const std::string& data, const std::string& job, bool stream, bool spans) {
    TestHost& host = recording_run();  // the last run's host lets go of its script first
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove(entry.path());
    put_file("in.bin", data);
    host.keep_log = false;
    host.host_spans = spans;
    if (stream) host.streams.insert("in.bin");
    run_here(job + "\n");
    Outcome outcome{console(), {}};
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name != "in.bin" && name != "test.job") outcome.files[name] = file_bytes(name);
    }
    return outcome;
  }
};

// 200000 bytes with the marker CAFEBABE at the front, across and right on
// the first block's seams, far on and at the very end; a block of 4096
// bytes from the front again at 90000.
std::string marked_data() {
  std::string data = sample_bytes(200000, 21);
  const std::string marker = "\xca\xfe\xba\xbe";
  for (size_t at : {0u, 32766u, 32768u + 32764u, 65540u, 150000u, 199996u})
    data.replace(at, 4, marker);
  data.replace(90000, 4096, data.substr(4, 4096));
  return data;
}

TEST_F(StreamSearchTest, SearchesOnAStreamGiveWhatTheyGiveOnTheFile) {
  const std::string data = marked_data();
  const char* const jobs[] = {
      // From: at the occurrence (one right at the position counts), none.
      ":Read in.bin :Create a.bin :Copy 1 :From ca.fe.ba.be :Create o.bin :Copy",
      ":Read in.bin :From ca.fe.ba.be :Create o.bin :Copy 10 :From ca.fe.ba.be :Copy 10",
      ":Read in.bin :Create a.bin :Copy 5 :From ca.fe.ba.be :Create o.bin :Copy 7\n"
      ":Repeat 5 :Copy 1 :From ca.fe.ba.be :Create p000.bin :Copy 6",
      ":Read in.bin :From de.ad.be.ef.00 :Create o.bin :Copy",
      ":Read in.bin :Create a.bin :Copy 100 :From 58 :Create o.bin :Copy 3",
      // UpTo: the marker split, and an UpTo behind a Copy.
      ":Read in.bin\n:Repeat :Create r000.bin :UpTo ca.fe.ba.be",
      ":Read in.bin :Create o.bin :UpTo ca.fe.ba.be :Copy 4 :UpTo ca.fe.ba.be\n"
      ":Create p.bin :Copy 100",
      ":Read in.bin :Create o.bin :UpTo de.ad.be.ef",
      // SkipDup: behind the copy of the last block.
      ":Read in.bin :Create o.bin :Copy 4 :Copy 4096 :SkipDup :Copy 100",
      ":Read in.bin :Create o.bin :Copy 4 :Copy 4096 :SkipDup 100000 :Copy",
      ":Read in.bin :Create o.bin :Copy 4 :SkipDup :Copy 20",
  };
  for (const char* job : jobs) {
    for (bool spans : {false, true}) {
      SCOPED_TRACE(std::string(job) + (spans ? ", spans" : ", blocks"));
      const Outcome file = run_job(data, job, false, spans);
      const Outcome stream = run_job(data, job, true, spans);
      EXPECT_EQ(stream.console, file.console);
      EXPECT_EQ(stream.files.size(), file.files.size());
      for (const auto& [name, bytes] : file.files)
        EXPECT_TRUE(stream.files.count(name) != 0 && stream.files.at(name) == bytes)
            << name << " differs";
    }
  }
}

// A SkipDup that finds no copy goes back over all it read, which a stream
// does not keep: there the stream stays where the search stopped, behind
// the distance, with the seeking line.
TEST_F(StreamSearchTest, ASkipDupWithoutACopyLeavesAStreamWhereItsSearchStopped) {
  const std::string data = marked_data();
  const Outcome stream =
      run_job(data, ":Read in.bin :Create o.bin :Copy 20 :SkipDup 1000 :Copy 20", true, false);
  EXPECT_EQ(stream.console, console_of("Copy 'in.bin' => 'o.bin' 20\n"
                                       "Tresk => Error seeking in.bin\n"
                                       "Copy 'in.bin' => 'o.bin' 20\n"));
  EXPECT_TRUE(stream.files.at("o.bin") == data.substr(0, 20) + data.substr(1040, 20));
}

// Where the stream takes no bytes back (the DOS program), an UpTo cannot
// go back to its occurrence: it prints that error line and no trace line,
// and the bytes in front of the occurrence are written.
TEST_F(StreamSearchTest, AnUpToThatCannotGoBackPrintsItsErrorAlone) {
  const std::string data = marked_data();
  TestHost& host = recording_run();
  put_file("in.bin", data);
  host.streams.insert("in.bin");
  host.host_unreads = false;
  run_here(
      ":Read in.bin :Create a.bin :Copy 1 :Create o.bin :UpTo ca.fe.ba.be\n"
      ":Create p.bin :Fill 41\n");
  EXPECT_EQ(body(),
            "Copy 'in.bin' => 'a.bin' 1\n"
            "Tresk => Error seeking in.bin\n"
            "Fill '41' => 'p.bin'\n");
  EXPECT_TRUE(file_bytes("o.bin") == data.substr(1, 32765));
}

}  // namespace
}  // namespace tresk::testing

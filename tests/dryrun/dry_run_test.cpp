// The dry run against the real run: each job runs twice on the test host
// over the same starting files, once for real and once through the
// previewing host, and both must print the same console bytes and leave the
// same files (names, sizes, bytes, the previewing host's resolved from its
// extents), while the dry run leaves the folder as it found it.
#include "dryrun/dry_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dryrun/preview_host.h"
#include "examples/example_fixture.h"
#include "fuzz/fuzz_host.h"
#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::check {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

class DryRunTest : public testing::RunFixture {
 protected:
  // Every file of the folder but the job.
  Files folder_files() const {
    Files files;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.is_regular_file() && entry.path().filename() != "test.job")
        files[entry.path().filename().string()] = file_bytes(entry.path().filename().string());
    return files;
  }

  // Each file as its bytes; a run of 64 KiB of zeros or more is left a
  // hole where the file system keeps holes.
  void put_files(const Files& files) {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) {
      put_file(name, "");
      std::FILE* file = std::fopen(name.c_str(), "r+b");
      ASSERT_NE(file, nullptr);
      for (size_t at = 0; at < bytes.size();) {
        size_t zeros = 0;
        while (at + zeros < bytes.size() && bytes[at + zeros] == 0) ++zeros;
        if (zeros >= 65536) {
          at += zeros;
          continue;
        }
        const size_t end = std::min(bytes.size(), bytes.find(std::string(65536, '\0'), at));
        ASSERT_EQ(std::fseek(file, static_cast<long>(at), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(bytes.data() + at, 1, end - at, file), end - at);
        at = end;
      }
      std::fclose(file);
      fs::resize_file(name, bytes.size());
    }
  }

  // Runs the script on a fresh test host, through a previewing host when
  // `preview` is given; returns the console.
  std::string run_once(const std::string& script, std::unique_ptr<PreviewHost>* preview,
                       std::unique_ptr<testing::TestHost>& host) {
    put_file("test.job", script);
    host = std::make_unique<testing::TestHost>();
    host->keep_log = false;
    if (prepare_) prepare_(*host);
    Host* used = host.get();
    if (preview != nullptr) {
      *preview = std::make_unique<PreviewHost>(*host);
      used = preview->get();
    }
    static tresk::Run records;
    reset_run(records, *used);
    const char* argv[] = {"tresk", "test.job"};
    (void)run_script(records, 2, argv);
    return host->console;
  }

  // Sets up each host of the runs that follow (the same fault rules for both).
  std::function<void(testing::TestHost&)> prepare_;

  // The dry run's report of `script` over `start`, from the heading on, and
  // its exit status.
  std::string report(const std::string& script, const Files& start, int& status) {
    put_files(start);
    put_file("test.job", script);
    testing::TestHost host;
    host.keep_log = false;
    if (prepare_) prepare_(host);
    status = dry_run(host, "test.job");
    const size_t heading = host.console.find("\ntresk-check: nothing was written");
    return heading == std::string::npos ? host.console : host.console.substr(heading);
  }

  // Both runs of one script over `start`; failures name `label`.
  void compare(const std::string& label, const std::string& script, const Files& start) {
    put_files(start);
    std::unique_ptr<testing::TestHost> dry_host;  // outlives the host over it
    std::unique_ptr<PreviewHost> preview;
    const std::string dry = run_once(script, &preview, dry_host);
    ASSERT_EQ(folder_files(), start) << label << ": the dry run wrote\n" << script;
    // The files as the dry run would leave them, resolved before the real
    // run changes what their extents point at.
    const std::vector<PreviewEntry> entries = preview->outcome();
    Files previewed = start;
    for (const PreviewEntry& entry : entries)
      if (entry.kind != PreviewEntry::command) previewed[entry.name];
    for (auto& [name, bytes] : previewed)
      ASSERT_TRUE(preview->final_bytes(name, bytes) || start.count(name) != 0) << label << name;
    preview.reset();
    std::unique_ptr<testing::TestHost> real_host;
    const std::string real = run_once(script, nullptr, real_host);
    ASSERT_EQ(dry, real) << label << "\n" << script;
    const Files left = folder_files();
    for (const auto& [name, bytes] : left) {
      ASSERT_TRUE(previewed.count(name) != 0)
          << label << ": the dry run knows nothing of " << name << "\n"
          << script;
      const std::string& expected = previewed.at(name);
      ASSERT_EQ(expected.size(), bytes.size()) << label << ": " << name << "\n" << script;
      ASSERT_TRUE(expected == bytes)
          << label << ": bytes of " << name << " differ from "
          << std::mismatch(expected.begin(), expected.end(), bytes.begin()).first - expected.begin()
          << "\n"
          << script;
    }
    ASSERT_EQ(left.size(), previewed.size()) << label << "\n" << script;
    // The report lists exactly the files that the real run made or changed.
    for (const PreviewEntry& entry : entries) {
      if (entry.kind == PreviewEntry::command) continue;
      ASSERT_TRUE(left.count(entry.name) != 0) << label << ": " << entry.name << "\n" << script;
      ASSERT_TRUE(start.count(entry.name) == 0 || start.at(entry.name) != left.at(entry.name))
          << label << ": " << entry.name << " is listed but did not change\n"
          << script;
    }
    for (const auto& [name, bytes] : left) {
      const bool changed = start.count(name) == 0 || start.at(name) != bytes;
      bool listed = false;
      for (const PreviewEntry& entry : entries) listed = listed || entry.name == name;
      ASSERT_EQ(changed, listed) << label << ": " << name << "\n" << script;
    }
  }
};

Files example_start() {
  Files files;
  for (const auto& [name, bytes] : fuzzing::example_files()) files[name] = bytes;
  return files;
}

TEST_F(DryRunTest, EveryExampleJobWithoutSystemLines) {
  int jobs = 0;
  for (const auto& entry : fs::directory_iterator(testing::examples_folder())) {
    if (entry.path().extension() != ".job") continue;
    const std::string script = testing::read_example(entry.path().filename().string());
    if (script.find(":System") != std::string::npos) continue;
    compare(entry.path().filename().string(), script, example_start());
    ++jobs;
  }
  EXPECT_GE(jobs, 7);
}

// Jobs that read back what they wrote, write a file onto itself or make it
// and reopen it, count names, meet the end and leave holes: the dry run
// must see every file as the real run would at each statement.
TEST_F(DryRunTest, JobsThatReadWhatTheyWrote) {
  const Files start = {{"in.bin", testing::sample_bytes(70000)},
                       {"small.bin", testing::sample_bytes(300, 7)},
                       {"p00.bin", testing::sample_bytes(1000, 3)},
                       {"p01.bin", testing::sample_bytes(40000, 5)}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"join read back",
       ":Create all.bin\n:Repeat :Read p00.bin :Copy\n:Read all.bin :RPos 999 :Create c.bin "
       ":Copy 5\n"},
      {"write then from",
       ":Write small.bin :WPos 100 :Fill 414243\n:Read small.bin :From 4142 "
       ":Create out.bin :Copy\n"},
      {"copy onto itself forward", ":Read in.bin :Write in.bin :RPos 10 :WPos 5000 :Copy 40000\n"},
      {"copy onto itself back", ":Read in.bin :Write in.bin :RPos 6000 :WPos 7 :Copy\n"},
      {"made then reopened",
       ":Create new.bin :Fill 00112233 :Fill 4455\n:Read new.bin :RPos END-3 :Create x.bin "
       ":Copy\n:Write new.bin :WPos END :Fill 66\n"},
      {"a split whose last piece ends at the end",
       ":Read p00.bin\n:Repeat :Create s00.bin :Copy 500\n"},
      {"counted names run out", ":Read in.bin\n:Repeat 14 :Create q0.bin :Copy 4000\n"},
      {"position behind the end",
       ":Read small.bin :RPos 400 :Create o.bin :Copy 10\n"
       ":Write o.bin :WPos 50000 :Fill 01\n"},
      {"hole behind the end",
       ":Create h.bin :WPos 40000 :Fill ff\n:Read h.bin :Create g.bin "
       ":Copy\n"},
      {"create truncates what is read", ":Read small.bin :Create small.bin :Copy\n"},
      {"up to and skip", ":Read in.bin :RPos 100 :Create u.bin :UpTo 0a0b\n:SkipDup 16 :Copy 9\n"},
      {"the buffer after a host copy",
       ":Read in.bin :Create a.bin :Copy 40000\n:Read a.bin "
       ":SkipDup 8 :Create b.bin :Copy 100\n"},
      {"second input",
       ":Read small.bin :ReadB in.bin :Create m.bin :Copy 10 :CopyB 33000 "
       ":UpToB ff\n:FromB 00 :CopyB 5\n"},
      {"a patch that changes nothing", ":Read small.bin :Write small.bin :Copy\n"},
      {"folders and missing files", ":Read nothere :Create . :Create nofolder/x.bin :Copy\n"},
  };
  for (const auto& [label, script] : cases) compare(label, script, start);
}

// The jobs of the tests of single statements, cycles, counted names and
// opening (the files each begins with, its script): the dry run must agree
// with the real run on each of them as well.
TEST_F(DryRunTest, JobsOfTheStatementTests) {
  struct Job {
    const char* label;
    Files start;
    const char* script;
  };
  const std::vector<Job> jobs = {
      {"copy HundredThousandBytesAreThreeFullReadsAndTheRest",
       {{"in.bin", testing::sample_bytes(200000)}},
       ":Read in.bin\n:Create out.bin\n:Copy 100000\n"},
      {"copy SizeZeroReadsNothingAndStillTraces",
       {{"in.bin", "abc"}},
       ":Read in.bin\n:Create out.bin\n:Copy 0\n:Copy x0\n"},
      {"copy SizeZeroIsStillWorkInACycle",
       {{"in.bin", "abc"}},
       ":Read in.bin\n:Create out.bin\n:Repeat 2 :Copy 0\n"},
      {"copy EndOfInputBeforeTheSizeIsNoError",
       {{"in.bin", testing::sample_bytes(1000)}},
       ":Read in.bin\n:Create out.bin\n:Copy 1M\n:Copy\n"},
      {"copy CopyBReadsSourceBAndLeavesSourceWhereItWas",
       {{"a.bin", "AAAAAAAAAA"}, {"b.bin", "BBBBBBBBBB"}},
       ":Read a.bin\n:ReadB b.bin\n:Create out.bin\n:CopyB 4\n:Copy 2\n:CopyB\n"},
      {"copy AFailedCopyLeavesNoBlockForSkipDup",
       {{"in.bin", testing::sample_bytes(100)}},
       ":Read in.bin\n:Create out.bin\n:Copy 10\n:Create sub\n:Copy 10\n:SkipDup\n"},
      {"copy AFailedCloseOfTheOutputIsReportedBeforeOk",
       {{"in.bin", "abc"}},
       ":Read in.bin\n:Create out.bin\n:Copy\n"},
      {"copy AFailedCloseOfAnInputAtTheEndIsNotReported",
       {{"in.bin", "abc"}},
       ":Read in.bin\n:Create out.bin\n:Copy\n"},
      {"up_to EachFurtherUpToTakesThePatternAndWhatFollowsIt",
       {{"in.bin", "ABxxABxyzAB"}},
       ":Read in.bin\n:Create out.bin\n:UpTo 4142\n:UpTo 4142\n:UpTo 4142\n:UpTo 4142\n"},
      {"up_to AnEmptyPatternIsACopyToTheEnd",
       {{"in.bin", "0123456789"}},
       ":Read in.bin\n:RPos 3\n:Create out.bin\n:UpTo\n:RPos 8\n:UpTo 4\n"},
      {"up_to UpToBReadsSourceBAndLeavesSourceAlone",
       {{"a.bin", "aaaa"}, {"b.bin", "bbbABbb"}},
       ":Read a.bin\n:ReadB b.bin\n:RPos 1\n:Create o.bin\n:UpToB 4142\n:Copy\n:CopyB\n"},
      {"up_to AFailedWriteIsNoWorkForTheCycle",
       {{"in.bin", "0123AB4567AB89"}},
       ":Create out.bin\n:Read in.bin :Repeat 3 :UpTo 4142\n"},
      {"from AnEmptyPatternDoesNothingEvenWithoutAnInput", {}, ":From\n:From 4\n:FromB zz\n"},
      {"from InputNotOpenIsReported", {}, ":From 41\n:Read gone.bin\n:From 41\n:FromB 41\n"},
      {"from FromBSearchesSourceBAndLeavesSourceAlone",
       {{"a.bin", "aaaaAB"}, {"b.bin", "bbABbb"}},
       ":Read a.bin\n:ReadB b.bin\n:RPos 1\n:FromB 4142\n:Create o.bin\n:CopyB\n:Copy\n"},
      {"from IsNoWorkInACycle",
       {{"in.bin", "xxABxxAB"}},
       ":Read in.bin\n:Repeat 3 :From 4142\n:Create rest.bin\n:Copy\n"},
      {"from AFailedReadEndsTheSearchWithAnError",
       {{"in.bin", "0123456789ABCDEF"}},
       ":Read in.bin\n:From 4142\n"},
      {"skip_dup TwoInARowSearchForTheSameBlock",
       {{"in.bin", "ABCxABCyyABCzz"}},
       ":Read in.bin\n:Create o.bin\n:Copy 3\n:SkipDup\n:SkipDup\n:SkipDup\n:Create "
       "rest.bin\n:Copy\n"},
      {"skip_dup AfterCopyBTheBlockComesFromSourceBAndTheSearchRunsOnSource",
       {{"a.bin", "xxQRSyyQRS"}, {"b.bin", "QRSbbb"}},
       ":Read a.bin\n:ReadB b.bin\n:Create o.bin\n:CopyB 3\n:SkipDup\n:Create "
       "rest.bin\n:Copy\n:CopyB\n"},
      {"fill OutputNotOpenIsReported", {}, ":Fill 41\n:Create sub\n:Fill\n"},
      {"fill AShortOrFailedWriteIsReportedWithoutEcho", {}, ":Create out.bin\n:Fill 414243\n"},
      {"fill AFailedFillIsNoWorkForTheCycle", {}, ":Repeat 3 :Fill 41\n"},
      {"transfer_buffer FromBetweenCopyAndSkipDupChangesTheBlock",
       {{"in.bin", "0123456789ABcdefghijzzQQcdefghijyyQQ"}},
       ":Read in.bin\n:Create o.bin\n:Copy 10\n:From 4142\n:SkipDup\n:Create rest.bin\n:Copy\n"},
      {"transfer_buffer AfterAnUpToThatFoundItsPatternTheBlockIsWhatItCopied",
       {{"in.bin", "helloMKhellotail"}},
       ":Read in.bin\n:Create o.bin\n:UpTo 4d4b\n:SkipDup\n:Create rest.bin\n:Copy\n"},
      {"transfer_buffer AfterAnUpToThatFoundNothingTheBlockStartsWithTheLastBytes",
       {{"b.bin", "abcdefgh"}, {"a.bin", "abcdefghghcdefghzz"}},
       ":Read a.bin\n:ReadB b.bin\n:Create o.bin\n:UpToB 5a5a\n:SkipDup\n:Create "
       "rest.bin\n:Copy\n"},
      {"transfer_buffer FillBetweenCopyAndSkipDupChangesNothing",
       {{"in.bin", "WXYZabWXYZcd"}},
       ":Read in.bin\n:Create o.bin\n:Copy 4\n:Fill 0102030405060708\n:SkipDup\n:Create "
       "rest.bin\n:Copy\n"},
      {"repeat FillIsWorkOnlyInACountedCycle", {}, ":Create x.bin\n:Repeat 3 :Fill 00ff\n"},
      {"repeat FillIsWorkOnlyInACountedCycle 2", {}, ":Create x.bin\n:Repeat :Fill 00ff\n"},
      {"repeat ACycleOfUpToStopsWhenItsInputEnds",
       {{"in.bin", "0123ABxyzAB"}},
       ":Read in.bin\n:Repeat :Create p0.bin :UpTo 4142\n"},
      {"repeat AFailedCopyIsNoWork",
       {{"in.bin", testing::sample_bytes(100000, 49)}},
       ":Create out.bin\n:Read in.bin :Repeat :Copy 10\n"},
      {"repeat AFillThatSucceedsIsNoWorkInACycleWithoutCount",
       {{"in.bin", testing::sample_bytes(18 * 600, 51)}},
       ":Read in.bin :Create out.bin\n:Repeat :Copy 600 :WPos 0 :Fill 41 :WPos END\n"},
      {"run_loop CommandWordsIgnoreLetterCase",
       {{"in.bin", "0123456789"}},
       ":read in.bin\n:CREATE out.bin\n:rPoS 2\n:COPY 3\n:copy 2\n"},
      {"run_loop UnknownAndEmptyCommandWordsGiveOneErrorLineEach",
       {{"in.bin", "0123456789"}},
       ":Read in.bin :Create out.bin\n:Copy2 10\nRead x\n: Copy 4\n:Copy 3\n"},
      {"run_loop RunOfOnlyFailuresStillEndsWithOk",
       {},
       ":Read missing.bin\n:Copy\n:Fill 00\n:Bogus\n:Create /nosuch/dir/x.bin\n"},
      {"run_loop ScriptOfCommentsPrintsReadingAndOkThenPausesThreeSeconds",
       {},
       "; nothing to do\r\n\r\n   ; really nothing\r\n"},
      {"counted_cycle MissingFirstInputEndsTheCycleSilently",
       {},
       ":Create all.bin\n:Repeat :Read none00.bin :Copy\n:ReadB none.bin\n"},
      {"counted_cycle FailedCreateIsReportedAndTheCycleGoesOn",
       {{"big.bin", testing::sample_bytes(100)}},
       ":Read big.bin\n:Repeat 3 :Create nosuch/p0.bin :Copy 10\n"},
      {"open FailedReadKeepsTheNameForLaterMessages",
       {},
       ":Read missing.bin\n:Create out.bin\n:Copy\n"},
      {"open EmptyNameAndFolderNamesFailToOpen",
       {},
       ":Read\n:ReadB folder\n:Create folder\n:Write folder\n:Create\n"},
      {"open ByteOf128AndMoreIsPartOfTheName",
       {{"in.bin", "xyz"}},
       ":Read in.bin\n:Create a\377b\xa0.bin\n:Copy\n"},
      {"open NextCreateClosesTheFormerTargetComplete",
       {{"in.bin", "0123456789"}},
       ":Read in.bin\n:Create a.bin\n:Copy 3\n:Create b.bin\n:Copy 2\n"},
  };
  for (const Job& job : jobs) {
#if defined(_WIN32)
    // Windows reads a name with bytes of 128 and more in its code page, and
    // the folder lists it back in other bytes than the script's.
    if (std::string(job.label).find("ByteOf128") != std::string::npos) continue;
#endif
    compare(job.label, job.script, job.start);
  }
}

// A copy within one file (Copy, CopyB and UpTo with the file as input and
// output) moves the bytes as they were when it began, ahead and back, in
// and across blocks and past the end.
TEST_F(DryRunTest, CopiesWithinOneFile) {
  const size_t sizes[] = {1, 32769, 100000};
  const size_t shifts[] = {1, 32768, 100000};
  for (const size_t size : sizes) {
    const Files start = {{"f.bin", testing::sample_bytes(size, 11)}};
    for (const size_t shift : shifts) {
      for (const char* word : {"Copy", "CopyB", "UpTo"}) {
        const std::string open = word[4] == 'B' ? ":ReadB f.bin" : ":Read f.bin";
        const std::string ahead = open + " :Write f.bin :WPos " + std::to_string(shift) + " :" +
                                  word + (word[0] == 'U' ? " 0102\n" : "\n");
        compare(std::string(word) + " ahead by " + std::to_string(shift), ahead, start);
        const std::string back =
            open + " :Write f.bin :RPos " + std::to_string(shift) + " :" + word + " 40000\n";
        compare(std::string(word) + " back by " + std::to_string(shift), back, start);
      }
    }
  }
}

// Files with holes: copies that keep them, a shift within the file, a
// patch and a search in a hole, a write over a file with data where the
// input has a hole; the report compares hole with hole.
TEST_F(DryRunTest, FilesWithHoles) {
  const std::string hole(300000, '\0');
  const Files start = {
      {"s.bin", testing::sample_bytes(5000, 3) + hole + testing::sample_bytes(3000, 5) + hole},
      {"t.bin", std::string(700000, '\xff')}};
  const std::string marker = hex_of(testing::sample_bytes(3000, 5).substr(100, 4));
  for (const std::string& script : std::vector<std::string>{
           ":Read s.bin :Create o.bin :Copy\n",
           ":Read s.bin :RPos 4000 :Create o.bin :Copy 310000\n:Copy 400000\n",
           ":Read s.bin :Write s.bin :WPos 1 :Copy\n",
           ":Read s.bin :Write s.bin :RPos 1 :Copy\n",
           ":Write s.bin :WPos 100000 :Fill 41\n",
           ":Read s.bin :From " + marker + " :Create o.bin :Copy 10\n",
           ":Read s.bin :RPos 4000 :Create o.bin :UpTo 00000000\n:Copy 10\n",
           ":Read s.bin :Write t.bin :Copy\n",
           ":Read s.bin :Create o.bin :RPos 10000 :Copy\n:Read o.bin :Create p.bin :Copy\n",
       })
    compare(script, script, start);
}

// A file written a byte at a time, and one shifted by a byte again and
// again, stay few extents, and a bound of kept bytes of 100 times what
// the files hold is not met: every byte is kept about once.
TEST_F(DryRunTest, SmallWritesAndShiftsStayFewExtents) {
  const Files start = {{"f.bin", testing::sample_bytes(1000, 9)}};
  const std::string appends = ":Create x.bin\n:Repeat 40000 :Fill 41\n";
  const std::string shifts = ":Read f.bin :Write f.bin\n:Repeat 3000 :RPos 0 :WPos 1 :Copy 1000\n";
  for (const std::string& script : {appends, shifts}) {
    compare(script, script, start);
    put_files(start);
    put_file("test.job", script);
    testing::TestHost host;
    host.keep_log = false;
    PreviewHost preview(host, 4000000);
    static tresk::Run records;
    reset_run(records, preview);
    const char* argv[] = {"tresk", "test.job"};
    (void)run_script(records, 2, argv);
    EXPECT_LT(preview.extent_count(), 100u) << script;
    const std::vector<PreviewEntry> entries = preview.outcome();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].unknown) << script;
  }
}

// The forms of a position, for reading and for writing, inside, at and
// behind the end.
TEST_F(DryRunTest, PositionsOfEveryForm) {
  const Files start = {{"in.bin", testing::sample_bytes(1000, 13)},
                       {"w.bin", testing::sample_bytes(1000, 17)}};
  for (const char* position : {"", "0", "junk", "  200", "0x64", "1K", "END", "end-0x4", "END - 4",
                               "END 4", "top 10", "ENDING", "END-2000"}) {
    const std::string script = std::string(":Read in.bin :RPos ") + position +
                               " :Create o.bin :Copy 10\n:Write w.bin :WPos " + position +
                               " :Fill 4142\n";
    compare(std::string("position '") + position + "'", script, start);
  }
  // Distances of 4G and more are one seek, refused before the start and
  // past the farthest position.
  for (const char* position :
       {"4G", "-5G", "END-5G", "0x8000.0000.0000.0000", "END+0x7FFF.FFFF.FFFF.FFFF"}) {
    const std::string script =
        std::string(":Read in.bin :RPos 100 :RPos ") + position + " :Create o.bin :Copy 10\n";
    compare(std::string("position '") + position + "'", script, start);
  }
}

// A file the process may read but not write (a lasting open rule for
// writes, as mode 444 is where the run is not root's) cannot be patched:
// the dry run says "Error opening" as the run does, whether the job read
// the file first or not, and lists no change.
TEST_F(DryRunTest, AFileThatMayNotBeWrittenFailsToOpenAsInTheRun) {
  const Files start = {{"f.bin", testing::sample_bytes(100)}, {"g.bin", "xyz"}};
  prepare_ = [](testing::TestHost& host) {
    testing::FaultRule rule;
    rule.call = testing::HostCall::open;
    rule.file = "f.bin";
    rule.times = -1;
    rule.writes_only = true;
    host.add_fault(rule);
  };
  for (const char* script :
       {":Read f.bin :Write f.bin :WPos 3 :Fill 41\n", ":Write f.bin :Fill 41\n:Create f.bin\n",
        ":Read g.bin :Create f.bin :Copy\n:Read f.bin :Create h.bin :Copy\n"})
    compare(script, script, start);
  int status = 0;
  const std::string text = report(":Read f.bin :Write f.bin :Fill 41\n", start, status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(text.find("  changed"), std::string::npos) << text;
}

// What a changed file's line counts: bytes behind the old end differ,
// zeros too; a first difference at byte 0 is one; a cut is counted apart
// from the bytes that differ, and the bytes shown end at the new end.
TEST_F(DryRunTest, TheReportCountsWhatDiffersAndWhatIsCut) {
  const struct {
    const char* why;
    Files start;
    const char* script;
    const char* line;
  } rows[] = {
      {"zeros behind the end",
       {{"f.bin", "abcd"}},
       ":Write f.bin :WPos END :Fill 0000\n",
       "  changed  'f.bin' 6 bytes (was 4), 2 bytes differ, the first at 4 (0x4): (none) -> 00 "
       "00\n"},
      {"a hole behind the end",
       {{"f.bin", "abcd"}},
       ":Write f.bin :WPos 6 :Fill 00\n",
       "  changed  'f.bin' 7 bytes (was 4), 3 bytes differ, the first at 4 (0x4): (none) -> 00 "
       "00 00\n"},
      {"the first byte",
       {{"f.bin", "xbcd"}},
       ":Write f.bin :Fill 41\n",
       "  changed  'f.bin' 4 bytes (was 4), 1 byte differs, the first at 0 (0x0): 78 -> 41\n"},
      {"a cut with one byte that differs",
       {{"f.bin", "0123456789abcdefghij"}, {"g.bin", "012X"}},
       ":Read g.bin :Create f.bin :Copy\n",
       "  changed  'f.bin' 4 bytes (was 20): 16 bytes cut, 1 byte differs, the first at 3 (0x3): "
       "33 -> 58\n"},
      {"a cut alone",
       {{"f.bin", "0123456789"}, {"g.bin", "0123"}},
       ":Read g.bin :Create f.bin :Copy\n",
       "  changed  'f.bin' 4 bytes (was 10): 6 bytes cut, no byte differs\n"},
      {"a new file of one byte", {}, ":Create n.bin :Fill 41\n", "  new      'n.bin' 1 byte\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    int status = -1;
    const std::string text = report(row.script, row.start, status);
    EXPECT_EQ(status, 0);
    const size_t begin = text.find("the run would leave:\n");
    ASSERT_NE(begin, std::string::npos) << text;
    const size_t line_at = begin + 21;
    EXPECT_EQ(text.substr(line_at, text.find('\n', line_at) + 1 - line_at), row.line);
    compare(row.why, row.script, row.start);
  }
}

// The dry run runs no command: the command's file is never made, and the
// run goes on with the folder as it is.
TEST_F(DryRunTest, ACommandIsListedAndNeverRun) {
  int status = -1;
  const std::string text = report(":System touch made.txt\n:Read made.txt\n", {}, status);
  EXPECT_FALSE(file_exists("made.txt"));
  EXPECT_EQ(status, 2);  // the folder as it is holds no made.txt
  EXPECT_NE(text.find("  not run  System 'touch made.txt': "), std::string::npos) << text;
}

// The job after --run is read as tresk reads its argument: none means
// tresk.job, a switch prints what tresk prints, and a missing job is
// tresk's status 1 without a report.
TEST_F(DryRunTest, TheCommandLineIsReadAsTreskReadsIt) {
  put_file("tresk.job", ":Create t.bin :Fill 41\n");
  put_file("other.job", ":Create o.bin :Fill 42\n");
  const auto dry = [](const char* job, int& status) {
    testing::TestHost host;
    host.keep_log = false;
    status = dry_run(host, job);
    return host.console;
  };
  const auto real = [&](std::vector<std::string> arguments) {
    (void)run_arguments(arguments);
    return console();
  };
  int status = -1;
  std::string text = dry(nullptr, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text.rfind("Tresk: reading 'tresk.job'\n", 0), 0u) << text;
  EXPECT_NE(text.find("  new      't.bin' 1 byte\n"), std::string::npos) << text;
  text = dry("other.job", status);
  EXPECT_NE(text.find("  new      'o.bin' 1 byte\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("t.bin"), std::string::npos) << text;
  for (const char* word : {"/c", "/h", "?", "--help", "--version"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(dry(word, status), real({word}));
    EXPECT_EQ(status, 0);
  }
  text = dry("missing.job", status);
  EXPECT_EQ(text, real({"missing.job"}));
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(file_exists("t.bin") || file_exists("o.bin"));
}

// Random jobs over a few files: statements drawn from the whole command
// table with arguments that hit the files' sizes and bytes.
std::string random_script(std::mt19937& random, const Files& files) {
  const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d00.bin", "a.bin"};
  const std::string& b = files.at("b.bin");
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  auto name = [&] { return names[pick(names.size())]; };
  auto number = [&] {
    static const char* const sizes[] = {"0", "1", "7", "100", "32K", "33000", "x8000", "70000"};
    return std::string(sizes[pick(8)]);
  };
  auto position = [&] {
    static const char* const forms[] = {"", "END", "END-", "+", "-", "TOP"};
    const std::string form = forms[pick(6)];
    if (form == "END" || form == "TOP") return form;
    return form + number();
  };
  auto pattern = [&] {
    const size_t at = pick(b.size() - 4);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : b.substr(at, 1 + pick(3))) {
      hex += digits[static_cast<unsigned char>(c) >> 4];
      hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
  };
  std::string script;
  const size_t lines = 1 + pick(4);
  for (size_t line = 0; line < lines; ++line) {
    const size_t statements = 1 + pick(5);
    for (size_t s = 0; s < statements; ++s) {
      switch (pick(17)) {
        case 0:
          script += ":Read " + name();
          break;
        case 1:
          script += ":ReadB " + name();
          break;
        case 2:
          script += ":Create " + name();
          break;
        case 3:
          script += ":Write " + name();
          break;
        case 4:
          script += ":RPos " + position();
          break;
        case 5:
          script += ":RPosB " + position();
          break;
        case 6:
          script += ":WPos " + position();
          break;
        case 7:
          script += pick(3) == 0 ? ":Copy" : ":Copy " + number();
          break;
        case 8:
          script += ":CopyB " + number();
          break;
        case 9:
          script += ":UpTo " + pattern();
          break;
        case 10:
          script += ":UpToB " + pattern();
          break;
        case 11:
          script += ":From " + pattern();
          break;
        case 12:
          script += ":FromB " + pattern();
          break;
        case 13:
          script += ":Fill " + pattern();
          break;
        case 14:
          script += ":SkipDup " + number();
          break;
        case 15:
          script += ":Repeat " + std::to_string(1 + pick(4));
          break;
        default:
          script += ":Read " + name() + " :Write " + name();
          break;
      }
      script += ' ';
    }
    script += '\n';
  }
  return script;
}

// TRESK_DRY_RUN_SCRIPTS sets how many (CI runs thousands).
TEST_F(DryRunTest, RandomJobs) {
  const char* wanted = std::getenv("TRESK_DRY_RUN_SCRIPTS");
  const int count = wanted != nullptr ? std::atoi(wanted) : 2000;
  const Files start = {{"a.bin", testing::sample_bytes(3000, 2)},
                       {"b.bin", fuzzing::counting_bytes(70000, 3)},
                       {"d00.bin", testing::sample_bytes(500, 4)}};
  std::mt19937 random(20240611);
  for (int i = 0; i < count; ++i) {
    compare("random job " + std::to_string(i), random_script(random, start), start);
    if (HasFatalFailure()) return;
  }
  std::printf("[ dry run ] %d random jobs\n", count);
}

// What the report says of each kind of entry.
TEST(DryRunReport, LinesOfEachKind) {
  PreviewEntry made;
  made.kind = PreviewEntry::made;
  made.name = "part00.bin";
  made.size = 1048576;
  PreviewEntry patched;
  patched.kind = PreviewEntry::changed;
  patched.name = "disk.img";
  patched.size = patched.old_size = 4294967296;
  patched.differing = 4;
  patched.first_difference = 256;
  patched.old_bytes = std::string(4, '\0');
  patched.new_bytes = "\xde\xad\xbe\xef";
  PreviewEntry cut;
  cut.kind = PreviewEntry::changed;
  cut.name = "c";
  cut.size = 10;
  cut.old_size = 20;
  PreviewEntry command;
  command.kind = PreviewEntry::command;
  command.name = "gzip part00.bin";
  EXPECT_EQ(format_outcome({made, patched, cut, command}, 1048580),
            "\ntresk-check: nothing was written; the run would leave:\n"
            "  new      'part00.bin' 1048576 bytes\n"
            "  changed  'disk.img' 4294967296 bytes (was 4294967296), 4 bytes differ, the first "
            "at 256 (0x100): 00 00 00 00 -> de ad be ef\n"
            "  changed  'c' 10 bytes (was 20): 10 bytes cut, no byte differs\n"
            "  not run  System 'gzip part00.bin': what it prints and makes is not known; the run "
            "goes on with the folder as it is\n"
            "tresk-check: 1 file new, 2 files changed, 1048580 bytes written\n");
}

// One entry's line: counts of one, a cut with differences, the files the
// dry run cannot tell.
TEST(DryRunReport, LinesOfSingleEntries) {
  const auto entry = [](PreviewEntry::Kind kind, file_size size, file_size old_size) {
    PreviewEntry made;
    made.kind = kind;
    made.name = "f.bin";
    made.size = size;
    made.old_size = old_size;
    return made;
  };
  PreviewEntry one = entry(PreviewEntry::made, 1, 0);
  PreviewEntry cut = entry(PreviewEntry::changed, 4100, 151344);
  cut.differing = 797;
  cut.first_difference = 3;
  cut.old_bytes = "A";
  cut.new_bytes = "B";
  PreviewEntry lost = entry(PreviewEntry::made, 300, 0);
  lost.unknown = true;
  lost.unknown_by = ":Copy 1G";
  PreviewEntry device = entry(PreviewEntry::device, 1, 0);
  device.unknown = true;
  device.unknown_by = ":Create /dev/null";
  const struct {
    PreviewEntry entry;
    const char* line;
  } rows[] = {
      {one, "  new      'f.bin' 1 byte\n"},
      {cut,
       "  changed  'f.bin' 4100 bytes (was 151344): 147244 bytes cut, 797 bytes differ, the "
       "first at 3 (0x3): 41 -> 42\n"},
      {lost,
       "  new      'f.bin' 300 bytes, not previewed: from ':Copy 1G' on, more bytes than the dry "
       "run keeps (256 MiB) come from no file\n"},
      {device,
       "  device   'f.bin' 1 byte would go to it, not previewed (opened by ':Create "
       "/dev/null')\n"},
  };
  for (const auto& row : rows) {
    const std::string text = format_outcome({row.entry}, 1);
    const size_t begin = text.find('\n', 1) + 1;
    EXPECT_EQ(text.substr(begin, text.find('\n', begin) + 1 - begin), row.line);
  }
  lost.kind = PreviewEntry::changed;
  EXPECT_NE(format_outcome({lost}, 1).find("tresk-check: 0 files new, 1 file changed, 1 byte "
                                           "written\ntresk-check: 1 file not previewed: the run "
                                           "may leave it otherwise\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tresk::check

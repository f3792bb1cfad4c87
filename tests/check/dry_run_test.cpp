// The dry run against the real run: each job runs twice on the test host
// over the same starting files, once for real and once through the
// previewing host, and both must print the same console bytes and leave the
// same files (names, sizes, bytes, the previewing host's resolved from its
// extents), while the dry run leaves the folder as it found it.
#include "check/dry_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "check/preview_host.h"
#include "examples/example_fixture.h"
#include "fuzz/fuzz_host.h"
#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::check {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// compare() is the heart of the fixture: it lays out the files, calls run_once() with and without
// a previewing host, and checks console and files in both directions. The tests below differ just
// in the scripts and starting files they hand to it.
class DryRunTest : public testing::RunFixture {
 protected:
  // Every file of the folder but the job.
  Files folder_files() const {
    // The job is left out because run_once() writes it into the same folder, while the maps of
    // starting files do not contain it. Folders are passed over too, so the maps compare plain
    // files.
    Files files;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.is_regular_file() && entry.path().filename() != "test.job")
        files[entry.path().filename().string()] = file_bytes(entry.path().filename().string());
    return files;
  }

  // The folder is emptied first, subfolders included, so that nothing made by the script before
  // can change how the next one runs.
  void put_files(const Files& files) {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) put_file(name, bytes);
  }

  // Runs the script on a fresh test host, through a previewing host when
  // `preview` is given; returns the console.
  std::string run_once(const std::string& script, std::unique_ptr<PreviewHost>* preview,
                       std::unique_ptr<testing::TestHost>& host) {
    // The test host is handed back through `host` because the previewing host is built over it and
    // is still asked for its outcome after this returns. The caller owns both and must destroy the
    // previewing one first.
    put_file("test.job", script);
    host = std::make_unique<testing::TestHost>();
    host->keep_log = false;
    // The interpreter gets the previewing host when there is one, but the console is read from the
    // test host in both cases, so the two texts compared come from the same place.
    Host* used = host.get();
    if (preview != nullptr) {
      *preview = std::make_unique<PreviewHost>(*host);
      used = preview->get();
    }
    // The records are shared by all calls, so reset_run() must come before each run: it ties them
    // to the host of this call, while the host of an earlier call may be gone already.
    static tresk::Run records;
    reset_run(records, *used);
    // The first argument is the program's name, as in a real main, so the count is 2 for one
    // script. The status is dropped, as compare() judges by console and files.
    const char* argv[] = {"tresk", "test.job"};
    (void)run_script(records, 2, argv);
    return host->console;
  }

  // Both runs of one script over `start`; failures name `label`.
  void compare(const std::string& label, const std::string& script, const Files& start) {
    // The files are laid out once for both runs. The dry run goes first because it has to leave
    // them alone; the check after it proves that, and so the real run begins from the same folder.
    // A failed ASSERT leaves just this function, so a caller with a loop goes on unless it asks
    // for the failure itself.
    put_files(start);
    std::unique_ptr<testing::TestHost> dry_host;  // outlives the host over it
    std::unique_ptr<PreviewHost> preview;
    const std::string dry = run_once(script, &preview, dry_host);
    ASSERT_EQ(folder_files(), start) << label << ": the dry run wrote\n" << script;
    // The files as the dry run would leave them, resolved before the real
    // run changes what their extents point at.
    const std::vector<PreviewEntry> entries = preview->outcome();
    // Begins with the starting files, so that a file the job does not touch is expected unchanged.
    // Names from the outcome are added with empty contents and get their bytes in the loop below.
    Files previewed = start;
    // An entry for a command carries the command line as its name, which is no file.
    for (const PreviewEntry& entry : entries)
      if (entry.kind != PreviewEntry::command) previewed[entry.name];
    // final_bytes() may answer false for a file that was there at the start, but a name known from
    // the outcome alone must be resolved, or there would be nothing to compare with.
    for (auto& [name, bytes] : previewed)
      ASSERT_TRUE(preview->final_bytes(name, bytes) || start.count(name) != 0) << label << name;
    // The previewing host goes away before the real run begins and while the test host under it is
    // still alive.
    preview.reset();
    std::unique_ptr<testing::TestHost> real_host;
    const std::string real = run_once(script, nullptr, real_host);
    // The consoles are compared before the files: a statement that went another way mostly shows
    // here first, with the script beside it.
    ASSERT_EQ(dry, real) << label << "\n" << script;
    const Files left = folder_files();
    for (const auto& [name, bytes] : left) {
      // The name is checked first, as at() below would throw for a missing one instead of naming
      // the file and the script.
      ASSERT_TRUE(previewed.count(name) != 0)
          << label << ": the dry run knows nothing of " << name << "\n"
          << script;
      const std::string& expected = previewed.at(name);
      // Sizes must be equal before the bytes are looked at: std::mismatch below gets no end for
      // its second range and would read past a shorter one.
      ASSERT_EQ(expected.size(), bytes.size()) << label << ": " << name << "\n" << script;
      // The strings are compared inside ASSERT_TRUE so that a failure prints the offset of the
      // first different byte, not two whole binary files.
      ASSERT_TRUE(expected == bytes)
          << label << ": bytes of " << name << " differ from "
          << std::mismatch(expected.begin(), expected.end(), bytes.begin()).first - expected.begin()
          << "\n"
          << script;
    }
    // The loop above showed that each file left is also previewed. Equal counts then rule out the
    // reverse, a previewed file that the real run did not make.
    ASSERT_EQ(left.size(), previewed.size()) << label << "\n" << script;
    // The report lists exactly the files that the real run made or changed.
    for (const PreviewEntry& entry : entries) {
      // Commands stand in the outcome but have no file to look up.
      if (entry.kind == PreviewEntry::command) continue;
      ASSERT_TRUE(left.count(entry.name) != 0) << label << ": " << entry.name << "\n" << script;
      // A file written with the bytes it already had counts as not changed and must not be listed.
      // This is the first direction, from the report to the folder.
      ASSERT_TRUE(start.count(entry.name) == 0 || start.at(entry.name) != left.at(entry.name))
          << label << ": " << entry.name << " is listed but did not change\n"
          << script;
    }
    // The second direction, from the folder to the report: a file that is new or has other bytes
    // needs an entry, and one that is the same as before must have none.
    for (const auto& [name, bytes] : left) {
      const bool changed = start.count(name) == 0 || start.at(name) != bytes;
      bool listed = false;
      for (const PreviewEntry& entry : entries) listed = listed || entry.name == name;
      ASSERT_EQ(changed, listed) << label << ": " << name << "\n" << script;
    }
  }
};

// Gathers the example files into the map that compare() takes, by name.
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
    // The dry run does not carry out commands, so after a System line the two folders could
    // rightly differ. The search is exact in letter case, so a job is left out when it spells the
    // word this way.
    if (script.find(":System") != std::string::npos) continue;
    compare(entry.path().filename().string(), script, example_start());
    ++jobs;
  }
  // Guards against passing without work: if the folder were empty or the filter dropped too much,
  // the loop would compare nothing and no other check would fail.
  EXPECT_GE(jobs, 7);
}

// Jobs that read back what they wrote, write a file onto itself or make it
// and reopen it, count names, meet the end and leave holes: the dry run
// must see every file as the real run would at each statement.
TEST_F(DryRunTest, JobsThatReadWhatTheyWrote) {
  // The sizes matter. 70000 bytes are more than two blocks of 32768. p00.bin and p01.bin form a
  // counted series that ends because there is no p02.bin; joined they give 41000 bytes, and
  // reading 5 from position 999 takes the last byte of the first piece and four of the second.
  const Files start = {{"in.bin", testing::sample_bytes(70000)},
                       {"small.bin", testing::sample_bytes(300, 7)},
                       {"p00.bin", testing::sample_bytes(1000, 3)},
                       {"p01.bin", testing::sample_bytes(40000, 5)}};
  // Some numbers are chosen to meet an edge. The forward copy reads 10 to 40009 and writes 5000 to
  // 44999, so the ranges overlap. Two pieces of 500 use up p00.bin exactly. The 14 cycles on
  // q0.bin have one digit to count with, so names end after q9.bin, when 40000 of the 70000 input
  // bytes are used and the input is not yet the limit. Position 400 lies behind the 300 bytes of
  // small.bin, and the fill at 40000 leaves a hole before its single byte.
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

// Random jobs over a few files: statements drawn from the whole command
// table with arguments that hit the files' sizes and bytes.
std::string random_script(std::mt19937& random, const Files& files) {
  // a.bin stands twice to be drawn more often, which makes it likelier that one file is input and
  // output at once. c.bin is not among the starting files, so a job may meet it missing or make it
  // first. d00.bin has digits in its name, for counting in a cycle.
  const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d00.bin", "a.bin"};
  // The map must contain b.bin, with more than 4 bytes: at() throws without it, and pattern()
  // draws from its size less 4.
  const std::string& b = files.at("b.bin");
  // Takes the generator's raw numbers, which the C++ standard fixes, where the results of its
  // distributions may differ between libraries. `n` must not be 0.
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  auto name = [&] { return names[pick(names.size())]; };
  // The sizes lie around the edges: nothing, a single byte, one block of 32K, a little more than
  // that, and 70000, the full length of b.bin. The 8 drawn from must match the length of the list.
  auto number = [&] {
    static const char* const sizes[] = {"0", "1", "7", "100", "32K", "33000", "x8000", "70000"};
    return std::string(sizes[pick(8)]);
  };
  auto position = [&] {
    static const char* const forms[] = {"", "END", "END-", "+", "-", "TOP"};
    const std::string form = forms[pick(6)];
    // These two words are complete by themselves; the other forms need a number behind them, as in
    // END-100. A form such as END-70000 reaches before the start of the smaller files.
    if (form == "END" || form == "TOP") return form;
    return form + number();
  };
  auto pattern = [&] {
    // The pattern is cut from b.bin itself, so a search there from the start can succeed. The
    // offset is at most the size less 5, so even the longest cut of 3 bytes stays inside the file.
    const size_t at = pick(b.size() - 4);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : b.substr(at, 1 + pick(3))) {
      // The high half gives the first digit and the low half the second: byte 0x4f becomes "4f".
      // Without the cast a byte of 128 or more could be negative and index before the table.
      hex += digits[static_cast<unsigned char>(c) >> 4];
      hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
  };
  std::string script;
  // A job has 1 to 4 lines of 1 to 5 statements each. Several on one line matter for Repeat, which
  // works on statements of its own line.
  const size_t lines = 1 + pick(4);
  for (size_t line = 0; line < lines; ++line) {
    const size_t statements = 1 + pick(5);
    for (size_t s = 0; s < statements; ++s) {
      // The cases 0 to 15 and the default make up the 17. A new case needs a higher number here,
      // or the default loses its turn.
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
          // One time in three the size is missing, which means a copy to the end of the input.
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
          // The count is 1 to 4, so a random job has no cycle whose end depends on its input
          // alone.
          script += ":Repeat " + std::to_string(1 + pick(4));
          break;
        default:
          // Opens input and output together, and in about 7 of 25 draws they are the same file, a
          // case that separate statements would seldom line up.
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
  // Without the variable 2000 jobs run. Text that is not a number counts as 0 and runs none, which
  // the line printed at the end makes visible.
  const int count = wanted != nullptr ? std::atoi(wanted) : 2000;
  const Files start = {{"a.bin", testing::sample_bytes(3000, 2)},
                       {"b.bin", fuzzing::counting_bytes(70000, 3)},
                       {"d00.bin", testing::sample_bytes(500, 4)}};
  // The seed is fixed and one generator serves all jobs, so a job depends on those drawn before
  // it. A smaller count runs the same first jobs, and a failing one can be reached again by its
  // number.
  std::mt19937 random(20240611);
  for (int i = 0; i < count; ++i) {
    compare("random job " + std::to_string(i), random_script(random, start), start);
    // A failed ASSERT leaves compare() but not this loop. Stopping here keeps the first failing
    // script as the last thing printed.
    if (HasFatalFailure()) return;
  }
  std::printf("[ dry run ] %d random jobs\n", count);
}

// What the report says of each kind of entry.
TEST(DryRunReport, LinesOfEachKind) {
  // The entries are filled by hand, without a host or a run, so this test pins down the wording
  // alone.
  PreviewEntry made;
  made.kind = PreviewEntry::made;
  made.name = "part00.bin";
  made.size = 1048576;
  PreviewEntry patched;
  patched.kind = PreviewEntry::changed;
  patched.name = "disk.img";
  // 4294967296 is 2 to the power of 32, which a 32-bit size would print as 0.
  patched.size = patched.old_size = 4294967296;
  patched.differing = 4;
  patched.first_difference = 256;
  patched.old_bytes = std::string(4, '\0');
  patched.new_bytes = "\xde\xad\xbe\xef";
  // The fields for differing bytes keep their defaults. The file shrinks from 20 to 10 with the
  // rest equal, so the report names the place of the cut.
  PreviewEntry cut;
  cut.kind = PreviewEntry::changed;
  cut.name = "c";
  cut.size = 10;
  cut.old_size = 20;
  PreviewEntry command;
  command.kind = PreviewEntry::command;
  command.name = "gzip part00.bin";
  // The total is passed in, not added up from the entries: 1048576 bytes of the new file and 4 of
  // the patch. The last line counts two changed files and one new one, and leaves the command out.
  // It also shows "file" beside "files".
  EXPECT_EQ(format_outcome({made, patched, cut, command}, 1048580),
            "\ntresk-check: nothing was written; the run would leave:\n"
            "  new      'part00.bin' 1048576 bytes\n"
            "  changed  'disk.img' 4294967296 bytes (was 4294967296), 4 bytes differ, the first "
            "at 256 (0x100): 00 00 00 00 -> de ad be ef\n"
            "  changed  'c' 10 bytes (was 20), no byte differs, cut at 10 (0xa)\n"
            "  not run  System 'gzip part00.bin': what it prints and makes is not known; the run "
            "goes on with the folder as it is\n"
            "tresk-check: 1 file new, 2 files changed, 1048580 bytes written\n");
}

}  // namespace
}  // namespace tresk::check

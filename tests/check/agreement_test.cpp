// The checker's view of a script held against what the core makes of the
// same text: the lines it points at are those a run reads, the numbers and
// patterns it reports are those the operations act on, and its command words
// are the rows of the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "channels/position.h"
#include "check/checker.h"
#include "check/script_host.h"
#include "check/words.h"
#include "interp/commands.h"
#include "interp/script_reader.h"
#include "support/run_fixture.h"

namespace tresk::check {
namespace {

using namespace std::string_literals;

// The names of the test's folder, where the checked scripts run.
bool in_folder(const char* name) {
  return std::filesystem::exists(name);
}

// The findings of a script, each as its text.
std::vector<std::string> finding_texts(const std::string& script) {
  std::vector<std::string> texts;
  for (const Finding& finding : check_script(script, in_folder)) texts.push_back(finding.text);
  return texts;
}

class AgreementTest : public testing::RunFixture {
 protected:
  // The significant lines the core's reader returns from a file, a refused
  // line as "refused".
  std::vector<std::string> core_lines(const std::string& script) {
    put_file("lines.job", script);
    tresk::Run& reading = fresh_run();
    EXPECT_TRUE(open_script(reading, "lines.job"));
    std::vector<std::string> lines;
    size_t refusals = 0;
    while (read_script_line(reading) != 0 && lines.size() < 100) {
      for (; refusals < count_refusals(); ++refusals) lines.push_back("refused");
      lines.emplace_back(reading.reader.line);
    }
    for (; refusals < count_refusals(); ++refusals) lines.push_back("refused");
    return lines;
  }

  size_t count_refusals() const {
    size_t count = 0;
    for (size_t at = 0; (at = console().find("line longer than", at)) != std::string::npos; ++at)
      ++count;
    return count;
  }
};

// The text that the line cuts point at, read through the checker's host: the
// places its findings stand at.
std::vector<std::string> pointed_lines(const std::string& script) {
  struct Pointed {
    const std::string& script;
    size_t read = 0;
    std::vector<std::string> lines;
  } pointed{script, 0, {}};
  TextSource text{script};
  ScriptHost host(text.source());
  auto run = std::make_unique<Run>();
  reset_run(*run, host);
  EXPECT_TRUE(open_script(*run, "script"));
  ScriptWatch watch{[](void* context, const LineCut& cut) {
                      Pointed& seen = *static_cast<Pointed*>(context);
                      seen.read += cut.blanks;
                      if (cut.refused) seen.lines.push_back("refused");
                      if (cut.length != 0)
                        seen.lines.push_back(seen.script.substr(seen.read, cut.length));
                      seen.read += cut.span;
                    },
                    &pointed,
                    {}};
  while (read_script_line(*run, &watch) != 0 && pointed.lines.size() < 100) {
  }
  return pointed.lines;
}

TEST_F(AgreementTest, LinesTheFindingsPointAtAreThoseARunReads) {
  const std::string limit(2047, 'a');
  const std::string scripts[] = {
      "",
      ":Read a\n:Copy\n",
      ":Read a\r\n:Copy\r\n",
      ":Read a\r:Copy\r",
      "  \t\v\f:Read a   \n\n\n   \n:Copy",
      "; comment\n  ; indented comment\n:Copy ; tail\n",
      ":Read a\x1a:Copy\n",
      "\x1a\n:Copy\n",
      "; comment\x1a:Copy\n",
      ":Read a\0:Copy\n\0\n:Copy 1\n"s,
      ":Read \xff\xfe\n",
      limit + "\n:Copy\n",
      limit + "a\n:Copy\n",
      "   " + limit + "\n",
      limit + ";" + limit + "\n:Copy\n",
      limit + "a;\n",
      limit + "a\x1a:Copy\n",
      limit + "a",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script.substr(0, 40));
    EXPECT_EQ(pointed_lines(script), core_lines(script));
  }
}

class NumberAgreementTest : public testing::RunFixture {};

// The value a finding names is the number of bytes a Copy moves.
TEST_F(NumberAgreementTest, TheValueAFindingNamesIsTheOneCopyMoves) {
  const struct {
    const char* count;
    const char* finding;  // the finding's text, empty for none
  } rows[] = {
      {"18446744073709551617", "'18446744073709551617' wraps to 1: numbers count modulo 2^64"},
      {"0x1.0000.0000.0000.0005",
       "'0x1.0000.0000.0000.0005' wraps to 5: numbers count modulo 2^64"},
      {"4294967297", ""},
      {"1,5", "'1,5' is read as 1: the number ends at ','"},
      {"12ab", "'12ab' is read as 12: the number ends at 'a'"},
      {"1.44", "'1.44' means 144: '.' only groups digits, it is no decimal point"},
      {"1.440", ""},
      {"0.2K", "'0.2K' means 2K = 2048: '.' only groups digits, it is no decimal point"},
  };
  put_file("in.bin", std::string(5000, 'a'));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    const std::string script = ":Read in.bin :Create out.bin :Copy "s + row.count + "\n";
    run(script);
    const std::vector<std::string> findings = finding_texts(script);
    ASSERT_EQ(findings.size(), *row.finding == 0 ? 0u : 1u);
    if (!findings.empty()) {
      EXPECT_EQ(findings[0], row.finding);
      std::string moved = " ";  // the value as the finding names it
      moved += std::to_string(file_bytes("out.bin").size());
      moved += ':';
      EXPECT_NE(findings[0].find(moved), std::string::npos);
    }
  }
}

class PatternAgreementTest : public testing::RunFixture {};

// The digits a finding counts are those Fill makes bytes of.
TEST_F(PatternAgreementTest, TheDigitsAFindingCountsAreThoseFillPairs) {
  const struct {
    const char* pattern;
    std::string bytes;  // what Fill writes
    const char* finding;
  } rows[] = {
      {"0x80 0x02", "\x08\x00\x02"s,
       "'0x' is no prefix in a hex pattern: the 'x' is passed over and the '0' pairs with the "
       "next digit"},
      {"abc", "\xab", "odd number of hex digits (3): the last digit 'c' is dropped"},
      {"0d,0a", "\x0d\x0a", "',' is no hex digit and is passed over"},
      {"0d-0a de:ad", "\x0d\x0a\xde\xad", ""},
      {"1 2 3 4", "\x12\x34", "'1 2' is the one byte 12: the two hex digits of a byte stand apart"},
      {"de.ad be ef", "\xde\xad\xbe\xef", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    const std::string script = ":Create out.bin :Fill "s + row.pattern + "\n";
    run(script);
    EXPECT_EQ(file_bytes("out.bin"), row.bytes);
    const std::vector<std::string> findings = finding_texts(script);
    EXPECT_EQ(findings, *row.finding == 0 ? std::vector<std::string>{}
                                          : std::vector<std::string>{row.finding});
  }
}

TEST(CommandWordAgreementTest, EveryRowIsFoundByItsWordAndNoWordIsNearerToIt) {
  uint32_t rows = 0;
  for (const Command& row : command_rows()) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(find_command(row.word), &row);
    EXPECT_EQ(nearest_command_word(row.word), row.word);
    ++rows;
  }
  EXPECT_EQ(rows, 17u);
}

class KeywordAgreementTest : public testing::RunFixture {};

TEST_F(KeywordAgreementTest, KeywordIsTheOneThatSeeksFromTheEnd) {
  const char* const arguments[] = {"END", "end",   "TOP", "Topaz", "ENDING", "EN",
                                   "ENX", "tOp 0", "0",   "",      " end",   "xEND"};
  for (const char* argument : arguments) {
    SCOPED_TRACE(argument);
    put_file("in.bin", std::string(100, 'a'));
    run(":Read in.bin :RPos "s + argument + " :Create out.bin :Copy");
    EXPECT_EQ(file_bytes("out.bin").empty(), read_position(argument).origin == SeekFrom::end);
  }
}

class SeekAgreementTest : public testing::RunFixture {};

// The error lines a finding says a failing position prints: "... twice",
// "... 3 times", else one.
size_t stated_lines(const std::string& finding) {
  const std::string twice = " twice", times = " times";
  if (finding.size() > twice.size() && finding.ends_with(twice)) return 2;
  if (!finding.ends_with(times)) return 1;
  const size_t number_end = finding.size() - times.size();
  return std::stoul(finding.substr(finding.rfind(' ', number_end - 1) + 1));
}

// A failing position prints as many error lines as the checker says: one
// per seek that fails, the 1 GiB steps included.
TEST_F(SeekAgreementTest, TheErrorLinesAFindingCountsAreThoseTheRunPrints) {
  const char* const scripts[] = {
      ":Read in.bin :RPos -5",
      ":Read in.bin :RPos -0x4000.0000",
      ":Read in.bin :RPos -0x4000.0001",
      ":Read in.bin :RPos -3G",
      ":Create out.bin :WPos -0xFFFF.FFFF",
      ":RPos 5",
      ":RPos -3G",
      ":WPos 0x1.0000.0005",
      ":RPosB 4G",
      ":Read in.bin :RPos -5G",
      ":Read in.bin :RPos -0x8000.0000.0000.0000",
  };
  put_file("in.bin", std::string(100, 'a'));
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    run(script);
    size_t printed = 0;
    for (size_t at = 0; (at = console().find("Tresk => Error seeking", at)) != std::string::npos;
         ++at)
      ++printed;
    size_t stated = 0;
    for (const std::string& finding : finding_texts(script))
      if (finding.find("\"Error seeking") != std::string::npos) stated += stated_lines(finding);
    EXPECT_GT(printed, 0u);
    EXPECT_EQ(stated, printed);
  }
}

class PassAgreementTest : public testing::RunFixture {};

// An opening in front of Repeat opens its first name on the first two passes,
// so the checker counts one name fewer than the passes: the names the core
// makes, and the carry that it warns of only when the core meets it.
TEST_F(PassAgreementTest, AnOpeningInFrontOfRepeatOpensTheNamesTheCheckerCounts) {
  const struct {
    const char* count;
    const char* last_name;  // the last name that the run makes
    const char* not_made;   // the name behind it
  } rows[] = {{"2", "part8.bin", "part9.bin"},
              {"3", "part9.bin", "paru0.bin"},
              {"4", "paru0.bin", "paru1.bin"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    const std::string script = ":Create part8.bin :Repeat "s + row.count + " :Fill 41\n";
    run(script);
    EXPECT_TRUE(file_exists(row.last_name));
    EXPECT_FALSE(file_exists(row.not_made));
    bool warned_of_carry = false;
    for (const std::string& finding : finding_texts(script))
      warned_of_carry = warned_of_carry || finding.find("counted name") != std::string::npos;
    EXPECT_EQ(warned_of_carry, file_exists("paru0.bin"));
    std::filesystem::remove_all(folder() + "/part8.bin");
    std::filesystem::remove_all(folder() + "/part9.bin");
    std::filesystem::remove_all(folder() + "/paru0.bin");
  }
}

class EndlessCycleAgreementTest : public testing::RunFixture {};

// The sizes of the test's folder's files, -1 for a name that is none.
int64_t size_in_folder(const char* name) {
  std::error_code failed;
  const uintmax_t size = std::filesystem::file_size(name, failed);
  return failed ? -1 : static_cast<int64_t>(size);
}

// A cycle the checker calls endless is one the core runs until its counted
// names run out (z0.bin gives ten); one it passes ends by itself before.
TEST_F(EndlessCycleAgreementTest, ACycleCalledEndlessRunsUntilItsNamesRunOut) {
  const struct {
    const char* script;
    bool endless;
  } rows[] = {
      {":Read in.bin\n:Repeat :Create z0.bin :Copy 0\n", true},
      {":Read in.bin\n:Repeat :Create z0.bin :Copy 0x1.0000.0000.0000.0000\n", true},
      {":Read in.bin\n:Repeat :Create z0.bin :Copy 0 :Copy 40\n", false},
      {":Read in.bin\n:Repeat :Create z0.bin :Copy 0 :RPos +50\n", false},
      {":Create o.bin :Read in.bin :Copy\n:Repeat :Create z0.bin :Copy 0\n", false},
  };
  put_file("in.bin", std::string(100, 'a'));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    run(row.script);
    EXPECT_EQ(file_exists("z9.bin"), row.endless);
    bool called_endless = false;
    for (const Finding& finding : check_script(row.script, in_folder, size_in_folder))
      called_endless = called_endless || finding.text.find("moves no byte") != std::string::npos;
    EXPECT_EQ(called_endless, row.endless);
    for (char digit = '0'; digit <= '9'; ++digit)
      std::filesystem::remove(folder() + "/z" + digit + ".bin");
  }
}

}  // namespace
}  // namespace tresk::check

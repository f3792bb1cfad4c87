/*
 * Feeds script texts to the reader and compares the statements that come out, as pairs of command
 * word and argument. Each text goes into a file, open_script opens it in a fresh run, and
 * next_statement is called until it returns false, overwriting run_->statement each time. Tables
 * of cases cover separators, line ends, Ctrl-Z, NUL bytes and lines at the length limit. Further
 * tests make reads fail, start a line again as a cycle does, and pass in a ScriptWatch, whose
 * callback learns how the script was cut into lines.
 */
#include "interp/script_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_fixture.h"

namespace tresk {
namespace {

using namespace std::string_literals;
using testing::FaultRule;
using Statements = std::vector<std::pair<std::string, std::string>>;  // command word, argument

class ScriptReaderTest : public testing::RunFixture {
 protected:
  // Opens the script text through the host and splits it to the end, as the
  // run loop does outside a cycle.
  Statements split(const std::string& text, const FaultRule* fault = nullptr) {
    put_file("split.job", text);
    fresh_run();
    // The fault must be in place before open_script, so that even the first read of the script can
    // fail.
    if (fault != nullptr) host_->add_fault(*fault);
    EXPECT_TRUE(open_script(*run_, "split.job"));
    Statements result;
    // The limit of 100 turns a reader that never reports the end into a failed comparison instead
    // of an endless loop. Word and argument are copied because the next call overwrites the
    // statement.
    while (next_statement(*run_, false) && result.size() < 100)
      result.emplace_back(run_->statement.command_word, run_->statement.argument);
    return result;
  }
};

struct SplitCase {
  std::string text;
  Statements expected;
  const char* why;
};

const std::string long_name = "a" + std::string(2000, 'b');  // long, but within the limit

// Texts with a NUL byte need the s suffix, or they would end at that byte. "\377" is written in
// octal because a hex escape would also swallow the b behind it. In the last two rows the fill
// text places the read boundary: 1 + (script_buffer_size - 2) bytes put the CR last in the first
// read and the LF first in the second, and script_buffer_size - 3 line breaks leave room for ":Re"
// alone.
const SplitCase split_cases[] = {
    {":Read in.bin :Create out.bin :Copy\n",
     {{"Read", "in.bin"}, {"Create", "out.bin"}, {"Copy", ""}},
     "several statements on one line"},
    {"   :Copy   100   ; the rest\n",
     {{"Copy", "100"}},
     "leading blanks, blanks around the argument, a comment"},
    {"part one :Read x\n", {{"Read", "x"}}, "text before the first ':' is ignored"},
    {":System copy a.bin c:\\temp\n",
     {{"System", "copy a.bin c:\\temp"}},
     "a ':' that follows no blank stays in the argument"},
    {":System echo a :b\n",
     {{"System", "echo a"}, {"b", ""}},
     "a blank directly followed by ':' begins the next statement"},
    {":System echo  a\t b  \n",
     {{"System", "echo  a\t b"}},
     "blanks inside the argument stay, trailing ones go"},
    {":Read  :Copy\n", {{"Read", ""}, {"Copy", ""}}, "an empty argument before the next ':'"},
    {": Read x\n", {{"", "Read x"}}, "a blank right after ':' gives an empty command word"},
    {":Copy:Read x\n", {{"Copy:Read", "x"}}, "a ':' inside the command word does not end it"},
    {":Copy 5 ::Read x\n",
     {{"Copy", "5"}, {":Read", "x"}},
     "the second ':' belongs to the next command word"},
    {"Read x\n", {{"", ""}}, "a line without ':' is one empty statement"},
    {":Copy 5 :\n", {{"Copy", "5"}, {"", ""}}, "a ':' at the end of the line"},
    {":\n", {{"", ""}}, "a line of only ':'"},
    {"\n\n   \n\t\v\f\n; :Read x\n   ;:Read y\n", {}, "empty, blank and comment lines"},
    {"", {}, "an empty script"},
    {":Copy\t100\t:Read\tx\n", {{"Copy", "100"}, {"Read", "x"}}, "tabs are blanks"},
    {":Read a\r\n;note\r\n:Copy 1\r\n\r\n", {{"Read", "a"}, {"Copy", "1"}}, "CR LF line ends"},
    {":Read a\n;note\n:Copy 1\n\n", {{"Read", "a"}, {"Copy", "1"}}, "LF line ends"},
    {":Read a\r;note\r:Copy 1\r\r", {{"Read", "a"}, {"Copy", "1"}}, "CR line ends"},
    {":Read a\n:Copy 1", {{"Read", "a"}, {"Copy", "1"}}, "a last line without a line break"},
    {":Read a\n\x1a:Copy 1\n", {{"Read", "a"}}, "Ctrl-Z at the start of a line ends the script"},
    {":Read a\n   \x1a:Copy 1\n", {{"Read", "a"}}, "Ctrl-Z after blanks ends the script"},
    {":Read a\n;note\x1a:Copy 1\n", {{"Read", "a"}}, "Ctrl-Z in a comment line ends the script"},
    {":Read a\x1a:Copy 1\n",
     {{"Read", "a"}, {"Copy", "1"}},
     "Ctrl-Z after text ends only the line; reading goes on behind it"},
    {":Read a ;note\x1a:Copy 1\n",
     {{"Read", "a"}, {"Copy", "1"}},
     "Ctrl-Z in the comment of a statement line ends only the line"},
    {":Read a\0b :Copy\n:Copy 2\n"s,
     {{"Read", "a"}, {"Copy", "2"}},
     "a NUL byte ends the significant text like ';'"},
    {"\0:Read a\n:Copy 2\n"s, {{"Copy", "2"}}, "a NUL byte at the start makes a comment line"},
    {":Read a\377b.bin :Copy\n",
     {{"Read", "a\377b.bin"}, {"Copy", ""}},
     "byte 255 is an ordinary character, not the end of the script"},
    {"\xff:Read x\n", {{"Read", "x"}}, "byte 255 before the first ':'"},
    {":Read a\xa0:Copy\n", {{"Read", "a\xa0:Copy"}}, "a byte from 0x80 on never separates words"},
    {"\xa0:Read x\n",
     {{"Read", "x"}},
     "a byte from 0x80 on is no leading blank, but text before ':'"},
    {":Read " + long_name + "\n:Copy\n",
     {{"Read", long_name}, {"Copy", ""}},
     "a long line within the limit"},
    {";" + std::string(script_buffer_size - 2, 'c') + "\r\n:Copy 1\r\n",
     {{"Copy", "1"}},
     "a CR LF pair split between two reads of the script is one line end"},
    {std::string(script_buffer_size - 3, '\n') + ":Read x\n",
     {{"Read", "x"}},
     "a statement split between two reads of the script"},
};

TEST_F(ScriptReaderTest, SplitsScriptTextIntoStatements) {
  for (const SplitCase& c : split_cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(split(c.text), c.expected);
    // Without this a line dropped with an error could pass for one that holds no statement.
    EXPECT_EQ(console(), "") << "no statement text is refused";
  }
}

TEST_F(ScriptReaderTest, AFailedReadOfTheScriptEndsTheLineReadSoFar) {
  struct FailureCase {
    file_pos from;  // the first byte of split.job that no read delivers
    bool lasting;
    Statements expected;
    const char* why;
  };
  // The first line fills bytes 0 to 9, so 10 is the colon of ":C 3" and 13 is its "3". A failure
  // at 13 leaves C without its argument. If only one read fails, the next delivers "3" as a line
  // of its own; it has no colon and so gives the empty statement before D.
  const FailureCase cases[] = {
      {10, true, {{"A", "1"}, {"B", "2"}}, "a lasting failure behind a line ends the script"},
      {13, true, {{"A", "1"}, {"B", "2"}, {"C", ""}}, "inside a line: the line ends there"},
      {0, true, {}, "at the first byte: an empty script"},
      {13,
       false,
       {{"A", "1"}, {"B", "2"}, {"C", ""}, {"", ""}, {"D", "4"}},
       "one failed read ends the line; the next read goes on behind it"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    FaultRule fault;
    fault.file = "split.job";
    fault.from_byte = c.from;
    // A count of -1 makes the fault last; 1 lets the second read through.
    fault.times = c.lasting ? -1 : 1;
    EXPECT_EQ(split(":A 1 :B 2\n:C 3\n:D 4\n", &fault), c.expected);
  }
}

TEST_F(ScriptReaderTest, RestartTakesTheLineAgainAndKeepsTheCycleState) {
  put_file("split.job", ":A 1 :B 2\n:C 3\n");
  fresh_run();
  ASSERT_TRUE(open_script(*run_, "split.job"));
  RunState& state = run_->state;
  // A reference, so it shows the new statement after every call of next_statement.
  const Statement& statement = run_->statement;

  ASSERT_TRUE(next_statement(*run_, false));
  EXPECT_STREQ(statement.command_word, "A");
  // Set by hand, as nothing here executes a Repeat. The reader itself only has to keep the state
  // or reset it.
  state.cycle_state = CycleState::active;
  ASSERT_TRUE(next_statement(*run_, true));  // restart is looked at only at the line's end
  EXPECT_STREQ(statement.command_word, "B");
  EXPECT_EQ(state.cycle_state, CycleState::active);

  ASSERT_TRUE(next_statement(*run_, true));
  EXPECT_STREQ(statement.command_word, "A");
  EXPECT_STREQ(statement.argument, "1");
  EXPECT_EQ(state.cycle_state, CycleState::active)
      << "starting the same line again keeps the cycle";

  // Restart is false from here on, so when the line ends after B the reader moves to the next one
  // and sets the state to idle.
  ASSERT_TRUE(next_statement(*run_, false));
  EXPECT_STREQ(statement.command_word, "B");
  ASSERT_TRUE(next_statement(*run_, false));
  EXPECT_STREQ(statement.command_word, "C");
  EXPECT_EQ(state.cycle_state, CycleState::idle) << "a new line ends the cycle";
  EXPECT_FALSE(next_statement(*run_, false));
}

// Each line cut as "blanks+span:length", with "!" for a refused line.
void note_cut(void* context, const LineCut& cut) {
  std::vector<std::string>& cuts = *static_cast<std::vector<std::string>*>(context);
  cuts.push_back(std::to_string(cut.blanks) + "+" + std::to_string(cut.span) + ":" +
                 std::to_string(cut.length) + (cut.refused ? "!" : ""));
}

TEST_F(ScriptReaderTest, WatchIsToldOfEveryLineEndAndWhereEachStatementStands) {
  const std::string text = "  :Read a  ;note\r\n\n; comment\n:System " + std::string(2040, 'x') +
                           "\n\t:Copy 5 :Fill 00\x1a:Cpoy";
  put_file("split.job", text);
  fresh_run();
  ASSERT_TRUE(open_script(*run_, "split.job"));
  std::vector<std::string> cuts;
  ScriptWatch watch{note_cut, &cuts, {}};
  std::vector<std::string> places;  // "word colon,word,argument"
  while (next_statement(*run_, false, &watch)) {
    const StatementPlaces& at = watch.places;
    places.push_back(std::string(run_->statement.command_word) + " " + std::to_string(at.colon) +
                     "," + std::to_string(at.word) + "," + std::to_string(at.argument));
  }
  EXPECT_EQ(cuts, (std::vector<std::string>{"2+15:9", "0+1:0", "0+1:0", "0+10:0", "0+2049:0!",
                                            "1+17:16", "0+5:5", "0+0:0"}));
  // Places count from the first character behind the leading blanks, so the tab before :Copy does
  // not shift them. Cpoy has no argument; its place is the end of the text, 5.
  EXPECT_EQ(places,
            (std::vector<std::string>{"Read 0,1,6", "Copy 0,1,6", "Fill 8,9,14", "Cpoy 0,1,5"}));
  EXPECT_EQ(console(), "Tresk => Error line longer than 2047 characters\n");
}

TEST_F(ScriptReaderTest, LineCutsAddUpToTheScriptAndPointAtEachLinesText) {
  const std::string texts[] = {
      ":Read a\n:Copy\n",
      "\r\n\r\n   :Copy 1\r\n",
      "\t\v\f :Read a ;" + std::string(3000, 'c') + "\n:Copy 2",
      ":System " + std::string(2040, 'x') + "\x1a:Copy 3\n",
      ":Read a\0:Copy\n\0\n:Copy 1\n"s,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 30));
    put_file("split.job", text);
    fresh_run();
    ASSERT_TRUE(open_script(*run_, "split.job"));
    struct Lines {
      std::string text;
      size_t read = 0;  // bytes the cuts so far add up to
      std::vector<std::string> pointed;
    } lines{text, 0, {}};
    // The lambda captures nothing and gets its state through the context pointer. The blanks are
    // added before the text is cut out and the span after it, so `read` first points at the line's
    // text and then at the next line.
    ScriptWatch watch{[](void* context, const LineCut& cut) {
                        Lines& seen = *static_cast<Lines*>(context);
                        seen.read += cut.blanks;
                        // Empty, comment and refused lines have length 0. read_script_line does
                        // not return them, so they must stay out of the comparison, but their
                        // bytes still count.
                        if (cut.length != 0)
                          seen.pointed.push_back(seen.text.substr(seen.read, cut.length));
                        seen.read += cut.span;
                      },
                      &lines,
                      {}};
    std::vector<std::string> read;
    while (read_script_line(*run_, &watch) != 0) read.emplace_back(run_->reader.line);
    EXPECT_EQ(lines.pointed, read);
    // Holds only if no byte is lost or counted twice, including those in comments, in refused
    // lines and behind a NUL.
    EXPECT_EQ(lines.read, text.size());
  }
}

// The longest significant text a line may hold, as a statement: ":System "
// and an argument that fills the line up to `length` characters.
std::string system_line(size_t length) {
  return ":System " + std::string(length - 8, 'x');
}

const char* const too_long_line = "Tresk => Error line longer than 2047 characters\n";

struct LongLineCase {
  std::string text;
  Statements expected;
  std::string console;
  const char* why;
};

// The limit applies to the text between the leading blanks and the comment. 2040 characters and 20
// blanks make 2060 and are refused, although the statement would fit once trimmed. A refused line
// yields no statement, not even a shortened one, and reading goes on behind it.
const LongLineCase long_line_cases[] = {
    {system_line(2047) + "\n:Copy 1\n",
     {{"System", std::string(2039, 'x')}, {"Copy", "1"}},
     "",
     "2047 characters fit"},
    {"    " + system_line(2047) + "\n",
     {{"System", std::string(2039, 'x')}},
     "",
     "leading blanks are not counted"},
    {system_line(2047) + ";" + std::string(3000, 'c') + "\n:Copy 1\n",
     {{"System", std::string(2039, 'x')}, {"Copy", "1"}},
     "",
     "a comment right at the limit is dropped silently"},
    {system_line(2047) + "\0"s + std::string(3000, 'c') + "\n",
     {{"System", std::string(2039, 'x')}},
     "",
     "a NUL byte right at the limit ends the text"},
    {":Copy 1 ;" + std::string(5000, 'c') + "\n:Copy 2\n",
     {{"Copy", "1"}, {"Copy", "2"}},
     "",
     "a long comment tail beyond the limit is dropped silently"},
    {";" + std::string(5000, 'c') + "\n:Copy 2\n",
     {{"Copy", "2"}},
     "",
     "a long comment line is dropped silently"},
    {system_line(2048) + "\n:Copy 1\n",
     {{"Copy", "1"}},
     too_long_line,
     "one character too many: the line is refused and passed over"},
    {system_line(2048) + "\r\n" + system_line(2048) + "\r\n:Copy 1\r\n",
     {{"Copy", "1"}},
     std::string(too_long_line) + too_long_line,
     "each refused line gets its own error line"},
    {system_line(2040) + std::string(20, ' ') + ";c\n:Copy 1\n",
     {{"Copy", "1"}},
     too_long_line,
     "trailing blanks are part of the text"},
    {system_line(100000) + "\n:Copy 1\n",
     {{"Copy", "1"}},
     too_long_line,
     "a very long line gives one error line"},
    {system_line(3000), {}, too_long_line, "a long last line without a line break"},
    {system_line(3000) + "\x1a:Copy 1\n",
     {{"Copy", "1"}},
     too_long_line,
     "a long line ended by Ctrl-Z: reading goes on behind the Ctrl-Z"},
};

TEST_F(ScriptReaderTest, RefusesLinesLongerThanTheLimitWithoutOverrun) {
  for (const LongLineCase& c : long_line_cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(split(c.text), c.expected);
    EXPECT_EQ(console(), c.console);
    // Index text_limit is the first place behind the longest allowed text. One character too many,
    // stored before the line is refused, would show up here.
    EXPECT_EQ(run_->reader.line[text_limit], 0) << "the line buffer ends in a NUL byte";
  }
}

}  // namespace
}  // namespace tresk

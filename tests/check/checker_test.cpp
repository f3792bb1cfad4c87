#include "check/checker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tresk::check {
namespace {

using namespace std::string_literals;

// The files of the folder the checked scripts run in.
bool name_in_folder(const char* name) {
  const std::string text = name;
  return text == "big.bin" || text == "old.bin" || text == "empty.bin" || text == "part00.bin" ||
         text == "in00.bin";
}

// Their sizes: big.bin holds 10 MiB, empty.bin nothing, the pieces 1 KiB;
// the size of old.bin is not known.
int64_t size_in_folder(const char* name) {
  const std::string text = name;
  if (text == "big.bin") return 10 << 20;
  if (text == "empty.bin") return 0;
  if (text == "part00.bin" || text == "in00.bin") return 1024;
  return -1;
}

// Joins the findings in the order check_script returns them, so the expected texts fix that order
// too. format_finding ends its line itself; no line end is added here.
std::string findings_of(const std::string& script) {
  std::string lines;
  for (const Finding& finding : check_script(script, name_in_folder, size_in_folder))
    lines += format_finding("job", finding);
  return lines;
}

// One row of a table. An empty expected text means that the script must give no finding at all.
struct CheckCase {
  // A std::string, not a char pointer, so that a script can hold a NUL byte and can be built from
  // long runs of one character.
  std::string script;
  std::string expected;  // the finding lines, each as "job:LINE:COLUMN: ..."
  const char* why;
};

// Takes a half-open range, so tables of different lengths share it. EXPECT_EQ lets the loop go on
// after a failed row, and the trace with the script says which row it was.
void expect_cases(const CheckCase* begin, const CheckCase* end) {
  for (const CheckCase* row = begin; row != end; ++row) {
    SCOPED_TRACE(row->why);
    EXPECT_EQ(findings_of(row->script), row->expected) << row->script;
  }
}

// The finding lines with every line number one higher.
std::string one_line_down(const std::string& lines) {
  std::string moved;
  // Handles one finding line per round and needs the form "job:LINE:COLUMN: ...\n", with no ':' in
  // the file name. The line end must be there: find gives npos without it, npos + 1 is 0, and the
  // loop would start again from the front.
  for (size_t at = 0; at < lines.size();) {
    const size_t number = lines.find(':', at) + 1;
    const size_t behind = lines.find(':', number);
    const size_t end = lines.find('\n', behind) + 1;
    // For "job:1:16: error", number is 4 and behind is 5, so "job:", "2" and ":16: error" are
    // joined. The text is built anew because a number may grow longer, as 9 does when it becomes
    // 10.
    moved += lines.substr(at, number - at) +
             std::to_string(std::stoul(lines.substr(number, behind - number)) + 1) +
             lines.substr(behind, end - behind);
    at = end;
  }
  return moved;
}

// The same rows, run behind a first line that opens an output, so that the
// rows' Copy statements have a file to write to.
void expect_cases_with_output(const CheckCase* begin, const CheckCase* end) {
  for (const CheckCase* row = begin; row != end; ++row) {
    SCOPED_TRACE(row->why);
    EXPECT_EQ(findings_of(":Create o.bin\n" + row->script), one_line_down(row->expected))
        << row->script;
  }
}

// Columns count from 1 and point at the word behind the ':': in ":Read big.bin :Cpoy" the ':' is
// at 15 and the word at 16. A tab counts as one column, so three blanks, a tab and ':' put the
// word at 6. An empty word is reported at the ':' itself, as in the row with column 23. Letter
// case costs no edit: 'Skipdupe' is one edit from 'SkipDup', while 'Rapeet' needs two changed
// letters to become 'Repeat', the most that still gives a suggestion.
const CheckCase word_cases[] = {
    {":Read big.bin :Cpoy 10\n", "job:1:16: error: unknown command 'Cpoy', did you mean 'Copy'?\n",
     "two letters swapped are one edit"},
    {":Read big.bin :copy 10 :COPY 10\n", "", "letter case does not matter"},
    {":Read big.bin :Copy2 10\n",
     "job:1:16: error: unknown command 'Copy2', did you mean 'Copy'?\n",
     "a word is compared whole"},
    {":Read big.bin :Rapeet 3\n",
     "job:1:16: error: unknown command 'Rapeet', did you mean 'Repeat'?\n", "two edits away"},
    {":Frobnicate x\n", "job:1:2: error: unknown command 'Frobnicate'\n",
     "no word within two edits: no suggestion"},
    {"   \t:Skipdupe\n", "job:1:6: error: unknown command 'Skipdupe', did you mean 'SkipDup'?\n",
     "leading blanks count towards the column"},
    {": Read big.bin\n", "job:1:1: error: ':' is followed by a blank: the command word is empty\n",
     "a blank after ':' gives an empty word"},
    {"Read big.bin\n", "job:1:1: error: unknown command '': the line holds no ':'\n",
     "a line without ':' is one empty statement"},
    {":Read big.bin :Copy 5 :\n", "job:1:23: error: unknown command ''\n",
     "a ':' at the end of the line"},
    {":Read big.bin :Copy:Read x\n", "job:1:16: error: unknown command 'Copy:Read'\n",
     "a ':' inside a word does not end it"},
};

TEST(CheckerTest, UnknownCommandWordsAreErrorsWithTheNearestWord) {
  // The rows that copy open no output. Without the added line, their Copy would also give the
  // error that it writes to no open file.
  expect_cases_with_output(std::begin(word_cases), std::end(word_cases));
}

const CheckCase number_cases[] = {
    {":Read big.bin :Copy 1.44M\n",
     "job:1:21: warning: '1.44M' means 144M = 150994944: '.' only groups digits, it is no "
     "decimal point\n",
     "one or two digits behind a point look like decimals"},
    {":Read big.bin :Copy 0.5K\n",
     "job:1:21: warning: '0.5K' means 5K = 5120: '.' only groups digits, it is no decimal "
     "point\n",
     "0.5K is not 512"},
    {":Read big.bin :Copy 1048.576K :Copy 1.000.000 :Copy 0x4000.0 :Copy 12\n", "",
     "groups of three; hex digits are grouped freely"},
    {":Read big.bin :Copy 1.5\n",
     "job:1:21: warning: '1.5' means 15: '.' only groups digits, it is no decimal point\n",
     "without a suffix too"},
    {":Read big.bin :Copy 1.2.3 :Copy 1.K\n",
     "job:1:21: warning: '1.2.3' means 123: '.' only groups digits, it is no decimal point\n"
     "job:1:33: warning: '1.K' means 1K = 1024: '.' only groups digits, it is no decimal "
     "point\n",
     "every group behind the first point counts, an empty one too"},
    {":Repeat 2.5 :Read big.bin :Copy 10\n",
     "job:1:9: warning: '2.5' means 25: '.' only groups digits, it is no decimal point\n",
     "a count"},
    {":Read big.bin :Copy 17179869184G\n",
     "job:1:21: warning: '17179869184G' wraps to 0: numbers count modulo 2^64\n",
     "the shift wraps"},
    {":Read big.bin :Copy 17179869185G\n",
     "job:1:21: warning: '17179869185G' wraps to 1073741824: numbers count modulo 2^64\n",
     "only the low 64 bits stay"},
    {":Read big.bin :RPos 0x1.0000.0000.0000.0000\n",
     "job:1:21: warning: '0x1.0000.0000.0000.0000' wraps to 0: numbers count modulo 2^64\n",
     "the digits wrap"},
    {":Read big.bin :Copy 3G :Copy 0xFFFF.FFFF :Copy 4294967295\n", "", "values below 2^32"},
    {":Read big.bin :Copy 4G :RPos 5G :Copy 0x1.0000.0000 :Copy 18446744073709551615\n", "",
     "values of 2^32 and more fit 64 bits"},
    {":Read big.bin :Copy 1,5M\n",
     "job:1:22: warning: '1,5M' is read as 1: the number ends at ','\n", "a comma ends the digits"},
    {":Read big.bin :Copy 12ab\n",
     "job:1:23: warning: '12ab' is read as 12: the number ends at 'a'\n",
     "hex letters end decimal digits"},
    {":Read big.bin :Copy 1Kxyz\n",
     "job:1:23: warning: '1Kxyz' is read as 1024: the number ends at 'x'\n",
     "text behind the suffix"},
    {":Read big.bin :Copy junk\n", "job:1:21: warning: 'junk' holds no number and is read as 0\n",
     "no digits at all"},
    {":Read big.bin\n:Repeat 1K :Copy :Copy 7 M :Copy 0x1F :Copy 5\n", "",
     "empty, blanks before the suffix, hex, a counted Repeat"},
    {":Repeat 1.5K :Read big.bin :Copy 10\n",
     "job:1:9: warning: '1.5K' means 15K = 15360: '.' only groups digits, it is no decimal "
     "point\n",
     "the Repeat count is a number too"},
};

TEST(CheckerTest, NumbersWhoseMeaningSurprisesAreWarned) {
  expect_cases_with_output(std::begin(number_cases), std::end(number_cases));
}

const CheckCase position_cases[] = {
    {":Read big.bin :RPos END - 4\n",
     "job:1:25: warning: 'END - 4' is the end itself: a blank after '-' makes the offset 0\n",
     "a blank between sign and digits"},
    {":Read big.bin :RPos - 100\n",
     "job:1:21: warning: '- 100' does not move: a blank after '-' makes the offset 0\n",
     "the same without a keyword"},
    {":Read big.bin :RPos +x\n", "job:1:21: warning: '+x' holds no number and is read as 0\n",
     "a sign followed by no digit and no blank"},
    {":Read big.bin :RPos END -k\n",
     "job:1:25: warning: 'END -k' is read as 'END ': '-' begins no number\n",
     "the same behind the keyword"},
    {":Read big.bin :RPos END-4 :RPos END -4 :RPos end-0x4 :RPos TOP :RPos top 10\n", "",
     "the keyword with its offsets"},
    {":Read big.bin :RPos +100 :RPos -100 :RPos 1K :RPos\n", "", "offsets without a keyword"},
    {":Read big.bin :RPos ENDING\n",
     "job:1:24: warning: 'ENDING' is read as 'END': 'I' begins no number\n",
     "three characters make the keyword"},
    {":Read big.bin :RPos END 1,5\n",
     "job:1:26: warning: '1,5' is read as 1: the number ends at ','\n",
     "the number behind the keyword is checked as any number"},
};

TEST(CheckerTest, PositionsThatMeanOtherThanTheyReadAreWarned) {
  // RPos works on the input that each row opens for itself, so no output line is needed and the
  // line numbers stand as written.
  expect_cases(std::begin(position_cases), std::end(position_cases));
}

// Digits are paired across whatever is passed over, which is why a stray one shifts the bytes
// behind it: "0x80 0x02" gives the digits 080002 and so the bytes 08 00 02, not 80 02. One warning
// covers a repeated slip: the second 0x, and the "3 4" behind "1 2", add none. Separators are fine
// between bytes but not inside one, so "de:ad" is clean and "3:4" is not. In the last row the 22
// characters in front and 2024 digits make 2046; one more pair would make 2048, over the limit of
// 2047.
const CheckCase pattern_cases[] = {
    {":Create out.bin :Fill 0x80 0x02\n",
     "job:1:23: warning: '0x' is no prefix in a hex pattern: the 'x' is passed over and the '0' "
     "pairs with the next digit\n",
     "a C prefix"},
    {":Create out.bin :Fill 0d,0a\n", "job:1:25: warning: ',' is no hex digit and is passed over\n",
     "a character that is passed over"},
    {":Create out.bin :Fill 1 2 3 4\n",
     "job:1:23: warning: '1 2' is the one byte 12: the two hex digits of a byte stand apart\n",
     "a blank inside a byte"},
    {":Create out.bin :Fill 12 3:4\n",
     "job:1:26: warning: '3:4' is the one byte 34: the two hex digits of a byte stand apart\n",
     "a ':' inside a byte"},
    {":Read big.bin :Create out.bin :UpTo abc\n",
     "job:1:39: warning: odd number of hex digits (3): the last digit 'c' is dropped\n",
     "an unpaired last digit"},
    {":Read big.bin :From\n", "job:1:16: warning: empty pattern: From does nothing\n",
     "From without a pattern"},
    {":Read big.bin :Create out.bin :UpTo\n",
     "job:1:32: warning: empty pattern: UpTo copies to the end of the input\n",
     "UpTo without a pattern"},
    {":Create out.bin :Fill a\n",
     "job:1:23: warning: 'a' gives no whole byte: Fill writes nothing\n", "one digit is no byte"},
    {":Read big.bin :From ca.fe.ba.be :ReadB big.bin :FromB 0d 0a :Create o.bin :Fill 00\n", "",
     "points and blanks group digits"},
    {":Create o.bin :Fill de:ad:be:ef :Fill DE-AD-BE-EF :Fill 0D 0A\n", "",
     "':' and '-' between bytes group them too"},
    {":Create out.bin :Fill " + std::string(2024, 'a') + "\n", "",
     "1012 bytes, the most a Fill line holds"},
};

TEST(CheckerTest, HexPatternsThatLoseOrMisreadDigitsAreWarned) {
  expect_cases(std::begin(pattern_cases), std::end(pattern_cases));
}

// The length counts neither leading blanks nor a comment. In the first row 22 + 2026 = 2048
// characters, reported at the first one too many; in the second, two blanks are left out and 23 +
// 2024 = 2047 still fits. CR LF, CR and LF each end one line. Ctrl-Z behind text splits the line
// without raising the line number or restarting the column, so the word behind it is at 1:16. The
// last row needs the s suffix, since a plain literal would be cut at its NUL byte.
const CheckCase line_cases[] = {
    {":Create out.bin :Fill " + std::string(2026, '0') + "\n",
     "job:1:2048: error: line longer than 2047 characters: tresk passes over it\n",
     "2048 characters of text"},
    {"  :Create out.bin  :Fill " + std::string(2024, '0') + "\n", "",
     "2047 characters behind leading blanks"},
    {":Create out.bin :Fill 00 ;" + std::string(3000, 'x') + "\n", "",
     "a long comment behind short text"},
    {":System echo a;b\n",
     "job:1:15: warning: ';' begins a comment: the System text ends before it\n",
     "a shell's ';' ends the statement"},
    {":System echo a :Read big.bin ; read it\n", "", "a comment behind another statement"},
    {"\r\n\r\n:Cpoy\r\n", "job:3:2: error: unknown command 'Cpoy', did you mean 'Copy'?\n",
     "CR LF is one line end"},
    {"\r\r:Cpoy\r", "job:3:2: error: unknown command 'Cpoy', did you mean 'Copy'?\n",
     "CR alone ends a line"},
    {":Read big.bin\x1a:Cpoy\n", "job:1:16: error: unknown command 'Cpoy', did you mean 'Copy'?\n",
     "Ctrl-Z behind text ends only that line"},
    {":Read big.bin\n\x1a\n:Cpoy\n", "", "Ctrl-Z on an empty line ends the script"},
    {":Read big.bin\n:Cpoy", "job:2:2: error: unknown command 'Cpoy', did you mean 'Copy'?\n",
     "a last line without a line end"},
    {"; :Cpoy\n  ;\n\0:Cpoy\n"s, "", "comment lines, and NUL ending the text"},
};

TEST(CheckerTest, LineRulesAreThoseOfTheReader) {
  expect_cases(std::begin(line_cases), std::end(line_cases));
}

// A name counts up from the digits it starts with and then carries to the left: p0 to p9 are ten
// names, then comes q0. The warning depends on the passes: 10 MiB in pieces of 512K takes 20,
// which part00 to part99 can serve, while pieces of 1K take 10240. An opening in front of Repeat
// uses its first name for two passes, so Repeat 3 opens part8, part8 and part9, and only Repeat 4
// reaches paru0. That trap is reported at the command word, a name that runs out at the name.
const CheckCase repeat_cases[] = {
    {":Read big.bin\n:Repeat :Create p0.bin :Copy 1K\n",
     "job:2:17: warning: counted name 'p0.bin' gives only 10 names: the next pass opens "
     "'q0.bin'\n",
     "one digit gives ten names, then the count carries into the letter"},
    {":Read big.bin\n:Repeat 10 :Create p0.bin :Copy 1K\n", "", "ten passes fit ten names"},
    {":Read big.bin\n:Repeat :Create part00.bin :Copy 512K\n", "",
     "two digits last the 20 pieces of big.bin"},
    {":Read big.bin\n:Repeat :Create part00.bin :Copy 1K\n",
     "job:2:17: warning: counted name 'part00.bin' gives only 100 names: the next pass opens "
     "'paru00.bin'\n",
     "but not its 10240"},
    {":Read big.bin\n:Repeat :Create 9.bin :Copy 1K\n",
     "job:2:17: warning: counted name '9.bin' gives only 1 name: the next pass ends the cycle "
     "with \"Error opening '0.bin'\", and the rest of the input stays uncopied\n",
     "every character went round"},
    {":Read big.bin\n:Create part00.bin :Repeat 3 :Copy 1K\n",
     "job:2:2: warning: 'Create' stands in front of 'Repeat': pass 2 takes 'part00.bin' again, "
     "and its name counts up only from pass 3\n",
     "an opening statement in front of Repeat"},
    {":Read big.bin\n:Repeat 3 :Repeat 2 :Create p0.bin :Copy 1\n",
     "job:2:12: warning: a second 'Repeat' on one line starts no new cycle\n",
     "two Repeats on one line"},
    {":Read big.bin :Create o.bin :SkipDup 1 :Copy 10\n",
     "job:1:30: warning: 'SkipDup' with no Copy or UpTo before it: it has no block to compare\n",
     "SkipDup compares with the block of the last Copy"},
    {":Read big.bin :Create o.bin\n:Repeat :Copy 512 :SkipDup 1\n", "", "SkipDup behind a Copy"},
    {":Create part8.bin :Repeat 3 :Fill 41\n",
     "job:1:2: warning: 'Create' stands in front of 'Repeat': pass 2 takes 'part8.bin' again, "
     "and its name counts up only from pass 3\n",
     "three passes of an opening in front of Repeat open two names: part8 twice, then part9"},
    {":Create part8.bin :Repeat 4 :Fill 41\n",
     "job:1:2: warning: 'Create' stands in front of 'Repeat': pass 2 takes 'part8.bin' again, "
     "and its name counts up only from pass 3\n"
     "job:1:9: warning: counted name 'part8.bin' gives only 2 names: the next pass opens "
     "'paru0.bin'\n",
     "four passes of it open three names, and the third carries out of the digit"},
};

// The number of passes is worked out only where a sized Copy is the one statement on an input of
// known size that was opened on an earlier line. Then 10485760 / 1048576 gives exactly ten passes,
// and 1000K gives 10.24, so eleven. With an unknown size, a second statement on the input or a
// Copy without a size, no such bound is taken and the names are expected to run out. A carry out
// of the first character makes the name go round: zz9 is followed by aa0. Create then ends the
// cycle with a message, Read without one.
const CheckCase pass_cases[] = {
    {":Read big.bin\n:Repeat :Create p0.bin :Copy 1M\n", "",
     "10 MiB in pieces of 1 MiB: ten passes, ten names"},
    {":Read big.bin\n:Repeat :Create p0.bin :Copy 1000K\n",
     "job:2:17: warning: counted name 'p0.bin' gives only 10 names: the next pass opens "
     "'q0.bin'\n",
     "a last short piece is one more pass"},
    {":Read big.bin\n:Repeat 12 :Create p0.bin :Copy 1M\n", "", "the end of the input comes first"},
    {":Read old.bin\n:Repeat :Create p0.bin :Copy 1M\n",
     "job:2:17: warning: counted name 'p0.bin' gives only 10 names: the next pass opens "
     "'q0.bin'\n",
     "an input of unknown size"},
    {":Read big.bin\n:Repeat :Create p0.bin :Copy 1M :RPos +1\n",
     "job:2:17: warning: counted name 'p0.bin' gives only 10 names: the next pass opens "
     "'q0.bin'\n",
     "a second statement on the input"},
    {":Read big.bin\n:Repeat :Create p0.bin :Copy\n",
     "job:2:17: warning: counted name 'p0.bin' gives only 10 names: the next pass opens "
     "'q0.bin'\n",
     "a Copy without a size"},
    {":Read big.bin :Repeat :Create p0.bin :Copy 1M\n",
     "job:1:2: warning: 'Read' stands in front of 'Repeat': pass 2 takes 'big.bin' again, and its "
     "name counts up only from pass 3\n"
     "job:1:31: warning: counted name 'p0.bin' gives only 10 names: the next pass opens "
     "'q0.bin'\n",
     "an input opened on the line itself"},
    {":Read big.bin\n:Repeat :Create zz9.bin :Copy 1M\n",
     "job:2:17: warning: counted name 'zz9.bin' gives only 1 name: the next pass ends the cycle "
     "with \"Error opening 'aa0.bin'\", and the rest of the input stays uncopied\n",
     "a name that goes round on Create"},
    {":Create o.bin\n:Repeat :Read z9.bin :Copy 1M\n",
     "job:2:15: note: 'z9.bin' does not exist in the current folder, and no earlier statement "
     "makes it\n"
     "job:2:15: warning: counted name 'z9.bin' gives only 1 name: the next pass ends the cycle "
     "there, without a message\n",
     "a name that goes round on Read"},
    {":Read big.bin\n:Repeat :Create /dev/null :Copy 1M\n",
     "job:2:17: warning: counted name '/dev/null' is a device: pass 2 opens '/dev/nulm', a "
     "regular file in /dev\n",
     "a device counts up to a file"},
    {":Read big.bin :Create /dev/null :Copy 1M\n", "", "a device outside a cycle"},
};

TEST(CheckerTest, NamesRunOutOnThePassesTheInputGives) {
  expect_cases(std::begin(pass_cases), std::end(pass_cases));
}

const CheckCase channel_cases[] = {
    {":Copy 10\n",
     "job:1:2: error: 'Copy' reads from no open file: no 'Read' comes before it, and the run "
     "reports \"Error reading ''\"\n",
     "the input is tested first"},
    {":Read big.bin :Copy 10\n",
     "job:1:16: error: 'Copy' writes to no open file: no 'Create' or 'Write' comes before it, and "
     "the run reports \"Error writing ''\"\n",
     "then the output"},
    {":Create o.bin :UpTo 0d0a :SkipDup 5 :RPos 10 :From 00\n",
     "job:1:16: error: 'UpTo' reads from no open file: no 'Read' comes before it, and the run "
     "reports \"Error reading ''\"\n"
     "job:1:27: error: 'SkipDup' reads from no open file: no 'Read' comes before it, and the run "
     "reports \"Error reading ''\"\n"
     "job:1:38: error: 'RPos' moves no open file: no 'Read' comes before it, and the run reports "
     "\"Error seeking \" twice\n"
     "job:1:47: error: 'From' reads from no open file: no 'Read' comes before it, and the run "
     "reports \"Error reading ''\"\n",
     "every reader of the first input"},
    {":Read big.bin :Create o.bin :CopyB 1 :UpToB 00 :RPosB 1 :FromB 00\n",
     "job:1:30: error: 'CopyB' reads from no open file: no 'ReadB' comes before it, and the run "
     "reports \"Error reading ''\"\n"
     "job:1:39: error: 'UpToB' reads from no open file: no 'ReadB' comes before it, and the run "
     "reports \"Error reading ''\"\n"
     "job:1:49: error: 'RPosB' moves no open file: no 'ReadB' comes before it, and the run "
     "reports \"Error seeking \" twice\n"
     "job:1:58: error: 'FromB' reads from no open file: no 'ReadB' comes before it, and the run "
     "reports \"Error reading ''\"\n",
     "every reader of the second"},
    {":Read big.bin :Fill 00 :WPos 0 :UpTo 00\n",
     "job:1:16: error: 'Fill' writes to no open file: no 'Create' or 'Write' comes before it, and "
     "the run reports \"Error writing ''\"\n"
     "job:1:25: error: 'WPos' moves no open file: no 'Create' or 'Write' comes before it, and "
     "the run reports \"Error seeking \" twice\n"
     "job:1:33: error: 'UpTo' writes to no open file: no 'Create' or 'Write' comes before it, and "
     "the run reports \"Error writing ''\"\n",
     "every writer"},
    {":Create o.bin :From\n", "job:1:16: warning: empty pattern: From does nothing\n",
     "a From without a pattern tests no channel"},
    {":Repeat 3 :Copy 1 :Read big.bin :Create o.bin\n",
     "job:1:12: error: 'Copy' reads from no open file: no 'Read' comes before it, and the run "
     "reports \"Error reading ''\"\n"
     "job:1:41: warning: 'Create' counts 'o.bin' up as the line counts up 'big.bin': 'o.bin' gets "
     "the first pass's bytes only, pass 2 makes 'p.bin' and pass 3 'q.bin'; to gather every pass "
     "in one file, open it on a line in front of the 'Repeat'\n",
     "a Repeat line runs in order on its first pass"},
    {":Read missing.bin :Create o.bin\n:Copy 1\n",
     "job:1:7: note: 'missing.bin' does not exist in the current folder, and no earlier statement "
     "makes it\n",
     "an opening counts, whether or not it succeeds"},
    {":Read big.bin :RPos -5\n",
     "job:1:16: error: '-5' moves back from 0: right after 'Read' the position is 0, and the run "
     "reports \"Error seeking big.bin\"\n",
     "a step back right after the opening"},
    {":Create o.bin\n:WPos -0x10\n",
     "job:2:2: error: '-0x10' moves back from 0: right after 'Create' or 'Write' the position is "
     "0, and the run reports \"Error seeking o.bin\"\n",
     "on the next line too"},
    {":Read big.bin :RPos -3G\n:RPos 3G\n",
     "job:1:16: error: '-3G' moves back from 0: right after 'Read' the position is 0, and the run "
     "reports \"Error seeking big.bin\" 3 times\n",
     "each step of at most 1 GiB fails on its own"},
    {":RPos -0x4000.0001\n:WPos 3G\n",
     "job:1:2: error: 'RPos' moves no open file: no 'Read' comes before it, and the run reports "
     "\"Error seeking \" 3 times\n"
     "job:2:2: error: 'WPos' moves no open file: no 'Create' or 'Write' comes before it, and the "
     "run reports \"Error seeking \" 4 times\n",
     "on a channel that is not open, the seek to the origin fails too"},
    {":Read big.bin :RPos -0 :RPos -5 :RPos END-5 :ReadB big.bin :RPosB +5 :RPos -1\n", "",
     "no step, a step behind another statement, other origins"},
};

TEST(CheckerTest, StatementsOnChannelsThatNothingOpenedAreErrors) {
  expect_cases(std::begin(channel_cases), std::end(channel_cases));
}

const CheckCase endless_cases[] = {
    {":Read big.bin\n:Repeat :Create z000.bin :Copy 0\n",
     "job:2:32: error: 'Copy 0' moves no byte, and no statement of the line can end its cycle: "
     "it ends only when the names run out\n",
     "every pass makes an empty piece"},
    {":Read big.bin :Create o.bin\n:Repeat :Fill 00 :Copy junk\n",
     "job:2:24: warning: 'junk' holds no number and is read as 0\n"
     "job:2:24: error: 'Copy junk' moves no byte, and no statement of the line can end its "
     "cycle: it never ends\n",
     "no digits, and no name to run out"},
    {":Read big.bin :Create o.bin\n:Repeat 0x1.0000.0000.0000.0000 :Copy 0x1.0000.0000.0000.0000\n",
     "job:2:9: warning: '0x1.0000.0000.0000.0000' wraps to 0: numbers count modulo 2^64\n"
     "job:2:39: warning: '0x1.0000.0000.0000.0000' wraps to 0: numbers count modulo 2^64\n"
     "job:2:39: error: 'Copy 0x1.0000.0000.0000.0000' moves no byte, and no statement of the "
     "line can end its cycle: it never ends\n",
     "a count and a size that wrap to 0"},
    {":Read big.bin\n:Repeat 5 :Create z000.bin :Copy 0\n", "", "a count ends the cycle"},
    {":Read big.bin\n:Repeat :Create z000.bin :Copy 0 :Copy 4G\n", "",
     "a Copy of another size reaches the end"},
    {":Read big.bin\n:Repeat :Create z000.bin :Copy 0 :RPos +1\n", "",
     "a move of the input may reach the end"},
    {":Create o.bin :Read big.bin :Copy\n:Repeat :Create z000.bin :Copy 0\n", "",
     "an input that may stand at its end ends the first pass"},
    {":Read old.bin\n:Repeat :Create z000.bin :Copy 0\n", "", "an input of unknown size"},
    {":Read big.bin\n:Repeat :Create z000.bin :Copy 0 :System true\n", "",
     "a command may change the input"},
    {":Read big.bin\n:Repeat :Copy 0\n",
     "job:2:10: error: 'Copy' writes to no open file: no 'Create' or 'Write' comes before it, and "
     "the run reports \"Error writing ''\"\n",
     "a Copy that fails does no work, and the cycle ends"},
};

TEST(CheckerTest, ACycleOfCopiesThatMoveNoByteAndNothingEndsIsAnError) {
  expect_cases(std::begin(endless_cases), std::end(endless_cases));
}

// SkipDup takes a block of at most 8192 bytes, so 8K passes and 8193 is warned. It is no error,
// since a short rest of the input could still leave a small enough block. An UpTo in between
// replaces the large block as the last one, and the warning goes away. For a glued statement the
// column is that of the ':', 14 behind ":Read ten.bin". Only a command word behind the ':' counts,
// so the drive letter in C:\out is clean.
const CheckCase surprise_cases[] = {
    {":Read big.bin :Create o.bin :Copy 1M :SkipDup\n",
     "job:1:39: warning: 'SkipDup' after 'Copy 1M': it fails with \"Error last copied block larger "
     "than 8192\" unless fewer than 8193 bytes were left to copy\n",
     "a block larger than SkipDup searches for"},
    {":Read big.bin :Create o.bin :Copy 8193 :SkipDup\n",
     "job:1:41: warning: 'SkipDup' after 'Copy 8193': it fails with \"Error last copied block "
     "larger than 8192\" unless fewer than 8193 bytes were left to copy\n",
     "one byte over"},
    {":Read big.bin :Create o.bin :Copy 8K :SkipDup :Copy 1M :UpTo 00 :SkipDup\n", "",
     "the largest block, and an UpTo after a large Copy"},
    {":Read ten.bin:Create x.bin\n",
     "job:1:7: note: 'ten.bin:Create x.bin' does not exist in the current folder, and no earlier "
     "statement makes it\n"
     "job:1:14: warning: 'Create' follows a ':' inside the argument 'ten.bin:Create x.bin' of "
     "'Read': a statement begins only behind a blank, so 'Read' takes it all\n",
     "a statement glued to a name"},
    {":Create o.bin:fill 00\n",
     "job:1:14: warning: 'fill' follows a ':' inside the argument 'o.bin:fill 00' of 'Create': a "
     "statement begins only behind a blank, so 'Create' takes it all\n",
     "in any letter case"},
    {":Create C:\\out\\a.bin :Fill 00 :System date +%H:%M\n", "",
     "a drive letter, and a ':' in a shell text"},
};

TEST(CheckerTest, LikelySurprisesAreWarned) {
  expect_cases(std::begin(surprise_cases), std::end(surprise_cases));
}

const CheckCase emptied_cases[] = {
    {":Create big.bin :WPos 0x10 :Fill 00.00.01.ba\n",
     "job:1:18: warning: 'WPos 0x10' moves into the file that 'Create' emptied on line 1: the "
     "10485760 bytes that 'big.bin' holds now "
     "would be lost, and zeros stand in front of the write; 'Write' opens it "
     "without emptying it\n",
     "a patch through Create"},
    {":Create big.bin :Read old.bin :RPos 16\n:WPos END+4 :Fill 00\n",
     "job:2:2: warning: 'WPos END+4' moves into the file that 'Create' emptied on line 1: the "
     "10485760 bytes that 'big.bin' holds now "
     "would be lost, and zeros stand in front of the write; 'Write' opens it "
     "without emptying it\n",
     "END of the emptied file, on a later line, past statements on the source"},
    {":Create big.bin :WPos 0 :WPos END :WPos +0 :WPos 16 :WPos 32\n",
     "job:1:45: warning: 'WPos 16' moves into the file that 'Create' emptied on line 1: the "
     "10485760 bytes that 'big.bin' holds now "
     "would be lost, and zeros stand in front of the write; 'Write' opens it "
     "without emptying it\n",
     "every origin is 0 in the emptied file; only the first move away is warned"},
    {":Create big.bin :Fill 00 :WPos 0x10 :Fill 01\n", "", "a write came first"},
    {":Create big.bin :Create o.bin :WPos 16\n", "", "another file opened in its place"},
    {":Write big.bin :WPos 0x10 :Fill 00\n", "", "Write keeps the bytes"},
    {":Create empty.bin :WPos 16 :Fill 00\n:Create old.bin :WPos 16 :Fill 00\n", "",
     "nothing to lose, and a size that is not known"},
    {":System make\n:Create big.bin :WPos 16\n", "", "a System line may have changed the file"},
};

TEST(CheckerTest, AMoveIntoAFileThatCreateEmptiedNamesTheLostBytes) {
  expect_cases(std::begin(emptied_cases), std::end(emptied_cases));
}

const CheckCase counted_output_cases[] = {
    {":Repeat :Create all.bin :Read part00.bin :Copy\n",
     "job:1:17: warning: 'Create' counts 'all.bin' up as the line counts up 'part00.bin': "
     "'all.bin' "
     "gets the first pass's bytes only, pass 2 makes 'alm.bin' and pass 3 'aln.bin'; to gather "
     "every pass in one file, open it on a line in front of the 'Repeat'\n",
     "a join with its Create on the Repeat line"},
    {":Repeat :Write all.bin :WPos END :ReadB part00.bin :CopyB\n",
     "job:1:16: note: 'all.bin' does not exist: Write creates it\n"
     "job:1:16: warning: 'Write' counts 'all.bin' up as the line counts up 'part00.bin': 'all.bin' "
     "gets the first pass's bytes only, pass 2 makes 'alm.bin' and pass 3 'aln.bin'; to gather "
     "every pass in one file, open it on a line in front of the 'Repeat'\n",
     "Write, and the second input"},
    {":Repeat :Read in00.bin :Create out00.bin :Copy\n",
     "job:1:32: note: 'Create' counts 'out00.bin' up as the line counts up 'in00.bin': each pass "
     "makes a file of its own ('out01.bin' on pass 2), a copy one to one\n",
     "a copy one to one"},
    {":Create all.bin\n:Repeat :Read part00.bin :Copy\n", "", "the join as it is meant"},
    {":Repeat 1 :Create all.bin :Read part00.bin :Copy\n", "", "one pass counts nothing up"},
    {":Read big.bin\n:Repeat :Create all.bin :Copy 1M\n", "",
     "an input opened on an earlier line does not count up"},
    {":Create all.bin :Repeat :Read part00.bin :Copy\n",
     "job:1:2: warning: 'Create' stands in front of 'Repeat': pass 2 takes 'all.bin' again, and "
     "its "
     "name counts up only from pass 3\n",
     "in front of the Repeat, the output is warned as such"},
};

TEST(CheckerTest, OutputsCountedUpWithAnInputAreWarnedOrNoted) {
  expect_cases(std::begin(counted_output_cases), std::end(counted_output_cases));
}

// Guards against false alarms: each line comes close to a trap without falling into it. Digits are
// in groups of three, SkipDup follows a Copy of exactly 8K, p0.bin has ten names for at most ten
// passes over big.bin, and old.bin exists, so Write gives no note.
TEST(CheckerTest, IdiomsPassClean) {
  const std::string script =
      ":Read big.bin :Create mac.bin :Fill de:ad:be:ef :Fill DE-AD-BE-EF :Fill ca.fe ba.be\n"
      ":Copy 1.000.000 :RPos 0x4000.0000 :Copy 8K :SkipDup\n"
      ":Repeat :Create p0.bin :Copy 1M\n"
      ":Read big.bin :RPos END-20 :ReadB big.bin :CopyB 0 :Write old.bin :WPos END\n";
  EXPECT_EQ(findings_of(script), "");
}

TEST(CheckerTest, OrderTrapsOfRepeatLinesAreWarned) {
  expect_cases(std::begin(repeat_cases), std::end(repeat_cases));
}

// Names are judged in script order: a name made by an earlier Create is known, and after a System
// line a missing one is no longer noted, since the command could have made it. Each name is noted
// once, at the column of the name.
const CheckCase note_cases[] = {
    {":Read missing.bin\n",
     "job:1:7: note: 'missing.bin' does not exist in the current folder, and no earlier statement "
     "makes it\n",
     "an input that is not there"},
    {":Read missing.bin\n:Read missing.bin\n",
     "job:1:7: note: 'missing.bin' does not exist in the current folder, and no earlier statement "
     "makes it\n",
     "one note per name"},
    {":Create made.bin :Fill 00\n:Read made.bin\n", "", "an earlier Create makes it"},
    {":System make data\n:Read data.bin\n", "", "a System line could have made it"},
    {":Write new.bin\n", "job:1:8: note: 'new.bin' does not exist: Write creates it\n",
     "Write of a new name"},
    {":Write old.bin :Create new.bin\n", "", "an existing file, and Create of a new one"},
};

TEST(CheckerTest, NamesThatAreNotThereAreNoted) {
  expect_cases(std::begin(note_cases), std::end(note_cases));
}

TEST(CheckerTest, NotesLeaveTheStatusCleanWarningsGiveOneErrorsTwo) {
  EXPECT_EQ(exit_status(check_script(":Read missing.bin :Write new.bin\n", name_in_folder)), 0);
  EXPECT_EQ(
      exit_status(check_script(":Read missing.bin :Create o :Copy 17179869184G\n", name_in_folder)),
      1);
  EXPECT_EQ(exit_status(check_script(":Copy 17179869184G :Cpoy\n", name_in_folder)), 2);
}

TEST(CheckerTest, AnErrorStaysTheStatusWhateverFollowsIt) {
  const Findings findings =
      check_script(":Cpoy\n:Read missing.bin :Create o :Copy 17179869184G\n", name_in_folder);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].severity, Severity::error);
  EXPECT_EQ(findings[2].severity, Severity::warning);
  EXPECT_EQ(exit_status(findings), 2);
}

TEST(CheckerTest, TrapsInOneFileGiveOneFindingEach) {
  const std::string script =
      "; every trap once\n"
      ":Read big.bin :Create o.bin\n"
      ":Cpoy 10\n"
      ":Copy 1.44M\n"
      ":Fill 0x80 0x02\n"
      ":RPos END - 4\n"
      ":Write D.bmp\n";
  EXPECT_EQ(findings_of(script),
            "job:3:2: error: unknown command 'Cpoy', did you mean 'Copy'?\n"
            "job:4:7: warning: '1.44M' means 144M = 150994944: '.' only groups digits, it is no "
            "decimal point\n"
            "job:5:7: warning: '0x' is no prefix in a hex pattern: the 'x' is passed over and the "
            "'0' pairs with the next digit\n"
            "job:6:11: warning: 'END - 4' is the end itself: a blank after '-' makes the offset 0\n"
            "job:7:8: note: 'D.bmp' does not exist: Write creates it\n");
}

TEST(CheckerTest, EveryExampleIsClean) {
  // The folder comes from the build's definition of the source tree, so the test does not depend
  // on where it is started.
  const std::filesystem::path examples = std::filesystem::path(TRESK_SOURCE_DIR) / "examples";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".job") continue;
    SCOPED_TRACE(entry.path().string());
    // Binary mode hands the bytes to the checker as they stand in the file, line ends included.
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const Findings findings = check_script(text.str(), name_in_folder);
    // The status is compared, not the text: an example may read files that name_in_folder does not
    // list, and the notes on them leave the status at 0.
    EXPECT_EQ(exit_status(findings), 0);
    ++checked;
  }
  // Without this the test would pass on a folder that holds no .job file, having checked nothing.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tresk::check

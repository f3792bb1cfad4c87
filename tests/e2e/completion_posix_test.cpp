// The bash completions of both programs, as editors/bash-completion/ holds
// them: what each offers at each place of a command line, in a folder that
// holds a job, another file and a folder.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "support/scratch_folder.h"

namespace tresk {
namespace {

struct CompletionCase {
  const char* words;    // the command line as bash splits it, the word completed last
  const char* offered;  // what the completion offers, one blank between each
  const char* why;
};

// Runs the completion function of the command line's first word with the
// cursor on its last word, in the scratch folder, and returns what it offers.
std::string offered(const testing::ScratchFolder& scratch, const std::string& words) {
  const std::string program = words.substr(0, words.find(' '));
  scratch.put_file(
      "complete.sh",
      ". '" + std::string(TRESK_SOURCE_DIR) + "/editors/bash-completion/" + program + "'\n" +
          "COMP_WORDS=(" + words + ")\n" + "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n" +
          (program == "tresk" ? "_tresk" : "_tresk_check") + "\n" + "echo \"${COMPREPLY[*]}\"\n");
  const std::string command = "cd '" + scratch.folder() + "' && bash --norc complete.sh 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "no shell";
  std::string output;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(CompletionTest, EachProgramOffersItsSwitchesAndJobs) {
  const CompletionCase cases[] = {
      {"tresk ''", "/c /h con --help --version d a.job", "the one argument of tresk"},
      {"tresk --", "--help --version", "its long switches"},
      {"tresk a.job ''", "", "tresk looks at one argument only"},
      {"tresk-check ''", "--run --help --version - d a.job", "the first argument of tresk-check"},
      {"tresk-check --r", "--run", "the dry run's switch"},
      {"tresk-check --run ''", "- con /c /h --help --version d a.job",
       "behind --run, what tresk takes, and - for standard input"},
      {"tresk-check --run a.job ''", "", "a dry run takes one job"},
      {"tresk-check a.job ''", "- d a.job", "every further script to check"},
  };
  testing::ScratchFolder scratch("tresk-completion");
  scratch.put_file("a.job", ":Read a.bin\n");
  scratch.put_file("notes.txt", "not a job\n");  // complete.sh is no job either
  std::filesystem::create_directory(scratch.path("d"));
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(offered(scratch, c.words), c.offered) << c.words;
  }
}

}  // namespace
}  // namespace tresk

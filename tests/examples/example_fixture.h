// A fixture that runs one job of examples/ in-process, in the fresh folder of
// a RunFixture, against sample data that the test puts there.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {

inline std::string examples_folder() {
  return std::string(TRESK_SOURCE_DIR) + "/examples";
}

inline std::string read_example(const std::string& name) {
  std::ifstream in(examples_folder() + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class ExampleFixture : public RunFixture {
 protected:
  // Runs examples/<name> and expects exit status 0 and no error line.
  void run_example(const std::string& name) {
    const std::string script = read_example(name);
    ASSERT_FALSE(script.empty()) << name;
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(body().find("Tresk => Error"), std::string::npos) << console();
  }
};

}  // namespace tresk::testing

// TRESK_SUMS: the file of sums a run leaves, held against digests that
// sha256sum gave for the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Byte i is i * step modulo 251: easy to make again outside the tests.
std::string ramp(size_t count, size_t step) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * step % 251);
  return bytes;
}

class SumsTest : public RunFixture {
 protected:
  void SetUp() override {
    if (!TestHost::digest_available())
      GTEST_SKIP() << "the system's SHA-256 library cannot be loaded";
  }

  // Runs the script with TRESK_SUMS=`file`.
  int run_with_sums(const std::string& script, const std::string& file = "SUMS") {
    TestHost& host = recording_run();
    host.environment["TRESK_SUMS"] = file;
    return run_here(script);
  }
};

TEST_F(SumsTest, ListsEveryFileOpenedWithTheSumOfItsBytesAsTheRunLeftThem) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // made before the run
    const char* script;
    const char* sums;
    const char* why;
  };
  const Case cases[] = {
      {{{"in.bin", ramp(70000, 7)}},
       ":Read in.bin\n:Repeat :Create p00.bin :Copy 32K\n",
       "84bc50d4d2f6f3a614f6720911ca67c9e4c8771648a9d7934a556450e4e8192b  in.bin\n"
       "1c0decc70eb2c52ea9564994842269a5c2f5f1a70cf3f2c76576367caaa879f8  p00.bin\n"
       "2716b0fa275fb8730c137935daa41c742641fb78e7dc7fdcd50c6e234a86c786  p01.bin\n"
       "ea3d737bcccd50c25fa49a2aa39ff470d8334a68efd4174f9c49bf71bc7ae8a2  p02.bin\n",
       "a split: the input, then each piece under its counted name"},
      {{{"p0.bin", ramp(1000, 3)}, {"p1.bin", ramp(500, 5)}},
       ":Create all.bin\n:Repeat :Read p0.bin :Copy\n",
       "dbe28e6e310601c3eb975de17e1e445b3ed83620b59e8fc6f3511c52aff8a4f2  all.bin\n"
       "b438a9247c28dddea624903451454c0032dbf79b01107db786ddd2554304778f  p0.bin\n"
       "bea7e9cb045952a45b809faa2ee5240f69c8514363f454d1f3d3bdb6b4ba8ca2  p1.bin\n",
       "a join: the piece that could not be opened is not listed"},
      {{{"t.bin", ramp(100, 1)}},
       ":Write t.bin :WPos 10 :Fill 41424344 :WPos END :Fill 5a\n",
       "e2cd806548c71201fe4590f722b6ce91faa9180090453b4413b2701d61c7751b  t.bin\n",
       "a patch in place: the sum of the patched bytes"},
      {{{"f.bin", ramp(200, 11)}},
       ":Read f.bin :Write f.bin :WPos 150 :Copy 100\n",
       "a0deb08bcaa5b41fb680e3bf6dada2b8a6da8ada455ebcb3b22f968c9ad23d05  f.bin\n",
       "a copy within one file: one line, the bytes after the copy"},
      {{{"a.bin", ramp(300, 13)}},
       ":Read a.bin :ReadB ./a.bin :Create b.bin :CopyB 10 :Read a.bin\n",
       "57042dae8f54b65d6301c8d3c9516d0f0235706914f927f53f634293427f606b  a.bin\n"
       "44e1b6fec61a92af1eb2483af59b08fa35a6023abaa34a2f5d67ac9b1803b7c9  b.bin\n",
       "one file under two names, and opened twice: one line under the first name"},
      {{{"in.bin", ramp(20, 1)}},
       ":Read in.bin :Read missing.bin :Create out.bin :Copy 10\n",
       "e7aebf577f60412f0312d442c70a1fa6148c090bf5bab404caec29482ae779e8  in.bin\n"
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  out.bin\n",
       "a file that could not be opened is not listed; an empty one is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const auto& [name, bytes] : c.files) put_file(name, bytes);
    EXPECT_EQ(run_with_sums(c.script), 0);
    EXPECT_EQ(file_bytes("SUMS"), c.sums);
    EXPECT_FALSE(file_exists("SUMS.tresk-tmp"));
  }
}

TEST_F(SumsTest, TheSumsComeAfterTheRunsOwnLinesAndBeforeOk) {
  put_file("in.bin", ramp(20, 1));
  EXPECT_EQ(run_with_sums(":Read in.bin :Create out.bin :Copy 10\n:Read gone.bin\n"), 0);
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 10\n"
                                  "Tresk => Error opening 'gone.bin'\n"));
  EXPECT_EQ(file_bytes("SUMS"),
            "e7aebf577f60412f0312d442c70a1fa6148c090bf5bab404caec29482ae779e8  in.bin\n"
            "1f825aa2f0020ef7cf91dfa30da4668d791c5d4824fc8e41354b89ec05795ab3  out.bin\n");
}

TEST_F(SumsTest, AnUnwritableFileOfSumsStopsTheRunBeforeItsFirstStatement) {
  put_file("in.bin", ramp(20, 1));
  std::filesystem::create_directory("folder");
  const char* const files[] = {"missing/SUMS", "folder"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(run_with_sums(":Read in.bin :Create out.bin :Copy 10\n", file), 1);
    EXPECT_EQ(console(), "Tresk: reading 'test.job'\nTresk => Error writing sums '" +
                             std::string(file) + "'\n");
    EXPECT_FALSE(file_exists("out.bin"));
    EXPECT_FALSE(file_exists(std::string(file) + ".tresk-tmp"));
  }
}

TEST_F(SumsTest, AFileOfTheRunIsNotReplacedByItsSums) {
  struct Case {
    const char* file;
    const char* keeps;
  };
  const Case cases[] = {{"out.bin", "0123456789"}, {"in.bin", "0123456789abc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    put_file("in.bin", "0123456789abc");
    for (const char* strict : {"", "strict"}) {
      TestHost& host = recording_run();
      host.environment["TRESK_SUMS"] = c.file;
      host.environment["TRESK_STATUS"] = strict;
      EXPECT_EQ(run_here(":Read in.bin :Create out.bin :Copy 10\n"), strict[0] == 0 ? 0 : 2);
      EXPECT_EQ(body(), "Copy 'in.bin' => 'out.bin' 10\nTresk => Error sums '" +
                            std::string(c.file) + "' would replace a file of the run\n");
      EXPECT_EQ(file_bytes(c.file), c.keeps);
      EXPECT_FALSE(file_exists(std::string(c.file) + ".tresk-tmp"));
    }
  }
}

TEST_F(SumsTest, AnEmptySettingKeepsNoSums) {
  put_file("in.bin", ramp(20, 1));
  EXPECT_EQ(run_with_sums(":Read in.bin :Create out.bin :Copy 10\n", ""), 0);
  EXPECT_EQ(body(), "Copy 'in.bin' => 'out.bin' 10\n");
  EXPECT_FALSE(file_exists(".tresk-tmp"));
}

// The SHA-256 of the bytes in hex, from the build's own library.
std::string sha256_hex(const std::string& bytes) {
  Sha256Library library;
  const native_int digest = library.begin();
  uint8_t sum[sha256_size];
  library.update(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!library.finish(digest, sum)) return "no digest";
  std::string hex;
  for (uint8_t byte : sum) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  return hex;
}

// Whatever call fails, a file of sums that is left holds the true sums of
// the files it names, and no temporary file stays behind.
TEST_F(SumsTest, UnderEveryFailedCallTheSumsLeftAreTrue) {
  const HostCall kinds[] = {HostCall::open, HostCall::read, HostCall::write, HostCall::close};
  for (const HostCall kind : kinds) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("call kind " + std::to_string(static_cast<int>(kind)) + ", failing call " +
                   std::to_string(nth));
      for (const char* name : {"SUMS", "p00.bin", "p01.bin", "p02.bin"}) std::remove(name);
      put_file("in.bin", ramp(70000, 7));
      TestHost& host = recording_run();
      host.environment["TRESK_SUMS"] = "SUMS";
      host.arm(kind, nth, Fault::fail);
      const int status = run_here(":Read in.bin\n:Repeat :Create p00.bin :Copy 32K\n");
      EXPECT_TRUE(status == 0 || (status == 1 && !file_exists("p00.bin"))) << status;
      EXPECT_FALSE(file_exists("SUMS.tresk-tmp"));
      if (file_exists("SUMS")) {
        const std::string sums = file_bytes("SUMS");
        for (size_t at = 0; at < sums.size();) {
          const size_t end = sums.find('\n', at);
          ASSERT_NE(end, std::string::npos);
          const std::string name = sums.substr(at + 66, end - at - 66);
          EXPECT_EQ(sums.substr(at, 64), sha256_hex(file_bytes(name))) << name;
          at = end + 1;
        }
      }
      if (host.injected() == nullptr) break;  // the run made fewer such calls
    }
  }
}

// Needs no library: the host offers none.
using SumsWithoutDigestTest = RunFixture;

TEST_F(SumsWithoutDigestTest, StopsTheRunBeforeItsFirstStatement) {
  put_file("in.bin", ramp(20, 1));
  TestHost& host = recording_run();
  host.host_digests = false;
  host.environment["TRESK_SUMS"] = "SUMS";
  EXPECT_EQ(run_here(":Read in.bin :Create out.bin :Copy 10\n"), 1);
  EXPECT_EQ(console(),
            "Tresk: reading 'test.job'\n"
            "Tresk => Error TRESK_SUMS: no SHA-256 on this system for 'SUMS'\n");
  EXPECT_FALSE(file_exists("out.bin"));
  EXPECT_FALSE(file_exists("SUMS.tresk-tmp"));
}

}  // namespace
}  // namespace tresk::testing

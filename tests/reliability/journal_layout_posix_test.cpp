// How the undo journal lays out what it keeps: holes of a file are noted as
// holes and come back as holes, long runs of old bytes stand at their own
// offset within a block (so a file system that shares blocks shares them),
// two names of one file are one file, and a journal of the first version
// still restores.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "host/journal.h"
#include "host/journal_host.h"
#include "host/sha256_library.h"
#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class JournalLayoutTest : public RunFixture {
 protected:
  void run_journaled(const std::string& script) {
    put_file("test.job", script);
    TestHost test_host;
    JournalHost journal(test_host);
    ASSERT_TRUE(journal.start("undo.journal")) << journal.reason();
    auto record = std::make_unique<tresk::Run>();
    reset_run(*record, journal);
    const char* argv[] = {"tresk", "test.job"};
    run_script(*record, 2, argv);
  }
  void restore() {
    std::string out, errors;
    EXPECT_EQ(restore_journal("undo.journal", out, errors), 0) << errors;
  }
  // A file of `size` bytes that is a hole but for `data` at `at`.
  void put_sparse(const std::string& name, uint64_t size, uint64_t at, const std::string& data) {
    put_file(name, "");
    ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(size)), 0);
    std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  static uint64_t allocated(const std::string& name) {
    struct stat facts;
    return ::stat(name.c_str(), &facts) == 0 ? static_cast<uint64_t>(facts.st_blocks) * 512 : 0;
  }
  static uint64_t size_of(const std::string& name) {
    struct stat facts;
    return ::stat(name.c_str(), &facts) == 0 ? static_cast<uint64_t>(facts.st_size) : 0;
  }
};

TEST_F(JournalLayoutTest, HolesAreKeptAsHolesAndComeBackAsHoles) {
  const uint64_t size = uint64_t{64} << 20;
  const std::string data = sample_bytes(8192, 3);
  struct Case {
    const char* why;
    const char* script;
  };
  const Case cases[] = {
      {"a Create over a sparse image", ":Read new.bin :Create img.bin :Copy\n"},
      {"a Write into its hole", ":Read new.bin :Write img.bin :WPos 32M :Copy\n"},
      {"a Write over data and hole", ":Read new.bin :Write img.bin :WPos 1M :Copy\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    put_sparse("img.bin", size, 1 << 20, data);
    const std::string before = file_bytes("img.bin");
    if (allocated("img.bin") > (uint64_t{1} << 20)) GTEST_SKIP() << "no holes in this folder";
    put_file("new.bin", sample_bytes(1 << 20, 4));
    std::remove("undo.journal");
    run_journaled(c.script);
    ASSERT_NE(file_bytes("img.bin"), before);
    // The journal holds the data, not 64 MiB of zeros.
    EXPECT_LT(size_of("undo.journal"), uint64_t{256} << 10);
    restore();
    EXPECT_EQ(file_bytes("img.bin"), before);
    EXPECT_LT(allocated("img.bin"), uint64_t{1} << 20) << "the holes were filled";
  }
}

uint64_t get(const std::string& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

TEST_F(JournalLayoutTest, LongRunsOfOldBytesStandAtTheirOffsetWithinABlock) {
  const std::string old = sample_bytes(300000, 5);
  struct Case {
    const char* why;
    const char* script;
    int long_records;  // of 64 KiB or more
  };
  const Case cases[] = {
      {"a Copy from within a block", ":Read new.bin :Write img.bin :WPos 5000 :Copy\n", 1},
      {"a Copy behind a patch", ":Read new.bin :Write img.bin :WPos 5000 :Fill 01\n:Copy\n", 1},
      {"a Create over the file", ":Create img.bin :Fill 01\n", 1},
      {"a patch", ":Write img.bin :WPos 70001 :Fill de.ad.be.ef\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    put_file("img.bin", old);
    put_file("new.bin", sample_bytes(100000, 6));
    std::remove("undo.journal");
    run_journaled(c.script);
    const std::string journal = file_bytes("undo.journal");
    int long_records = 0;
    for (size_t at = sizeof journal_magic - 1; at + 32 <= journal.size();) {
      const uint64_t kind = get(journal, at + 4, 4), length = get(journal, at + 12, 4);
      const uint64_t first = get(journal, at + 16, 8), count = get(journal, at + 24, 8);
      size_t next = at + 32 + length;
      if (kind == 3) {
        const size_t bytes_at = next;
        next += count;
        ASSERT_LE(next, journal.size());
        // Its old bytes; a long run's first block may hold a byte the run
        // changed and kept before, in an older record.
        const size_t from = count >= 65536 ? 4096 : 0;
        EXPECT_TRUE(journal.substr(bytes_at + from, count - from) ==
                    old.substr(first + from, count - from));
        if (count >= 65536) {
          ++long_records;
          // Whole blocks, at the offset within a block they have in the file.
          EXPECT_EQ(first % 4096, 0u);
          EXPECT_EQ(bytes_at % 4096, 0u);
        } else {
          EXPECT_EQ(length, 0u) << "a short run is packed behind its prefix";
        }
      }
      at = next + 40;
    }
    EXPECT_EQ(long_records, c.long_records);
    restore();
    EXPECT_EQ(file_bytes("img.bin"), old);
  }
}

TEST_F(JournalLayoutTest, TwoNamesOfOneFileAreOneFile) {
  put_file("a.bin", "xyz");
  ASSERT_EQ(::link("a.bin", "b.bin"), 0);
  run_journaled(
      ":Write a.bin :Fill 41\n:Write b.bin :WPos 1 :Fill 42\n:Write a.bin :WPos 2 :Fill 43\n");
  ASSERT_EQ(file_bytes("b.bin"), "ABC");
  restore();
  EXPECT_EQ(file_bytes("a.bin"), "xyz");
  EXPECT_EQ(file_bytes("b.bin"), "xyz");
}

void put32(std::string& to, uint32_t value) {
  for (int i = 0; i < 4; ++i) to += static_cast<char>(value >> (8 * i));
}
void put64(std::string& to, uint64_t value) {
  for (int i = 0; i < 8; ++i) to += static_cast<char>(value >> (8 * i));
}

// A record of the first version: the prefix, its name or bytes, the trailer.
std::string first_version_record(Sha256Library& sha256, uint32_t kind, uint64_t first,
                                 uint64_t second, const std::string& tail) {
  std::string record = "TRJR";
  put32(record, kind);
  put32(record, 0);
  put32(record, kind == 3 ? 0 : static_cast<uint32_t>(tail.size()));
  put64(record, first);
  put64(record, second);
  record += tail + "TRJC" + std::string(4, '\0');
  const native_int digest = sha256.begin();
  uint8_t sum[sha256_size];
  EXPECT_TRUE(
      sha256.update(digest, reinterpret_cast<const uint8_t*>(record.data()), record.size()));
  EXPECT_TRUE(sha256.finish(digest, sum));
  return record + std::string(reinterpret_cast<const char*>(sum), sha256_size);
}

TEST_F(JournalLayoutTest, AJournalOfTheFirstVersionStillRestores) {
  Sha256Library sha256;
  if (sha256.begin() < 0) GTEST_SKIP() << "no SHA-256 on this system";
  put_file("a.bin", "patched, and longer");
  const std::string name = folder() + "/a.bin";
  put_file("undo.journal", std::string(journal_magic_first) +
                               first_version_record(sha256, 1, 9, 0, name) +
                               first_version_record(sha256, 3, 0, 3, "old"));
  restore();
  EXPECT_EQ(file_bytes("a.bin"), "oldched, ");
}

}  // namespace
}  // namespace tresk::testing

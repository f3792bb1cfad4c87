// The test host over files in memory, set up for fuzzing whole scripts. It
// is bounded, so that no script can make a run endless or huge: writes stop
// being accepted after a total of a few MiB or far behind the start of a
// file, and after a budget of host calls the run is brought to its end (the
// script stream ends and the running cycle is stopped); a run that still
// goes on is a finding, as is a call on a handle that is not open. Half of
// all scripts also meet a fault: a file call chosen by the script's hash
// fails, once or from then on, so that the error paths are fuzzed as well.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "support/test_host.h"

namespace tresk::fuzzing {

using testing::TestHost;

inline std::string counting_bytes(size_t count, uint8_t step) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * step + (i >> 8));
  return bytes;
}

// The files that the example jobs use, so that their statements find them
// (made once: every run starts from a copy).
inline const std::map<std::string, std::string>& example_files() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> made;
    made["in.bin"] = counting_bytes(70000, 1);
    made["big.bin"] = counting_bytes(100000, 3);
    made["sample.bin"] = counting_bytes(5000, 7);
    made["stream.bin"] = "\x11\xCA\xFE\xBA\xBE\x22\x33\xCA\xFE\xBA\xBE\x44";
    const std::string frames = counting_bytes(512, 5);
    made["frames.bin"] = frames + frames + counting_bytes(512, 9);
    made["part00.bin"] = counting_bytes(3000, 11);
    made["part01.bin"] = counting_bytes(40000, 13);
    made["a"] = "A";
    return made;
  }();
  return files;
}

// A host whose script "fuzz.job" is the `size` bytes at `data`; with
// `with_files`, the files of the example jobs are in place.
inline std::unique_ptr<TestHost> fuzz_host(const uint8_t* data, size_t size, bool with_files) {
  auto host = std::make_unique<TestHost>(testing::FileStore::memory);
  if (with_files) host->files = example_files();
  host->files["fuzz.job"].assign(reinterpret_cast<const char*>(data), size);
  host->keep_log = false;
  host->host_copies = false;
  host->call_limit = 20000;
  host->calls_after_stop = 1000000;
  host->open_limit = 1 << 30;
  host->console_limit = size_t(1) << 28;
  host->write_limit = ~file_size(0);  // the memory's room bounds the writes
  uint32_t hash = 2166136261u;        // FNV-1a of the script
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  if ((hash & 1) != 0) {
    const auto call = static_cast<testing::HostCall>((hash >> 9) % 5);  // open to close
    host->arm(call, static_cast<int>((hash >> 1) % 100) + 1, testing::Fault::fail,
              ((hash >> 8) & 1) != 0);
  }
  return host;
}

}  // namespace tresk::fuzzing

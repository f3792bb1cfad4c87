// The matcher over the adversarial gallery in memory: each input of
// `BENCH_MIB` MiB (default 256) with its pattern planted near the end,
// searched window by window as the search reads it (32 KiB windows whose
// last L - 1 bytes start the next). Prints the CPU time per input and its
// nanoseconds per byte. Built twice: with the matcher of this build and with
// the narrow build's matcher, so that the two can be compared side by side.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ops/match.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes periodic(const std::string& unit, size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(unit[i % unit.size()]);
  return out;
}

Bytes random_bytes(size_t size, uint32_t seed) {
  std::mt19937 engine(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(engine());
  return out;
}

Bytes text_bytes(size_t size) {
  std::mt19937 engine(5);
  const char* words[] = {"the ",     "of ",     "and ",  "matcher ", "window ", "pattern ", "byte ",
                         "search\n", "block, ", "file ", "Tresk ",   "copy ",   "1024 ",    "in "};
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    const char* w = words[engine() % 14];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(size);
  return out;
}

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Searches as search_blocks does and returns the offset found.
size_t search(const Bytes& data, const Bytes& pattern) {
  const uint32_t length = static_cast<uint32_t>(pattern.size());
  tresk::Matcher matcher;
  tresk::prepare_matcher(matcher, pattern.data(), length);
  const uint32_t block = 32768 - length;
  for (size_t window = 0; window + length <= data.size(); window += block) {
    size_t starts_left = data.size() - window - length + 1;
    const uint32_t last = starts_left < block ? static_cast<uint32_t>(starts_left) : block;
    const uint32_t at = tresk::matcher_first(matcher, data.data() + window, 0, last);
    if (at < last) return window + at;
  }
  return data.size();
}

void run(const char* name, Bytes data, const Bytes& pattern) {
  const size_t at = data.size() - 4096;
  memcpy(data.data() + at, pattern.data(), pattern.size());
  double best = 1e9;
  size_t found = 0;
  for (int round = 0; round < 3; ++round) {
    const double start = cpu_seconds();
    found = search(data, pattern);
    const double spent = cpu_seconds() - start;
    if (spent < best) best = spent;
  }
  std::printf("%-34s %8.3f s %7.3f ns/byte%s\n", name, best,
              best * 1e9 / static_cast<double>(data.size()), found == at ? "" : "  WRONG");
}

}  // namespace

int main() {
  const char* mib = std::getenv("BENCH_MIB");
  const size_t size = static_cast<size_t>(mib != nullptr ? std::atoi(mib) : 256) << 20;
  Bytes zeros_one(15, 0);
  zeros_one.push_back(1);
  run("zeros, 00x15 01", Bytes(size, 0), zeros_one);
  run("x repeated, 'x'x15 'y'", Bytes(size, 'x'), periodic("xxxxxxxxxxxxxxxy", 16));
  Bytes ab8ac = periodic("ab", 18);
  ab8ac[17] = 'c';
  run("ab..., ab x8 ac", periodic("ab", size), ab8ac);
  run("ac..., ab x8 ac", periodic("ac", size), ab8ac);
  Bytes abc = periodic("abc", 18);
  abc[17] = 'd';
  run("abc..., abc x5 abd", periodic("abc", size), abc);
  const Bytes unit = random_bytes(16, 3);
  Bytes copy = unit;
  copy[14] ^= 0x01;
  run("pattern repeated, one byte changed", periodic(std::string(copy.begin(), copy.end()), size),
      unit);
  const std::string phrase = "Quartz jumbles. ";
  run("text, a phrase not in it", text_bytes(size), Bytes(phrase.begin(), phrase.end()));
  const Bytes noise = random_bytes(size, 1);
  run("random, 4 bytes", noise, random_bytes(4, 7));
  run("random, 16 bytes", noise, random_bytes(16, 8));
  run("random, 4 KiB block", noise, random_bytes(4096, 9));
  run("zeros, 4 KiB block", Bytes(size, 0), random_bytes(4096, 10));
  return 0;
}

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time, starting from
# the seed corpus in fuzz/corpus/. Any finding (crash, leak, sanitizer
# report, timeout) fails the step; the input that found it is left in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${TRESK_FUZZ_SECONDS:-50}
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ] || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev ||
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang
  fi
  cxx=$(command -v clang++ || command -v clang++-14)
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRESK_FUZZ=ON -DTRESK_TESTS=OFF -DTRESK_WERROR=ON
cmake --build build-fuzz -j "$jobs"

findings=build-fuzz/findings
mkdir -p "$findings"
status=0
for target in script number hex_pattern count_up_name splitter; do
  echo "--- ${target}_fuzzer for ${seconds} s"
  work=build-fuzz/corpus/$target  # new inputs go here, the checked-in seeds stay as they are
  mkdir -p "$work"
  if ! build-fuzz/fuzz/${target}_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/${target}-" \
      "$work" fuzz/corpus/$target; then
    echo "FINDING in ${target}_fuzzer: see $findings"
    status=1
  fi
done
exit "$status"

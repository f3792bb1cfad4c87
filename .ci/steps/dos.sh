#!/usr/bin/env bash
# The 16-bit DOS program: builds TRESK.EXE with the `dos` presets, and a
# POSIX program for comparison, then runs the DOS cases under DOSBox. A probe
# build runs the cases once more and checks that no run came near the end
# of the stack. Fails when a case differs.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v dosbox >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dosbox >/dev/null
  else
    echo "dosbox is missing" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset dos
cmake --build --preset dos -j "$jobs"
cmake -S . -B build/dos-posix -DTRESK_TESTS=OFF
cmake --build build/dos-posix -j "$jobs" --target tresk
cmake --preset dos -B build/dos-probe -DTRESK_DOS_STACK_PROBE=ON
cmake --build build/dos-probe -j "$jobs"

# Sizes from the map file: code, and the one data segment with the stack.
map=build/dos/TRESK.MAP
code=$(awk '$1 == ".text" { print $3; exit }' "$map")
data=$(awk '$1 == ".data" { print $3; exit }' "$map")
bss=$(awk '$1 == ".bss" { print $3; exit }' "$map")
stack_top=$(awk '$2 == "__stack_top" && $3 == "=" { print $1; exit }' "$map")
stack_size=$(awk '$2 == "__stack_size" && $3 == "=" { print $1; exit }' "$map")
printf 'TRESK.EXE: code %d bytes; data segment %d of 65536 bytes (constants and data %d, zeroed data %d, stack %d)\n' \
  "$code" "$stack_top" "$data" "$((bss - stack_size))" "$stack_size"

bash tests/dos/run_cases.sh build/dos/TRESK.EXE build/dos-posix/tresk build/dos-cases
bash tests/dos/run_cases.sh build/dos-probe/TRESK.EXE build/dos-posix/tresk build/dos-probe-cases

deepest=$(tr -d '\r' < build/dos-probe-cases/dos/STACK.TXT | sort -n | tail -1)
echo "deepest stack use of the DOS cases: $deepest of $((stack_size)) bytes"
if [ "$deepest" -gt $((stack_size * 3 / 4)) ]; then
  echo "the stack is used beyond three quarters of its size" >&2
  exit 1
fi

#!/usr/bin/env bash
# The 32-bit Windows program: cross-builds tresk.exe and the test suite with
# the `win32` presets (mingw-w64), runs the whole suite under Wine, then runs
# tresk.exe under Wine and the POSIX program on the demo job and the cases
# in tests/win32/ and compares what they leave. Fails when anything differs.
set -euo pipefail
cd "$(dirname "$0")/../.."

packages=(cmake g++ make googletest g++-mingw-w64-i686 wine wine32:i386)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
    echo "missing packages: ${missing[*]}" >&2
    exit 1
  fi
  # wine32 is a package of the i386 architecture.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset win32
cmake --build --preset win32 -j "$jobs"
cmake -S . -B build/win32-posix -DTRESK_TESTS=OFF
cmake --build build/win32-posix -j "$jobs" --target tresk

# A prefix of its own, and one Wine server for all runs: a run then takes
# about 0.3 s instead of seconds.
export WINEPREFIX=$PWD/build/win32-wine WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
# Wine's own services start with the first program and live on; started
# here, they hold no output pipe of the runs below.
wine wineboot -i </dev/null >/dev/null 2>&1

ctest --test-dir build/win32 --output-on-failure --no-tests=error
bash tests/win32/run_cases.sh build/win32/tresk.exe build/win32-posix/tresk build/win32-cases

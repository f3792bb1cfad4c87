#!/usr/bin/env bash
# Without GoogleTest: the README's demo command builds and runs the demo,
# configuring says in one line that the tests are off, and the README's test
# command fails with that line instead of passing on no tests.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-no-googletest
rm -rf "$build"
configure=$(cmake -S . -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTRESK_WERROR=ON)
echo "$configure" | grep -x -- '-- Tests are off: .*' || { echo "configuring did not say that the tests are off"; exit 1; }
demo=$(cmake --build "$build" -j "$(nproc)" --target demo)
echo "$demo" | grep -x 'joined.bin equals sample.bin' || { echo "the demo did not run:"; echo "$demo"; exit 1; }
cmake --build "$build" -j "$(nproc)" >/dev/null
if tests=$(ctest --test-dir "$build" -j "$(nproc)" --output-on-failure 2>&1); then
  echo "the test command passed without GoogleTest:"
  echo "$tests"
  exit 1
fi
echo "$tests" | grep -x 'Tests are off: .*' || { echo "the test command failed without the reason:"; echo "$tests"; exit 1; }
echo "no-googletest: the demo runs, and the tests fail with the reason"

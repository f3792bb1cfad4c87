#!/usr/bin/env bash
# Builds the Debian package with cpack, unpacks it into a scratch root with
# dpkg -x, checks that it holds the program and the manual page, runs the
# unpacked program on a tiny job, and checks that the manual page renders
# without warnings.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  need=()
  for pkg in groff man-db mandoc dpkg-dev; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
  fi
fi

build=build-package
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DTRESK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs" --target tresk
rm -f "$build"/tresk_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/tresk_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg -x "$deb" "$root"
test -x "$root/usr/bin/tresk" || { echo "the package has no usr/bin/tresk"; exit 1; }
test -f "$root/usr/share/man/man1/tresk.1" || { echo "the package has no manual page"; exit 1; }
[ "$(dpkg-deb --field "$deb" Package)" = tresk ]

# The unpacked program runs a job (it pauses 3 s at its end).
printf 'hello, tresk' > "$work/in.bin"
printf ':Read in.bin :RPos 7 :Create out.bin :Copy\n' > "$work/cut.job"
(cd "$work" && "$root/usr/bin/tresk" cut.job)
[ "$(cat "$work/out.bin")" = tresk ] || { echo "the packaged program copied the wrong bytes"; exit 1; }

# The manual page renders without a single warning.
page="$root/usr/share/man/man1/tresk.1"
warnings=$( { groff -man -ww -z "$page"; } 2>&1 )
warnings+=$( { MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1 )
if command -v mandoc >/dev/null; then
  warnings+=$(mandoc -Tlint "$page" 2>&1 || true)
fi
if [ -n "$warnings" ]; then
  echo "tresk.1 has warnings:"
  echo "$warnings"
  exit 1
fi
echo "package: $deb holds usr/bin/tresk and its manual page, which renders cleanly"

#!/usr/bin/env bash
# Builds the Debian package with cpack, checks it with lintian (not one
# error or warning), unpacks it into a scratch root with dpkg -x, checks that
# it holds every file of tests/install/installed-files.txt, runs the unpacked
# program on a tiny job, and checks that every manual page renders without
# warnings.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  need=()
  for pkg in groff man-db mandoc dpkg-dev lintian; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
  fi
fi

build=build-package
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DTRESK_TESTS=OFF -DTRESK_WERROR=ON -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
rm -f "$build"/tresk_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/tresk_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
[ "$(dpkg-deb --field "$deb" Package)" = tresk ]
# TRESK_SUMS opens libcrypto with dlopen, which the scan of linked libraries
# does not see: the package names it itself.
dpkg-deb --field "$deb" Depends | grep -Eq '(^|, )libssl3(,|$| )' ||
  { echo "Depends does not name libssl3"; exit 1; }

# lintian at its default level says nothing.
findings=$(lintian "$deb" 2>&1 | grep -v "^running with root privileges" || true)
if [ -n "$findings" ]; then
  echo "lintian on $deb:"
  echo "$findings"
  exit 1
fi
# Down to the pedantic and informational levels, no spelling tag lacks its
# override and no override goes unused.
findings=$(lintian --pedantic --display-info "$deb" 2>&1 | grep -E '^[A-Z]: [^ ]+: [^ ]*(spelling|typo|override)' || true)
if [ -n "$findings" ]; then
  echo "lintian's spelling and override tags on $deb:"
  echo "$findings"
  exit 1
fi

root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg -x "$deb" "$root"
missing=0
while read -r file condition; do
  case $file in '' | '#'*) continue ;; esac
  [ -z "${condition:-}" ] || [ -e "$condition" ] || continue
  [ -e "$root/usr/$file" ] || { echo "the package has no usr/$file"; missing=1; }
done < tests/install/installed-files.txt
[ "$missing" = 0 ] || exit 1
test -x "$root/usr/bin/tresk" || { echo "usr/bin/tresk is not executable"; exit 1; }

# Every relative link of the installed documents names an installed file.
broken=0
while read -r document; do
  while read -r target; do
    case $target in '' | *:*) continue ;; esac
    [ -e "$(dirname "$document")/$target" ] || { echo "${document#"$root"} links to $target, which is not installed"; broken=1; }
  done < <(grep -o '\]([^)#]*' "$document" | cut -c3-)
done < <(find "$root/usr/share/doc/tresk" -name '*.md')
[ "$broken" = 0 ] || exit 1

# The unpacked program runs a job (it pauses 3 s at its end).
printf 'hello, tresk' > "$work/in.bin"
printf ':Read in.bin :RPos 7 :Create out.bin :Copy\n' > "$work/cut.job"
(cd "$work" && "$root/usr/bin/tresk" cut.job)
[ "$(cat "$work/out.bin")" = tresk ] || { echo "the packaged program copied the wrong bytes"; exit 1; }

# Every manual page renders without a single warning.
status=0
for packed in "$root"/usr/share/man/man*/*.gz; do
  page=$work/$(basename "$packed" .gz)
  gzip -dc "$packed" > "$page"
  warnings=$( { groff -man -ww -z "$page"; } 2>&1 )
  warnings+=$( { MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1 )
  if command -v mandoc >/dev/null; then
    warnings+=$(mandoc -Tlint "$page" 2>&1 || true)
  fi
  if [ -n "$warnings" ]; then
    echo "$(basename "$page") has warnings:"
    echo "$warnings"
    status=1
  fi
done
[ "$status" = 0 ] || exit 1
echo "package: $deb passes lintian, holds every file it should, and its manual pages render cleanly"

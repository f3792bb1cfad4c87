#!/bin/bash
# Runs of the undo journal (TRESK_UNDO) killed at random moments:
#
#   bench/undo.sh [path/to/tresk] [path/to/tresk-check]
#
# BENCH_KILLS runs (default 100) of a Write of 256 MiB over an existing
# 256 MiB file, each killed with SIGKILL at a random moment within the time
# of a whole run, restored by tresk-check --undo and compared by SHA-256
# with the file before the run; it fails unless every one comes back. Its
# data go to a scratch folder in BENCH_SCRATCH (default /tmp; about 1 GiB),
# removed at the end. Without programs it takes build/tresk and
# build/tresk-check. The journal's size and cost are rows of bench/run.sh
# (patch-4G-undo, Write-1G-undo).
set -euo pipefail
export LC_ALL=C TRESK_PAUSE=0
repo=$(cd "$(dirname "$0")/.." && pwd)
tresk=$(realpath "${1:-$repo/build/tresk}")
check=$(realpath "${2:-$repo/build/tresk-check}")
kills=${BENCH_KILLS:-100}
scratch=$(mktemp -d "${BENCH_SCRATCH:-/tmp}/tresk-undo-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# Runs killed at random moments, restored.
head -c 256M /dev/urandom > new.bin
head -c 256M /dev/urandom > old.bin
printf ':Read new.bin :Write img.bin :Copy\n' > write.job
want=$(sha256sum < old.bin)
start=$(date +%s%N)
cp old.bin img.bin
TRESK_UNDO=whole.undo "$tresk" write.job > /dev/null
whole_us=$((($(date +%s%N) - start) / 1000))
equal=0 middle=0
for ((i = 0; i < kills; ++i)); do
  cp old.bin img.bin
  rm -f write.undo
  TRESK_UNDO=write.undo "$tresk" write.job > /dev/null &
  pid=$!
  sleep "$(awk -v seed="$i" -v most="$whole_us" 'BEGIN { srand(seed); printf "%.6f", rand() * most / 1e6 }')"
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  [ "$(sha256sum < img.bin)" = "$want" ] || middle=$((middle + 1))
  [ -e write.undo ] && "$check" --undo write.undo > /dev/null
  [ "$(sha256sum < img.bin)" = "$want" ] && equal=$((equal + 1))
done
printf '%d runs over 256 MiB killed at random moments (%d in the middle of the change): %d restored equal\n' \
  "$kills" "$middle" "$equal"
[ "$equal" = "$kills" ]

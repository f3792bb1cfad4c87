#!/bin/bash
# The undo journal (TRESK_UNDO) measured on its own:
#
#   bench/undo.sh [path/to/tresk] [path/to/tresk-check]
#
# - a 4-byte patch on a 4 GiB sparse image: the journal's size and the
#   restore's wall time;
# - a Write of 1 GiB over an existing 1 GiB file, with and without the
#   journal: CPU (user + system), wall time (the flushes) and peak memory,
#   BENCH_RUNS times (default 3), the medians;
# - BENCH_KILLS runs (default 100) of that Write over 256 MiB killed with
#   SIGKILL at random moments, each restored and compared by SHA-256.
# Its data go to a scratch folder in BENCH_SCRATCH (default /tmp; about
# 3.5 GiB), removed at the end. Without programs it takes build/tresk and
# build/tresk-check.
set -euo pipefail
export LC_ALL=C TRESK_PAUSE=0
repo=$(cd "$(dirname "$0")/.." && pwd)
tresk=$(realpath "${1:-$repo/build/tresk}")
check=$(realpath "${2:-$repo/build/tresk-check}")
runs=${BENCH_RUNS:-3}
kills=${BENCH_KILLS:-100}
scratch=$(mktemp -d "${BENCH_SCRATCH:-/tmp}/tresk-undo-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs the command under GNU time; prints "cpu_ms wall_ms peak_kib".
measure() {
  /usr/bin/time -f '%U %S %e %M' -o time.txt "$@" > /dev/null
  awk '{ printf "%d %d %d\n", ($1 + $2) * 1000, $3 * 1000, $4 }' time.txt
}

# A 4-byte patch on a 4 GiB sparse image.
truncate -s 4G image.bin
printf 'data' | dd of=image.bin bs=1 seek=1048576 conv=notrunc status=none
printf ':Write image.bin :WPos 1M :Fill de.ad.be.ef\n' > patch.job
TRESK_UNDO=patch.undo "$tresk" patch.job > /dev/null
start=$(date +%s%N)
"$check" --undo patch.undo > /dev/null
end=$(date +%s%N)
printf 'patch of 4 bytes on a 4 GiB sparse image: journal %d bytes, restore %d.%03d ms\n' \
  "$(stat -c %s patch.undo)" $(((end - start) / 1000000)) $(((end - start) / 1000 % 1000))
cmp -n 2M image.bin <(head -c 1048576 /dev/zero; printf data; head -c 1048572 /dev/zero)
rm -f image.bin patch.undo

# A Write of 1 GiB over 1 GiB, with and without the journal.
head -c 1G /dev/urandom > new.bin
head -c 1G /dev/urandom > old.bin
printf ':Read new.bin :Write img.bin :Copy\n' > write.job
for kind in plain journal; do : > "$kind.txt"; done
for ((i = 0; i < runs; ++i)); do
  for kind in plain journal; do
    cp --reflink=never old.bin img.bin
    rm -f write.undo
    sync
    if [ "$kind" = journal ]; then
      TRESK_UNDO=write.undo measure "$tresk" write.job >> "$kind.txt"
    else
      measure "$tresk" write.job >> "$kind.txt"
    fi
  done
done
for kind in plain journal; do
  printf 'Write of 1 GiB over 1 GiB, %-7s: CPU %d ms, wall %d ms, peak %d KiB\n' "$kind" \
    "$(cut -d' ' -f1 "$kind.txt" | median)" "$(cut -d' ' -f2 "$kind.txt" | median)" \
    "$(cut -d' ' -f3 "$kind.txt" | median)"
done
rm -f new.bin old.bin img.bin write.undo

# Runs killed at random moments, restored.
head -c 256M /dev/urandom > new.bin
head -c 256M /dev/urandom > old.bin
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

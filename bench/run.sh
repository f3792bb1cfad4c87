#!/bin/bash
# Tresk against the standard tools that do the same work on the same files.
#
#   bench/run.sh [path/to/tresk]
#
# Without a program it builds one (Release) in build-bench/. It makes its data
# in a scratch folder (BENCH_SCRATCH, default /tmp; about 9 GiB), runs every
# job and its peer alternately, BENCH_RUNS times (default 5) after one
# warm-up each, prints the table of medians and writes it with a chart to
# BENCH_OUT (default build-bench/results/): results.md, chart.svg and
# samples.txt. BENCH_SAVE=1 copies them into the tracked bench/ as well.
# The scratch folder is removed at the end. BENCH_JOBS="copy-1G join-1024" runs only the jobs
# named. BENCH_BASELINE=path/to/other/tresk makes that program every job's
# peer, running the same script: the CPU ratio is then new over old, side
# by side in one run.
#
# CPU is user + system time of the process (bash's `time`, in milliseconds);
# the pause of three seconds that ends every Tresk run is a sleep and costs
# none. Each run writes new output files (the last run's are removed and
# the disk synced before it, outside the measurement). Wall time is until "<OK>" is printed (Tresk) or until the process
# ends (the peers). Peak resident memory comes from GNU time (%M).
#
# The undo journal: the row Write-1G-undo runs a Write of 1 GiB over an
# existing 1 GiB file with TRESK_UNDO against the same run without it (its
# ratios are journal over plain); the job name patch-4G-undo, in the table
# of its own below the others, patches 4 bytes of a 4 GiB sparse image
# with TRESK_UNDO and gives the journal's size and the wall time of
# `tresk-check --undo`. bench/undo.sh kills journaled runs and restores them.
set -euo pipefail
export LC_ALL=C
# No pause at the end of a run: it costs no CPU, only the bench's own time.
export TRESK_PAUSE=0

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-5}
out_dir=${BENCH_OUT:-$repo/build-bench/results}
scratch_root=${BENCH_SCRATCH:-/tmp}

need() {  # command package
  command -v "$1" > /dev/null 2>&1 && return
  echo "installing $2" >&2
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq > /dev/null && apt-get install -y -qq "$2" > /dev/null
  else
    sudo apt-get update -qq > /dev/null && sudo apt-get install -y -qq "$2" > /dev/null
  fi
}
[ -x /usr/bin/time ] || need /usr/bin/time time
need gnuplot gnuplot-nox
need awk gawk

tresk=${1:-}
if [ -z "$tresk" ]; then
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release -DTRESK_TESTS=OFF > /dev/null
  cmake --build "$repo/build-bench" -j8 > /dev/null
  tresk=$repo/build-bench/tresk
fi
tresk=$(cd "$(dirname "$tresk")" && pwd)/$(basename "$tresk")
baseline=
if [ -n "${BENCH_BASELINE:-}" ]; then
  baseline=$(cd "$(dirname "$BENCH_BASELINE")" && pwd)/$(basename "$BENCH_BASELINE")
fi

free_kib=$(df -Pk "$scratch_root" | awk 'NR == 2 {print $4}')
if [ "$free_kib" -lt $((9 * 1024 * 1024)) ]; then
  echo "bench: $scratch_root needs about 9 GiB free" >&2
  exit 1
fi
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
S=$(mktemp -d "$scratch_root/tresk-bench.XXXXXX")
trap 'rm -rf "$S"' EXIT
cd "$S"

# ---------------------------------------------------------------- the data
cc -O2 -o "$S/split_floor" "$repo/bench/split_floor.c"
cc -O2 -o "$S/sparse_floor" "$repo/bench/sparse_floor.c"
echo "making the data in $S" >&2
MiB=$((1024 * 1024))
GiB=$((1024 * MiB))

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }
plant() {  # file offset pattern-file
  dd if="$3" of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# A random marker of $2 bytes with no line feed (grep reads lines).
new_marker() {  # file length
  head -c $(($2 * 4)) /dev/urandom | tr -d '\n' | head -c "$2" > "$1"
}
# Offsets where the marker occurs in the file.
occurrences() { LC_ALL=C grep -a -o -b -F -f "$1" "$2" | cut -d: -f1 | head -3 | tr '\n' ' '; }

head -c $GiB /dev/urandom > random.bin
# The block for SkipDup at the front, its duplicate 3 MiB before the end.
new_marker block.pat 4096
plant random.bin 0 block.pat
plant random.bin $((GiB - 3 * MiB)) block.pat
for size in 128 512; do head -c $((size * MiB)) random.bin > r$size.bin; done
head -c $((300 * MiB)) random.bin > self.bin  # shifted within itself, one byte on each run
head -c $((256 * MiB)) random.bin > self256.bin  # dense: the room for a shift is made ahead
printf ':Read self.bin :Create out-p.bin :Copy\n' > self-peer.job
printf ':Read self256.bin :Create out-p.bin :Copy\n' > self256-peer.job
# The split of the rows with sums, run by the peer without TRESK_SUMS.
printf ':Read random.bin\n:Repeat :Create split-peer/p0000.bin :Copy 1M\n' > split-peer.job
ln -s random.bin r1024.bin
# A 16-byte marker 1 MiB before the end of each random file, and in the
# largest a 4-byte marker 2 MiB before its end that occurs nowhere else.
for size in 128 512 1024; do
  new_marker m16-$size.pat 16
  plant r$size.bin $((size * MiB - MiB)) m16-$size.pat
done
while :; do
  new_marker m4.pat 4
  plant random.bin $((GiB - 2 * MiB)) m4.pat
  [ "$(occurrences m4.pat random.bin)" = "$((GiB - 2 * MiB)) " ] && break
done
# 1 GiB of zeros with one byte 01 1 MiB before the end: the markers
# 00 00 00 01 and 00 x15 01 both end on it, and every byte before it is a
# candidate for a scan on the first byte.
head -c $GiB /dev/zero > zeros.bin
printf '\001' > one.pat
plant zeros.bin $((GiB - MiB)) one.pat
printf '\000\000\000\001' > z4.pat
{ head -c 15 /dev/zero; printf '\001'; } > z16.pat
# The adversarial gallery: 256 MiB each of data that makes a scan for one
# pattern byte stop everywhere, each with its pattern 1 MiB before the end:
# g-NAME.bin and g-NAME.pat.
repeat_to() {  # file size unit-file: the unit over and over
  local block=$1.block
  cp "$3" "$block"
  while [ "$(stat -c %s "$block")" -lt $MiB ]; do cat "$block" "$block" > "$block.2"; mv "$block.2" "$block"; done
  while cat "$block"; do :; done 2> /dev/null | head -c "$2" > "$1" || true
  rm -f "$block"
}
gallery=(zeros byte ab ac abc repeated text random)
g_size=$((256 * MiB))
printf '\000' > g-zeros.unit
{ head -c 15 /dev/zero; printf '\001'; } > g-zeros.pat
printf 'x' > g-byte.unit
printf 'xxxxxxxxxxxxxxxy' > g-byte.pat
printf 'ab' > g-ab.unit
printf 'abababababababababac' | tail -c 18 > g-ab.pat
printf 'ac' > g-ac.unit
cp g-ab.pat g-ac.pat
printf 'abc' > g-abc.unit
printf 'abcabcabcabcabcabd' > g-abc.pat
# The pattern repeated with its 15th byte changed.
new_marker g-repeated.pat 16
{ head -c 14 g-repeated.pat; [ "$(tail -c 2 g-repeated.pat | head -c 1)" = Z ] && printf Y || printf Z
  tail -c 1 g-repeated.pat; } > g-repeated.unit
cat "$repo"/*.md "$repo"/ops/*.cpp "$repo"/interp/*.cpp > g-text.unit
printf 'Quartz jumbles. ' > g-text.pat
head -c $g_size random.bin > g-random.unit
new_marker g-random.pat 16
for g in "${gallery[@]}"; do
  repeat_to g-$g.bin $g_size g-$g.unit
  plant g-$g.bin $((g_size - MiB)) g-$g.pat
  rm -f g-$g.unit
done
# 1024 pieces of 1 MiB to join.
mkdir pieces
split -b 1M -d -a 4 --additional-suffix=.bin random.bin pieces/p
printf '; nothing\n' > empty.job
# A disk image: 8 GiB of holes with three extents of 32 MiB of data, a
# 16-byte marker in the last; data.bin holds the extents alone.
truncate -s $((8 * GiB)) img.bin
for at in 1 3 7; do
  dd if=random.bin of=img.bin bs=$MiB count=32 skip=$((at * 10)) seek=$((at * 1024)) \
    conv=notrunc status=none
done
new_marker m16-img.pat 16
plant img.bin $((7 * GiB + 20 * MiB)) m16-img.pat
for at in 1 3 7; do dd if=img.bin bs=$MiB count=32 skip=$((at * 1024)) status=none; done > data.bin
sync

# ---------------------------------------------------------------- measuring
# measure NAME COMMAND...: one run; appends "NAME cpu wall rss_kib" to samples.
# The console is read by grep, which takes it in blocks: a reader that took
# it byte by byte would hold up a program that prints much.
measure() {
  local name=$1
  shift
  local t0 t1 cpu rss
  rm -f cpu.txt rss.txt ok.txt
  t0=$EPOCHREALTIME
  { TIMEFORMAT='%3U %3S'
    time /usr/bin/time -f '%M' -o rss.txt "$@" ; } 2> cpu.txt |
    { grep -q -x -F '<OK>' && echo "$EPOCHREALTIME" > ok.txt; cat > /dev/null; } || true
  t1=$EPOCHREALTIME
  [ -e ok.txt ] && t1=$(cat ok.txt)
  cpu=$(tail -1 cpu.txt | awk '{printf "%.3f", $1 + $2}')
  rss=$(tail -1 rss.txt)
  echo "$name $cpu $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}') $rss" >> samples.txt
}

# Every run writes new files: truncating the last run's 1 GiB and the flush
# that ext4 starts when such a file is closed would be measured otherwise.
fresh_outputs() {
  rm -rf out-t.bin out-p.bin blk.bin split-tresk split-peer SUMS-t SUMS-p undo-t.journal
  mkdir split-tresk split-peer
  # The file that Write-img writes the image over: 64 MiB of 0xff bytes.
  [ "${1:-}" = Write-img ] && head -c $((64 * MiB)) /dev/zero | tr '\0' '\377' > out-t.bin
  # The file that Write-1G-undo writes over, with and without the journal:
  # 1 GiB on the disk, copied anew.
  [ "${1:-}" = Write-1G-undo ] && cp --reflink=never zeros.bin out-t.bin
  sync
}

# BENCH_JOBS, when set, names the jobs to run (the tables then have only them).
selected() { [ -z "${BENCH_JOBS:-}" ] || [[ " $BENCH_JOBS " == *" $1 "* ]]; }
jobs=()
job() {  # NAME SCRIPT PEER-COMMAND (a shell command line)
  selected "$1" || return 0
  jobs+=("$1")
  printf '%b\n' "$2" > "$1.job"
  # The rows ending in "-sums..." and "-undo" keep their peers: they measure
  # what the sums and the journal cost against the other ways to take them
  # and against the run without the journal.
  if [ -n "${BENCH_BASELINE:-}" ] && [[ $1 != *-sums* && $1 != *-undo ]]; then
    printf 'exec %q %q\n' "$baseline" "$1.job" > "$1.peer"
  else
    printf '%s\n' "$3" > "$1.peer"
  fi
}
job copy-1G ':Read random.bin :Create out-t.bin :Copy' 'exec cat random.bin > out-p.bin'
job split-1M ':Read random.bin\n:Repeat :Create split-tresk/p0000.bin :Copy 1M' \
  'exec split -b 1M -d -a 4 random.bin split-peer/x'
# Pieces of 64 KiB: 16384 of them, so five digits. Against split, and
# against the least the machine needs: per piece one open, one kernel copy
# and one close (bench/split_floor.c).
job split-64K ':Read random.bin\n:Repeat :Create split-tresk/p00000.bin :Copy 64K' \
  'exec split -b 64K -d -a 5 random.bin split-peer/x'
job split-64K-floor ':Read random.bin\n:Repeat :Create split-tresk/p00000.bin :Copy 64K' \
  "exec $S/split_floor random.bin 65536 split-peer"
job join-1024 ':Create out-t.bin\n:Repeat :Read pieces/p0000.bin :Copy' \
  'exec cat pieces/p*.bin > out-p.bin'
job cut-100M ':Read random.bin :RPos 500M :Create out-t.bin :Copy 100M' \
  'exec dd if=random.bin of=out-p.bin bs=32K iflag=skip_bytes,count_bytes skip=500M count=100M status=none'
for kind in random zeros; do
  file=random.bin m4=m4.pat m16=m16-1024.pat
  [ $kind = zeros ] && file=zeros.bin m4=z4.pat m16=z16.pat
  for length in 4 16; do
    pat=$m4
    [ $length = 16 ] && pat=$m16
    job "From-$length-$kind" ":Read $file :From $(hex $pat)" \
      "exec grep -c -a -F -f $pat $file"
    # Into /dev/null: the search and the reads alone, the work that grep does.
    job "UpTo-$length-$kind" ":Read $file :Create /dev/null :UpTo $(hex $pat)" \
      "exec grep -c -a -F -f $pat $file"
  done
  # On random data, against the read floor too.
  if [ $kind = random ]; then
    job "From-16-random-floor" ":Read $file :From $(hex $m16)" "exec cat $file > /dev/null"
    job "UpTo-16-random-floor" ":Read $file :Create /dev/null :UpTo $(hex $m16)" \
      "exec cat $file > /dev/null"
  fi
  # Into a file, against the pipeline that does the same: grep finds the
  # offset, head copies the bytes before it.
  job "UpTo-16-$kind-file" ":Read $file :Create out-t.bin :UpTo $(hex $m16)" \
    "off=\$(grep -a -b -o -m 1 -F -f $m16 $file | head -n 1 | cut -d: -f1); exec head -c \"\$off\" $file > out-p.bin"
done
job SkipDup-1G ':Read random.bin :Create blk.bin :Copy 4K :SkipDup' \
  'exec grep -c -a -F -f block.pat random.bin'
job SkipDup-1G-floor ':Read random.bin :Create blk.bin :Copy 4K :SkipDup' \
  'exec cat random.bin > /dev/null'
# The gallery: From against grep, and against the read floor (cat of the
# same file to /dev/null).
for g in "${gallery[@]}"; do
  job "From-g-$g" ":Read g-$g.bin :From $(hex g-$g.pat)" "exec grep -c -a -F -f g-$g.pat g-$g.bin"
  job "From-g-$g-floor" ":Read g-$g.bin :From $(hex g-$g.pat)" "exec cat g-$g.bin > /dev/null"
done
for size in 128 512; do
  job "copy-${size}M" ":Read r$size.bin :Create out-t.bin :Copy" "exec cat r$size.bin > out-p.bin"
done
# A shift within one file, back to front through the buffer, against the copy
# of the same bytes to another file.
job self-shift-300M ':Read self.bin :Write self.bin :WPos 1 :Copy' \
  "TRESK_PAUSE=0 exec $tresk self-peer.job"
job self-shift-256M ':Read self256.bin :Write self256.bin :WPos 1 :Copy' \
  "TRESK_PAUSE=0 exec $tresk self256-peer.job"
for size in 128 512; do
  job "From-16-${size}M" ":Read r$size.bin :From $(hex m16-$size.pat)" \
    "exec grep -c -a -F -f m16-$size.pat r$size.bin"
done
# The disk image: copied whole (against cp, which keeps holes, and against
# the floor of bench/sparse_floor.c), split into 1 GiB pieces, searched for
# the marker in its last extent (against reading its data alone), and
# written over 64 MiB of 0xff bytes.
job copy-img ':Read img.bin :Create out-t.bin :Copy' 'exec cp --sparse=always img.bin out-p.bin'
job copy-img-floor ':Read img.bin :Create out-t.bin :Copy' "exec $S/sparse_floor img.bin out-p.bin"
job split-img-1G ':Read img.bin\n:Repeat :Create split-tresk/p0.bin :Copy 1G' \
  'exec cp --sparse=always img.bin out-p.bin'
job From-img ":Read img.bin :From $(hex m16-img.pat)" 'exec cat data.bin > /dev/null'
job Write-img ':Read img.bin :Write out-t.bin :Copy' 'exec cp --sparse=always img.bin out-p.bin'
# Tresk runs the rows ending in "-sums..." with TRESK_SUMS=SUMS-t: a split
# and the SHA-256 of the input and every piece, against split and
# sha256sum, and against Tresk's own split without sums and one openssl dgst
# over the same files.
job split-1M-sums ':Read random.bin\n:Repeat :Create split-tresk/p0000.bin :Copy 1M' \
  'split -b 1M -d -a 4 random.bin split-peer/x && exec sha256sum random.bin split-peer/x* > SUMS-p'
job split-1M-sums-openssl ':Read random.bin\n:Repeat :Create split-tresk/p0000.bin :Copy 1M' \
  "$tresk split-peer.job > /dev/null && exec openssl dgst -sha256 random.bin split-peer/p*.bin > SUMS-p"
job split-64K-sums ':Read random.bin\n:Repeat :Create split-tresk/p00000.bin :Copy 64K' \
  'split -b 64K -d -a 5 random.bin split-peer/x && exec sha256sum random.bin split-peer/x* > SUMS-p'
# Tresk runs the rows ending in "-undo" with TRESK_UNDO=undo-t.journal: a
# Write of 1 GiB over the 1 GiB file out-t.bin, against the same script
# without the journal.
printf ':Read random.bin :Write out-t.bin :Copy\n' > Write-1G-plain.job
job Write-1G-undo ':Read random.bin :Write out-t.bin :Copy' \
  "TRESK_PAUSE=0 exec $tresk Write-1G-plain.job"

: > samples.txt
total=${#jobs[@]}
number=0
for name in "${jobs[@]}"; do
  number=$((number + 1))
  echo "[$number/$total] $name" >&2
  for round in $(seq 0 "$runs"); do
    fresh_outputs "$name"
    if [[ $name == *-sums* ]]; then
      TRESK_SUMS=SUMS-t measure "$name.tresk" "$tresk" "$name.job"
    elif [[ $name == *-undo ]]; then
      TRESK_UNDO=undo-t.journal measure "$name.tresk" "$tresk" "$name.job"
    else
      measure "$name.tresk" "$tresk" "$name.job"
    fi
    fresh_outputs "$name"
    measure "$name.peer" sh -c "$(cat "$name.peer")"
    if [ "$round" = 0 ]; then  # the warm-up counts for nothing
      grep -v "^$name\." samples.txt > samples.keep || true
      mv samples.keep samples.txt
    fi
  done
done
# Start-up: the empty script, wall time until "<OK>".
for round in $(seq 1 "$runs"); do measure start-up.tresk "$tresk" empty.job; done
cp samples.txt "$out_dir/samples.txt"

# What the image's rows leave on the disk (one more run each): the blocks
# the outputs take against the image's, and their bytes.
kib_of() { du -k -c "$@" | tail -1 | cut -f1; }
same() { cmp -s "$1" "$2" && echo yes || echo NO; }
{
  echo
  echo "| image job | output KiB allocated | image KiB allocated | bytes equal the image |"
  echo "|---|---:|---:|---|"
  for name in copy-img split-img-1G Write-img; do
    [[ " ${jobs[*]} " == *" $name "* ]] || continue
    fresh_outputs "$name"
    TRESK_PAUSE=0 "$tresk" "$name.job" > /dev/null
    if [ $name = split-img-1G ]; then
      used=$(kib_of split-tresk/*) equal=$(same <(cat split-tresk/p*.bin) img.bin)
    else
      used=$(kib_of out-t.bin) equal=$(same out-t.bin img.bin)
    fi
    echo "| $name | $used | $(kib_of img.bin) | $equal |"
  done
} > image.md
cat image.md

# ---------------------------------------------------------------- the table
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
stat() {  # sample-name column
  awk -v n="$1" -v c="$2" '$1 == n {print $c}' samples.txt | median
}
{
  echo "| job | Tresk CPU s | peer CPU s | CPU ratio | Tresk wall s | peer wall s | wall ratio | Tresk RSS KiB | peer RSS KiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for name in "${jobs[@]}"; do
    tc=$(stat "$name.tresk" 2) pc=$(stat "$name.peer" 2)
    tw=$(stat "$name.tresk" 3) pw=$(stat "$name.peer" 3)
    tr=$(stat "$name.tresk" 4) pr=$(stat "$name.peer" 4)
    awk -v n="$name" -v tc="$tc" -v pc="$pc" -v tw="$tw" -v pw="$pw" -v tr="$tr" -v pr="$pr" \
      'BEGIN {printf "| %s | %.3f | %.3f | %.2f | %.3f | %.3f | %.2f | %d | %d |\n",
              n, tc, pc, (pc > 0 ? tc / pc : 0), tw, pw, (pw > 0 ? tw / pw : 0), tr, pr}'
  done
  awk -v w="$(stat start-up.tresk 3)" -v r="$(stat start-up.tresk 4)" \
    'BEGIN {printf "| start-up (empty script) | | | | %.4f | | | %d | |\n", w, r}'
} > table.md
peers=$(cat <<'EOF'

Peers: copy `cat in > out`; split `split -b 1M -d -a 4` (64 KiB: `split -b 64K
-d -a 5`, and in the row ending in "-floor" bench/split_floor.c: per piece
one open, one `copy_file_range` and one close); join `cat p* > out`;
cut `dd bs=32K iflag=skip_bytes,count_bytes skip=500M count=100M`; From, UpTo
and SkipDup `LC_ALL=C grep -c -a -F -f pattern` on the same file (grep reads
it to its end; From and UpTo stop 1 or 2 MiB before it, SkipDup 3 MiB
before it). UpTo writes what it passes over to /dev/null there, so that both
do the same work; the rows ending in "-file" write it into a file, against
`grep -a -b -o -m 1` for the offset and `head -c offset` for the copy. The
rows copy-1G and From-16-random are the 1 GiB points of the growth table
below. The rows From-g-* search the adversarial gallery (256 MiB each, the
pattern 1 MiB before the end: zeros for 00 x15 01, one byte repeated, the
periods `ab`, `ac` and `abc` for `ab` x8 `ac` and `abc` x5 `abd`, a 16-byte
pattern repeated with one byte changed, text, random data) against grep;
the rows ending in "-floor" against `cat file > /dev/null`, the read floor.
The image rows (an 8 GiB image, 3 x 32 MiB of data): copy-img, split-img-1G
and Write-img against `cp --sparse=always`, copy-img-floor against
bench/sparse_floor.c (each extent by `copy_file_range`, then `ftruncate`),
From-img (its marker in the last extent) against `cat` of the 96 MiB of
data alone; the table behind the growth table gives what they allocate.
The rows ending in "-sums" run Tresk with TRESK_SUMS (a split and the
SHA-256 of the input and every piece) against `split` and `sha256sum` over
the same files; split-1M-sums-openssl against Tresk's split without sums and
one `openssl dgst -sha256` over the input and the pieces. Write-1G-undo
runs Tresk with TRESK_UNDO (the old bytes of 1 GiB copied into the journal
and flushed before they are written over) against the same Write without
it, each over a fresh 1 GiB file on the disk: its ratios are journal over
plain. With BENCH_BASELINE these rows keep their peers.
EOF
)
cat table.md
echo "$peers"

# Cost per byte from 128 MiB to 1 GiB.
{
  echo
  echo "| Tresk, CPU ns per byte | 128 MiB | 512 MiB | 1 GiB |"
  echo "|---|---:|---:|---:|"
  awk -v a="$(stat copy-128M.tresk 2)" -v b="$(stat copy-512M.tresk 2)" -v c="$(stat copy-1G.tresk 2)" \
    'BEGIN {m = 1048576; printf "| Copy | %.3f | %.3f | %.3f |\n", a * 1e9 / (128 * m), b * 1e9 / (512 * m), c * 1e9 / (1024 * m)}'
  awk -v a="$(stat From-16-128M.tresk 2)" -v b="$(stat From-16-512M.tresk 2)" -v c="$(stat From-16-random.tresk 2)" \
    'BEGIN {m = 1048576; printf "| From (16 bytes) | %.3f | %.3f | %.3f |\n", a * 1e9 / (127 * m), b * 1e9 / (511 * m), c * 1e9 / (1023 * m)}'
} > growth.md
cat growth.md

# ---------------------------------------------------------------- dry runs
# tresk-check --run over the same 1 GiB input (random.bin): a split into
# 64 KiB pieces, which it keeps as references, and a From that reads it all,
# beside the real From. CPU and peak memory from GNU time, median of $runs.
checker=$(dirname "$tresk")/tresk-check
dry_row() {  # NAME PROGRAM-AND-ARGUMENTS...
  local name=$1 samples=()
  shift
  for _ in $(seq "$runs"); do
    samples+=("$( { /usr/bin/time -f '%U %S %M' "$@" > /dev/null; } 2>&1 | tail -1)")
  done
  local cpu mem
  cpu=$(printf '%s\n' "${samples[@]}" | awk '{print int(($1 + $2) * 1000)}' | median)
  mem=$(printf '%s\n' "${samples[@]}" | awk '{print $3}' | median)
  echo "| $name | $cpu | $((mem / 1024)) |"
}
if [ -x "$checker" ] && [ -f random.bin ]; then
  printf ':Read random.bin\n:Repeat :Create piece00.bin :Copy 64K\n' > dry-split.job
  printf ':Read random.bin :From 0102030405060708090a\n' > dry-from.job
  {
    echo
    echo "| dry run | CPU ms | peak MiB |"
    echo "|---|---:|---:|"
    dry_row "tresk-check --run, split 1 GiB into 64 KiB" "$checker" --run dry-split.job
    dry_row "tresk-check --run, From over 1 GiB" "$checker" --run dry-from.job
    dry_row "tresk, the same From" "$tresk" dry-from.job
  } > dry.md
  cat dry.md
else
  : > dry.md
fi

# ---------------------------------------------------------------- undo journal
# patch-4G-undo: 4 bytes patched 1 MiB into a 4 GiB sparse image with
# TRESK_UNDO, then taken back by tresk-check --undo, $runs times on a fresh
# image: the journal's size, the wall time of the restore (the process
# start included), the blocks the restored image takes (its holes stay
# holes) and whether every image came back.
undo_patch_row() {
  local sizes=() times=() used=() equal=yes t0 t1
  printf ':Write patch.bin :WPos 1M :Fill de.ad.be.ef\n' > patch-undo.job
  { head -c $MiB /dev/zero; printf data; } > patch-front.bin
  for _ in $(seq "$runs"); do
    rm -f patch.bin patch.journal
    truncate -s $((4 * GiB)) patch.bin
    printf data | dd of=patch.bin bs=1 seek=$MiB conv=notrunc status=none
    TRESK_UNDO=patch.journal "$tresk" patch-undo.job > /dev/null
    sizes+=("$(command stat -c %s patch.journal)")
    t0=$EPOCHREALTIME
    "$checker" --undo patch.journal > /dev/null
    t1=$EPOCHREALTIME
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) * 1000}')")
    used+=("$(du -k patch.bin | cut -f1)")
    if ! cmp -s -n $((MiB + 4)) patch.bin patch-front.bin ||
      [ "$(command stat -c %s patch.bin)" != $((4 * GiB)) ]; then
      equal=NO
    fi
  done
  rm -f patch.bin patch.journal
  echo "| 4-byte patch on a 4 GiB sparse image | $(printf '%s\n' "${sizes[@]}" | median) |" \
    "$(printf '%s\n' "${times[@]}" | median) | $(printf '%s\n' "${used[@]}" | median) |" \
    "$equal |"
}
if selected patch-4G-undo && [ -x "$checker" ]; then
  {
    echo
    echo "| undo journal | journal bytes | restore wall ms | image KiB allocated after | restored equal |"
    echo "|---|---:|---:|---:|---|"
    undo_patch_row
  } > undo.md
  cat undo.md
else
  : > undo.md
fi

# Figures of earlier one-off measurements, each with the commit it was made at.
notes=$(cat <<'EOF'

Linking the C++ runtime into the POSIX program (commit 1993191, measured
against the same program linked to the shared libstdc++): the program
reaches its first statement in about 1.3 ms instead of 2.1 ms and keeps
about 1 MiB less resident.
EOF
)

{
  commit=$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') at commit $commit, medians of $runs runs after a warm-up."
  echo
  cat table.md
  echo "$peers"
  cat growth.md
  cat image.md
  cat dry.md
  cat undo.md
  echo "$notes"
} > "$out_dir/results.md"

# ---------------------------------------------------------------- the chart
for name in "${jobs[@]}"; do
  echo "$name $(stat "$name.tresk" 2) $(stat "$name.peer" 2)"
done > chart.dat
gnuplot -e "data=\"chart.dat\"; output=\"$out_dir/chart.svg\"; runs=$runs" "$repo/bench/chart.gp"
echo "wrote $out_dir/results.md and $out_dir/chart.svg" >&2
if [ "${BENCH_SAVE:-0}" = 1 ] && [ "$out_dir" != "$repo/bench" ]; then
  cp "$out_dir/results.md" "$out_dir/chart.svg" "$out_dir/samples.txt" "$repo/bench/"
  echo "copied them into $repo/bench/" >&2
fi

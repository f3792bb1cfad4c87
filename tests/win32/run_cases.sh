#!/usr/bin/env bash
# Runs the Windows program under Wine and the POSIX program on the same
# cases (the demo job and the job scripts in cases/) and compares their exit
# statuses, their console output (line ends aside: the Windows console gets
# CR LF, and every line end must be one) and the files each case leaves.
# Exits 1 when any case differs.
#
# Usage: run_cases.sh path/to/tresk.exe path/to/tresk work-folder
# Wine is the program that $WINE names (default: wine); its settings
# (WINEPREFIX, WINEARCH, WINEDEBUG, ...) come from the environment. It runs
# in the locale C.UTF-8, so that the names on its disk are UTF-8, as the
# POSIX program leaves them, and its ANSI code page is 1252.
set -euo pipefail

windows_program=$(realpath "$1")
posix_program=$(realpath "$2")
work=$(realpath -m "$3")
wine=${WINE:-wine}
here=$(cd "$(dirname "$0")" && pwd)
cases_dir=$here/cases
examples_dir=$(cd "$here/../../examples" && pwd)

# name | arguments | a setting in the environment of both runs; the cases
# named example-* run the job of that name in examples/ (all but system.job,
# whose commands are those of a POSIX shell).
cases=(
  "demo|demo.job"
  "example-split|split.job"
  "example-join|join.job"
  "example-cut|cut.job"
  "example-marker|marker.job"
  "example-patch|patch.job"
  "example-append|append.job"
  "example-skipdup|skipdup.job"
  "split|split.job"
  "join|join.job"
  "cut|cut.job"
  "markers|markers.job"
  "patch|patch.job"
  "skipdup|skipdup.job"
  "errors|errors.job"
  "strict|errors.job|TRESK_STATUS=strict"
  "nopause|split.job|TRESK_PAUSE=0"
  "system|system.job"
  "large|large.job"
  "names|names.job"
  "sums|names.job|TRESK_SUMS=SUMS"
  "default|"
  "summary|/c"
  "usage|/?"
  "missing|nothere.job"
  "wildcard|*.job"
)

. "$here/../support/sample_bytes.sh"

# The inputs of one case, made in the current folder.
make_inputs() {
  case $1 in
    demo) cp "$work/demo-data/sample.bin" . ; cp "$examples_dir/demo.job" . ;;
    split | cut | errors | strict | nopause | system | default | names | sums) bytes 300000 7 > big.bin ;;
    join)
      bytes 40000 1 > piece00.bin
      bytes 70000 2 > piece01.bin
      bytes 123 3 > piece02.bin
      ;;
    markers)
      # The eight-byte pattern begins 4 bytes before the end of the first block.
      { bytes 32764 4; printf '\001\002\003\004\005\006\007\010'; bytes 70000 5;
        printf '\312\376\272\276record-body\336\255\276\357'; bytes 50000 6; } > data.bin
      printf 'alpha\r\nbeta\r\ngamma\r\ndelta' > lines.txt
      { bytes 700 11 letters; printf '\377\330\377\340'; bytes 3000 12 letters; printf '\377\331';
        bytes 50 13 letters; printf '\377\330\377\341'; bytes 40000 14 letters; printf '\377\331';
        printf '\377\330\377\342'; bytes 10 15 letters; printf '\377\331';
        bytes 900 16 letters; } > album.bin
      ;;
    patch)
      bytes 200000 7 > big.bin
      bytes 100 8 > keep.bin
      bytes 300 9 > same.bin
      ;;
    skipdup)
      bytes 512 8 > block.part
      { cat block.part; bytes 3000 9; cat block.part; bytes 40000 10; } > dup.bin
      rm block.part
      ;;
    example-split | example-cut) bytes 2621440 21 > big.bin ;;
    example-join) for i in 0 1 2; do bytes $((100000 + i * 777)) $((22 + i)) > part0$i.bin; done ;;
    example-marker)
      { bytes 300 25; for i in 1 2 3; do printf '\312\376\272\276'; bytes $((i * 5000)) $((25 + i)); done; } \
        > stream.bin
      ;;
    example-patch) bytes 5000 29 > image.bin ;;
    example-append) bytes 3000 30 > log.bin; bytes 700 31 > new.bin ;;
    example-skipdup)
      bytes 512 32 > frame.part
      { cat frame.part frame.part; bytes 512 33; cat frame.part; bytes 1024 34; } > frames.bin
      rm frame.part
      ;;
    large)
      # 5 GiB with no blocks behind them but the last 4 KiB.
      truncate -s $((5 * 1024 * 1024 * 1024 - 4096)) huge.bin
      bytes 4096 17 >> huge.bin
      ;;
  esac
  if [ "$1" = errors ] || [ "$1" = strict ]; then mkdir folder; fi
  # Three folders of 80 characters for the long path.
  if [ "$1" = names ]; then mkdir -p "$(printf 'f%.0s' {1..80})/$(printf 'g%.0s' {1..80})/$(printf 'h%.0s' {1..80})"; fi
  # A script name with a wildcard is taken as it is, never expanded.
  if [ "$1" = wildcard ]; then printf ':Bogus\n' > a.job; fi
  local job=${2:-tresk.job}
  case $1 in
    example-*) cp "$examples_dir/$job" "$job" ;;
    *) if [ -e "$cases_dir/$job" ]; then cp "$cases_dir/$job" "$job"; fi ;;
  esac
}

rm -rf "$work"
mkdir -p "$work/windows" "$work/posix" "$work/results"
# The demo's own sample data.
sh "$examples_dir/demo.sh" "$posix_program" "$work/demo-data" > "$work/demo-data.log"

# Every run pauses at its end (3 s; the screens 5 s each): all run at once.
runs=()
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments setting <<< "$entry"
  for side in windows posix; do
    mkdir -p "$work/$side/$name"
    (cd "$work/$side/$name" && make_inputs "$name" "$arguments")
    (
      cd "$work/$side/$name"
      set -- ${arguments:+"$arguments"}
      settings=(${setting:+"$setting"})
      status=0
      start=$(date +%s%N)
      if [ $side = windows ]; then
        TIMEFORMAT='%U %S'
        { time env LC_ALL=C.UTF-8 "${settings[@]}" "$wine" "$windows_program" "$@" > "$work/results/$name.$side" < /dev/null \
            2> "$work/results/$name.$side.stderr" || status=$?; } 2> "$work/results/$name.$side.cpu"
      else
        env "${settings[@]}" "$posix_program" "$@" > "$work/results/$name.$side" < /dev/null ||
          status=$?
      fi
      echo "$status" > "$work/results/$name.$side.status"
      echo $((($(date +%s%N) - start) / 1000000)) > "$work/results/$name.$side.ms"
    ) &
    runs+=($!)
  done
done
# "con" names the console: statements typed on a terminal (a pseudo-terminal
# here, whose Ctrl-Z must reach the program instead of stopping it) until a
# Ctrl-Z. The POSIX program reads them from standard input.
typed=':Create typed.bin :Fill 41.42'
for side in windows posix; do mkdir -p "$work/$side/console"; done
(
  cd "$work/windows/console"
  { sleep 1; printf '%s\r' "$typed"; sleep 1; printf '\032\r'; sleep 6; } |
    script -qfc "stty susp undef; LC_ALL=C.UTF-8 \"$wine\" \"$windows_program\" con; echo \$? > ../../results/console.windows.status" \
      /dev/null > "$work/results/console.windows"
) &
runs+=($!)
(
  cd "$work/posix/console"
  status=0
  printf '%s\n' "$typed" | "$posix_program" con > "$work/results/console.posix" || status=$?
  echo "$status" > "$work/results/console.posix.status"
) &
runs+=($!)
for run in "${runs[@]}"; do wait "$run"; done

# Whether two files hold the same bytes; files of more than 64 MiB are
# compared by length, head and tail.
same_bytes() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" = "$(stat -c %s "$2")" ] || return 1
  if [ "$size" -le $((64 * 1024 * 1024)) ]; then
    cmp -s "$1" "$2"
  else
    cmp -s <(head -c 1M "$1") <(head -c 1M "$2") && cmp -s <(tail -c 1M "$1") <(tail -c 1M "$2")
  fi
}

failures=0
failed_cases=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments setting <<< "$entry"
  failures_before=$failures
  windows_out=$work/results/$name.windows
  posix_out=$work/results/$name.posix
  if LC_ALL=C grep -q $'[^\r]$' "$windows_out" || LC_ALL=C grep -q '^$' "$windows_out"; then
    fail "$name" "a line of the Windows console output does not end with CR LF"
  fi
  sed 's/\r$//' "$windows_out" > "$windows_out.lf"
  if ! cmp -s "$windows_out.lf" "$posix_out"; then
    fail "$name" "console output differs (< POSIX, > Windows)"
    diff <(cat -A "$posix_out") <(cat -A "$windows_out.lf") | head -20 || true
  fi
  windows_status=$(cat "$work/results/$name.windows.status")
  posix_status=$(cat "$work/results/$name.posix.status")
  if [ "$windows_status" != "$posix_status" ]; then
    fail "$name" "exit status $windows_status on Windows, $posix_status on POSIX"
  fi
  # Alike is not enough: a strict run with error lines must end with status 2.
  if [ "$name" = strict ] && [ "$posix_status" != 2 ]; then
    fail "$name" "exit status $posix_status, not 2"
  fi
  # The pauses at the end: a script 3 s, the command summary twice 5 s, the
  # usage screen 5 s; a pause of n seconds lasts more than n - 1.
  case $arguments in
    /c) least_ms=8000 ;;
    /? | nothere.job | "*.job") least_ms=4000 ;;
    *) least_ms=2000 ;;
  esac
  windows_ms=$(cat "$work/results/$name.windows.ms")
  if [ "$setting" = TRESK_PAUSE=0 ]; then
    if [ "$windows_ms" -gt 2500 ]; then
      fail "$name" "the Windows run took $windows_ms ms: it paused"
    fi
  elif [ "$windows_ms" -lt $least_ms ]; then
    fail "$name" "the Windows run ended after $windows_ms ms: its pause is too short"
  fi
  # A pause sleeps: the whole run uses far less processor time than it lasts.
  read -r user_s system_s < "$work/results/$name.windows.cpu"
  if awk -v u="$user_s" -v s="$system_s" 'BEGIN { exit !(u + s > 1.5) }'; then
    fail "$name" "the Windows run used ${user_s} s + ${system_s} s of processor time"
  fi
  windows_files=$(cd "$work/windows/$name" && find . -type f | sort)
  posix_files=$(cd "$work/posix/$name" && find . -type f | sort)
  if [ "$windows_files" != "$posix_files" ]; then
    fail "$name" "different files (< POSIX, > Windows)"
    diff <(echo "$posix_files") <(echo "$windows_files") || true
  else
    while IFS= read -r file; do
      [ -n "$file" ] || continue
      if ! same_bytes "$work/posix/$name/$file" "$work/windows/$name/$file"; then
        fail "$name" "$file differs"
      fi
    done <<< "$posix_files"
  fi
  if [ $failures = "$failures_before" ]; then
    echo "ok   $name"
  else
    failed_cases=$((failed_cases + 1))
  fi
done

failures_before=$failures
# Wine's terminal output hides and shows the cursor around every write.
sed 's/\x1b\[?25[lh]//g' "$work/results/console.windows" > "$work/results/console.windows.plain"
if ! grep -q "Fill '41.42' => 'typed.bin'" "$work/results/console.windows.plain" ||
  ! grep -q '<OK>' "$work/results/console.windows.plain"; then
  fail console "the typed statements did not run"
  cat -A "$work/results/console.windows.plain" | head -20
fi
for side in windows posix; do
  if [ "$(tr -d '\r' < "$work/results/console.$side.status")" != 0 ]; then
    fail console "exit status on $side: $(cat "$work/results/console.$side.status")"
  fi
done
if ! cmp -s "$work/posix/console/typed.bin" "$work/windows/console/typed.bin"; then
  fail console "typed.bin differs"
fi
if [ $failures = "$failures_before" ]; then
  echo "ok   console"
else
  failed_cases=$((failed_cases + 1))
fi

echo "$((${#cases[@]} + 1 - failed_cases)) passed, $failed_cases failed"
[ $failed_cases = 0 ]

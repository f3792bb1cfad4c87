#!/usr/bin/env bash
# Runs the DOS program under DOSBox and the POSIX program on the same cases
# and compares their console output (line ends aside), exit statuses and the
# files each case leaves behind. Exits 1 when any case differs.
#
# Usage: run_cases.sh path/to/TRESK.EXE path/to/tresk work-folder
#
# Each case is a folder with 8.3 names: the DOS copy (drive C) holds the
# inputs under upper-case names, as DOS keeps them; one DOSBox session runs
# every case through one batch file. A line of a script that ends with the
# comment ";too long for DOS" holds a command that DOS cannot pass on; the
# POSIX copy of the script leaves that line out, as it leaves out the lines
# that end with ";DOS only". The DOS copy leaves out those that end with
# ";POSIX only": a command that each system spells its own way.
set -euo pipefail

dos_program=$(realpath "$1")
posix_program=$(realpath "$2")
work=$3
cases_dir=$(cd "$(dirname "$0")" && pwd)/cases

# name | arguments | what the DOS batch sets for this run only
cases=(
  "split|split.job"
  "join|join.job"
  "cut|cut.job"
  "from|from.job"
  "upto|upto.job"
  "fill|fill.job"
  "skipdup|skipdup.job"
  "numbers|numbers.job"
  "pictures|pictures.job"
  "ownfile|ownfile.job"
  "help|/c"
  "usage|--help"
  "version|--version"
  "missing|nothere.job"
  "system|system.job"
  "snap|snap.job"
  "nospec|fallback.job|SET COMSPEC="
  "badspec|fallback.job|SET COMSPEC=C:\\NOSUCH\\COMMAND.COM"
  "strict|cut.job|SET TRESK_STATUS=strict"
  "nopause|split.job|SET TRESK_PAUSE=0"
  "nosums|split.job|SET TRESK_SUMS=SUMS"
  "noundo|split.job|SET TRESK_UNDO=UNDO"
  "nosync|split.job|SET TRESK_SYNC=1"
)

. "$(cd "$(dirname "$0")/../support" && pwd)/sample_bytes.sh"

# The inputs of one case, made in the current folder.
make_inputs() {
  case $1 in
    split | cut | strict | nopause | nosums | noundo | nosync) bytes 200000 7 > big.bin ;;
    join)
      bytes 40000 1 > piece00.bin
      bytes 70000 2 > piece01.bin
      bytes 123 3 > piece02.bin
      ;;
    from | upto)
      { bytes 100000 4; printf '\312\376\272\276record-body\336\255\276\357';
        bytes 50000 5; printf '\312\376\272\276second'; } > data.bin
      printf 'alpha\nbeta\ngamma\ndelta' > lines.txt
      ;;
    fill)
      bytes 200000 7 > big.bin
      bytes 100 6 > keep.bin
      ;;
    skipdup)
      bytes 512 8 > block.part
      { cat block.part; bytes 3000 9; cat block.part; bytes 2000 10; } > dup.bin
      rm block.part
      ;;
    numbers)
      bytes 64 20 > block.part
      { cat block.part; bytes 2000 21; cat block.part; bytes 900 22; } > num.bin
      rm block.part
      ;;
    ownfile)
      bytes 100000 17 > own.bin
      bytes 5000 18 > two.bin
      bytes 70000 19 > up.bin
      ;;
    pictures)
      { bytes 700 11 letters; printf '\377\330\377\340'; bytes 3000 12 letters; printf '\377\331';
        bytes 50 13 letters; printf '\377\330\377\341'; bytes 40000 14 letters; printf '\377\331';
        printf '\377\330\377\342'; bytes 10 15 letters; printf '\377\331';
        bytes 900 16 letters; } > album.bin
      ;;
  esac
  if [ -f "$cases_dir/$2" ]; then cp "$cases_dir/$2" "$2"; fi
}

rm -rf "$work"
mkdir -p "$work/dos/RESULTS" "$work/posix/results"
cp "$dos_program" "$work/dos/TRESK.EXE"

batch=$work/dos/RUN.BAT
printf '@ECHO OFF\r\n' > "$batch"
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments setting <<< "$entry"
  upper=${name^^}

  mkdir -p "$work/posix/$name"
  (cd "$work/posix/$name" && make_inputs "$name" "$arguments")
  if [ -f "$work/posix/$name/$arguments" ]; then
    sed -i -e '/;too long for DOS$/d' -e '/;DOS only$/d' "$work/posix/$name/$arguments"
  fi

  mkdir -p "$work/dos/$upper"
  (cd "$work/dos/$upper" && make_inputs "$name" "$arguments" &&
    for f in *; do [ -e "$f" ] && [ "$f" != "${f^^}" ] && mv "$f" "${f^^}"; done; true)
  if [ -f "$work/dos/$upper/${arguments^^}" ]; then
    sed -i '/;POSIX only$/d' "$work/dos/$upper/${arguments^^}"
  fi

  printf 'CD \\%s\r\n' "$upper" >> "$batch"
  if [ -n "${setting:-}" ]; then
    printf 'SET KEEPSPEC=%%COMSPEC%%\r\n%s\r\n' "$setting" >> "$batch"
  fi
  printf 'C:\\TRESK.EXE %s > C:\\RESULTS\\%s.OUT\r\nSET RC=0\r\nIF ERRORLEVEL 1 SET RC=1\r\nIF ERRORLEVEL 2 SET RC=2\r\nECHO %%RC%%> C:\\RESULTS\\%s.RC\r\n' \
    "$arguments" "$upper" "$upper" >> "$batch"
  if [ -n "${setting:-}" ]; then
    printf 'SET COMSPEC=%%KEEPSPEC%%\r\n' >> "$batch"
  fi
  case ${setting:-} in
    "SET TRESK_"*) printf '%s\r\n' "${setting%%=*}=" >> "$batch" ;;  # the next runs go without it
  esac
done
printf 'CD \\\r\n' >> "$batch"

cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
core=dynamic
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$work/dos"
c:
CALL RUN.BAT
EXIT
CONF

# The POSIX runs go on while DOSBox runs; each run pauses 3 s at its end.
posix_jobs=()
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments setting <<< "$entry"
  (
    cd "$work/posix/$name"
    status=0
    # The settings of Tresk itself hold for the POSIX run too; COMSPEC does not.
    settings=()
    case ${setting:-} in
      "SET TRESK_"*) settings=("${setting#SET }") ;;
    esac
    if [ "$name" = nosums ]; then
      # The DOS build keeps no sums: it refuses the setting, and the run
      # does not start; the POSIX program would keep them.
      printf "Tresk: reading '%s'\nTresk => this build keeps no sums\n" \
        "$arguments" > "../results/$name.out"
      status=1
    elif [ "$name" = noundo ] || [ "$name" = nosync ]; then
      # Neither a journal nor flushes at closing: the run does not start,
      # and its one line goes to standard error.
      : > "../results/$name.out"
      status=1
    else
      env "${settings[@]}" "$posix_program" "$arguments" > "../results/$name.out" || status=$?
    fi
    echo "$status" > "../results/$name.rc"
  ) &
  posix_jobs+=($!)
done

# Each run pauses at its end: a script 3 s, the command summary twice 5 s,
# the usage screen 5 s; a pause of n seconds lasts at least n - 1.
least_seconds=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments setting <<< "$entry"
  case $arguments in
    /c) least_seconds=$((least_seconds + 8)) ;;
    nothere.job) least_seconds=$((least_seconds + 4)) ;;
    *) [ "${setting:-}" = "SET TRESK_PAUSE=0" ] || [ "$name" = nosums ] ||
      [ "$name" = noundo ] || [ "$name" = nosync ] ||
      least_seconds=$((least_seconds + 2)) ;;
  esac
done
session_start=$SECONDS
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 480 \
  dosbox -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 || {
  echo "DOSBox did not end by itself; its log:"
  cat "$work/dosbox.log"
  exit 1
}
session_seconds=$((SECONDS - session_start))
for job in "${posix_jobs[@]}"; do wait "$job"; done

# The names of a folder's files, lower case, sorted.
file_names() { (cd "$1" && find . -type f | sed 's|^\./||' | tr 'A-Z' 'a-z' | sort); }

failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments setting <<< "$entry"
  upper=${name^^}
  failures_before=$failures
  dos_out=$work/dos/RESULTS/$upper.OUT
  if [ ! -e "$dos_out" ]; then
    fail "$name" "the DOS run left no output"
    continue
  fi
  # DOS ends lines with CR LF; a CR on its own (the Repeat progress) stays.
  sed 's/\r$//' "$dos_out" > "$work/dos/RESULTS/$name.lf"
  if ! cmp -s "$work/dos/RESULTS/$name.lf" "$work/posix/results/$name.out"; then
    fail "$name" "console output differs"
    diff <(cat -A "$work/posix/results/$name.out") <(cat -A "$work/dos/RESULTS/$name.lf") | head -20 || true
  fi
  dos_status=$(tr -d ' \r\n' < "$work/dos/RESULTS/$upper.RC" 2>/dev/null || echo none)
  posix_status=$(cat "$work/posix/results/$name.rc")
  if [ "$dos_status" != "$posix_status" ]; then
    fail "$name" "exit status $dos_status under DOS, $posix_status under POSIX"
  fi
  dos_files=$(file_names "$work/dos/$upper")
  posix_files=$(file_names "$work/posix/$name")
  if [ "$dos_files" != "$posix_files" ]; then
    fail "$name" "different files"
    diff <(echo "$posix_files") <(echo "$dos_files") || true
    continue
  fi
  for file in $posix_files; do
    [ "$file" = "$arguments" ] && continue  # each copy may lack lines of it
    dos_file=$(cd "$work/dos/$upper" && find . -type f -iname "$file" | head -1)
    if ! cmp -s "$work/posix/$name/$file" "$work/dos/$upper/$dos_file"; then
      fail "$name" "$file differs"
    fi
  done
  if [ "$failures" = "$failures_before" ]; then echo "ok   $name"; fi
done

# The help case must have shown the whole command summary, the missing
# script must end with status 1, and the DOS command must have run: the
# comparison alone would pass if both programs failed alike.
grep -q '^Command Summary:' "$work/posix/results/help.out" || fail help "no command summary"
[ "$(cat "$work/posix/results/missing.rc")" = 1 ] || fail missing "exit status is not 1"
[ "$(cat "$work/posix/results/strict.rc")" = 2 ] || fail strict "exit status is not 2"
runs=$(sed -n 's/^:System echo \([0-9]*\)$/\1/p' "$cases_dir/system.job")
too_long=$(sed -n 's/^:System echo \([0-9]*\) ;too long for DOS$/\1/p' "$cases_dir/system.job")
grep -qx 'short command' "$work/dos/RESULTS/system.lf" || fail system "the short command did not run"
for name in nospec badspec; do
  grep -qx 'through the default interpreter' "$work/dos/RESULTS/$name.lf" ||
    fail "$name" "the default interpreter did not run the command"
done
grep -qx "$runs" "$work/dos/RESULTS/system.lf" || fail system "the command of 121 characters did not run"
if grep -qx "$too_long" "$work/dos/RESULTS/system.lf"; then
  fail system "the command of 122 characters ran"
fi

if [ "$session_seconds" -lt "$least_seconds" ]; then
  fail pauses "the DOS session took ${session_seconds} s, the pauses alone need ${least_seconds} s"
fi

if [ "$failures" != 0 ]; then
  echo "DOS cases: some differ"
  exit 1
fi
echo "DOS cases: all alike (DOSBox session ${session_seconds} s)"

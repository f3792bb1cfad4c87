# Repeatable bytes for the runners that compare builds: count, seed, and
# "letters" for A to Z only. Sourced by tests/dos and tests/win32.
bytes() {
  LC_ALL=C awk -v n="$1" -v x="$2" -v letters="${3:-}" 'BEGIN {
    for (i = 0; i < n; i++) {
      x = (x * 75 + 74) % 65537
      if (letters != "") printf "%c", 65 + x % 26; else printf "%c", x % 256
    }
  }'
}

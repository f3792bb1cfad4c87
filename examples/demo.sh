#!/bin/sh
# Makes sample data in a scratch folder and runs the demo job on it.
# Usage: demo.sh path/to/tresk scratch-folder
set -eu
tresk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
cd "$2"
rm -f piece*.bin joined.bin record.bin patched.bin
# 200 KiB of repeatable bytes with a record between two markers in the middle.
awk 'BEGIN { x = 7; for (i = 0; i < 100000; i++) { x = (x * 75 + 74) % 65537; printf "%c", 65 + x % 26 } }' > head.part
printf '\312\376\272\276record-body\336\255\276\357' > marker.part
cat head.part marker.part head.part > sample.bin
rm -f head.part marker.part
"$tresk" "$examples/demo.job"
cmp -s sample.bin joined.bin && echo "joined.bin equals sample.bin"
echo "record.bin: $(od -An -c record.bin | tr -s ' ' | head -c 60)"
echo "patched.bin begins with: $(head -c 4 patched.bin)"

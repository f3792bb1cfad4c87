#!/usr/bin/env bash
# The layout of the C++ sources: every .cpp and .h file of the tree must be
# as clang-format 14 (Debian 12's) leaves it with the tree's .clang-format.
# Fails and names the places when a file differs.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang-format >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-format >/dev/null
  else
    echo "clang-format is missing" >&2
    exit 1
  fi
fi
version=$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
  echo "clang-format $version found; the layout is that of version 14" >&2
fi

# The sources of the checkout (build folders and other untracked files left
# out); outside a git checkout, every such file below the top but the builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
clang-format --dry-run -Werror "${sources[@]}"
echo "format: ${#sources[@]} C++ sources as clang-format leaves them"

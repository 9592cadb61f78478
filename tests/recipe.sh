#!/usr/bin/env bash
# Prints the docs' recipe of that name: the sh block after the line
# "<!-- recipe: NAME -->", so tests run it exactly as a reader pastes it.
# Without a file it looks in README.md and docs/*.md, where a name must stand
# once: two recipes of one name would leave the tests running only one.
# Usage: recipe.sh <name> [file]
set -euo pipefail
root=$(dirname "$0")/..
marker="<!-- recipe: $1 -->"
if [ $# -ge 2 ]; then
  files=("$2")
else
  files=("$root/README.md" "$root"/docs/*.md)
fi
found=$({ grep -cxF -- "$marker" "${files[@]}" /dev/null || true; } | awk -F: '{ n += $NF } END { print n + 0 }')
if [ "$found" -gt 1 ]; then
  echo "recipe.sh: recipe \"$1\" found $found times:" >&2
  grep -lxF -- "$marker" "${files[@]}" >&2
  exit 1
fi
awk -v marker="$marker" '
  $0 == marker { found = 1; next }
  found == 1 && /^```sh$/ { found = 2; next }
  found == 2 && /^```$/ { exit }
  found == 2 { print }
' "${files[@]}" | grep . || { echo "recipe.sh: no recipe \"$1\"" >&2; exit 1; }

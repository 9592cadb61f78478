#!/usr/bin/env bash
# Each tools/dev file, read alone in a shell of its own as ./dev reads a
# target's file, defines every tools/dev function (those named with an
# underscore: the others are targets, which only ./dev calls) and variable it
# uses: whatever it takes from another file it sources at its top.
#   tests/dev_sources_test.sh [tools/dev folder]
set -euo pipefail
folder=${1:-$(dirname "$0")/../tools/dev}
cd "$folder"

names_after() {  # names_after <file...>: "f name" and "v name" once they are sourced
  env -i bash --noprofile --norc -c 'before=$(compgen -v)
    for f in "$@"; do source "$f"; done
    declare -F | cut -d" " -f3 | sed "s/^/f /"
    comm -13 <(sort <<<"$before") <(compgen -v | sort) | sed "s/^/v /"' - "$@" | sort -u
}
# What a file uses outside its comments: variables read and, among the words
# with an underscore, the functions.
uses() {  # uses <file>
  local text
  text=$(sed -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#[[:space:]].*//' "$1")
  grep -oE '\$\{?[A-Za-z_][A-Za-z0-9_]*' <<<"$text" | tr -d '${' | sed 's/^/v /'
  grep -oE '(^|[^$[:alnum:]_{])[a-z][a-z0-9]*_[a-z0-9_]+' <<<"$text" | sed -E 's/^[^a-z]//; s/^/f /'
}

every=$(names_after ./*.sh)
files=0 status=0
for file in ./*.sh; do
  missing=$(comm -12 <(uses "$file" | sort -u) <(comm -23 <(echo "$every") <(names_after "$file")))
  if [ -n "$missing" ]; then
    echo "${file#./} neither defines nor sources the file that defines:" $(cut -d' ' -f2 <<<"$missing") >&2
    status=1
  fi
  files=$((files + 1))
done
[ "$files" -gt 1 ] || { echo "no tools/dev files in $folder" >&2; exit 1; }
exit $status

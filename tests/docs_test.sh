#!/usr/bin/env bash
# The docs hold together: every relative link and picture in README.md and
# docs/*.md leads to a file that exists, every #anchor to a heading there
# (by GitHub's rule: lower case, punctuation dropped, spaces to '-', a
# repeated heading numbered -1, -2...), the README links every doc, and the
# README stays a front door of at most 300 lines.
# Usage: docs_test.sh [project folder]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Lines outside fenced code blocks, with inline code taken out.
prose() {
  awk '/^```/ { fenced = !fenced; next } !fenced { gsub(/`[^`]*`/, ""); print }' "$1"
}

# The anchors of a file's headings, one a line.
anchors() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced || !/^#+ / { next }
    {
      text = $0
      sub(/^#+ +/, "", text); sub(/ +#+ *$/, "", text)
      while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        link = substr(text, RSTART, RLENGTH)
        sub(/\]\(.*/, "", link)
        text = substr(text, 1, RSTART - 1) substr(link, 2) substr(text, RSTART + RLENGTH)
      }
      text = tolower(text)
      gsub(/[^a-z0-9 _-]/, "", text)
      gsub(/ /, "-", text)
      anchor = seen[text]++ ? text "-" (seen[text] - 1) : text
      print anchor
    }' "$1"
}

# The targets of a file's links and pictures, one a line.
targets() {
  prose "$1" | grep -o '\]([^)]*)' | sed -e 's/^](//' -e 's/)$//' -e 's/ .*//'
}

docs=(README.md docs/*.md)
for file in "${docs[@]}"; do
  folder=$(dirname "$file")
  while read -r target; do
    case "$target" in
      http://* | https://* | mailto:*) continue ;;
    esac
    path=${target%%#*}
    anchor=
    [ "$path" != "$target" ] && anchor=${target#*#}
    if [ -z "$path" ]; then
      path=$file
    else
      path=$folder/$path
    fi
    if [ ! -e "$path" ]; then
      fail "$file: the link to $target leads to no file"
      continue
    fi
    if [ -n "$anchor" ] && ! anchors "$path" | grep -qxF -- "$anchor"; then
      fail "$file: the link to $target names no heading of $path"
    fi
  done < <(targets "$file")
done

readme_links=$(targets README.md | sed 's/#.*//')
for doc in docs/*.md; do
  grep -qxF -- "$doc" <<<"$readme_links" || fail "README.md does not link $doc"
done

lines=$(wc -l <README.md)
[ "$lines" -le 300 ] || fail "README.md has $lines lines, more than 300"

[ "$failures" -eq 0 ] && echo "docs: ${#docs[@]} files, every link and picture found, README $lines lines"
exit $((failures > 0))

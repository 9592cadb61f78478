#!/bin/bash
# The folders' include directions, from the #include "..." lines of src/ and
# include/: the platform is the ground floor, the shell the top. A header in
# include/ belongs to the folder of its .cpp. Prints the folder graph found;
# fails on any include against the directions below.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

# What each folder may include besides its own.
declare -A allowed=(
  [platform]="core"
  [core]=""
  [graphics]="core platform"
  [world]="graphics core platform"
  [shell]="world graphics core platform"
  [board]="core"
)
# Named exceptions, "file header":
# - the object record (OBJECT, its kinds) is every Part's shared type, kept
#   with the world's objects module: DRAWObject paints one, by its fields
#   only, and graphics calls nothing of the world;
# - the level loop reads the controls and plays the sound effects, which
#   belong to the shell;
# - the replay program's main hands the board's sender (bsubmit.h) to the
#   replay, in builds that have the board;
exceptions="
include/draw.h objects.h
src/world/level.cpp io.h
src/world/level.cpp sound.h
src/shell/thornwhirl-replay.cpp bsubmit.h
"
# Each header's folder: that of its .cpp of the same name, or as placed here
# for headers that have none.
declare -A placed=([platform.h]=platform [isqrt.h]=graphics)
for cpp in src/*/*.cpp; do
  name=${cpp##*/}
  rest=${cpp#src/}
  [ -n "${placed[${name%.cpp}.h]:-}" ] || placed[${name%.cpp}.h]=${rest%%/*}
done
declare -A excepted=()
while IFS= read -r line; do [ -n "$line" ] && excepted[$line]=1; done <<<"$exceptions"

folder_of() {  # a file of src/ or include/ -> its folder in $folder ("?" if none)
  local file=$1
  case $file in
    src/*) file=${file#src/}; folder=${file%%/*} ;;
    *) folder=${placed[${file##*/}]:-?} ;;
  esac
}

# Where an included name is: a header in include/ or beside the file, in
# $target (empty when nowhere).
resolve() {
  local from=$1 name=$2
  target=""
  if [ -f "include/$name" ]; then target=include/$name
  elif [ -f "${from%/*}/$name" ]; then target=${from%/*}/$name
  fi
}

failed=0
declare -A edges=() named=()
while IFS= read -r file; do
  folder_of "$file"
  from=$folder
  if [ "$from" = "?" ]; then
    echo "cannot place $file: no .cpp of its name (add it to 'placed')"
    failed=1
    continue
  fi
  while IFS= read -r name; do
    resolve "$file" "$name"
    if [ -z "$target" ]; then
      echo "$file includes \"$name\", found nowhere"
      failed=1
      continue
    fi
    folder_of "$target"
    to=$folder
    [ "$to" = "$from" ] && continue
    edges["$from -> $to"]=$(( ${edges["$from -> $to"]:-0} + 1 ))
    if [ -n "${excepted["$file $name"]:-}" ]; then
      named["$from -> $to"]=$(( ${named["$from -> $to"]:-0} + 1 ))
      continue
    fi
    ok=0
    for a in ${allowed[$from]:-}; do [ "$a" = "$to" ] && ok=1; done
    # The platform may use core's headers only where they bring no SDL.
    if [ $ok = 1 ] && [ "$from" = platform ] && grep -q '#include <SDL' "$target"; then ok=0; fi
    if [ $ok = 0 ]; then
      echo "against the layers: $file ($from) includes \"$name\" ($to)"
      failed=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src include -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort)

echo "Folder graph (includes between folders):"
for edge in "${!edges[@]}"; do
  note=""
  [ -n "${named[$edge]:-}" ] && note=", ${named[$edge]} of them named exceptions"
  echo "  $edge (${edges[$edge]}$note)"
done | sort
exit $failed

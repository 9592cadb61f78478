#!/usr/bin/env bash
# Prints the README's recipe of that name: the sh block after the line
# "<!-- recipe: NAME -->", so tests run it exactly as a reader pastes it.
# Usage: recipe.sh <name> [README]
set -euo pipefail
awk -v marker="<!-- recipe: $1 -->" '
  $0 == marker { found = 1; next }
  found == 1 && /^```sh$/ { found = 2; next }
  found == 2 && /^```$/ { exit }
  found == 2 { print }
' "${2:-$(dirname "$0")/../README.md}" | grep . || { echo "recipe.sh: no recipe \"$1\"" >&2; exit 1; }

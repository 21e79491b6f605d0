#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# README.md's key table against the program's own (the key_table tool): the
# keys that its first column names (items split at commas, slashes, "and"
# and "or", as "0, 1, 2, 3" or "+ and -") are exactly the labels of the
# program's rows, so that a key added, renamed or dropped in build_keys
# shows here until the README follows. The number keys are one row whose
# text says they follow scene_lights: a tree with more lights (the example
# patches) keeps that row, so only its presence is checked.
#   bash tests/readme_keys.sh README KEY_TABLE
set -euo pipefail
readme=$1
key_table=$2
labels=$("$key_table" | cut -f1 | LC_ALL=C sort)
[ -n "$labels" ] || { echo "FAIL: $key_table printed no rows"; exit 1; }
named=$(sed -n '/^## Keys$/,/^## /p' "$readme" | sed -n 's/^| *\([^|]*[^| ]\) *| *[^|]* *|$/\1/p' |
          sed '1,2d' | sed 's:, *:\n:g; s: */ *:\n:g; s: and :\n:g; s: or :\n:g' | sed 's/^ *//; s/ *$//' |
          grep . | LC_ALL=C sort)
[ -n "$named" ] || { echo "FAIL: $readme has no key table under '## Keys'"; exit 1; }
digits='^[0-9]$'
if grep -qE "$digits" <<<"$labels" && ! grep -qE "$digits" <<<"$named"; then
  echo "FAIL: README.md's key table has no row for the number keys that switch the lights"
  exit 1
fi
labels=$(grep -vE "$digits" <<<"$labels" || true)
named=$(grep -vE "$digits" <<<"$named" || true)
if [ "$named" != "$labels" ]; then
  echo "FAIL: README.md's key table names other keys than the program has"
  diff <(echo "$labels") <(echo "$named") | sed -n 's/^< /  the program has, the README lacks: /p; s/^> /  the README names, the program lacks: /p'
  exit 1
fi
echo "README.md's key table names the program's $(echo "$labels" | wc -l) keys besides the number keys"

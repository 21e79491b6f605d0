#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# glowfield(6) as packaging/generate.cmake writes it, from the program's own
# key table (the key_table tool) and from a stand-in table whose labels and
# effects roff would misread if they went in as they are: a leading dot or
# apostrophe (a request), a minus, a backslash, a space in a label, an
# effect long enough to wrap onto a line that starts with a dot. Each page
# must pass mandoc's lint, and its KEYS must read exactly the table's rows,
# label then effect, in order, nothing lost and nothing added.
#   bash tests/man_page_check.sh SOURCE_DIR KEY_TABLE
set -euo pipefail
src=$1
key_table=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 72 bytes, the most that a line of the page takes: the next word starts one.
long="start or stop the one thing that this row is about, with words enough to"
[ ${#long} -eq 72 ]
{
  echo '#!/bin/sh'
  printf "printf '%%s\\\\t%%s\\\\n' \\\\\n"
  for row in "Esc|close the window" "+|brighten the light, - to dim it" "-|dim the light" \
             ".|a dot on its own" "'|an apostrophe's key" "\\|a backslash: \\n is no line end" \
             "Page Up|a label of two words" "F1|$long .and a dot that the wrap puts first" \
             "L|'quoted' at the start"; do
    printf "  '%s' '%s' \\\\\n" "$(sed "s/'/'\\\\''/g" <<<"${row%%|*}")" "$(sed "s/'/'\\\\''/g" <<<"${row#*|}")"
  done
  echo
} >"$work/stand_in"
chmod +x "$work/stand_in"

failures=0
for table in "$key_table" "$work/stand_in"; do
  name=$(basename "$table")
  "$table" >"$work/$name.rows"
  [ -s "$work/$name.rows" ] || { echo "FAIL: $name printed no rows"; failures=$((failures + 1)); continue; }
  cmake "-DSOURCE_DIR=$src" -DWHAT=man "-DKEY_TABLE=$table" "-DTEMPLATE=$src/packaging/glowfield.6.in" \
    "-DOUT=$work/$name.6" -DVERSION=0.0.0 "-DPROJECT_DESCRIPTION=a demo" "-DPROJECT_HOMEPAGE_URL=https://example.org/" \
    -Dglowfield_prefix=/usr/lib/glowfield -P "$src/packaging/generate.cmake"
  if ! lint=$(mandoc -T lint "$work/$name.6" 2>&1) || [ -n "$lint" ]; then
    echo "FAIL: $name: mandoc -T lint: $lint"
    failures=$((failures + 1))
  fi
  # The page as text, overstrike gone; KEYS up to the next heading, its
  # first sentence the template's, every run of white space one blank.
  got=$(mandoc -T ascii -O width=500 "$work/$name.6" | sed 's/.\x08//g' |
          sed -n '/^KEYS$/,/^FILES$/p' | sed '1d;$d' | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
  want=$( (echo "The keys act while the window has the keyboard."; tr '\t' ' ' <"$work/$name.rows") |
          tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: the page's KEYS read otherwise than the table"
    echo "  table: $want"
    echo "  page:  $got"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "glowfield(6): the KEYS of $(wc -l <"$work/key_table.rows") program rows and $(wc -l <"$work/stand_in.rows") awkward ones read as their tables, lint-clean"

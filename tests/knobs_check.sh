#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every GLOWFIELD_ name that the sources read from the environment, and
# every GLOWFIELD_ cache entry of the build, is on docs/knobs.md: the names
# given to getenv and its kin (any call named *env*) in C and C++,
# $ENV{NAME} in CMake, $NAME and ${NAME...} in shell scripts,
# process.env.NAME in JavaScript; CMake's option(), find_program() and
# find_library(), and set(... CACHE ...). Each name the page lacks is
# named, and fails the check.
#   bash tests/knobs_check.sh SOURCE_DIR
set -euo pipefail
src=$(realpath -- "$1")
page=$src/docs/knobs.md
self=$(realpath -- "$0")
name='GLOWFIELD_[A-Z0-9_]+'

# The tree's own files, as .gitignore has it: no build folders, no dist/,
# no node_modules.
sources() {
  find "$src" \( -path "$src/build*" -o -path "$src/dist" -o -name .git -o -name node_modules \) -prune \
    -o -type f -print
}

# read_names FILE: the GLOWFIELD_ names FILE reads from the environment.
read_names() {
  case $1 in
    *.c | *.cc | *.cpp | *.h | *.hpp) grep -oE "[A-Za-z_:]*env[A-Za-z_]*\([[:space:]]*\"$name" "$1" ;;
    *.cmake | */CMakeLists.txt)
      grep -oE "\\\$ENV\\{$name|(option|find_program|find_library)\\($name|set\\($name[[:space:]].*[[:space:]]CACHE[[:space:]]" "$1" ;;
    *.mjs | *.js) grep -oE "process\\.env(\\.|\\[[\"'])$name" "$1" ;;
    *.sh) grep -oE "\\\$\\{?$name" "$1" ;;
    *) head -n 1 "$1" | grep -qE '^#!.*[[:space:]/](ba|da)?sh([[:space:]]|$)' && grep -oE "\\\$\\{?$name" "$1" ;;
  esac
}

found=$(sources | while IFS= read -r f; do
          [ "$f" = "$self" ] || read_names "$f" || true
        done | grep -oE "$name" | sort -u)
[ -n "$found" ] || { echo "knobs: found no GLOWFIELD_ name anywhere in $src: the scan is broken"; exit 1; }

missing=0
for knob in $found; do
  if ! grep -qF "\`$knob\`" "$page"; then
    echo "knobs: $knob is read from the environment or the CMake cache but is not on docs/knobs.md:"
    grep -rnE --exclude-dir=node_modules "(^|[^A-Z0-9_])$knob([^A-Z0-9_]|$)" "$src" \
      --exclude-dir='build*' --exclude-dir=dist --exclude-dir=.git | head -n 3 | sed 's/^/    /'
    missing=$((missing + 1))
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "knobs: all $(echo "$found" | wc -l) GLOWFIELD_ names of the environment and the CMake cache are on docs/knobs.md"

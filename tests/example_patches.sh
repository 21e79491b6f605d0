#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The worked examples of docs/extending.md, tested as a reader would use
# them: each patch of docs/examples/ applied with git apply to a fresh copy
# of the tree (the files git knows, as they stand), which then builds with
# warnings as errors and passes its quick loop (every test but the slow
# ones: the key, picture, varying and shader tests among them). With
# --platforms, the patched tree then also passes scripts/windows.sh (the
# key, picture and start-up scenarios under wine) and scripts/web_test.sh
# (every browser engine), so that a new light's key is seen to work on
# every platform; each says SKIPPED where its tools cannot be had, and
# with neither to run this exits 3, as they do.
#   bash tests/example_patches.sh [--platforms] [--keep DIR] SOURCE_DIR [PATCH...]
# --keep DIR makes each tree in DIR/NAME and leaves it there (the CTest test
# keeps them in build/examples/). A tree there that passed its quick loop,
# made by this script from the same files and the same patch, is used as it
# is: CI's --platforms --keep build/examples, after the test run, builds the
# fifth light's tree once and goes straight on to wine and the browsers.
# GLOWFIELD_JOBS sets the jobs of the builds and test runs (2).
set -euo pipefail
self=$(realpath "$0")
platforms= keep=
while [ $# -gt 0 ]; do
  case $1 in
    --platforms) platforms=1; shift ;;
    --keep) keep=$(mkdir -p -- "$2" && realpath -- "$2"); shift 2 ;;
    *) break ;;
  esac
done
src=$(realpath -- "$1")
shift
patches=()
for patch in "$@"; do patches+=("$(realpath -- "$patch")"); done
if [ ${#patches[@]} -eq 0 ]; then
  patches=("$src"/docs/examples/*.patch)
fi
jobs=${GLOWFIELD_JOBS:-2}
if [ -n "$keep" ]; then
  work=$keep
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
failures=0 ran=

# The tree may belong to another user (root testing a user's clone): git
# is told that this one is safe to read.
files() { git -C "$src" -c safe.directory="$src" ls-files -z; }
# in_tree COMMAND...: COMMAND in the tree, to which git is blind to any
# repository above it (a tree kept in a clone's build/ is no part of it).
in_tree() { (cd "$tree" && GIT_CEILING_DIRECTORIES=$work "$@"); }
# What a tree is made from, as one sum: the files copied, the patch, this script.
tree_sum() {
  { (cd "$src" && files | xargs -0 sha256sum --); sha256sum <"$1"; sha256sum <"$self"; } | sha256sum | cut -d' ' -f1
}

for patch in "${patches[@]}"; do
  name=$(basename "$patch" .patch)
  tree="$work/$name"
  passed="$work/$name.passed"
  sum=$(tree_sum "$patch")
  if [ -n "$keep" ] && [ -d "$tree" ] && [ "$(cat "$passed" 2>/dev/null)" = "$sum" ]; then
    echo "== $name: $tree passed its quick loop already, made from these files and this patch"
  else
    rm -rf "$tree" "$passed"
    mkdir -p "$tree"
    (cd "$src" && files | xargs -0 tar -cf - --) | tar -xf - -C "$tree"
    echo "== $name: git apply, then the quick loop in $tree"
    if ! in_tree git apply --verbose "$patch"; then
      echo "FAIL: $name does not apply"
      failures=$((failures + 1))
      continue
    fi
    if git apply --numstat "$patch" | awk '{ print $3 }' | grep -q '^tests/'; then
      echo "FAIL: $name touches tests/"
      failures=$((failures + 1))
      sum=   # its quick loop still runs, but the tree is never taken as passed
    fi
    if ! in_tree bash -c 'cmake --preset default && cmake --build --preset default -j "$1" && ctest --preset quick -j "$1"' \
           - "$jobs" >"$work/$name.log" 2>&1; then
      echo "FAIL: $name: the build or the quick loop failed:"
      grep -E 'error|FAILED|Failed|\*\*\*' "$work/$name.log" | head -n 40 || tail -n 40 "$work/$name.log"
      failures=$((failures + 1))
      continue
    fi
    grep -E '^[0-9]+% tests passed' "$work/$name.log" | sed "s/^/$name: /"
    [ -z "$sum" ] || echo "$sum" >"$passed"
  fi
  [ -n "$platforms" ] || continue
  for script in windows.sh web_test.sh; do
    status=0
    in_tree bash "scripts/$script" >"$work/$name.$script.log" 2>&1 || status=$?
    case $status in
      0) echo "$name: scripts/$script passed"; ran=1 ;;
      3) grep SKIPPED "$work/$name.$script.log" || true
         echo "$name: scripts/$script SKIPPED (reason above)" ;;
      *) tail -n 40 "$work/$name.$script.log"
         echo "FAIL: $name: scripts/$script failed"
         failures=$((failures + 1)) ;;
    esac
  done
done
[ "$failures" -eq 0 ] || exit 1
# With no platform to run on, this says so as its last line, and exits as
# the platform scripts do (CI then shows it SKIPPED, not passed).
if [ -n "$platforms" ] && [ -z "$ran" ]; then
  echo "neither wine nor any browser could be had here (reasons above)"
  exit 3
fi

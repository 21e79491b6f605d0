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
# every platform; each says SKIPPED where its tools cannot be had.
#   bash tests/example_patches.sh [--platforms] SOURCE_DIR [PATCH...]
# GLOWFIELD_JOBS sets the jobs of the builds and test runs (2).
set -euo pipefail
platforms=
if [ "${1:-}" = --platforms ]; then
  platforms=1
  shift
fi
src=$1
shift
patches=("$@")
if [ ${#patches[@]} -eq 0 ]; then
  patches=("$src"/docs/examples/*.patch)
fi
jobs=${GLOWFIELD_JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for patch in "${patches[@]}"; do
  name=$(basename "$patch" .patch)
  tree="$work/$name"
  mkdir -p "$tree"
  # The tree may belong to another user (root testing a user's clone): git
  # is told that this one is safe to read.
  (cd "$src" && git -c safe.directory="$src" ls-files -z | xargs -0 tar -cf - --) | tar -xf - -C "$tree"
  echo "== $name: git apply, then the quick loop in $tree"
  if ! (cd "$tree" && git apply --verbose "$patch"); then
    echo "FAIL: $name does not apply"
    failures=$((failures + 1))
    continue
  fi
  if git apply --numstat "$patch" | awk '{ print $3 }' | grep -q '^tests/'; then
    echo "FAIL: $name touches tests/"
    failures=$((failures + 1))
  fi
  if ! (cd "$tree" && cmake --preset default >"$work/$name.log" 2>&1 \
          && cmake --build --preset default -j "$jobs" >>"$work/$name.log" 2>&1 \
          && ctest --preset quick -j "$jobs" >>"$work/$name.log" 2>&1); then
    echo "FAIL: $name: the build or the quick loop failed:"
    grep -E 'error|FAILED|Failed|\*\*\*' "$work/$name.log" | head -n 40 || tail -n 40 "$work/$name.log"
    failures=$((failures + 1))
    continue
  fi
  grep -E '^[0-9]+% tests passed' "$work/$name.log" | sed "s/^/$name: /"
  [ -n "$platforms" ] || continue
  for script in windows.sh web_test.sh; do
    status=0
    (cd "$tree" && bash "scripts/$script" >"$work/$name.$script.log" 2>&1) || status=$?
    case $status in
      0) echo "$name: scripts/$script passed" ;;
      3) grep SKIPPED "$work/$name.$script.log" || true
         echo "$name: scripts/$script SKIPPED (reason above)" ;;
      *) tail -n 40 "$work/$name.$script.log"
         echo "FAIL: $name: scripts/$script failed"
         failures=$((failures + 1)) ;;
    esac
  done
done
exit "$((failures > 0))"

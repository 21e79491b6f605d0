#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzz: the fuzz workflow of CMakePresets.json: builds the OBJ reader's
# three libFuzzer targets with clang (AddressSanitizer and UBSan) in
# build-fuzz/, replays the committed regression inputs through each, then
# fuzzes each for a minute with a fixed seed (fuzz/CMakeLists.txt says what
# each target holds the reader to). Any crash, leak, sanitizer report,
# difference or broken invariant makes it exit non-zero. scripts/test.sh
# runs it after the tests; it is skipped when clang++ is not installed.
# Another fuzzing time: cmake --preset fuzz -DGLOWFIELD_FUZZ_SECONDS=S first.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi

# clang's sanitizers name functions and lines in a report only through
# llvm-symbolizer (the fuzz set's llvm brings it): this clang's own if it
# has one, else the one on the PATH or the one of clang's version.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  symbolizer=$(clang++ -print-prog-name=llvm-symbolizer)
  case $symbolizer in
    /*) ;;
    *) symbolizer=$(command -v llvm-symbolizer ||
                    command -v "llvm-symbolizer-$(clang++ -dumpversion | cut -d. -f1)" || true) ;;
  esac
  if [ -n "$symbolizer" ] && [ -x "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH=$symbolizer
  else
    echo "fuzz: llvm-symbolizer not found: a failure's stack will show bare addresses" \
      "(bash scripts/deps.sh fuzz installs it)" >&2
  fi
fi

cmake --workflow --preset fuzz

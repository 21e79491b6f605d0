#!/usr/bin/env bash
# Fuzz: builds the OBJ reader's libFuzzer target with clang (AddressSanitizer
# and UBSan), replays the committed regression inputs, then fuzzes for a
# bounded time with a fixed seed. Any crash, leak, sanitizer report or broken
# invariant makes it exit non-zero. scripts/test.sh runs it after the tests;
# it is skipped when clang++ is not installed.
#
# GLOWFIELD_FUZZ_SECONDS sets the fuzzing time (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${GLOWFIELD_FUZZ_SECONDS:-60}
out=build-fuzz
target=$out/fuzz_objloader

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi

mkdir -p "$out"
clang++ -std=c++17 -g -O1 -Wall -Wextra -Werror -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  -I. objloader.cpp fuzz/fuzz_objloader.cpp -o "$target"

# Inputs that once broke the reader, each run once.
mapfile -t regressions < <(find fuzz/regressions -type f ! -name README.md | sort)
if [ ${#regressions[@]} -gt 0 ]; then
  if ! "$target" "${regressions[@]}" >"$out/replay.log" 2>&1; then
    tail -n 40 "$out/replay.log" >&2
    echo "fuzz: a regression input fails again (log: $out/replay.log)" >&2
    exit 1
  fi
fi

# A fresh corpus each time, so that a run depends only on the seed and the
# committed seed inputs (the seed corpus and the reader's test fixtures).
rm -rf "$out/corpus"
mkdir -p "$out/corpus"
if ! "$target" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -dict=fuzz/obj.dict -artifact_prefix="$out/" -print_final_stats=1 \
    "$out/corpus" fuzz/corpus tests/obj >"$out/fuzz.log" 2>&1; then
  tail -n 40 "$out/fuzz.log" >&2
  echo "fuzz: FAILED (log: $out/fuzz.log). The input is in $out/ (crash-*, leak-*," \
    "timeout-*); once fixed, commit it to fuzz/regressions/." >&2
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/fuzz.log")
echo "fuzz: ${runs:-?} inputs in $seconds s, ${#regressions[@]} regressions replayed, no failure"

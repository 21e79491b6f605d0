#!/usr/bin/env bash
# Fuzz: builds the OBJ reader's three libFuzzer targets with clang
# (AddressSanitizer and UBSan), replays the committed regression inputs
# through each, then fuzzes each for a bounded time with a fixed seed.
#   fuzz_objloader       the reader alone: no crash, a whole mesh or nothing
#   fuzz_objloader_diff  the reader against the stdio reader it replaced
#                        (objloader_reference.cpp): any difference in
#                        result, printed text or corners; built with read
#                        blocks of 61 bytes so that short inputs cross them
#   fuzz_objloader_diff_portable  the same on the reader's portable paths
#                        (stdio reads, strtof, no builtins), as Windows and
#                        libc++ builds read
# Any crash, leak, sanitizer report, difference or broken invariant makes it
# exit non-zero. scripts/test.sh runs it after the tests; it is skipped when
# clang++ is not installed.
#
# GLOWFIELD_FUZZ_SECONDS sets the fuzzing time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${GLOWFIELD_FUZZ_SECONDS:-60}
out=build-fuzz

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

mkdir -p "$out"
flags=(-std=c++17 -g -O1 -Wall -Wextra -Werror -ffp-contract=off
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -I.)
clang++ "${flags[@]}" objloader.cpp fuzz/fuzz_objloader.cpp -o "$out/fuzz_objloader"
clang++ "${flags[@]}" -DOBJLOADER_BLOCK_SIZE=61 objloader.cpp objloader_reference.cpp \
  fuzz/fuzz_objloader_diff.cpp -o "$out/fuzz_objloader_diff"
clang++ "${flags[@]}" -DOBJLOADER_BLOCK_SIZE=61 -DOBJLOADER_PORTABLE=1 objloader.cpp \
  objloader_reference.cpp fuzz/fuzz_objloader_diff.cpp -o "$out/fuzz_objloader_diff_portable"

mapfile -t regressions < <(find fuzz/regressions -type f ! -name README.md | sort)

for name in fuzz_objloader fuzz_objloader_diff fuzz_objloader_diff_portable; do
  target=$out/$name

  # Inputs that once broke a reader, each run once.
  if [ ${#regressions[@]} -gt 0 ]; then
    if ! "$target" "${regressions[@]}" >"$out/$name.replay.log" 2>&1; then
      tail -n 40 "$out/$name.replay.log" >&2
      echo "fuzz: a regression input fails $name again (log: $out/$name.replay.log)" >&2
      exit 1
    fi
  fi

  # A fresh corpus each time, so that a run depends only on the seed and the
  # committed seed inputs (the seed corpus and the reader's test fixtures).
  rm -rf "$out/$name.corpus"
  mkdir -p "$out/$name.corpus"
  if ! "$target" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -dict=fuzz/obj.dict -artifact_prefix="$out/$name-" -print_final_stats=1 \
      "$out/$name.corpus" fuzz/corpus tests/obj >"$out/$name.log" 2>&1; then
    tail -n 40 "$out/$name.log" >&2
    echo "fuzz: $name FAILED (log: $out/$name.log). The input is in $out/ ($name-crash-*," \
      "-leak-*, -timeout-*); once fixed, commit it to fuzz/regressions/." >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log")
  echo "fuzz: $name: ${runs:-?} inputs in $seconds s, ${#regressions[@]} regressions replayed, no failure"
done

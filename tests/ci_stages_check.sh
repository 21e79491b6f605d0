#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every stage that .ci/run can name in its table has a row in the table of
# docs/testing.md that says what it proves, and that table names no stage
# that .ci/run lacks, so that a new stage comes with its reason.
#   bash tests/ci_stages_check.sh SOURCE_DIR
set -euo pipefail
src=$(realpath -- "$1")
# The rows of the table under "The stages and what each proves": their first cell.
documented=$(awk '/^### The stages and what each proves/ { on = 1; next } on && /^#/ { exit }
                  on && /^\| `/ { split($0, cell, "`"); print cell[2] }' "$src/docs/testing.md" | sort -u)
run=$(grep -oE '^[[:space:]]*(stage|skip) "[^"]+"' "$src/.ci/run" | sed -E 's/^[[:space:]]*(stage|skip) "(.*)"$/\2/' | sort -u)
[ -n "$run" ] || { echo "ci stages: found no stage in .ci/run: the scan is broken"; exit 1; }
missing=$(comm -23 <(printf '%s\n' "$run") <(printf '%s\n' "$documented"))
extra=$(comm -13 <(printf '%s\n' "$run") <(printf '%s\n' "$documented"))
[ -z "$missing" ] || printf 'ci stages: .ci/run has this stage, docs/testing.md no row for it: %s\n' $'\n'"$missing"
[ -z "$extra" ] || printf 'ci stages: docs/testing.md has a row for this stage, .ci/run no such stage: %s\n' $'\n'"$extra"
[ -z "$missing$extra" ] || exit 1
echo "ci stages: all $(printf '%s\n' "$run" | wc -l) stages of .ci/run have their row in docs/testing.md"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# .ci/run itself, in a repository of its own whose stage scripts are
# stand-ins that exit as told and nproc says how many cores there are: the
# table at its end has every stage in order with its result, and the total;
# a stage that cannot run says SKIPPED once, with its reason; a failure
# fails CI and stops the rest of its line only; on 6 cores or more the
# release's line runs beside the checks.
#   bash tests/ci_run_table.sh SOURCE_DIR
set -euo pipefail
src=$(realpath -- "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
export MARKS=$work/marks
mkdir -p "$repo/.ci" "$repo/scripts" "$repo/tests" "$repo/docs/examples" "$MARKS" "$work/bin"
cp "$src/.ci/run" "$repo/.ci/run"
touch "$repo/docs/examples/fifth-light.patch"

# Each stand-in logs its name and arguments and exits as $MARKS/NAME says (0 if unset).
for s in scripts/test.sh scripts/web_test.sh scripts/windows.sh tests/example_patches.sh \
         scripts/release.sh scripts/fresh-machine.sh; do
  cat >"$repo/$s" <<'EOF'
#!/usr/bin/env bash
name=$(basename "$0" .sh)
echo "$name $*" >>"$MARKS/calls"
status=$(cat "$MARKS/$name" 2>/dev/null || echo 0)
if [ "$name" = release ] && [ "$status" = 0 ]; then mkdir -p dist && touch dist/glowfield_1.0_amd64.deb; fi
echo "$name: the stand-in's reason, exit status $status"
exit "$status"
EOF
done
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=ci -c user.email=ci@localhost commit -q -m stand-ins

failures=0
# run NAME CORES EXPECTED STATUS WHAT=EXIT...: .ci/run with nproc saying
# CORES and each stand-in WHAT exiting EXIT must exit STATUS and end with
# the table EXPECTED (one "name|result|beside" a line, beside "," or "").
run() {
  local name=$1 cores=$2 expected=$3 want=$4 status out table
  shift 4
  rm -f "$MARKS"/*
  for m in "$@"; do echo "${m#*=}" >"$MARKS/${m%%=*}"; done
  printf '#!/bin/sh\necho %s\n' "$cores" >"$work/bin/nproc"
  chmod +x "$work/bin/nproc"
  status=0
  out=$(cd "$repo" && PATH=$work/bin:$PATH bash .ci/run 2>&1 </dev/null) || status=$?
  # The table: the lines after the header, up to the total.
  table=$(printf '%s\n' "$out" | awk '/^ci: stage +result +wall time$/ { on = 1; next }
            on && /^    total / { exit } on { sub(/^    /, ""); print }' |
          sed -E 's/ +(passed|SKIPPED|FAILED|not run) +[0-9]+m [0-9]{2}s(, beside)?$/|\1|\2/; s/\|, beside$/|,/')
  if [ "$status" -ne "$want" ]; then
    echo "FAIL $name: exit status $status, not $want"; failures=$((failures + 1))
  fi
  if [ "$table" != "$(printf '%s\n' "$expected" | sed 's/^ *//')" ]; then
    echo "FAIL $name: the table is"; printf '%s\n' "$table" | sed 's/^/    /'
    echo "  not"; printf '%s\n' "$expected" | sed 's/^ */    /'; failures=$((failures + 1))
  fi
  if ! printf '%s\n' "$out" | grep -qE "^    total \($cores cores\) +[0-9]+m [0-9]{2}s$"; then
    echo "FAIL $name: no total line for $cores cores"; failures=$((failures + 1))
  fi
  # Each skipped stage says so once, before the table, with its reason.
  printf '%s\n' "$table" | grep '|SKIPPED|' | cut -d'|' -f1 | while IFS= read -r stage; do
    [ "$(printf '%s\n' "$out" | grep -cF "ci: SKIPPED $stage: ")" -eq 1 ] \
      || echo "FAIL $name: not one SKIPPED line for '$stage'"
  done | grep . && failures=$((failures + 1))
  if [ "$failures" -gt 0 ]; then
    echo "  .ci/run said:"; printf '%s\n' "$out" | tail -n 30 | sed 's/^/    /'
    exit 1
  fi
}

T="scripts/test.sh: tests, libc++, ASan + UBSan, fuzzing"
B="the browser tests"
W="the Windows build under wine"
F="the fifth light's tree under wine and in the browsers"
R="the release, twice"
D12="fresh Debian 12: the package"
D13="fresh Debian 13: the package and both README commands"

run "all pass on 2 cores" 2 "$T|passed|
$B|passed|
$W|passed|
$F|passed|
$R|passed|
$D12|passed|
$D13|passed|" 0
grep -qE "^fresh-machine --deb (.*/)?dist/glowfield_1.0_amd64.deb trixie$" "$MARKS/calls" \
  || { echo "FAIL all pass on 2 cores: Debian 13 was not given the release's package"; exit 1; }

run "the browsers cannot run" 2 "$T|passed|
$B|SKIPPED|
$W|passed|
$F|passed|
$R|passed|
$D12|passed|
$D13|passed|" 0 web_test=3

run "the test command fails on 2 cores" 2 "$T|FAILED|
$B|not run|
$W|not run|
$F|not run|
$R|passed|
$D12|passed|
$D13|passed|" 1 test=1

run "no release on 2 cores" 2 "$T|passed|
$B|passed|
$W|passed|
$F|passed|
$R|SKIPPED|
$D12|SKIPPED|
fresh Debian 13: both README commands|passed|" 0 release=3
grep -qx "fresh-machine trixie" "$MARKS/calls" \
  || { echo "FAIL no release on 2 cores: Debian 13 did not run the README commands alone"; exit 1; }

run "all pass on 8 cores" 8 "$T|passed|
$B|passed|
$W|passed|
$F|passed|
$R|passed|,
$D12|passed|,
$D13|passed|," 0

run "the release fails on 8 cores" 8 "$T|passed|
$B|passed|
$W|passed|
$F|passed|
$R|FAILED|,
$D12|not run|,
$D13|not run|," 1 release=1

echo ".ci/run: its table has every stage in order with its result; SKIPPED once with its reason; a failure stops its own line only"

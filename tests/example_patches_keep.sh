#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# example_patches.sh --keep and --platforms on a tiny project of our own
# (no compiler; its configure step counts itself, its stand-in windows.sh
# and web_test.sh exit as told): a kept tree that passed is used again as
# it is, and made afresh when a file or the patch changes; with --platforms
# the run passes when a platform passed, fails when one failed, and exits 3
# with its reason last when none could run, so that CI says SKIPPED.
#   bash tests/example_patches_keep.sh SOURCE_DIR
set -euo pipefail
script=$(realpath -- "$1")/tests/example_patches.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/project
keep=$work/kept
mkdir -p "$src/scripts"
export MARKS=$work/marks
mkdir -p "$MARKS"

cat >"$src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.19)
project(tiny NONE)
file(APPEND "$ENV{MARKS}/configured" "${CMAKE_SOURCE_DIR}\n")
enable_testing()
add_test(NAME patched COMMAND ${CMAKE_COMMAND} -E cat "${CMAKE_SOURCE_DIR}/light.txt")
EOF
cat >"$src/CMakePresets.json" <<'EOF'
{
  "version": 3,
  "configurePresets": [{ "name": "default", "binaryDir": "${sourceDir}/build" }],
  "buildPresets": [{ "name": "default", "configurePreset": "default" }],
  "testPresets": [{ "name": "quick", "configurePreset": "default", "output": { "outputOnFailure": true } }]
}
EOF
for s in windows.sh web_test.sh; do
  printf '#!/usr/bin/env bash\necho "%s SKIPPED: the stand-in says so"\nexit "$(cat "$MARKS/%s")"\n' "$s" "$s" >"$src/scripts/$s"
done
echo one >"$src/one.txt"
patch=$work/fifth.patch   # outside the tree, so that only its own sum can tell it changed
# write_patch TEXT: the patch adds light.txt holding TEXT.
write_patch() {
  printf 'diff --git a/light.txt b/light.txt\nnew file mode 100644\n--- /dev/null\n+++ b/light.txt\n@@ -0,0 +1 @@\n+%s\n' "$1" >"$patch"
}
write_patch fifth
git -C "$src" init -q
git -C "$src" add -A

failures=0
# run NAME WINDOWS WEB STATUS BUILDS [ARGS...]: example_patches.sh --platforms
# --keep with the stand-ins exiting WINDOWS and WEB must exit STATUS, having
# configured BUILDS trees in all so far.
run() {
  local name=$1 status out
  echo "$2" >"$MARKS/windows.sh"
  echo "$3" >"$MARKS/web_test.sh"
  status=0
  out=$(bash "$script" --platforms --keep "$keep" "$src" "$patch" 2>&1 </dev/null) || status=$?
  if [ "$status" -ne "$4" ]; then
    echo "FAIL $name: exit status $status, not $4"; failures=$((failures + 1))
  fi
  if [ "$(wc -l <"$MARKS/configured" 2>/dev/null || echo 0)" -ne "$5" ]; then
    echo "FAIL $name: $(wc -l <"$MARKS/configured" 2>/dev/null || echo 0) trees configured in all, not $5"
    failures=$((failures + 1))
  fi
  if [ "$4" -eq 3 ] && ! printf '%s\n' "$out" | tail -n 1 | grep -q 'could be had'; then
    echo "FAIL $name: its last line gives no reason"; failures=$((failures + 1))
  fi
  [ "$failures" -eq 0 ] || { printf '%s\n' "$out" | sed 's/^/    /'; exit 1; }
}

#   NAME                                   WINDOWS WEB STATUS BUILDS
run "first run, no platform here"          3       3   3      1
run "the kept tree again, both platforms"  0       0   0      1
run "one platform skipped"                 3       0   0      1
run "one platform failed"                  0       1   1      1
echo two >"$src/one.txt"
run "a file changed: made afresh"          0       0   0      2
write_patch "fifth, brighter"
run "the patch changed: made afresh"       0       0   0      3
[ -f "$keep/fifth/light.txt" ] || { echo "FAIL: the kept tree lacks the patch's file"; exit 1; }

echo "example_patches.sh: a kept tree is used again until its files or its patch change; SKIPPED only when no platform ran"

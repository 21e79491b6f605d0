#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The one list of Debian packages Glowfield needs, grouped by purpose:
#   bash scripts/deps.sh SET...   (sets: run headless test fuzz libcxx bench windows web webtest firefox webkit fresh release)
# installs what the named sets lack when run as root; as another user it
# prints the one apt-get command to run and exits 1. Names are the ones
# Debian 12/13 and Ubuntu 22.04/24.04 share; versioned ones are worked out
# from the system (see clang_rt below).
set -euo pipefail

# The program: compiler, build tool, window and context, GL entry points, GL
# dispatch, and Dear ImGui for the lighting lab's panel, found with pkg-config.
SET_run=(cmake g++ make libglfw3-dev libglew-dev libgl-dev libimgui-dev pkg-config)
# A display and GL without a desktop: Xvfb, Mesa's software renderer
# (llvmpipe), xdotool to find the window and press keys, ImageMagick to
# photograph it.
SET_headless=(xvfb libgl1-mesa-dri xdotool imagemagick)
# The tests: GoogleTest, GLM as the math oracle, tinyobjloader as the mesh
# oracle, apitrace to record what the program asks of GL, zink over lavapipe
# (Vulkan) as a second driver, glslangValidator as the reference GLSL
# compiler, and assimp for the model converter and its tests (with zlib's
# development files, which Debian 12's assimp links but does not pull in, and
# assimp's own test models, the seeds of the converter's mutation run), and
# mandoc to lint and read back the manual page.
SET_test=(googletest libgtest-dev libglm-dev libtinyobjloader-dev apitrace
          mesa-vulkan-drivers glslang-tools libassimp-dev zlib1g-dev assimp-testmodels mandoc)
# The fuzzer: clang with its libFuzzer and sanitizer runtimes, and llvm for
# llvm-symbolizer, without which clang's sanitizers print bare addresses
# (llvm follows the release's default LLVM, as clang does).
SET_fuzz=(clang @clang-rt llvm)
# LLVM's C++ library (macOS's, Emscripten's), which the test command builds
# the program against too.
SET_libcxx=(clang libc++-dev libc++abi-dev)
# The benchmarks: Google Benchmark, GLM and tinyobjloader as the peers,
# /usr/bin/time for peak memory, valgrind to count a shader pair's work.
SET_bench=(libbenchmark-dev libglm-dev libtinyobjloader-dev time valgrind)
# Windows, cross-built and run here (scripts/windows.sh): mingw-w64's C++
# compiler, wine to run the program, dpkg-dev to unpack the source
# packages of GLFW, GLEW and Dear ImGui that are built for it, and zip and unzip to pack
# the Windows zip and to unpack it as a user would.
SET_windows=(g++-mingw-w64-x86-64 wine wine64 dpkg-dev zip unzip)
# The page in the browser: Emscripten, which brings the clang, Node.js and
# Python it runs on (its GLFW and its libraries come with it, prebuilt), and
# dpkg-dev to unpack the source package of Dear ImGui that is compiled in.
SET_web=(emscripten dpkg-dev)
# The browser tests: Debian's Chromium, npm to install puppeteer-core from
# tests/web/package-lock.json (@npm: none where Node.js brings its own npm,
# as NodeSource's does, which Debian's npm package would conflict with),
# ImageMagick to read the pictures.
SET_webtest=(chromium @npm imagemagick)
# The other two engines of the browser tests, each a set of its own so that
# one missing engine leaves the others: Firefox ESR (Gecko), and WebKitGTK's
# WebDriver, which brings WebKitGTK and its MiniBrowser (WebKit).
SET_firefox=(firefox-esr)
SET_webkit=(webkit2gtk-driver)
# A fresh Debian to try the commands on (scripts/fresh-machine.sh).
SET_fresh=(debootstrap)
# The release (scripts/release.sh): git for the source archive, dpkg-dev
# for dpkg-shlibdeps, which works out the package's dependencies, and for
# dpkg-buildflags, which hardens the build; lintian to check the package,
# desktop-file-utils its desktop entry, devscripts' hardening-check the
# program, mandoc the manual page, appstream the software-centre entry.
SET_release=(git dpkg-dev lintian desktop-file-utils devscripts mandoc appstream)
SETS="run headless test fuzz libcxx bench windows web webtest firefox webkit fresh release"

say() { echo "deps: $*" >&2; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
known() { [ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]; }

# clang's runtimes (libFuzzer, ASan, UBSan) ship apart from clang, in a
# package named after clang's major version. With clang installed, that
# version's package; otherwise the unversioned libclang-rt-dev where the
# release has it (Debian 12 and 13, Ubuntu 24.04), else the one that matches
# the release's default clang (Ubuntu 22.04: libclang-rt-14-dev).
clang_rt() {
  local major
  if installed clang && command -v clang >/dev/null 2>&1; then
    major=$(clang -dumpversion | cut -d. -f1)
    echo "libclang-rt-$major-dev"
  elif known libclang-rt-dev; then
    echo libclang-rt-dev
  elif major=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n1) \
       && [ -n "$major" ]; then
    echo "libclang-rt-$major-dev"
  else
    echo libclang-rt-dev
    [ -n "${quiet:-}" ] || say "could not tell which clang this system has (run 'apt-get update' first);" \
        "if libclang-rt-dev is unknown here, install libclang-rt-N-dev for your clang N (clang --version)"
  fi
}

[ $# -gt 0 ] || { say "usage: deps.sh SET... ($SETS)"; exit 2; }

for set in "$@"; do
  case " $SETS " in
    *" $set "*) ;;
    *) say "unknown set '$set' ($SETS)"; exit 2 ;;
  esac
done

# find_missing SET...: the packages of the sets that are not installed, into $missing.
find_missing() {
  local set p list
  missing=()
  for set in "$@"; do
    # The set's array by name, without namerefs (bash 3.2 has none); the
    # name is one of $SETS, checked above.
    eval 'list=("${SET_'"$set"'[@]}")'
    for p in "${list[@]}"; do
      [ "$p" = @clang-rt ] && p=$(clang_rt)
      if [ "$p" = @npm ]; then
        command -v npm >/dev/null 2>&1 && continue
        p=npm
      fi
      if ! installed "$p" && [[ " ${missing[*]:-} " != *" $p "* ]]; then
        missing+=("$p")
      fi
    done
  done
}

# As root, apt's lists are brought up to date before any name is worked
# out from them; before that, say nothing about names it cannot tell.
root=
[ "$(id -u)" -eq 0 ] && root=1
quiet=$root find_missing "$@"
[ ${#missing[@]} -eq 0 ] && exit 0

command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ -z "$root" ]; then
  say "this command needs packages that are not installed: ${missing[*]}"
  say "installing them needs root: run this as root, or through sudo sh -c '...' or su -c '...':"
  echo "  $command" >&2
  exit 1
fi

# Another apt or dpkg at work (an unattended upgrade, another install)
# holds its locks: wait for them up to this many seconds, then say who held
# them.
lock_wait=300

# lock_holders: the processes that hold apt's and dpkg's locks, one line each.
lock_holders() {
  local lists archives status file pids pid inode
  eval "$(apt-config shell lists Dir::State::Lists/d archives Dir::Cache::Archives/d status Dir::State::status)"
  for file in "$(dirname "$status")/lock-frontend" "$(dirname "$status")/lock" "${lists}lock" "${archives}lock"; do
    [ -e "$file" ] || continue
    if command -v fuser >/dev/null 2>&1; then
      pids=$(fuser "$file" 2>/dev/null || true)
    elif command -v lsof >/dev/null 2>&1; then
      pids=$(lsof -t -- "$file" 2>/dev/null || true)
    else
      # /proc/locks: "N: POSIX ADVISORY WRITE PID MAJOR:MINOR:INODE START END".
      inode=$(stat -c %i -- "$file")
      pids=$(awk -v inode="$inode" '$2 != "->" { n = split($6, id, ":"); if (id[n] == inode) print $5 }' /proc/locks)
    fi
    for pid in $pids; do
      echo "$file: process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || echo '(gone)')"
    done
  done
}

# apt_get ARGS...: apt-get, waiting for the locks. install waits by itself
# (DPkg::Lock::Timeout); update does not, so it is tried again while its
# lock is held.
apt_get() {
  local out status deadline=$(($(date +%s) + lock_wait))
  out=$(mktemp)
  while :; do
    status=0
    LC_ALL=C apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1 | tee "$out" || status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ] || ! grep -qE '^E: (Could not get lock|Unable to lock)' "$out"; then
      rm -f "$out"
      return "$status"
    fi
    [ "$(date +%s)" -lt "$deadline" ] || break
    say "apt's lock is held; waiting (up to $lock_wait s in all) for:"
    lock_holders | sed 's/^/  /' >&2
    sleep 10
  done
  rm -f "$out"
  say "apt's lock was still held after $lock_wait s, by:"
  lock_holders | sed 's/^/  /' >&2
  say "let that finish (or stop it), then run this command again"
  return "$status"
}

export DEBIAN_FRONTEND=noninteractive
apt_get update || exit 1
find_missing "$@"
say "installing (sets: $*): ${missing[*]}"
if ! apt_get install -y --no-install-recommends "${missing[@]}"; then
  say "apt-get could not install them. If it names a package it cannot find, this release calls it" \
      "otherwise: install the package that provides the same thing (for libclang-rt-*: libclang-rt-N-dev" \
      "for the N that clang --version shows) and run this command again."
  exit 1
fi
# The runtime's name depends on the clang just installed; check it again.
for set in "$@"; do
  if [ "$set" = fuzz ]; then
    rt=$(clang_rt)
    installed "$rt" || apt_get install -y --no-install-recommends "$rt"
  fi
done

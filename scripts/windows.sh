#!/usr/bin/env bash
# Windows: cross-builds one static Glowfield.exe with mingw-w64 and runs the
# start-up, picture and key scenarios against it under wine, on private X
# servers and a private wine prefix. GLFW and GLEW for Windows are built from
# Debian's own source packages, fetched through a private apt configuration
# that adds deb-src lines for the archives this system already uses (its own
# sources stay as they are). Everything goes to build-windows/: the program's
# build folder, one level below the root as on every platform, and in it
# deps/ (sources, builds and the installed libraries, kept between runs).
#
#   bash scripts/windows.sh
#
# Exit status: 0 built and passed; 1 the build or a scenario failed; 3 the
# windows set could not be installed, or the sources not fetched (the reason
# in one line before it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

say() { echo "windows: $*" >&2; }
cannot() { say "SKIPPED: $*"; exit 3; }

bash scripts/deps.sh windows || cannot "the windows set (mingw-w64, wine) could not be installed (reason above)"
bash scripts/deps.sh run headless test

out=$repo/build-windows
deps=$out/deps
toolchain=$repo/scripts/lib/mingw-w64.cmake
jobs=${GLOWFIELD_JOBS:-2}
mkdir -p "$deps"

# ---------------------------------------------------------------- GLFW and GLEW
# apt in a folder of its own: its lists, its cache, and sources that are the
# system's deb entries turned into deb-src ones.
apt_dir=$deps/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb[[:space:]]/deb-src /p' "$f"
done >"$apt_dir/sources.list.d/deb-src.list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
apt_private=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "APT::Sandbox::User=$(id -un)")
# An archive without sources only warns; the source download says whether
# the two packages were found.
apt-get -q "${apt_private[@]}" update >"$deps/apt-update.log" 2>&1 || true

built=$deps/prefix/built-from
wanted=$(apt-cache "${apt_private[@]}" showsrc glfw3 glew 2>/dev/null | sed -n 's/^Package: //p; s/^Version: //p' | tr '\n' ' ')
[ -n "$wanted" ] || cannot "no source package of glfw3 or glew in this system's archives (log: $deps/apt-update.log)"
if [ ! -f "$built" ] || [ "$(cat "$built")" != "$wanted" ]; then
  rm -rf "$deps/src" "$deps/build" "$deps/prefix"
  mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get -q "${apt_private[@]}" source glfw3 glew) >"$deps/apt-source.log" 2>&1 \
    || cannot "apt-get source glfw3 glew failed (log: $deps/apt-source.log)"
  glfw_src=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name 'glfw3-*')
  glew_src=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name 'glew-*')
  [ -d "$glfw_src" ] && [ -d "$glew_src" ] || cannot "the sources did not unpack (log: $deps/apt-source.log)"

  say "building GLFW and GLEW for Windows from $(basename "$glfw_src") and $(basename "$glew_src")"
  common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix"
          -DBUILD_SHARED_LIBS=OFF)
  {
    cmake -S "$glfw_src" -B "$deps/build/glfw" "${common[@]}" \
      -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF &&
    cmake --build "$deps/build/glfw" -j "$jobs" && cmake --install "$deps/build/glfw" &&
    cmake -S "$glew_src/build/cmake" -B "$deps/build/glew" "${common[@]}" -DBUILD_UTILS=OFF &&
    cmake --build "$deps/build/glew" -j "$jobs" && cmake --install "$deps/build/glew"
  } >"$deps/build.log" 2>&1 || { tail -n 30 "$deps/build.log" >&2; say "GLFW or GLEW did not build (log: $deps/build.log)"; exit 1; }
  echo "$wanted" >"$built"
fi

# ---------------------------------------------------------------- Glowfield.exe
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$deps/prefix" \
  -DGLEW_USE_STATIC_LIBS=ON -DGLOWFIELD_WERROR=ON
cmake --build "$out" -j "$jobs" --target Glowfield

# One file that runs on any Windows: it may import the system's DLLs only,
# none of the compiler's runtime, GLFW or GLEW.
imports=$(x86_64-w64-mingw32-objdump -p "$out/Glowfield.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
say "Glowfield.exe imports: $(echo $imports)"
foreign=$(echo "$imports" | grep -viE '^(kernel32|user32|gdi32|shell32|opengl32|msvcrt|ucrtbase|advapi32|api-ms-win-.*)\.dll$' || true)
[ -z "$foreign" ] || { say "Glowfield.exe needs DLLs that are not Windows' own: $(echo $foreign)"; exit 1; }

# ---------------------------------------------------------------- the scenarios
# The Linux build of the scenarios (the test command's, when it ran before).
cmake -S . -B build -DGLOWFIELD_TESTS=ON -DGLOWFIELD_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target test_e2e x_run

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
mkdir "$work/tmp" "$work/shader-cache" "$work/wine"
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp MESA_SHADER_CACHE_DIR=$work/shader-cache
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# A wine prefix of this run, without the Mono and Gecko installers that a
# new prefix offers; wine's own diagnostics off, so that the program's
# standard error is its own.
export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# The prefix is made once, on a private X server of its own (x_run) that
# goes when wine is done.
build/x_run -- sh -c 'wineboot --init >"$1" 2>&1 && wineserver --wait' sh "$work/wineboot.log" \
  || { cat "$work/wineboot.log" >&2; say "wine could not make its prefix"; exit 1; }

# The reader on Windows gives the bits it gives on Linux, for every OBJ file
# of the tree (fixtures, models, fuzz inputs), and for each of them again
# with CRLF line ends, which Windows' text reads turn back into the file.
digest_flags=(-std=c++17 -O2 -Wall -Wextra -Werror -ffp-contract=off -I.)
g++ "${digest_flags[@]}" objloader.cpp objloader_reference.cpp tools/obj_digest.cpp -o "$out/obj_digest"
x86_64-w64-mingw32-g++ "${digest_flags[@]}" -static objloader.cpp objloader_reference.cpp tools/obj_digest.cpp -o "$out/obj_digest.exe"
objs=()
for f in tests/obj/* models/*.obj fuzz/corpus/* fuzz/regressions/*; do
  [ -f "$f" ] && [ "$(basename "$f")" != README.md ] && objs+=("$f")
done
"$out/obj_digest" --stdio "${objs[@]}" </dev/null >"$work/linux.txt"
mkdir "$work/crlf"
for f in "${objs[@]}"; do
  mkdir -p "$work/crlf/$(dirname "$f")"
  perl -pe 's/\n/\r\n/' "$f" >"$work/crlf/$f"
done
for tree in "$repo" "$work/crlf"; do
  (cd "$tree" && wine "$out/obj_digest.exe" "${objs[@]}" </dev/null | tr -d '\r') >"$work/windows.txt"
  if ! diff "$work/linux.txt" "$work/windows.txt" >"$work/digest.diff"; then
    head -n 20 "$work/digest.diff" >&2
    say "the Windows reader reads the files of $tree otherwise than the Linux one does"
    exit 1
  fi
done
say "the reader: the same bits on Windows as on Linux for ${#objs[@]} OBJ files, with LF and with CRLF line ends"
# Those ran without a display; a wine server that outlives them would hand
# the scenarios' programs its desktop without one.
wineserver --wait

say "the start-up, picture and key scenarios against build-windows/Glowfield.exe under $(wine --version)"
unset DISPLAY WAYLAND_DISPLAY
GLOWFIELD_E2E_BUILD_DIR=$out GLOWFIELD_E2E_LAUNCHER=wine \
  build/tests/test_e2e --gtest_filter='E2eStartup.*:E2ePicture.*:E2eKeys.*' \
  || { say "the scenarios FAILED against Glowfield.exe"; exit 1; }
say "Glowfield.exe built and passed its scenarios under wine"

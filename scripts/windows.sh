#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Windows: cross-builds one static Glowfield.exe with mingw-w64 (the windows
# preset), proves it under wine, and packs it into the Windows zip.
#
#   bash scripts/windows.sh                 build, pack, and run every check below
#   bash scripts/windows.sh --package DIR   build and write DIR/Glowfield-<version>-windows-x64.zip,
#                                           nothing else; the zip's path is the one line on standard output
#
# The build. GLFW and GLEW for Windows are built from Debian's own source
# packages, fetched through a private apt configuration that adds deb-src
# lines for the archives this system already uses (its own sources stay as
# they are; scripts/lib/debian_source.sh), into build-windows/deps/prefix/,
# where the windows preset finds them; Dear ImGui's source package, fetched
# the same way, is unpacked in build-windows/deps/imgui/, which the preset
# compiles into the program. The preset builds build-windows/Glowfield.exe,
# one level below the root as on every platform. deps/ is kept between runs.
#
# The zip holds one folder, Glowfield-<version>-windows-x64/: bin/Glowfield.exe,
# and one level above bin/, where the program reads them, models/, phong.vert
# and phong.frag, and lab/ (the lights' markers' shader pair); README.txt
# (how to start it, and the keys, from the program's key table), LICENSE.txt
# (Glowfield's MIT licence) and licenses/ (GLFW's, GLEW's and Dear ImGui's,
# which travel with their code). <version> is project()'s in CMakeLists.txt. The bytes are the
# same from any clone in any folder: every entry is dated SOURCE_DATE_EPOCH
# (by default the last commit's time), the entries stand in byte order of
# their names with fixed modes and no extra fields, and the build maps its
# folders out and writes no link date (CMakeLists.txt, the windows preset).
#
# The checks: the exe imports Windows' own DLLs only, and is hardened
# (address randomisation, NX, stack canaries); the reader gives the Linux
# reader's bits on Windows (build-windows/obj_digest.exe under wine
# against build/obj_digest, every OBJ file of the tree, with LF and with CRLF
# line ends); the start-up, picture and key scenarios and the lab's panel,
# term views, markers and orbit (ctest's wine preset) against
# build-windows/Glowfield.exe; and the zip, unpacked under a folder whose
# name has a space and a non-ASCII letter, through the same scenarios against
# bin\Glowfield.exe started from bin\, as a double-click starts it. Each
# scenario runs on a private Xvfb with llvmpipe, all in a private wine prefix.
#
# Exit status: 0 built (and packed, and passed); 1 the build, the zip or a
# check failed; 2 wrong arguments; 3 the windows set could not be
# installed, or the sources not fetched (the reason in one line before it).
set -euo pipefail

say() { echo "windows: $*" >&2; }
cannot() { say "SKIPPED: $*"; exit 3; }

# DIR as the caller names it, from the caller's folder.
package=
case "$#:${1:-}" in
  0:) ;;
  2:--package) [ -n "$2" ] && mkdir -p -- "$2" && package=$(cd -- "$2" && pwd) \
                 || { say "--package: cannot write to '$2'"; exit 2; } ;;
  *) say "usage: windows.sh [--package DIR]"; exit 2 ;;
esac
cd "$(dirname "$0")/.."
repo=$PWD

bash scripts/deps.sh windows >&2 || cannot "the windows set (mingw-w64, wine, zip) could not be installed (reason above)"
# The run set for the key table's Linux build, in the zip's README.txt.
bash scripts/deps.sh run >&2 || cannot "the run set (cmake, GLFW, GLEW) could not be installed (reason above)"
[ -n "$package" ] || bash scripts/deps.sh headless test

out=$repo/build-windows
deps=$out/deps
toolchain=$repo/scripts/lib/mingw-w64.cmake
jobs=${GLOWFIELD_JOBS:-2}
mkdir -p "$deps"

version=$(sed -n 's/^project(Glowfield VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { say "CMakeLists.txt's project() names no version"; exit 1; }
name=Glowfield-$version-windows-x64
# The zip's one date: the caller's, else the last commit's, else (a tree
# without its history) CMakeLists.txt's, which git archive sets to the same.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
fi
export SOURCE_DATE_EPOCH

# ---------------------------------------------------------------- GLFW, GLEW and Dear ImGui
# GLFW and GLEW are built and installed into the prefix; Dear ImGui's
# sources stay in deps/imgui/, which the windows preset compiles into the
# program.
. scripts/lib/debian_source.sh
debian_source_apt "$deps/apt"

prefix=$deps/prefix
built=$prefix/built-from
licenses=$prefix/share/licenses
imgui=$deps/imgui
wanted=$(debian_source_versions glfw3 glew imgui)
[ -n "$wanted" ] || cannot "no source package of glfw3, glew or imgui in this system's archives (log: $deps/apt/update.log)"
if [ ! -f "$built" ] || [ "$(cat "$built")" != "$wanted" ] || [ ! -f "$licenses/GLEW.txt" ] \
   || [ ! -f "$licenses/DearImGui.txt" ] || [ ! -f "$imgui/imgui.cpp" ]; then
  rm -rf "$deps/src" "$deps/build" "$prefix" "$imgui"
  debian_source_fetch "$deps/src" glfw3 glew imgui \
    || cannot "apt-get source glfw3 glew imgui failed (log: $deps/src/apt-source.log)"
  glfw_src=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name 'glfw3-*')
  glew_src=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name 'glew-*')
  imgui_src=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name 'imgui-*')
  [ -d "$glfw_src" ] && [ -d "$glew_src" ] && [ -d "$imgui_src" ] \
    || cannot "the sources did not unpack (log: $deps/src/apt-source.log)"

  say "building GLFW and GLEW for Windows from $(basename "$glfw_src") and $(basename "$glew_src")"
  common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
          -DBUILD_SHARED_LIBS=OFF)
  {
    cmake -S "$glfw_src" -B "$deps/build/glfw" "${common[@]}" \
      -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF &&
    cmake --build "$deps/build/glfw" -j "$jobs" && cmake --install "$deps/build/glfw" &&
    cmake -S "$glew_src/build/cmake" -B "$deps/build/glew" "${common[@]}" -DBUILD_UTILS=OFF &&
    cmake --build "$deps/build/glew" -j "$jobs" && cmake --install "$deps/build/glew"
  } >"$deps/build.log" 2>&1 || { tail -n 30 "$deps/build.log" >&2; say "GLFW or GLEW did not build (log: $deps/build.log)"; exit 1; }
  mv "$imgui_src" "$imgui"
  # Their licenses ask binaries to carry them; the zip does.
  mkdir -p "$licenses"
  cp "$glfw_src/LICENSE.md" "$licenses/GLFW.txt"
  cp "$glew_src/LICENSE.txt" "$licenses/GLEW.txt"
  cp "$imgui/LICENSE.txt" "$licenses/DearImGui.txt"
  echo "$wanted" >"$built"
fi

# ---------------------------------------------------------------- Glowfield.exe
cmake --preset windows >&2
cmake --build --preset windows >&2

# One file that runs on any Windows: it may import the system's DLLs only,
# none of the compiler's runtime, GLFW, GLEW or Dear ImGui.
imports=$(x86_64-w64-mingw32-objdump -p "$out/Glowfield.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
say "Glowfield.exe imports: $(echo $imports)"
foreign=$(echo "$imports" | grep -viE '^(kernel32|user32|gdi32|shell32|opengl32|msvcrt|ucrtbase|advapi32|api-ms-win-.*)\.dll$' || true)
[ -z "$foreign" ] || { say "Glowfield.exe needs DLLs that are not Windows' own: $(echo $foreign)"; exit 1; }
# Hardened as far as mingw-w64 goes (CMakeLists.txt): address randomisation,
# also above 4 GiB, no execution from data pages, and stack canaries, whose
# checks call __stack_chk_fail.
dll_bits=$(x86_64-w64-mingw32-objdump -p "$out/Glowfield.exe" | sed -n '/^DllCharacteristics/,/^SizeOf/p')
for bit in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qw "$bit" <<<"$dll_bits" || { say "Glowfield.exe is not marked $bit"; exit 1; }
done
canaries=$(x86_64-w64-mingw32-objdump -d "$out/Glowfield.exe" | grep -c 'call.*<__stack_chk_fail>' || true)
[ "$canaries" -gt 0 ] || { say "Glowfield.exe has no stack canary (no call of __stack_chk_fail)"; exit 1; }
say "Glowfield.exe: DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT, $canaries stack canary checks"

# ---------------------------------------------------------------- the zip
# The keys, one "  Key   what it does" line each: the rows of the program's
# own key table, as the desktop program makes them, printed by key_table
# (a Linux build of it in build-windows/key-table/; the Windows program's
# keys are the desktop's).
keys_text() {
  local keys_build=$out/key-table
  { cmake -S "$repo" -B "$keys_build" -DCMAKE_BUILD_TYPE=Release && cmake --build "$keys_build" --target key_table; } \
    >"$out/key-table.log" 2>&1 || { tail -n 20 "$out/key-table.log" >&2; say "key_table did not build"; return 1; }
  "$keys_build/key_table" | awk -F'\t' '{ printf "  %-5s %s\n", $1, $2 }'
}

readme_txt() {
  local keys
  keys=$(keys_text) && [ -n "$keys" ] || { say "no key table for README.txt"; return 1; }
  {
    echo "Glowfield $version for 64-bit Windows"
    echo
    echo "An OpenGL 4.1 demo of per-light Phong shading: one white light and three"
    echo "spotlights on a small moving scene."
    echo
    echo "To start it, unpack the whole zip, open the folder bin and double-click"
    echo "Glowfield.exe. From a command prompt, start it from its own folder:"
    echo
    echo "  cd $name\\bin"
    echo "  Glowfield.exe"
    echo
    echo "It reads its models and shaders from the folder above the one it is"
    echo "started in, so keep bin, models, phong.vert and phong.frag together as they"
    echo "came. It needs a graphics driver with OpenGL 4.1 and no DLL but Windows' own."
    echo
    echo "Keys, while its window has the keyboard:"
    echo
    echo "$keys"
    echo
    echo "Glowfield is free software under the MIT licence, in LICENSE.txt; licenses"
    echo "holds the licences of GLFW, GLEW and Dear ImGui, which are built into the program."
  } | sed 's/$/\r/'
}

# pack DIR: writes DIR/$name.zip.
pack() {
  local stage top
  stage=$(mktemp -d)
  top=$stage/$name
  mkdir -p "$top/bin" "$top/models" "$top/lab" "$top/licenses"
  cp "$out/Glowfield.exe" "$top/bin/"
  cp models/*.obj "$top/models/"
  cp phong.vert phong.frag "$top/"
  cp lab/markers.vert lab/markers.frag "$top/lab/"
  cp "$licenses/GLFW.txt" "$licenses/GLEW.txt" "$licenses/DearImGui.txt" "$top/licenses/"
  sed 's/$/\r/' LICENSE >"$top/LICENSE.txt"
  readme_txt >"$top/README.txt" || { rm -rf "$stage"; return 1; }
  find "$top" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  chmod 755 "$top/bin/Glowfield.exe"
  find "$top" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  # zip writes local times: UTC's are the same everywhere.
  (cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$stage/$name.zip") \
    || { rm -rf "$stage"; say "zip failed"; return 1; }
  mv -f "$stage/$name.zip" "$1/$name.zip"
  rm -rf "$stage"
}

if [ -n "$package" ]; then
  pack "$package"
  say "wrote $package/$name.zip"
  echo "$package/$name.zip"
  exit 0
fi

# ---------------------------------------------------------------- the checks
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/wine" "$work/zip"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# A wine prefix of this run, without the Mono and Gecko installers that a
# new prefix offers; wine's own diagnostics off, so that the program's
# standard error is its own.
export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >"$work/wineboot.log" 2>&1 && wineserver --wait \
  || { cat "$work/wineboot.log" >&2; say "wine could not make its prefix"; exit 1; }

pack "$work/zip"
zip_file=$work/zip/$name.zip
say "packed $name.zip ($(stat -c %s "$zip_file") bytes)"

# The Linux build of the scenarios and the digest (the test command's, when
# it ran before).
cmake --preset default >/dev/null
cmake --build --preset default --target test_e2e obj_digest

# The reader on Windows gives the bits it gives on Linux, for every OBJ file
# of the tree (fixtures, models, fuzz inputs), and for each of them again
# with CRLF line ends, which Windows' text reads turn back into the file.
objs=()
for f in tests/obj/* models/*.obj fuzz/corpus/* fuzz/regressions/*; do
  [ -f "$f" ] && [ "$(basename "$f")" != README.md ] && objs+=("$f")
done
build/obj_digest --stdio "${objs[@]}" </dev/null >"$work/linux.txt"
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

# The scenarios run as every test does, through CTest and its fixture,
# which gives them their runtime, temporary and shader-cache folders.
scenarios() {
  GLOWFIELD_E2E_BUILD_DIR=$1 ctest --preset wine >"$work/scenarios.log" 2>&1 \
    || { cat "$work/scenarios.log" >&2; return 1; }
  tail -n 3 "$work/scenarios.log" >&2
}

say "the start-up, picture, key and lab scenarios against build-windows/Glowfield.exe under $(wine --version)"
scenarios "$out" || { say "the scenarios FAILED against Glowfield.exe"; exit 1; }

# The zip as a user has it: unpacked in a folder of their own, whose name
# holds a space and a letter beyond ASCII; what it holds and nothing else.
home="$work/Téléchargements de Zoë"
mkdir "$home"
(cd "$home" && unzip -q "$zip_file")
expected=$(printf '%s\n' "$name/" "$name/LICENSE.txt" "$name/README.txt" "$name/bin/" "$name/bin/Glowfield.exe" "$name/lab/" \
             "$name/lab/markers.frag" "$name/lab/markers.vert" "$name/licenses/" \
             "$name/licenses/DearImGui.txt" "$name/licenses/GLEW.txt" "$name/licenses/GLFW.txt" "$name/models/" "$name/phong.frag" "$name/phong.vert" \
             $(cd models && printf "$name/models/%s\n" *.obj) | LC_ALL=C sort)
listed=$(unzip -Z1 "$zip_file")
[ "$listed" = "$expected" ] || { diff <(echo "$expected") <(echo "$listed") >&2; say "the zip does not hold what it should"; exit 1; }
cmp -s "$home/$name/bin/Glowfield.exe" "$out/Glowfield.exe" || { say "the zip's Glowfield.exe is not the one built"; exit 1; }
say "the zip's bin\\Glowfield.exe, unpacked in \"$(basename "$home")\", started from bin\\ as a double-click does"
scenarios "$home/$name/bin" || { say "the scenarios FAILED against the zip's Glowfield.exe"; exit 1; }
say "Glowfield.exe built and passed its scenarios under wine, from build-windows/ and from $name.zip"

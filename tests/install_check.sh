#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed tree as cmake --install lays it out, under a prefix whose
# path has a space and a non-ASCII letter: the launcher bin/glowfield, the
# program in lib/glowfield/bin/ with its models and shaders one level above,
# the desktop entry, the icons, the manual page and the metainfo. Then the
# launcher, started from another folder, through a symbolic link elsewhere
# too, passes the start-up and picture scenarios: it starts the program
# where its ../models paths hold.
#   bash tests/install_check.sh BUILD_DIR TEST_E2E
set -euo pipefail
build=$1
e2e=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/installed here/glowfield-ü"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

failures=0
for f in bin/glowfield lib/glowfield/bin/Glowfield lib/glowfield/phong.vert lib/glowfield/phong.frag \
         lib/glowfield/models/cube.obj lib/glowfield/models/sphere.obj lib/glowfield/models/octahedron.obj \
         lib/glowfield/models/half_circle.obj lib/glowfield/models/cylinder.obj \
         share/applications/org.example.glowfield.desktop share/icons/hicolor/256x256/apps/glowfield.png \
         share/metainfo/org.example.glowfield.metainfo.xml share/man/man6/glowfield.6.gz \
         share/doc/glowfield/copyright share/doc/glowfield/changelog.gz share/doc/glowfield/CHANGELOG.md.gz; do
  [ -f "$prefix/$f" ] || { echo "FAIL: cmake --install laid out no $f"; failures=$((failures + 1)); }
done
[ -x "$prefix/bin/glowfield" ] || { echo "FAIL: bin/glowfield is not executable"; failures=$((failures + 1)); }

mkdir "$work/elsewhere" "$work/links"
ln -s "$prefix/bin/glowfield" "$work/links/glowfield"
filter='E2eStartup.PrintsContextWindowAndModelLinesAndEscExitsWithZero:E2ePicture.TableObjects*'
for launcher in "$prefix/bin/glowfield" "$work/links/glowfield"; do
  echo "== $launcher from $work/elsewhere"
  GLOWFIELD_E2E_BUILD_DIR=$work/elsewhere GLOWFIELD_E2E_PROGRAM=$launcher "$e2e" --gtest_filter="$filter" \
    || { echo "FAIL: the scenarios through $launcher"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]

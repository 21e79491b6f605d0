#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Web: installs the web set, builds Glowfield's page with Emscripten (the web
# preset: build-web/, Release) in both its forms, and serves the first on
# 127.0.0.1 only, printing the address to open:
#   build-web/Glowfield.html          the page, with its .js, .wasm and .data
#   build-web/single/glowfield.html   the same page as one file, which opens
#                                     from disk with no server
# Neither loads anything from the network.
#
#   bash scripts/web.sh [PORT]    serve on PORT (default 8080; 0: any free one)
#   bash scripts/web.sh --build   install and build only
set -euo pipefail
cd "$(dirname "$0")/.."

port=8080 serve=1
case "${1:-}" in
  "") ;;
  --build) serve= ;;
  *[!0-9]*) echo "usage: bash scripts/web.sh [PORT | --build]" >&2; exit 2 ;;
  *) port=$1 ;;
esac

bash scripts/deps.sh web

# Dear ImGui, compiled into the page: Debian's imgui source package, fetched
# as windows.sh fetches its libraries (scripts/lib/debian_source.sh), into
# build-web/deps/imgui/, which the web and web-debug presets compile; kept
# between runs while the archive's version stays. Exit status 3 when it
# cannot be had.
deps=$PWD/build-web/deps
. scripts/lib/debian_source.sh
debian_source_apt "$deps/apt"
wanted=$(debian_source_versions imgui)
[ -n "$wanted" ] || { echo "web: SKIPPED: no source package of imgui in this system's archives (log: $deps/apt/update.log)" >&2; exit 3; }
if [ "$(cat "$deps/imgui/fetched-from" 2>/dev/null)" != "$wanted" ]; then
  rm -rf "$deps/src" "$deps/imgui"
  debian_source_fetch "$deps/src" imgui \
    || { echo "web: SKIPPED: apt-get source imgui failed (log: $deps/src/apt-source.log)" >&2; exit 3; }
  mv "$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name 'imgui-*')" "$deps/imgui"
  echo "$wanted" >"$deps/imgui/fetched-from"
fi

cmake --preset web
cmake --build --preset web
echo "web: the served page is build-web/Glowfield.html (with Glowfield.js, .wasm and .data beside it)"
echo "web: the single file is build-web/single/glowfield.html (open it from disk, or mail it)"

[ -n "$serve" ] || exit 0
echo "web: serving build-web/ on 127.0.0.1:$port"
exec node web/serve.mjs build-web "$port"

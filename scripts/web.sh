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

cmake --preset web
cmake --build --preset web
echo "web: the served page is build-web/Glowfield.html (with Glowfield.js, .wasm and .data beside it)"
echo "web: the single file is build-web/single/glowfield.html (open it from disk, or mail it)"

[ -n "$serve" ] || exit 0
echo "web: serving build-web/ on 127.0.0.1:$port"
exec node web/serve.mjs build-web "$port"

#!/usr/bin/env bash
# Web: installs the web set, builds Glowfield's page with Emscripten in
# build-web/ (Release) and serves it on 127.0.0.1 only, printing the address
# to open. The page loads nothing from the network.
#
#   bash scripts/web.sh [PORT]    serve on PORT (default 8080; 0: any free one)
#   bash scripts/web.sh --build   install and build only
#
# GLOWFIELD_WEB_BUILD names another build folder and GLOWFIELD_WEB_TYPE
# another build type (the browser tests also build build-web-debug/, Debug,
# whose runtime checks its own assertions). GLOWFIELD_WERROR=ON makes
# warnings errors, as the browser tests build it.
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

# Emscripten's optimiser runs on Node.js and needs the acorn module, which
# Debian keeps in /usr/share/nodejs; a Node.js that does not look there (one
# from NodeSource, say) is shown the way. Its prebuilt library cache stays
# where the package put it: no EM_CACHE.
if ! node -e 'require("acorn")' >/dev/null 2>&1; then
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
fi

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
build=${GLOWFIELD_WEB_BUILD:-build-web}
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="${GLOWFIELD_WEB_TYPE:-Release}" \
  -DGLOWFIELD_WERROR="${GLOWFIELD_WERROR:-OFF}"
cmake --build "$build" -j "$jobs"

[ -n "$serve" ] || exit 0
echo "web: serving $build/ on 127.0.0.1:$port"
exec node web/serve.mjs "$build" "$port"

#!/usr/bin/env bash
# Browser tests: installs the web and webtest sets and puppeteer-core (the
# version in tests/web/package-lock.json, no browser download), builds the
# page (scripts/web.sh --build) and the test in build-webtest/, and runs it:
# Debian's Chromium, headless on SwiftShader, opens the page served on
# 127.0.0.1 and tests/e2e_web.cpp judges what it saw. The pictures stay in
# build-webtest/web-shots/ (page.png is the screenshot in docs/platforms.md).
#
# Exits 3, saying why in one line, when the sets or puppeteer-core cannot be
# installed; 1 when a test fails. The Debug page (build-web-debug/, with
# Emscripten's runtime assertions) goes through the same tests; its pictures
# stay in build-webtest/web-shots-debug/.
set -euo pipefail
cd "$(dirname "$0")/.."

skip() { echo "web_test: SKIPPED the browser tests: $*" >&2; exit 3; }

bash scripts/deps.sh run headless test web webtest \
  || skip "the packages of the web and webtest sets could not be installed (see above)"
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund) \
  || skip "npm could not install puppeteer-core from tests/web/package-lock.json (see above)"

GLOWFIELD_WERROR=ON bash scripts/web.sh --build
GLOWFIELD_WERROR=ON GLOWFIELD_WEB_BUILD=build-web-debug GLOWFIELD_WEB_TYPE=Debug bash scripts/web.sh --build

# Chromium and Node.js write their profiles and caches into a folder of
# their own, which goes when the command ends (the runtime and temporary
# folders come from the tests' own environment, as for every test).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/config" "$work/cache"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
cmake -S . -B build-webtest -DGLOWFIELD_TESTS=ON -DGLOWFIELD_WERROR=ON -DGLOWFIELD_WEB_DIR="$PWD/build-web" \
  -DGLOWFIELD_WEB_DEBUG_DIR="$PWD/build-web-debug"
cmake --build build-webtest -j "$jobs" --target test_e2e_web
ctest --test-dir build-webtest -L web --output-on-failure

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Browser tests: installs the web and webtest sets, the engines' sets
# (firefox, webkit) and puppeteer-core (the version in
# tests/web/package-lock.json, no browser download), builds the page in both
# forms (the web and web-debug presets) and the test in build-webtest/, and
# runs it: each engine opens the page served on 127.0.0.1 and the single file
# from file://, and tests/e2e_web.cpp judges what it saw. Chromium runs
# headless on SwiftShader; Firefox ESR and WebKitGTK's MiniBrowser run on a
# private Xvfb each. The pictures stay in build-webtest/web-shots/ENGINE/FORM/
# (chromium/served/page.png is the screenshot in docs/platforms.md); the
# Debug page's, tested in Chromium, in build-webtest/web-shots-debug/.
#
# Exits 3, saying why in one line, when the web or webtest sets or
# puppeteer-core cannot be installed; an engine whose set cannot be
# installed is left out, saying so in one line. 1 when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

skip() { echo "web_test: SKIPPED the browser tests: $*" >&2; exit 3; }

bash scripts/deps.sh run headless test web webtest \
  || skip "the packages of the web and webtest sets could not be installed (see above)"
bash scripts/deps.sh firefox \
  || echo "web_test: SKIPPED Firefox (Gecko): firefox-esr could not be installed (see above)" >&2
bash scripts/deps.sh webkit \
  || echo "web_test: SKIPPED WebKitGTK (WebKit): webkit2gtk-driver could not be installed (see above)" >&2
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund) \
  || skip "npm could not install puppeteer-core from tests/web/package-lock.json (see above)"

bash scripts/web.sh --build
cmake --preset web-debug
cmake --build --preset web-debug

# The browsers and Node.js write their profiles and caches into a short
# folder of their own under the system's temporary folder, which goes when
# the command ends (the runtime and temporary folders come from the tests'
# own environment, as for every test).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/config" "$work/cache"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache

cmake --preset webtest
cmake --build --preset webtest
# One engine per CTest test: the engines run side by side.
ctest --preset webtest

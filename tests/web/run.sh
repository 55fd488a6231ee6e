#!/usr/bin/env bash
# The browser tests: installs what they need (Chromium, Firefox, WebKitGTK's
# WebDriver, Xvfb, Node.js, puppeteer-core and selenium-webdriver from the lock
# file), builds the site and runs the tests against the runner built in BUILD
# (default build/): the whole suite in Chromium, the engine table
# (engine-cases.mjs) in Firefox and WebKit.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath "${1:-build}")
tools/install-dependencies.sh web-test
BRIXFALL_WERROR=ON tools/build-web.sh
cd tests/web
# npm ci starts from nothing; only when the lock file changed since the last one.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
# BRIXFALL_WEB_REPORT=FILE: a JUnit report of the run there too.
reporters=()
if [[ -n "${BRIXFALL_WEB_REPORT:-}" ]]; then
  reporters=(--test-reporter=tap --test-reporter-destination=stdout
             --test-reporter=junit --test-reporter-destination="$BRIXFALL_WEB_REPORT")
fi
# The files run side by side, at least three at a time: their games run on
# the page's clock, so they mostly wait (node's own default on a small
# machine would run them one after another).
cores=$(nproc)
concurrency=$((cores > 4 ? cores - 1 : 3))
BRIXFALL_HEADLESS="$build/brixfall-headless" BRIXFALL_GAME="$build/game" BRIXFALL_SITE="$root/build-web/site" \
  BRIXFALL_SERVER="$build/brixfall-server" \
  node --test --test-concurrency="$concurrency" "${reporters[@]}"

#!/usr/bin/env bash
# The browser tests: installs what they need (Chromium, Node.js, puppeteer-core
# from the lock file), builds the site and runs the tests against the runner
# built in BUILD (default build/).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
tools/install-dependencies.sh web-test
tools/build-web.sh
cd tests/web
# npm ci starts from nothing; only when the lock file changed since the last one.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
BRIXFALL_HEADLESS="$PWD/../../$build/brixfall-headless" BRIXFALL_GAME="$PWD/../../$build/game" \
  BRIXFALL_SITE="$PWD/../../build-web/site" node --test --test-reporter=spec

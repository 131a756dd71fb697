#!/usr/bin/env bash
# Builds the ThreadSanitizer build and runs the whole test suite in it. Not part of ./test.sh
# (it adds a third full build); run it before changing threads, locks or events.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Qt and the codec libraries are not instrumented: their own thread pools hand memory over
# through atomics the checker cannot see, so the allocations they make are left out of the check
# (ignore_noninstrumented_modules); our code's accesses are all checked. Set before the build,
# since the build runs a program of its own (the icon renderer, which uses Qt's image threads).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$PWD/scripts/tsan.supp"
scripts/build.sh tsan
export QT_QPA_PLATFORM=offscreen
export KD_FIXTURE_DIR="$PWD/build/fixtures"
mkdir -p "$KD_FIXTURE_DIR"
ctest --test-dir build/tsan --output-on-failure -j "$(nproc)" --timeout 600

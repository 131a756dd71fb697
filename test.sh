#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer builds, and runs every test in
# both (the release run under a comma-decimal locale, so number texts are checked against it).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/check-deps.sh
scripts/build.sh release
scripts/build.sh asan

export QT_QPA_PLATFORM=offscreen
export KD_FIXTURE_DIR="$PWD/build/fixtures"
mkdir -p "$KD_FIXTURE_DIR"
locale_env=()
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then locale_env=(LC_ALL=de_DE.UTF-8); fi

echo "== release tests =="
env "${locale_env[@]}" ctest --test-dir build/release --output-on-failure -j "$(nproc)" --timeout 300
echo "== sanitizer tests =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$(nproc)" --timeout 600

#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: the
# ordinary build with the style check and the package test, then the engine
# tests again under ASan+UBSan and under TSan.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
for preset in ci asan tsan; do
    echo "=== ${preset} ==="
    cmake --preset "$preset" >/dev/null
    if [[ $preset == ci ]]; then
        cmake --build --preset "$preset" -j "$jobs"
    else
        # The sanitizer builds run only the engine's tests: build only those.
        cmake --build --preset "$preset" -j "$jobs" --target engine_tests
    fi
    ctest --preset "$preset" -j "$jobs"
    if [[ $preset == ci ]]; then
        # Needs the ci build's compile_commands.json.
        echo "=== style ==="
        scripts/check-style.sh "build/$preset"
        echo "=== run command ==="
        scripts/check-run-command.sh
    fi
done

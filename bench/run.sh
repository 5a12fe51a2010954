#!/usr/bin/env bash
# Measures what this program adds on top of the work it cannot avoid: each
# figure is taken against its floor (ffmpeg run by xargs, a bare Qt window) in
# the same run, the two sides alternating, and medians are quoted because the
# machine is shared and noisy. One driver per figure, in bench/drivers/.
#
#   bench/run.sh                 full run, about 35 minutes on 2 busy cores
#   bench/run.sh --quick         smaller batches and fewer runs, to try the set-up
#   bench/run.sh [--quick] 2 4   only the figures named (0 to 11)
#
# Prints every figure with both sides and their ratio, then a summary table.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    libx11-dev procps python3
exec python3 -B bench/drivers/run.py "$@"

#!/usr/bin/env bash
# Runs the ci suite N times (default 5) on a machine kept busy, to show that no
# test depends on how fast the machine is: a test that fails here fails now and
# then on a developer's or CI's machine too. Prints each failing test with its
# output, and "K of N runs green"; exits non-zero unless every run was green.
# Not part of .ci/run: it is for whoever changes a test or a wait.
#
# Usage: scripts/test-under-load.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [N], N a number of runs" >&2; exit 2; }

source scripts/packages.sh
# stress-ng is this script's own: the suite does not need it.
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" stress-ng
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)"

logs=build/ci/test-under-load
rm -rf "$logs"
mkdir -p "$logs"

# Four busy workers whatever the machine: on two processors that is a load of
# four before the suite's own. In a process group of its own, so that stopping
# it reaches every worker, whatever ends this script.
setsid stress-ng --cpu 4 --quiet >"$logs/stress-ng.log" 2>&1 &
stress_pid=$!
stop_stress() {
    kill -TERM -- -"$stress_pid" 2>/dev/null || kill -TERM "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
}
trap stop_stress EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The failing tests of one run, each with the output ctest kept of it.
print_failures() {
    python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as tree

for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") in ("run", "disabled", "notrun"):
        continue
    output = case.findtext("system-out") or ""
    print(f"--- {case.get('name')} ({case.get('status')}, {case.get('time')} s) ---")
    print(output.rstrip())
PYTHON
}

green=0
for run in $(seq "$runs"); do
    echo "=== run $run of $runs (load: $(cut -d' ' -f1-3 /proc/loadavg)) ==="
    started=$SECONDS
    if ctest --preset ci -j 2 --output-junit "$PWD/$logs/run-$run.xml" >"$logs/run-$run.log" 2>&1; then
        green=$((green + 1))
        echo "green in $((SECONDS - started)) s"
    else
        echo "RED in $((SECONDS - started)) s:"
        if [[ -s $logs/run-$run.xml ]]; then
            print_failures "$logs/run-$run.xml"
        else
            cat "$logs/run-$run.log"
        fi
    fi
done
echo "$green of $runs runs green (each run's log: $logs)"
((green == runs))

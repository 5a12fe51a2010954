#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format and the C++ sources under
# src/ against .clang-tidy, using the compile commands of a configured build
# (build/ci by default). Prints each offending file with the check it failed
# and exits non-zero if there is any.
#
# Usage: scripts/check-style.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build_dir=${1:-build/ci}
tidy_jobs=${JOBS:-2}

if [[ ! -f $build_dir/compile_commands.json ]]; then
    echo "check-style: $build_dir/compile_commands.json is missing; configure that build first" >&2
    exit 2
fi

mapfile -t cxx_files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
mapfile -t tidy_files < <(git ls-files -- 'src/*.cpp')

failed=()

echo "--- clang-format (${#cxx_files[@]} files)"
for file in "${cxx_files[@]}"; do
    if ! clang-format --dry-run -Werror "$file" 2>/dev/null; then
        # Show the lines that differ, so the fix is clear without a re-run.
        echo "clang-format: $file is not formatted; run: clang-format -i $file"
        diff -u "$file" <(clang-format "$file") | sed -n '3,40p'
        failed+=("clang-format  $file")
    fi
done

echo "--- layers of the engine"
if ! scripts/check-layers.sh >/dev/null; then
    scripts/check-layers.sh | grep -v '^down'
    failed+=("layers  src/convert (scripts/check-layers.sh)")
fi

echo "--- clang-tidy (${#tidy_files[@]} files, $build_dir)"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Headers under src/ are checked through the sources that include them.
header_filter="^${repo}/src/"
run_tidy() {
    local file=$1 log=$2
    clang-tidy --quiet -p "$build_dir" --header-filter="$header_filter" "$file" >"$log" 2>&1
    echo $? >"$log.status"
}
index=0
for file in "${tidy_files[@]}"; do
    while (($(jobs -rp | wc -l) >= tidy_jobs)); do
        wait -n
    done
    run_tidy "$file" "$logs/$index" &
    index=$((index + 1))
done
wait

declare -A reported=()
index=0
for file in "${tidy_files[@]}"; do
    log=$logs/$index
    index=$((index + 1))
    if [[ $(cat "$log.status") -eq 0 ]]; then
        continue
    fi
    # One line per finding: where it is and which check raised it.
    findings=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' "$log" | sed "s|^$repo/||")
    if [[ -z $findings ]]; then
        echo "clang-tidy: $file could not be checked:"
        sed 's/^/    /' "$log"
        failed+=("clang-tidy    $file (did not run)")
        continue
    fi
    while IFS= read -r finding; do
        [[ -n ${reported[$finding]:-} ]] && continue
        reported[$finding]=1
        check=$(grep -oE '\[[a-z0-9.,-]+\]$' <<<"$finding" | tr -d '[]')
        check=${check%,-warnings-as-errors}
        where=${finding%%: *}
        message=${finding#*: *: }
        message=${message% \[*\]}
        echo "clang-tidy: [${check:-error}] $where: $message"
        grep -F -A3 -- "$finding" "$log" | sed -n '1!p' | sed 's/^/    /' | head -3
        failed+=("clang-tidy    ${where%%:*} [${check:-error}]")
    done <<<"$findings"
done

if ((${#failed[@]} > 0)); then
    echo "--- style check failed:"
    printf '%s\n' "${failed[@]}" | sort -u | sed 's/^/    /'
    exit 1
fi
echo "--- style check passed"

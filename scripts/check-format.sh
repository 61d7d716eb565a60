#!/usr/bin/env bash
# Checks the lines this branch changed against .clang-format: the lines added
# or changed since the merge base with main (committed or not), in every
# tracked C++ file. Lines the branch did not touch are not read, so the
# check holds on a tree that has not been formatted as a whole.
#   scripts/check-format.sh [source-root] [base-branch]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
branch="${2:-main}"
cd "$root"

if ! command -v clang-format >/dev/null; then
    echo "format check: clang-format is missing (scripts/setup.sh installs it)"
    exit 1
fi
if ! git rev-parse --git-dir >/dev/null 2>&1; then
    echo "format check: $root is no git checkout; nothing to compare"
    exit 0
fi
base=""
for candidate in "$branch" "origin/$branch"; do
    if base="$(git merge-base HEAD "$candidate" 2>/dev/null)"; then
        break
    fi
    base=""
done
if [[ -z "$base" ]]; then
    echo "format check: no $branch branch to compare with; nothing checked"
    exit 0
fi

# "file first:last" for each run of added lines.
mapfile -t runs < <(git diff -U0 --no-color --no-ext-diff --diff-filter=AMR "$base" -- '*.h' '*.cpp' '*.inc' |
    awk '
        /^\+\+\+ / { file = substr($0, 7); next }
        /^@@ / {
            split($3, added, ","); first = substr(added[1], 2)
            count = (2 in added) ? added[2] : 1
            if (count > 0) print file " " first ":" first + count - 1
        }')

declare -A lines=()
for run in "${runs[@]}"; do
    lines["${run% *}"]+=" --lines=${run#* }"
done

failures=0
for file in "${!lines[@]}"; do
    [[ -f "$file" ]] || continue
    # shellcheck disable=SC2086
    if ! output="$(clang-format --dry-run --Werror --style=file ${lines[$file]} "$file" 2>&1)"; then
        echo "$output" | grep -E '^[^ ].*: error:' || echo "$output"
        failures=$((failures + 1))
    fi
done
if (( failures )); then
    echo "format check: $failures file(s) have changed lines clang-format would move (clang-format -i --lines=... fixes them)"
    exit 1
fi
echo "format check: the changed lines of ${#lines[@]} file(s) are formatted"

#!/usr/bin/env bash
# Shows that scripts/check-later.sh catches a marker for a built system and
# lets one for a system still to come through, in a small tree of its own.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check="$root/scripts/check-later.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# expect <case> <pass|fail> <marker line> <text the output must hold>
# The table of unbuilt systems for these cases holds "boss position" alone.
expect() {
    local name="$1" want="$2" line="$3" text="$4" output status=0
    rm -rf "$work/src"
    mkdir -p "$work/src/client" "$work/src/build"
    printf '%s\n' "$line" > "$work/src/client/Some.cpp"
    # What a build folder holds is not the tree's.
    printf '// LATER(lighting): a built file\n' > "$work/src/build/Made.cpp"
    output="$(LATER_UNBUILT='boss position' bash "$check" "$work/src" 2>&1)" || status=$?
    if [[ "$want" == pass && $status -ne 0 ]] || [[ "$want" == fail && $status -eq 0 ]]; then
        echo "FAIL $name: expected the check to $want, it ended with $status:"
        echo "$output"
        failures=$((failures + 1))
    elif ! grep -qF -- "$text" <<<"$output"; then
        echo "FAIL $name: the output does not hold \"$text\":"
        echo "$output"
        failures=$((failures + 1))
    fi
}

expect "unbuilt system" pass '    // LATER(boss position): the boss stands here.' '1  boss position'
expect "built system" fail '    // LATER(lighting): the light goes here.' 'client/Some.cpp:1:LATER(lighting)'
expect "two on a line" fail '// LATER(boss position), LATER(ui): menus.' 'client/Some.cpp:1:LATER(ui)'
# The tree's own table is empty: any marker fails.
rm -rf "$work/src" && mkdir -p "$work/src/client"
printf '// LATER(boss position): here.\n' > "$work/src/client/Some.cpp"
if bash "$check" "$work/src" >/dev/null 2>&1; then
    echo "FAIL empty table: a marker passed the tree's own table"
    failures=$((failures + 1))
fi
exit $((failures > 0))

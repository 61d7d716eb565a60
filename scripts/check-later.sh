#!/usr/bin/env bash
# Lists every LATER(<system>) marker of the tree by the system it waits for,
# and fails on a marker whose system is not in the table below of systems
# not built yet: when a system lands, its name leaves the table and every
# marker still naming it shows up here until it is filled.
#   scripts/check-later.sh [source-root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Systems not built yet, one a line, grouped by the work that builds them.
# Every system is built: the table is empty, and any marker fails. The
# self-test hands in a table of its own through LATER_UNBUILT.
unbuilt="${LATER_UNBUILT-
}"

is_unbuilt() {
    local name="$1"
    while IFS= read -r entry; do
        [ -n "$entry" ] && [ "$entry" = "$name" ] && return 0
    done <<< "$unbuilt"
    return 1
}

markers=$(grep -rnoE --exclude-dir=build --exclude-dir=.git --exclude=check-later.sh --exclude=check-later-test.sh \
          'LATER\([a-z][a-z0-9 -]*\)' . | sed -E 's/^\.\///' || true)

status=0
declare -A counts=()
while IFS= read -r line; do
    [ -z "$line" ] && continue
    name=$(printf '%s\n' "$line" | sed -E 's/.*LATER\(([^)]*)\)$/\1/')
    counts["$name"]=$(( ${counts["$name"]:-0} + 1 ))
    if ! is_unbuilt "$name"; then
        echo "check-later: ${line%%LATER(*}LATER($name) waits for a system that is not in the table of unbuilt systems" >&2
        status=1
    fi
done <<< "$markers"

for name in "${!counts[@]}"; do
    printf '%5d  %s\n' "${counts[$name]}" "$name"
done | sort -k1,1nr -k2
exit $status

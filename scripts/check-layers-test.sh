#!/usr/bin/env bash
# Shows that scripts/check-layers.sh catches what it is there to catch: each
# case copies the engine's sources, breaks one rule in the copy and expects
# the check to fail naming it; the untouched copy must pass.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check="$root/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fresh_copy() {
    rm -rf "$work/src"
    mkdir -p "$work/src"
    for folder in foundation platform rules world game entities items skills ai quests covenants net client render \
                  ui audio tools content; do
        [[ -d "$root/$folder" ]] && cp -r "$root/$folder" "$work/src/"
    done
    return 0
}

# expect <case name> <pass|fail> <text the output must hold>
expect() {
    local name="$1" want="$2" text="$3" output status=0
    output="$("$check" "$work/src" 2>&1)" || status=$?
    if [[ "$want" == pass && $status -ne 0 ]] || [[ "$want" == fail && $status -eq 0 ]]; then
        echo "FAIL $name: expected the check to $want, it ended with $status:"
        echo "$output"
        failures=$((failures + 1))
    elif ! grep -qF -- "$text" <<<"$output"; then
        echo "FAIL $name: the output lacks \"$text\":"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

fresh_copy
expect "today's sources pass" pass "every include runs down a layer"

fresh_copy
printf '#include "game/Game.h"\n' >> "$work/src/foundation/String.cpp"
expect "foundation may not include the server" fail "foundation/String.cpp:"

fresh_copy
printf '#include "entities/Entity.h"\n' >> "$work/src/world/PathFinder.cpp"
expect "world structure may not include an entity" fail \
    "includes entities/Entity.h: world structure (layer 4) may not include server (layer 5)"

fresh_copy
printf '#include "items/Item.h"\n' >> "$work/src/render/GraphicsSystem.cpp"
expect "the client may not reach into the server" fail "client (layer 6) may not include server (layer 5)"

fresh_copy
printf '#include "platform/linux/LinuxFileSystem.h"\n' >> "$work/src/game/Game.cpp"
expect "only the program names the platform's classes" fail "may not include program (layer 7)"

fresh_copy
printf '#include "rules/GameRules.h"\n' >> "$work/src/world/PathFinder.cpp"
expect "an include down a layer passes" pass "every include runs down a layer"

fresh_copy
sed -i '/#include "platform\/TimerSystem.h"/d' "$work/src/foundation/Profiler.cpp"
expect "an accepted edge that is gone must leave the list" fail \
    "accepted edge foundation/Profiler.cpp -> platform/TimerSystem.h no longer exists"

fresh_copy
mkdir -p "$work/src/rules/extra"
printf 'int x;\n' > "$work/src/rules/extra/Thing.cpp"
mkdir -p "$work/src/tools"
printf 'int y;\n' > "$work/src/tools/Tool.cpp"
expect "subfolders take their folder's layer" pass "every include runs down a layer"

if (( failures )); then
    echo "$failures case(s) failed"
    exit 1
fi

#!/usr/bin/env bash
# A class whose members are defined in several .cpp files says in its header
# where the parts live: every such file but the one named after the header is
# named there. Fails on a file the header does not name.
#   scripts/check-part-maps.sh [source-root]
# Reads the engine folders of scripts/layers.txt.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Maps still short of a file, in a header another change is rewriting:
# "header file". One that the header names by now is an error, so the list
# only ever shrinks.
known_gaps='
game/Game.h game/GameModelLink.cpp
game/Game.h game/GameWorldLink.cpp
'

mapfile -t folders < <(grep -vE '^[[:space:]]*(#|$)' scripts/layers.txt | awk '$1 ~ /\/$/ && $2 != "-" { print $1 }')
headers=() sources=()
for folder in "${folders[@]}"; do
    for file in "$folder"*.h; do [[ -f "$file" ]] && headers+=("$file"); done
    for file in "$folder"*.cpp; do [[ -f "$file" ]] && sources+=("$file"); done
done

{
    sed -E '/^[[:space:]]*$/d; s/^/K /' <<<"$known_gaps"
    # The classes each header defines, and the .cpp names it mentions.
    if (( ${#headers[@]} )); then
        grep -HE '^(class|struct)[[:space:]]+[A-Z][A-Za-z0-9_]*([[:space:]]+final)?[[:space:]]*(:[^;]*)?(\{)?[[:space:]]*$' \
            "${headers[@]}" | sed 's/^/H /' || true
        grep -HoE '[A-Za-z0-9_]+\.cpp' "${headers[@]}" | sed 's/^/N /' || true
    fi
    # Member definitions: a line at the start of its line naming Class::member(.
    if (( ${#sources[@]} )); then
        grep -HE '^[A-Za-z_~][^=;(]*[A-Za-z0-9_>]::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(|^[A-Za-z_][^=;(]*::operator' \
            "${sources[@]}" | grep -vE ';[[:space:]]*$' | sed 's/^/D /' || true
    fi
} | awk '
    function base(path) { sub(/^.*\//, "", path); return path }
    function fail(text) { print text; ++failures }
    $1 == "K" { gap[$2 " " $3] = 0; gap_order[++gaps] = $2 " " $3; next }
    $1 == "H" {
        line = substr($0, 3); header = line; sub(/:.*$/, "", header)
        name = line; sub(/^[^:]*:(class|struct)[[:space:]]+/, "", name); sub(/[^A-Za-z0-9_].*$/, "", name)
        if (!(name in home)) home[name] = header
        next
    }
    $1 == "N" { split(substr($0, 3), part, ":"); named[part[1] " " part[2]] = 1; next }
    $1 == "D" {
        line = substr($0, 3); file = line; sub(/:.*$/, "", file)
        text = substr(line, length(file) + 2)
        if (match(text, /[A-Za-z0-9_]+::(~?[A-Za-z_][A-Za-z0-9_]*|operator)/)) {
            owner = substr(text, RSTART, RLENGTH); sub(/::.*$/, "", owner)
            if (!((owner " " file) in seen)) { seen[owner " " file] = 1; files[owner] = files[owner] " " file }
        }
        next
    }
    END {
        for (name in home) {
            header = home[name]
            n = split(files[name], list, " ")
            if (n < 2) continue
            own = base(header); sub(/\.h$/, ".cpp", own)
            for (i = 1; i <= n; ++i) {
                piece = base(list[i])
                if (piece == own || ((header " " piece) in named)) continue
                key = header " " list[i]
                if (key in gap) { gap[key] = 1; continue }
                fail(header " does not name " list[i] ", where members of " name " live: add it to the header'"'"'s map")
            }
        }
        for (i = 1; i <= gaps; ++i)
            if (!gap[gap_order[i]]) {
                split(gap_order[i], pair, " ")
                fail("known gap " pair[1] " -> " pair[2] " is gone: remove it from scripts/check-part-maps.sh")
            }
        if (failures) { print "part maps: " failures " problem(s)"; exit 1 }
        print "part maps: every header names the files its class lives in"
    }'

#!/usr/bin/env bash
# Reads every #include "..." line of the engine's sources and fails on an
# include that runs up a layer (docs/ARCHITECTURE.md draws the layers).
#   scripts/check-layers.sh [source-root]
# A file's layer is that of the longest entry of the table below that starts
# its path; a source file no entry covers is an error, so a new folder gets
# its place here before it gets code. The few accepted up-edges are listed by
# name with their reason; one that no longer exists is an error too, so the
# list only ever shrinks.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Layers, lowest first:
#   1 foundation   2 platform bases   3 rules, definitions, shared bases
#   4 world structure   5 server   6 client   7 program
# The client (6) stands above the server (5) but may not include it: it
# reads only what both sides share (layers 1 to 4).
layer_table='
foundation/                       1
platform/                         2
net/NetworkSystem.                2
net/FragmentBuffer.               2
net/MessageFields.                2
net/NetworkMessageType.h          2
render/GraphicsSystem.            6
rules/                            3
render/model/                     3
game/GameLinks.                   3
ai/Activity.h                     3
ai/Crime.h                        3
ai/Personality.                   3
quests/QuestDefinition.           3
quests/QuestBase                  3
quests/QuestTexts.                3
skills/SkillDefinition.           3
skills/SkillTree.                 3
skills/StatusEffectDefinition.    3
skills/StatusEffectDescription.   3
items/ItemBase.                   3
items/ItemDescription.            3
items/Money.                      3
items/InventoryBase.              3
items/InventoryOwner.h            3
covenants/CovenantBase.h          3
covenants/CovenantBase.cpp        3
entities/EntityBase.               3
world/                            4
world/spawn/                      5
game/                             5
entities/                         5
items/                            5
skills/                           5
ai/                               5
quests/                           5
covenants/                        5
net/                              5
client/                           6
render/                           6
ui/                               6
audio/                            6
sound/                            6
tools/                            7
content/                          7
platform/StartUp.                 7
platform/linux/                   7
'

# Accepted up-edges: "including-file included-file reason". Each is a call
# through the higher system's singleton interface that the lower one cannot
# do without.
accepted='
foundation/ResourceManager.cpp render/GraphicsSystem.h the loader hands the GL context to its thread and back
foundation/ResourceManager.cpp platform/PlatformSystem.h the loader thread is started, paused and recognised by the platform; critical files end the program through its critical error
foundation/Database.cpp platform/PlatformSystem.h a missing or broken definition file ends the program through the platform critical error
foundation/DatabaseEntry.cpp platform/PlatformSystem.h a definition naming a missing base ends the program through the platform critical error
foundation/FileSystem.cpp platform/PlatformSystem.h file access asks the platform whether it runs on the loader thread
foundation/LocSystem.cpp platform/PlatformSystem.h translations reload only off the loader thread, which the platform recognises
foundation/Profiler.cpp platform/TimerSystem.h the profiler reads the platform clock
foundation/VirtualKeySystem.cpp platform/InputSystem.h key bindings name keys and buttons through the input system
'

folders=(foundation platform rules world game entities items skills ai quests covenants net client render ui
         audio sound tools content)
existing=()
for folder in "${folders[@]}"; do
    [[ -d "$folder" ]] && existing+=("$folder")
done

# One pass: the table, the accepted edges, then every source file's path
# (to catch files no entry covers) and every include line.
report="$(
    {
        sed -E '/^[[:space:]]*$/d; s/^/T /' <<<"$layer_table"
        sed -E '/^[[:space:]]*$/d; s/^/A /' <<<"$accepted"
        find "${existing[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort | sed 's/^/F /'
        grep -rnE --include='*.h' --include='*.cpp' --include='*.inc' \
            '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${existing[@]}" | sed 's/^/I /' || true
    } | awk '
        function layer_of(path,    i, best, found) {
            best = 0; found = 0
            for (i = 1; i <= count; ++i)
                if (index(path, prefix[i]) == 1 && length(prefix[i]) > best) {
                    best = length(prefix[i]); found = level[i]
                }
            return found
        }
        BEGIN {
            split("foundation|platform bases|rules and definitions|world structure|server|client|program", names, "|")
        }
        $1 == "T" { prefix[++count] = $2; level[count] = $3; next }
        $1 == "A" { accepted[$2 " " $3] = 0; order[++accepted_count] = $2 " " $3; next }
        $1 == "F" {
            if (!layer_of($2)) {
                print "no layer for " $2 ": give its folder a place in scripts/check-layers.sh"; ++failures
            }
            next
        }
        $1 == "I" {
            line = substr($0, 3)
            split(line, part, ":")
            file = part[1]; number = part[2]
            target = line
            sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
            # A name without a folder is the including file'"'"'s neighbour.
            if (index(target, "/") == 0) {
                folder = file; sub(/\/[^\/]*$/, "", folder); target = folder "/" target
            }
            from = layer_of(file); to = layer_of(target)
            if (!from || !to)
                next
            if (!(to > from || (from == 6 && to == 5)))
                next
            key = file " " target
            if (key in accepted) { accepted[key] = 1; next }
            printf "%s:%s includes %s: %s (layer %d) may not include %s (layer %d)\n",
                file, number, target, names[from], from, names[to], to
            ++failures
        }
        END {
            for (i = 1; i <= accepted_count; ++i)
                if (!accepted[order[i]]) {
                    split(order[i], edge, " ")
                    print "accepted edge " edge[1] " -> " edge[2] " no longer exists: remove it from scripts/check-layers.sh"
                    ++failures
                }
            if (failures)
                print "FAILED " failures
        }'
)"

if [[ -n "$report" ]]; then
    sed -E 's/^FAILED ([0-9]+)$/layer check: \1 problem(s)/' <<<"$report"
    exit 1
fi
echo "layer check: every include runs down a layer or stays inside one"

#!/usr/bin/env bash
# Reads every #include of the engine's sources, both "..." and <...>, and
# fails on one that runs up a layer (docs/ARCHITECTURE.md draws the layers).
#   scripts/check-layers.sh [source-root]
# The layers come from scripts/layers.txt under the root. The check fails
# closed: a source file or folder without a layer is an error, and so is an
# include that names a project file without one. It also refuses
#   - a GL, SDL or OpenAL header below the client layer;
#   - a dynamic_cast to an entity class (code asks kind() or X::cast);
#   - game/Game.h included from outside game/ and net/, but by the files
#     scripts/layers.txt still allows by name.
# and a folder the diagram of docs/ARCHITECTURE.md draws but the table lacks.
# The accepted exceptions are listed by name with their reason; one that no
# longer exists is an error too, so the lists only ever shrink.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
layers_file="scripts/layers.txt"
[[ -f "$layers_file" ]] || { echo "layer check: $root/$layers_file is missing"; exit 1; }

# Accepted up-edges: "including-file included-file reason". Each is a call
# through the higher system's singleton interface that the lower one cannot
# do without, or a system header a lower layer cannot do without.
accepted='
foundation/ResourceManager.cpp render/GraphicsSystem.h the loader hands the GL context to its thread and back
foundation/ResourceManager.cpp platform/PlatformSystem.h the loader thread is started, paused and recognised by the platform; critical files end the program through its critical error
foundation/Database.cpp platform/PlatformSystem.h a missing or broken definition file ends the program through the platform critical error
foundation/DatabaseEntry.cpp platform/PlatformSystem.h a definition naming a missing base ends the program through the platform critical error
foundation/FileSystem.cpp platform/PlatformSystem.h file access asks the platform whether it runs on the loader thread
foundation/LocSystem.cpp platform/PlatformSystem.h translations reload only off the loader thread, which the platform recognises
foundation/Profiler.cpp platform/TimerSystem.h the profiler reads the platform clock
foundation/VirtualKeySystem.cpp platform/InputSystem.h key bindings name keys and buttons through the input system
platform/WebLinks.cpp <SDL.h> a link is opened by handing it to SDL_OpenURL
'

# Accepted dynamic_casts to an entity class: "file class". Otherwise an
# entity's kind is asked through X::cast.
#   ai/BehaviorUseObject.cpp Trigger: a trigger has no replicated kind of its own.
accepted_casts='
ai/BehaviorUseObject.cpp Trigger
'

# Engine sources: every source file under the root but in the folders marked
# "-", hidden folders and build trees (any folder holding a CMakeCache.txt).
# The "game-header" lines of the table are the files outside game/ and net/
# still allowed to include game/Game.h.
table="$(grep -vE '^[[:space:]]*(#|$|game-header[[:space:]])' "$layers_file" || true)"
game_header_allowed="$(awk '$1 == "game-header" { print $2 }' "$layers_file")"
prune=(-name '.*' -prune)
while read -r path level _; do
    [[ "$level" == "-" ]] && prune+=(-o -path "./${path%/}" -prune)
done <<<"$table"
while read -r cache; do
    [[ -n "$cache" ]] && prune+=(-o -path "${cache%/CMakeCache.txt}" -prune)
done <<<"$(find . -mindepth 1 \( "${prune[@]}" \) -o -name CMakeCache.txt -print)"
listing="$(find . -mindepth 1 \( "${prune[@]}" \) -o -type d -printf 'D %P/\n' -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.inc' \) \
    -printf 'F %P\n' | sort)"
mapfile -t sources < <(sed -n 's/^F //p' <<<"$listing")

# One pass: the table, the accepted lists, every folder and source file, and
# the lines of the sources that matter: includes, class heads (to know the
# entity classes) and casts.
report="$(
    {
        sed 's/^/T /' <<<"$table"
        sed -E '/^[[:space:]]*$/d; s/^/A /' <<<"$accepted"
        sed -E '/^[[:space:]]*$/d; s/^/K /' <<<"$accepted_casts"
        sed -E '/^[[:space:]]*$/d; s/^/G /' <<<"$game_header_allowed"
        echo "$listing"
        if (( ${#sources[@]} )); then
            grep -HnE '^[[:space:]]*(#[[:space:]]*include[[:space:]]*[<"]|(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(final[[:space:]]*)?:)|dynamic_cast[[:space:]]*<' \
                "${sources[@]}" | sed 's/^/L /' || true
        fi
    } | awk -v layers_file="$layers_file" '
        function layer_of(path,    i, best, found) {
            best = 0; found = ""
            for (i = 1; i <= count; ++i)
                if (index(path, prefix[i]) == 1 && length(prefix[i]) > best) {
                    best = length(prefix[i]); found = level[i]
                }
            return found
        }
        # "a/b/../c/./d.h" -> "a/c/d.h"; a path that climbs out of the root
        # keeps its ".." and so has no layer.
        function normal(path,    n, i, part, out, depth) {
            n = split(path, part, "/"); depth = 0
            for (i = 1; i <= n; ++i) {
                if (part[i] == "" || part[i] == ".") continue
                if (part[i] == ".." && depth > 0 && out[depth] != "..") { --depth; continue }
                out[++depth] = part[i]
            }
            path = ""
            for (i = 1; i <= depth; ++i) path = path (i > 1 ? "/" : "") out[i]
            return path
        }
        function folder_of(path) { sub(/\/[^\/]*$/, "", path); return path }
        function fail(text) { print text; ++failures }
        # GL, GLX, EGL, SDL and OpenAL headers: the window, the context and
        # the sound device belong to the client and the program.
        function device_header(name) {
            return name ~ /^(GL|GLES[0-9]*|EGL|KHR|AL|SDL2?)\// || name ~ /^SDL[_.]/ || name ~ /^(al|alc|efx)\.h$/
        }
        BEGIN {
            split("foundation|platform bases|rules and definitions|world structure|server|client|program", names, "|")
        }
        $1 == "T" {
            prefix[++count] = $2; level[count] = $3
            if ($2 ~ /\/$/ && $3 != "-") listed[$2] = 1
            next
        }
        $1 == "A" { accepted[$2 " " $3] = 0; order[++accepted_count] = $2 " " $3; next }
        $1 == "K" { cast_ok[$2 " " $3] = 0; cast_order[++cast_count] = $2 " " $3; next }
        $1 == "G" { game_header_ok[$2] = 0; game_header_order[++game_header_count] = $2; next }
        $1 == "D" { present[$2] = 1; next }
        $1 == "L" {
            text = substr($0, 3); sub(/^[^:]*:[0-9]+:/, "", text)
            if (text ~ /dynamic_cast[[:space:]]*</) casts[++cast_lines] = substr($0, 3)
            if (text ~ /^[[:space:]]*#/) $1 = "I"
            else if (text ~ /^[[:space:]]*(class|struct)[[:space:]]/) $1 = "C"
            else next
            $0 = $0
        }
        $1 == "F" {
            exists[$2] = 1
            folder = folder_of($2) "/"
            if ($2 !~ /\//)
                fail("no layer for " $2 ": engine sources live in a folder of " layers_file)
            else if (!(folder in listed) && !(folder in unlisted_told)) {
                unlisted_told[folder] = 1
                fail("no layer for the folder " folder " (" $2 "): give it a line in " layers_file)
            }
            next
        }
        $1 == "I" {
            line = substr($0, 3)
            split(line, part, ":")
            file = part[1]; number = part[2]
            target = line
            sub(/^[^"<]*[<"]/, "", target); sub(/[>"].*$/, "", target)
            quoted = (line ~ /include[[:space:]]*"/)
            # The compiler looks beside the including file first for "...",
            # then in the root; <...> only in the root and the system.
            beside = normal(folder_of(file) "/" target); rooted = normal(target)
            if (quoted && (beside in exists)) target = beside
            else if (rooted in exists) target = rooted
            else if (quoted && target ~ /\//) target = rooted
            else target = "<" target ">"
            from = layer_of(file)
            if (from == "" || from == "-") next
            if (target ~ /^</) {
                name = substr(target, 2, length(target) - 2)
                if (!device_header(name) || from >= 6) next
                key = file " " target
                if (key in accepted) { accepted[key] = 1; next }
                fail(sprintf("%s:%s includes %s: %s (layer %d) may not include a window, GL or sound header",
                             file, number, target, names[from], from))
                next
            }
            if (target == "game/Game.h" && file !~ /^(game|net)\//) {
                if (file in game_header_ok) {
                    if (!game_header_ok[file]) ++game_header_includers
                    game_header_ok[file] = 1
                } else
                    fail(sprintf("%s:%s includes game/Game.h: only game/ and net/ may (and the files %s still allows)",
                                 file, number, layers_file))
            }
            to = layer_of(target)
            if (to == "" || to == "-") {
                fail(sprintf("%s:%s includes %s, which has no layer in %s", file, number, target, layers_file))
                next
            }
            if (!(to > from || (from == 6 && to == 5)))
                next
            key = file " " target
            if (key in accepted) { accepted[key] = 1; next }
            fail(sprintf("%s:%s includes %s: %s (layer %d) may not include %s (layer %d)",
                         file, number, target, names[from], from, names[to], to))
        }
        $1 == "C" {
            head = substr($0, 3)
            sub(/^[^:]*:[0-9]+:/, "", head)
            name = head
            sub(/^[[:space:]]*(class|struct)[[:space:]]+/, "", name); sub(/[^A-Za-z0-9_].*$/, "", name)
            bases = head; sub(/^[^:]*:/, "", bases); sub(/\{.*$/, "", bases)
            gsub(/(public|protected|private|virtual)/, " ", bases)
            parents[name] = parents[name] " " bases
            next
        }
        function is_entity(name,    n, i, parent, seen_now) {
            if (name == "Entity") return 1
            if (name in entity_memo) return entity_memo[name]
            entity_memo[name] = 0
            n = split(parents[name], parent, /[ ,\t]+/)
            for (i = 1; i <= n; ++i)
                if (parent[i] != "" && is_entity(parent[i])) { entity_memo[name] = 1; break }
            return entity_memo[name]
        }
        END {
            for (dir in listed)
                if (!(dir in present))
                    fail(layers_file " lists " dir ", which does not exist: remove its line")
            for (i = 1; i <= cast_lines; ++i) {
                line = casts[i]
                split(line, part, ":"); file = part[1]; number = part[2]
                if (layer_of(file) == "-") continue
                rest = line
                while (match(rest, /dynamic_cast[[:space:]]*<[^>]*>/)) {
                    type = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
                    sub(/^dynamic_cast[[:space:]]*</, "", type); sub(/>$/, "", type)
                    gsub(/const|volatile|[*&[:space:]]/, "", type)
                    # Entity itself is what an event payload is cast to; the
                    # classes below it are asked with kind() or X::cast.
                    if (type == "Entity" || !is_entity(type)) continue
                    # X::cast is where the one cast of a kind may live.
                    if (line ~ /(::cast|static[^(]*[[:space:]]cast)[[:space:]]*\(/) continue
                    key = file " " type
                    if (key in cast_ok) { cast_ok[key] = 1; continue }
                    fail(sprintf("%s:%s casts to the entity class %s with dynamic_cast: ask kind() or %s::cast",
                                 file, number, type, type))
                }
            }
            for (i = 1; i <= accepted_count; ++i)
                if (!accepted[order[i]]) {
                    split(order[i], edge, " ")
                    fail("accepted edge " edge[1] " -> " edge[2] " no longer exists: remove it from scripts/check-layers.sh")
                }
            for (i = 1; i <= cast_count; ++i)
                if (!cast_ok[cast_order[i]]) {
                    split(cast_order[i], edge, " ")
                    fail("accepted cast in " edge[1] " to " edge[2] " no longer exists: remove it from scripts/check-layers.sh")
                }
            for (i = 1; i <= game_header_count; ++i)
                if (!game_header_ok[game_header_order[i]])
                    fail(layers_file " allows " game_header_order[i] " to include game/Game.h, which it no longer does: remove its line")
            if (game_header_includers)
                print "NOTE game/Game.h is still included by " game_header_includers " file(s) outside game/ and net/, each allowed by name in " layers_file
            if (failures)
                print "FAILED " failures
        }'
)"

# The diagram of docs/ARCHITECTURE.md draws no folder the table lacks (one
# that does not exist, or has no layer).
diagram="docs/ARCHITECTURE.md"
if [[ -f "$diagram" ]]; then
    drawn="$(awk '/^## Layers/ { on = 1 } on && /^```/ { ++fence; next } on && fence == 1' "$diagram" |
        grep -oE '(^|[ (])[a-z]+(/[a-z]+)*/($|[ ),:])' | tr -d ' (),:' | sort -u || true)"
    listed="$(awk '$1 ~ /\/$/ && $2 != "-" { print $1 }' <<<"$table" | sort -u)"
    while read -r folder; do
        [[ -n "$folder" ]] && report+=$'\n'"$diagram draws $folder, which $layers_file does not list"$'\nFAILED'
    done < <(comm -23 <(echo "$drawn") <(echo "$listed"))
fi

grep -v '^FAILED' <<<"$report" | sed -E 's/^NOTE /layer check: /; /^$/d' || true
if grep -q '^FAILED' <<<"$report"; then
    echo "layer check: $(grep -oE '^FAILED( [0-9]+)?' <<<"$report" | awk '{ n += ($2 == "" ? 1 : $2) } END { print n }') problem(s)"
    exit 1
fi
echo "layer check: every include runs down a layer or stays inside one"

#!/usr/bin/env bash
# Shows that scripts/check-layers.sh catches what it is there to catch: each
# case copies the engine's sources, breaks one rule in the copy and expects
# the check to fail naming it; the untouched copy must pass.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check="$root/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/scripts/check-test-support.sh"
check_command=("$check" "$work/src")
copy_sources

fresh_copy
expect "today's sources pass" pass "every include runs down a layer"

# Includes up a layer, in each form the compiler reads.
fresh_copy
append foundation/String.cpp '#include "game/Game.h"\n'
expect "foundation may not include the server" fail "foundation/String.cpp:"

fresh_copy
append foundation/String.cpp '#include "../game/Game.h"\n'
expect "an include written relative to the file is read" fail \
    "includes game/Game.h: foundation (layer 1) may not include server (layer 5)"

fresh_copy
append foundation/String.cpp '#include <game/Game.h>\n'
expect "an include written with <...> is read" fail \
    "includes game/Game.h: foundation (layer 1) may not include server (layer 5)"

fresh_copy
append world/PathFinder.cpp '#include "entities/Entity.h"\n'
expect "world structure may not include an entity" fail \
    "includes entities/Entity.h: world structure (layer 4) may not include server (layer 5)"

fresh_copy
append render/GraphicsSystem.cpp '#include "items/Item.h"\n'
expect "the client may not reach into the server" fail "client (layer 6) may not include server (layer 5)"

fresh_copy
append game/Game.cpp '#include "platform/linux/LinuxFileSystem.h"\n'
expect "only the program names the platform's classes" fail "may not include program (layer 7)"

fresh_copy
append world/PathFinder.cpp '#include "rules/GameRules.h"\n'
expect "an include down a layer passes" pass "every include runs down a layer"

fresh_copy
sed -i '/#include "platform\/TimerSystem.h"/d' "$work/src/foundation/Profiler.cpp"
expect "an accepted edge that is gone must leave the list" fail \
    "accepted edge foundation/Profiler.cpp -> platform/TimerSystem.h no longer exists"

# Every source has a layer, and the table names only what exists.
fresh_copy
mkdir -p "$work/src/speech"
printf '#include "client/ClientFrontEnd.h"\nint x;\n' > "$work/src/speech/Mixer.cpp"
expect "a new top-level folder without a line fails" fail "no layer for the folder speech/"

fresh_copy
mkdir -p "$work/src/speech"
printf '#include "client/ClientFrontEnd.h"\nint x;\n' > "$work/src/speech/Mixer.cpp"
append scripts/layers.txt 'speech/ 5 lib\n'
expect "a new server folder may not include the client" fail \
    "speech/Mixer.cpp:1 includes client/ClientFrontEnd.h: server (layer 5) may not include client (layer 6)"

fresh_copy
mkdir -p "$work/src/speech"
printf '#include "client/ClientFrontEnd.h"\nint x;\n' > "$work/src/speech/Mixer.cpp"
append scripts/layers.txt 'speech/ 6 lib\n'
expect "a new folder is one line of the table" pass "every include runs down a layer"

fresh_copy
mkdir -p "$work/src/rules/extra"
printf 'int x;\n' > "$work/src/rules/extra/Thing.cpp"
expect "a subfolder needs its own line (the build reads only listed folders)" fail \
    "no layer for the folder rules/extra/"

fresh_copy
printf 'int x;\n' > "$work/src/Loose.cpp"
expect "a source outside every folder fails" fail "no layer for Loose.cpp"

fresh_copy
append game/Game.cpp '#include "tests/TestPaths.h"\n'
expect "an include of a file without a layer fails" fail "includes tests/TestPaths.h, which has no layer"

fresh_copy
append scripts/layers.txt 'audio/ 6 lib\n'
expect "a folder line for a folder that does not exist fails" fail "lists audio/, which does not exist"

fresh_copy
sed -i 's|  content/$|  content/  tools/|' "$work/src/docs/ARCHITECTURE.md"
expect "the diagram draws no folder the table lacks" fail "docs/ARCHITECTURE.md draws tools/"

# System headers stand in layers too.
fresh_copy
append game/Game.cpp '#include <GL/gl.h>\n'
expect "the server may not include GL" fail "game/Game.cpp:"

fresh_copy
append world/PathFinder.cpp '#include <SDL.h>\n'
expect "world structure may not include SDL" fail "includes <SDL.h>: world structure (layer 4)"

fresh_copy
append foundation/String.cpp '#include <AL/al.h>\n'
expect "foundation may not include OpenAL" fail "includes <AL/al.h>: foundation (layer 1)"

fresh_copy
append client/GameClient.cpp '#include <GL/gl.h>\n#include <AL/al.h>\n'
append platform/linux/LinuxFileSystem.cpp '#include <SDL.h>\n'
expect "the client and the program may include them" pass "every include runs down a layer"

# Entities are asked their kind, not cast.
fresh_copy
append game/Game.cpp 'void f(Entity* e) { (void)dynamic_cast<Player*>(e); }\n'
expect "a dynamic_cast to an entity class fails" fail \
    "game/Game.cpp:$(wc -l < "$work/src/game/Game.cpp") casts to the entity class Player with dynamic_cast"

fresh_copy
append quests/Quest.cpp 'void f(Entity* e) { (void)dynamic_cast<const Vendor *>(e); }\n'
expect "a class further down the entity tree counts too" fail "casts to the entity class Vendor"

fresh_copy
sed "s|^accepted_casts='\$|accepted_casts='\\ncovenants/FactionSystem.cpp Sentient|" "$check" > "$work/check-with-cast.sh"
check_command=(bash "$work/check-with-cast.sh" "$work/src")
expect "an accepted cast that is gone must leave the list" fail \
    "accepted cast in covenants/FactionSystem.cpp to Sentient no longer exists"
check_command=("$check" "$work/src")

# game/Game.h belongs to game/ and net/, and to the files the table still
# allows by name.
fresh_copy
expect "the allowed includers of Game.h pass and are counted" pass "game/Game.h is still included by"

fresh_copy
printf '#include "game/Game.h"\nint x;\n' > "$work/src/covenants/Newcomer.cpp"
expect "a new includer of Game.h outside game/ and net/ fails" fail \
    "covenants/Newcomer.cpp:1 includes game/Game.h: only game/ and net/ may"

fresh_copy
allowed="$(awk '$1 == "game-header" { print $2; exit }' "$work/src/scripts/layers.txt")"
sed -i '/#[[:space:]]*include[[:space:]]*[<"].*game\/Game\.h[>"]/d' "$work/src/$allowed"
expect "an allowed includer of Game.h that stopped must leave the list" fail \
    "allows $allowed to include game/Game.h, which it no longer does"

# The cases changed only their own trees.
fresh_copy
expect "the copy the cases share is still whole" pass "every include runs down a layer"

finish

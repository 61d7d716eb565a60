#!/usr/bin/env bash
# Shows that scripts/check-part-maps.sh catches a split class whose header
# does not name one of its files: each case works on a copy of the sources.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check="$root/scripts/check-part-maps.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# rewrite <file under the copy> <sed program>
rewrite() { sed "$2" "$work/src/$1" > "$work/src/$1.new" && mv "$work/src/$1.new" "$work/src/$1"; }

source "$root/scripts/check-test-support.sh"
check_command=("$check" "$work/src")
copy_sources

fresh_copy
expect "today's sources pass" pass "every header names the files"

fresh_copy
printf '#include "ui/UIWidget.h"\n\nvoid UIWidget::drawOutline() const {}\n' > "$work/src/ui/UIWidgetOutline.cpp"
expect "a new file of a split class must be named" fail \
    "ui/UIWidget.h does not name ui/UIWidgetOutline.cpp, where members of UIWidget live"

fresh_copy
printf '#include "ui/UIWidget.h"\n\nvoid UIWidget::drawOutline() const {}\n' > "$work/src/ui/UIWidgetOutline.cpp"
rewrite ui/UIWidget.h 's|^//   UIWidget.cpp |//   UIWidgetOutline.cpp  the outline\n&|'
expect "a file the header names passes" pass "every header names the files"

fresh_copy
printf '#include "render/LightingSystem.h"\n\nint LightingSystem::passes() const\n{\n    return 2;\n}\n' > "$work/src/render/LightingPasses.cpp"
expect "a class's second file makes it split" fail "render/LightingSystem.h does not name render/LightingPasses.cpp"

fresh_copy
rewrite game/Game.h 's|^#pragma once$|&\n// GameModelLink.cpp|'
expect "a known gap that is closed must leave the list" fail \
    "known gap game/Game.h -> game/GameModelLink.cpp is gone"

finish

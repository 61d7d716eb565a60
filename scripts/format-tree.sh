#!/usr/bin/env bash
# Formats every tracked C++ source and header of the tree with .clang-format,
# in place. Regions between "// clang-format off" and "// clang-format on"
# (hand-laid tables, byte layouts) are left as written. The .inc fragments are
# not whole files and are left alone.
#   scripts/format-tree.sh [source-root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

if ! command -v clang-format >/dev/null; then
    echo "format tree: clang-format is missing (scripts/setup.sh installs it)"
    exit 1
fi
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r -n 50 clang-format -i --style=file
echo "format tree: $(git ls-files -- '*.cpp' '*.h' | wc -l) file(s) formatted; $(git diff --name-only -- '*.cpp' '*.h' | wc -l) changed"

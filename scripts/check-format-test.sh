#!/usr/bin/env bash
# Shows that scripts/check-format.sh reads only the lines a branch changed: a
# small repository with the project's .clang-format, a main branch whose file
# is out of shape, and a branch that changes it.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check="$root/scripts/check-format.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

git_here() { git -C "$work/repo" -c user.name=test -c user.email=test@localhost "$@"; }

# main holds a file with a line clang-format would move (an untouched one).
fresh_repo() {
    rm -rf "$work/repo"
    mkdir -p "$work/repo"
    cp "$root/.clang-format" "$work/repo/"
    printf 'int untouched( int a ){ return a; }\n\nint f(int a)\n{\n    return a;\n}\n' > "$work/repo/Thing.cpp"
    git_here init -q -b main
    git_here add -A
    git_here commit -q -m start
    git_here checkout -q -b work
}

source "$root/scripts/check-test-support.sh"
check_command=("$check" "$work/repo")

fresh_repo
expect "a branch that changed nothing passes" pass "the changed lines of 0 file(s)"

fresh_repo
printf '\nint g(int b)\n{\n    return b * 2;\n}\n' >> "$work/repo/Thing.cpp"
git_here commit -q -am "well formed"
expect "well-formed new lines pass beside an old line out of shape" pass "the changed lines of 1 file(s)"

fresh_repo
printf '\nint g( int b ){ return b*2; }\n' >> "$work/repo/Thing.cpp"
git_here commit -q -am "out of shape"
expect "a committed line out of shape fails" fail "Thing.cpp:8"

fresh_repo
printf 'int h( int c ){ return c; }\n' > "$work/repo/New.h"
git_here add New.h
expect "a new file not yet committed is read" fail "New.h:1"

finish

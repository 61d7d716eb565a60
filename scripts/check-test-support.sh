# Sourced by the checks' self-tests: runs the check under test on a tree and
# compares its verdict and output with what a case expects.
#   check_command=(...)   the check and its arguments, set by the self-test
#   expect <case name> <pass|fail> <text the output must hold>
# failures counts the cases that went wrong; finish ends with it.
failures=0
expect() {
    local name="$1" want="$2" text="$3" output status=0
    output="$("${check_command[@]}" 2>&1)" || status=$?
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

finish() {
    if (( failures )); then
        echo "$failures case(s) failed"
        exit 1
    fi
}

# A copy of the engine's sources (the folders of scripts/layers.txt, that
# file and the architecture page) under $work/pristine; fresh_copy gives each case $work/src, hard links
# to it, so a case changes a file only by writing a new one (append, sed -i).
copy_sources() {
    local folder
    mkdir -p "$work/pristine/scripts" "$work/pristine/docs"
    cp "$root/scripts/layers.txt" "$work/pristine/scripts/"
    cp "$root/docs/ARCHITECTURE.md" "$work/pristine/docs/"
    for folder in $(grep -vE '^[[:space:]]*(#|$)' "$root/scripts/layers.txt" |
                    awk '$2 != "-" { sub(/\/.*$/, "", $1); print $1 }' | sort -u); do
        [[ -d "$root/$folder" ]] && cp -r "$root/$folder" "$work/pristine/"
    done
    return 0
}
fresh_copy() {
    rm -rf "$work/src"
    cp -al "$work/pristine" "$work/src"
}
# append <file under the copy> <printf format>
append() {
    local file="$work/src/$1"
    if [[ -e "$file" ]]; then
        cp "$file" "$file.new"
        mv "$file.new" "$file"
    fi
    # shellcheck disable=SC2059
    printf "$2" >> "$file"
}

#!/bin/bash
# The desktop entry, the AppStream metainfo and the man pages, checked with the
# tools a distribution checks them with; and every option that the programs'
# --help lists is documented in their man page.
#
#   check_files.sh SOURCE_DIR BUILD_DIR LAGOON LAGOON_SCENE
# Exit status 0 all well, 1 a check failed, 77 a tool is missing (skipped).
set -u
source_dir=$1 build_dir=$2 lagoon=$3 lagoon_scene=$4

for tool in desktop-file-validate appstreamcli groff man; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

failed=0
check() {  # check WHAT COMMAND...: the command must succeed and print nothing
    local what=$1 out
    shift
    if out=$("$@" 2>&1) && [ -z "$out" ]; then
        echo "ok    $what"
    else
        echo "FAIL  $what"
        printf '%s\n' "$out" | sed 's/^/      /'
        failed=1
    fi
}

check "desktop entry" desktop-file-validate "$source_dir/org.example.lagoon.desktop"
# appstreamcli prints its verdict even when all is well; only its status and
# anything beyond info count.
metainfo=$build_dir/org.example.lagoon.metainfo.xml
out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1)
status=$?
if [ $status -eq 0 ] && ! grep -qE '^[EW]:' <<<"$out"; then
    echo "ok    AppStream metainfo"
else
    echo "FAIL  AppStream metainfo"
    printf '%s\n' "$out" | sed 's/^/      /'
    failed=1
fi

man_warnings() {  # the warnings of man formatting PAGE, and nothing else
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null
}
for page in lagoon.1 lagoon-scene.1; do
    check "$page: groff finds no problem" groff -ww -z -mandoc "$source_dir/$page"
    check "$page: man finds no problem" man_warnings "$source_dir/$page"
done

# What --help names is what a user will look up.
documented() {  # documented PAGE PROGRAM
    local page=$1 program=$2 missing=""
    local text
    text=$(MANWIDTH=200 LC_ALL=C.UTF-8 man -E UTF-8 -l "$source_dir/$page" 2>/dev/null)
    for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || missing="$missing $option"
    done
    for command in $("$program" --help | sed -nE 's/^  ([a-z][a-z-]+) .*/\1/p; s/^  ([a-z][a-z-]+)$/\1/p'); do
        grep -qE -- "^ +$(basename "$program") $command( |$)" <<<"$text" || missing="$missing $command"
    done
    [ -z "$missing" ] || { echo "not in $page:$missing"; return 1; }
}
check "lagoon(1) documents every option of lagoon --help" documented lagoon.1 "$lagoon"
check "lagoon-scene(1) documents every command and option of lagoon-scene --help" \
    documented lagoon-scene.1 "$lagoon_scene"

exit $failed

#!/bin/bash
# The Debian package on this machine, as a user meets it: installed with apt,
# played from PATH against the scene it installed, its scene checked with the
# scene tool, its files clean by lintian, and purged without a trace.
# Needs root (apt-get install and purge).
#
#   package_test.sh [PACKAGE.deb]     default: the build/lagoon_*.deb of this tree
# Exit status 0 all well, 1 a check failed.
set -u
cd "$(dirname "$0")/../.."

deb=${1:-$(ls build/lagoon_*.deb 2>/dev/null | head -1)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "package_test: no lagoon_*.deb; make package first" >&2; exit 1; }
deb=$(realpath "$deb")
[ "$(id -u)" -eq 0 ] || { echo "package_test: needs root to install the package" >&2; exit 1; }
if dpkg-query -W -f='${Status}' lagoon 2>/dev/null | grep -q "ok installed"; then
    echo "package_test: lagoon is already installed; purge it first" >&2
    exit 1
fi

failed=0
ok() { echo "ok    $1"; }
fail() { echo "FAIL  $1${2:+: $2}"; failed=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"; dpkg-query -W lagoon >/dev/null 2>&1 && apt-get purge -y -qq lagoon >/dev/null 2>&1' EXIT

export DEBIAN_FRONTEND=noninteractive
if apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1; then
    ok "apt-get install ./$(basename "$deb")"
else
    fail "apt-get install" "$(tail -5 "$work/apt.log")"
    exit 1
fi
files=$(dpkg-query -L lagoon | sort)

[ "$(command -v lagoon)" = /usr/bin/lagoon ] && ok "lagoon is on PATH" || fail "lagoon is on PATH" "$(command -v lagoon)"

# A whole run in an empty directory plays the installed scene.
mkdir "$work/empty"
if (cd "$work/empty" && lagoon --headless --record run.gif >"$work/out" 2>"$work/err"); then
    frames=$(python3 - "$work/empty/run.gif" <<'PY' 2>&1
import sys

# The images of a GIF, counted block by block.
data = open(sys.argv[1], "rb").read()
at = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
images = 0

def skip_sub_blocks(at):
    while data[at]:
        at += data[at] + 1
    return at + 1

while data[at] != 0x3B:
    if data[at] == 0x21:
        at = skip_sub_blocks(at + 2)
    elif data[at] == 0x2C:
        flags = data[at + 9]
        at += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
        at = skip_sub_blocks(at + 1)
        images += 1
    else:
        raise SystemExit("not a GIF block at %d" % at)
print(images)
PY
)
    if [ "$(head -1 "$work/out")" = "Lagoon Project" ] && [ ! -s "$work/err" ] && [ "$frames" = 236 ]; then
        ok "lagoon --headless --record from an empty directory: banner, $frames frames"
    else
        fail "lagoon --headless --record from an empty directory" "$(cat "$work/err") frames $frames"
    fi
else
    fail "lagoon --headless --record from an empty directory" "$(cat "$work/err")"
fi
leftover=$(ls -A "$work/empty" | grep -vx run.gif)
[ -z "$leftover" ] && ok "the run wrote only its recording" || fail "the run left" "$leftover"

# The scene tool agrees that the installed scene is sound.
if lagoon-scene --help | grep -qE '^  check '; then
    scene_check=(lagoon-scene check /usr/share/lagoon)
else
    scene_check=(lagoon-scene info /usr/share/lagoon/dia.col /usr/share/lagoon/noit.col /usr/share/lagoon/sol.zvf
        /usr/share/lagoon/lua.zvf /usr/share/lagoon/diaenoit.zvf)
fi
if "${scene_check[@]}" >"$work/check" 2>&1; then
    ok "lagoon-scene ${scene_check[1]} on the installed scene"
else
    fail "lagoon-scene ${scene_check[1]} on the installed scene" "$(cat "$work/check")"
fi

for page in lagoon lagoon-scene; do
    if MANWIDTH=80 man "$page" 2>/dev/null | grep -q "^NAME"; then
        ok "man $page"
    else
        fail "man $page"
    fi
done

if command -v lintian >/dev/null; then
    if lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1; then
        ok "lintian: no errors or warnings"
    else
        fail "lintian" "$(grep -E '^[EW]:' "$work/lintian")"
    fi
else
    echo "skip  lintian is not installed"
fi

if apt-get purge -y -qq lagoon >"$work/apt.log" 2>&1; then
    ok "apt-get purge lagoon"
else
    fail "apt-get purge lagoon" "$(tail -5 "$work/apt.log")"
fi
left=""
for f in $files; do
    # Shared directories stay; every file and directory of our own goes.
    if [ -e "$f" ] && ! dpkg -S "$f" >/dev/null 2>&1; then
        left="$left $f"
    fi
done
[ -z "$left" ] && ok "nothing of the package is left" || fail "left after purge" "$left"
dpkg-query -W lagoon >/dev/null 2>&1 && fail "dpkg still knows lagoon" || ok "dpkg no longer knows lagoon"

exit $failed

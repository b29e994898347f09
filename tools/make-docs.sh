#!/usr/bin/env bash
# Remakes the pictures of the README from the default scene in data/:
#   docs/day.png, docs/dusk.png, docs/night.png   stills, by lagoon-scene preview
#   docs/lagoon.gif                               a recording of the day and the
#                                                 moon's rise, by lagoon --record
# Usage: tools/make-docs.sh [BUILD_DIR]    (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target lagoon lagoon-scene -j "$(nproc)" >/dev/null

scene=$build/lagoon-scene
"$scene" preview "$root/data" "$root/docs/day.png" --at 150           # the sun high, before the fade
"$scene" preview "$root/data" "$root/docs/dusk.png" --at 264          # the sun, reddened, behind the mountain
"$scene" preview "$root/data" "$root/docs/night.png" --night --at 150 # the moon high

# The whole day and the moon up to the middle of the sky: 170 frames (a full
# run makes a file half as big again).
"$build/lagoon" --headless --scene "$root/data" --record "$root/docs/lagoon.gif" --key-at 170 >/dev/null

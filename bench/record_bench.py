#!/usr/bin/env python3
"""What a run and a recording cost, each figure beside the floor it is compared with.

    bench/record_bench.py [--lagoon build/lagoon] [--against OTHER_LAGOON] [--scene data]
                          [--runs 7] [--video]

Every command is run --runs times, the commands taken in turn (A B C A B C ...), and
the medians are printed:

  - start-up: a headless run ended after its first frame (--key-at 1), against an
    empty process (/bin/true) started the same way;
  - the whole headless, unpaced run;
  - each recording (a GIF; with --video an MP4 and a WebM) against the unrecorded run,
    and the GIF's size against what gifsicle -O3 makes of the same GIF (where gifsicle
    is installed);
  - each GIF recording's CPU against giflib's LZW coding its images alone (bench/
    gif_lzw_floor, built beside lagoon), and its wall time against that shared over
    the usable cores: the floor of any recording that codes through giflib;
  - all of it on the scene given and on a scene whose frames use all 256 indices and
    256 different colours (the case of a photo's scene), made from it for the run.

With --against, every command is also run with OTHER_LAGOON (an older build, say), in
the same turns, and each figure is printed with its ratio to the other program's.

Wall time is what a user waits for; CPU is user + system time of the process and its
threads, so it shows the work the coder threads do beside the run.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, cwd):
    """Wall and CPU seconds of one run of command."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"record_bench: {' '.join(command)} failed: {error.strip()}")
    return wall, usage.ru_utime + usage.ru_stime


def full_palette_scene(source, out):
    """A scene from source's sun and moon whose background uses every index, many
    times over in the rows the water reflects, so that every frame's changed pixels
    use all 256 indices; as in a photo's scene, some indices share a colour (224
    different colours by day, as many by night)."""
    os.makedirs(out, exist_ok=True)
    for name in ("sol.zvf", "lua.zvf"):
        shutil.copy(os.path.join(source, name), os.path.join(out, name))

    def palette(step, blue_step):
        # The index's bits spread over the three levels; the first 64 indices
        # in pairs of one colour.
        levels = bytearray()
        for i in range(256):
            j = i & ~1 if i < 64 else i
            levels += bytes(((j & 7) * step, ((j >> 3) & 7) * step, (j >> 6) * blue_step))
        return levels

    with open(os.path.join(out, "dia.col"), "wb") as f:
        f.write(palette(9, 21))
    with open(os.path.join(out, "noit.col"), "wb") as f:
        f.write(palette(4, 9))
    pixels = bytearray()
    for y in range(200):
        for x in range(320):
            v = 128 + 90 * math.sin(x / 23.0 + y / 41.0) * math.cos(y / 17.0 - x / 57.0) + ((x * 7 + y * 13) % 37) - 18
            pixels.append(int(v) % 256)
    # Every index, many times over, just above the water line: the rows the
    # water reflects and jitters, so that every frame changes pixels of each.
    for y in range(96, 110):
        for x in range(320):
            pixels[y * 320 + x] = (x * 3 + y * 41) % 256
    with open(os.path.join(out, "diaenoit.zvf"), "wb") as f:
        f.write(b"ZV" + (320).to_bytes(2, "little") + (200).to_bytes(2, "little") + bytes(pixels))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--lagoon", default=os.path.join(root, "build", "lagoon"))
    parser.add_argument("--against", help="another lagoon to run beside it, in the same turns")
    parser.add_argument("--scene", default=os.path.join(root, "data"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--video", action="store_true", help="also time an .mp4 and a .webm recording")
    args = parser.parse_args()

    programs = [("", os.path.abspath(args.lagoon))]
    if args.against:
        programs.append((" (other)", os.path.abspath(args.against)))
    gifsicle = shutil.which("gifsicle")
    lzw_floor = os.path.join(os.path.dirname(os.path.abspath(args.lagoon)), "bench", "gif_lzw_floor")

    with tempfile.TemporaryDirectory(prefix="record_bench.") as work:
        scenes = [("scene", os.path.abspath(args.scene)),
                  ("256-index scene", full_palette_scene(os.path.abspath(args.scene), os.path.join(work, "full")))]
        # name -> (command, output file or None, the figure it is compared with)
        cases = {"empty process": (["/bin/true"], None, None)}
        order = ["empty process"]
        for tag, program in programs:
            for scene_name, scene in scenes:
                base = [program, "--headless", "--scene", scene]
                first = scene is scenes[0][1]
                prefix = f"{scene_name}{tag}: "
                if first:
                    cases[prefix + "start-up"] = (base + ["--key-at", "1"], None, "empty process")
                    order.append(prefix + "start-up")
                unrecorded = prefix + "unrecorded"
                cases[unrecorded] = (base, None, None)
                order.append(unrecorded)
                outputs = ["gif"] + (["mp4", "webm"] if args.video and first else [])
                for ext in outputs:
                    out = f"{len(order)}.{ext}"
                    name = prefix + f"--record run.{ext}"
                    cases[name] = (base + ["--record", out], out, unrecorded)
                    order.append(name)

        times = {name: ([], []) for name in order}
        timed([programs[0][1], "--version"], work)  # the first start pays for the disk cache
        for _ in range(args.runs):
            for name in order:
                wall, cpu = timed(cases[name][0], work)
                times[name][0].append(wall)
                times[name][1].append(cpu)

        sizes, optimised, lzw_ms = {}, {}, {}
        for name in order:
            out = cases[name][1]
            if not out:
                continue
            sizes[name] = os.path.getsize(os.path.join(work, out))
            if gifsicle and out.endswith(".gif"):
                subprocess.run([gifsicle, "-O3", out, "-o", "o3-" + out], cwd=work, check=True,
                               stderr=subprocess.DEVNULL)
                optimised[name] = os.path.getsize(os.path.join(work, "o3-" + out))
            if os.access(lzw_floor, os.X_OK) and out.endswith(".gif"):
                found = subprocess.run([lzw_floor, out, str(args.runs)], cwd=work, check=True,
                                       capture_output=True, text=True).stdout
                lzw_ms[name] = float(found.split(" ms")[0].rsplit(" ", 1)[-1])

    wall = {name: statistics.median(times[name][0]) for name in order}
    cpu = {name: statistics.median(times[name][1]) for name in order}
    print(f"{args.runs} runs each, in turn, medians; {len(os.sched_getaffinity(0))} usable cores")
    print(f"{'':44}{'wall ms':>10}{'CPU ms':>10}{'x floor':>9}  floor")
    for name in order:
        floor = cases[name][2]
        line = f"{name:44}{wall[name] * 1000:10.1f}{cpu[name] * 1000:10.1f}"
        if floor:
            line += f"{wall[name] / wall[floor]:9.2f}  {floor.split(': ')[-1]}"
        print(line)
    if sizes:
        print(f"\n{'':44}{'bytes':>12}{'x floor':>9}  floor")
        for name, size in sizes.items():
            line = f"{name:44}{size:12,}"
            if name in optimised:
                line += f"{size / optimised[name]:9.3f}  gifsicle -O3 of it ({optimised[name]:,} bytes)"
            print(line)
        if not gifsicle:
            print("gifsicle is not installed: no size to compare the GIFs with")
    if lzw_ms:
        # giflib's LZW alone, on one thread, for the same images: what no
        # recording through giflib can take less CPU than, nor less wall time
        # than shared over every usable core.
        cores = len(os.sched_getaffinity(0))
        print(f"\n{'':44}{'CPU ms':>10}{'x floor':>9}  floor")
        for name, floor in lzw_ms.items():
            print(f"{name:44}{cpu[name] * 1000:10.1f}{cpu[name] * 1000 / floor:9.2f}"
                  f"  giflib's LZW alone on its images ({floor:.1f} ms)")
        print(f"{'':44}{'wall ms':>10}{'x floor':>9}  floor")
        for name, floor in lzw_ms.items():
            shared = max(floor / cores, wall[cases[name][2]] * 1000)
            print(f"{name:44}{wall[name] * 1000:10.1f}{wall[name] * 1000 / shared:9.2f}"
                  f"  that LZW shared over {cores} cores, or the run if longer ({shared:.1f} ms)")
    elif sizes:
        print(f"\n{lzw_floor} is not built: no LZW floor to compare the GIFs' coding with")
    if args.against:
        print(f"\n{'against ' + args.against:44}{'wall':>10}{'CPU':>10}{'bytes':>9}")
        for name in order:
            if "(other)" in name or name == "empty process":
                continue
            scene_name, what = name.split(": ", 1)
            other = f"{scene_name} (other): {what}"
            line = f"{name:44}{wall[name] / wall[other]:10.2f}{cpu[name] / cpu[other]:10.2f}"
            if name in sizes:
                line += f"{sizes[name] / sizes[other]:9.3f}"
            print(line)


if __name__ == "__main__":
    main()

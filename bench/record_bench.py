#!/usr/bin/env python3
"""What a recording costs: the whole headless, unpaced run of a scene with and
without --record, side by side in one run (the runs taken in turn, medians
over --runs of each), and the GIF's size beside what gifsicle -O3 makes of the
same recording, where gifsicle is installed.

    bench/record_bench.py [--lagoon build/lagoon] [--scene data] [--runs 7] [--video]

Wall time is what a user waits for; CPU is user + system time of the process
and its threads, so it shows the work the coder threads do beside the run.
"""

import argparse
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--lagoon", default=os.path.join(root, "build", "lagoon"))
    parser.add_argument("--scene", default=os.path.join(root, "data"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--video", action="store_true", help="also time an .mp4 and a .webm recording")
    args = parser.parse_args()

    lagoon = os.path.abspath(args.lagoon)
    scene = os.path.abspath(args.scene)
    base = [lagoon, "--headless", "--scene", scene]
    cases = [("unrecorded", base, None), ("--record run.gif", base + ["--record", "run.gif"], "run.gif")]
    if args.video:
        cases.append(("--record run.mp4", base + ["--record", "run.mp4"], "run.mp4"))
        cases.append(("--record run.webm", base + ["--record", "run.webm"], "run.webm"))

    with tempfile.TemporaryDirectory(prefix="record_bench.") as work:
        times = {name: ([], []) for name, _, _ in cases}
        timed(base, work)  # the first start pays for the disk cache
        for _ in range(args.runs):
            for name, command, _ in cases:
                wall, cpu = timed(command, work)
                times[name][0].append(wall)
                times[name][1].append(cpu)
        sizes = {name: os.path.getsize(os.path.join(work, out)) for name, _, out in cases if out}

        gifsicle = shutil.which("gifsicle")
        optimised = None
        if gifsicle:
            subprocess.run([gifsicle, "-O3", "run.gif", "-o", "o3.gif"], cwd=work, check=True,
                           stderr=subprocess.DEVNULL)
            optimised = os.path.getsize(os.path.join(work, "o3.gif"))

    unrecorded = statistics.median(times["unrecorded"][0])
    print(f"{args.runs} runs each of {scene}, medians; {os.cpu_count()} cores")
    print(f"{'':22}{'wall s':>9}{'x unrec.':>10}{'CPU s':>9}{'bytes':>12}{'x gifsicle':>12}")
    for name, _, _ in cases:
        wall = statistics.median(times[name][0])
        cpu = statistics.median(times[name][1])
        line = f"{name:22}{wall:9.4f}{wall / unrecorded:10.2f}{cpu:9.4f}"
        if name in sizes:
            line += f"{sizes[name]:12,}"
            if optimised and name.endswith(".gif"):
                line += f"{sizes[name] / optimised:12.2f}"
        print(line)
    if optimised:
        print(f"{'gifsicle -O3 of the GIF':22}{'':28}{optimised:12,}{1:12.2f}")
        print("(gifsicle keeps each pixel's colour but renumbers the indices; the recording keeps both)")
    else:
        print("gifsicle is not installed: no size to compare with")


if __name__ == "__main__":
    main()

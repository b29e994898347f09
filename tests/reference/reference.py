#!/usr/bin/env python3
"""An independent model of the scene, written from its description alone and
sharing no code with the program: it plays the five files of a scene and
prints a digest of every key-test frame in the format of tests/golden/.

The check compares it with the checked-in golden run of data/ and with the
program's own golden run (make_golden) of scenes with odd files that it makes
itself:

    reference.py --make-golden build/tests/make_golden --data data --golden tests/golden/full.txt
"""
import argparse
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK64 = (1 << 64) - 1


def fnv1a(data):
    h = FNV_OFFSET
    for byte in data:
        h = ((h ^ byte) * FNV_PRIME) & MASK64
    return h


def read(scene, name):
    with open(os.path.join(scene, name), "rb") as f:
        return f.read()


def palette(data):
    data = data[:768] + b"\xff" * max(0, 768 - len(data))  # missing bytes read as 255
    return [[data[3 * i + k] for k in range(3)] for i in range(256)]


def image(data, max_w, max_h):
    """The pixels (row, column) -> index that land inside max_w x max_h."""
    if len(data) < 6:
        return {}
    w, h = struct.unpack("<hh", data[2:6])
    pixels = {}
    for i in range(min(h, max_h)):
        for j in range(min(w, max_w)):
            at = 6 + i * w + j
            pixels[(i, j)] = data[at] if at < len(data) else 255
    return pixels


def play(scene):
    day = palette(read(scene, "dia.col"))
    night = palette(read(scene, "noit.col"))
    sun = image(read(scene, "sol.zvf"), 35, 35)
    moon = image(read(scene, "lua.zvf"), 32, 32)
    sol = [[sun.get((i, j), 0) for j in range(35)] for i in range(35)]
    lua = [[moon.get((i, j), 0) for j in range(32)] for i in range(32)]

    window = bytearray(65536)  # offsets wrap at 16 bits
    for (y, x), v in image(read(scene, "diaenoit.zvf"), 320, 200).items():
        window[y * 320 + x] = v

    def point(x, y):
        return window[(y * 320 + x) & 0xFFFF]

    def plot(x, y, c):
        window[(y * 320 + x) & 0xFFFF] = c

    horizon = {(x, y): point(x, y) for x in range(320) for y in range(106, 114)}
    sky = {(x, y): point(x, y) for x in range(320) for y in range(19, 56)}

    state = 1

    def random_bit():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        return ((state >> 16) & 0x7FFF) % 2

    working = [list(e) for e in day]
    shown = bytes(v & 63 for e in working for v in e)
    ps, is_day, b = -18, True, 0
    lines = []
    while True:
        for sx in range(ps - 19, ps + 17):
            for sy in range(19, 56):
                if 0 <= sx <= 318:
                    plot(sx, sy, sky[(sx, sy)])
        ps += 3
        if ps > 174:
            for c in range(255):
                for k in range(3):
                    if night[c][k] > working[c][k]:
                        working[c][k] += 1
                    if night[c][k] < working[c][k]:
                        working[c][k] -= 1
            shown = bytes(v & 63 for e in working for v in e)
        if ps > 336:
            ps = -15
            if not is_day:
                break
            is_day = False
        if is_day:
            for n, sx in enumerate(range(ps - 17, ps + 16), start=1):
                for sy in range(20, 55):
                    c, v = sol[n][sy - 20], point(sx, sy)
                    if 0 <= sx <= 318 and c != 0 and v > 127:
                        plot(sx, sy, c)
        else:
            for n, sx in enumerate(range(ps - 15, ps + 15), start=1):
                for sy in range(20, 51):
                    c, v = lua[n][sy - 20], point(sx, sy)
                    if 0 <= sx <= 318 and c != 0 and (v > 127 or v == 0):
                        plot(sx, sy, c)
        for (x, y), v in horizon.items():
            plot(x, y, v)
        yy = 119.0
        for y in range(110, 203):
            a = float(b)
            b = (b + 12) % 360
            for x in range(320):
                dy = random_bit() + int(yy) - 4
                if dy < 0:
                    dy = (-dy) // 3
                c = point(x, dy)
                a += 1
                if a > 360:
                    a = 0
                d = int(math.sin(a * 0.005) * 3) + y
                if d < 200:
                    plot(x, d, c)
            yy -= 1.5
        lines.append("%3d %016x %016x\n" % (len(lines) + 1, fnv1a(window[:64000]), fnv1a(shown)))
    return "".join(lines)


def odd_scene(directory, seed):
    """Palettes of odd lengths, sprites and backgrounds of odd sizes, index 0
    and both halves of the palette in the sky."""
    r = random.Random(seed)

    def zvf(w, h, pixels):
        return b"ZV" + struct.pack("<hh", w, h) + bytes(pixels)

    def write(name, data):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)

    write("dia.col", bytes(r.randint(0, 63) for _ in range(r.choice([768, 700, 770]))))
    write("noit.col", bytes(r.randint(0, 63) for _ in range(r.choice([768, 765, 10]))))
    w, h = r.choice([(35, 35), (20, 34), (40, 50)])
    write("sol.zvf", zvf(w, h, (r.randint(0, 255) for _ in range(w * h))))
    w, h = r.choice([(32, 32), (10, 5), (31, 40)])
    write("lua.zvf", zvf(w, h, (r.randint(0, 3) for _ in range(w * h))))
    w, h = r.choice([(320, 200), (100, 50), (400, 260)])
    pixels = [r.choice([0, r.randint(1, 127), r.randint(128, 255)]) for _ in range(w * h)]
    write("diaenoit.zvf", zvf(w, h, pixels[: len(pixels) - r.choice([0, 5000])]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--make-golden", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--seeds", type=int, nargs="*", default=[1, 2])
    args = parser.parse_args()

    failures = 0
    with open(args.golden) as f:
        if play(args.data) == f.read():
            print("data/: the model draws the checked-in golden frames")
        else:
            print("data/: the model and the checked-in golden frames differ")
            failures += 1

    for seed in args.seeds:
        with tempfile.TemporaryDirectory() as scene, tempfile.TemporaryDirectory() as out:
            odd_scene(scene, seed)
            made = subprocess.run([args.make_golden, scene, out], capture_output=True, text=True)
            if made.returncode != 0:
                print("odd scene %d: make_golden failed: %s" % (seed, made.stderr.strip()))
                failures += 1
                continue
            with open(os.path.join(out, "full.txt")) as f:
                program = f.read()
            model = play(scene)
            if program == model:
                print("odd scene %d: %d frames, the program and the model agree" % (seed, model.count("\n")))
            else:
                bad = next(i for i, (p, m) in enumerate(zip(program.splitlines(), model.splitlines())) if p != m)
                print("odd scene %d: the program and the model differ from frame %d on" % (seed, bad + 1))
                failures += 1

    print("%d passed, %d failed" % (1 + len(args.seeds) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

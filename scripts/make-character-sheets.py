#!/usr/bin/env python3
"""Draws the overlay's four pixel animals as sprite sheets: one row of seven 16-pixel frames
(idle, two walk, three run, think). Run once; the PNGs are committed in resources/characters."""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 16

# Each animal: a palette and a body drawn facing right in the top rows; legs are added per frame.
ANIMALS = {
    "leopard_cat": {
        "palette": {"o": (214, 150, 70), "d": (70, 45, 25), "w": (245, 235, 215), "k": (20, 20, 20),
                    "p": (230, 120, 130)},
        "body": [
            "................",
            "................",
            "................",
            "..........o...o.",
            "..........oo.oo.",
            "..........ooooo.",
            ".........ookoko.",
            "o........ooowpo.",
            "o.........owww..",
            ".o..oodoodooo...",
            ".oooodoodoooo...",
            "..ooooooooooo...",
            "...oowwwwwoo....",
        ],
        "leg": "o",
    },
    "muntjac": {
        "palette": {"o": (170, 100, 50), "d": (110, 60, 30), "w": (240, 225, 200), "k": (20, 20, 20),
                    "a": (90, 60, 40)},
        "body": [
            "............a.a.",
            "............a.a.",
            "............aaa.",
            "...........ooo..",
            "...........okoo.",
            "...........ooook",
            "..........ooo...",
            "..........oo....",
            "...ooooooooo....",
            "..wooooooooo....",
            "..woooooooooo...",
            "...ooooooooo....",
            "....ddd..ddd....",
        ],
        "leg": "d",
    },
    "blue_magpie": {
        "palette": {"b": (60, 110, 200), "l": (120, 170, 240), "k": (15, 15, 25), "w": (240, 240, 245),
                    "r": (220, 50, 40)},
        "body": [
            "................",
            "................",
            "................",
            "..........kkk...",
            ".........kkwkk..",
            ".........kkkkrr.",
            "........bbwkk...",
            "bb.....bbbww....",
            ".bbb.bbbbbww....",
            "..bbblbbbbww....",
            "...bbllbbbw.....",
            "....bbbbbb......",
            "......bww.......",
        ],
        "leg": "r",
    },
    "black_bear": {
        # Drawn charcoal rather than black so it stands out on the dark capsule.
        "palette": {"k": (92, 86, 98), "g": (128, 121, 134), "w": (245, 245, 240), "t": (196, 154, 110),
                    "e": (20, 20, 20)},
        "body": [
            "................",
            "................",
            "................",
            "..........k..k..",
            "..........kkkk..",
            ".........kkekkk.",
            "..kkkkkkkkkkkttk",
            ".kkkkkkkkkkkkttk",
            ".kkkkkkkkkwkkkk.",
            ".kkkkkkkkkkwwk..",
            ".kkkkkkkkkkkk...",
            "..kkkkkkkkkkk...",
            "..kkkk...kkkk...",
        ],
        "leg": "g",
    },
}

# Leg rows (13-15) per pose: two pairs of legs at columns 4 (hind) and 10 (front).
POSES = {
    "stand": ["...x.....x......", "...x.....x......", "...xx....xx....."],
    "walk1": ["..x.x...x.x.....", "..x..x..x..x....", ".xx..xx.xx.xx..."],
    "walk2": ["...xx.....xx....", "...xx.....xx....", "...xxx....xxx..."],
    "run1": [".x.......x.x....", "x.........x.x...", "x...........x..."],
    "run2": ["..xx....xx......", "..xx....xx......", "..xx....xx......"],
    "run3": ["...x.x.x.x......", "....x...x.......", "...x.....x......"],
    "sit": ["..xxxx...xx.....", "..xxxx...xx.....", "..xxxxx..xxx...."],
}

FRAMES = ["stand", "walk1", "walk2", "run1", "run2", "run3", "sit"]


def frame(animal, pose, index):
    rows = [list(row) for row in animal["body"]]
    shift = 0
    if pose.startswith("run"):
        # The body bobs while running.
        shift = -1 if index % 2 == 1 else 0
    elif pose == "walk1":
        shift = 0
    pixels = [["."] * SIZE for _ in range(SIZE)]
    for y, row in enumerate(rows):
        ty = y + shift + (1 if pose == "sit" else 0)
        if 0 <= ty < SIZE:
            for x, c in enumerate(row):
                if c != ".":
                    pixels[ty][x] = c
    for y, row in enumerate(POSES[pose]):
        for x, c in enumerate(row):
            if c == "x" and pixels[13 + y][x] == ".":
                pixels[13 + y][x] = animal["leg"]
    if pose == "sit":
        # A thought bubble over the head while the text is being finished.
        for x, y in [(6, 0), (7, 0), (5, 1), (8, 1), (6, 2), (7, 2), (9, 3)]:
            pixels[y][x] = "T"
    return pixels


def png(width, height, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name, animal in ANIMALS.items():
        palette = dict(animal["palette"])
        palette["T"] = (235, 235, 235)
        rows = [[] for _ in range(SIZE)]
        for index, pose in enumerate(FRAMES):
            pixels = frame(animal, pose, index)
            for y in range(SIZE):
                for c in pixels[y]:
                    rows[y].extend((0, 0, 0, 0) if c == "." else (*palette[c], 255))
        (folder / f"{name}.png").write_bytes(png(SIZE * len(FRAMES), SIZE, rows))


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "characters")

#!/usr/bin/env python3
"""Writes COUNT random listings into DIR as DIR/NNNNN, from SEED, for
bench/conversion_differential.sh: mostly listings as they are met (a title,
headings, station lines, a closing line), mixed with what the reading and
extraction rules treat apart: brackets before column 8 and inside the name,
short and empty lines, commas and quotes, tabs and other control codes, LF or
CR alone as line ends, NULs, a Ctrl-Z, bytes from 80h up, blanks inside the
address field, lines longer than a block or than the longest record, and
listings of about 1000 records and more.

    python3 bench/random_listings.py DIR COUNT SEED
"""
import os
import random
import sys


def station_line(rng, number):
    name = rng.choice([b"STATION%d" % number, b"LAB", b"", b"SALES 2", b"PRINTQ\t",
                       b"BOB[2]", b"ops", bytes(rng.randrange(32, 256) for _ in range(12))])
    network = b"%8s" % rng.choice([b"1A2B", b"0001", b"", b"ABCDEFGHIJ"])
    node = rng.choice([b"%12X" % rng.randrange(1 << 48), b"%12X" % rng.randrange(1 << 16),
                       b"%X" % rng.randrange(1 << 40), b"1B2C 3D4E5F6", b"", b" 1 2",
                       b"0000a1b2c3d4", b"1B2C3D4E5F]  X"])
    lead = rng.choice([b"%-7d" % number, b"%d" % number, b"12[A]  ", b"  %d" % number])
    line = b"%s%-12s[%s]  [%s" % (lead, name, network, node)
    if rng.random() < 0.9:
        line += b"]"
    return line


# Lines that the reading and extraction rules treat apart.
ODD_LINES = [
    b"",
    b"End of list",
    b"1,2,3",
    b'"A, B"  x',
    b'"unclosed, quote',
    b"   \t  7 TAB\tED [x] [\t1]  ",
    b"5 NUL\x00S [\x00\x00] [12\x0034]",
    b"3 CTRL\x01\x02 [\x1f] [\x7f\x80\xff]",
    b"[[[[  ",
    b"8      ANNA        [    1A2B]  [",
    b"4 CR\rINSIDE",
    b"       ",
]


def odd_line(rng):
    pick = rng.randrange(len(ODD_LINES) + 2)
    if pick == len(ODD_LINES):
        return b"9" + b"L" * rng.choice([500, 511, 512, 1000, 33000])
    if pick == len(ODD_LINES) + 1:
        return bytes(rng.randrange(1, 256) for _ in range(rng.randrange(40)))
    return ODD_LINES[pick]


def listing(rng):
    size = rng.choice([0, 1, 2, 3, 5, 10, 30, 60, 200, 998, 999, 1000, 1001, 1200])
    parts = []
    if rng.random() < 0.7:
        parts.append(b"Stations logged in on file server SERVER1")
        parts.append(b"Conn   Name        Network     Node address")
    odd = rng.choice([0.0, 0.05, 0.3, 1.0])
    for number in range(1, size + 1):
        parts.append(odd_line(rng) if rng.random() < odd else station_line(rng, number))
    end_kind = rng.choices([b"\r\n", b"\n", b"\r", None], weights=[85, 6, 3, 6])[0]
    out = bytearray()
    for part in parts:
        end = end_kind if end_kind is not None else rng.choice([b"\r\n", b"\n", b"\r", b"\n\r"])
        out += part + end
    if rng.random() < 0.1:
        out += rng.choice([b"   ", b"\r\n", b"\x1a", b"\x1aafter\r\n", b"\x00" * 600])
    if out and rng.random() < 0.03:
        cut = rng.randrange(len(out))
        out[cut:cut] = b"\x1a"
    return bytes(out)


def main():
    directory, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    os.makedirs(directory, exist_ok=True)
    for index in range(count):
        with open(os.path.join(directory, "%05d" % index), "wb") as out:
            out.write(listing(rng))


if __name__ == "__main__":
    main()

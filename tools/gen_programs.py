#!/usr/bin/env python3
"""Generates the built-in list of treatment programs, app/resources/programs.txt.

The list is our own data in the frequency-table format: one program per line,
CR LF line ends and none after the last line, names sorted by their UTF-16
code units, every entry written as frequency:duration. The output depends only
on the seed, so running this again reproduces the committed file byte for byte:

    python3 tools/gen_programs.py            # writes app/resources/programs.txt
    python3 tools/gen_programs.py --check    # fails if the committed file differs
"""

import argparse
import pathlib
import random
import sys

SEED = 20200610
PROGRAM_COUNT = 2220
TARGET_SIZE = 225769          # bytes of the whole file
MAX_NAME = 49
MAX_ENTRIES = 66
LOWEST = "0.05"               # Hz, the smallest frequency a unit plays here
HIGHEST = "7530000"           # Hz
OPTION_PROGRAMS = 13          # with "::BMD"; one more carries "::MD"

FIRST = """Alder Amber Anchor Arbor Ash Aspen Aurora Azure Basalt Beacon Birch Bramble
Breeze Bronze Canyon Cedar Chalk Cinder Clover Cobalt Comet Copper Coral Crest
Crystal Cypress Delta Dune Ember Fern Fjord Flint Garnet Glacier Granite Harbor
Hazel Heather Horizon Indigo Iris Ivory Jade Juniper Kestrel Lagoon Larch Linden
Maple Marble Meadow Mesa Mist Moss Nimbus Oak Onyx Opal Orchard Pebble Pine
Prairie Quartz Quill Raven Reed Ridge River Rowan Saffron Sage Sierra Slate
Sorrel Spruce Summit Tamarack Thistle Tidal Topaz Tundra Umber Valley Velvet
Willow Yarrow Zephyr""".split()

SECOND = """Arc Bay Bell Bloom Bridge Brook Cascade Circle Cloud Coast Cove Crossing
Current Dawn Drift Echo Field Flow Forest Garden Gate Glade Grove Harbour Haven
Hill Hollow Island Lake Lantern Light Line Loop March Mill Moon Morning Orbit
Path Peak Pond Pulse Quay Rain Range Ripple Road Shore Signal Sky Spring Star
Step Stone Stream Tide Trail Wave Wind""".split()

QUALIFIERS = ["", "", "", "", " II", " III", " Short", " Long", " Evening", " Series 2",
              " Series 3", " Variant A", " Variant B", " Extended Cycle",
              " Slow Sweep", " Low Range", " High Range", " Full Sequence",
              " with Pauses", " - Alternate Order", " - Reduced Set",
              " Extended Cycle with Long Pauses",
              " Extended Cycle with Long Pauses, Second Form"]


def make_names(rng):
    names = set()
    while len(names) < PROGRAM_COUNT:
        name = rng.choice(FIRST) + " " + rng.choice(SECOND) + rng.choice(QUALIFIERS)
        if len(name) > MAX_NAME:
            continue
        names.add(name)
    # One name exactly at the longest length the list uses.
    longest = "Granite Harbour Extended Cycle with Long Pauses B"
    assert len(longest) == MAX_NAME
    names.discard(sorted(names)[-1])
    names.add(longest)
    # Python orders str by code point, which for ASCII is the UTF-16 order.
    return sorted(names)


def frequency(rng):
    band = rng.random()
    if band < 0.35:                       # below 100 Hz, two decimals
        value = "%.2f" % (rng.randint(5, 9999) / 100)
    elif band < 0.85:                     # audio range, at most one decimal
        value = "%.1f" % (rng.randint(1000, 99999) / 10)
    elif band < 0.97:                     # up to a few hundred kHz
        value = str(rng.randint(100, 99999) * 10)
    else:                                 # megahertz range, four significant digits
        value = str(rng.randint(1000, 7529) * 1000)
    if "." in value:
        value = value.rstrip("0").rstrip(".")
    return value


def duration(rng):
    roll = rng.random()
    if roll < 0.82:
        return "180"
    if roll < 0.88:
        return "120"
    if roll < 0.94:
        return "300"
    if roll < 0.98:
        return "60"
    return "600"


def entry_count(rng):
    roll = rng.random()
    if roll < 0.10:
        return 1
    if roll < 0.93:
        return rng.randint(2, 14)
    return rng.randint(15, MAX_ENTRIES)


def line_size(name, entries):
    return len(name) + sum(1 + len(f) + 1 + len(d) for f, d in entries)


def generate():
    rng = random.Random(SEED)
    names = make_names(rng)
    programs = [[name, "", [(frequency(rng), duration(rng)) for _ in range(entry_count(rng))]]
                for name in names]

    # The range ends and the entry-count ends each appear at least once.
    programs[3][2] = [(LOWEST, "180")]
    programs[40][2].append((HIGHEST, "60"))
    programs[77][2] = [(frequency(rng), duration(rng)) for _ in range(MAX_ENTRIES)]
    fixed = {3, 40, 77}

    optioned = rng.sample([i for i in range(len(programs)) if i not in fixed], OPTION_PROGRAMS + 1)
    for i in optioned[:-1]:
        programs[i][1] = "::BMD"
    programs[optioned[-1]][1] = "::MD"

    size = sum(line_size(p[0] + p[1], p[2]) for p in programs) + 2 * (len(programs) - 1)
    free = [i for i in range(len(programs)) if i not in fixed]
    # Too long: drop entries from programs that keep at least one.
    while TARGET_SIZE - size < 12:
        p = programs[rng.choice(free)]
        if len(p[2]) > 1:
            f, d = p[2].pop()
            size -= 1 + len(f) + 1 + len(d)
    # Then grow to the exact size with entries of chosen lengths.
    missing = TARGET_SIZE - size
    while missing:
        if missing >= 24:
            length = 10
        elif missing > 12:
            length = 7
        else:
            length = missing
        digits = length - len("\t:180")
        value = str(rng.randint(10 ** (digits - 1), 10 ** digits - 1)) if digits > 1 else str(rng.randint(1, 9))
        value = value[:6] + "0" * (len(value) - 6) if len(value) > 6 else value
        p = programs[rng.choice(free)]
        if len(p[2]) >= MAX_ENTRIES:
            continue
        p[2].append((value, "180"))
        missing -= length

    lines = [name + options + "".join("\t%s:%s" % e for e in entries) for name, options, entries in programs]
    data = "\r\n".join(lines).encode("ascii")
    assert len(data) == TARGET_SIZE, len(data)
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed file only")
    args = parser.parse_args()
    out = pathlib.Path(__file__).resolve().parent.parent / "app" / "resources" / "programs.txt"
    data = generate()
    if args.check:
        if out.read_bytes() != data:
            sys.exit("%s is not what the generator makes" % out)
        return
    out.write_bytes(data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the ranges of Unicode letters (L*) and decimal digits (Nd) for
src/cyberark/unicode_letters.cpp, from Python's own Unicode database."""
import unicodedata

ranges, start = [], None
for c in range(0x110000):
    good = not (0xD800 <= c <= 0xDFFF) and (
        unicodedata.category(chr(c)).startswith("L") or unicodedata.category(chr(c)) == "Nd")
    if good and start is None:
        start = c
    if not good and start is not None:
        ranges.append((start, c - 1))
        start = None
if start is not None:
    ranges.append((start, 0x10FFFF))
print(f"// Unicode {unicodedata.unidata_version}, {len(ranges)} ranges")
for i in range(0, len(ranges), 4):
    print("    " + " ".join("{0x%X, 0x%X}," % r for r in ranges[i:i + 4]))

#!/usr/bin/python3
"""Writes the two small fonts the styling tests use to reach the font limits.

Their metrics are chosen, not found: every printable ASCII character is a
plain box with one advance width, so the glyph sizes the encoders compute
do not depend on any installed font.

  ZoltTestWide.ttf  short and wide: the list font's average width limit
                    fails alone; "|" has no advance at all.
  ZoltTestTall.ttf  tall: the data-size limits of both fonts fail.

Needs python3-fonttools (Debian). The fonts are committed; run this only
after changing it:  /usr/bin/python3 tools/make-test-fonts.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS = 1000
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "styling", "fonts")
# A fixed date keeps the files byte-for-byte the same on every run.
TIMESTAMP = 3600 * 24 * 365 * 90


def box(advance, top):
    pen = TTGlyphPen(None)
    if advance > 0 and top > 0:
        left, right = advance // 10, advance - advance // 10
        pen.moveTo((left, 0))
        pen.lineTo((left, top))
        pen.lineTo((right, top))
        pen.lineTo((right, 0))
        pen.closePath()
    return pen.glyph()


def build(family, ascent, descent, advance, zero_advance=()):
    names = [".notdef"] + ["c%d" % code for code in range(32, 128)]
    fb = FontBuilder(UNITS, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({code: "c%d" % code for code in range(32, 128)})
    glyphs = {".notdef": box(advance, ascent)}
    metrics = {".notdef": (advance, advance // 10)}
    for code in range(32, 128):
        width = 0 if chr(code) in zero_advance else advance
        glyphs["c%d" % code] = box(width, 0 if code == 32 else ascent)
        metrics["c%d" % code] = (width, width // 10)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent, fsSelection=0x40)
    fb.setupPost()
    fb.updateHead(created=TIMESTAMP, modified=TIMESTAMP)
    fb.save(os.path.join(OUT, family.replace(" ", "") + ".ttf"))


os.makedirs(OUT, exist_ok=True)
build("Zolt Test Wide", ascent=300, descent=100, advance=800, zero_advance="|")
build("Zolt Test Tall", ascent=1600, descent=400, advance=500)

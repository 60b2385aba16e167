#!/usr/bin/env python3
"""Colour fixture faces built with fontTools: a COLR version 1 face drawing one glyph per
paint kind, an SVG-in-OpenType face and an sbix face (its PNGs made here), each with a
plain outline glyph beside them.

usage: colour_fonts.py OUT_DIR
Writes paint.ttf, svg.ttf and sbix.ttf; `CELLS` (importable) says which letter shows what.
"""

import struct
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot

UPEM = 1000

# Palette: red, green, blue, yellow, black.
PALETTE = [(1.0, 0.0, 0.0, 1.0), (0.0, 0.5, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0),
           (1.0, 1.0, 0.0, 1.0), (0.0, 0.0, 0.0, 1.0)]


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    if x1 > x0:
        pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def solid(index, alpha=1.0):
    return {"Format": ot.PaintFormat.PaintSolid, "PaletteIndex": index, "Alpha": alpha}


def on(glyph, paint):
    return {"Format": ot.PaintFormat.PaintGlyph, "Paint": paint, "Glyph": glyph}


def line(extend="pad", stops=((0.0, 0), (1.0, 2))):
    return {"Extend": extend,
            "ColorStop": [{"StopOffset": o, "PaletteIndex": i, "Alpha": 1.0} for o, i in stops]}


def var_line(stops=((0.0, 0), (1.0, 2))):
    return {"Extend": "pad",
            "ColorStop": [{"StopOffset": o, "PaletteIndex": i, "Alpha": 1.0, "VarIndexBase": 0}
                          for o, i in stops]}


def linear(extend="pad", x1=900):
    return {"Format": ot.PaintFormat.PaintLinearGradient, "ColorLine": line(extend),
            "x0": 100, "y0": 0, "x1": x1, "y1": 0, "x2": 100, "y2": 100}


# The colour glyphs of the paint face, by letter, each drawn in or around the square
# x 100..900, y 0..800.
PAINTS = {
    "A": on("square", solid(0)),
    "B": on("square", linear()),
    "C": on("square", {"Format": ot.PaintFormat.PaintRadialGradient, "ColorLine": line(),
                       "x0": 500, "y0": 400, "r0": 0, "x1": 500, "y1": 400, "r1": 400}),
    "D": on("square", {"Format": ot.PaintFormat.PaintSweepGradient, "ColorLine": line(),
                       "centerX": 500, "centerY": 400, "startAngle": 0, "endAngle": 360}),
    # A half-size square moved to the upper right quarter by a matrix.
    "E": {"Format": ot.PaintFormat.PaintTransform,
          "Transform": {"xx": 0.5, "yx": 0, "xy": 0, "yy": 0.5, "dx": 450, "dy": 400},
          "Paint": on("square", solid(1))},
    "F": {"Format": ot.PaintFormat.PaintTranslate, "dx": 400, "dy": 0,
          "Paint": on("half", solid(2))},
    "G": {"Format": ot.PaintFormat.PaintScale, "scaleX": 1.0, "scaleY": 0.5,
          "Paint": on("square", solid(0))},
    "H": {"Format": ot.PaintFormat.PaintScaleAroundCenter, "scaleX": 0.5, "scaleY": 0.5,
          "centerX": 500, "centerY": 400, "Paint": on("square", solid(1))},
    "I": {"Format": ot.PaintFormat.PaintScaleUniform, "scale": 0.5,
          "Paint": on("square", solid(2))},
    "J": {"Format": ot.PaintFormat.PaintScaleUniformAroundCenter, "scale": 0.5,
          "centerX": 500, "centerY": 400, "Paint": on("square", solid(0))},
    # A quarter turn of the left half about the centre: the bottom half.
    "K": {"Format": ot.PaintFormat.PaintRotate, "angle": 0,
          "Paint": {"Format": ot.PaintFormat.PaintRotateAroundCenter, "angle": 90,
                    "centerX": 500, "centerY": 400, "Paint": on("lefthalf", solid(1))}},
    "L": {"Format": ot.PaintFormat.PaintSkew, "xSkewAngle": 0, "ySkewAngle": 0,
          "Paint": {"Format": ot.PaintFormat.PaintSkewAroundCenter, "xSkewAngle": 20,
                    "ySkewAngle": 0, "centerX": 500, "centerY": 400,
                    "Paint": on("square", solid(2))}},
    # Blue multiplied with yellow: black, where drawn over it would stay blue.
    "M": {"Format": ot.PaintFormat.PaintComposite, "CompositeMode": "multiply",
          "SourcePaint": on("square", solid(2)), "BackdropPaint": on("square", solid(3))},
    # Layers: green square, then a blue bar across its middle.
    "N": {"Format": ot.PaintFormat.PaintColrLayers,
          "Layers": [on("square", solid(1)), on("bar", solid(2))]},
    "O": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "A"},
    # A cycle of nested glyphs: blank.
    "P": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "Q"},
    "Q": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "P"},
    "R": on("square", solid(0xFFFF)),
    "S": on("square", linear("repeat", x1=300)),
    "T": on("square", linear("reflect", x1=300)),
    # A palette index past the palette: the text's colour.
    "U": on("square", solid(40)),
    # The variable forms, read with their default values.
    "V": on("square", {"Format": ot.PaintFormat.PaintVarSolid, "PaletteIndex": 2, "Alpha": 1.0,
                       "VarIndexBase": 0}),
    "W": on("square", {"Format": ot.PaintFormat.PaintVarLinearGradient, "ColorLine": var_line(),
                       "x0": 100, "y0": 0, "x1": 900, "y1": 0, "x2": 100, "y2": 100,
                       "VarIndexBase": 0}),
    "X": {"Format": ot.PaintFormat.PaintVarTranslate, "dx": 400, "dy": 0, "VarIndexBase": 0,
          "Paint": on("half", solid(0))},
    "Y": {"Format": ot.PaintFormat.PaintVarTransform,
          "Transform": {"xx": 0.5, "yx": 0, "xy": 0, "yy": 0.5, "dx": 450, "dy": 400,
                        "VarIndexBase": 0},
          "Paint": on("square", solid(2))},
    # Red to blue, fading to half from left to right.
    "a": on("square", {"Format": ot.PaintFormat.PaintLinearGradient,
                       "ColorLine": {"Extend": "pad", "ColorStop": [
                           {"StopOffset": 0.0, "PaletteIndex": 0, "Alpha": 1.0},
                           {"StopOffset": 1.0, "PaletteIndex": 2, "Alpha": 0.5}]},
                       "x0": 100, "y0": 0, "x1": 900, "y1": 0, "x2": 100, "y2": 100}),
    # Source over, with the source half transparent: a Porter-Duff mode drawn as it is.
    "Z": {"Format": ot.PaintFormat.PaintComposite, "CompositeMode": "src_over",
          "SourcePaint": on("bar", solid(0)), "BackdropPaint": on("square", solid(2))},
}

PARTS = {"square": (100, 0, 900, 800), "half": (100, 0, 500, 800),
         "lefthalf": (100, 0, 500, 800), "bar": (100, 300, 900, 500)}


def base(fb_glyphs, cmap):
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(list(fb_glyphs))
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(fb_glyphs)
    fb.setupHorizontalMetrics({n: (1000 if n != "space" else 250, 100 if n != "space" else 0)
                               for n in fb_glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb


def paint_face(path):
    glyphs = {".notdef": box(100, 0, 900, 800), "space": box(0, 0, 0, 0),
              "plain": box(100, 0, 900, 800)}
    for name, b in PARTS.items():
        glyphs[name] = box(*b)
    for letter in PAINTS:
        glyphs[letter] = box(0, 0, 0, 0)
    cmap = {ord(c): c for c in PAINTS}
    cmap[0x20] = "space"
    cmap[ord("0")] = "plain"
    fb = base(glyphs, cmap)
    fb.setupNameTable({"familyName": "Paint Test", "styleName": "Regular"})
    fb.setupCPAL([PALETTE])
    fb.setupCOLR(PAINTS, version=1)
    fb.save(path)


def png(width, height, rgba):
    """A PNG of one colour, or (when `rgba` is None) one claiming that size with no
    pixels behind it."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    if rgba is None:
        rows = b""
    else:
        rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def sbix_face(path):
    glyphs = {".notdef": box(100, 0, 900, 800), "space": box(0, 0, 0, 0),
              "plain": box(100, 0, 900, 800), "red": box(0, 0, 0, 0), "blue": box(0, 0, 0, 0),
              "bomb": box(0, 0, 0, 0)}
    fb = base(glyphs, {0x20: "space", ord("0"): "plain", ord("r"): "red", ord("b"): "blue",
                       ord("x"): "bomb"})
    fb.setupNameTable({"familyName": "Sbix Test", "styleName": "Regular"})
    from fontTools.ttLib.tables.sbixStrike import Strike
    from fontTools.ttLib.tables.sbixGlyph import Glyph
    sbix = newTable("sbix")
    sbix.version = 1
    sbix.flags = 1
    sbix.strikes = {}
    # Two strikes: the larger is drawn. The small one is green, so a wrong pick shows.
    for ppem, colours in ((20, {"red": (0, 128, 0, 255), "blue": (0, 128, 0, 255)}),
                          (100, {"red": (255, 0, 0, 255), "blue": (0, 0, 255, 255)})):
        strike = Strike(ppem=ppem, resolution=72)
        for name in fb.font.getGlyphOrder():
            if name in colours:
                side = ppem * 8 // 10
                data = png(side, side, colours[name])
            elif name == "bomb":
                data = png(60000, 60000, None)
            else:
                continue
            strike.glyphs[name] = Glyph(glyphName=name, graphicType="png ", originOffsetX=10,
                                        originOffsetY=0, imageData=data)
        sbix.strikes[ppem] = strike
    fb.font["sbix"] = sbix
    fb.save(path)


SVG_DOC = ('<svg xmlns="http://www.w3.org/2000/svg">'
           '<defs><linearGradient id="g" x1="100" x2="900" y1="0" y2="0" '
           'gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#ff0000"/>'
           '<stop offset="1" stop-color="#0000ff"/></linearGradient></defs>'
           '<rect id="glyph{red}" x="100" y="-800" width="800" height="800" fill="#ff0000"/>'
           '<g id="glyph{grad}"><rect x="100" y="-800" width="800" height="800" fill="url(#g)"/>'
           '</g></svg>')


def svg_face(path):
    glyphs = {".notdef": box(100, 0, 900, 800), "space": box(0, 0, 0, 0),
              "plain": box(100, 0, 900, 800), "red": box(100, 0, 900, 800),
              "grad": box(100, 0, 900, 800)}
    fb = base(glyphs, {0x20: "space", ord("0"): "plain", ord("r"): "red", ord("g"): "grad"})
    fb.setupNameTable({"familyName": "Svg Test", "styleName": "Regular"})
    order = fb.font.getGlyphOrder()
    red, grad = order.index("red"), order.index("grad")
    svg = newTable("SVG ")
    svg.docList = [(SVG_DOC.format(red=red, grad=grad), red, grad)]
    fb.font["SVG "] = svg
    fb.save(path)


if __name__ == "__main__":
    out = sys.argv[1]
    paint_face(out + "/paint.ttf")
    sbix_face(out + "/sbix.ttf")
    svg_face(out + "/svg.ttf")

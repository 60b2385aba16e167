# A TrueType face with COLR layers over a CPAL palette: "A" is a green box, a half
# transparent blue bar across it, a dot in the text's colour (0xFFFF) and a layer whose
# palette index is past the palette; "B" has no layers and is drawn as its outline.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    if x1 > x0:
        pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()

boxes = {".notdef": (50, 0, 450, 700), "A": (0, 0, 0, 0), "B": (100, 0, 600, 700),
         "space": (0, 0, 0, 0), "square": (100, 0, 900, 800), "bar": (100, 600, 900, 700),
         "dot": (400, 300, 600, 500), "corner": (100, 0, 200, 100)}
glyphs = {n: box(*b) for n, b in boxes.items()}
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(list(glyphs))
fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x20: "space"})
fb.setupGlyf(glyphs)
# The left side bearings are the boxes' left edges, as a renderer places outlines by them.
fb.setupHorizontalMetrics({n: (1000 if n != "space" else 250, b[0] if b[2] > b[0] else 0)
                           for n, b in boxes.items()})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Layer Test", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.setupCPAL([[(0.0, 0.5, 0.0, 1.0), (0.0, 0.0, 1.0, 0.5)]])
fb.setupCOLR({"A": [("square", 0), ("bar", 1), ("dot", 0xFFFF), ("corner", 7)]}, version=0)
fb.save(sys.argv[1])

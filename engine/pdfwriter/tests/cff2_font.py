# A variable CFF2 face over a weight axis (100 to 900), built from three CFF masters by
# varLib: A is a box whose right side moves with the weight, B a quadratic bowl, and 300
# small boxes for U+0100 on carry the glyph ids past 256.
import os, sys, tempfile
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.designspaceLib import DesignSpaceDocument, AxisDescriptor, SourceDescriptor
from fontTools import varLib

def master(path, grow):
    def box(p, x0, y0, x1, y1):
        p.moveTo((x0, y0)); p.lineTo((x1, y0)); p.lineTo((x1, y1)); p.lineTo((x0, y1)); p.closePath()
    shapes = [(".notdef", lambda p: box(p, 50, 0, 450, 700), 500),
              ("A", lambda p: box(p, 100, 0, 500 + grow, 700), 600 + grow),
              ("B", lambda p: (p.moveTo((100, 0)), p.qCurveTo((600 + grow, 0), (600 + grow, 700)),
                               p.lineTo((100, 700)), p.closePath()), 650 + grow),
              ("space", lambda p: None, 250)]
    shapes += [(f"e{i}", lambda p: box(p, 100, 0, 400, 300), 500) for i in range(300)]
    charstrings, metrics = {}, {}
    for name, draw, width in shapes:
        pen = T2CharStringPen(width, None)
        draw(pen)
        charstrings[name] = pen.getCharString()
        metrics[name] = (width, 0)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([s[0] for s in shapes])
    cmap = {0x41: "A", 0x42: "B", 0x20: "space"}
    cmap.update({0x100 + i: f"e{i}" for i in range(300)})
    fb.setupCharacterMap(cmap)
    fb.setupCFF("PlainTwo-Regular", {"FullName": "Plain Two"}, charstrings, {})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Plain Two", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)

work = tempfile.mkdtemp()
doc = DesignSpaceDocument()
axis = AxisDescriptor()
axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 100, 400, 900
doc.addAxis(axis)
for weight, grow in [(100, -100), (400, 0), (900, 200)]:
    path = os.path.join(work, f"m{weight}.otf")
    master(path, grow)
    src = SourceDescriptor()
    src.path, src.location = path, {"Weight": weight}
    doc.addSource(src)
font, _, _ = varLib.build(doc)
font.save(sys.argv[1])

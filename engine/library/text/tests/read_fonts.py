#!/usr/bin/env python3
"""The tests' oracle: reads each face of the given font files with fontTools and prints
one line per face of the stored values the engine reads, in a plain text form.

Lines: "face FILE INDEX", then "key value..." lines, then "end".
"""

import sys

from fontTools.ttLib import TTCollection, TTFont


def decode(rec):
    if rec.platformID == 0 or (rec.platformID == 3 and rec.platEncID in (0, 1)):
        data = rec.string
        if len(data) % 2:
            data = data[:-1]
        try:
            return data.decode("utf-16-be")
        except UnicodeDecodeError:
            return None
    if rec.platformID == 1 and rec.platEncID == 0:
        return rec.string.decode("mac_roman")
    return None


def find_name(font, name_id):
    if "name" not in font:
        return None
    for rec in font["name"].names:
        if rec.nameID == name_id:
            text = decode(rec)
            if text is not None:
                return text
    return None


def coverage(font):
    points = set()
    if "cmap" in font:
        for t in font["cmap"].tables:
            unicode = t.platformID == 0 or (t.platformID == 3 and (
                t.platEncID == 1 or (t.platEncID == 10 and t.format in (12, 13))))
            if unicode and t.format not in (8, 14):
                points.update(t.cmap.keys())
    runs, cursor = [], 0
    for c in sorted(points):
        if runs and c == cursor:
            runs[-1] += 1
        else:
            runs += [c - cursor, 1]
        cursor = c + 1
    return runs


MATH_FIELDS = """AxisHeight AccentBaseHeight FlattenedAccentBaseHeight SubscriptShiftDown SubscriptTopMax
SubscriptBaselineDropMin SuperscriptShiftUp SuperscriptShiftUpCramped SuperscriptBottomMin
SuperscriptBaselineDropMax SubSuperscriptGapMin SuperscriptBottomMaxWithSubscript SpaceAfterScript
UpperLimitGapMin UpperLimitBaselineRiseMin LowerLimitGapMin LowerLimitBaselineDropMin StackTopShiftUp
StackTopDisplayStyleShiftUp StackBottomShiftDown StackBottomDisplayStyleShiftDown StackGapMin
StackDisplayStyleGapMin FractionNumeratorShiftUp FractionNumeratorDisplayStyleShiftUp
FractionDenominatorShiftDown FractionDenominatorDisplayStyleShiftDown FractionNumeratorGapMin
FractionNumDisplayStyleGapMin FractionRuleThickness FractionDenominatorGapMin
FractionDenomDisplayStyleGapMin SkewedFractionHorizontalGap SkewedFractionVerticalGap OverbarVerticalGap
OverbarRuleThickness OverbarExtraAscender UnderbarVerticalGap UnderbarRuleThickness
UnderbarExtraDescender RadicalVerticalGap RadicalDisplayStyleVerticalGap RadicalRuleThickness
RadicalExtraAscender RadicalKernBeforeDegree RadicalKernAfterDegree""".split()


def show(font, path, index):
    out = [f"face {path} {index}"]
    for nid in (1, 4, 6):
        v = find_name(font, nid)
        out.append(f"name{nid} " + ("-" if v is None else v.encode("unicode_escape").decode("ascii")))
    out.append(f"upem {font['head'].unitsPerEm}")
    if "OS/2" in font:
        o = font["OS/2"]
        raw = font.reader["OS/2"] if font.reader else b""
        out.append(f"os2 {o.version} {o.usWeightClass} {o.usWidthClass} {o.fsSelection} {raw[32]} {raw[33]}")
        x = getattr(o, "sxHeight", None)
        c = getattr(o, "sCapHeight", None)
        out.append(f"os2m {o.sTypoAscender} {o.sTypoDescender} {o.yStrikeoutPosition} {o.yStrikeoutSize} "
                   f"{-1 if x is None else x} {-1 if c is None else c} {o.ySubscriptYOffset} {o.ySuperscriptYOffset}")
    if "post" in font:
        p = font["post"]
        out.append(f"post {int(p.isFixedPitch != 0)} {p.underlinePosition} {p.underlineThickness}")
    if "fvar" in font:
        for a in font["fvar"].axes:
            lo, d, hi = a.minValue, a.defaultValue, a.maxValue
            out.append(f"axis {a.axisTag} {min(lo, d)!r} {d!r} {max(d, hi)!r}")
    if "MATH" in font:
        mc = font["MATH"].table.MathConstants
        vals = [mc.ScriptPercentScaleDown, mc.ScriptScriptPercentScaleDown, mc.DisplayOperatorMinHeight]
        vals += [getattr(mc, f).Value for f in MATH_FIELDS] + [mc.RadicalDegreeBottomRaisePercent]
        out.append("math " + " ".join(str(v) for v in vals))
    out.append("coverage " + " ".join(str(r) for r in coverage(font)))
    out.append("end")
    return out


def main():
    lines = []
    for path in sys.argv[1:]:
        if open(path, "rb").read(4) == b"ttcf":
            for i, f in enumerate(TTCollection(path).fonts):
                lines += show(f, path, i)
        else:
            lines += show(TTFont(path, lazy=False), path, 0)
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

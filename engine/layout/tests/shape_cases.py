#!/usr/bin/env python3
"""Paragraph preparation through `morvane-dev shape --json`: each case is a small document,
shaped with the crafted fonts, and a check of what the command prints for it.

usage: shape_cases.py MORVANE_DEV FONT_DIR WORK_DIR
"""

import json
import subprocess
import sys
from pathlib import Path

DEV, FONTS, WORK = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
WORK.mkdir(parents=True, exist_ok=True)


def shape(source, *extra):
    path = WORK / "case.mrv"
    path.write_text(source, encoding="utf-8")
    r = subprocess.run([DEV, "shape", str(path), "--json", "--font-path", str(FONTS), *extra],
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise AssertionError(f"exit {r.returncode}: {r.stdout}{r.stderr}")
    return json.loads(r.stdout), r.stderr


def texts(par):
    return [i for i in par["items"] if i["kind"] == "text"]


def glyphs(par):
    return [g for i in texts(par) for g in i["glyphs"]]


def near(a, b):
    return abs(a - b) < 1e-3


GAPPY = '#set text(font: "Gappy")\n'
CJK = '#set text(font: "Kanji Punct")\n'

# (name, source, check(doc, stderr)) — a check returns nothing or raises.
CASES = []


def case(name, source):
    def wrap(f):
        CASES.append((name, source, f))
        return f
    return wrap


# ---- Configuration ----

@case("indent: all false indents only a consecutive paragraph",
      GAPPY + '#set par(first-line-indent: 1em)\na\n\na\n\n#block[x]\n\na\n')
def _(d, e):
    assert [p["config"]["first-line-indent"] for p in d["paragraphs"]] == ["0pt", "11pt", "0pt"]


@case("indent: all true indents every situation",
      GAPPY + '#set par(first-line-indent: (amount: 1em, all: true))\na\n\na\n\n#block[x]\n\na\n')
def _(d, e):
    assert [p["config"]["first-line-indent"] for p in d["paragraphs"]] == ["11pt"] * 3


@case("indent: a centred paragraph gets none",
      GAPPY + '#set par(first-line-indent: 2em)\n#set align(center)\na\n\nb\n')
def _(d, e):
    assert [(p["config"]["align"], p["config"]["first-line-indent"]) for p in d["paragraphs"]] == \
        [("center", "0pt")] * 2


@case("indent: a right-to-left paragraph aligned at its start gets one",
      GAPPY + '#set par(first-line-indent: 2em)\n#set text(dir: rtl)\na\n\nb\n')
def _(d, e):
    assert [(p["config"]["align"], p["config"]["first-line-indent"]) for p in d["paragraphs"]] == \
        [("right", "0pt"), ("right", "22pt")]


@case("linebreaks: auto is optimized when justified, else simple",
      GAPPY + 'a\n\n#set par(justify: true)\nb\n')
def _(d, e):
    assert [p["config"]["linebreaks"] for p in d["paragraphs"]] == ["simple", "optimized"]


@case("lang: one German word breaks uniformity",
      GAPPY + 'a a\n\na #text(lang: "de")[a]\n')
def _(d, e):
    assert [p["config"]["lang"] for p in d["paragraphs"]] == ["en", "mixed"]


@case("hyphenate: an explicit value equal to auto's still disagrees",
      GAPPY + 'a\n\na #text(hyphenate: false)[a]\n\n#set text(hyphenate: true)\na #text(hyphenate: true)[a]\n')
def _(d, e):
    assert [p["config"]["hyphenate"] for p in d["paragraphs"]] == ["false", "mixed", "true"]


# ---- Collection ----

@case("weak spaces: two in a row keep the larger, the second leaves a zero-length span",
      GAPPY + 'a#h(5pt, weak: true)#h(7pt, weak: true)c\n')
def _(d, e):
    p = d["paragraphs"][0]
    ab = [i for i in p["items"] if i["kind"] == "absolute"]
    assert len(ab) == 1 and near(ab[0]["amount"], 7) and ab[0]["weak"], ab
    assert p["text"] == "a c", p["text"]
    assert p["spans"] == [1, 1, 0, 1], p["spans"]


@case("embeddings: opposite-direction words are wrapped",
      GAPPY + 'a #text(dir: rtl)[c] a\n\n#set text(dir: rtl)\na #text(dir: ltr)[c]\n')
def _(d, e):
    a, b = d["paragraphs"]
    assert "\u202bc\u202c" in a["text"], a["text"]
    assert "\u202ac\u202c" in b["text"], b["text"]


@case("smart quotes: at the start, and after a zero-width joiner looking past it",
      GAPPY + '"a" a \u200d\'c\'\n')
def _(d, e):
    t = d["paragraphs"][0]["text"]
    assert t.startswith("\u201c"), t
    # The character before the joiner is a space, so the quote opens.
    assert "\u200d\u2018c\u2019" in t, t


@case("line breaks: justified U+2028, plain U+000A",
      GAPPY + 'a #linebreak(justify: true) c \\ x\n')
def _(d, e):
    t = d["paragraphs"][0]["text"]
    assert "\u2028" in t and "\n" in t, repr(t)


@case("zero spacing leaves no trace",
      GAPPY + 'a#h(0pt)c\n')
def _(d, e):
    p = d["paragraphs"][0]
    assert p["text"] == "ac" and len(p["items"]) == 1 and p["spans"] == [1, 1], p


@case("a fractional box waits for finalisation",
      GAPPY + 'a #box(width: 1fr)[x] c\n')
def _(d, e):
    fr = [i for i in d["paragraphs"][0]["items"] if i["kind"] == "fractional"]
    assert len(fr) == 1 and fr[0]["box"] and fr[0]["fr"] == 1, fr


@case("a heading, shown as a block, among the children is dropped with a warning",
      GAPPY + '#par[a #heading[Head] c]\n')
def _(d, e):
    assert "block may not occur inside of a paragraph and was ignored" in e, e
    assert "Head" not in d["paragraphs"][0]["text"]


# ---- Inline boxes ----

def frames(d):
    return [i for i in d["paragraphs"][0]["items"] if i["kind"] == "frame"]


@case("boxes: empty, inset growth, horizon with a shift, clip without fill, fill, label",
      GAPPY + 'a #box() #box(inset: (x: 10%))[#block(width: 80pt, height: 5pt)] '
      '#box(height: 10pt, width: 4pt, baseline: (at: horizon, shift: 2pt)) '
      '#box(clip: true, width: 5pt, height: 5pt)[#block(width: 9pt, height: 9pt, fill: red)] '
      '#box(fill: red, width: 5pt, height: 6pt) #box(width: 3pt)[#block(height: 1pt)]<mark> c\n')
def _(d, e):
    empty, inset, shifted, clipped, filled, labelled = frames(d)
    assert (empty["width"], empty["height"], empty["items"]) == (0, 0, 0), empty
    assert inset["width"] == 100 and inset["contents"][0]["x"] == 10, inset
    assert shifted["baseline"] == 3, shifted  # 10 / 2 - 2
    assert clipped["contents"][0]["kind"] == "group" and clipped["contents"][0]["clip"], clipped
    assert len(clipped["contents"]) == 1, "no background"
    assert filled["contents"][0]["kind"] == "shape", filled
    assert any(c.get("label") for c in labelled["contents"]), labelled


# ---- Preparation ----

@case("bidi: none for pure left-to-right text, kept with one Arabic word",
      GAPPY + 'a c\n\na \u0645\u0631 c\n')
def _(d, e):
    a, b = d["paragraphs"]
    assert a["bidi"] is None and b["bidi"] is not None
    assert len(b["bidi"]) == len(b["text"].encode()), "one level per byte"


@case("bidi: none for pure Arabic under rtl, kept with one foreign word",
      '#set text(dir: rtl)\n\u0645\u0631\u062d\n\n\u0645\u0631 abc \u0645\n')
def _(d, e):
    a, b = d["paragraphs"]
    assert a["bidi"] is None and b["bidi"] is not None


@case("scripts: abc漢字 is two runs, a, 漢 splits before 漢; a given script keeps one",
      GAPPY + 'abc漢字\n\na, 漢\n\n#set text(script: "latn")\nabc漢字\n')
def _(d, e):
    a, b, c = d["paragraphs"]
    assert [t["text"] for t in texts(a)] == ["abc", "漢字"], texts(a)
    assert [t["text"] for t in texts(b)] == ["a, ", "漢"], texts(b)
    assert [t["text"] for t in texts(c)] == ["abc漢字"], texts(c)


@case("items: a frame takes three bytes, a tag none, indices one per byte",
      GAPPY + 'a #box[x] #metadata(1)c\n')
def _(d, e):
    p = d["paragraphs"][0]
    kinds = {i["kind"]: i for i in p["items"]}
    assert kinds["frame"]["end"] - kinds["frame"]["start"] == 3
    assert all(i["end"] == i["start"] for i in p["items"] if i["kind"] == "tag")
    assert any(i["kind"] == "tag" for i in p["items"]), p["items"]
    assert p["indices"] == len(p["text"].encode())


def cjk_pair(d, i):
    return glyphs(d["paragraphs"][i])


@case("CJK-Latin spacing: 漢A widens 漢 on the right, A漢 on the left and shifts it",
      CJK + '漢A\n\nA漢\n')
def _(d, e):
    han, a = cjk_pair(d, 0)
    assert near(han["advance"], 1.25) and near(han["shrink"][1], 0.125) and near(han["x_offset"], 0), han
    a, han = cjk_pair(d, 1)
    assert near(han["advance"], 1.25) and near(han["x_offset"], 0.25) and near(han["shrink"][0], 0.125), han
    assert a["justifiable"]


@case("CJK-Latin spacing: digit, # and Cyrillic neighbours get it, ! does not",
      CJK + '漢1\n\n漢\\#\n\n漢д\n\n漢!\n')
def _(d, e):
    adv = [glyphs(p)[0]["advance"] for p in d["paragraphs"]]
    assert [near(a, 1.25) for a in adv] == [True, True, True, False], adv


@case("CJK-Latin spacing: a superscript or a box separates, a tag does not",
      CJK + '漢#super[A]\n\n漢#box[x]A\n\n漢#metadata(1)A\n')
def _(d, e):
    adv = [glyphs(p)[0]["advance"] for p in d["paragraphs"]]
    assert [near(a, 1.25) for a in adv] == [False, False, True], adv


@case("CJK-Latin spacing: none changes nothing",
      CJK + '#set text(cjk-latin-spacing: none)\n漢A\n')
def _(d, e):
    assert near(glyphs(d["paragraphs"][0])[0]["advance"], 1.0)


# ---- Shaping and fallback ----

def fonts_of(p):
    return [g["font"] for g in glyphs(p)]


@case("fallback: a middle cluster, left to right and right to left",
      '#set text(font: ("Gappy", "Filler"))\nabc\n\n\u202eabc\u202c\n')
def _(d, e):
    ltr, rtl = d["paragraphs"]
    assert fonts_of(ltr) == ["Gappy", "Filler", "Gappy"], fonts_of(ltr)
    g = glyphs(ltr)
    assert [(x["start"], x["end"]) for x in g] == [(0, 1), (1, 2), (2, 3)]
    r = [t for t in texts(rtl) if t["dir"] == "rtl" and t["glyphs"]][0]
    assert [x["font"] for x in r["glyphs"]] == ["Gappy", "Filler", "Gappy"], r
    starts = [x["start"] for x in r["glyphs"]]
    assert starts == sorted(starts, reverse=True), "visual order"
    spans = sorted((x["start"], x["end"]) for x in r["glyphs"])
    assert all(a[1] == b[0] for a, b in zip(spans, spans[1:])), spans


@case("coverage: a restricted family serves only its characters, unless listed again",
      '#set text(font: ((name: "Kanji Punct", covers: "latin-in-cjk"), "Gappy"))\nA\u201da\n\n'
      '#set text(font: ((name: "Kanji Punct", covers: "latin-in-cjk"), "Filler", "Kanji Punct"))\nA\u201d\n')
def _(d, e):
    a, b = d["paragraphs"]
    assert fonts_of(a) == ["Kanji Punct", "Gappy", "Gappy"], fonts_of(a)
    assert fonts_of(b) == ["Kanji Punct", "Kanji Punct"], fonts_of(b)


@case("notdef: with fallback off a missing character is glyph 0 of the first font, safe",
      '#set text(font: "Gappy", fallback: false)\naqa\n')
def _(d, e):
    g = glyphs(d["paragraphs"][0])
    assert g[1]["id"] == 0 and g[1]["safe"] and g[1]["font"] == "Gappy", g


@case("no-break space: narrowed to the space's width",
      GAPPY + 'a~a\n')
def _(d, e):
    g = glyphs(d["paragraphs"][0])
    assert g[1]["c"] == 0xA0 and near(g[1]["advance"], 0.25), g[1]


@case("spacing 200% doubles spaces",
      GAPPY + '#set text(spacing: 200%)\na a\n')
def _(d, e):
    assert near(glyphs(d["paragraphs"][0])[1]["advance"], 0.5)


@case("tracking: every cluster but the last, a multi-glyph cluster once",
      '#set text(font: "Filler", tracking: 0.1em)\na\u0301fib\n')
def _(d, e):
    g = glyphs(d["paragraphs"][0])
    adv = [round(x["advance"], 4) for x in g]
    # a, combining acute (same cluster), the fi ligature, b
    assert adv == [0.6, 0.1, 0.62, 0.6], adv


@case("punctuation: zh-HK keeps adjacent marks, zh and ja compress half an em",
      CJK + '#text(lang: "zh", region: "HK")[。」]\n\n#text(lang: "zh")[。」]\n\n#text(lang: "ja")[。」]\n')
def _(d, e):
    adv = [[round(g["advance"], 4) for g in glyphs(p)] for p in d["paragraphs"]]
    assert adv == [[1.0, 1.0], [0.5, 1.0], [0.5, 1.0]], adv


@case("superscript: the font's feature when it covers all, synthesized when one misses",
      '#set text(font: "Supsy")\n#super[aa]\n\n#super[ab]\n')
def _(d, e):
    typo, synth = [glyphs(p) for p in d["paragraphs"]]
    assert all(g["size"] == 11 and near(g["y_offset"], 0) for g in typo), typo
    assert typo[0]["advance"] == 0.3, "the feature's glyph"
    assert all(near(g["size"], 6.6) and near(g["y_offset"], 0.5) for g in synth), synth


@case("plans: weights and regions are distinct plans, the normal plan comes back",
      '#set text(font: "Varied")\nA\n\n#text(weight: 700)[A]\n\n#text(lang: "zh", region: "TW")[A]\n\n'
      '#text(lang: "zh")[A]\n\n#set text(font: "Supsy")\na#super[a]aa\n')
def _(d, e):
    # Varied at 400 and 700, zh-TW and zh, Supsy normal and with sups: six distinct plans,
    # though Supsy's normal text asks twice.
    assert d["plans_built"] == 6, d["plans_built"]
    assert d["plan_requests"] == 7, d["plan_requests"]


def main():
    passed = failed = 0
    for name, source, check in CASES:
        try:
            doc, err = shape(source)
            check(doc, err)
            passed += 1
        except Exception as ex:  # noqa: BLE001 - every failure is reported
            failed += 1
            print(f"FAIL {name}: {ex}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

"""`morvane-dev compile -o` writes tagged PDFs: small documents and the structure tree that
`pdfinfo -struct-text` reads back, the PDF/UA-1 refusals with their messages, and the
XMP entry of the standard, and attached files. Every written file passes `qpdf --check`.

usage: tagged_pdf.py MORVANE_DEV WORK_DIR EXAMPLE_DIR
"""

import json
import os
import re
import shutil
import subprocess
import sys

FONTS = ["--font-path", "/usr/share/fonts/truetype/dejavu",
         "--font-path", "/usr/share/fonts/opentype/inter",
         "--font-path", "/usr/share/texmf/fonts/opentype/public/lm-math"]
HEAD = '#set text(font: "DejaVu Sans")\n'
TITLED = '#set document(title: [T])\n' + HEAD
MATH = '#show math.equation: set text(font: "Latin Modern Math")\n'
DATE = ["--creation-time", "2026-01-02T03:04:05Z"]
# Layout attributes as pdfinfo lists them, indented by n spaces.
def table_border(n):
    return (" " * n + "/BorderThickness 1\n" + " " * n +
            "/BorderColor [[0 0 0] [0 0 0] [0 0 0] [0 0 0]]\n")


def solid(n):
    return " " * n + "/BorderStyle [/Solid /Solid /Solid /Solid]\n"


BLUE = '[' + ' '.join(['[0 0.454902 0.85098]'] * 4) + ']'


# Text directly in an element that only groups blocks, in its block span, indented by n.
def block_span(n, *texts):
    return (" " * n + "Span (inline):\n" + " " * n + "   /Placement /Block\n" +
            "".join(" " * n + f'  "{t}"\n' for t in texts))

# A footnote whose entry breaks over two pages, the entry's second paragraph running on to
# the next page, after `tail` in the body; and the tree that reads the entry whole where it
# is referenced, with `body` after it.
def words(w, n):
    return " ".join([w] * n)


def broken_entry(tail):
    return (HEAD + "#set page(width: 6cm, height: 4cm, margin: 5mm)\n#set text(size: 8pt)\n" +
            words("d", 50) + " #footnote[B\n\n" + words("c", 90) + "]" + tail)


def broken_entry_tree(body):
    line = lambda n, t: " " * n + '"' + t + '"\n'
    return ('Document\n  P (block)\n' + line(4, "d " * 18) * 2 + line(4, "d " * 14) +
            '    Lbl (block)\n      Link (inline)\n        Span (inline):\n'
            '           /LineHeight 3.91672\n           /BaselineShift 2.68677\n'
            '          "1"\n        Object 6 0\n    Note (inline)\n      P (block)\n'
            '        Lbl (block)\n          Link (inline)\n            Span (inline):\n'
            '               /LineHeight 3.32921\n               /BaselineShift 2.28375\n'
            '              "1"\n            Object 7 0\n        "B"\n      P (block)\n' +
            line(8, "c " * 24) * 3 + line(8, words("c", 18)) + body)


# name, source, extra flags, expected structure tree (None: compile fails with `error`).
TREES = [
    ("no tagged element gives the root alone", HEAD + "#pdf.artifact[furniture]\n", [],
     "Document\n"),
    ("paragraph with strong and emphasis", HEAD + "A *b* _c_\n", [],
     'Document\n  P (block)\n    "A "\n    Span (inline)\n      "b"\n    " "\n'
     '    Span (inline)\n      "c"\n'),
    ("bullet list: label and body in each item", HEAD + "- one\n- two\n", [],
     'Document\n  L (block):\n     /ListNumbering /Circle\n    LI (block)\n      Lbl (block)\n        "\u2022"\n'
     '      LBody (block)\n        "one"\n    LI (block)\n      Lbl (block)\n'
     '        "\u2022"\n      LBody (block)\n        "two"\n'),
    ("term list: the separator is an artifact", HEAD + "/ Term: text\n", [],
     'Document\n  L (block):\n     /ListNumbering /None\n    LI (block)\n      Lbl (block)\n        Span (inline)\n'
     '          "Term"\n      LBody (block)\n        "text"\n'),
    ("a nested list ending an item follows it in the outer list",
     HEAD + "- one\n  - inner\n- two\n", [],
     'Document\n  L (block):\n     /ListNumbering /Circle\n    LI (block)\n      Lbl (block)\n        "\u2022"\n'
     '      LBody (block)\n        P (block)\n          "one"\n    L (block):\n'
     '       /ListNumbering /Circle\n'
     '      LI (block)\n        Lbl (block)\n          "\u2023"\n        LBody (block)\n'
     '          "inner"\n    LI (block)\n      Lbl (block)\n        "\u2022"\n'
     '      LBody (block)\n        "two"\n'),
    # Tables drawn with the default 1pt black stroke: the table carries the border, its
    # cells only their border style.
    ("table rows with header cells", HEAD + "#table(columns: 2, table.header[A][B], [1], [2])\n",
     [], 'Document\n  Table (block):\n' + table_border(5) + '    THead\n      TR\n'
     '        TH <U1x0y0>:\n' + solid(11) + '           /Scope /Column\n          "A"\n'
     '        TH <U1x1y0>:\n' + solid(11) + '           /Scope /Column\n          "B"\n'
     '    TBody\n      TR\n        TD:\n' + solid(11) +
     '           /Headers [(U1x0y0)]\n          "1"\n        TD:\n' + solid(11) +
     '           /Headers [(U1x1y0)]\n          "2"\n'),
    ("a table of data rows only has no row groups",
     TITLED + "#table(columns: 2, [1], [2])\n", ["--pdf-standard", "ua-1"],
     'Document\n  Table (block):\n     /BBox [77.0746 757.666 98.7621 765.83]\n' +
     table_border(5) + '    TR\n      TD:\n' + solid(9) + '        "1"\n      TD:\n' + solid(9) +
     '        "2"\n'),
    ("a row header and a 2 x 1 data cell",
     HEAD + "#set text(lang: \"en\")\n#table(columns: 3, pdf.header-cell(scope: \"row\")[R], "
     "table.cell(colspan: 2)[wide])\n", ["--feature", "a11y-extras"],
     'Document\n  Table (block):\n' + table_border(5) + '    TR\n      TH <U1x0y0>:\n' +
     solid(9) + '         /Scope /Row\n        "R"\n      TD:\n' + solid(9) +
     '         /Headers [(U1x0y0)]\n         /ColSpan 2\n        "wide"\n'),
    ("the second table's ids", HEAD + "#table(table.header[A], [1])\n#table(table.header[B], [2])\n",
     [], 'Document\n  Table (block):\n' + table_border(5) + '    THead\n      TR\n'
     '        TH <U1x0y0>:\n' + solid(11) + '           /Scope /Column\n          "A"\n'
     '    TBody\n      TR\n        TD:\n' + solid(11) +
     '           /Headers [(U1x0y0)]\n          "1"\n  Table (block):\n' + table_border(5) +
     '    THead\n      TR\n        TH <U2x0y0>:\n' + solid(11) +
     '           /Scope /Column\n          "B"\n    TBody\n      TR\n        TD:\n' +
     solid(11) + '           /Headers [(U2x0y0)]\n          "2"\n'),
    ("a table's own lines and fills: each cell its borders and background",
     HEAD + '#table(columns: 2, stroke: none, fill: (x, y) => if x == 0 { red }, '
     'table.hline(y: 1, stroke: (paint: blue, dash: "dashed")), [a], [b])\n', [],
     'Document\n  Table (block)\n    TR\n      TD:\n'
     '         /BorderStyle [/None /None /None /Dashed]\n         /BorderThickness [0 0 0 1]\n'
     '         /BorderColor ' + BLUE + '\n         /BackgroundColor [1 0.254902 0.211765]\n'
     '        "a"\n      TD:\n         /BorderStyle [/None /None /None /Dashed]\n'
     '         /BorderThickness [0 0 0 1]\n         /BorderColor ' + BLUE + '\n        "b"\n'),
    ("a side set on the cell wins the side its neighbour shares; the table keeps its colour",
     HEAD + "#table(columns: 2, [a], table.cell(stroke: (left: 2pt + red))[b])\n", [],
     'Document\n  Table (block):\n     /BorderColor [[0 0 0] [0 0 0] [0 0 0] [0 0 0]]\n'
     '    TR\n      TD:\n' + solid(9) + '         /BorderThickness [1 1 2 1]\n'
     '         /BorderColor [[0 0 0] [0 0 0] [1 0.254902 0.211765] [0 0 0]]\n        "a"\n'
     '      TD:\n' + solid(9) + '         /BorderThickness [2 1 1 1]\n'
     '         /BorderColor [[1 0.254902 0.211765] [0 0 0] [0 0 0] [0 0 0]]\n        "b"\n'),
    ("highlighted and underlined text in spans that say so",
     HEAD + "A #highlight[b *c*] #underline(stroke: 1pt + red)[d] e\n", [],
     'Document\n  P (block)\n    "A "\n    Span (inline):\n'
     '       /BackgroundColor [1 0.992157 0.0666667]\n      "b "\n    Span (inline)\n'
     '      Span (inline):\n         /BackgroundColor [1 0.992157 0.0666667]\n        "c"\n'
     '    " "\n    Span (inline):\n       /TextDecorationType /Underline\n'
     '       /TextDecorationColor [1 0.254902 0.211765]\n       /TextDecorationThickness 1\n'
     '      "d"\n    " e"\n'),
    ("set rules give the highlight's fill and the underline's stroke",
     HEAD + "#set highlight(fill: blue)\n#set underline(stroke: 2pt + red)\n"
     "A #highlight[b] #underline[c]\n", [],
     'Document\n  P (block)\n    "A "\n    Span (inline):\n'
     '       /BackgroundColor [0 0.454902 0.85098]\n      "b"\n    " "\n    Span (inline):\n'
     '       /TextDecorationType /Underline\n       /TextDecorationColor [1 0.254902 0.211765]\n'
     '       /TextDecorationThickness 2\n      "c"\n'),
    ("page numbers are footers, not content",
     '#set page(numbering: "1")\n' + HEAD + "Body.\n", [],
     'Document\n  P (block)\n    "Body."\n'),
    ("a link holds its text and its annotation",
     HEAD + 'See #link("https://example.org")[the site] now.\n', [],
     'Document\n  P (block)\n    "See "\n    Link (inline)\n      "the site"\n'
     '      Object 6 0\n    " now."\n'),
    ("images and equations with alt text pass PDF/UA-1",
     TITLED + MATH + '#image("first.png", width: 1cm, alt: "A garden")\n\n'
     '#set math.equation(alt: "x squared")\n$x^2$\n', ["--pdf-standard", "ua-1"],
     'Document\n  Figure:\n     /Placement /Block\n    ""\n  P (block)\n    Formula:\n'
     '       /BBox [71.1851 731.292 81.0466 740.519]\n      "\U0001d465"\n      "2"\n'),
    ("a block equation and a code block are placed as blocks",
     HEAD + MATH + '#set math.equation(alt: "x")\n$ x $\n\n```\nint\n```\n', [],
     'Document\n  Formula:\n     /Placement /Block\n    "\U0001d465"\n  Code (inline):\n'
     '     /Placement /Block\n    P (block)\n      "int"\n'),
    # Each line of a code block is a paragraph, an empty one too; inline code has none.
    ("the lines of a code block", HEAD + "```\nint a;\n\nint b;\n```\nSome `inline` code.\n",
     [], 'Document\n  Code (inline):\n     /Placement /Block\n    P (block)\n      "int a;"\n'
     '    P (block)\n    P (block)\n      "int b;"\n  P (block)\n    "Some "\n'
     '    Code (inline)\n      "inline"\n    " code."\n'),
    # The document's title element, which earlier versions read as a paragraph.
    ("the title element", TITLED + "#title()\nText.\n", [],
     'Document\n  P (block)\n    "T"\n  P (block)\n    "Text."\n'),
    ("headings 1, 2, 3, then 1 pass PDF/UA-1",
     TITLED + "= A\n== B\n=== C\n= D\n", ["--pdf-standard", "ua-1"],
     'Document\n  H1 "A" (block)\n    "A"\n  H2 "B" (block)\n    "B"\n  H3 "C" (block)\n    "C"\n'
     '  H1 "D" (block)\n    "D"\n'),
    # The title of an outline is a heading before its TOC, which holds only entries.
    ("an outline with its title passes PDF/UA-1",
     TITLED + '#set text(lang: "en")\n#outline()\n= A\n', ["--pdf-standard", "ua-1"],
     'Document\n  H1 "Contents" (block)\n    "Contents"\n  TOC\n    TOCI\n      Reference (inline):\n'
     '         /Placement /Block\n        Link (inline)\n          "A "\n          " 1"\n'
     '          Object 7 0\n  H1 "A" (block)\n    "A"\n'),
    # A grid's cells are read row by row, whatever their place in the source; the cell
    # the layout adds to fill the last row is said too, empty.
    ("grid cells in their rows",
     HEAD + "#grid(columns: 2, grid.cell(x: 1, y: 0)[b], grid.cell(x: 0, y: 0)[a], [c])\n", [],
     'Document\n  Div\n    Div\n' + block_span(6, "a") + '    Div\n' + block_span(6, "b") +
     '    Div\n' + block_span(6, "c") + '    Div\n'),
    ("a grid cell broken over two pages is one cell",
     HEAD + "#set page(height: 6cm)\n#grid(columns: 2, [a #v(4cm) b], [d])\n", [],
     'Document\n  Div\n    Div\n      P (block)\n        "a"\n      P (block)\n        "b"\n'
     '    Div\n' + block_span(6, "d")),
    ("a grid's header repeated on the next page is furniture",
     HEAD + "#set page(height: 3cm)\n#grid(grid.header[H], ..range(4).map(i => [#i #v(4mm)]))\n",
     [], 'Document\n  Div\n    Div\n' + block_span(6, "H") + ''.join(
         f'    Div\n      P (block)\n        "{i}"\n' for i in range(4))),
    # Markers that do not nest: paragraphs stay whole, the strong goes on in the next one.
    ("a strong across a paragraph break splits only the strong", HEAD + "A #strong[b\n\nc] d\n",
     [], 'Document\n  P (block)\n    "A "\n    Span (inline)\n      "b"\n  P (block)\n'
     '    Span (inline)\n      "c"\n    " d"\n'),
    ("the same under PDF/UA-1", TITLED + '#set text(lang: "en")\nA #strong[b\n\nc] d\n',
     ["--pdf-standard", "ua-1"],
     'Document\n  P (block)\n    "A "\n    Span (inline)\n      "b"\n  P (block)\n'
     '    Span (inline)\n      "c"\n    " d"\n'),
    # Content laid out away from its element is read where the element stands.
    ("a footnote's entry is read at its reference", HEAD + "Before #footnote[Note] after.\n", [],
     'Document\n  P (block)\n    "Before "\n    Lbl (block)\n      Link (inline)\n'
     '        Span (inline):\n           /LineHeight 5.38549\n           /BaselineShift 3.6943\n'
     '          "1"\n        Object 6 0\n    Note (inline)\n      Lbl (block)\n'
     '        Link (inline)\n          Span (inline):\n             /LineHeight 4.57767\n'
     '             /BaselineShift 3.14016\n            "1"\n          Object 7 0\n'
     '      "Note"\n    " after."\n'),
    # The entry's pieces are drawn after each page's body: what the first leaves open goes
    # on in the second, not in the body text drawn between them.
    ("an entry broken over pages, the body's next paragraph running on",
     broken_entry(" d\n\n" + words("e", 150) + "\n"), [],
     broken_entry_tree('    " d"\n  P (block)\n' +
                       ('    "' + "e " * 19 + '"\n') * 7 + '    "' + words("e", 17) + '"\n')),
    ("an entry broken over pages, the body's paragraph ending on the next",
     broken_entry(" " + words("d", 50) + "\n\nE.\n"), [],
     broken_entry_tree('    " d d d d "\n' + ('    "' + "d " * 18 + '"\n') * 2 +
                       '    "' + words("d", 10) + '"\n  P (block)\n    "E."\n')),
    ("a float drawn at the top is read at its anchor",
     HEAD + "First.\n\n#place(top, float: true)[Floating]\nAnchor.\n", [],
     'Document\n  P (block)\n    "First."\n  Span (inline):\n     /Placement /Block\n'
     '    "Floating"\n  P (block)\n    "Anchor."\n'),
    ("a superscript's height and shift", HEAD + "x#super(baseline: -3pt, size: 6pt)[n]\n", [],
     'Document\n  P (block)\n    "x"\n    Span (inline):\n       /LineHeight 6\n'
     '       /BaselineShift 3\n      "n"\n'),
    ("outline entries of levels 1, 3, 2 nest; the fill dots are layout",
     HEAD + "#outline()\n= A\n=== C\n== B\n", [],
     'Document\n  H1 "Contents" (block)\n    "Contents"\n  TOC\n    TOCI\n      Reference (inline):\n'
     '         /Placement /Block\n        Link (inline)\n          "A "\n          " 1"\n'
     '          Object 7 0\n    TOC\n      TOC\n        TOCI\n          Reference (inline):\n'
     '             /Placement /Block\n            Link (inline)\n              "C "\n'
     '              " 1"\n              Object 8 0\n      TOCI\n        Reference (inline):\n'
     '           /Placement /Block\n          Link (inline)\n            "B "\n'
     '            " 1"\n            Object 9 0\n  H1 "A" (block)\n    "A"\n  H3 "C" (block)\n'
     '    "C"\n  H2 "B" (block)\n    "B"\n'),
    # A figure is tagged by what it holds.
    ("a figure of an image and a caption",
     HEAD + '#figure(image("first.png", width: 1cm), caption: [Cap])\n', [],
     'Document\n  Div\n    Caption\n' + block_span(6, "Figure\u00a01: Cap") +
     '    Figure:\n       /Placement /Block\n'
     '      ""\n'),
    # Its alternative text says all a figure holds: no element inside but its links.
    ("a figure with alternative text holds only content and links",
     HEAD + '#figure(alt: "A map")[#heading[In] *Text* #link("https://example.org")[l] '
     '#image("first.png", width: 1cm)]\n', [],
     'Document\n  Figure:\n     /Placement /Block\n    "In"\n    Span (inline)\n'
     '      "Text"\n    " "\n    Link (inline)\n      "l"\n      Object 8 0\n    ""\n'),
    ("what it holds is not checked under PDF/UA-1",
     TITLED + '#set text(lang: "en")\n= A\n#figure(alt: "A map")[=== In '
     '#image("first.png", width: 1cm)]\n', ["--pdf-standard", "ua-1"],
     'Document\n  H1 "A" (block)\n    "A"\n  Figure:\n     /Placement /Block\n'
     '     /BBox [292.686 742.716 302.74 750.735]\n    "In"\n    ""\n'),
    ("a figure of a table and a caption", HEAD + "#figure(table([a]), caption: [Tab])\n", [],
     'Document\n  Table (block):\n' + table_border(5) + '    Caption\n' +
     block_span(6, "Table\u00a01: Tab") + '    TR\n      TD:\n' + solid(9) + '        "a"\n'),
    ("a figure of text and a link", HEAD + '#figure([See #link("https://example.org")[it]])\n',
     [], 'Document\n  Div:\n     /Placement /Block\n    P (block)\n      "See "\n'
     '      Link (inline)\n        "it"\n        Object 6 0\n'),
    # Text directly among blocks is a block of its own; a paragraph ends the run of it.
    ("a block quote's text and its attribution around paragraphs",
     HEAD + "#quote(block: true)[Short]\n\n"
     "#quote(block: true, attribution: [Ann])[One\n\nTwo]\n", [],
     'Document\n  BlockQuote\n' + block_span(4, "Short") + '  BlockQuote\n    P (block)\n'
     '      "One"\n    P (block)\n      "Two"\n' + block_span(4, "\u2014 Ann")),
    # Elements are said even when they hold nothing; only paragraphs and text styles
    # without text are left out.
    ("an empty table cell keeps its place in the row",
     HEAD + "#table(columns: 2, [], [x])\n", [],
     'Document\n  Table (block):\n' + table_border(5) + '    TR\n      TD:\n' + solid(9) +
     '      TD:\n' + solid(9) + '        "x"\n'),
    ("an empty heading is said, with its empty title", HEAD + "#heading[]\n= B\n", [],
     'Document\n  H1 "" (block)\n  H1 "B" (block)\n    "B"\n'),
    ("hidden content is not read, nor its link",
     HEAD + 'A #hide[*b* #link("https://example.org")[l]] c\n', [],
     'Document\n  P (block)\n    "A "\n    " c"\n'),
    ("a table cell broken over two pages is one cell",
     HEAD + "#set page(height: 6cm)\n#table(columns: 2, [a #v(4cm) b], [d])\n", [],
     'Document\n  Table (block):\n' + table_border(5) + '    TR\n      TD:\n' + solid(9) +
     '        P (block)\n          "a"\n        P (block)\n          "b"\n      TD:\n' +
     solid(9) + '        "d"\n'),
]

# name, source, flags, the exact output of the failed compile.
REFUSALS = [
    ("headings 1, 2, 4", TITLED + "= A\n== B\n==== D\n", ["--pdf-standard", "ua-1"],
     "main.mrv:5:1: error: PDF/UA-1 error: skipped from heading level 2 to 4\n"
     "  hint: heading levels must be consecutive\n"),
    ("a heading without title", TITLED + "#heading[]\n= B\n", ["--pdf-standard", "ua-1"],
     "main.mrv:3:2: error: PDF/UA-1 error: heading title is empty\n"),
    ("a heading whose title only a context expression gives",
     TITLED + "= #context [x]\n#heading(box(context [y]))\n", ["--pdf-standard", "ua-1"],
     "main.mrv:3:1: error: PDF/UA-1 error: heading title could not be determined\n"
     "  hint: this seems to be caused by a context expression within the heading\n"
     "  hint: consider wrapping the entire heading in a context expression instead\n"
     "main.mrv:4:2: error: PDF/UA-1 error: heading title could not be determined\n"
     "  hint: this seems to be caused by a context expression within the heading\n"
     "  hint: consider wrapping the entire heading in a context expression instead\n"),
    # A float's heading is checked where the float stands, not where it is drawn.
    ("a floating heading drawn first",
     TITLED + "= A\nx\n#place(top, float: true)[=== C]\n== B\n", ["--pdf-standard", "ua-1"],
     "main.mrv:5:26: error: PDF/UA-1 error: skipped from heading level 1 to 3\n"
     "  hint: heading levels must be consecutive\n"),
    # What the walk meets first, then the settled tree in reading order, then what the
    # file's standard finds missing.
    ("errors in their order",
     TITLED + '= A\n#image("first.png", width: 1cm)\n=== C\n#heading[]\n'
     "#underline[#strike[y]]\n", ["--pdf-standard", "ua-1"],
     "main.mrv:6:2: error: PDF/UA-1 error: heading title is empty\n"
     "main.mrv:7:2: error: PDF/UA-1 error: cannot combine underline, overline, or strike\n"
     "main.mrv:5:1: error: PDF/UA-1 error: skipped from heading level 1 to 3\n"
     "  hint: heading levels must be consecutive\n"
     "main.mrv:4:2: error: PDF/UA-1 error: missing alt text\n"
     "  hint: make sure your images and equations have alt text\n"),
    ("first heading at level 2", TITLED + "== B\n", ["--pdf-standard", "ua-1"],
     "main.mrv:3:1: error: PDF/UA-1 error: the first heading must be of level 1\n"),
    ("two kinds of decoration", TITLED + "#underline[#strike[x]]\n", ["--pdf-standard", "ua-1"],
     "main.mrv:3:2: error: PDF/UA-1 error: cannot combine underline, overline, or strike\n"),
    ("a link across a paragraph break under PDF/UA-1",
     TITLED + '#set text(lang: "en")\nA #link("https://example.org")[b\n\nc] d\n',
     ["--pdf-standard", "ua-1"],
     "main.mrv:4:31: error: PDF/UA-1 error: invalid document structure, this element's PDF tag "
     "would be split up\n  hint: this is probably caused by paragraph grouping\n"
     "  hint: maybe you've used a `parbreak`, `colbreak`, or `pagebreak`\n"),
    ("no document title", HEAD + "= A\n", ["--pdf-standard", "ua-1"],
     "error: PDF/UA-1 error: missing document title\n"
     "  hint: set the title with `set document(title: [...])`\n"),
    ("untagged under PDF/UA-1", TITLED + "= A\n", ["--pdf-standard", "ua-1", "--untagged"],
     "error: PDF/UA-1 error: missing document tags\n  hint: please report this as a bug\n"),
    ("an image without alt text", TITLED + '#image("first.png", width: 1cm)\n',
     ["--pdf-standard", "ua-1"],
     "main.mrv:3:2: error: PDF/UA-1 error: missing alt text\n"
     "  hint: make sure your images and equations have alt text\n"),
    ("an equation without alt text", TITLED + MATH + "$x^2$\n", ["--pdf-standard", "ua-1"],
     "main.mrv:4:1: error: PDF/UA-1 error: missing alt text\n"
     "  hint: make sure your images and equations have alt text\n"),
    ("PDF/A-2b without a date", TITLED + "Text.\n", ["--pdf-standard", "a-2b"],
     "error: PDF/A-2b error: missing document date\n  hint: set the date of the document\n"),
    ("PDF/A-2a and PDF/UA-1, untagged", TITLED + "Text.\n",
     ["--pdf-standard", "a-2a", "--pdf-standard", "ua-1", "--untagged", *DATE],
     "error: PDF/A-2a, PDF/UA-1 error: missing document tags\n"
     "  hint: please report this as a bug\n"),
    ("PDF/A-1b and a translucent fill",
     TITLED + "#box(fill: rgb(255, 0, 0, 128), width: 1cm, height: 1cm)\n",
     ["--pdf-standard", "a-1b", *DATE],
     "main.mrv:3:2: error: PDF/A-1b error: the used fill or stroke has transparency\n"
     "  hint: try exporting with a different standard that supports transparency\n"
     "  hint: or don't use colors with transparency in this export mode\n"),
    ("PDF/UA-1 in PDF 1.4 with a link",
     TITLED + '#link("https://example.org")[site]\n',
     ["--pdf-standard", "ua-1", "--pdf-version", "1.4"],
     "error: PDF/UA-1 error: links and other annotations cannot be navigated accessibly in "
     "PDF 1.4 files\n  hint: select a version between PDF 1.5 and PDF 1.7\n"),
    ("PDF/UA-1 in PDF 1.4 with table header cells",
     TITLED + "#table(columns: 2, table.header[A][B], [1], [2])\n",
     ["--pdf-standard", "ua-1", "--pdf-version", "1.4"],
     "error: PDF/UA-1 error: table header cell cannot be accessibly tagged in PDF 1.4 files\n"
     "  hint: select a version between PDF 1.5 and PDF 1.7\n"),
    ("PDF/A-1a with a link", TITLED + '#link("https://example.org")[site]\n',
     ["--pdf-standard", "a-1a", *DATE],
     "error: PDF/A-1a error: links and other annotations cannot be navigated accessibly in "
     "PDF 1.4 files\n  hint: PDF version must be at least PDF 1.5 to satisfy PDF/A-1a\n"
     "  hint: remove or replace the PDF/A-1a standard, as it prevents PDF versions beyond "
     "PDF 1.4\n"),
]


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, name, ok, detail=""):
        if not ok:
            self.failed += 1
            print(f"FAIL {name}: {detail}")


def dictionaries(pdf):
    """The file's dictionary objects by their "N G R" names, as `qpdf --json` reads them."""
    objects = {}
    for section in json.loads(subprocess.run(["qpdf", "--json", pdf], capture_output=True,
                                             text=True, timeout=120).stdout)["qpdf"][1:]:
        for key, obj in section.items():
            if key.startswith("obj:") and isinstance(obj.get("value"), dict):
                objects[key[4:]] = obj["value"]
    return objects


def main():
    tool, work, examples = sys.argv[1], sys.argv[2], sys.argv[3]
    if not all(shutil.which(t) for t in ["pdfinfo", "pdfdetach", "qpdf"]):
        print("poppler-utils or qpdf is not installed: skipped")
        return 0
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The examples' images, for the documents below.
    for extra in os.listdir(examples):
        if not extra.endswith(".mrv"):
            shutil.copy(os.path.join(examples, extra), work)
    c = Checks()
    src = os.path.join(work, "main.mrv")
    out = os.path.join(work, "out.pdf")

    def compile_(text, flags):
        with open(src, "w") as f:
            f.write(text)
        if os.path.exists(out):
            os.remove(out)
        return subprocess.run([tool, "compile", src, "-o", out, "--root", work, *FONTS, *flags],
                              capture_output=True, text=True, timeout=300)

    def read(*cmd):
        return subprocess.run(list(cmd), capture_output=True, text=True, timeout=120).stdout

    def valid(name):
        r = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
        c.check(f"{name}: qpdf --check", r.returncode == 0, r.stdout + r.stderr)

    for name, text, flags, want in TREES:
        r = compile_(text, flags)
        if r.returncode != 0:
            c.check(name, False, r.stdout + r.stderr)
            continue
        c.check(name, read("pdfinfo", "-struct-text", out) == want,
                read("pdfinfo", "-struct-text", out))
        valid(name)
    for name, text, flags, want in REFUSALS:
        r = compile_(text, flags)
        c.check(name, r.returncode == 1 and r.stdout == want and not os.path.exists(out),
                repr(r.stdout + r.stderr))

    # Each item's own tags surround its label and body in the frames, also for a nested
    # list and a term list, and a list a show rule replaces keeps them once.
    for text, want in [
            ("- a\n  - b\n", "s1 sM eM sM s2 sM eM sM eM e2 eM e1"),
            ("+ a\n+ b\n", "s1 sM eM sM eM e1 s2 sM eM sM eM e2"),
            ("/ t: d\n", "s1 sM sM eM eM e1"),
            ("#show list: it => [L]\n- a\n- b\n", "s1 e1 s2 e2")]:
        with open(src, "w") as f:
            f.write(HEAD + text)
        r = subprocess.run([tool, "compile", src, "--frames", "--root", work, *FONTS],
                           capture_output=True, text=True, timeout=300)
        names, steps = {}, []
        for line in r.stdout.splitlines():
            words = line.split()
            if "tag" not in words[:1]:
                continue
            loc = words[-1]
            if words[4] == "start" and words[5] in ("item", "pdf-marker-tag"):
                names[loc] = "M" if words[5] == "pdf-marker-tag" else str(
                    sum(1 for v in names.values() if v != "M") + 1)
                steps.append("s" + names[loc])
            elif words[4] == "end" and loc in names:
                steps.append("e" + names[loc])
        got = " ".join(steps)
        c.check(f"item tags of {text!r}", r.returncode == 0 and got == want, got + r.stderr)

    # Languages: an element in another language than the one it is read in carries its
    # own, a span inside a paragraph too; the document takes the first one met.
    for text, want in [
            ('#set text(lang: "en")\nEnglish.\n\n#text(lang: "fr")[Français.]\n',
             ["catalog en", "element fr"]),
            # The document's own language is the first `lang` set met, here the span's.
            ('A #text(lang: "de", region: "CH")[Grüezi] b.\n\n#text(lang: "fr")[Oui.]\n',
             ["catalog de", "element en", "span de-CH", "element fr"])]:
        r = compile_(HEAD + text, [])
        if r.returncode != 0:
            c.check(f"languages of {text!r}", False, r.stdout + r.stderr)
            continue
        qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, "-"],
                             capture_output=True, timeout=120).stdout.decode("latin-1")
        got = []
        for obj in qdf.split("endobj"):
            for lang in re.findall(r"/Lang \(([^)]*)\)", obj):
                kind = ("catalog" if "/Catalog" in obj else "span" if "BDC" in obj
                        else "element")
                got.append(f"{kind} {lang}")
        c.check(f"languages of {text!r}", sorted(got) == sorted(want), got)
        valid("languages")

    # Headings carry their title: the plain text of the body, without the numbering; a
    # title out of ASCII is read back as written.
    def titles():
        objects = subprocess.run(["qpdf", "--json", out], capture_output=True, text=True,
                                 timeout=120).stdout
        got = []
        for section in json.loads(objects)["qpdf"][1:]:
            for obj in section.values():
                value = obj.get("value") if isinstance(obj, dict) else None
                if isinstance(value, dict) and value.get("/Type") == "/StructElem" \
                        and "/T" in value:
                    got.append((value["/S"], value["/T"]))
        return sorted(got)

    for text, want in [
            ("= Intro *bold* and `code`\n", [("/H1", "u:Intro bold and code")]),
            (MATH + '#set heading(numbering: "1.")\n= Résumé\n== Über $x$\n',
             [("/H1", "u:Résumé"), ("/H2", "u:Über x")]),
            ("#outline()\n= A\n", [("/H1", "u:A"), ("/H1", "u:Contents")]),
            ("Text.\n", [])]:
        r = compile_(HEAD + text, [])
        if r.returncode != 0:
            c.check(f"titles of {text!r}", False, r.stdout + r.stderr)
            continue
        c.check(f"titles of {text!r}", titles() == want, titles())
        valid("titles")
    # Styled text: emphasis around strong around the span of the other attributes,
    # whatever the markup's nesting; an element inside strong text holds its own run.
    def chains():
        objects = dictionaries(out)
        paragraph = next(o for o in objects.values() if o.get("/S") == "/P")
        got = []
        for kid in paragraph["/K"]:
            chain, at = [], objects.get(kid) if isinstance(kid, str) else None
            while at is not None:
                chain.append(at["/S"][1:])
                kids = [k for k in at.get("/K", []) if isinstance(k, str) and k in objects
                        and objects[k].get("/Type") == "/StructElem"]
                at = objects[kids[0]] if kids else None
            got.append(">".join(chain) if chain else "text")
        return got

    for text, want in [
            ("A *#highlight[_x_]*\n", ["text", "Em>Strong>Span"]),
            ('*b #link("https://example.org")[c] d*\n', ["Strong", "Link>Strong", "Strong"]),
            ("_a *b* c_\n", ["Em", "Em>Strong", "Em"])]:
        r = compile_(HEAD + text, [])
        if r.returncode != 0:
            c.check(f"styled runs of {text!r}", False, r.stdout + r.stderr)
            continue
        c.check(f"styled runs of {text!r}", chains() == want, chains())
        valid("styled runs")

    # Read back as objects: no element that only groups blocks holds marked content of its
    # own; its text is in block spans, under PDF/UA-1 too.
    def loose_content():
        objects = dictionaries(out)
        grouping = {"/Div", "/BlockQuote", "/Caption", "/TOC", "/TOCI"}
        got, spans = [], 0
        for o in objects.values():
            if o.get("/Type") != "/StructElem" or o.get("/S") not in grouping:
                continue
            kids = o.get("/K", [])
            for kid in kids if isinstance(kids, list) else [kids]:
                child = objects.get(kid) if isinstance(kid, str) else None
                if child is None or child.get("/Type") != "/StructElem":
                    got.append(o["/S"])
                elif child.get("/S") == "/Span":
                    spans += 1
                    if child.get("/A", {}).get("/Placement") != "/Block":
                        got.append(o["/S"] + " span")
        return got, spans

    for flags in [[], ["--pdf-standard", "ua-1"]]:
        r = compile_(TITLED + '#set text(lang: "en")\n#outline()\n= A\n'
                     "#quote(block: true)[Q]\n#grid([g])\n"
                     "#figure(table([t]), caption: [C])\n", flags)
        c.check(f"text among blocks {flags}", r.returncode == 0, r.stdout + r.stderr)
        if r.returncode == 0:
            c.check(f"text among blocks {flags}", loose_content() == ([], 3), loose_content())
            valid("text among blocks")

    # A page's fill and a background artifact are backgrounds; PDF 1.7 wants their box,
    # the page's, other versions take none.
    for version, want in [("1.7", "/Artifact << /Type /Background /BBox [0 0 100 50] >> BDC"),
                          ("1.6", "/Artifact << /Type /Background >> BDC"),
                          ("2.0", "/Artifact << /Type /Background >> BDC")]:
        r = compile_('#set page(fill: aqua, width: 100pt, height: 50pt)\n' + HEAD +
                     'Hi #pdf.artifact(kind: "background")[bg]\n', ["--pdf-version", version])
        got = []
        if r.returncode == 0:
            qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, "-"],
                                 capture_output=True, timeout=120).stdout.decode("latin-1")
            got = re.findall(r"/Artifact[^\n]*", qdf)
        c.check(f"background artifacts in PDF {version}", got == [want, want],
                got or r.stdout + r.stderr)
        if r.returncode == 0:
            valid(f"background artifacts in PDF {version}")

    # The title element keeps its own type, which the role map says to read as a paragraph.
    r = compile_(TITLED + "#title()\n", [])
    dump = subprocess.run(["qpdf", "--json", out], capture_output=True, text=True,
                          timeout=120).stdout if r.returncode == 0 else ""
    c.check("the title element's type", '"/S": "/Title"' in dump
            and re.search(r'"/RoleMap": \{[^}]*"/Title": "/P"', dump) is not None,
            r.stdout + r.stderr)

    # The title is a PDF string: PDF/A-1 to PDF/A-3 hold it to the strings' limit.
    r = compile_(TITLED + "= " + "long " * 7000 + "\n", ["--pdf-standard", "a-2b", *DATE])
    c.check("a heading title beyond the string limit", r.returncode == 1 and r.stdout ==
            "error: PDF/A-2b error: a PDF string is longer than 32767 characters\n"
            "  hint: ensure title and author names are short enough\n", repr(r.stdout))
    r = compile_(TITLED + "= " + "long " * 7000 + "\n", ["--pdf-standard", "a-4", *DATE])
    c.check("a long heading title in PDF/A-4", r.returncode == 0, r.stdout + r.stderr)
    # So are alternative texts, an image's and a figure's.
    alt = "a" * 40000
    for text, standard, refused in [
            (f'#image("first.png", width: 1cm, alt: "{alt}")\n', "a-2b", True),
            (f'#figure(alt: "{alt}")[x]\n', "a-3b", True),
            (f'#image("first.png", width: 1cm, alt: "{alt}")\n', "a-1b", True),
            (f'#image("first.png", width: 1cm, alt: "{alt}")\n', "a-4", False)]:
        r = compile_(TITLED + text, ["--pdf-standard", standard, *DATE])
        name = f"a 40,000-character alt text in {text[:8]} under {standard}"
        if refused:
            c.check(name, r.returncode == 1 and r.stdout ==
                    f"error: PDF/{standard[0].upper()}{standard[1:]} error: a PDF string is "
                    "longer than 32767 characters\n"
                    "  hint: ensure title and author names are short enough\n"
                    and not os.path.exists(out), repr(r.stdout + r.stderr))
        else:
            c.check(name, r.returncode == 0, r.stdout + r.stderr)

    # Attachments: embedded under their path, each path once, with a valid type.
    with open(os.path.join(work, "data.csv"), "w") as f:
        f.write("a,b\n1,2\n")
    r = compile_(HEAD + '#pdf.attach("data.csv", relationship: "supplement", '
                 'mime-type: "text/csv", description: "The numbers")\nText.\n', [])
    c.check("attachment embedded", r.returncode == 0
            and "1: data.csv" in read("pdfdetach", "-list", out), r.stdout + r.stderr)
    if r.returncode == 0:
        valid("attachment")
    for text, want in [
            ('#pdf.attach("data.csv")\n#pdf.attach("data.csv")\n',
             "main.mrv:2:2: error: attempted to attach file data.csv twice\n"),
            ('#pdf.attach("data.csv", mime-type: "bad")\n',
             "main.mrv:1:2: error: invalid mime type\n")]:
        r = compile_(text, [])
        c.check(want, r.returncode == 1 and r.stdout == want, repr(r.stdout + r.stderr))

    # The standard is named in the XMP only when it was checked.
    r = compile_(TITLED + "= A\n", ["--pdf-standard", "ua-1"])
    c.check("ua-1 compiles", r.returncode == 0, r.stdout + r.stderr)
    if r.returncode == 0:
        c.check("pdfuaid", "<pdfuaid:part" in read("pdfinfo", "-meta", out))
        valid("ua-1")
    r = compile_(TITLED + "= A\n", [])
    c.check("no pdfuaid by default", r.returncode == 0
            and "pdfuaid" not in read("pdfinfo", "-meta", out), r.stdout)
    for flags, message in [
            (["--pdf-standard", "a-5"], "unknown PDF standard a-5"),
            (["--pdf-standard", "a-2b", "--pdf-standard", "a-3b"],
             "only one PDF/A level can be selected, not a-3b"),
            (["--pdf-standard", "a-4", "--pdf-standard", "ua-1"],
             "the selected standards allow no common PDF version"),
            (["--pdf-standard", "ua-1", "--pdf-version", "2.0"],
             "PDF 2.0 is not allowed by the selected standards"),
            (["--pdf-version", "1.8"], "unknown PDF version 1.8")]:
        r = compile_(TITLED, flags)
        c.check(" ".join(flags), r.returncode == 2 and message in r.stderr
                and not os.path.exists(out), r.stderr)

    # PDF/A files: identified in their XMP, with an sRGB output intent, valid for qpdf.
    for flags, part, level in [(["--pdf-standard", "a-2b"], "2", "B"),
                               (["--pdf-standard", "a-1b"], "1", "B"),
                               (["--pdf-standard", "a-2a", "--pdf-standard", "ua-1"], "2", "A"),
                               (["--pdf-standard", "a-4"], "4", None)]:
        r = compile_(TITLED + "= A\nText.\n", [*flags, *DATE])
        name = " ".join(flags)
        c.check(name, r.returncode == 0, r.stdout + r.stderr)
        if r.returncode != 0:
            continue
        meta = read("pdfinfo", "-meta", out)
        c.check(f"{name}: pdfaid part", f">{part}</pdfaid:part>" in meta, meta)
        if level:
            c.check(f"{name}: conformance", f">{level}</pdfaid:conformance>" in meta, meta)
        c.check(f"{name}: output intent",
                "/GTS_PDFA1" in read("qpdf", "--json", out))
        valid(name)
    # A PDF/A-3b attachment needs its description and type; PDF/A-2b takes none.
    attach = '#pdf.attach("data.csv", relationship: "data")\nText.\n'
    r = compile_(TITLED + attach, ["--pdf-standard", "a-3b", *DATE])
    c.check("PDF/A-3b bare attachment", r.returncode == 1 and r.stdout ==
            "main.mrv:3:2: error: PDF/A-3b error: the file description is missing\n"
            "main.mrv:3:2: error: PDF/A-3b error: the file mime type is missing\n", r.stdout)
    r = compile_(TITLED + attach, ["--pdf-standard", "a-2b", *DATE])
    c.check("PDF/A-2b attachment", r.returncode == 1 and
            "PDF/A-2b error: document contains an attached file" in r.stdout, r.stdout)
    r = compile_(TITLED + '#pdf.attach("data.csv", relationship: "data", mime-type: "text/csv",'
                 ' description: "Numbers")\nText.\n', ["--pdf-standard", "a-3b", *DATE])
    c.check("PDF/A-3b described attachment", r.returncode == 0, r.stdout + r.stderr)

    # The first example: refused without a title, accepted with one and a language.
    with open(os.path.join(examples, "first.mrv")) as f:
        first = f.read()
    r = compile_(first, ["--pdf-standard", "ua-1"])
    c.check("first.mrv without a title", r.returncode == 1
            and "PDF/UA-1 error: missing document title" in r.stdout, r.stdout)
    r = compile_('#set document(title: [Field notes])\n#set text(lang: "en")\n' + first,
                 ["--pdf-standard", "ua-1"])
    c.check("first.mrv with a title", r.returncode == 0, r.stdout + r.stderr)
    if r.returncode == 0:
        tree = read("pdfinfo", "-struct-text", out)
        for want in ['H1 "Field notes" (block)', 'H2 "', 'H3 "', "L (block)", "Table (block)",
                     "TH <U1x0y0>"]:
            c.check(f"first.mrv tree has {want!r}", want in tree, tree)
        valid("first.mrv")

    shutil.rmtree(work, ignore_errors=True)
    if c.failed:
        return 1
    print("all tagged PDF checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

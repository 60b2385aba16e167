"""Structure trees of tagged exports as pdf.js reads them (`getStructTree`), against
poppler's `pdfinfo -struct-text`, the trees the tagged export tests expect, and the
alternative texts and languages `qpdf --json` finds on the elements.

pdf.js gives a page's tree: the elements holding the page's marked content or annotations,
with their ancestors and the elements of the lists and tables among them. Poppler's tree,
pruned the same way, must be the same tree, element by element, with each element's content
and annotations in place.

usage: pdfjs_tree.py MORVANE_DEV WORK_DIR EXAMPLE_DIR PDFJS_DIR
"""

import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dev",
                                "tests"))
import tagged_pdf  # noqa: E402  (its documents and expected trees)

HEAD, TITLED, MATH = tagged_pdf.HEAD, tagged_pdf.TITLED, tagged_pdf.MATH

# Every expected tree of the tagged export tests but those of documents of two pages or more,
# whose elements pdf.js gives once per page they hold content on.
TWO_PAGES = {
    "an entry broken over pages, the body's next paragraph running on",
    "an entry broken over pages, the body's paragraph ending on the next",
    "a grid cell broken over two pages is one cell",
    "a grid's header repeated on the next page is furniture",
    "a table cell broken over two pages is one cell",
}
FROM_TAGGED = [name for name, *_ in tagged_pdf.TREES if name not in TWO_PAGES]

# name, source, flags, pdf.js's tree: an element a line, indented by its depth, with
# `=ALT` for its alternative text; `.` is marked content, `@` an annotation.
OWN = [
    ("headings, a list, a table, a figure with alt text, a link, a footnote, a quote",
     TITLED + '#set text(lang: "en")\n= Head\n- one\n\n'
     "#table(columns: 2, table.header[A][B], [1], [2])\n"
     '#figure(image("first.png", width: 1cm, alt: "A garden"), caption: [Cap])\n'
     'See #link("https://example.org")[the site]#footnote[Note].\n'
     "#quote(block: true, attribution: [Ann])[Q]\n", ["--pdf-standard", "ua-1"],
     "Document\n H1\n  .\n L\n  LI\n   Lbl\n    .\n   LBody\n    .\n"
     " Table\n  THead\n   TR\n    TH\n     .\n    TH\n     .\n"
     "  TBody\n   TR\n    TD\n     .\n    TD\n     .\n"
     " Div\n  Caption\n   Span\n    .\n  Figure =A garden\n   .\n"
     " P\n  .\n  Link =https://example.org\n   .\n   @\n"
     "  Lbl\n   Link =Footnote 1\n    Span\n     .\n    @\n"
     "  Note\n   Lbl\n    Link =1\n     Span\n      .\n     @\n   .\n  .\n"
     " BlockQuote\n  Span\n   .\n   .\n"),
    # Emphasis and strong text are read through the role map, as spans.
    ("emphasis around strong around a highlight, whatever the markup's nesting",
     HEAD + "A *#highlight[_x_]*\n", [], "Document\n P\n  .\n  Span\n   Span\n    Span\n     .\n"),
    ("a formula's alt text; a French paragraph in an English document",
     HEAD + MATH + '#set text(lang: "en")\n#set math.equation(alt: "x squared")\n'
     '$x^2$\n\n#text(lang: "fr")[Oui.]\n', [],
     "Document\n P\n  Formula =x squared\n   .\n   .\n P\n  .\n"),
]

ELEMENT = re.compile(r'^( *)([A-Za-z][A-Za-z0-9]*)(?: <[^>]*>)?(?: "[^"]*")?'
                     r'(?: \((?:block|inline)\))?:?$')


def poppler_tree(text):
    """`pdfinfo -struct-text` as nested [role, children]; content is ".", an object "@"."""
    root = ["", []]
    stack = [(-1, root)]
    for line in text.splitlines():
        stripped = line.lstrip(" ")
        depth = len(line) - len(stripped)
        if stripped.startswith("/"):
            continue  # an attribute of the element above
        while stack[-1][0] >= depth:
            stack.pop()
        parent = stack[-1][1]
        if stripped.startswith('"'):
            parent[1].append(".")
        elif stripped.startswith("Object "):
            parent[1].append("@")
        else:
            m = ELEMENT.match(line)
            if not m:
                raise ValueError(f"unread line {line!r}")
            node = [m.group(2), []]
            parent[1].append(node)
            stack.append((depth, node))
    return root[1]


# pdf.js reads every element of a list or table it meets, holding content or not, so that
# rows keep their cells and lists their items.
WHOLE = {"L", "LI", "LBody", "Table", "THead", "TBody", "TFoot", "TR"}


def pruned(nodes, parent=""):
    """The elements that hold content or annotations, and those pdf.js reads with them."""
    out = []
    for n in nodes:
        if isinstance(n, str):
            out.append(n)
            continue
        kids = pruned(n[1], n[0])
        if kids or parent in WHOLE:
            out.append([n[0], kids])
    return out


def pdfjs_tree(node):
    """A page's tree from getStructTree in the same form, and its (role, alt, lang)."""
    out, said = [], []
    for kid in node.get("children", []):
        if "role" in kid:
            kids, inner = pdfjs_tree(kid)
            out.append([kid["role"], kids])
            if "alt" in kid or "lang" in kid:
                said.append((kid["role"], kid.get("alt"), kid.get("lang")))
            said += inner
        elif kid.get("type") == "content":
            out.append(".")
        else:
            out.append("@")
    return out, said


def render(nodes, alts=None, depth=0):
    """The written form of OWN's trees; `alts` gives each element's alt text in order."""
    text = ""
    for n in nodes:
        if isinstance(n, str):
            text += " " * depth + n + "\n"
            continue
        alt = alts.pop(0) if alts else None
        text += " " * depth + n[0] + (f" ={alt}" if alt is not None else "") + "\n"
        text += render(n[1], alts, depth + 1)
    return text


def alts_in_order(node):
    out = []
    for kid in node.get("children", []):
        if "role" in kid:
            out.append(kid.get("alt"))
            out += alts_in_order(kid)
    return out


def qpdf_said(path):
    """(role, alt, lang) of every element with either, the role read through the role map."""
    objects = {}
    dump = subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                          timeout=120).stdout
    for section in json.loads(dump)["qpdf"][1:]:
        for key, obj in section.items():
            if key.startswith("obj:") and isinstance(obj.get("value"), dict):
                objects[key[4:]] = obj["value"]
    role_map = {}
    for o in objects.values():
        if o.get("/Type") == "/StructTreeRoot":
            m = o.get("/RoleMap")
            m = objects.get(m, {}) if isinstance(m, str) else m or {}
            role_map = {k[1:]: v[1:] for k, v in m.items()}
    said = []

    def plain(s):
        return s[2:] if isinstance(s, str) and s.startswith("u:") else s

    for o in objects.values():
        if o.get("/Type") == "/StructElem" and ("/Alt" in o or "/Lang" in o):
            role = o["/S"][1:]
            said.append((role_map.get(role, role), plain(o.get("/Alt")), plain(o.get("/Lang"))))
    return sorted(said, key=repr)


def main():
    tool, work, examples, pdfjs = sys.argv[1:5]
    if not all(shutil.which(t) for t in ["pdfinfo", "qpdf"]):
        print("poppler-utils or qpdf is not installed: skipped")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for extra in os.listdir(examples):
        if not extra.endswith(".mrv"):
            shutil.copy(os.path.join(examples, extra), work)
    trees = {name: (text, flags, want) for name, text, flags, want in tagged_pdf.TREES}
    assert TWO_PAGES <= trees.keys()
    cases = [(name, *trees[name]) for name in FROM_TAGGED] + OWN
    failed = 0

    def fail(name, detail):
        nonlocal failed
        failed += 1
        print(f"FAIL {name}: {detail}")

    # Every document first, then pdf.js over all of them at once: Node.js starts once.
    pdfs = []
    for i, (name, text, flags, _) in enumerate(cases):
        src, out = os.path.join(work, f"d{i}.mrv"), os.path.join(work, f"d{i}.pdf")
        with open(src, "w") as f:
            f.write(text)
        r = subprocess.run([tool, "compile", src, "-o", out, "--root", work,
                            *tagged_pdf.FONTS, *flags], capture_output=True, text=True,
                           timeout=300)
        if r.returncode != 0:
            fail(name, r.stdout + r.stderr)
        pdfs.append(out if r.returncode == 0 else None)
    r = subprocess.run(["node", os.path.join(pdfjs, "struct_tree.mjs"),
                        *[p for p in pdfs if p]], capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        fail("pdf.js", r.stderr)
        return 1
    read = iter(json.loads(r.stdout))
    for (name, _, _, want), pdf in zip(cases, pdfs):
        if pdf is None:
            continue
        pages = next(read)
        if len(pages) != 1 or pages[0] is None:
            fail(name, f"{len(pages)} pages, tree {pages[0] if pages else None}")
            continue
        got, said = pdfjs_tree(pages[0])
        poppler = pruned(poppler_tree(subprocess.run(["pdfinfo", "-struct-text", pdf],
                                                     capture_output=True, text=True,
                                                     timeout=120).stdout))
        if got != poppler:
            fail(name, "pdf.js\n" + render(got) + "poppler\n" + render(poppler))
        if name in trees and got != pruned(poppler_tree(want)):
            fail(name, "pdf.js\n" + render(got) + "expected\n" + render(pruned(poppler_tree(want))))
        if name not in trees and render(got, alts_in_order(pages[0])) != want:
            fail(name, "pdf.js\n" + render(got, alts_in_order(pages[0])))
        if sorted(said, key=repr) != qpdf_said(pdf):
            fail(name, f"alt and lang: pdf.js {sorted(said, key=repr)}, qpdf {qpdf_said(pdf)}")
    shutil.rmtree(work, ignore_errors=True)
    print(f"pdf.js structure trees: {len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""xml.etree.ElementTree as the oracle of the XML tree's structure, in one evaluation.

shared-mime-info's freedesktop.org.xml and generated documents (namespaces, prefixed
attributes, comments, entities, CDATA) are read by `xml` and handed out through
`json.encode`; each element's namespace, local name, attributes by local name, child
elements and text must match ElementTree's.
"""

import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def unrepr(text):
    assert text.startswith('"') and text.endswith('"'), text[:80]
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    return re.sub(r"\\(?:u\{([0-9a-fA-F]+)\}|(.))",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else escapes[m.group(2)],
                  text[1:-1])


def split(name):
    if name.startswith("{"):
        ns, local = name[1:].split("}", 1)
        return ns, local
    return None, name


def from_et(el):
    ns, tag = split(el.tag)
    attrs = {split(k)[1]: v for k, v in el.attrib.items()}
    text = (el.text or "") + "".join(c.tail or "" for c in el)
    return (ns, tag, attrs, [from_et(c) for c in el], text)


def from_ours(node):
    kids = [c for c in node["children"] if isinstance(c, dict) and c["tag"] != ""]
    text = "".join(c for c in node["children"] if isinstance(c, str))
    return (node["namespace"], node["tag"], node["attrs"], [from_ours(c) for c in kids], text)


def generated(rng, depth=0):
    ns = rng.choice(["", ' xmlns="urn:d"', ' xmlns:p="urn:p"'])
    tag = rng.choice(["a", "b", "p:c" if "urn:p" in ns else "c"])
    attrs = ""
    for k in rng.sample(["x", "y", "p:z" if "urn:p" in ns else "z"], rng.randrange(3)):
        attrs += f' {k}="{rng.choice(["1", "&amp;", "é", "a b"])}"'
    body = ""
    for _ in range(rng.randrange(4) if depth < 5 else 0):
        body += rng.choice(["text", "  \n", "&lt;&#233;", "<!-- note -->", "<![CDATA[<x>]]>",
                            generated(rng, depth + 1)])
    return f"<{tag}{ns}{attrs}>{body}</{tag}>"


def main():
    tool = sys.argv[1]
    rng = random.Random(20261220)
    root = tempfile.mkdtemp(prefix="xml-oracle-")
    try:
        names = []
        mime = "/usr/share/mime/packages/freedesktop.org.xml"
        if os.path.exists(mime):
            shutil.copy(mime, os.path.join(root, "mime.xml"))
            names.append("mime.xml")
        for i in range(150):
            with open(os.path.join(root, f"g{i}.xml"), "w", encoding="utf-8") as f:
                f.write("<!-- lead -->" + generated(rng))
            names.append(f"g{i}.xml")
        calls = [f'json.encode(xml("{n}"), pretty: false)' for n in names]
        expr = "(" + ", ".join(calls) + ',).join("\\u{1}")'
        out = subprocess.run([tool, "eval", "-e", expr, "--root", root],
                             capture_output=True, text=True, check=False)
        if out.returncode != 0:
            print(out.stdout, out.stderr)
            return 1
        texts = unrepr(out.stdout.strip()).split("\x01")
        bad = 0
        for name, text in zip(names, texts):
            ours = [n for n in json.loads(text) if isinstance(n, dict) and n["tag"] != ""]
            want = from_et(ET.parse(os.path.join(root, name)).getroot())
            if len(ours) != 1 or from_ours(ours[0]) != want:
                print(f"{name}: tree differs from ElementTree's")
                bad += 1
        print(f"{len(names)} documents, {bad} differences")
        return 0 if bad == 0 and len(texts) == len(names) else 1
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())

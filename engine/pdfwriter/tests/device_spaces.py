#!/usr/bin/env python3
"""device_spaces.py FILE.pdf: lists every device colour space a PDF names outside an
Alternate entry, read through qpdf's JSON (objects, and the decoded content streams).
Prints one line per place and exits 1 when there is any; 0 when there is none; 2 when
qpdf cannot read the file."""

import base64
import json
import subprocess
import sys

DEVICE = ("/DeviceRGB", "/DeviceGray", "/DeviceCMYK")


def walk(value, path, found):
    if isinstance(value, str):
        if value in DEVICE:
            found.append(f"{path}: {value}")
    elif isinstance(value, list):
        for i, v in enumerate(value):
            walk(v, f"{path}[{i}]", found)
    elif isinstance(value, dict):
        for k, v in value.items():
            if k == "/Alternate":
                continue
            walk(v, f"{path}{k}" if k.startswith("/") else f"{path}.{k}", found)


def is_content(d):
    # Streams of drawing operators: pages, forms, patterns, glyph procedures. Fonts,
    # profiles, images and metadata hold bytes that may spell anything.
    if any(k in d for k in ("/Length1", "/Length2", "/N")):
        return False
    if d.get("/Subtype") in ("/Image", "/Type1C", "/CIDFontType0C", "/OpenType", "/XML"):
        return False
    return d.get("/Type") not in ("/Metadata", "/EmbeddedFile", "/XRef", "/ObjStm")


def main():
    out = subprocess.run(
        ["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized",
         sys.argv[1]],
        capture_output=True)
    if out.returncode not in (0, 3):
        print(out.stderr.decode(errors="replace"))
        return 2
    doc = json.loads(out.stdout)
    found = []
    for entry in doc["qpdf"][1:]:
        for key, obj in entry.items():
            if not key.startswith("obj:"):
                continue
            if "value" in obj:
                walk(obj["value"], key, found)
            elif "stream" in obj:
                d = obj["stream"].get("dict", {})
                walk(d, key, found)
                data = obj["stream"].get("data")
                if data and is_content(d):
                    text = base64.b64decode(data)
                    for name in DEVICE:
                        if name.encode() in text:
                            found.append(f"{key} content: {name}")
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

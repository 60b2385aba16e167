#!/usr/bin/env python3
"""Fenced code in a PDF, as a user sees it: ten languages compile, and the pixels inside
the boxes of a keyword and of a comment (poppler's word boxes) are the theme's colours.

usage: code_pdf.py MORVANE_DEV WORK_DIR
"""

import os
import re
import shutil
import subprocess
import sys

FONT_DIRS = ["/usr/share/fonts/opentype/inter", "/usr/share/fonts/truetype/dejavu"]
KEYWORD = (0xD7, 0x39, 0x48)
COMMENT = (0x74, 0x74, 0x7C)

DOCUMENT = """#set page(width: 400pt, height: 520pt)
#set text(size: 20pt)
```c
return 0; /* remark */
```
```python
def f(x): pass
```
```js
const a = 1;
```
```cpp
template <class T> struct S {};
```
```rust
fn main() {}
```
```go
func main() {}
```
```java
class A {}
```
```sh
echo done
```
```json
{"k": 1}
```
```diff
+ added
```
"""


def word_boxes(pdf):
    """Each word of page 1 with its box in points."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"], check=True,
                          capture_output=True, text=True).stdout
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html):
        words.append((m.group(5), tuple(float(m.group(i)) for i in range(1, 5))))
    return words


def pixels(png):
    """The PPM's width, height and RGB rows."""
    data = open(png, "rb").read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    w, h = int(header.group(1)), int(header.group(2))
    body = data[header.end():]
    return w, h, body


def colours_in(img, box, scale):
    w, _, body = img
    x0, y0, x1, y1 = (int(v * scale) for v in box)
    seen = set()
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = (y * w + x) * 3
            seen.add(tuple(body[i:i + 3]))
    return seen


def main():
    tool, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    src = os.path.join(work, "code.mrv")
    pdf = os.path.join(work, "code.pdf")
    with open(src, "w") as f:
        f.write(DOCUMENT)
    args = [tool, "compile", src, "-o", pdf]
    for d in FONT_DIRS:
        args += ["--font-path", d]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("compile failed: " + r.stdout + r.stderr)
    scale = 2  # 144 dpi
    subprocess.run(["pdftoppm", "-r", "144", "-f", "1", "-l", "1", pdf, os.path.join(work, "page")],
                   check=True)
    ppm = [p for p in os.listdir(work) if p.startswith("page") and p.endswith(".ppm")][0]
    img = pixels(os.path.join(work, ppm))
    words = dict((w, b) for w, b in reversed(word_boxes(pdf)))
    failures = []
    for word, colour in (("return", KEYWORD), ("def", KEYWORD), ("const", KEYWORD),
                         ("remark", COMMENT), ("struct", KEYWORD)):
        if word not in words:
            failures.append(f"{word}: not on the page")
            continue
        seen = colours_in(img, words[word], scale)
        if colour not in seen:
            failures.append(f"{word}: no pixel of #{bytes(colour).hex()} in its box")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()

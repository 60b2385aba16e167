#!/usr/bin/python3
# Reads Word packages back with python-docx and prints what the tests compare, one fact a line.
import sys

import docx

for path in sys.argv[1:]:
    d = docx.Document(path)
    s = d.sections[0]
    print(f"{path} page={s.page_width}x{s.page_height} margins={s.top_margin},{s.left_margin},{s.bottom_margin},{s.right_margin}")
    for p in d.paragraphs:
        if p.style.name.startswith("Heading"):
            print(f"{path} style={p.style.name}")
    c = d.core_properties
    print(f"{path} title={c.title!r} author={c.author!r} keywords={c.keywords!r}")
    for shape in d.inline_shapes:
        print(f"{path} picture={shape.width}x{shape.height}")
    print(f"{path} tables={len(d.tables)}")
    print(f"{path} header={[p.text for p in s.header.paragraphs]!r} footer={[p.text for p in s.footer.paragraphs]!r}")

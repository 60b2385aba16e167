#!/usr/bin/env python3
"""`morvane-dev shape --format=hb` against `hb-shape --no-glyph-names` for a table of
strings and fonts: the same font, language and direction must give the same glyphs,
clusters, offsets and advances.

usage: shape_oracle.py MORVANE_DEV WORK_DIR
"""

import shutil
import subprocess
import sys
from pathlib import Path

DEV, WORK = sys.argv[1], Path(sys.argv[2])
WORK.mkdir(parents=True, exist_ok=True)
INTER = Path("/usr/share/fonts/opentype/inter/Inter-Regular.otf")
DEJAVU = Path("/usr/share/fonts/truetype/dejavu")

# (font file, family, text, direction)
CASES = [
    (INTER, "Inter", "office fish, AVATAR Wave Today", "ltr"),
    (INTER, "Inter", "Type quickly: 0123456789", "ltr"),
    (DEJAVU / "DejaVuSerif.ttf", "DejaVu Serif", "office finish, AV Ta We", "ltr"),
    (DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", "rtl"),
    (DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd \u05e2\u05d5\u05dc\u05dd", "rtl"),
    (DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "e\u0301 a\u0308\u0323 n\u0303", "ltr"),
]


def main():
    if shutil.which("hb-shape") is None or not INTER.exists() or not DEJAVU.exists():
        print("hb-shape or the fonts are missing (scripts/deps installs them)")
        return 1
    passed = failed = 0
    for font, family, text, direction in CASES:
        src = WORK / "oracle.mrv"
        src.write_text(f'#set text(font: "{family}")\n{text}\n', encoding="utf-8")
        ours = subprocess.run([DEV, "shape", str(src), "--format=hb", "--font-path", str(font.parent)],
                              capture_output=True, text=True, timeout=120)
        theirs = subprocess.run(["hb-shape", "--no-glyph-names", "--utf8-clusters", "--language=en",
                                 f"--direction={direction}", str(font), text],
                                capture_output=True, text=True, timeout=120)
        got = ours.stdout.strip().splitlines()
        want = theirs.stdout.strip()
        if ours.returncode == 0 and len(got) == 1 and got[0] == want:
            passed += 1
        else:
            failed += 1
            print(f"FAIL {family} {text!r}\n  ours:     {ours.stdout.strip()}{ours.stderr.strip()}\n"
                  f"  hb-shape: {want}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

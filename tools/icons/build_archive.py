#!/usr/bin/env python3
"""Rebuilds the embedded icon archive and emoji table from pinned npm packages.

    python3 tools/icons/build_archive.py [--cache DIR]

Writes core/extras/data/icons.zip and the licence texts beside it. Needs `npm` and
network access to the npm registry; the build itself only reads the committed output.
The archive is deterministic: sorted entries, fixed timestamps and attributes, deflate at
level 9, so the same packages give the same bytes with the same zlib.
"""

import argparse
import base64
import hashlib
import io
import json
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

# name, version, tarball integrity (npm's sha512), licence files to ship
PACKAGES = [
    ("@mdi/svg", "7.4.47",
     "sha512-WQ2gDll12T9WD34fdRFgQVgO8bag3gavrAgJ0frN4phlwdJARpE6gO1YvLEMJR0KKgoc+/Ea/A0Pp11I00xBvw==",
     ["LICENSE"]),
    ("@fortawesome/fontawesome-free", "7.3.1",
     "sha512-wmglKKPDIkgV3aWlZzWECCPoGIkYCulzBwxG9+w7rc5BGapZ6cPMpoPOT8k36J0Ni7PPX6c/rsoMWfS4d1MUMg==",
     ["LICENSE.txt"]),
    ("@primer/octicons", "19.42.0",
     "sha512-MEcHxVxNHu1I2Ndk5Mcwp7tfBiDk/EpytDJgKOfE2ldqIczWucVrZNeNU4wtEN5mnNudZ0YL5G0spax3bSMT4w==",
     ["LICENSE"]),
    ("simple-icons", "16.37.0",
     "sha512-8mCJIhpMYOL9g13GW59EiL3sVXJnTEKGCTZFaekl9UQ3Qo0SwVjnLaJ82QiaH8BKBdouEDzrHMXIWh8cBIy48A==",
     ["LICENSE.md", "DISCLAIMER.md"]),
    ("emojibase-data", "17.0.0",
     "sha512-Yvgb5AWoHViHV/gq1qr5ZAarcBip+B27/ZLRsUJkbgAEaLlZ/fof9g882LTpmEpyhBNEC0m2SEmItljHsTygjA==",
     ["LICENSE"]),
]

ICON_FILE = re.compile(r"^[a-z0-9-]+\.svg$")
SHORTCODE = re.compile(r"^[a-z0-9+_-]{1,76}$")
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
ENTRY_LIMIT = 1 << 20  # the reader refuses larger entries


def fetch(name, version, integrity, into):
    """Packs one package with npm and checks its tarball against the pinned integrity."""
    out = subprocess.run(["npm", "pack", "--silent", f"{name}@{version}"], cwd=into,
                         check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]
    data = (into / out).read_bytes()
    got = "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode()
    if got != integrity:
        sys.exit(f"{name}@{version}: tarball integrity {got} differs from the pinned one")
    return tarfile.open(fileobj=io.BytesIO(data), mode="r:gz")


def files_under(tar, prefix):
    """(file name, bytes) of regular files directly in `prefix`, sorted by name."""
    found = []
    for member in tar.getmembers():
        if not member.isfile() or not member.name.startswith(prefix):
            continue
        rest = member.name[len(prefix):]
        if "/" in rest:
            continue
        found.append((rest, tar.extractfile(member).read()))
    return sorted(found)


def svg_entry(raw, where):
    """The SVG as one svg element starting with '<svg ': a leading comment (an attribution)
    moves inside the element so that it stays with the icon."""
    text = raw.decode("utf-8").strip()
    comment = ""
    if text.startswith("<!--"):
        end = text.index("-->") + 3
        comment, text = text[:end], text[end:].lstrip()
    if not text.startswith("<svg ") or "xmlns=" not in text or "viewBox=" not in text:
        sys.exit(f"{where}: not a single svg element with xmlns and viewBox")
    if comment:
        close = text.index(">") + 1
        text = text[:close] + comment + text[close:]
    return text.encode("utf-8")


def icons(tars):
    """Archive path -> SVG bytes for the four icon sets."""
    entries = {}

    def add(folder, tar, prefix, keep=lambda name: True):
        for name, raw in files_under(tar, prefix):
            if ICON_FILE.match(name) and keep(name):
                entries[f"{folder}/{name}"] = svg_entry(raw, prefix + name)

    add("material", tars["@mdi/svg"], "package/svg/")
    for style in ("solid", "regular", "brands"):
        add(f"fontawesome/{style}", tars["@fortawesome/fontawesome-free"],
            f"package/svgs/{style}/")
    add("octicons", tars["@primer/octicons"], "package/build/svg/",
        lambda name: name.endswith("-16.svg") or name.endswith("-24.svg"))
    add("simple", tars["simple-icons"], "package/icons/")
    return entries


def emoji_table(tar):
    """Shortcode -> emoji, from the JoyPixels-style names plus the GitHub-style aliases."""
    def load(path):
        return json.load(tar.extractfile(f"package/en/{path}"))

    characters = {}
    for item in load("data.json"):
        for entry in [item] + item.get("skins", []):
            text = entry["emoji"]
            # A single emoji-presentation character needs no variation selector: "+1" is the
            # thumbs-up alone, while text-default characters such as the heart keep U+FE0F.
            if entry.get("type") == 1 and len(text) == 2 and text.endswith("\ufe0f"):
                text = text[0]
            characters[entry["hexcode"]] = text

    table = {}
    for source in ("shortcodes/joypixels.json", "shortcodes/github.json"):
        for hexcode, names in load(source).items():
            if hexcode not in characters:
                continue
            for name in [names] if isinstance(names, str) else names:
                if SHORTCODE.match(name) and name not in table:
                    table[name] = characters[hexcode]
    return json.dumps(table, ensure_ascii=False, sort_keys=True,
                      separators=(",", ":")).encode("utf-8")


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w") as archive:
        for name in sorted(entries, key=lambda n: (n != "emoji.json", n)):
            data = entries[name]
            if len(data) > ENTRY_LIMIT:
                sys.exit(f"{name}: {len(data)} bytes, over the reader's limit")
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            archive.writestr(info, data, compresslevel=9)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path,
                        default=Path(__file__).resolve().parents[2] / "core/extras/data")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        tars = {name: fetch(name, version, integrity, Path(tmp))
                for name, version, integrity, _ in PACKAGES}
        entries = icons(tars)
        entries["emoji.json"] = emoji_table(tars["emojibase-data"])

        args.out.mkdir(parents=True, exist_ok=True)
        write_zip(args.out / "icons.zip", entries)

        licences = args.out / "licenses"
        shutil.rmtree(licences, ignore_errors=True)
        licences.mkdir()
        notice = ["The icon archive icons.zip holds data of these packages, unchanged except",
                  "that each SVG is stored as one svg element (a leading attribution comment",
                  "moved inside it) and the emoji table is gathered into emoji.json.", ""]
        for name, version, _, files in PACKAGES:
            slug = name.lstrip("@").replace("/", "-")
            notice.append(f"- {name} {version}: " + ", ".join(f"licenses/{slug}-{f}" for f in files))
            for f in files:
                (licences / f"{slug}-{f}").write_bytes(
                    tars[name].extractfile(f"package/{f}").read())
        (args.out / "NOTICE").write_text("\n".join(notice) + "\n")

    counts = {}
    for name in entries:
        folder = name.rsplit("/", 1)[0] if "/" in name else name
        counts[folder] = counts.get(folder, 0) + 1
    size = (args.out / "icons.zip").stat().st_size
    print(f"icons.zip: {size} bytes, {len(entries)} entries", counts)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Packs the locale files into one blob and writes its index: one line per file with its
code (from the file name locales-<code>.xml), offset and size."""
import os
import sys


def main():
    blob_path, index_path, *files = sys.argv[1:]
    offset = 0
    lines = []
    with open(blob_path, "wb") as blob:
        for path in sorted(files):
            name = os.path.basename(path)
            if not (name.startswith("locales-") and name.endswith(".xml")):
                continue
            data = open(path, "rb").read()
            blob.write(data)
            lines.append('{"%s", %d, %d},\n' % (name[len("locales-"):-len(".xml")], offset, len(data)))
            offset += len(data)
    with open(index_path, "w") as index:
        index.writelines(lines)


if __name__ == "__main__":
    main()

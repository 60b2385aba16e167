# Reads "heading<TAB>slug" lines and prints the lines whose slug Python-Markdown's
# Unicode table-of-contents slug disagrees with (an empty slug counts as "section").
import sys

from markdown.extensions.toc import slugify_unicode

differ = 0
for line in open(sys.argv[1], encoding="utf-8"):
    text, ours = line.rstrip("\n").split("\t")
    theirs = slugify_unicode(text, "-") or "section"
    if theirs != ours:
        differ += 1
        print(f"{text!r}: ours {ours!r}, Python-Markdown {theirs!r}")
sys.exit(1 if differ else 0)

#!/usr/bin/env python3
"""A counter module."""
import os
from dataclasses import dataclass


@dataclass
class Counter:
    name: str
    count: int = 0

    def add(self, n: int) -> "Counter":
        # Never below zero.
        self.count = max(0, self.count + n)
        return self


def main(argv=None):
    c = Counter(f"c{len(os.environ)}")
    for i in range(3):
        c.add(i * 2.5)
    print(c, r"raw\n", b"bytes", None, True)
    return 0 if c.count else 1


if __name__ == "__main__":
    raise SystemExit(main())

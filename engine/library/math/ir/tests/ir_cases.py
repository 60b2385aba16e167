#!/usr/bin/env python3
"""Runs the case tables of resolved equations through `morvane-dev math --json`.

A table holds cases; each is `=== name`, the document, `---`, then one expectation a line:
  equations N          the document holds N equations
  E.PATH VALUE         in equation E (from 1), the value at PATH of its item tree: keys and
                       list indices separated by dots; VALUE is a number (to three
                       decimals), true, false, null or a text
  E.PATH# N            the list or object at PATH has N entries
  error TEXT           resolution fails (exit 1) with an error holding TEXT
  warning TEXT         a warning on standard error holds TEXT
  warnings N           standard error holds N warnings
  hint TEXT            standard output or error holds the hint TEXT
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import threading


def parse(path):
    cases, cur, part = [], None, None
    for line in path.read_text().splitlines():
        if line.startswith("=== "):
            cur = {"name": line[4:].strip(), "src": [], "expect": []}
            cases.append(cur)
            part = "src"
        elif line == "---" and cur is not None:
            part = "expect"
        elif cur is not None:
            if part == "expect":
                if line.strip() and not line.startswith("#"):
                    cur["expect"].append(line.strip())
            else:
                cur["src"].append(line)
    return cases


def lookup(doc, path):
    head, _, rest = path.partition(".")
    node = doc[int(head) - 1]["item"]
    for key in rest.split(".") if rest else []:
        if isinstance(node, list):
            node = node[int(key)]
        elif isinstance(node, dict):
            node = node[key]
        else:
            raise KeyError(key)
    return node


def same(got, want):
    if want == "null":
        return got is None
    if want in ("true", "false"):
        return got is (want == "true")
    if isinstance(got, (int, float)) and not isinstance(got, bool):
        try:
            return abs(got - float(want)) < 1e-3
        except ValueError:
            return False
    return isinstance(got, str) and got == want


def run_case(tool, folder, case):
    src = folder / "case.mrv"
    src.write_text("\n".join(case["src"]) + "\n")
    proc = subprocess.run([tool, "math", str(src), "--json"], capture_output=True, text=True,
                          timeout=600)
    problems = []
    doc = None
    if proc.returncode == 0:
        try:
            doc = json.loads(proc.stdout)
        except json.JSONDecodeError as e:
            return [f"output is not JSON: {e}"]
    for e in case["expect"]:
        word, _, rest = e.partition(" ")
        if word == "error":
            if proc.returncode != 1 or rest not in proc.stdout:
                problems.append(f"{e}: exit {proc.returncode}, {proc.stdout.strip()!r}")
            continue
        if word == "warning":
            if rest not in proc.stderr:
                problems.append(f"{e}: {proc.stderr.strip()!r}")
            continue
        if word == "warnings":
            n = proc.stderr.count("warning:")
            if n != int(rest):
                problems.append(f"{e}: {n} in {proc.stderr.strip()!r}")
            continue
        if word == "hint":
            if rest not in proc.stdout + proc.stderr:
                problems.append(f"{e}: {(proc.stdout + proc.stderr).strip()!r}")
            continue
        if doc is None:
            problems.append(f"{e}: exit {proc.returncode}: {(proc.stdout + proc.stderr).strip()}")
            continue
        if word == "equations":
            if len(doc) != int(rest):
                problems.append(f"{e}: {len(doc)}")
            continue
        path, _, want = e.partition(" ")
        try:
            if path.endswith("#"):
                got = lookup(doc, path[:-1])
                if len(got) != int(want):
                    problems.append(f"{e}: {len(got)}")
                continue
            got = lookup(doc, path)
        except (KeyError, IndexError, ValueError, TypeError) as x:
            problems.append(f"{e}: no such path ({x!r})")
            continue
        if not same(got, want):
            problems.append(f"{e}: {json.dumps(got, ensure_ascii=False)[:300]}")
    return problems


def main():
    tool, tables = sys.argv[1], sys.argv[2:]
    failed = 0
    total = 0
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        for table in tables:
            for case in parse(pathlib.Path(table)):
                total += 1
                problems = run_case(tool, folder, case)
                if problems:
                    failed += 1
                    print(f"FAIL {pathlib.Path(table).name}: {case['name']}")
                    for p in problems:
                        print(f"    {p}")
    print(f"{total} cases, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    # Trees of hostile documents nest tens of thousands deep: the decoder recurses.
    sys.setrecursionlimit(1_000_000)
    threading.stack_size(1 << 29)
    result = []
    worker = threading.Thread(target=lambda: result.append(main()))
    worker.start()
    worker.join()
    sys.exit(result[0] if result else 1)

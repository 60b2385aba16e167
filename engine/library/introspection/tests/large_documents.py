#!/usr/bin/env python3
"""Documents that ask about a great many elements: each gives the right answer, and the
work stays bounded (the peak memory of each run is checked, not its time).

Usage: large_documents.py MORVANE_DEV WORK_DIR
"""
import os
import resource
import subprocess
import sys

tool, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
# name -> (document, query arguments, expected last line of output, peak memory cap in MB).
# The count of metadata settles at one more than the loop made: the answer is itself a
# metadata element.
cases = {
    'metadata': ('#for i in range(100000) { metadata(i) }\n'
                 '#context metadata(query(metadata).len())\n',
                 ['metadata', '--field', 'value'], '100001', 1024),
    'steps': ('#for i in range(1000000) { counter("c").step() }\n'
              '#context metadata(counter("c").final())\n',
              ['metadata', '--field', 'value'], '(1000000,)', 4096),
}
failures = []
for name, (text, args, last, cap_mb) in cases.items():
    path = os.path.join(work, name + '.mrv')
    with open(path, 'w') as f:
        f.write(text)
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    r = subprocess.run([tool, 'query', path] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=600)
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
    out = r.stdout.decode().splitlines()
    if r.returncode != 0 or not out or out[-1] != last:
        failures.append(f'{name}: exit {r.returncode}, last line {out[-1] if out else None!r}, '
                        f'expected {last!r}; {r.stderr.decode()[:300]}')
    # The largest child so far: only a new peak says something about this run.
    if peak_mb > cap_mb and peak_mb * 1024 > before:
        failures.append(f'{name}: peak memory {peak_mb} MB, more than {cap_mb} MB')
for f in failures:
    print(f)
print(f'{len(cases)} documents, {len(failures)} failures')
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Converting the corpus repeated to 10,000 snippets against KaTeX's parser on the same
snippets (Node.js warm, start-up and a first pass excluded), in the same run.

Usage: katex_compare.py BUILD_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

build = sys.argv[1]
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
oracle = os.path.join(root, 'latex-math/convert/tests/oracle')
corpus = os.path.join(root, 'bench/latex_math/snippets.tex')
if not os.path.isdir(os.path.join(oracle, 'node_modules/katex')):
    subprocess.run(['npm', 'ci', '--no-audit', '--no-fund'], cwd=oracle, check=True,
                   stdout=subprocess.DEVNULL)

with tempfile.NamedTemporaryFile(suffix='.json') as out:
    subprocess.run([os.path.join(build, 'bin', 'kelvex_convert_bench'),
                    '--benchmark_filter=^convert_corpus/convert$', '--benchmark_repetitions=3',
                    '--benchmark_report_aggregates_only=true', f'--benchmark_out={out.name}',
                    '--benchmark_out_format=json'], check=True, stdout=subprocess.DEVNULL)
    results = json.load(open(out.name))['benchmarks']
ours = next(r['real_time'] for r in results if r.get('aggregate_name') == 'median')

times = []
for _ in range(3):
    text = subprocess.run(['node', 'oracle.mjs', corpus, '--time', '10000'], cwd=oracle,
                          stdout=subprocess.PIPE, text=True, check=True).stdout
    times.append(float(text.split()[1]))
katex = sorted(times)[1]
print(f'converter {ours:.1f} ms, katex parse {katex:.1f} ms')
print(f'converter / katex = {ours / katex:.2f}')

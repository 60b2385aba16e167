#!/usr/bin/env bash
# Builds the libFuzzer target with clang 14 and runs it:
#   core/markdown/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds come from the committed suite examples and fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus" "$out/seed"
clang++-14 -std=c++2b -O1 -g -include "$here/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$lib/src" \
  "$here/parse_fuzzer.cpp" "$lib"/src/*.cpp -o "$out/parse_fuzzer"
python3 - "$lib/tests/data" "$out/seed" <<'PY'
import json, os, sys
data, seed = sys.argv[1], sys.argv[2]
for f in ('commonmark-0.31.2.json', 'gfm-0.29.json'):
    for t in json.load(open(os.path.join(data, f), encoding='utf-8')):
        open(os.path.join(seed, '%s-%d' % (f[:3], t['example'])), 'w', encoding='utf-8').write(t['markdown'])
PY
cd "$out"
./parse_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=20000 \
  -print_final_stats=1 corpus seed "$here/corpus"

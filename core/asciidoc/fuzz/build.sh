#!/usr/bin/env bash
# Builds the AsciiDoc parser's libFuzzer target with clang 14 and runs it:
#   core/asciidoc/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds are fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(dirname "$(dirname "$lib")")
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
parser_sources=()
for f in "$lib"/src/*.cpp; do
  [ "$(basename "$f")" = convert.cpp ] || parser_sources+=("$f")
done
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$lib/src" \
  "$here/parse_fuzzer.cpp" "${parser_sources[@]}" -o "$out/parse_fuzzer"
cd "$out"
./parse_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=20000 \
  -print_final_stats=1 corpus "$here/corpus"

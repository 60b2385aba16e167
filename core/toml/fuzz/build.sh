#!/usr/bin/env bash
# Builds the TOML libFuzzer target with clang 14 (address and undefined-behaviour sanitizers)
# and runs it:   core/toml/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds are fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -fno-sanitize-recover=all -include "$lib/../markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" \
  "$here/toml_fuzzer.cpp" "$lib/src/toml.cpp" -o "$out/toml_fuzzer"
cd "$out"
./toml_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus "$here/corpus"

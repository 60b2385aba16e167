#!/usr/bin/env bash
# Builds the libFuzzer target over the conflict-copy name matcher with clang 14 and runs it:
#   app/model/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-300}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" \
  "$here/conflict_name_fuzzer.cpp" "$lib/src/conflict_copies.cpp" -o "$out/conflict_name_fuzzer"
cd "$out"
./conflict_name_fuzzer -max_total_time="$secs" -timeout=5 -max_len=4096 -print_final_stats=1 corpus "$here/corpus"

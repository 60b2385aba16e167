#!/usr/bin/env bash
# Builds the libFuzzer target over the stored compare-target decoder with clang 14 and runs it:
#   app/model/fuzz/version_target_build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/version_target_corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-300}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$root/app/page_bridge/include" \
  -I"$root/app/runtime/include" -I"$root/app/files/include" -I"$root/core/util/include" \
  "$here/version_target_fuzzer.cpp" "$lib/src/version_target.cpp" -o "$out/version_target_fuzzer"
cd "$out"
./version_target_fuzzer -max_total_time="$secs" -timeout=5 -max_len=65536 -print_final_stats=1 corpus "$here/version_target_corpus"

#!/usr/bin/env bash
# Builds the libFuzzer target over the stored folder-window decoder with clang 14 and runs it:
#   app/model/fuzz/folder_target_build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/folder_target_corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-300}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$root/app/files/include" \
  -I"$root/app/runtime/include" -I"$root/core/util/include" \
  "$here/folder_target_fuzzer.cpp" "$lib/src/folder_target.cpp" "$root/app/files/src/url.cpp" \
  -o "$out/folder_target_fuzzer"
cd "$out"
./folder_target_fuzzer -max_total_time="$secs" -timeout=5 -max_len=70000 -print_final_stats=1 corpus "$here/folder_target_corpus"

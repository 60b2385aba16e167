#!/usr/bin/env bash
# Builds the sent-copy manifest reader's libFuzzer target with clang 14 and runs it:
#   core/sent/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds are fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(dirname "$(dirname "$lib")")
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
inc=(-I"$lib/include" -I"$root/core/json/include" -I"$root/core/review/include" -I"$root/core/util/include")
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined "${inc[@]}" \
  "$here/manifest_fuzzer.cpp" "$lib/src/manifest.cpp" "$lib/src/json_text.cpp" "$lib/src/error.cpp" \
  "$here/fuzz_stubs.cpp" \
  "$root/core/json/src/reader.cpp" "$root/core/json/src/value.cpp" \
  "$root/core/util/src/utf8.cpp" "$root/core/util/src/sidecar_names.cpp" \
  "$root/core/util/src/fsutil.cpp" "$root/core/util/src/io_error.cpp" \
  -lfmt -o "$out/manifest_fuzzer"
cd "$out"
./manifest_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 corpus "$here/corpus"

#!/usr/bin/env bash
# Builds the review outputs libFuzzer target against the review library of a
# build made with clang 14 (the same std::expected stand-in on both sides: a g++ build's
# libraries do not link with it) and -fsanitize=fuzzer-no-link,address,undefined; runs it:
#   core/review/fuzz/build.sh BUILD_DIR OUT_DIR [SECONDS]
# Seeds are fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(dirname "$(dirname "$lib")")
build=${1:?build folder}
out=${2:?output folder}
secs=${3:-600}
mkdir -p "$out/corpus"
includes=$(find "$root/core" -maxdepth 3 -type d -name include -printf ' -I%p')
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined $includes "$here/outputs_fuzzer.cpp" \
  -Wl,--start-group "$build"/lib/*.a -Wl,--end-group $(pkg-config --libs re2 icu-uc yaml-cpp fmt libzip zlib gumbo) -lgit2 -lpthread \
  -o "$out/outputs_fuzzer"
cd "$out"
./outputs_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus "$here/corpus"

#!/usr/bin/env bash
# Builds the YAML site-configuration libFuzzer target with clang 14 (address and
# undefined-behaviour sanitizers over the YAML reader; the rest of the core comes
# from BUILD_DIR) and runs it:   core/site/fuzz/build.sh BUILD_DIR OUT_DIR [SECONDS]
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
others=$(ls "$build"/lib/libquarnel_*.a)
clang++-14 -std=c++2b -O1 -g -fno-sanitize-recover=all -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined $includes -I"$lib/src" "$here/yaml_fuzzer.cpp" "$lib/src/yaml_settings.cpp" \
  -Wl,--start-group $others -Wl,--end-group $(pkg-config --libs yaml-cpp fmt) -lpthread \
  -o "$out/yaml_fuzzer"
cd "$out"
./yaml_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus "$here/corpus"

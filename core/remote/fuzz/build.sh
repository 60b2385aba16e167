#!/usr/bin/env bash
# Builds the link, deep-link and metadata libFuzzer target with clang 14 and runs it:
#   core/remote/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds are fuzz/corpus; new finds go to OUT_DIR/corpus. The mirror walk itself needs
# libgit2 and is left out: the target reads no files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(dirname "$(dirname "$lib")")
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$lib/src" -I"$root/core/util/include" \
  -I"$root/core/json/include" -I"$root/core/history/include" \
  "$here/link_fuzzer.cpp" "$lib"/src/deep_link.cpp "$lib"/src/remote_link.cpp "$lib"/src/mirror_rules.cpp \
  "$lib"/src/mirror_metadata.cpp "$root"/core/json/src/reader.cpp "$root"/core/json/src/value.cpp \
  "$root"/core/util/src/utf8.cpp "$root"/core/util/src/format.cpp "$root"/core/util/src/paths.cpp "$root"/core/util/src/sidecar_names.cpp \
  -o "$out/link_fuzzer"
cd "$out"
./link_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus "$here/corpus"

#!/usr/bin/env bash
# Builds the libFuzzer target over the share sheet's Markdown-to-markup conversion with
# clang 14 and runs it:
#   app/gtk/fuzz/share_markup_build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/share_markup_corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-300}
mkdir -p "$out/corpus"
md="$root/core/markdown"
clang++-14 -std=c++2b -O1 -g -include "$md/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$md/include" -I"$md/src" \
  -I"$root/core/util/include" $(pkg-config --cflags glib-2.0) \
  "$here/share_markup_fuzzer.cpp" "$lib/src/share_markup.cpp" "$md"/src/*.cpp \
  $(pkg-config --libs glib-2.0) -o "$out/share_markup_fuzzer"
cd "$out"
./share_markup_fuzzer -max_total_time="$secs" -timeout=5 -max_len=65536 -print_final_stats=1 corpus "$here/share_markup_corpus"

#!/usr/bin/env bash
# Builds the commit-graph libFuzzer target with clang 14 and runs it:
#   core/history/fuzz/build_commit_graph.sh OUT_DIR [SECONDS]
# Seeds are fuzz/commit_graph_corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(dirname "$(dirname "$lib")")
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$lib/src" -I"$root/core/util/include" \
  "$here/commit_graph_fuzzer.cpp" "$lib/src/commit_graph.cpp" $(pkg-config --cflags --libs libgit2) \
  -o "$out/commit_graph_fuzzer"
cd "$out"
./commit_graph_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 corpus "$here/commit_graph_corpus"

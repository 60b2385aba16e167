#!/usr/bin/env bash
# Builds the libFuzzer target over the preview's reply decoders with clang 14 and runs it:
#   app/model/fuzz/reply_build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/reply_corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-300}
mkdir -p "$out/corpus"
bridge="$root/app/page_bridge"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$bridge/include" -I"$bridge/src" \
  -I"$root/app/runtime/include" -I"$root/app/files/include" -I"$root/core/util/include" \
  "$here/reply_fuzzer.cpp" "$lib/src/preview_replies.cpp" "$lib/src/version_target.cpp" "$bridge/src/find_model.cpp" \
  "$bridge/src/page_geometry.cpp" "$bridge/src/page_note_request.cpp" "$bridge/src/json_read.cpp" \
  -o "$out/reply_fuzzer"
cd "$out"
./reply_fuzzer -max_total_time="$secs" -timeout=5 -max_len=65536 -print_final_stats=1 corpus "$here/reply_corpus"

#!/usr/bin/env bash
# Builds the page-message fuzz target with clang 14 and runs it:
#   app/page_bridge/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/corpus; new finds go to OUT_DIR/corpus (copy the ones worth keeping
# into fuzz/corpus, where the tests replay them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$lib/src" \
  -I"$root/core/util/include" -I"$root/app/runtime/include" -I"$root/app/settings/include" \
  -I"$root/app/core_api/include" \
  "$here/message_fuzzer.cpp" "$lib/src/page_message.cpp" "$lib/src/message_body.cpp" \
  "$lib/src/json_read.cpp" "$lib/src/find_model.cpp" "$lib/src/page_geometry.cpp" \
  "$root/core/util/src/utf8.cpp" "$root/app/runtime/src/observable.cpp" \
  -o "$out/message_fuzzer"
cd "$out"
./message_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 corpus "$here/corpus"

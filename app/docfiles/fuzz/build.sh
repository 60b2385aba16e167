#!/usr/bin/env bash
# Builds the libFuzzer target over the stored-table decoders with clang 14 and runs it:
#   app/docfiles/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/corpus; new finds go to OUT_DIR/corpus (copy the small ones that
# matter into fuzz/corpus, where the tests replay them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined \
  -I"$lib/include" -I"$root/app/files/include" -I"$root/app/runtime/include" -I"$root/core/util/include" \
  "$here/store_fuzzer.cpp" "$lib/src/stored_tables.cpp" "$lib/src/recent_folder_titles.cpp" \
  "$root/app/files/src/bookmark.cpp" "$root/app/files/src/url.cpp" "$root/core/util/src/io_error.cpp" \
  -o "$out/store_fuzzer"
cd "$out"
./store_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=100000 \
  -print_final_stats=1 corpus "$here/corpus"

#!/usr/bin/env bash
# Builds the scheme request fuzz target with clang 14 and runs it:
#   app/page_bridge/fuzz/scheme_build.sh OUT_DIR [SECONDS]
# Seeds come from fuzz/scheme_corpus; new finds go to OUT_DIR/corpus (copy the ones worth
# keeping into fuzz/scheme_corpus, where the tests replay them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(cd "$lib/../.." && pwd)
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined -I"$lib/include" -I"$root/app/files/include" \
  -I"$root/app/runtime/include" -I"$root/app/core_api/include" -I"$root/core/util/include" $(pkg-config --cflags gio-2.0) \
  "$here/scheme_fuzzer.cpp" "$lib/src/scheme_url.cpp" "$lib/src/scheme_request.cpp" \
  "$lib/src/link_policy.cpp" "$lib/src/redirect_policy.cpp" "$lib/src/remote_mirror_image.cpp" \
  "$root/app/files/src/url.cpp" "$root/app/files/src/canonical_path.cpp" "$root/app/runtime/src/content_type.cpp" \
  $(pkg-config --libs gio-2.0) -o "$out/scheme_fuzzer"
cd "$out"
./scheme_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus "$here/scheme_corpus"

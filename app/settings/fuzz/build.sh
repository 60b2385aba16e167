#!/usr/bin/env bash
# Builds the libFuzzer target over theme and font names with clang 14 and runs it:
#   app/settings/fuzz/build.sh OUT_DIR [SECONDS]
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
  -I"$lib/include" -I"$root/app/runtime/include" -I"$root/app/core_api/include" -I"$root/core/util/include" \
  $(pkg-config --cflags glib-2.0 icu-uc fontconfig) \
  "$here/theme_names_fuzzer.cpp" "$lib/src/display_safe.cpp" "$lib/src/theme_copies.cpp" \
  "$lib/src/natural_order.cpp" "$lib/src/installed_fonts.cpp" \
  "$lib/src/theme_library.cpp" "$lib/src/theme_scan.cpp" "$root/app/runtime/src/xdg.cpp" \
  "$root/core/util/src/utf8.cpp" \
  "$root/app/runtime/src/observable.cpp" "$root/app/runtime/src/background_pool.cpp" \
  $(pkg-config --libs glib-2.0 icu-uc fontconfig) \
  -o "$out/theme_names_fuzzer"
cd "$out"
./theme_names_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus "$here/corpus"

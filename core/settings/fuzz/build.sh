#!/usr/bin/env bash
# Builds the manifest and presets libFuzzer target with clang 14 and runs it:
#   core/settings/fuzz/build.sh OUT_DIR [SECONDS]
# Seeds are fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(dirname "$(dirname "$lib")")
out=${1:?output folder}
secs=${2:-600}
mkdir -p "$out/corpus"
inc=(-I"$lib/include" -I"$lib/src" -I"$root/core/util/include" -I"$root/core/toml/include"
     -I"$root/core/history/include" -I"$root/core/structure/include" -I"$root/core/render/include"
     -I"$root/core/markdown/include")
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined "${inc[@]}" \
  "$here/manifest_fuzzer.cpp" "$lib/src/project.cpp" "$lib/src/xml_fields.cpp" "$lib/src/text.cpp" \
  "$lib/src/settings.cpp" "$lib/src/presets.cpp" "$lib/src/export_theme.cpp" "$root/core/toml/src/toml.cpp" \
  "$root/core/util/src/"{utf8,fsutil,io_error,paths}.cpp "$root/core/structure/src/frontmatter.cpp" \
  $(pkg-config --cflags --libs libplist-2.0 fmt) -o "$out/manifest_fuzzer"
cd "$out"
./manifest_fuzzer -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 corpus "$here/corpus"

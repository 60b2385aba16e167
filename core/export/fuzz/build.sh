#!/usr/bin/env bash
# Builds a libFuzzer target (diagram by default, or FUZZER=epub or FUZZER=docx) with clang 14 against a build folder's libraries and
# runs it:
#   core/export/fuzz/build.sh BUILD_DIR OUT_DIR [SECONDS]
# Seeds are fuzz/corpus; new finds go to OUT_DIR/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(dirname "$here")
root=$(dirname "$(dirname "$lib")")
build=${1:?build folder}
out=${2:?output folder}
secs=${3:-600}
name=${FUZZER:-diagram}
corpus_dir=$here/corpus
[ "$name" = epub ] && corpus_dir=$here/epub_corpus
[ "$name" = docx ] && corpus_dir=$here/docx_corpus
mkdir -p "$out/corpus"
includes="$(for d in "$root"/core/*/include; do printf -- '-I%s ' "$d"; done) -I$lib/src"
# Every core library of the build, in one group: the export sits on most of them.
libs=$(ls "$build"/lib/libquarnel_*.a | tr '\n' ' ')
# shellcheck disable=SC2086
clang++-14 -std=c++2b -O1 -g -include "$root/core/markdown/fuzz/expected_shim.hpp" \
  -fsanitize=fuzzer,address,undefined $includes "$here/${name}_fuzzer.cpp" \
  -Wl,--start-group $libs -Wl,--end-group \
  $(pkg-config --libs gumbo libgit2 libzip icu-uc yaml-cpp libplist-2.0 re2 librsvg-2.0 cairo libpng libjpeg) -lgif -lfmt -lz -o "$out/${name}_fuzzer"
cd "$out"
./"${name}_fuzzer" -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 corpus "$corpus_dir"

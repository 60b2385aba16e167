#!/usr/bin/env bash
# Builds a fuzz target (TARGET: lex, parse or source, default lex) and runs it for
# SECONDS (default 600), keeping new inputs in a scratch folder and merging a minimal set
# into corpus/ (lex), parse-corpus/ (parse) or source-corpus/ (source). The source
# target takes inputs up to 1 MB, where deep trees and dense errors show.
# Needs the libFuzzer runtime: apt-get install libclang-rt-14-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
seconds=${1:-600}
target=${TARGET:-lex}
corpus="$here/corpus"
[ "$target" = parse ] && corpus="$here/parse-corpus"
[ "$target" = source ] && corpus="$here/source-corpus"
max_len=4096
[ "$target" = source ] && max_len=1048576
out=${FUZZ_OUT:-/tmp/morvane-$target-fuzz}
rt=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a | head -n1)
mkdir -p "$out/obj" "$out/new" "$corpus"
flags=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root/engine/syntax/include" -I"$root/engine/utils/include" -I"$root/engine/syntax/src")
(cd "$out/obj" && g++ "${flags[@]}" -fsanitize-coverage=trace-pc,trace-cmp -c "$root"/engine/syntax/src/*.cpp \
   "$root"/engine/utils/src/*.cpp)
g++ "${flags[@]}" -c "$here/${target}_fuzz.cpp" -o "$out/${target}_fuzz.o"
g++ -std=c++23 -O1 -c "$root/cmake/fuzz_coverage.cpp" -o "$out/fuzz_coverage.o"  # the coverage hook, itself untraced
g++ -fsanitize=address,undefined -Wl,--allow-multiple-definition "$out/${target}_fuzz.o" "$out/fuzz_coverage.o" "$out"/obj/*.o "$rt" -licuuc -latomic -lpthread -ldl -o "$out/${target}_fuzz"
"$out/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
  "$out/new" "$corpus" "$root/engine/syntax/tests/fixtures"
"$out/${target}_fuzz" -merge=1 "$corpus" "$out/new"

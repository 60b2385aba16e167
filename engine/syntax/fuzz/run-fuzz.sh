#!/usr/bin/env bash
# Builds the lexer fuzz target and runs it for SECONDS (default 600), keeping new
# inputs in a scratch folder and merging a minimal set into corpus/.
# Needs the libFuzzer runtime: apt-get install libclang-rt-14-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
seconds=${1:-600}
out=${FUZZ_OUT:-/tmp/morvane-lex-fuzz}
rt=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a | head -n1)
mkdir -p "$out/obj" "$out/new"
flags=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root/engine/syntax/include" -I"$root/engine/utils/include" -I"$root/engine/syntax/src")
(cd "$out/obj" && g++ "${flags[@]}" -fsanitize-coverage=trace-pc,trace-cmp -c "$root"/engine/syntax/src/*.cpp \
   "$root"/engine/utils/src/*.cpp)
g++ "${flags[@]}" -c "$here/lex_fuzz.cpp" -o "$out/lex_fuzz.o"
g++ -fsanitize=address,undefined -Wl,--allow-multiple-definition "$out/lex_fuzz.o" "$out"/obj/*.o "$rt" -licuuc -latomic -lpthread -ldl -o "$out/lex_fuzz"
"$out/lex_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
  "$out/new" "$here/corpus" "$root/engine/syntax/tests/fixtures"
"$out/lex_fuzz" -merge=1 "$here/corpus" "$out/new"

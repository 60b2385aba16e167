#!/usr/bin/env bash
# Builds the value fuzz target and runs it for SECONDS (default 600), keeping new inputs
# in a scratch folder and merging a minimal set into corpus/. BUILD names a configured
# build folder (for the generated element tables; default build-e5).
# Needs the libFuzzer runtime: apt-get install libclang-rt-14-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
seconds=${1:-600}
build=${BUILD:-$root/build-e5}
gen="$build/engine/library/generated/morvane/library/generated"
corpus="$here/corpus"
out=${FUZZ_OUT:-/tmp/morvane-value-fuzz}
rt=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a | head -n1)
mkdir -p "$out/obj" "$out/new" "$corpus"
flags=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root/engine/library/include" -I"$root/engine/library/src" -I"$build/engine/library/generated" -I"$gen"
       -I"$root/engine/syntax/include" -I"$root/engine/utils/include" -I"$root/engine/memo/include")
# One compiler per processor: the sanitized build of the whole library is long otherwise.
# Objects are named by their whole path: several folders hold a registry.cpp.
export out
export flags_list="${flags[*]}"
printf '%s\0' "$root"/engine/library/src/*.cpp "$gen"/*.cpp "$root"/engine/syntax/src/*.cpp \
    "$root"/engine/utils/src/*.cpp "$root"/engine/memo/src/*.cpp |
  xargs -0 -n1 -P"$(nproc)" bash -c 'g++ $flags_list -fsanitize-coverage=trace-pc,trace-cmp -c "$0" -o "$out/obj/$(echo "$0" | tr / _).o"'
g++ "${flags[@]}" -c "$here/value_fuzz.cpp" -o "$out/value_fuzz.o"
g++ -fsanitize=address,undefined -Wl,--allow-multiple-definition "$out/value_fuzz.o" "$out"/obj/*.o "$rt" \
  -licuuc -latomic -lpthread -ldl -o "$out/value_fuzz"
"$out/value_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 "$out/new" "$corpus"
"$out/value_fuzz" -merge=1 "$corpus" "$out/new"

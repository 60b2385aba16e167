#!/usr/bin/env bash
# Builds the value fuzz target and runs it for SECONDS (default 600), keeping new inputs
# in a scratch folder and merging a minimal set into corpus/. BUILD names a configured
# build folder (for the generated element tables; default build-e5). TARGET=text runs
# the text and bytes target with its own corpus (text_corpus/), TARGET=color the colour
# target (color_corpus/); TARGET=number and TARGET=symbol likewise; TARGET=font the
# font bytes target of text/fuzz (its corpus is text/fuzz/font_corpus/).
# Needs the libFuzzer runtime: apt-get install libclang-rt-14-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
seconds=${1:-600}
build=${BUILD:-$root/build-e5}
gen="$build/engine/library/generated/morvane/library/generated"
target=${TARGET:-value}
if [ "$target" = value ]; then corpus="$here/corpus"; else corpus="$here/${target}_corpus"; fi
source="$here/${target}_fuzz.cpp"
if [ "$target" = font ]; then corpus="$here/../text/fuzz/font_corpus"; source="$here/../text/fuzz/font_fuzz.cpp"; fi
out=${FUZZ_OUT:-/tmp/morvane-$target-fuzz}
rt=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a | head -n1)
mkdir -p "$out/obj" "$out/new" "$corpus"
flags=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root/engine/library/include" -I"$root/engine/library/layout/include" -I"$root/engine/library/visualize/include" -I"$root/engine/library/visualize/src" -I"$root/engine/library/text/include" $(pkg-config --cflags harfbuzz) -I"$root/engine/library/src" -I"$build/engine/library/generated" -I"$gen"
       -I"$root/engine/syntax/include" -I"$root/engine/symbols/include" -I"$build/engine/symbols/generated" -I"$root/engine/utils/include" -I"$root/engine/memo/include" -I"$root/engine/timing/include")
# One compiler per processor: the sanitized build of the whole library is long otherwise.
# Objects are named by their whole path: several folders hold a registry.cpp.
export out
export flags_list="${flags[*]}"
printf '%s\0' "$root"/engine/library/src/*.cpp "$root"/engine/library/layout/src/*.cpp \
    "$root"/engine/library/visualize/src/*.cpp "$root"/engine/library/text/src/*.cpp "$build"/engine/library/visualize/cmyk_profile.cpp "$gen"/*.cpp "$root"/engine/syntax/src/*.cpp "$root"/engine/symbols/src/*.cpp \
    "$root"/engine/utils/src/*.cpp "$root"/engine/memo/src/*.cpp "$root"/engine/timing/src/*.cpp |
  xargs -0 -n1 -P"$(nproc)" bash -c 'g++ $flags_list -fsanitize-coverage=trace-pc,trace-cmp -c "$0" -o "$out/obj/$(echo "$0" | tr / _).o"'
g++ "${flags[@]}" -c "$source" -o "$out/${target}_fuzz.o"
g++ -std=c++23 -O1 -c "$root/cmake/fuzz_coverage.cpp" -o "$out/fuzz_coverage.o"  # the coverage hook, itself untraced
g++ -fsanitize=address,undefined -Wl,--allow-multiple-definition "$out/${target}_fuzz.o" "$out/fuzz_coverage.o" "$out"/obj/*.o "$rt" \
  -licuuc -llcms2 -lre2 -lharfbuzz -latomic -lpthread -ldl -o "$out/${target}_fuzz"
"$out/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 "$out/new" "$corpus"
"$out/${target}_fuzz" -merge=1 "$corpus" "$out/new"

#!/usr/bin/env bash
# Builds a fuzz target (TARGET: lex, the lexer with the macro engine, or glob; default lex)
# and runs it for SECONDS (default 600), keeping new inputs in a scratch folder and merging
# a minimal set into lexer/fuzz/corpus or glob/fuzz/corpus, which the tests replay.
# Needs the libFuzzer runtime: apt-get install libclang-rt-14-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-600}
target=${TARGET:-lex}
case "$target" in
  lex) module=lexer; sources=("$root"/lexer/src/*.cpp "$root"/commands/src/*.cpp) ;;
  glob) module=glob; sources=("$root"/glob/src/*.cpp) ;;
  *) echo "TARGET is lex or glob" >&2; exit 2 ;;
esac
corpus="$root/$module/fuzz/corpus"
out=${FUZZ_OUT:-/tmp/kelvex-$target-fuzz}
rt=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a | head -n1)
mkdir -p "$out/obj" "$out/new" "$corpus"
flags=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root/glob/include" -I"$root/commands/include" -I"$root/lexer/include" -I"$root/lexer/src" -I"$here")
if [ "$target" = lex ]; then
  python3 "$root/commands/tools/gen_table.py" "$root/commands/data/commands.tsv" "$out/default_entries.cpp"
  sources+=("$out/default_entries.cpp")
fi
(cd "$out/obj" && rm -f ./*.o && g++ "${flags[@]}" -fsanitize-coverage=trace-pc,trace-cmp -c "${sources[@]}")
g++ "${flags[@]}" -c "$root/$module/fuzz/${target}_fuzz.cpp" -o "$out/${target}_fuzz.o"
g++ -std=c++23 -O1 -c "$root/../cmake/fuzz_coverage.cpp" -o "$out/fuzz_coverage.o"  # the coverage hook, itself untraced
g++ -fsanitize=address,undefined -Wl,--allow-multiple-definition "$out/${target}_fuzz.o" "$out/fuzz_coverage.o" "$out"/obj/*.o "$rt" -lpthread -ldl -o "$out/${target}_fuzz"
"$out/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 "$out/new" "$corpus"
"$out/${target}_fuzz" -merge=1 "$corpus" "$out/new"

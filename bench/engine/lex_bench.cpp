// Lexing a realistic markup document and hashing a byte stream.

#include <benchmark/benchmark.h>

#include <string>

#include "document.hpp"

#include "morvane/syntax/lexer.hpp"
#include "morvane/utils/hash.hpp"

namespace {

using bench::document;

// The text is built once ahead of the timed loop, so only lexing is measured. Each iteration needs
// a lexer of its own, because the inner loop drains it until it yields End, which is not counted
// as a token.
void BM_LexMarkup(benchmark::State& state) {
  const std::string text = document();
  for (auto _ : state) {
    morvane::syntax::Lexer lexer(text, morvane::syntax::SyntaxMode::Markup);
    std::size_t tokens = 0;
    while (lexer.next().first != morvane::syntax::SyntaxKind::End) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexMarkup);

void BM_StableHash(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    morvane::utils::StableHasher h;
    h.write(bytes);
    benchmark::DoNotOptimize(h.finish128());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// The argument reaches the function as range(0), the input length in bytes. With 16 the fixed cost
// of starting and finishing a hasher weighs more, with 4096 the cost per byte.
BENCHMARK(BM_StableHash)->Arg(16)->Arg(4096);

void BM_StableHashWords(benchmark::State& state) {
  for (auto _ : state) {
    morvane::utils::StableHasher h;
    h.write_u8(1);  // keeps a pending tail, as a kind byte does before a length
    for (std::uint64_t i = 0; i < 512; ++i) h.write_usize(i);
    benchmark::DoNotOptimize(h.finish128());
  }
  // The rate is in words, 512 for each iteration; the single leading byte is left out.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_StableHashWords);

}  // namespace

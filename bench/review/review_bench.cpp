// Reading, writing and merging the notes of a heavily reviewed document (1,000 notes).
#include <benchmark/benchmark.h>

#include "quarnel/review/merge.hpp"
#include "quarnel/review/model.hpp"

namespace {

using namespace quarnel::review;

// The result depends on the two arguments alone. A different salt keeps every id, uid and quote
// and changes only update times and the agent's message, so two salts give two diverged copies of
// one review.
Review reviewed(int notes, unsigned salt) {
  Review r;
  r.document = "guide.md";
  r.instruction = "Keep it short.";
  r.instruction_at = 1'700'000'000;
  for (int i = 0; i < notes; ++i) {
    Annotation n;
    n.id = "a" + std::to_string(i + 1);
    n.action = static_cast<Action>(i % 8);
    n.note =
        "Please look at this sentence again; it says " + std::to_string(i) + " things at once.";
    n.quote = "the passage number " + std::to_string(i) + " of the document";
    n.context_before = "text before the passage ";
    n.context_after = " and the text after it";
    // Twenty notes share a section, so 1,000 notes spread over Section 0 to Section 49.
    n.heading_path = {"Guide", "Section " + std::to_string(i / 20)};
    // Each note covers a single line, three below the last: 10, 13, 16 and so on, so no two
    // overlap.
    n.start_line = n.end_line = static_cast<std::uint64_t>(10 + i * 3);
    n.block_hash = "0123456789abcdef";
    n.created_at = 1'700'000'000 + static_cast<Seconds>(i);
    // For i = 2, salt 1 adds 2 seconds and salt 2 adds 4; where i is a multiple of 3 both copies
    // keep the same time.
    n.updated_at = n.created_at + salt * static_cast<Seconds>(i % 3);
    n.uid = std::to_string(1'000'000'000'000'000 + i);
    n.thread = {
        Message{Author::Reader, "Is this right?", n.created_at, {}},
        Message{
            Author::Agent, "Checked; fixed " + std::to_string(salt), n.created_at + salt + 1, {}}};
    r.notes.push_back(std::move(n));
  }
  // One removed entry for every ten notes, with ids numbered on from the last live one: 1,000
  // notes give a1001 to a1100, which clash with none in use.
  for (int i = 0; i < notes / 10; ++i)
    r.removed.push_back(
        Removed{"gone" + std::to_string(i), "a" + std::to_string(notes + i + 1), {}, 1, {}});
  return r;
}

void Parse(benchmark::State& state) {
  // The text is made ahead of the loop, so only the parsing is timed.
  const std::string text = reviewed(static_cast<int>(state.range(0)), 1).to_markdown();
  for (auto _ : state) benchmark::DoNotOptimize(Review::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Write(benchmark::State& state) {
  const Review r = reviewed(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(r.to_markdown());
}

void Merge(benchmark::State& state) {
  const Review a = reviewed(static_cast<int>(state.range(0)), 1);
  // Salt 2 against 1 makes the reply differ in every note, so the merge has a difference to settle
  // in each.
  const Review b = reviewed(static_cast<int>(state.range(0)), 2);
  for (auto _ : state) benchmark::DoNotOptimize(merge::merge_reviews(a, b));
}

// What one note operation costs besides the file system: parse, merge with the disk copy, write.
void SaveCycle(benchmark::State& state) {
  const std::string mine = reviewed(static_cast<int>(state.range(0)), 1).to_markdown();
  const std::string theirs = reviewed(static_cast<int>(state.range(0)), 2).to_markdown();
  for (auto _ : state) {
    // Parsed anew in each iteration because this is part of the cost being measured. Both results
    // are dereferenced below without a test, which relies on parse accepting what to_markdown
    // wrote.
    auto a = Review::parse(mine);
    auto b = Review::parse(theirs);
    benchmark::DoNotOptimize(merge::merge_reviews(*a, *b).to_markdown());
  }
}

// The argument reaches the function as state.range(0), the number of notes.
BENCHMARK(Parse)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Merge)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveCycle)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Sorting and cluster segmentation against their floors, in the same run: `sorted()` of
// a million integers against std::stable_sort with the same comparison, and `clusters()`
// of 10 MB of multilingual text against a bare ICU break-iterator walk.

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/array_callbacks.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/world.hpp"
#include "morvane/utils/huge_pages.hpp"

namespace morvane::library {
namespace {

// Stands in for a real World where the engine's constructor demands one. Any span asked about has
// no byte range, which suits the detached Span() that the sort benchmark passes.
struct NoWorld final : World {
  std::optional<ByteRange> range(Span) const override { return std::nullopt; }
};
struct NoIntrospector : EmptyIntrospector {};

// The fixed seed gives both sort benchmarks the same sequence. Values lie in [0, n / 2), so for
// 1,000,000 items they run from 0 to 499,999 and occur about twice each, which makes equal
// elements common. n must not be 1: n / 2 would then be 0 and the modulo would divide by zero.
std::vector<Value> shuffled_ints(std::size_t n) {
  std::mt19937_64 rng(42);
  std::vector<Value> items;
  items.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    items.emplace_back(static_cast<std::int64_t>(rng() % (n / 2)));
  return items;
}

constexpr std::size_t kSortItems = 1'000'000;

// The world, trace, sink and introspector are locals declared before the engine, so they are
// destroyed after it. Building them and the input stays outside the timed loop.
void BM_SortedMillionInts(benchmark::State& state) {
  NoWorld world;
  Traced traced;
  Sink sink;
  NoIntrospector intro;
  Engine engine(memo::Tracked<World>(world), nullptr, memo::Tracked<Introspector>(intro),
                memo::Tracked<Traced>(traced), memo::TrackedMut<Sink>(sink), Route());
  const std::vector<Value> input = shuffled_ints(kSortItems);
  for (auto _ : state) {
    Array a = array_from(input);  // the method consumes its receiver: a fresh copy each round
    auto r = array_sorted(engine, std::move(a), Span(), std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kSortItems);
}
BENCHMARK(BM_SortedMillionInts)->Unit(benchmark::kMillisecond);

void BM_StableSortMillionInts(benchmark::State& state) {
  const std::vector<Value> input = shuffled_ints(kSortItems);
  for (auto _ : state) {
    // This copy is timed, like the array_from copy in the sorted() benchmark, so both figures
    // carry the cost of one fresh million-element container.
    std::vector<Value> items = input;
    std::stable_sort(items.begin(), items.end(), [](const Value& x, const Value& y) {
      // A comparison that yields no ordering counts as "not less". If that happens both ways
      // round, the sort takes the two as equivalent and keeps their order.
      auto o = ops::compare(x, y);
      return o && *o == ops::Ordering::Less;
    });
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * kSortItems);
}
BENCHMARK(BM_StableSortMillionInts)->Unit(benchmark::kMillisecond);

// Latin with accents, Greek, Cyrillic, Devanagari, Arabic, Han, Hangul, emoji with ZWJ
// sequences and flags, combining marks, CR LF.
const std::string& multilingual_text() {
  // Built once, on the first call, and shared by the text benchmarks. Each of them calls this
  // before its loop, so the construction is not timed.
  static const std::string text = [] {
    // A hex escape swallows any hex digits that follow it. When editing, start a new literal if
    // plain text beginning with 0-9 or a-f comes directly after an escape.
    const std::string piece =
        "Caf\xc3\xa9 na\xc3\xafve e\xcc\x81t\xc3\xa9, \xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 "
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4"
        "\xe0\xa5\x87 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c "
        "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94 \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb "
        "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd a\xcc\x81\xcc\x82\xcc\x83\r\n";
    std::string out;
    // Only whole pieces are appended, so the text passes 10 MiB by less than one piece and no
    // character is cut. The extra piece.size() covers that overshoot without a reallocation.
    out.reserve(10 * 1024 * 1024 + piece.size());
    while (out.size() < 10 * 1024 * 1024) out += piece;
    return out;
  }();
  return text;
}

void BM_ClustersTenMB(benchmark::State& state) {
  const Str s{SharedString(multilingual_text())};
  for (auto _ : state) {
    auto r = str_clusters(s);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.text.size()));
}
BENCHMARK(BM_ClustersTenMB)->Unit(benchmark::kMillisecond);

void BM_BreakIteratorTenMB(benchmark::State& state) {
  const std::string& text = multilingual_text();
  UErrorCode status = U_ZERO_ERROR;
  // Created once, outside the timing; setText points it at the text again in each round.
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  for (auto _ : state) {
    // ICU calls do nothing when handed a status that already holds a failure, so each round starts
    // from a cleared one.
    status = U_ZERO_ERROR;
    // Passing nullptr makes ICU allocate the UText, which the utext_close below releases. It reads
    // the static string in place.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    std::int64_t count = 0;
    // After setText the iterator stands at offset 0, and each next() returns the end of one
    // cluster. For "ab" it returns 1, 2, DONE, so the count is 2.
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++count;
    utext_close(ut);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BreakIteratorTenMB)->Unit(benchmark::kMillisecond);

// The same walk writing one 16-byte record per cluster into a fresh vector, as any
// materialised result must, on the same huge pages `clusters()` asks for: the floor for
// `clusters()` once its result is kept.
void BM_BreakIteratorWritingTenMB(benchmark::State& state) {
  const std::string& text = multilingual_text();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  struct Record {
    char bytes[16];
  };
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    std::vector<Record> out;
    // A cluster has at least one byte, so one record per byte is an upper bound. emplace_back
    // therefore never reallocates, and the buffer advised below is the one written. The request
    // comes before the first record is stored. Allocation and release fall inside the round and
    // are timed.
    out.reserve(text.size());
    utils::prefer_huge_pages(out.data(), out.capacity() * sizeof(Record));
    std::int32_t from = 0;
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
      Record& r = out.emplace_back();
      // At most 15 bytes are copied, because the last one holds the length; a longer cluster is
      // cut short. emplace_back value-initialises the record, so bytes past a short cluster are
      // zero.
      std::memcpy(r.bytes, text.data() + from, static_cast<std::size_t>(std::min(b - from, 15)));
      // An 11-byte cluster stores 0x80 | 11 = 0x8b. The length can be read back only while it is
      // below 128, since the top bit is taken.
      r.bytes[15] = static_cast<char>(0x80 | (b - from));
      from = b;
    }
    utext_close(ut);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BreakIteratorWritingTenMB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane::library

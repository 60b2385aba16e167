// What shaping reads of text styles, against the generic field lookup, and case
// conversion against ICU, in the same run: the whole resolved style of 100,000 runs under
// chains 20 deep against reading their 33 properties one by one by field table, and
// `upper` of 1 MB against u_strToUpper on the same text, with the conversions to and
// from UTF-16 it needs.

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library {
namespace {

constexpr std::size_t kRuns = 100'000;
constexpr std::size_t kDepth = 20;
constexpr std::size_t kChains = 64;

// Chains 20 links deep, each link setting one property, as nested set rules and show
// rules leave them.
struct Chains {
  std::deque<Styles> lists;
  std::deque<StyleChain> links;
  std::vector<const StyleChain*> inner;

  Chains() {
    std::mt19937 rng(7);
    for (std::size_t c = 0; c < kChains; ++c) {
      const StyleChain* at = &links.emplace_back();
      for (std::size_t d = 0; d < kDepth; ++d) {
        Styles s;
        switch (rng() % 8) {
          case 0:
            s.set(TextElem::elem(), TextElem::k_size, text::TextSize{length_em(1.1)});
            break;
          case 1:
            s.set(TextElem::elem(), TextElem::k_weight, text::FontWeight{700});
            break;
          case 2:
            s.set(TextElem::elem(), TextElem::k_kerning, false);
            break;
          case 3:
            s.set(TextElem::elem(), TextElem::k_lang, *text::Lang::parse("de"));
            break;
          case 4:
            s = Styles(TextElem::style_weight_delta(text::WeightDelta{300}));
            break;
          case 5:
            s = Styles(TextElem::style_italic_toggle(text::ItalicToggle{true}));
            break;
          case 6:
            s.set(TextElem::elem(), TextElem::k_features,
                  text::FontFeatures{{{text::Tag::of("liga"), 0}}});
            break;
          default:
            s.set(TextElem::elem(), TextElem::k_tracking, length_pt(0.5));
            break;
        }
        lists.push_back(std::move(s));
        at = &links.emplace_back(at->chain(lists.back()));
      }
      inner.push_back(at);
    }
  }
};

const Chains& chains() {
  static const Chains c;
  return c;
}

void BM_ResolvedStyleOfRuns(benchmark::State& state) {
  const auto& c = chains();
  for (auto _ : state) {
    for (std::size_t r = 0; r < kRuns; ++r) {
      const StyleChain& s = *c.inner[r % kChains];
      benchmark::DoNotOptimize(text::families(s));
      benchmark::DoNotOptimize(text::variant(s));
      benchmark::DoNotOptimize(text::text_size(s));
      benchmark::DoNotOptimize(text::text_dir(s));
      benchmark::DoNotOptimize(text::language(s));
      benchmark::DoNotOptimize(text::features(s));
      benchmark::DoNotOptimize(TextElem::get_fill(s));
      benchmark::DoNotOptimize(TextElem::get_decorations(s));
      benchmark::DoNotOptimize(TextElem::get_case_conversion(s));
      benchmark::DoNotOptimize(TextElem::get_script_shift(s));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRuns);
}
BENCHMARK(BM_ResolvedStyleOfRuns)->Unit(benchmark::kMillisecond);

void BM_ThirtyThreePropertiesByFieldTable(benchmark::State& state) {
  const auto& c = chains();
  const auto& fields = TextElem::table().fields;
  for (auto _ : state) {
    for (std::size_t r = 0; r < kRuns; ++r) {
      const StyleChain& s = *c.inner[r % kChains];
      for (std::size_t f = 0; f < 33; ++f) benchmark::DoNotOptimize(fields[f].get_from_styles(s));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRuns);
}
BENCHMARK(BM_ThirtyThreePropertiesByFieldTable)->Unit(benchmark::kMillisecond);

// 1 MB of mixed Latin, Greek, German and Cyrillic text.
const std::string& megabyte() {
  static const std::string text = [] {
    const std::string piece = "Straße und Fluß, ΟΔΟΣ καὶ λόγος, Съешь же ещё этих мягких булок. ";
    std::string s;
    while (s.size() < (1u << 20)) s += piece;
    return s;
  }();
  return text;
}

void BM_UpperOneMB(benchmark::State& state) {
  const std::string& text = megabyte();
  for (auto _ : state) benchmark::DoNotOptimize(text::apply(text::Case::Upper, text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_UpperOneMB)->Unit(benchmark::kMillisecond);

// What a caller holding UTF-8 does with u_strToUpper: into UTF-16, mapped, and back.
void BM_IcuStrToUpperOneMB(benchmark::State& state) {
  const std::string& text = megabyte();
  std::vector<UChar> in(text.size() + 1);
  std::vector<UChar> mapped(text.size() * 2 + 16);
  std::string out(text.size() * 3, '\0');
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    std::int32_t len = 0;
    u_strFromUTF8(in.data(), static_cast<std::int32_t>(in.size()), &len, text.data(),
                  static_cast<std::int32_t>(text.size()), &err);
    const std::int32_t n = u_strToUpper(mapped.data(), static_cast<std::int32_t>(mapped.size()),
                                        in.data(), len, "", &err);
    std::int32_t written = 0;
    u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &written, mapped.data(), n,
                &err);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IcuStrToUpperOneMB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane::library

// Line breaking against its floors, in the same run: the optimising breaker against
// first fit over the paragraphs of 1 MB of prepared, justified English prose in DejaVu
// Sans, with the line candidates it checks per opportunity; and hyphenating 10,000 words
// of that text against calling the hyphenation library on them directly. Prints:
//   optimized / simple breaker over 1 MB: 2.10x (median of 5)
//   candidates per opportunity: 3.2
//   relayout of unchanged paragraphs / first layout: 0.010x (median of 5)
//   paragraphs laid out again: 0 of 1024
//   hyphenate 10,000 words / hnj_hyphen_hyphenate2: 1.30x (median of 5)
#include <hyphen.h>
#include <unicode/uchar.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "prose.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
namespace par = layout::par;

int g_rounds = 5;
constexpr std::size_t kWords = 10'000;

struct Probe {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void breakers(library::Engine& engine, const std::vector<std::unique_ptr<par::PreparedPar>>& pars) {
  const library::Abs width = library::Abs::pt(345);
  std::vector<double> ratios;
  std::size_t opportunities = 0, lines = 0;
  const std::size_t candidates_before = par::optimized_candidates();
  for (int round = 0; round < g_rounds; ++round) {
    const auto t0 = Clock::now();
    for (const auto& p : pars) lines += par::linebreak_simple(engine, p->prep, width).size();
    const auto t1 = Clock::now();
    for (const auto& p : pars) lines += par::linebreak_optimized(engine, p->prep, width).size();
    const auto t2 = Clock::now();
    ratios.push_back(seconds(t2 - t1) / seconds(t1 - t0));
  }
  for (const auto& p : pars) opportunities += par::breakpoints(p->prep).size();
  const double checked =
      static_cast<double>(par::optimized_candidates() - candidates_before) / g_rounds;
  std::printf("optimized / simple breaker over 1 MB: %.2fx (median of %d)\n", bench::median(ratios),
              g_rounds);
  std::printf("candidates per opportunity: %.1f\n", checked / static_cast<double>(opportunities));
  if (lines == 0) std::exit(1);
}

void hyphenation(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; words.size() < kWords && in >> w;) {
    while (!w.empty() && !std::isalpha(static_cast<unsigned char>(w.back()))) w.pop_back();
    if (!w.empty()) words.push_back(w);
  }
  HyphenDict* dict = hnj_hyphen_load("/usr/share/hyphen/hyph_en_US.dic");
  if (dict == nullptr) std::exit(1);
  const auto en = *library::text::Lang::parse("en");
  std::vector<double> ratios;
  std::size_t points = 0;
  std::vector<std::size_t> out;
  std::vector<char> marks;
  std::string lower;
  for (int round = 0; round < g_rounds; ++round) {
    const auto t0 = Clock::now();
    for (const auto& w : words) {
      par::hyphenation::syllable_breaks(en, w, out);
      points += out.size();
    }
    const auto t1 = Clock::now();
    // The floor: the library on the lower-cased word, with its buffers.
    for (const auto& w : words) {
      lower.assign(w);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      marks.assign(lower.size() + 5, 0);
      char** rep = nullptr;
      int* pos = nullptr;
      int* cut = nullptr;
      hnj_hyphen_hyphenate2(dict, lower.data(), static_cast<int>(lower.size()), marks.data(),
                            nullptr, &rep, &pos, &cut);
      std::free(rep);
      std::free(pos);
      std::free(cut);
    }
    const auto t2 = Clock::now();
    ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
  }
  hnj_hyphen_free(dict);
  std::printf("hyphenate 10,000 words / hnj_hyphen_hyphenate2: %.2fx (median of %d)\n",
              bench::median(ratios), g_rounds);
  if (points == 0) std::exit(1);
}

// Every paragraph laid out, then laid out again unchanged: the second time comes from
// the paragraph cache.
void relayout(library::Engine& engine, const std::vector<library::RealizedPair>& pairs,
              library::Size region) {
  const auto once = [&] {
    library::SplitLocator locator;
    const auto t0 = Clock::now();
    for (const auto& p : pairs) {
      if (!p.content->is<library::ParElem>()) continue;
      auto frames =
          layout::layout_paragraph(engine, *p.content, locator.next(p.content->span()), p.styles,
                                   region, true, layout::ParagraphPlace::Consecutive);
      if (!frames) std::exit(1);
    }
    return seconds(Clock::now() - t0);
  };
  const std::size_t before = par::paragraphs_laid_out();
  const double first = once();
  const std::size_t laid_out = par::paragraphs_laid_out() - before;
  std::vector<double> again;
  for (int round = 0; round < g_rounds; ++round) again.push_back(once());
  std::printf("relayout of unchanged paragraphs / first layout: %.3fx (median of %d)\n",
              bench::median(again) / first, g_rounds);
  std::printf("paragraphs laid out again: %zu of %zu\n",
              par::paragraphs_laid_out() - before - laid_out, laid_out);
}

void measure(library::Engine& engine, const library::Content& content,
             const library::StyleChain& styles) {
  library::Arenas arenas;
  library::SplitLocator locator;
  library::DocumentInfo info;
  auto pairs =
      engine.library->routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                       engine, locator, arenas, content, styles);
  if (!pairs) std::exit(1);
  std::vector<std::unique_ptr<par::PreparedPar>> pars;
  const library::Size region{library::Abs::pt(345), library::Abs::pt(700)};
  for (const auto& p : *pairs) {
    if (!p.content->is<library::ParElem>()) continue;
    auto prepared = par::prepare_par(engine, *p.content, locator.next(p.content->span()), p.styles,
                                     region, par::ParSituation::Consecutive);
    if (!prepared) std::exit(1);
    pars.push_back(std::move(*prepared));
  }
  if (pars.empty()) std::exit(1);
  breakers(engine, pars);
  relayout(engine, *pairs, region);
}

}  // namespace

namespace morvane::library {
template <>
struct Output<Probe> {
  static constexpr Target target = Target::Paged;
  static SourceResult<Probe> create(Engine& engine, const Content& content,
                                    const StyleChain& styles) {
    measure(engine, content, styles);
    return Probe{};
  }
  static const Introspector& introspector(const Probe& p) { return *p.introspector; }
};
}  // namespace morvane::library

int main(int argc, char** argv) {
  if (argc > 1) g_rounds = std::max(1, std::atoi(argv[1]));
  (void)compile::routines();
  const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
  if (!std::filesystem::exists(dejavu / "DejaVuSans.ttf")) {
    std::fprintf(stderr, "DejaVu Sans is missing (fonts-dejavu-core)\n");
    return 1;
  }
  // Paragraphs of about a thousand bytes, ending at a sentence.
  const std::string text = bench::prose(1 << 20);
  std::string doc = "#set text(font: \"DejaVu Sans\")\n#set par(justify: true)\n";
  std::size_t since = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    doc += text[i];
    if (++since > 1000 && text[i] == ' ' && i > 0 && text[i - 1] == '.') {
      doc += "\n\n";
      since = 0;
    }
  }
  const auto dir = std::filesystem::temp_directory_path() / "morvane_linebreak_bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "main.mrv") << doc << "\n";
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/main.mrv";
  options.fonts = {dejavu};
  auto world = devworld::DevWorld::create(std::move(options));
  if (!world) return 1;
  auto r = compile::compile<Probe>(**world);
  if (!r.output) return 1;
  hyphenation(text);
  return 0;
}

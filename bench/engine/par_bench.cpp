// Paragraph preparation against its floor, in the same run: collecting, leveling,
// splitting and shaping 1 MB of English prose in Inter, against calling the shaper on
// the same runs with the same fonts and plans. Also counts what must stay small: the
// plans built, the level table of a left-to-right paragraph, and the glyphs copied when
// the text is cut at every safe break. Prints:
//   prepare 1 MB / hb_shape on its runs: 1.12x (median of 5)
//   plans built: 1
//   level table: none
//   glyph copies cutting at 180000 safe breaks: 0
#include <hb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "prose.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/text/style.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
namespace par = layout::par;

// Set from the command line before the compile starts, and kept global because measure is reached
// through Output<Probe>::create, whose parameters leave no place for it.
int g_rounds = 5;

// An output type that holds no layout: compiling to it is how the benchmark obtains a working
// engine, the evaluated content and its styles. The shared pointer keeps the introspector alive
// for the reference that Output<Probe>::introspector returns.
struct Probe {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Realizes the document, then one paragraph's body, and times preparation against bare shaping on
// the result. Any failure ends the process with status 1, so create has no error to pass on.
void measure(library::Engine& engine, const library::Content& content,
             const library::StyleChain& styles) {
  library::Arenas arenas;
  library::SplitLocator locator;
  library::DocumentInfo info;
  auto pairs =
      engine.library->routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                       engine, locator, arenas, content, styles);
  if (!pairs) std::exit(1);
  // The loop has no early exit, so the last paragraph found is the one measured. The pointer
  // refers into *pairs, which must stay unchanged while it is used.
  const library::RealizedPair* par_pair = nullptr;
  for (const auto& p : *pairs)
    if (p.content->is<library::ParElem>()) par_pair = &p;
  if (par_pair == nullptr) std::exit(1);
  library::Arenas child_arenas;
  library::SplitLocator split(locator.next(par_pair->content->span()));
  // The paragraph's body needs a realization of its own. It runs once, ahead of the rounds, so its
  // cost is in neither side of the ratio.
  auto children = engine.library->routines.realize(
      library::RealizationKind{library::RealizeParagraph{}}, engine, split, child_arenas,
      par_pair->content->elem_data<library::ParElem>().body, par_pair->styles);
  if (!children) std::exit(1);
  const auto config = par::configure(par::ParSettings::of(par_pair->styles), *children,
                                     par_pair->styles, par::ParSituation::First);
  const library::Size region{library::Abs::pt(450), library::Abs::pt(700)};

  std::vector<double> ratios;
  std::size_t plans = 0, copies = 0, breaks = 0;
  bool levels = false;
  for (int round = 0; round < g_rounds; ++round) {
    const auto t0 = Clock::now();
    // Collected afresh in every round, since prepare takes the segments and spans by move.
    auto collected =
        par::collect(engine, *children, split.next(par_pair->content->span()), region, config);
    if (!collected) std::exit(1);
    const par::Preparation prep =
        par::prepare(engine, config, collected->text, std::move(collected->segments),
                     std::move(collected->spans));
    const auto t1 = Clock::now();
    levels = prep.bidi.has_value();
    // The floor: the shaper alone on the same runs, with the plans shaping used.
    hb_buffer_t* buffer = hb_buffer_create();
    // One buffer serves all runs, and creating and destroying it stays outside the timed span.
    const auto t2 = Clock::now();
    for (const auto& e : prep.items) {
      const auto* t = std::get_if<par::shaping::ShapedText>(&e.item.v);
      // A run without glyphs has no first glyph to take the font from.
      if (t == nullptr || t->glyphs.empty()) continue;
      const auto& font = t->glyphs.kept()[0].font;
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, t->text.data(), static_cast<int>(t->text.size()), 0,
                         static_cast<int>(t->text.size()));
      // Clearing the buffer also resets its segment properties, so direction and language are set
      // again for each run. The guess below then fills in only what is still unset, here the
      // script.
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_set_language(buffer, const_cast<hb_language_t>(library::text::language(t->styles)));
      hb_buffer_guess_segment_properties(buffer);
      std::vector<par::shaping::PlanFeature> features;
      for (const auto& f : library::text::features(t->styles))
        features.push_back({f.tag, f.value, f.start, f.end});
      // Script and language are read back from the buffer because a plan must match the properties
      // of the buffer it is executed on. The lookup and the feature lists fall inside the timed
      // span, so the floor includes them.
      const auto plan = par::shaping::create_shape_plan(
          font, false, hb_script_to_iso15924_tag(hb_buffer_get_script(buffer)),
          hb_language_to_string(hb_buffer_get_language(buffer)), features);
      std::vector<hb_feature_t> hb_features;
      for (const auto& f : features) hb_features.push_back({f.tag, f.value, f.start, f.end});
      hb_shape_plan_execute(plan.get(), font.hb_font(), buffer, hb_features.data(),
                            static_cast<unsigned int>(hb_features.size()));
    }
    const auto t3 = Clock::now();
    hb_buffer_destroy(buffer);
    ratios.push_back(seconds(t1 - t0) / seconds(t3 - t2));
    // Counting happens after the last clock read, so it does not disturb the round's ratio. The
    // plan count is taken before the cuts, which leaves out anything reshape might build.
    if (round == 0) {
      plans = par::shaping::plans_built();
      const std::size_t before = par::shaping::glyph_copies();
      for (const auto& e : prep.items) {
        const auto* t = std::get_if<par::shaping::ShapedText>(&e.item.v);
        if (t == nullptr) continue;
        for (std::size_t b = 0; b < t->text.size(); ++b) {
          if (t->text[b] != ' ') continue;
          // Positions are byte offsets in the paragraph's text, and the cut falls after the space:
          // with base 100 and a space at b = 4, the piece covers 100 to 105.
          const std::size_t at = t->base + b + 1;
          if (!t->find_safe_to_break(at)) continue;
          const auto piece = t->reshape(engine, t->base, at);
          if (!piece.glyphs.shares_with(t->glyphs)) ++copies;
          ++breaks;
          if (breaks >= 20000) break;
        }
      }
      // The counter is a running total, so only its growth is added. A result of 0 therefore needs
      // both no counted copy and no piece with glyphs of its own.
      copies += par::shaping::glyph_copies() - before;
    }
  }
  std::printf("prepare 1 MB / hb_shape on its runs: %.2fx (median of %d)\n", bench::median(ratios),
              g_rounds);
  std::printf("plans built: %zu\n", plans);
  std::printf("level table: %s\n", levels ? "present" : "none");
  std::printf("glyph copies cutting at %zu safe breaks: %zu\n", breaks, copies);
}

}  // namespace

namespace morvane::library {
// Must be declared before main names compile<Probe>, which would otherwise instantiate the primary
// template.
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
  // atoi yields 0 for text that is not a number, so such an argument gives one round and the
  // median always has a value.
  if (argc > 1) g_rounds = std::max(1, std::atoi(argv[1]));
  (void)compile::routines();
  const std::filesystem::path inter = "/usr/share/fonts/opentype/inter";
  if (!std::filesystem::exists(inter / "Inter-Regular.otf")) {
    std::fprintf(stderr, "Inter is missing (fonts-inter)\n");
    return 1;
  }
  const auto dir = std::filesystem::temp_directory_path() / "morvane_par_bench";
  std::filesystem::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the world is created.
  std::ofstream(dir / "main.mrv") << "#set text(font: \"Inter\")\n"
                                  << bench::prose(1 << 20) << "\n";
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/main.mrv";
  options.fonts = {inter};
  auto world = devworld::DevWorld::create(std::move(options));
  if (!world) return 1;
  // The measuring and printing happen inside this call; the result only decides the exit status.
  auto r = compile::compile<Probe>(**world);
  return r.output ? 0 : 1;
}

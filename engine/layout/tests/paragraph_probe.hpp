/*
 * Runs a caller's check from inside a real compilation. with_paragraph writes the source to disk,
 * builds a DevWorld over it and compiles to Probe, whose Output specialization realizes the
 * content, prepares the first ParElem and calls the check. The check travels through the global
 * g_check, since the parameters of create have no place for it. It receives references that hold
 * for the duration of the call, so a check must do its work there and keep none of them.
 */
#pragma once
// A document compiled far enough to prepare its first paragraph, which a test then looks
// at inside the compilation, with the engine that made it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "scratch_folder.hpp"

namespace morvane::layout::par::testing {

using Check = std::function<void(library::Engine&, const PreparedPar&, const StyleChain&)>;
// Points at a local of with_paragraph while the compile runs and is null otherwise. create
// dereferences it without testing it, so it must be set before a document with a paragraph is
// compiled to Probe.
inline Check* g_check = nullptr;
inline library::Size g_region{library::Abs::pt(400), library::Abs::pt(600)};

struct Probe {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

}  // namespace morvane::layout::par::testing

namespace morvane::library {
template <>
struct Output<layout::par::testing::Probe> {
  static constexpr Target target = Target::Paged;
  static SourceResult<layout::par::testing::Probe> create(Engine& engine, const Content& content,
                                                          const StyleChain& styles) {
    Arenas arenas;
    SplitLocator locator;
    DocumentInfo info;
    auto pairs = engine.library->routines.realize(RealizationKind{RealizeDocument{&info}}, engine,
                                                  locator, arenas, content, styles);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    // Other elements ahead of the paragraph are skipped. A document without a ParElem still
    // compiles, and its check is not called.
    for (const auto& pair : *pairs) {
      if (!pair.content->is<ParElem>()) continue;
      auto p = layout::par::prepare_par(engine, *pair.content, locator.next(pair.content->span()),
                                        pair.styles, layout::par::testing::g_region,
                                        layout::par::ParSituation::First);
      if (!p) return std::unexpected(std::move(p.error()));
      (*layout::par::testing::g_check)(engine, **p, pair.styles);
      break;
    }
    return layout::par::testing::Probe{};
  }
  static const Introspector& introspector(const layout::par::testing::Probe& p) {
    return *p.introspector;
  }
};
}  // namespace morvane::library

namespace morvane::layout::par::testing {

// Compiles `source` with the fonts of `font_dirs` and runs `check` on its first paragraph.
inline void with_paragraph(const std::string& source,
                           const std::vector<std::filesystem::path>& font_dirs,
                           const Check& check) {
  (void)compile::routines();
  static const layout::testing_support::ScratchFolder folder("morvane_paragraph_probe_");
  const auto& dir = folder.path();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before DevWorld reads it. Each call overwrites the text of the one before.
  std::ofstream(dir / "main.mrv") << source;
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/main.mrv";
  options.fonts = font_dirs;
  auto world = devworld::DevWorld::create(std::move(options));
  // A failed ASSERT returns from this helper, not from the test that called it.
  ASSERT_TRUE(world.has_value());
  bool ran = false;
  Check wrapped = [&](library::Engine& e, const PreparedPar& p, const StyleChain& s) {
    ran = true;
    check(e, p, s);
  };
  g_check = &wrapped;
  auto r = compile::compile<Probe>(**world);
  // Cleared ahead of the assertions, so an early return leaves no pointer to the dead local.
  g_check = nullptr;
  ASSERT_TRUE(r.output.has_value());
  // Catches a source that compiles but has no paragraph, where the expectations inside the check
  // would otherwise be skipped in silence.
  EXPECT_TRUE(ran);
}

}  // namespace morvane::layout::par::testing

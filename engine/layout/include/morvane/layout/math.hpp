#pragma once
// Equations on the page: the routines the equation rule hands to blocks and to the
// paragraph's inline collection, and the choice of the math font.

#include <memory>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::layout::math {

// A block equation over the regions: its rows distributed, each piece with the number.
library::SourceResult<library::Fragment> layout_equation_block(const library::Content& elem,
                                                               library::Engine& engine,
                                                               const library::Locator& locator,
                                                               const library::StyleChain& styles,
                                                               const library::Regions& regions);
// An inline equation as paragraph items, cut after relations and binary operators.
library::SourceResult<std::vector<library::InlineItem>> layout_equation_inline(
    const library::Content& elem, library::Engine& engine, const library::Locator& locator,
    const library::StyleChain& styles, library::Size region);

// The first usable face of the math families ("no font could be found" otherwise).
library::SourceResult<library::text::FontInstance> get_font(library::Engine& engine,
                                                            const library::StyleChain& styles,
                                                            library::Span span);
// The same, with the hash of `styles` already known.
library::SourceResult<library::text::FontInstance> get_font(library::Engine& engine,
                                                            const library::StyleChain& styles,
                                                            const utils::Hash128& styles_hash,
                                                            library::Span span);
void warn_non_math_font(const library::text::FontInfo& info, library::Engine& engine,
                        library::Span span);

// Planned glyphs kept while one inline collection runs, on its thread: the world cannot
// change while a collection runs, and the reads behind a plan went to the collection's
// recorder when the plan was first taken, so its later equations take equal glyphs
// without asking the cache to replay those reads. Only calls under the same world and
// recorder use what is kept; open one around each collection.
class KeptGlyphPlans {
 public:
  explicit KeptGlyphPlans(const library::Engine& engine);
  ~KeptGlyphPlans();
  KeptGlyphPlans(const KeptGlyphPlans&) = delete;
  KeptGlyphPlans& operator=(const KeptGlyphPlans&) = delete;

  struct Plans;

 private:
  friend struct KeptAccess;
  const library::World* world_;
  const void* recorder_;
  KeptGlyphPlans* outer_;
  std::unique_ptr<Plans> plans_;  // made with the first plan kept
};

}  // namespace morvane::layout::math

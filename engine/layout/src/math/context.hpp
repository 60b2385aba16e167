#pragma once
// The state of laying out one equation, and the layouts of its items.

#include <map>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "fragment.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/math/ir/item.hpp"
#include "morvane/library/text/font.hpp"

namespace morvane::layout::math {

namespace ir = library::math::ir;
using library::SourceResult;

struct MathContext {
  library::Engine& engine;
  // Never empty while items are laid out. An equation rarely changes font, so the stack
  // is kept in place: every inline equation would otherwise allocate for its one font.
  boost::container::small_vector<library::text::FontInstance, 2> fonts;
  Fragments fragments;
  library::Region region;
  // Fences laid out while a body with middle delimiters is measured, kept for the body's
  // second layout: nested groups with middle delimiters are then laid out twice each, not
  // twice per level. Keyed by item and style hash.
  struct Reuse {
    std::map<std::pair<const void*, utils::Hash128>, Fragments> kept;
    int recording = 0;
    int replaying = 0;
  } reuse;

  // The hashes of chains the equation's items hold, found by the chain's head and tail:
  // those chains and everything they point at live as long as the items, which outlive
  // the context, so a chain with the same head and tail is the same chain. Glyphs look
  // their chain's hash up here instead of hashing every link again.
  struct ChainHash {
    const library::Style* head = nullptr;
    std::size_t length = 0;
    const StyleChain* tail = nullptr;
    utils::Hash128 hash;
  };
  // Most equations hold a chain or two: kept in place, without a heap block.
  boost::container::small_vector<ChainHash, 4> chain_hashes;
  // `item_chain` must be a chain an item of the equation holds.
  const utils::Hash128& item_chain_hash(const StyleChain& item_chain);
  utils::Hash128 hash_item_chain(const StyleChain& item_chain) const;
  // The text size of such a chain, kept for the last one asked about: the spacing on
  // both sides of an item reads it.
  struct ChainSize {
    const library::Style* head = nullptr;
    std::size_t length = 0;
    const StyleChain* tail = nullptr;
    Abs size;
  };
  std::optional<ChainSize> chain_size;
  Abs item_text_size(const StyleChain& item_chain);
  // The chain the equation was laid out under, which every item chain ends in, with its
  // hash: an item chain's hash then covers its own links and that hash, not every link.
  struct KnownChain {
    const StyleChain* chain = nullptr;
    utils::Hash128 hash;
  } known_chain;

  const library::text::FontInstance& font() const { return fonts.back(); }
  void push(MathFragment&& f) { fragments.push_back(std::move(f)); }
  void push(const MathFragment& f) { fragments.push_back(f); }
  // Built in the list itself: a glyph's run moves once, into place.
  void push(FrameFragment&& f) { fragments.emplace_back(std::move(f)); }
  void push(GlyphFragment&& f) { fragments.emplace_back(std::move(f)); }

  SourceResult<Fragments> layout_into_fragments(const ir::MathItem& item, const StyleChain& styles);
  SourceResult<MathFragment> layout_into_fragment(const ir::MathItem& item,
                                                  const StyleChain& styles);
};

SourceResult<void> layout_realized(const ir::MathItem& item, MathContext& ctx,
                                   const StyleChain& styles);

// Math text: words set as a paragraph, numbers digit by digit, single glyphs.
SourceResult<void> layout_text(const ir::TextKind& text, MathContext& ctx, const StyleChain& styles,
                               const ir::MathProperties& props);
void layout_number(const ir::NumberKind& number, MathContext& ctx, const StyleChain& styles,
                   const ir::MathProperties& props);
// `item_chain`: whether `styles` is the chain the glyph's own item holds.
void layout_glyph(const ir::GlyphItem& glyph, MathContext& ctx, const StyleChain& styles,
                  const ir::MathProperties& props, bool item_chain);

// The constructs, each laying its item out into the context's list.
SourceResult<void> layout_fenced(const ir::FencedItem& item, MathContext& ctx,
                                 const StyleChain& styles, const ir::MathProperties& props);
SourceResult<void> layout_scripts(const ir::ScriptsItem& item, MathContext& ctx,
                                  const StyleChain& styles, const ir::MathProperties& props);
// The cut-in kern between a base and a script at `corner`, raised or lowered by `shift`.
Abs math_kern(const MathFragment& base, const MathFragment& script, Abs shift, Corner corner);
void layout_primes(const ir::PrimesKind& item, MathContext& ctx, const StyleChain& styles,
                   const ir::MathProperties& props);
SourceResult<void> layout_fraction(const ir::FractionItem& item, MathContext& ctx,
                                   const StyleChain& styles, const ir::MathProperties& props);
SourceResult<void> layout_skewed_fraction(const ir::SkewedFractionItem& item, MathContext& ctx,
                                          const StyleChain& styles,
                                          const ir::MathProperties& props);
SourceResult<void> layout_radical(const ir::RadicalItem& item, MathContext& ctx,
                                  const StyleChain& styles, const ir::MathProperties& props);
SourceResult<void> layout_line(const ir::LineItem& item, MathContext& ctx, const StyleChain& styles,
                               const ir::MathProperties& props);
SourceResult<void> layout_accent(const ir::AccentItem& item, MathContext& ctx,
                                 const StyleChain& styles, const ir::MathProperties& props);
SourceResult<void> layout_table(const ir::TableItem& item, MathContext& ctx,
                                const StyleChain& styles, const ir::MathProperties& props);
SourceResult<void> layout_cancel(const ir::CancelItem& item, MathContext& ctx,
                                 const StyleChain& styles, const ir::MathProperties& props);
// How many fence bodies were laid out in this process; for tests of the reuse above.
std::size_t fence_bodies_laid_out();

// The equation's script scale taken from the font, in front of `styles`.
library::Styles script_scale_of(const library::text::FontInstance& font);

}  // namespace morvane::layout::math

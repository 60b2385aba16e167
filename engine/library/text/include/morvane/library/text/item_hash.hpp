#pragma once
// A run's hash in two steps, for makers of many runs that differ only in their glyphs:
// what comes before the glyphs (font, size, fill, text, language and region) is written
// once and the hasher copied per run. The two steps together give exactly
// `TextItem::hash128`.

#include "morvane/library/text/item.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library::text {

// Writes what `hash128` writes before the glyphs.
void hash_item_head(utils::StableHasher& h, const TextItem& item);
// Finishes `head`, which holds the item's own head, with the glyphs.
utils::Hash128 hash_item_glyphs(utils::StableHasher head, const TextItem& item);
// The glyph step for a run of one glyph, split once more: the glyph but its span, then
// the span (its first part; the second is part of the glyph). Makers of many one-glyph
// runs that differ only in their spans write the glyph once. Together with the head they
// give exactly `hash_item_glyphs` of such a run.
void hash_lone_glyph_but_span(utils::StableHasher& h, const Glyph& g);
utils::Hash128 hash_lone_glyph_span(utils::StableHasher h, syntax::Span span);

}  // namespace morvane::library::text

/*
 * Realizes the whole content in one pass and indexes the tags found in the resulting pairs, which
 * is enough to answer introspection without layout. Creation fills the arenas first, then the
 * pairs that point into them, then the introspector built from those pairs.
 */
#include "morvane/compile/flat_document.hpp"

#include <functional>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/introspection/tag.hpp"

namespace morvane::compile {

// Only a location the index knows has a page, whereas the page count is 1 for whatever location is
// asked.
std::optional<std::uint64_t> FlatIntrospector::page(library::Location l) const {
  if (!index_.span_of(l)) return std::nullopt;
  return 1;
}

std::optional<library::DocumentPosition> FlatIntrospector::position(library::Location l) const {
  if (const auto* e = index_.element_at(l)) return e->second;
  return std::nullopt;
}

std::string FlatDocument::text() const {
  std::string out;
  // No separator goes between pairs: plain texts "a" and "b" give "ab".
  for (const auto& p : pairs) out += library::plain_text(*p.content);
  return out;
}

library::ElementIntrospector index_pairs(const std::vector<library::RealizedPair>& pairs) {
  using library::Tag;
  using Item = library::ElementIntrospectorBuilder::Item;
  library::ElementIntrospectorBuilder builder;
  // Groupings move tags into what they build (a paragraph holds the tags of its inline
  // elements), so every pair is walked, in order, down to its tags.
  const std::function<bool(const library::Content&)> visit = [&](const library::Content& c) {
    if (!c.is<library::TagElem>()) return false;
    const Tag& tag = c.elem_data<library::TagElem>().tag;
    // Skips the start and the end of an unindexed tag alike, so the builder sees matching items.
    if (!tag.flags.indexed) return false;
    if (tag.kind == Tag::Kind::Start) {
      builder.visit(Item::start(tag.element, library::PagedPosition{}));
    } else {
      builder.add_key(tag.key, tag.location);
      builder.visit(Item::end(tag.location));
    }
    return false;
  };
  for (const auto& p : pairs) (void)library::traverse(*p.content, visit);
  return std::move(builder).finish();
}

}  // namespace morvane::compile

namespace morvane::library {

SourceResult<compile::FlatDocument> Output<compile::FlatDocument>::create(
    Engine& engine, const Content& content, const StyleChain& styles) {
  compile::FlatDocument doc;
  doc.arenas = std::make_unique<Arenas>();
  // A pair may point at the root itself, so the root is copied into the arenas instead of being
  // borrowed from the caller. They sit behind a pointer, so moving the document leaves those
  // addresses valid.
  const Content& root = doc.arenas->content.alloc(content);
  const auto r = routines();
  if (r.realize == nullptr) {
    return std::unexpected(
        Diagnostics({SourceDiagnostic::error(Span::detached(), "realization is not installed")}));
  }
  SplitLocator locator;
  DocumentInfo info;
  auto pairs = r.realize(RealizationKind{RealizeDocument{&info}}, engine, locator, *doc.arenas,
                         root, styles);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  doc.pairs = std::move(*pairs);
  // Reads the pairs from the document, as the local result was just moved from.
  doc.introspector = std::make_unique<compile::FlatIntrospector>(compile::index_pairs(doc.pairs));
  return doc;
}

}  // namespace morvane::library

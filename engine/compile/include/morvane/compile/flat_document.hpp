#pragma once
// A document without page layout: the realized pairs of the whole content on one page.
// Every indexed element lies on page 1 at (0pt, 0pt), so the compile loop, queries,
// counters and state run for real before pages exist. Paged layout replaces it.

#include <memory>
#include <string>
#include <vector>

#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/output.hpp"
#include "morvane/library/introspection/element_index.hpp"
#include "morvane/library/realization.hpp"

namespace morvane::compile {

class FlatIntrospector final : public library::Introspector {
 public:
  explicit FlatIntrospector(library::ElementIntrospector index) : index_(std::move(index)) {}
  const library::ElementIntrospector& index() const { return index_; }

  library::ContentList query(const library::Selector& s) const override { return index_.query(s); }
  utils::Hash128 query_hash(const library::Selector& s) const override {
    return index_.query_hash(s);
  }
  utils::Hash128 query_updates_hash(const library::Selector& s) const override {
    return index_.query_updates_hash(s);
  }
  library::ValueList query_values(const library::Selector& s) const override {
    return index_.query_values(s);
  }
  std::optional<library::Content> query_first(const library::Selector& s) const override {
    return index_.query_first(s);
  }
  library::StrResult<library::Content> query_unique(const library::Selector& s) const override {
    return index_.query_unique(s);
  }
  library::StrResult<library::Content> query_label(library::Label l) const override {
    return index_.query_label(l);
  }
  library::ContentList query_labelled() const override { return index_.query_labelled(); }
  std::size_t query_count_before(const library::Selector& s, library::Location l) const override {
    return index_.query_count_before(s, l);
  }
  std::size_t label_count(library::Label l) const override { return index_.label_count(l); }
  std::optional<library::Location> locator(utils::Hash128 key,
                                           library::Location anchor) const override {
    return index_.locator(key, anchor);
  }
  std::optional<std::uint64_t> pages(library::Location) const override { return 1; }
  std::optional<std::uint64_t> page(library::Location l) const override;
  std::optional<library::DocumentPosition> position(library::Location l) const override;
  const library::Numbering* page_numbering(library::Location) const override { return nullptr; }
  std::optional<library::Content> page_supplement(library::Location) const override {
    return std::nullopt;
  }
  std::optional<utils::SharedString> link_anchor(library::Location) const override {
    return std::nullopt;
  }
  std::optional<library::Location> document(library::Location) const override {
    return std::nullopt;
  }
  std::optional<utils::SharedString> path(library::Location) const override { return std::nullopt; }

 private:
  library::ElementIntrospector index_;
};

struct FlatDocument {
  // The arenas own what the pairs point at, the realized content itself included (a
  // document of one block-level element is realized as that one pair).
  std::unique_ptr<library::Arenas> arenas;
  std::vector<library::RealizedPair> pairs;
  std::unique_ptr<FlatIntrospector> introspector;

  // The plain text of the pairs, in order.
  std::string text() const;
};

// The index of the tags among `pairs`: indexed start tags in order, each end tag's key.
library::ElementIntrospector index_pairs(const std::vector<library::RealizedPair>& pairs);

}  // namespace morvane::compile

namespace morvane::library {

template <>
struct Output<compile::FlatDocument> {
  static constexpr Target target = Target::Paged;
  static SourceResult<compile::FlatDocument> create(Engine& engine, const Content& content,
                                                    const StyleChain& styles);
  static const Introspector& introspector(const compile::FlatDocument& d) {
    return *d.introspector;
  }
};

}  // namespace morvane::library

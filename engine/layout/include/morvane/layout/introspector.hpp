#pragma once
// The introspector of a paged document: the element index built from the tags of the
// pages' frames, in page and item order, with every element's page and position.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/library/introspection/element_index.hpp"

namespace morvane::layout {

// One page's indexed tags in item order, with the lists they go to, as a walk over its
// frame finds them. The walk over a page's items (most of them text, shapes and groups)
// needs nothing from the other pages, so pages are walked on the workers; replaying the
// tags in page order then gives the index exactly what one walk over all pages would.
// Each op holds what the replay needs, the started element's own reference included:
// taken on the worker that walked the page, where the element's block was just read,
// the replay moves it on without reaching into the block from another core.
struct PageTags {
  struct Op {
    // Dropped: a start the replay met again, after the first start of its element.
    enum class Kind : std::uint8_t { Start, End, CloseGroup, Dropped } kind;
    std::uint32_t list;  // 0: the top-level list; k: the k-th group with a parent
    // Start: the element's; End: the tag's; CloseGroup: the group's parent element's.
    library::Location location{};
    library::Point at;                    // Start only
    utils::Hash128 key{};                 // End only
    Content element{};                    // Start only
    std::optional<library::Label> label;  // Start only: the element's
  };
  std::vector<Op> ops;
  std::uint32_t groups = 0;
  std::size_t starts = 0;  // the Start ops among `ops`
  // The hash of the ops, their tags' elements by their hashes: what an introspector
  // takes from the page besides its number, numbering and supplement.
  utils::Hash128 digest{};
};

PageTags walk_page_tags(const Frame& page);

class PagedIntrospector final : public library::Introspector,
                                public std::enable_shared_from_this<PagedIntrospector> {
 public:
  explicit PagedIntrospector(const std::vector<Page>& pages);
  // With the pages already walked: `walked[i]` is what walk_page_tags gives for page i.
  // The index takes what the walks hold: only their digests are left.
  PagedIntrospector(const std::vector<Page>& pages, std::span<PageTags> walked);
  PagedIntrospector(const std::vector<Page>& pages, std::vector<PageTags>&& walked)
      : PagedIntrospector(pages, std::span<PageTags>(walked)) {}

  // Every page's walk, on the page-run pool.
  static std::vector<PageTags> walk(const std::vector<Page>& pages);

  // Whether `pages` walked as `walked` would build an introspector answering as this
  // one: the same tags of the same elements at the same places, and the same numbering
  // and supplement on every page. A document laid out again after an attempt whose
  // answers it did not change then keeps that attempt's introspector.
  bool built_from(const std::vector<Page>& pages, std::span<const PageTags> walked) const;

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
  std::optional<Content> query_first(const library::Selector& s) const override {
    return index_.query_first(s);
  }
  library::StrResult<Content> query_unique(const library::Selector& s) const override {
    return index_.query_unique(s);
  }
  library::StrResult<Content> query_label(library::Label l) const override {
    return index_.query_label(l);
  }
  library::ContentList query_labelled() const override { return index_.query_labelled(); }
  std::size_t query_count_before(const library::Selector& s, library::Location l) const override {
    return index_.query_count_before(s, l);
  }
  std::size_t label_count(library::Label l) const override { return index_.label_count(l); }
  std::optional<library::Location> locator(utils::Hash128 key,
                                           library::Location anchor) const override;
  std::optional<std::uint64_t> pages(library::Location) const override { return page_count_; }
  std::optional<std::uint64_t> page(library::Location l) const override;
  std::optional<library::DocumentPosition> position(library::Location l) const override;
  const library::Numbering* page_numbering(library::Location l) const override;
  std::optional<Content> page_supplement(library::Location l) const override;
  // Links, documents and paths belong to other targets' layouts: nothing here yet.
  std::optional<utils::SharedString> link_anchor(library::Location) const override {
    return std::nullopt;
  }
  std::optional<library::Location> document(library::Location) const override {
    return std::nullopt;
  }
  std::optional<utils::SharedString> path(library::Location) const override { return std::nullopt; }

 private:
  library::ElementIntrospector index_;
  std::uint64_t page_count_ = 0;
  std::vector<std::optional<library::Numbering>> numberings_;
  std::vector<Content> supplements_;
  // What the index was built from, for `built_from`: per page its walk's digest and the
  // hash of its numbering and supplement.
  static utils::Hash128 marks_of(const Page& page);
  std::vector<std::pair<utils::Hash128, utils::Hash128>> sources_;
};

}  // namespace morvane::layout

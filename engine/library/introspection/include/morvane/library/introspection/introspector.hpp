#pragma once
// The engine's read-only view of the last laid-out document: which elements match a
// selector, which carries a label, where an element lies, on which page and under
// which numbering. Content reaches it only through the tracked functions below, which
// record each question with the hash of its answer, so that memoised results and the
// compile loop can ask the same questions of the next document.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/introspection/location.hpp"
#include "morvane/memo/tracked.hpp"
#include "morvane/utils/cow_vec.hpp"

namespace morvane::library {

struct Numbering;
using ContentList = utils::CowVec<Content>;
// A query's matches as the items of an array value.
using ValueList = utils::CowVec<Value>;
// Only paged documents exist here, so a document position is a paged one.
using DocumentPosition = PagedPosition;

class Introspector {
 public:
  virtual ~Introspector() = default;
  // Every indexed element the selector matches, in document order.
  virtual ContentList query(const Selector& selector) const = 0;
  virtual std::optional<Content> query_first(const Selector& selector) const = 0;
  // The one match, or why there is not exactly one.
  virtual StrResult<Content> query_unique(const Selector& selector) const = 0;
  virtual StrResult<Content> query_label(Label label) const = 0;
  virtual ContentList query_labelled() const = 0;
  // Matches up to and including the element at `location`; all of them when it is not indexed.
  virtual std::size_t query_count_before(const Selector& selector, Location location) const = 0;
  virtual std::size_t label_count(Label label) const = 0;
  // A location placed under `key`, chosen by its nearness to the anchor's element.
  virtual std::optional<Location> locator(utils::Hash128 key, Location anchor) const = 0;
  virtual std::optional<std::uint64_t> pages(Location location) const = 0;
  virtual std::optional<std::uint64_t> page(Location location) const = 0;
  virtual std::optional<DocumentPosition> position(Location location) const = 0;
  virtual const Numbering* page_numbering(Location location) const = 0;
  virtual std::optional<Content> page_supplement(Location location) const = 0;
  virtual std::optional<SharedString> link_anchor(Location location) const = 0;
  virtual std::optional<Location> document(Location location) const = 0;
  virtual std::optional<SharedString> path(Location location) const = 0;

  // The recorded hash of `query(selector)`'s answer. An index that keeps its answers
  // keeps their hashes too: a document asking the same query ten thousand times would
  // otherwise hash the whole answer each time it is recorded and replayed.
  virtual utils::Hash128 query_hash(const Selector& selector) const;
  // The recorded hash of `query(selector)`'s answer as a counter's run reads it: each
  // match's location and the update it makes. Numbers that synthesis stores on the
  // counted elements themselves change between layouts that count alike, and must not
  // keep the compile loop going; an index that keeps its answers keeps this hash too.
  virtual utils::Hash128 query_updates_hash(const Selector& selector) const;
  // `query(selector)` as array items. An index that keeps its answers hands out one
  // shared buffer: a script asking for all ten thousand matches after each of them
  // would otherwise copy the whole answer every time.
  virtual ValueList query_values(const Selector& selector) const;
};

// The introspector of the first layout attempt: it knows no document.
class EmptyIntrospector : public Introspector {
 public:
  static const EmptyIntrospector& get();
  ContentList query(const Selector&) const override { return {}; }
  std::optional<Content> query_first(const Selector&) const override { return std::nullopt; }
  StrResult<Content> query_unique(const Selector&) const override;
  StrResult<Content> query_label(Label label) const override;
  ContentList query_labelled() const override { return {}; }
  std::size_t query_count_before(const Selector&, Location) const override { return 0; }
  std::size_t label_count(Label) const override { return 0; }
  std::optional<Location> locator(utils::Hash128, Location) const override { return std::nullopt; }
  std::optional<std::uint64_t> pages(Location) const override { return std::nullopt; }
  std::optional<std::uint64_t> page(Location) const override { return std::nullopt; }
  std::optional<DocumentPosition> position(Location) const override { return std::nullopt; }
  const Numbering* page_numbering(Location) const override { return nullptr; }
  std::optional<Content> page_supplement(Location) const override { return std::nullopt; }
  std::optional<SharedString> link_anchor(Location) const override { return std::nullopt; }
  std::optional<Location> document(Location) const override { return std::nullopt; }
  std::optional<SharedString> path(Location) const override { return std::nullopt; }
};

// "label `<a>` does not exist in the document" and its sibling.
SharedString label_missing_message(Label label);
SharedString label_repeated_message(Label label);

// One recorded question: the operation's slot and copies of its arguments.
struct IntrospectorCall {
  enum Slot : std::uint8_t {
    kQuery = 0,
    kQueryFirst,
    kQueryUnique,
    kQueryLabel,
    kQueryLabelled,
    kQueryCountBefore,
    kLabelCount,
    kLocator,
    kPages,
    kPage,
    kPosition,
    kPageNumbering,
    kPageSupplement,
    kLinkAnchor,
    kDocument,
    kPath,
  };
  Slot slot = kQuery;
  std::optional<Selector> selector;
  Label label{};
  Location location{};
  utils::Hash128 key{};
  // A query (slot 0) whose answer is hashed as a counter's run reads it.
  bool updates = false;
  void hash(utils::StableHasher& h) const;
};

// The hash of what `call` answers against `introspector`, as recorded.
utils::Hash128 replay_introspector_call(const Introspector& introspector,
                                        const IntrospectorCall& call);

// The answer hashes: a list writes its length, then each element; an optional or a
// result writes its variant index, then the payload when present.
void hash_answer(utils::StableHasher& h, const ContentList& list);
void hash_answer(utils::StableHasher& h, const std::optional<Content>& c);
void hash_answer(utils::StableHasher& h, const StrResult<Content>& r);
void hash_answer(utils::StableHasher& h, const Numbering* n);
// A list as a counter's run reads it: its length, then each element's location and the
// counter update it makes.
void hash_updates(utils::StableHasher& h, const ContentList& list);

// The sixteen operations as content asks them, recorded on the handle's recorder.
ContentList introspector_query(const memo::Tracked<Introspector>& i, const Selector& s);
// The same question for a counter's run: recorded with the hash of what the run reads.
ContentList introspector_query_updates(const memo::Tracked<Introspector>& i, const Selector& s);
// The same recorded question, answered as array items.
ValueList introspector_query_values(const memo::Tracked<Introspector>& i, const Selector& s);
std::optional<Content> introspector_query_first(const memo::Tracked<Introspector>& i,
                                                const Selector& s);
StrResult<Content> introspector_query_unique(const memo::Tracked<Introspector>& i,
                                             const Selector& s);
StrResult<Content> introspector_query_label(const memo::Tracked<Introspector>& i, Label label);
ContentList introspector_query_labelled(const memo::Tracked<Introspector>& i);
std::size_t introspector_query_count_before(const memo::Tracked<Introspector>& i, const Selector& s,
                                            Location location);
std::size_t introspector_label_count(const memo::Tracked<Introspector>& i, Label label);
std::optional<Location> introspector_locator(const memo::Tracked<Introspector>& i,
                                             utils::Hash128 key, Location anchor);
std::optional<std::uint64_t> introspector_pages(const memo::Tracked<Introspector>& i,
                                                Location location);
std::optional<std::uint64_t> introspector_page(const memo::Tracked<Introspector>& i,
                                               Location location);
std::optional<DocumentPosition> introspector_position(const memo::Tracked<Introspector>& i,
                                                      Location location);
const Numbering* introspector_page_numbering(const memo::Tracked<Introspector>& i,
                                             Location location);
std::optional<Content> introspector_page_supplement(const memo::Tracked<Introspector>& i,
                                                    Location location);
std::optional<SharedString> introspector_link_anchor(const memo::Tracked<Introspector>& i,
                                                     Location location);
std::optional<Location> introspector_document(const memo::Tracked<Introspector>& i,
                                              Location location);
std::optional<SharedString> introspector_path(const memo::Tracked<Introspector>& i,
                                              Location location);

// The stable hash of a selector, as it hashes itself.
utils::Hash128 selector_hash(const Selector& s);

}  // namespace morvane::library

namespace morvane::memo {

template <>
struct Surface<library::Introspector> {
  using Call = library::IntrospectorCall;
  static utils::Hash128 replay(const library::Introspector& i, const Call& c) {
    return library::replay_introspector_call(i, c);
  }
};

}  // namespace morvane::memo

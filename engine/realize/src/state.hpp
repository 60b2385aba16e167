#pragma once
// The state of one realization and the grouping rules it tries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/container/static_vector.hpp>

#include "morvane/library/introspection/tag.hpp"
#include "morvane/realize/realize.hpp"

namespace morvane::realize {

using library::Content;
using library::Element;
using library::RealizedPair;
using library::SourceResult;
using library::StyleChain;
using library::Styles;

struct State;

// An element's table, fetched once at start-up: `Content::is` calls into the element's
// own unit for it on every test, and the walk tests each content against a dozen kinds.
// Realization never runs before `main`, so the pointers are set whenever they are read.
template <class E>
inline const library::ContentVtable* const kTableOf = &E::table();

template <class E>
bool is(const Content& c) {
  return &c.elem().table() == kTableOf<E>;
}

template <class... E>
bool is_any(const Content& c) {
  const library::ContentVtable* t = &c.elem().table();
  return ((t == kTableOf<E>) || ...);
}

inline bool is_tag(const Content& c) { return is<library::TagElem>(c); }

// What a grouping rule says about a content.
enum class Answer : std::uint8_t { Starts, Continues, Splits, Ends };

struct GroupingRule {
  std::uint8_t priority;
  bool keeps_tags;
  // The rule's element is always located, and the tags taken out of its run go inside
  // that element's own tags rather than after them.
  bool tags_inside;
  // Answers by the content's kind alone, but for an equation (by whether it is a block).
  Answer (*trigger)(const Content& content, const State& state);
  // Whether a local style for this element interrupts an open grouping of the rule.
  bool (*interrupt)(Element elem);
  SourceResult<void> (*finish)(State& state, std::size_t start);
  std::uint8_t index;  // among all rules, from 0: where its answers sit in a kind's word
};

// What the walk asks of an element's kind on each visit, read from its table once a
// realization: each capability is a call through the table, the built-in rules a lookup,
// and every grouping rule's answer a call, asked several times for each content.
struct KindTraits {
  enum : std::uint8_t {
    Math = 1,  // a math construct
    Synthesize = 2,
    ShowSet = 4,
    Locatable = 8,
    Tagged = 16,
    Native = 32,  // a built-in show rule for some target
  };
};

class KindCache {
 public:
  struct Kind {
    std::uint8_t traits = 0;
    // Two bits for each rule's answer, by the rule's index; kAsk where the answer is not
    // the kind's alone.
    std::uint16_t answers = 0;
  };
  static constexpr std::uint16_t kAsk = 0xFFFF;

  // The running thread's cache, kept from one realization to the next (a document's
  // stretches are realizations of their own); emptied when it last served another
  // library, or one that since took this one's place.
  static KindCache& of(const library::Library& library);

  const Kind& get(const State& s, const Content& c);

 private:
  static Kind read(const State& s, const Content& c);
  struct Slot {
    const library::ContentVtable* table = nullptr;
    const library::Library* library = nullptr;
    Kind kind;
  };
  std::array<Slot, 64> slots_{};
  const library::Library* library_ = nullptr;
  utils::Hash128 library_hash_{};
};

extern const GroupingRule kTextual;
extern const GroupingRule kPar;
extern const GroupingRule kCites;
extern const GroupingRule kList;
extern const GroupingRule kEnum;
extern const GroupingRule kTerms;

// Document or text settings met in a styled content, noted in the document's info.
struct InfoUpdate {
  Styles styles;
  bool document = false;
  bool text = false;
};

struct Grouping {
  std::size_t start = 0;
  const GroupingRule* rule = nullptr;
  bool interrupted = false;
};

// The elements and labels the show rules of one chain select, when each of them selects
// by element or by label alone (text rules aside, which never select an element here). A
// child of any other element, without one of those labels, then need not search that
// chain for its rules.
struct ChainRules {
  const StyleChain* chain = nullptr;  // none: the rules were not read, or select otherwise
  std::array<const library::ContentVtable*, 8> elems{};
  std::size_t count = 0;
  std::array<library::Label, 4> labels{};
  std::size_t label_count = 0;
  bool text_rules = false;  // whether the chain read holds a text rule
  // Whether `styles` holds exactly these rules: it is the chain read, or that chain under
  // links with no rules of their own (show-set styles, a strong's weight).
  bool covers(const StyleChain& styles) const {
    if (chain == nullptr) return false;
    for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
      if (link == chain || link->same(*chain)) return true;
      for (const library::Style& entry : link->head())
        if (entry.recipe() != nullptr) return false;
    }
    return false;
  }
  bool selects(const Content& c) const {
    const library::ContentVtable* t = &c.elem().table();
    for (std::size_t i = 0; i < count; ++i)
      if (elems[i] == t) return true;
    if (label_count == 0) return false;
    const std::optional<library::Label> label = c.label();
    if (!label) return false;
    for (std::size_t i = 0; i < label_count; ++i)
      if (labels[i] == *label) return true;
    return false;
  }
};

// A text rule's leftmost match in a searched text.
struct RegexMatch {
  std::size_t offset = 0;  // of the match's first byte in the searched text
  library::SharedString text;
  std::size_t id = 0;  // the rule's recipe index
  const library::Recipe* recipe = nullptr;
  StyleChain styles;  // where the rule was found
};

// The show-set lists a walk stored, by the lists each was made of: content shown under
// the same rules shares one stored list. A paragraph's equations would each build their
// own, and a list of its own costs the paragraph a flattening and its entries' hashes
// again. Lists are told apart by their buffers, which the memo holds, so that none is
// freed and its address taken by another list while the walk runs.
class ShowSetMemo {
 public:
  // `parts` applied in turn, each onto what came before (every part non-empty), stored
  // once for the walk.
  const Styles& get(State& s, std::span<const Styles> parts);

 private:
  struct Entry {
    std::size_t at = 0;  // of the entry's first part in `parts_`
    std::size_t size = 0;
    const Styles* stored = nullptr;
  };
  // A walk meets a few combinations as a rule; past these it stores each list it makes.
  boost::container::small_vector<Styles, 8> parts_;
  boost::container::static_vector<Entry, 8> entries_;
};

// Finishing groupings and placing content both stop after this many rounds.
inline constexpr std::size_t kMaxGroupingRounds = 513;

inline std::string& thread_rule_text() {
  thread_local std::string text;
  return text;
}

struct State {
  library::RealizationKind kind;
  std::vector<RealizedPair> sink;
  library::Engine& engine;
  library::SplitLocator& locator;
  library::Arenas& arenas;
  std::span<const GroupingRule* const> rules;
  // A grouping only opens on top of one of strictly lower priority, and there are three
  // priorities.
  std::array<Grouping, 3> groupings{};
  std::size_t open = 0;
  bool outside = false;
  bool after_par = false;
  bool saw_parbreak = false;
  // Set while a stretch of a document is realized apart: the settings are listed here
  // for the realization that uses the stretch.
  std::vector<InfoUpdate>* info_updates = nullptr;
  // In math, the chain a sequence hands to all its children when it holds no text rule:
  // its texts and symbols then skip the search. Set only while that sequence's children
  // are visited, so it never outlives the chain.
  const StyleChain* regex_free = nullptr;
  // Likewise the elements the show rules of such a sequence's chain select.
  ChainRules known_rules{};
  // The running text the text rules search, rebuilt for each run in the same storage.
  // The thread's: a document's stretches are realizations of their own, and each grew
  // its own again. Nothing realizes while a run's text is made and searched.
  std::string& rule_text = thread_rule_text();
  // The match of the textual run being finished, found before its finisher ran.
  std::optional<RegexMatch> run_match{};
  ShowSetMemo show_sets{};
  KindCache& kinds = KindCache::of(*engine.library);

  bool is_document() const { return std::holds_alternative<library::RealizeDocument>(kind.v); }
  bool is_fragment() const { return std::holds_alternative<library::RealizeFragment>(kind.v); }
  bool is_bundle() const { return std::holds_alternative<library::RealizeBundle>(kind.v); }
  bool is_math() const { return std::holds_alternative<library::RealizeMath>(kind.v); }
  bool is_paragraph() const { return std::holds_alternative<library::RealizeParagraph>(kind.v); }
  bool has_rule(const GroupingRule* r) const {
    for (const GroupingRule* x : rules)
      if (x == r) return true;
    return false;
  }

  // Moves the content into the content arena; the reference lives as long as it.
  const Content& store(Content c) { return arenas.content.alloc(std::move(c)); }
  const Styles& store_styles(Styles s) { return arenas.styles.alloc(std::move(s)); }
  // A copy of the chain that later links can point at.
  const StyleChain& store_chain(const StyleChain& c) {
    std::pmr::polymorphic_allocator<StyleChain> alloc(&arenas.bump);
    return *alloc.new_object<StyleChain>(c);
  }
  // `outer` extended by `list` (none or empty: `outer` itself).
  StyleChain extend(const StyleChain& outer, const Styles* list) {
    if (list == nullptr || list->empty()) return outer;
    return store_chain(outer).chain(*list);
  }

  void push(const Content& c, const StyleChain& styles) {
    sink.push_back(RealizedPair{&c, styles});
  }
  // `rule.trigger`, answered from the kind's answers where they stand for it.
  Answer answer(const GroupingRule& rule, const Content& c, std::uint16_t answers) const {
    if (answers == KindCache::kAsk) return rule.trigger(c, *this);
    return static_cast<Answer>((answers >> (2 * rule.index)) & 3);
  }
  Answer answer(const GroupingRule& rule, const Content& c) {
    return answer(rule, c, kinds.get(*this, c).answers);
  }
  Grouping* innermost() { return open == 0 ? nullptr : &groupings[open - 1]; }
  void open_grouping(const GroupingRule* rule, std::size_t start);
  // The fragment whose only open grouping is a paragraph with nothing but tags before it.
  bool fragment_may_be_inline() const;
};

inline const KindCache::Kind& KindCache::get(const State& s, const Content& c) {
  const library::ContentVtable* t = &c.elem().table();
  const library::Library* library = s.engine.library;
  const auto bits = reinterpret_cast<std::uintptr_t>(t);
  // Two slots a kind may take, so that two kinds a walk meets all the time do not
  // keep taking one slot from each other.
  const std::size_t at = ((bits >> 3) * 0x9E3779B97F4A7C15ULL) >> 58;
  Slot& first = slots_[at];
  if (first.table == t && first.library == library) return first.kind;
  Slot& second = slots_[at ^ 1];
  if (second.table == t && second.library == library) return second.kind;
  Slot& slot = first.table == nullptr ? first : second;
  slot = Slot{t, library, read(s, c)};
  return slot.kind;
}

std::span<const GroupingRule* const> rules_of(const library::RealizationKind& kind);
// The rules of the chain as lists of selected elements and labels; none when a rule
// selects by anything else, or a list would be long.
ChainRules rules_by_element(const StyleChain& styles);
SourceResult<void> visit(State& s, const Content& content, const StyleChain& styles);
// A pair the sink held and gave back: its show rules had their say when it was placed,
// and would say the same again, so only the groupings see it.
SourceResult<void> visit_placed(State& s, const Content& content, const StyleChain& styles);
// The children of a sequence, in order; those of a long one in a document in stretches
// that a later realization may reuse.
SourceResult<void> visit_children(State& s, std::span<const Content> children,
                                  const StyleChain& styles);
void note_document_styles(State& s, const InfoUpdate& update);
SourceResult<void> finish_innermost_grouping(State& s);
// Finishes groupings while one of the open ones is interrupted by styles of `elem`.
SourceResult<void> finish_interrupted(State& s, Element elem);

}  // namespace morvane::realize

// Groupings: the rules that collect runs of the sink, and their finishers, which turn a
// run into one element (a paragraph, a list, a citation group) or hand a run of text to
// the text show rules.

#include <algorithm>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/container/static_vector.hpp>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/smartquote.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/terms.hpp"
#include "state.hpp"
#include "text_rules.hpp"

namespace morvane::realize {

namespace {

using library::Diagnostics;
using library::Location;
using library::SharedString;
using library::SourceDiagnostic;
using library::Span;

Diagnostics depth_exceeded() {
  return Diagnostics(
      {SourceDiagnostic::error(Span::detached(), SharedString("maximum grouping depth exceeded"))});
}

// ---- triggers and interruptions

Answer textual_trigger(const Content& c, const State&) {
  if (is_any<library::TextElem, library::LinebreakElem, library::SmartQuoteElem>(c))
    return Answer::Starts;
  if (is<library::SpaceElem>(c)) return Answer::Continues;
  return Answer::Ends;
}

// An equation not made a block where it was written stands in a line of text.
bool inline_equation(const Content& c) {
  return is<library::EquationElem>(c) &&
         c.elem_data<library::EquationElem>().block != std::optional<bool>(true);
}

Answer par_trigger(const Content& c, const State&) {
  if (is_any<library::BoxElem, library::InlineElem, library::SmartQuoteElem, library::LinebreakElem,
             library::TextElem, library::HElem>(c) ||
      inline_equation(c)) {
    return Answer::Starts;
  }
  if (is<library::SpaceElem>(c)) return Answer::Continues;
  return Answer::Ends;
}

Answer cites_trigger(const Content& c, const State&) {
  if (is<library::CiteElem>(c)) return Answer::Starts;
  if (is<library::SpaceElem>(c)) return Answer::Continues;
  return Answer::Ends;
}

template <class Item>
Answer list_trigger(const Content& c, const State&) {
  if (is<Item>(c)) return Answer::Starts;
  if (is_any<library::SpaceElem, library::ParbreakElem>(c)) return Answer::Continues;
  return Answer::Ends;
}

bool any_element(Element) { return true; }
bool par_interrupt(Element e) {
  return e == library::ParElem::elem() || e == library::AlignElem::elem();
}
bool cites_interrupt(Element e) { return e == library::CiteGroupElem::elem() || par_interrupt(e); }
template <class List>
bool list_interrupt(Element e) {
  return e == List::elem() || e == library::AlignElem::elem();
}

// ---- the finishers

Span first_span(const State& s, std::size_t start) {
  for (std::size_t i = start; i < s.sink.size(); ++i) {
    if (!s.sink[i].content->span().is_detached()) return s.sink[i].content->span();
  }
  return Span::detached();
}

using ChainPairs = std::vector<std::pair<const Content*, const StyleChain*>>;

std::size_t depth_of(const std::optional<StyleChain>& trunk) { return trunk ? trunk->depth() : 0; }

// The styles of a paragraph's runs above its trunk. Runs of different elements often
// have other link objects but the same entries above it (one show-set list, one fill):
// such runs share one flattened list, found by the links' entries' addresses, which the
// chains keep alive while the paragraph is made.
class SuffixMemo {
 public:
  explicit SuffixMemo(std::size_t depth) : depth_(depth) {}
  Styles operator()(const StyleChain& chain) {
    const std::size_t d = chain.depth();
    if (depth_ >= d) return Styles();
    // A text rule's output and its tags run under the rule's revocation alone.
    if (d == depth_ + 1)
      if (const Styles* revoke = shared_revocation(chain.head())) return *revoke;
    key_.clear();
    const StyleChain* link = &chain;
    for (std::size_t i = depth_; i < d; ++i, link = link->tail())
      key_.emplace_back(link->head().data(), link->head().size());
    // A paragraph holds a few such lists as a rule: their keys sit in place and are
    // compared in turn, and only lists beyond those are indexed.
    for (const Few& f : few_) {
      if (f.size == key_.size() && std::equal(key_.begin(), key_.end(), pool_.begin() + f.at))
        return f.flat;
    }
    if (few_.size() < few_.capacity()) {
      Styles flat = chain.suffix(depth_);
      few_.push_back(Few{pool_.size(), key_.size(), flat});
      pool_.insert(pool_.end(), key_.begin(), key_.end());
      return flat;
    }
    Key key(key_.begin(), key_.end());
    if (auto it = lists_.find(key); it != lists_.end()) return it->second;
    Styles flat = chain.suffix(depth_);
    lists_.emplace(std::move(key), flat);
    return flat;
  }

 private:
  using Link = std::pair<const library::Style*, std::size_t>;
  using Key = std::vector<Link>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = k.size();
      for (const auto& [at, n] : k) h = (h ^ std::hash<const void*>{}(at)) * 0x100000001b3ULL + n;
      return h;
    }
  };
  struct Few {
    std::size_t at;  // of the key's first link in the pool
    std::size_t size;
    Styles flat;
  };
  std::size_t depth_;
  boost::container::small_vector<Link, 8> key_;
  boost::container::small_vector<Link, 16> pool_;
  boost::container::static_vector<Few, 8> few_;
  std::unordered_map<Key, Styles, KeyHash> lists_;
};

SourceResult<void> finish_par(State& s, std::size_t start) {
  collapse_spaces(s.sink, start);
  ChainPairs pairs;
  pairs.reserve(s.sink.size() - start);
  for (std::size_t i = start; i < s.sink.size(); ++i)
    pairs.emplace_back(s.sink[i].content, &s.sink[i].styles);
  const std::optional<StyleChain> trunk = StyleChain::trunk_from_pairs(pairs);
  const std::size_t depth = depth_of(trunk);
  SuffixMemo suffixes(depth);
  // No more pieces than pairs: the body keeps this buffer, and growing it by doubling
  // would leave it up to half empty and copy it on the way.
  std::vector<Content> pieces;
  pieces.reserve(s.sink.size() - start);
  for (std::size_t i = start; i < s.sink.size();) {
    std::size_t j = i + 1;
    while (j < s.sink.size() && s.sink[j].styles.same(s.sink[i].styles)) ++j;
    Styles above = suffixes(s.sink[i].styles);
    if (above.empty()) {
      for (std::size_t k = i; k < j; ++k) pieces.push_back(*s.sink[k].content);
    } else if (j == i + 1) {
      // A sequence of one is that one: most styled runs are a single text or tag.
      pieces.push_back(library::styled_with_map(*s.sink[i].content, std::move(above)));
    } else {
      std::vector<Content> run;
      run.reserve(j - i);
      for (std::size_t k = i; k < j; ++k) run.push_back(*s.sink[k].content);
      pieces.push_back(
          library::styled_with_map(library::sequence(std::move(run)), std::move(above)));
    }
    i = j;
  }
  const Span span = first_span(s, start);
  s.sink.resize(start);
  library::ParElem elem;
  elem.body = library::sequence(std::move(pieces));
  Content par = Content::make(std::move(elem));
  par.set_span(span);
  const StyleChain chain = trunk ? *trunk : StyleChain();
  return visit(s, s.store(std::move(par)), chain);
}

SourceResult<void> finish_cites(State& s, std::size_t start) {
  std::vector<Content> children;
  children.reserve(s.sink.size() - start);
  for (std::size_t i = start; i < s.sink.size(); ++i) children.push_back(*s.sink[i].content);
  const Span span = first_span(s, start);
  const StyleChain chain = s.sink[start].styles;
  s.sink.resize(start);
  Content group = Content::make(library::CiteGroupElem{std::move(children)});
  group.set_span(span);
  return visit(s, s.store(std::move(group)), chain);
}

// A set of tag locations: searched in place while small, sorted and bisected once large.
class LocationSet {
 public:
  explicit LocationSet(std::pmr::memory_resource* mem) : v_(mem) {}
  void insert(Location l) { v_.push_back(l); }
  void seal() {
    if (v_.size() > kLinear) std::sort(v_.begin(), v_.end(), Less{});
  }
  bool contains(Location l) const {
    if (v_.size() <= kLinear) return std::find(v_.begin(), v_.end(), l) != v_.end();
    return std::binary_search(v_.begin(), v_.end(), l, Less{});
  }

 private:
  static constexpr std::size_t kLinear = 15;
  // A type rather than a function pointer, so the sort inlines the comparison.
  struct Less {
    bool operator()(Location a, Location b) const { return a.v < b.v; }
  };
  std::pmr::vector<Location> v_;
};

std::optional<Location> tag_location(const Content& c) {
  if (!is_tag(c)) return std::nullopt;
  return c.elem_data<library::TagElem>().tag.location_of();
}

template <class Item, class List>
SourceResult<void> finish_list_like(State& s, std::size_t start) {
  bool tight = true;
  ChainPairs items;
  for (std::size_t i = start; i < s.sink.size(); ++i) {
    const Content& c = *s.sink[i].content;
    if (is<library::ParbreakElem>(c)) tight = false;
    if (is<Item>(c)) items.emplace_back(&c, &s.sink[i].styles);
  }
  if (items.empty()) library::throw_internal("a list grouping without an item");
  const std::optional<StyleChain> trunk = StyleChain::trunk_from_pairs(items);
  const std::size_t depth = depth_of(trunk);
  // Each item's own tags, kept beside it by the grouping: its start before it, its end
  // after it.
  std::vector<std::pair<const Content*, const Content*>> item_tags(items.size());
  {
    std::size_t k = 0;
    const Content* pending = nullptr;
    for (std::size_t i = start; i < s.sink.size(); ++i) {
      const Content& c = *s.sink[i].content;
      if (is<Item>(c)) {
        while (k < items.size() && items[k].first != &c) ++k;
        if (k < items.size() && pending != nullptr && tag_location(*pending) == c.location())
          item_tags[k].first = pending;
        pending = nullptr;
        continue;
      }
      if (!is_tag(c)) continue;
      if (c.elem_data<library::TagElem>().tag.kind == library::Tag::Kind::Start) {
        pending = &c;
      } else if (k < items.size() && tag_location(c) == items[k].first->location()) {
        item_tags[k].second = &c;
      }
    }
  }
  std::vector<Content> children;
  children.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto& [c, chain] = items[k];
    Styles above = chain->suffix(depth);
    Content child = library::list_item_styled(*c, std::move(above));
    if (item_tags[k].first != nullptr && item_tags[k].second != nullptr && is<Item>(child))
      child.elem_mut<Item>().tags = library::sequence({*item_tags[k].first, *item_tags[k].second});
    children.push_back(std::move(child));
  }
  const Span span = first_span(s, start);
  s.sink.resize(start);
  List elem;
  elem.tight = tight;
  elem.children = std::move(children);
  Content list = Content::make(std::move(elem));
  list.set_span(span);
  const StyleChain chain = trunk ? *trunk : StyleChain();
  return visit(s, s.store(std::move(list)), chain);
}

// A run's text as the text show rules search it: a space once after a word and none
// before a line break, a smart quote as its plain mark. It is searched a stretch of one
// chain at a time; a match ends the search and the run is visited again around it.
// Whether no chain of the run's pairs holds a text rule: each is the chain whose rules the
// walk read, holding none, or that chain under links without rules.
bool run_without_text_rules(const State& s, std::size_t start, std::size_t end) {
  const ChainRules& known = s.known_rules;
  if (known.chain == nullptr || known.text_rules) return false;
  const StyleChain* checked = nullptr;
  for (std::size_t i = start; i < end; ++i) {
    const StyleChain& chain = s.sink[i].styles;
    if (checked != nullptr && checked->same(chain)) continue;
    if (!known.covers(chain)) return false;
    checked = &chain;
  }
  return true;
}

SourceResult<std::optional<RegexMatch>> textual_match(State& s, std::size_t start,
                                                      std::size_t end) {
  // Most documents have no text rule: their runs need no text to search.
  if (run_without_text_rules(s, start, end)) return std::optional<RegexMatch>();
  enum class At : std::uint8_t { LineStart, AfterWord, AfterSpace };
  std::string& buf = s.rule_text;
  buf.clear();
  At at = At::LineStart;
  const StyleChain* prev = nullptr;
  std::size_t base = 0;
  std::optional<RegexMatch> found;
  const auto search = [&]() -> SourceResult<bool> {
    auto m = find_regex_match_in_str(buf, *prev);
    if (!m) return std::unexpected(std::move(m.error()));
    if (!*m) return false;
    found = std::move(*m);
    found->offset += base;
    return true;
  };
  for (std::size_t i = start; i < end && !found; ++i) {
    const Content& c = *s.sink[i].content;
    if (is_tag(c)) continue;
    const StyleChain& chain = s.sink[i].styles;
    if (is<library::LinebreakElem>(c) && at == At::AfterSpace && !buf.empty()) {
      buf.pop_back();
      at = At::LineStart;
    }
    if (prev != nullptr && !prev->same(chain) && !buf.empty()) {
      auto hit = search();
      if (!hit) return std::unexpected(std::move(hit.error()));
      if (*hit) break;
      base += buf.size();
      buf.clear();
    }
    prev = &chain;
    if (is<library::SpaceElem>(c)) {
      if (at == At::AfterWord) {
        buf += ' ';
        at = At::AfterSpace;
      }
    } else if (is<library::LinebreakElem>(c)) {
      buf += '\n';
      at = At::LineStart;
    } else if (is<library::TextElem>(c)) {
      buf += c.elem_data<library::TextElem>().text.text.view();
      at = At::AfterWord;
    } else if (is<library::SmartQuoteElem>(c)) {
      buf += c.elem_data<library::SmartQuoteElem>().get_double_(chain) ? '"' : '\'';
      at = At::AfterWord;
    } else {
      library::throw_internal("tried to find regex match in a non-textual element: " + c.debug());
    }
  }
  if (!found && prev != nullptr && !buf.empty()) {
    auto hit = search();
    if (!hit) return std::unexpected(std::move(hit.error()));
  }
  return found;
}

SourceResult<void> finish_textual(State& s, std::size_t start) {
  // The run's match, when finishing it began by searching it: the run has only gained
  // tags since, which the search skips.
  std::optional<RegexMatch> found = std::exchange(s.run_match, std::nullopt);
  if (!found) {
    auto match = textual_match(s, start, s.sink.size());
    if (!match) return std::unexpected(std::move(match.error()));
    found = std::move(*match);
  }
  if (found) {
    // Spaces collapse first, so that each one left takes the one byte the text gave it.
    collapse_spaces(s.sink, start);
    std::pmr::vector<RealizedPair> pieces(s.sink.begin() + static_cast<std::ptrdiff_t>(start),
                                          s.sink.end(), &s.arenas.bump);
    s.sink.resize(start);
    return visit_regex_match(s, pieces, *found, true);
  }

  Grouping* top = s.innermost();
  if (top == nullptr) {
    if (s.has_rule(&kPar)) s.open_grouping(&kPar, start);
    return {};
  }
  if (top->rule == &kPar && !top->interrupted) return {};
  std::vector<RealizedPair> taken(s.sink.begin() + static_cast<std::ptrdiff_t>(start),
                                  s.sink.end());
  s.sink.resize(start);
  for (std::size_t round = 0;; ++round) {
    top = s.innermost();
    if (top == nullptr || (top->rule == &kPar && !top->interrupted)) break;
    if (round == kMaxGroupingRounds) return std::unexpected(depth_exceeded());
    if (auto r = finish_innermost_grouping(s); !r) return r;
  }
  const std::size_t at_start = s.sink.size();
  s.sink.insert(s.sink.end(), taken.begin(), taken.end());
  if (s.open == 0 && s.has_rule(&kPar)) s.open_grouping(&kPar, at_start);
  return {};
}

// ---- finishing

// Whether a run of text that no text rule matches may stay where it is in the sink.
// Finishing it in full takes out what follows its last text, leaves the run under the
// open paragraph (or under nothing where no paragraph is made) and visits what it took
// out again; that is only tags and spaces, which the paragraph takes back as they were.
// Every styled piece of text ends a run, so this is the common case by far.
bool textual_run_stays(const State& s, std::size_t end) {
  const Grouping* top = s.open == 0 ? nullptr : &s.groupings[s.open - 1];
  const bool under_par = top != nullptr && top->rule == &kPar && !top->interrupted;
  if (!under_par && !(top == nullptr && !s.has_rule(&kPar))) return false;
  for (std::size_t i = end; i < s.sink.size(); ++i) {
    const Content& c = *s.sink[i].content;
    if (!is_tag(c) && !is<library::SpaceElem>(c)) return false;
  }
  return true;
}

SourceResult<void> finish_grouping(State& s, const GroupingRule& rule, std::size_t start) {
  auto& sink = s.sink;
  std::size_t end = sink.size();
  while (end > start && s.answer(rule, *sink[end - 1].content) != Answer::Starts) --end;

  if (&rule == &kTextual && textual_run_stays(s, end)) {
    auto match = textual_match(s, start, end);
    if (!match) return std::unexpected(std::move(match.error()));
    if (!*match) return {};
    s.run_match = std::move(*match);
  }

  if (rule.keeps_tags && &rule == &kPar) {
    auto tail_begin = sink.begin() + static_cast<std::ptrdiff_t>(end);
    sink.erase(
        std::remove_if(tail_begin, sink.end(),
                       [](const RealizedPair& p) { return is<library::SpaceElem>(*p.content); }),
        sink.end());
  }
  {
    // An element whose tags surround the grouped run, or whose other tag lies inside it,
    // belongs to the run: a rule that keeps tags tags it inside the element the run
    // becomes, one that does not takes both its tags out together. Otherwise a list
    // would leave its first item's start tag before it and its last item's end tag
    // after it, each separated from its other half. The start never passes an outer
    // grouping's start.
    const std::size_t floor = s.open == 0 ? 0 : s.groupings[s.open - 1].start;
    std::size_t before = start;
    while (before > floor && is_tag(*sink[before - 1].content)) --before;
    std::size_t after = end;
    while (after < sink.size() && is_tag(*sink[after].content)) ++after;
    if (before < start || after > end) {
      // A paragraph's run may hold tens of thousands of tags, the tags around it only a
      // few: the few are indexed and the run is read once, not sorted.
      LocationSet ahead(&s.arenas.bump), behind(&s.arenas.bump);
      for (std::size_t i = before; i < start; ++i)
        if (auto l = tag_location(*sink[i].content)) ahead.insert(*l);
      for (std::size_t i = end; i < after; ++i)
        if (auto l = tag_location(*sink[i].content)) behind.insert(*l);
      ahead.seal();
      behind.seal();
      // The tags ahead whose other half stands inside or behind, and the tags behind
      // whose other half stands inside or ahead.
      LocationSet ahead_closed(&s.arenas.bump), behind_closed(&s.arenas.bump);
      for (std::size_t i = start; i < end; ++i) {
        const auto l = tag_location(*sink[i].content);
        if (!l) continue;
        if (ahead.contains(*l)) ahead_closed.insert(*l);
        if (behind.contains(*l)) behind_closed.insert(*l);
      }
      for (std::size_t i = before; i < start; ++i) {
        const auto l = tag_location(*sink[i].content);
        if (l && behind.contains(*l)) {
          ahead_closed.insert(*l);
          behind_closed.insert(*l);
        }
      }
      ahead_closed.seal();
      behind_closed.seal();
      for (std::size_t i = before; i < start; ++i) {
        const auto l = tag_location(*sink[i].content);
        if (l && ahead_closed.contains(*l)) {
          start = i;
          break;
        }
      }
      for (std::size_t i = after; i > end; --i) {
        const auto l = tag_location(*sink[i - 1].content);
        if (l && behind_closed.contains(*l)) {
          end = i;
          break;
        }
      }
    }
  }

  // Both lists are short and die with the finish: they take the bump region, not the heap.
  std::pmr::vector<RealizedPair> tail(sink.begin() + static_cast<std::ptrdiff_t>(end), sink.end(),
                                      &s.arenas.bump);
  sink.resize(end);
  std::pmr::vector<RealizedPair> tags(&s.arenas.bump);
  if (!rule.keeps_tags) {
    // A list's items keep their own tags beside them: the list lays them out around
    // each item, so that an item is found where it stands.
    LocationSet items(&s.arenas.bump);
    if (&rule == &kList || &rule == &kEnum || &rule == &kTerms) {
      for (std::size_t i = start; i < sink.size(); ++i) {
        const Content& c = *sink[i].content;
        if (!is_tag(c) && s.answer(rule, c) == Answer::Starts && c.location())
          items.insert(*c.location());
      }
    }
    items.seal();
    std::size_t w = start;
    for (std::size_t r = start; r < sink.size(); ++r) {
      if (is_tag(*sink[r].content) && !items.contains(*tag_location(*sink[r].content))) {
        tags.push_back(sink[r]);
      } else {
        sink[w++] = sink[r];
      }
    }
    sink.resize(w);
  }
  if (auto r = rule.finish(s, start); !r) return r;
  if (rule.tags_inside && !tags.empty() && !sink.empty() && is_tag(*sink.back().content) &&
      sink.back().content->elem_data<library::TagElem>().tag.kind == library::Tag::Kind::End) {
    // Visiting a tag only pushes it, so they can go straight before the end tag.
    sink.insert(sink.end() - 1, tags.begin(), tags.end());
    tags.clear();
  }
  // Visiting a tag only pushes it.
  sink.insert(sink.end(), tags.begin(), tags.end());
  for (const auto& p : tail) {
    if (auto r = visit(s, *p.content, p.styles); !r) return r;
  }
  return {};
}

}  // namespace

const GroupingRule kTextual{3, true, false, textual_trigger, any_element, finish_textual, 0};
const GroupingRule kPar{1, true, false, par_trigger, par_interrupt, finish_par, 1};
const GroupingRule kCites{2, false, false, cites_trigger, cites_interrupt, finish_cites, 2};
const GroupingRule kList{2,
                         false,
                         true,
                         list_trigger<library::ListItem>,
                         list_interrupt<library::ListElem>,
                         finish_list_like<library::ListItem, library::ListElem>,
                         3};
const GroupingRule kEnum{2,
                         false,
                         true,
                         list_trigger<library::EnumItem>,
                         list_interrupt<library::EnumElem>,
                         finish_list_like<library::EnumItem, library::EnumElem>,
                         4};
const GroupingRule kTerms{2,
                          false,
                          true,
                          list_trigger<library::TermItem>,
                          list_interrupt<library::TermsElem>,
                          finish_list_like<library::TermItem, library::TermsElem>,
                          5};

SourceResult<void> finish_innermost_grouping(State& s) {
  if (s.open == 0) library::throw_internal("finished a grouping while none was open");
  const Grouping g = s.groupings[--s.open];
  return finish_grouping(s, *g.rule, g.start);
}

SourceResult<void> finish_interrupted(State& s, Element elem) {
  for (std::size_t round = 0; round < kMaxGroupingRounds; ++round) {
    bool interrupted = false;
    for (std::size_t i = 0; i < s.open && !interrupted; ++i)
      interrupted = s.groupings[i].rule->interrupt(elem);
    if (!interrupted) return {};
    // The fragment may still turn out to be one inline paragraph.
    if (s.fragment_may_be_inline()) {
      s.groupings[0].interrupted = true;
      return {};
    }
    if (auto r = finish_innermost_grouping(s); !r) return r;
  }
  return std::unexpected(depth_exceeded());
}

}  // namespace morvane::realize

// The realization entry and the visit: show rules with preparation, styled content and
// the document's page and locale checks, then the grouping and filter rules.

#include "morvane/realize/realize.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/document.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "morvane/parallel/stack.hpp"
#include "morvane/timing/timing.hpp"
#include "state.hpp"
#include "text_rules.hpp"

namespace morvane::realize {

namespace {

using library::Diagnostics;
using library::SharedString;
using library::SourceDiagnostic;
using library::Span;
using library::Style;

const GroupingRule* const kDocumentRules[] = {&kTextual, &kPar, &kCites, &kList, &kEnum, &kTerms};
const GroupingRule* const kParagraphRules[] = {&kTextual, &kCites, &kList, &kEnum, &kTerms};
const GroupingRule* const kMathRules[] = {&kCites, &kList, &kEnum, &kTerms};
const GroupingRule* const kAllRules[] = {&kTextual, &kPar, &kCites, &kList, &kEnum, &kTerms};

template <class Cap>
const Cap& cap_of(const Content& c) {
  return *static_cast<const Cap*>(c.elem().table().capability(library::type_id<Cap>()));
}

Diagnostics error_at(Span span, std::string message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

// The show rule a verdict chose.
struct Step {
  enum class Kind : std::uint8_t { None, Native, User } kind = Kind::None;
  const library::NativeShowRule* native = nullptr;
  const library::Recipe* recipe = nullptr;
  std::size_t index = 0;
};

std::size_t count_recipes(const StyleChain& styles) {
  std::size_t n = 0;
  styles.walk([&](const Style& s) {
    if (s.recipe() != nullptr) ++n;
    return false;
  });
  return n;
}

SourceResult<void> visit_styled(State& s, const Content& child, const Styles& local,
                                const StyleChain& outer);

template <class List, class Item>
void take_item_tags_of(Content& list, std::vector<Content>& out) {
  if (!is<List>(list)) return;
  const auto& children = list.elem_data<List>().children;
  const bool any = std::any_of(children.begin(), children.end(), [](const Content& c) {
    return is<Item>(c) && c.elem_data<Item>().tags.has_value();
  });
  if (!any) return;
  for (Content& c : list.elem_mut<List>().children) {
    if (!is<Item>(c) || !c.elem_data<Item>().tags) continue;
    const Content tags = *c.elem_data<Item>().tags;
    if (is<library::SequenceElem>(tags)) {
      for (const Content& t : tags.elem_data<library::SequenceElem>().children) out.push_back(t);
    }
    c.elem_mut<Item>().tags.reset();
  }
}

// A list that its own layout does not show lays out no item tags, so they go inside
// the list's own tags, after what was shown instead; its items lose them, so that a
// rule showing the list itself again does not lay them out twice.
void take_item_tags(Content& list, std::vector<Content>& out) {
  take_item_tags_of<library::ListElem, library::ListItem>(list, out);
  take_item_tags_of<library::EnumElem, library::EnumItem>(list, out);
  take_item_tags_of<library::TermsElem, library::TermItem>(list, out);
}

// Whether matching `sel` reads an element's fields: only field filters do, so only they
// can see what synthesis fills in. Walked with a stack, as `or` and `and` nest deep.
bool reads_fields(const library::Selector& sel) {
  using K = library::Selector::Kind;
  const library::Selector::Node& root = sel.node();
  if (root.kind != K::Or && root.kind != K::And)
    return root.kind == K::Elem && root.filters && !root.filters->empty();
  std::vector<const library::Selector::Node*> stack{&root};
  while (!stack.empty()) {
    const library::Selector::Node& n = *stack.back();
    stack.pop_back();
    if (n.kind == K::Elem && n.filters && !n.filters->empty()) return true;
    if (n.kind == K::Or || n.kind == K::And)
      for (const library::Selector& m : n.members) stack.push_back(&m.node());
  }
  return false;
}

}  // namespace

KindCache& KindCache::of(const library::Library& library) {
  thread_local KindCache cache;
  const utils::Hash128 hash = library.hash128();
  if (cache.library_ != &library || cache.library_hash_ != hash) {
    cache.slots_ = {};
    cache.library_ = &library;
    cache.library_hash_ = hash;
  }
  return cache;
}

KindCache::Kind KindCache::read(const State& s, const Content& c) {
  const Element elem = c.elem();
  const auto has = [&](library::TypeId id) { return elem.can_type_id(id); };
  Kind kind;
  if (has(library::type_id<library::MathMarker>())) kind.traits |= KindTraits::Math;
  if (has(library::type_id<library::Synthesize>())) kind.traits |= KindTraits::Synthesize;
  if (has(library::type_id<library::ShowSet>())) kind.traits |= KindTraits::ShowSet;
  if (has(library::type_id<library::Locatable>())) kind.traits |= KindTraits::Locatable;
  if (has(library::type_id<library::Tagged>())) kind.traits |= KindTraits::Tagged;
  // Most contents visited (text, spaces, tags, sequences) have no built-in rule, and the
  // target it would be looked up for is a walk up the chain.
  if (s.engine.library->rules.has_any(elem)) kind.traits |= KindTraits::Native;
  if (is<library::EquationElem>(c)) {
    kind.answers = kAsk;
  } else {
    for (const GroupingRule* rule : kAllRules)
      kind.answers |= static_cast<std::uint16_t>(static_cast<unsigned>(rule->trigger(c, s))
                                                 << (2 * rule->index));
  }
  return kind;
}

ChainRules rules_by_element(const StyleChain& styles) {
  ChainRules out;
  bool plain = true;
  styles.walk([&](const Style& entry) {
    const library::Recipe* r = entry.recipe();
    if (r == nullptr || !r->selector) return false;
    const auto* sel = library::dyn_cast<library::Selector>(*r->selector);
    if (sel == nullptr) return false;
    if (sel->kind() == library::Selector::Kind::Regex) {
      out.text_rules = true;
      return false;
    }
    if (sel->kind() == library::Selector::Kind::Label) {
      const library::Label label = sel->node().label;
      for (std::size_t i = 0; i < out.label_count; ++i)
        if (out.labels[i] == label) return false;
      if (out.label_count == out.labels.size()) {
        plain = false;
        return true;
      }
      out.labels[out.label_count++] = label;
      return false;
    }
    const library::ContentVtable* t = sel->node().elem;
    if (sel->kind() != library::Selector::Kind::Elem || t == nullptr) {
      plain = false;
      return true;
    }
    for (std::size_t i = 0; i < out.count; ++i)
      if (out.elems[i] == t) return false;
    if (out.count == out.elems.size()) {
      plain = false;
      return true;
    }
    out.elems[out.count++] = t;
    return false;
  });
  if (plain) out.chain = &styles;
  return out;
}

namespace {

// Preparation and the show step; whether they handled the content.
// `kind` is the content's, as the caller read it.
SourceResult<bool> visit_show_rules(State& s, const Content& content, const StyleChain& styles,
                                    const KindCache::Kind& kind) {
  const std::uint8_t traits = kind.traits;
  // No rule of a chain that selects by element alone matches another element.
  const bool rules_skip = s.known_rules.covers(styles) && !s.known_rules.selects(content);
  // Content of a kind with no built-in rule and nothing to prepare, that no rule of the
  // chain selects, is shown as it is: most of a document's contents are such text,
  // spaces and breaks.
  constexpr std::uint8_t kPrepares = KindTraits::Synthesize | KindTraits::ShowSet |
                                     KindTraits::Locatable | KindTraits::Tagged |
                                     KindTraits::Native;
  if (rules_skip && (traits & kPrepares) == 0 && !content.label() && !content.location())
    return false;
  const bool prepared = content.is_prepared();
  // Show rules may select on synthesized fields; errors surface when it is prepared. Only
  // a selector with field filters looks, so the synthesis waits for the first one: most
  // chains hold none, and synthesis (highlighting raw text, say) is dear.
  std::optional<Content> synthesized;
  bool synthesis_tried = prepared || (traits & KindTraits::Synthesize) == 0;
  const auto target = [&](const library::Selector& sel) -> const Content& {
    if (!synthesis_tried && reads_fields(sel)) {
      synthesis_tried = true;
      synthesized = content;
      (void)cap_of<library::Synthesize>(content).synthesize(*synthesized, s.engine, styles);
    }
    return synthesized ? *synthesized : content;
  };

  // The show-set lists that apply, innermost rule first and the element's own last.
  boost::container::small_vector<Styles, 4> show_set_parts;
  Step step;
  std::optional<std::size_t> total;
  std::size_t inside = 0;
  const auto visit_rule = [&](const Style& entry) {
    const library::Recipe* r = entry.recipe();
    if (r == nullptr) return false;
    const std::size_t here = inside++;
    if (!r->selector) return false;
    const library::Selector* sel = library::dyn_cast<library::Selector>(*r->selector);
    // A text rule never selects an element here (the textual grouping applies it), so it
    // must not cost the synthesis the other selectors may need.
    if (sel == nullptr || sel->kind() == library::Selector::Kind::Regex ||
        !sel->matches(target(*sel), &styles))
      return false;
    const bool is_style = r->transform.kind() == library::Transformation::Kind::Style;
    if (is_style) {
      // Inner rules are collected first and must end up last, so they win.
      if (const auto& set = std::get<Styles>(r->transform.v); !prepared && !set.empty())
        show_set_parts.push_back(set);
      return false;
    }
    if (step.kind != Step::Kind::None) return false;
    if (!total) total = count_recipes(styles);
    const std::size_t index = *total - here;
    if (content.is_guarded(index)) return false;
    step = Step{Step::Kind::User, nullptr, r, index};
    return prepared;
  };
  if (!rules_skip) styles.walk(visit_rule);
  if (step.kind == Step::Kind::None && (traits & KindTraits::Native) != 0) {
    const auto target_kind = library::target_from_styles(styles);
    if (const auto* rule = s.engine.library->rules.get(target_kind, content))
      step = Step{Step::Kind::Native, rule};
  }
  if (step.kind == Step::Kind::None) {
    if (prepared) return false;
    const bool needs_preparation = !show_set_parts.empty() || content.label() ||
                                   content.location() ||
                                   (traits & (kPrepares & ~KindTraits::Native)) != 0;
    if (!needs_preparation) return false;
  }

  // Preparation, on an owned copy.
  static const Styles kNoStyles;
  const Styles* show_set = &kNoStyles;
  Content elem = content;
  const Content* start_tag = nullptr;
  const Content* end_tag = nullptr;
  if (!prepared) {
    const bool had_location = elem.location().has_value();
    const bool located = (traits & KindTraits::Locatable) != 0 || elem.label().has_value();
    const bool tagged = (traits & KindTraits::Tagged) != 0;
    // The key names a place and closes its tags: an element that gets no place has no
    // use for it, and its hash, which synthesis and materializing may change, is left to
    // whoever reads it.
    const utils::Hash128 key =
        had_location || located || tagged ? elem.hash128() : utils::Hash128{};
    if (!had_location && (located || tagged))
      elem.set_location(s.locator.next_location(s.engine, key, elem.span()));
    if ((traits & KindTraits::ShowSet) != 0) {
      if (Styles own = cap_of<library::ShowSet>(elem).show_set(elem, styles); !own.empty())
        show_set_parts.push_back(std::move(own));
    }
    if (!show_set_parts.empty())
      show_set = &s.show_sets.get(s, {show_set_parts.data(), show_set_parts.size()});
    const StyleChain prepared_chain = s.extend(styles, show_set);
    if ((traits & KindTraits::Synthesize) != 0) {
      auto r = cap_of<library::Synthesize>(elem).synthesize(elem, s.engine, prepared_chain);
      if (!r) return std::unexpected(std::move(r.error()));
    }
    elem.materialize(prepared_chain);
    if (const auto loc = elem.location()) {
      // The start tag shares the element's block: the prepared mark below is the
      // handle's, so the element is copied once, when it takes its location.
      const library::TagFlags flags{located || had_location, tagged};
      start_tag = &s.store(library::TagElem::packed(library::Tag::start(elem, flags)));
      end_tag = &s.store(library::TagElem::packed(library::Tag::end(*loc, key, flags)));
    }
    elem.mark_prepared();
  }

  std::vector<Content> item_tags;
  if (step.kind != Step::Kind::Native) take_item_tags(elem, item_tags);

  // The show step, under the show-set styles.
  const Styles& stored_show_set = *show_set;
  const StyleChain shown_chain = s.extend(styles, &stored_show_set);
  const Content* output = nullptr;
  switch (step.kind) {
    case Step::Kind::Native: {
      auto r = step.native->apply(elem, s.engine, shown_chain);
      if (r) *r = std::move(*r).spanned(elem.span());
      output = &s.store(s.engine.delay(std::move(r)));
      break;
    }
    case Step::Kind::User: {
      // Kept off this rule from now on, so output holding it does not loop.
      Content guarded = std::move(elem).guarded(step.index);
      const library::Context context(guarded.location(), &shown_chain);
      const memo::Tracked<library::Context> tracked(context);
      output = &s.store(s.engine.delay(
          library::apply_recipe(*step.recipe, s.engine, tracked, std::move(guarded))));
      break;
    }
    case Step::Kind::None:
      output = &s.store(std::move(elem));
      break;
  }

  // A tag is only ever pushed: the tags made here go straight into the sink.
  if (start_tag != nullptr) s.push(*start_tag, styles);
  const bool saved_outside = s.outside;
  if (!is<library::ContextElem>(content)) s.outside = false;
  s.engine.route.increase();
  struct Restore {
    State& s;
    bool outside;
    ~Restore() {
      s.outside = outside;
      s.engine.route.decrease();
    }
  };
  {
    Restore restore{s, saved_outside};
    if (auto depth = s.engine.route.check_show_depth(); !depth) {
      return std::unexpected(library::at_span(depth.error(), content.span()));
    }
    if (auto r = visit_styled(s, *output, stored_show_set, styles); !r)
      return std::unexpected(std::move(r.error()));
  }
  for (const Content& tag : item_tags) {
    if (auto r = visit(s, s.store(Content(tag)), styles); !r)
      return std::unexpected(std::move(r.error()));
  }
  if (end_tag != nullptr) s.push(*end_tag, styles);
  return true;
}

// The element a local style entry is about: a property's, or an element show rule's.
std::optional<Element> entry_element(const Style& entry) {
  if (const auto* p = entry.property()) return p->elem;
  if (const auto* r = entry.recipe(); r != nullptr && r->selector) {
    const auto* sel = library::dyn_cast<library::Selector>(*r->selector);
    if (sel != nullptr && sel->kind() == library::Selector::Kind::Elem &&
        sel->node().elem != nullptr) {
      return Element(*sel->node().elem);
    }
  }
  return std::nullopt;
}

Span entry_span(const Style& entry) {
  if (const auto* p = entry.property()) return p->span;
  if (const auto* r = entry.recipe()) return r->span;
  return Span::detached();
}

const Content& weak_pagebreak() { return library::shared_weak_pagebreak(); }
const Content& boundary_pagebreak() { return library::shared_boundary_pagebreak(); }

// The elements a style list is about, in order, each run of entries about one element
// once: what they interrupt is finished before and after the styled child.
using EntryElements = boost::container::small_vector<Element, 4>;

SourceResult<void> finish_for_entries(State& s, const EntryElements& elements) {
  for (const Element& e : elements) {
    if (auto r = finish_interrupted(s, e); !r) return r;
  }
  return {};
}

SourceResult<void> visit_styled(State& s, const Content& child, const Styles& local,
                                const StyleChain& outer) {
  if (local.empty()) return visit(s, child, outer);
  bool pagebreak = false;
  bool document_settings = false;
  bool text_settings = false;
  std::optional<std::size_t> last_page;
  EntryElements elements;
  for (std::size_t i = 0; i < local.list.size(); ++i) {
    const Style& entry = local.list[i];
    const auto e = entry_element(entry);
    if (!e) continue;
    if (elements.empty() || elements.back() != *e) elements.push_back(*e);
    if (*e == library::DocumentElem::elem()) {
      if (std::get_if<library::RealizeDocument>(&s.kind.v) != nullptr) {
        document_settings = true;
      } else if (!s.is_bundle()) {
        return std::unexpected(
            error_at(entry_span(entry), "document set rules are not allowed inside of containers"));
      }
      if (const auto* p = entry.property();
          !s.is_bundle() && p && p->field == library::DocumentElem::k_format) {
        return std::unexpected(
            error_at(entry_span(entry),
                     "setting the document format is only supported in the bundle target"));
      }
    } else if (*e == library::TextElem::elem()) {
      text_settings = true;
    } else if (*e == library::PageElem::elem()) {
      if (s.is_bundle()) continue;
      if (!s.is_document())
        return std::unexpected(
            error_at(entry_span(entry), "page configuration is not allowed inside of containers"));
      switch (library::target_from_styles(outer)) {
        case library::Target::Bundle:
          break;
        case library::Target::Html:
          s.engine.sink_warn(SourceDiagnostic::warning(
              entry_span(entry), SharedString("page set rule was ignored during HTML export")));
          break;
        case library::Target::Paged:
          s.outside = true;
          pagebreak = true;
          last_page = i;
          break;
      }
    }
  }
  if (s.is_document() && (document_settings || text_settings))
    note_document_styles(s, InfoUpdate{local, document_settings, text_settings});

  const Styles* list = &local;
  if (s.outside)
    list = &s.store_styles(Styles(local).outside());
  else
    list = &s.store_styles(local);
  const StyleChain& outer_copy = s.store_chain(outer);
  const StyleChain child_chain = outer_copy.chain(*list);

  if (pagebreak) {
    std::vector<Style> upto(list->list.begin(),
                            list->list.begin() + static_cast<std::ptrdiff_t>(*last_page + 1));
    const Styles& page_styles = s.store_styles(Styles(std::move(upto)));
    if (auto r = visit(s, weak_pagebreak(), outer_copy.chain(page_styles)); !r) return r;
  }
  if (auto r = finish_for_entries(s, elements); !r) return r;
  if (auto r = visit(s, child, child_chain); !r) return r;
  if (auto r = finish_for_entries(s, elements); !r) return r;
  if (pagebreak) {
    if (auto r = visit(s, boundary_pagebreak(), outer_copy); !r) return r;
  }
  return {};
}

// Inlined into both visits: the common one is the hot path of every realization.
[[gnu::always_inline]] inline SourceResult<bool> visit_grouping_rules(State& s,
                                                                      const Content& content,
                                                                      const StyleChain& styles,
                                                                      std::uint16_t answers) {
  // Symbols and spaces start no grouping of math: with none open, they are placed as
  // they are.
  if (s.is_math() && s.open == 0 &&
      (is<library::SymbolElem>(content) || is<library::SpaceElem>(content)))
    return false;
  const GroupingRule* matching = nullptr;
  for (const GroupingRule* r : s.rules) {
    if (s.answer(*r, content, answers) == Answer::Starts) {
      matching = r;
      break;
    }
  }
  for (std::size_t round = 0; round < kMaxGroupingRounds; ++round) {
    Grouping* top = s.innermost();
    if (matching != nullptr && (top == nullptr || matching->priority > top->rule->priority)) {
      s.open_grouping(matching, s.sink.size());
      s.push(content, styles);
      return true;
    }
    if (top == nullptr) return false;
    const Answer a = s.answer(*top->rule, content, answers);
    if (a != Answer::Ends && !top->interrupted) {
      s.push(content, styles);
      return true;
    }
    if (auto r = finish_innermost_grouping(s); !r) return std::unexpected(std::move(r.error()));
  }
  return std::unexpected(error_at(content.span(), "maximum grouping depth exceeded"));
}

bool visit_filter_rules(State& s, const Content& content, const StyleChain& styles) {
  if (s.is_paragraph() || s.is_math()) return false;
  if (is<library::SpaceElem>(content)) return true;
  if (is<library::ParbreakElem>(content)) {
    s.after_par = false;
    s.saw_parbreak = true;
    return true;
  }
  if (is<library::VElem>(content) && !s.after_par &&
      content.elem_data<library::VElem>().get_attach(styles)) {
    return true;
  }
  s.after_par = is<library::ParElem>(content);
  return false;
}

// Content past the show rules: it opens or joins a grouping, is dropped by a filter rule,
// or goes into the sink as it is.
[[gnu::always_inline]] inline SourceResult<void> group_or_push(State& s, const Content& content,
                                                               const StyleChain& styles,
                                                               const KindCache::Kind& kind) {
  auto grouped = visit_grouping_rules(s, content, styles, kind.answers);
  if (!grouped) return std::unexpected(std::move(grouped.error()));
  if (*grouped) return {};
  if (visit_filter_rules(s, content, styles)) return {};
  s.push(content, styles);
  return {};
}

SourceResult<void> visit_inner(State& s, const Content& content, const StyleChain& styles) {
  if (is_tag(content)) {
    s.push(content, styles);
    return {};
  }
  // Math constructs met outside an equation go into an inline one of their own; the
  // equation carries no marker, so it is never wrapped again.
  const KindCache::Kind kind = s.kinds.get(s, content);
  if (!s.is_math() && (kind.traits & KindTraits::Math) != 0) {
    Content wrapped = Content::make(library::EquationElem{.body = content});
    wrapped.set_span(content.span());
    return visit(s, s.store(std::move(wrapped)), styles);
  }
  // Text show rules in math come with regular-expression rules.
  if (!s.is_math() && is<library::SymbolElem>(content)) {
    Content text = Content::make(library::TextElem{content.elem_data<library::SymbolElem>().text});
    text.set_span(content.span());
    if (const auto l = content.label()) text.set_label(*l);
    return visit(s, s.store(std::move(text)), styles);
  }
  // In math, text rules act on each single text or symbol.
  if (s.is_math() && s.regex_free != &styles &&
      (is<library::TextElem>(content) || is<library::SymbolElem>(content))) {
    const auto& text = is<library::TextElem>(content)
                           ? content.elem_data<library::TextElem>().text
                           : content.elem_data<library::SymbolElem>().text;
    auto m = find_regex_match_in_str(text.text.view(), styles);
    if (!m) return std::unexpected(std::move(m.error()));
    if (*m) {
      const RealizedPair piece{&content, styles};
      return visit_regex_match(s, std::span<const RealizedPair>(&piece, 1), **m);
    }
  }
  auto shown = visit_show_rules(s, content, styles, kind);
  if (!shown) return std::unexpected(std::move(shown.error()));
  if (*shown) return {};
  if (is<library::SequenceElem>(content)) {
    const auto& children = content.elem_data<library::SequenceElem>().children;
    // Every child would search the same chain for text rules: it is walked once.
    const StyleChain* const outer_free = s.regex_free;
    const ChainRules outer_rules = s.known_rules;
    if (s.is_math() && children.size() > 1) {
      if (s.regex_free != &styles && !has_regex_rule(styles)) s.regex_free = &styles;
      if (s.known_rules.chain != &styles) s.known_rules = rules_by_element(styles);
      // Most children place one pair each.
      const std::size_t want = s.sink.size() + children.size();
      if (s.sink.capacity() < want) s.sink.reserve(std::max(want, s.sink.capacity() * 2));
    }
    auto r = visit_children(s, children, styles);
    s.regex_free = outer_free;
    s.known_rules = outer_rules;
    return r;
  }
  if (is<library::StyledElem>(content)) {
    const auto& st = content.elem_data<library::StyledElem>();
    return visit_styled(s, st.child, st.styles, styles);
  }
  return group_or_push(s, content, styles, kind);
}

}  // namespace

std::span<const GroupingRule* const> rules_of(const library::RealizationKind& kind) {
  switch (kind.v.index()) {
    case 0:
      return {};
    case 1:
    case 2:
      return kDocumentRules;
    case 3:
      return kParagraphRules;
    default:
      return kMathRules;
  }
}

void note_document_styles(State& s, const InfoUpdate& update) {
  if (s.info_updates != nullptr) {
    s.info_updates->push_back(update);
    return;
  }
  const auto* doc = std::get_if<library::RealizeDocument>(&s.kind.v);
  if (doc == nullptr || doc->info == nullptr) return;
  const StyleChain run(update.styles);
  if (update.document) doc->info->populate(run);
  if (update.text) doc->info->populate_locale(run);
}

const Styles& ShowSetMemo::get(State& s, std::span<const Styles> parts) {
  for (const Entry& e : entries_) {
    if (e.size != parts.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < parts.size() && same; ++i)
      same = parts_[e.at + i].list.shares_buffer_with(parts[i].list);
    if (same) return *e.stored;
  }
  Styles made;
  for (const Styles& part : parts) made.apply(part);
  const Styles& stored = s.store_styles(std::move(made));
  if (entries_.size() < entries_.capacity()) {
    entries_.push_back(Entry{parts_.size(), parts.size(), &stored});
    parts_.insert(parts_.end(), parts.begin(), parts.end());
  }
  return stored;
}

void State::open_grouping(const GroupingRule* rule, std::size_t start) {
  if (open == groupings.size()) library::throw_internal("a fourth grouping was opened");
  groupings[open++] = Grouping{start, rule, false};
}

bool State::fragment_may_be_inline() const {
  if (!is_fragment() || saw_parbreak || open != 1 || groupings[0].rule != &kPar) return false;
  for (std::size_t i = 0; i < groupings[0].start; ++i) {
    if (!is_tag(*sink[i].content)) return false;
  }
  return true;
}

SourceResult<void> visit(State& s, const Content& content, const StyleChain& styles) {
  // Nesting depth is the document's to choose: deep trees continue on new stack segments.
  return parallel::grow([&] { return visit_inner(s, content, styles); });
}

SourceResult<void> visit_placed(State& s, const Content& content, const StyleChain& styles) {
  return parallel::grow([&]() -> SourceResult<void> {
    if (is_tag(content)) {
      s.push(content, styles);
      return {};
    }
    return group_or_push(s, content, styles, s.kinds.get(s, content));
  });
}

SourceResult<std::vector<RealizedPair>> realize(library::RealizationKind kind,
                                                library::Engine& engine,
                                                library::SplitLocator& locator,
                                                library::Arenas& arenas, const Content& content,
                                                const StyleChain& styles) {
  timing::TimingScope scope("realize");
  State s{kind, {}, engine, locator, arenas, rules_of(kind)};
  s.outside = s.is_document();
  if (auto r = visit(s, content, styles); !r) return std::unexpected(std::move(r.error()));
  std::size_t rounds = 0;
  for (;; ++rounds) {
    if (rounds == kMaxGroupingRounds)
      return std::unexpected(error_at(Span::detached(), "maximum grouping depth exceeded"));
    if (s.fragment_may_be_inline()) {
      *std::get<library::RealizeFragment>(s.kind.v).block = false;
      s.open = 0;
      collapse_spaces(s.sink, 0);
      break;
    }
    if (s.open == 0) break;
    if (auto r = finish_innermost_grouping(s); !r) return std::unexpected(std::move(r.error()));
  }
  if (s.is_paragraph() || s.is_math()) collapse_spaces(s.sink, 0);
  return std::move(s.sink);
}

}  // namespace morvane::realize

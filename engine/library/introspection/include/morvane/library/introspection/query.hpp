#pragma once
// Finding the document's own elements: the four recorded lookups (all matches, the
// first, the unique one, the one with a label), the functions `query` and `locate`, and
// the warnings of lookups whose answers kept changing.

#include <array>
#include <string>

#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/introspection/convergence.hpp"

namespace morvane::library {

template <class Self>
struct SelectorQuestion {
  SelectorQuestion(Selector s, Span at) : selector(std::move(s)), span(at) {}
  Selector selector;
  Span span = Span::detached();
  friend bool operator==(const SelectorQuestion&, const SelectorQuestion&) = default;
  void hash(utils::StableHasher& h) const {
    h.write_u128(selector_hash(selector));
    h.write_u64(span.into_raw());
  }
  void debug(std::string& out) const {
    out += Self::kName;
    out += '(';
    selector.debug(out);
    out += ", " + std::to_string(span.into_raw()) + ")";
  }
};

struct QueryIntrospection : SelectorQuestion<QueryIntrospection> {
  using SelectorQuestion::SelectorQuestion;
  // The matches as the shared items of the array `query` returns.
  using Answer = ValueList;
  static constexpr const char* kName = "QueryIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const {
    return introspector_query_values(i, selector);
  }
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  // Only compared with answers to the same question, which hold content alone.
  static void hash_answer(utils::StableHasher& h, const Answer& a);
};

struct QueryFirstIntrospection : SelectorQuestion<QueryFirstIntrospection> {
  using SelectorQuestion::SelectorQuestion;
  using Answer = std::optional<Content>;
  static constexpr const char* kName = "QueryFirstIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const {
    return introspector_query_first(i, selector);
  }
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) { library::hash_answer(h, a); }
};

struct QueryUniqueIntrospection : SelectorQuestion<QueryUniqueIntrospection> {
  using SelectorQuestion::SelectorQuestion;
  using Answer = StrResult<Content>;
  static constexpr const char* kName = "QueryUniqueIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const {
    return introspector_query_unique(i, selector);
  }
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) { library::hash_answer(h, a); }
};

struct QueryLabelIntrospection {
  using Answer = StrResult<Content>;
  static constexpr const char* kName = "QueryLabelIntrospection";
  Label label{};
  Span span = Span::detached();
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const {
    return introspector_query_label(i, label);
  }
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) { library::hash_answer(h, a); }
  friend bool operator==(const QueryLabelIntrospection&, const QueryLabelIntrospection&) = default;
  void hash(utils::StableHasher& h) const {
    h.write_u64(label.raw);
    h.write_u64(span.into_raw());
  }
  void debug(std::string& out) const;
};

// "heading elements", "matching heading element", "elements labelled `<a>`", "element
// matching `..`".
std::string format_selector(const Selector& selector, std::string_view noun);
// "{text} did not stabilize", with the six counts when the last two differ.
SourceDiagnostic format_convergence_warning(Span span, const std::array<std::size_t, 6>& counts,
                                            std::string_view text);

// Every element the selector matches, in a context that allows introspection.
HintedStrResult<Array> query(Engine& engine, const memo::Tracked<Context>& context, Span span,
                             const LocatableSelector& target);

const NativeFuncData& query_function();
const NativeFuncData& locate_function();

}  // namespace morvane::library

#pragma once
// Selectors: which elements a show rule applies to or a query returns. A selector is an
// immutable tree of shared nodes; matching, hashing, comparing and releasing walk it
// with explicit stacks, since a script can nest `or` and `and` as deep as its loop runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/selector_regex.hpp"
#include "morvane/library/introspection/location.hpp"

namespace morvane::library {

struct SelectorFilter {
  std::uint8_t index = 0;  // kLabelFieldId: the label
  Value value;
};

// Field filters in the order written; one pair, the common case, needs no heap.
class SelectorFilters {
 public:
  SelectorFilters() = default;
  void push(SelectorFilter f);
  std::size_t size() const { return first_ ? 1 + rest_.size() : 0; }
  bool empty() const { return !first_; }
  const SelectorFilter& operator[](std::size_t i) const { return i == 0 ? *first_ : rest_[i - 1]; }

 private:
  std::optional<SelectorFilter> first_;
  std::vector<SelectorFilter> rest_;
};

class Selector {
 public:
  enum class Kind : std::uint8_t {
    Elem,
    Location,
    Label,
    Regex,
    Can,
    Or,
    And,
    Before,
    After,
    Within
  };
  struct Node;

  // An absent filter list and an empty one are different selectors.
  static Selector elem(Element e, std::optional<SelectorFilters> filters = std::nullopt);
  static Selector location(Location l);
  static Selector label(Label l);
  static Selector can(TypeId capability);
  static Selector any_of(std::vector<Selector> members);
  static Selector all_of(std::vector<Selector> members);
  // `end`, `start` and `ancestor` are the selectors of locatable selectors.
  static Selector before(Selector self, Selector end, bool inclusive);
  static Selector after(Selector self, Selector start, bool inclusive);
  static Selector within(Selector self, Selector ancestor);
  // The literal text, escaped and compiled: "text selector is empty" for no text.
  static StrResult<Selector> text(std::string_view text);
  // "regex selector is empty", "regex matches empty text".
  static StrResult<Selector> regex(Regex re);

  Selector(const Selector&) = default;
  Selector(Selector&&) noexcept = default;
  Selector& operator=(const Selector&) = default;
  Selector& operator=(Selector&& other) noexcept;
  ~Selector();

  Kind kind() const;
  const Node& node() const { return *node_; }

  // Decides element, location, label and capability selectors and their `or`/`and`;
  // styles are read only for field filters. Text, order and ancestry: false.
  bool matches(const Content& content, const StyleChain* styles = nullptr) const;

  // For the dynamic variant.
  void debug(std::string& out) const;
  std::string repr() const;
  friend bool operator==(const Selector& a, const Selector& b);
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();

 private:
  explicit Selector(std::shared_ptr<Node> node) : node_(std::move(node)) {}
  void release() noexcept;
  std::shared_ptr<Node> node_;
};

struct Selector::Node {
  Kind kind = Kind::Elem;
  const ContentVtable* elem = nullptr;     // Elem
  std::optional<SelectorFilters> filters;  // Elem
  Location location{};                     // Location
  Label label{};                           // Label
  std::optional<Regex> regex;              // Regex
  TypeId capability = nullptr;             // Can
  std::vector<Selector> members;           // Or, And
  std::optional<Selector> inner;           // Before, After, Within: the nested selector
  std::optional<Selector> other;           // Before: end; After: start; Within: ancestor
  bool inclusive = true;                   // Before, After
  // The stable hash of the selector rooted here, kept once computed: a node never
  // changes after it is made, and the introspector hashes the same selector for every
  // question that names it.
  mutable std::atomic<bool> hash_known{false};
  mutable std::atomic<std::uint64_t> hash_lo{0};
  mutable std::atomic<std::uint64_t> hash_hi{0};
};

// A value as a selector: selectors, strings and symbols (text), functions and types
// (element functions only), labels, regular expressions, locations.
template <>
struct Cast<Selector> {
  static Value into(const Selector& s) { return into_dyn(s); }
  static bool castable(const Value& v);
  static HintedStrResult<Selector> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library

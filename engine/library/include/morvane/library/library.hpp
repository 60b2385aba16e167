#pragma once
// The standard library a document sees: the global and math modules, the binding `std`
// answers with, and what the library's own code calls into. One library is assembled per
// compilation from the definitions of every engine module, always in the same order, and
// stays read-only afterwards, so parallel layout tasks may share it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/native_rule.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/utils/bitset.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

// Optional parts of the library, off unless the builder is given them; the numbers are
// kept so a bound definition can say which part it belongs to.
enum class Feature : std::size_t {
  Html = 0,      // the html module
  Asset = 1,     // the asset element
  PdfTables = 2  // pdf.table-summary, pdf.header-cell, pdf.data-cell
};

class Features {
 public:
  void insert(Feature f) { bits_.insert(static_cast<std::size_t>(f)); }
  bool contains(Feature f) const { return bits_.contains(static_cast<std::size_t>(f)); }

 private:
  utils::SmallBitSet bits_;
};

// The documentation categories the bindings carry.
namespace category {
inline constexpr Category kFoundations{0};
inline constexpr Category kIntrospection{1};
inline constexpr Category kLayout{2};
inline constexpr Category kDataLoading{3};
inline constexpr Category kMath{4};
inline constexpr Category kModel{5};
inline constexpr Category kSymbols{6};
inline constexpr Category kText{7};
inline constexpr Category kVisualize{8};
}  // namespace category
// "foundations" to "visualize".
std::string_view category_name(Category c);

class Library {
 public:
  Module global;
  Module math;
  Binding std_binding;
  // The built-in show rules, from the routines' `rules` slot (none without one).
  NativeRuleMap rules;
  // The evaluator's entries, as they were installed when the library was built.
  Routines routines;
  Styles styles;  // the base styles: empty
  Features features;

  // What name resolution starts from.
  ScopesBase scopes_base() const;
  // Fixed once built; stands for the library in memoised results.
  utils::Hash128 hash128() const { return hash_; }
  void hash(utils::StableHasher& h) const { h.write_u128(hash_); }

 private:
  friend class LibraryBuilder;
  utils::Hash128 hash_{};
};

class LibraryBuilder {
 public:
  // The installed routines, no features and no inputs.
  LibraryBuilder();
  // These routines, no features and no inputs.
  explicit LibraryBuilder(const Routines& routines);

  // The previous inputs are dropped.
  LibraryBuilder with_inputs(Dict inputs) &&;
  LibraryBuilder with_features(Features features) &&;
  Library build() &&;

 private:
  Routines routines_;
  Features features_;
  std::optional<Dict> inputs_;
};

// One definition of the assembled scopes, as the one ordered list names it, whether or
// not its module exists yet; for checking the list against what is bound.
struct PlannedBinding {
  std::string_view name;
  std::optional<Category> category;
  bool present;  // false: its module is not part of the engine yet
  // A table bound name by name in its place (the symbols of the math scope); `name`
  // says which.
  bool table = false;
};
// Every definition of the global scope, and of the math scope, in binding order. The
// entries of the symbol vocabulary's modules are not listed one by one.
std::vector<PlannedBinding> planned_global_bindings();
std::vector<PlannedBinding> planned_math_bindings();

// How a bound value is listed: "type", "function", "element", "module", "symbol", or the
// value's type name.
std::string binding_kind(const Value& v);

}  // namespace morvane::library

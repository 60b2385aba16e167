#pragma once
// The evaluator's stack of scopes: names resolve from the innermost block outwards, then
// in the standard library; the unknown-variable and read-only messages with their hints.

#include <string_view>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// What name resolution needs of the standard library: its global scope, its math scope
// and its binding of `std`.
struct ScopesBase {
  const Scope* global = nullptr;
  const Scope* math = nullptr;
  const Binding* std_binding = nullptr;
};

class Scopes {
 public:
  explicit Scopes(const ScopesBase* base = nullptr) : base_(base) {}

  Scope& top() {
    if (empty_above_ != 0) materialize();
    return top_;
  }
  const Scope& top() const { return empty_above_ != 0 ? empty_scope() : top_; }
  const ScopesBase* base() const { return base_; }

  // Scopes of a closure's call: `captured` (which must outlive them) is read in place
  // below the call's own scope instead of being copied into it. A write to one of its
  // names binds a copy in the call's own scope first, so the captured scope never changes.
  static Scopes over_captured(const Scope& captured) {
    Scopes s;
    s.captured_ = &captured;
    return s;
  }

  // A fresh innermost scope for a block; `exit` drops it and brings the outer one back.
  // Most blocks a loop runs bind nothing: their scopes are only counted until something
  // is bound in them, so entering and leaving one costs a counter.
  void enter() { ++empty_above_; }
  void exit() {
    if (empty_above_ != 0) {
      --empty_above_;
      return;
    }
    exit_bound();
  }

  HintedStrResult<const Binding*> get(std::string_view name) const;
  // What `get` finds, or null without the message of a miss: for callers that only ask
  // whether a name is bound, as capture analysis does for every identifier.
  const Binding* find(std::string_view name) const;
  HintedStrResult<const Binding*> get_in_math(std::string_view name) const;
  // Local variables only: standard definitions and `std` are constants.
  HintedStrResult<Binding*> get_mut(std::string_view name);
  // Whether a standard definition of this name is hidden by a local one.
  bool check_std_shadowed(std::string_view name) const;

 private:
  const Binding* local(std::string_view name) const;
  void materialize();
  void exit_bound();
  static const Scope& empty_scope();

  Scope top_;
  std::size_t empty_above_ = 0;      // entered scopes above `top_` that hold nothing yet
  std::vector<Scope> enclosing_;     // outermost first
  const Scope* captured_ = nullptr;  // below the outermost local scope
  const ScopesBase* base_ = nullptr;
};

HintedString unknown_variable(std::string_view name);
HintedString unknown_variable_math(std::string_view name, bool in_global);
HintedString cannot_mutate_constant(std::string_view name);

}  // namespace morvane::library

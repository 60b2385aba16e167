#pragma once
// Function values: the static record of a native function, the shared records of
// closures and plugin functions, and what every function answers (name, scope,
// representation, equality). Calling one is in call.hpp.

#include <atomic>
#include <initializer_list>
#include <optional>
#include <mutex>
#include <span>
#include <string_view>

#include "morvane/library/foundations/value.hpp"
#include "morvane/memo/tracked.hpp"
#include "morvane/syntax/node.hpp"

namespace morvane::library {

class Context;

struct ParamInfo {
  const char* name;
  const char* docs;
  CastInfo (*input)();
  std::optional<Value> (*default_value)();  // null: no default
  bool positional;
  bool named;
  bool variadic;
  bool required;
};

struct NativeFuncData {
  const char* name;
  const char* title;
  const char* docs;
  std::span<const char* const> keywords;
  std::span<const ParamInfo> params;
  CastInfo (*returns)();
  // Takes the parameters out of the arguments, fails on any left over, then calls.
  SourceResult<Value> (*call)(Engine&, Args&);
  // Builds the function's own scope (null: empty), once, on first request.
  Scope (*scope_entry)() = nullptr;
  // For functions that read the context (`target()`): called instead of `call`, with the
  // context of the calling code.
  SourceResult<Value> (*contextual)(Engine&, const memo::Tracked<Context>&, Args&) = nullptr;
  mutable std::once_flag scope_once{};
  mutable std::optional<Scope> scope_value{};

  const Scope& scope() const {
    std::call_once(scope_once, [this] { scope_value = scope_entry ? scope_entry() : Scope{}; });
    return *scope_value;
  }
};

// A function written in a script. The evaluator builds it and gives it meaning; here it
// is only stored, named, compared and hashed.
struct ClosureRepr {
  syntax::SyntaxNode node;      // the defining expression
  std::vector<Value> defaults;  // of the parameters that have one, in parameter order
  Scope captured;
  std::size_t num_pos_params = 0;
  std::optional<SharedString> name;  // a named closure expression's own name
  utils::HashLock hash;              // zero until first needed
};
// The closure's stable hash, computed once and then kept.
utils::Hash128 closure_hash(const ClosureRepr& c);

// A function a plugin exports: the plugin's identity (its module bytes' hash and its
// state value) and the export's name; the plugin runtime implements the call.
struct PluginFuncRepr {
  utils::Hash128 module_hash;
  utils::Hash128 state;
  SharedString name;

  virtual ~PluginFuncRepr() = default;
  // `args` are read during the call only; `cancel` is read while the plugin runs (null:
  // never cancelled).
  virtual StrResult<Bytes> call(std::span<const Bytes> args,
                                const std::atomic<bool>* cancel) const = 0;
  StrResult<Bytes> call(std::initializer_list<Bytes> args, const std::atomic<bool>* cancel) const {
    return call(std::span<const Bytes>(args.begin(), args.size()), cancel);
  }
};

// Wraps a new closure; the function has the detached span until the evaluator gives it one.
Func func_from_closure(ClosureRepr closure);
// The innermost function of a chain of `with` applications.
const Func& func_innermost(const Func& f);
// A native or element function's name, a named closure's, a plugin export's; none else.
std::optional<std::string_view> func_name(const Func& f);
// A native or element function's own scope; none for closures and plugin functions.
const Scope* func_scope(const Func& f);
std::string func_repr(const Func& f);
// Spans take no part; a `with` chain is walked without recursion.
bool func_equal(const Func& a, const Func& b);

// A type gives its constructor, a symbol the function it stands for.
HintedStrResult<Func> func_from_value(const Value& v);

// The library's native functions, in the order of their descriptions.
std::span<const NativeFuncData* const> registered_functions();

// The function type's methods `with` and `where`, in this order.
Scope function_scope();

}  // namespace morvane::library

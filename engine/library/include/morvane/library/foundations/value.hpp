#pragma once
// The dynamic value of the scripting language: a tagged union of 30 variants in a fixed
// order (hashing and every per-variant table follow it). Each payload is declared with
// the storage it keeps: plain numbers inline, collections and larger objects shared and
// reference-counted, collections and content copy-on-write. Copying a value copies no
// storage; the operations on values belong to their own modules.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles_list.hpp"
#include "morvane/symbols/vocabulary.hpp"
#include "morvane/utils/cow_vec.hpp"
#include "morvane/utils/ordered_map.hpp"
#include "morvane/utils/pico.hpp"
#include "morvane/utils/slim_string.hpp"

namespace morvane::library {

struct NoneValue {
  friend bool operator==(NoneValue, NoneValue) = default;
};
struct AutoValue {
  friend bool operator==(AutoValue, AutoValue) = default;
};
struct Length {
  double abs = 0;  // raw units of 1/127 pt, so the unit factors are exact integers
  double em = 0;
  friend bool operator==(Length, Length) = default;
};
struct Angle {
  double rad = 0;
  friend bool operator==(Angle, Angle) = default;
};
struct Ratio {
  double v = 0;  // 1.0 is 100 %
  friend bool operator==(Ratio, Ratio) = default;
};
struct Rel {
  Ratio rel;
  Length abs;
  friend bool operator==(Rel, Rel) = default;
};
struct Fr {
  double v = 0;
  friend bool operator==(Fr, Fr) = default;
};
struct SpotColorant;
struct Color {
  std::uint8_t space = 0;  // which process space, or spot
  float components[4] = {0, 0, 0, 1};
  // A spot colour's tint, 1.0 is 100 %: as precise as the components, and with them the
  // colour fits in 40 bytes, which keeps every value at 48.
  float tint = 0;
  std::shared_ptr<const SpotColorant> spot;  // a spot colour's shared colorant
};
struct GradientRepr;
struct Gradient {
  std::shared_ptr<const GradientRepr> p;
};
struct TilingRepr;
struct Tiling {
  std::shared_ptr<const TilingRepr> p;
};
struct ModifiedSymbol;
struct Symbol {
  // One of: a static text, a static list of variants, a shared modified symbol.
  const char* single = nullptr;
  std::span<const ::morvane::symbols::Variant> list;
  std::shared_ptr<const ModifiedSymbol> modified;
};
// One variant of a symbol: its modifiers joined by ".", its text, and the notice given
// when it is chosen (null: none).
struct SymbolVariant {
  std::string modifiers;
  std::string value;
  const char* deprecation = nullptr;
};
// A symbol with modifiers applied: its variants (the static list, or its own), the active
// modifiers joined by ".", and whether a deprecation was reported already.
struct ModifiedSymbol {
  std::span<const ::morvane::symbols::Variant> list;
  utils::CowVec<SymbolVariant> owned;  // used when not empty; shared between copies
  std::string modifiers;
  bool deprecation_reported = false;
};

// The symbol's current text: the text of its chosen variant.
std::string_view symbol_get(const Symbol& s);
struct Version {
  utils::CowVec<std::uint32_t> components;
};
struct Str {
  utils::SharedString text;
  friend bool operator==(const Str&, const Str&) = default;
};
struct BytesRepr;
struct Bytes {
  std::shared_ptr<const BytesRepr> p;  // immutable; the hash is kept beside the bytes; null: empty
  static Bytes from(std::string data);
  // Bytes that last as long as the program (those built into its image), read in place
  // rather than copied.
  static Bytes of_static(std::string_view data);
  std::string_view view() const;
  std::size_t size() const { return view().size(); }
  // The stable hash of the content (a length prefix, then the bytes), computed once.
  utils::Hash128 content_hash() const;
};
struct LabelValue {
  utils::PicoStr name;
};
struct Datetime {
  std::optional<std::int32_t> year;
  std::optional<std::uint8_t> month, day, hour, minute, second;
  std::uint32_t nanosecond = 0;  // below 10^9; only a time of day has one
};
struct Decimal {
  std::uint32_t lo = 0, mid = 0, hi = 0;  // the 96-bit coefficient
  std::uint8_t scale = 0;                 // 0 to 28
  bool negative = false;
};
struct Duration {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
};
class Value;
struct Array {
  utils::CowVec<Value> items;
};
struct DictRepr;
struct Dict {
  std::shared_ptr<DictRepr> p;  // copy-on-write by its count; null: empty
  std::size_t size() const;
  const Value* get(std::string_view key) const;
  // The map, made unique first.
  DictRepr& make_mut();
};
struct NativeFuncData;
struct ClosureRepr;
struct PluginFuncRepr;
struct WithRepr;
struct Func {
  Func() = default;
  Func(const Func&) = default;
  Func(Func&&) noexcept = default;
  Func& operator=(const Func&) = default;
  Func& operator=(Func&&) noexcept = default;
  // A chain of `with` applications is as long as a script's loop made it: it is
  // released link by link, not by recursion.
  ~Func() {
    if (kind() == Kind::With && shared_.use_count() == 1) drop_with_chain();
  }
  void drop_with_chain() noexcept;

  // A function is one of five kinds (or none yet): a native or element function refers
  // to its static record, the other three are shared. One word tells the kind and holds
  // the static record, so that every value stays small.
  enum class Kind : std::uint8_t { None, Native, Element, Closure, Plugin, With };
  Kind kind() const { return static_cast<Kind>(word_ & kKindMask); }

  const NativeFuncData* native() const { return record_as<NativeFuncData>(Kind::Native); }
  const ContentVtable* element() const { return record_as<ContentVtable>(Kind::Element); }
  const ClosureRepr* closure() const { return shared_as<ClosureRepr>(Kind::Closure); }
  const PluginFuncRepr* plugin() const { return shared_as<PluginFuncRepr>(Kind::Plugin); }
  const WithRepr* with() const { return shared_as<WithRepr>(Kind::With); }
  // The shared record of a closure, plugin or `with` function; null for the others.
  const std::shared_ptr<const void>& shared() const { return shared_; }

  // Each makes the function that kind (a null record: none).
  void set_native(const NativeFuncData* r) { set_record(r, Kind::Native); }
  void set_element(const ContentVtable* r) { set_record(r, Kind::Element); }
  void set_closure(std::shared_ptr<const ClosureRepr> r) {
    set_shared(std::move(r), Kind::Closure);
  }
  void set_plugin(std::shared_ptr<const PluginFuncRepr> r) {
    set_shared(std::move(r), Kind::Plugin);
  }
  void set_with(std::shared_ptr<const WithRepr> r) { set_shared(std::move(r), Kind::With); }
  // The `with` record moved out; the function is none afterwards.
  std::shared_ptr<const WithRepr> take_with() {
    if (kind() != Kind::With) return nullptr;
    auto* p = static_cast<const WithRepr*>(shared_.get());
    word_ = 0;
    return std::shared_ptr<const WithRepr>(std::move(shared_), p);
  }

  Span span;

 private:
  static constexpr std::uintptr_t kKindMask = 7;
  template <class T>
  const T* record_as(Kind k) const {
    return kind() == k ? reinterpret_cast<const T*>(word_ & ~kKindMask) : nullptr;
  }
  template <class T>
  const T* shared_as(Kind k) const {
    return kind() == k ? static_cast<const T*>(shared_.get()) : nullptr;
  }
  void set_record(const void* r, Kind k) {
    shared_.reset();
    word_ = r == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(r) | static_cast<std::uintptr_t>(k);
  }
  template <class T>
  void set_shared(std::shared_ptr<const T> r, Kind k) {
    word_ = r ? static_cast<std::uintptr_t>(k) : 0;
    shared_ = std::move(r);
  }

  std::uintptr_t word_ = 0;  // the static record's address, the kind in the low bits
  std::shared_ptr<const void> shared_;
};
struct Arg;
// The arguments of a call: the call's span and the arguments not yet taken, positional
// and named interleaved in written order. Names may repeat; readers take the last one.
class Args {
 public:
  Args() = default;
  Args(Span span, std::vector<Arg> items);
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }
  const utils::CowVec<Arg>& items() const { return items_; }
  utils::CowVec<Arg>& items_mut() { return items_; }

  // A positional argument at `index` (at most the item count) that carries the list's
  // span as its own: the receiver of a method call.
  void insert(std::size_t index, Span span, Value value);
  // Takes the first `n` positional arguments out ("not enough arguments" when fewer are
  // there; those taken stay removed). Named arguments stay in place.
  SourceResult<std::vector<Arg>> consume(std::size_t n);
  // The error for the required positional parameter `what` that is absent: it points at
  // a named argument of that name when one was given.
  SourceDiagnostic missing_argument(std::string_view what) const;
  // The positional values in order; the named ones, the last of a repeated name at the
  // place of its first.
  Array to_pos() const;
  Dict to_named() const;

 private:
  Span span_;
  utils::CowVec<Arg> items_;
};
struct TypeRecord;
struct Type {
  const TypeRecord* record = nullptr;
  friend bool operator==(Type, Type) = default;
};
struct ModuleRepr;
struct Module {
  std::optional<utils::SharedString> name;
  std::shared_ptr<const ModuleRepr> inner;
};
struct BoundsTable;
// A value of a further type, behind that type's operation table (see bounds.hpp).
struct Dyn {
  std::shared_ptr<const void> object;
  const BoundsTable* ops = nullptr;
};

class Value {
 public:
  enum class Kind : std::uint8_t {
    None,
    Auto,
    Bool,
    Int,
    Float,
    Length,
    Angle,
    Ratio,
    Relative,
    Fraction,
    Color,
    Gradient,
    Tiling,
    Symbol,
    Version,
    Str,
    Bytes,
    Label,
    Datetime,
    Decimal,
    Duration,
    Content,
    Styles,
    Array,
    Dict,
    Func,
    Args,
    Type,
    Module,
    Dyn,
  };
  using Repr =
      std::variant<NoneValue, AutoValue, bool, std::int64_t, double, Length, Angle, Ratio, Rel, Fr,
                   Color, Gradient, Tiling, Symbol, Version, Str, Bytes, LabelValue, Datetime,
                   Decimal, Duration, Content, Styles, Array, Dict, Func, Args, Type, Module, Dyn>;
  static_assert(std::variant_size_v<Repr> == 30);

  Value() = default;
  template <class T>
  requires std::is_constructible_v<Repr, T&&> Value(T&& v)
      : repr_(std::forward<T>(v)) {}  // NOLINT: every payload is a value
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Nested collections are released with an explicit list, not by recursion: a script
  // can build arrays a hundred thousand levels deep in a loop.
  ~Value() {
    // Only the four kinds that hold other values need a look; the test is inline, as
    // every integer and string a loop makes passes through here.
    if (may_own_nested() && owns_nested()) drop_nested();
  }

  // Equality of values is `ops::equal` (ops.hpp); there is no other.
  friend bool operator==(const Value& a, const Value& b);

  Kind kind() const { return static_cast<Kind>(repr_.index()); }
  const Repr& repr() const { return repr_; }
  Repr& repr_mut() { return repr_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&repr_);
  }

 private:
  bool may_own_nested() const noexcept {
    const Kind k = kind();
    return k == Kind::Array || k == Kind::Dict || k == Kind::Args || k == Kind::Func;
  }
  bool owns_nested() const noexcept;
  void drop_nested() noexcept;
  Repr repr_;
};
// Documents and loaded data hold values by the million: keep them small. The largest
// payloads are a colour, a symbol and a module.
static_assert(sizeof(Func) <= 32 && sizeof(Symbol) <= 40 && sizeof(Color) <= 40);
static_assert(sizeof(Value) <= 48);

struct Arg {
  Span span;
  std::optional<utils::SharedString> name;
  Value value;
  Span value_span;
  friend bool operator==(const Arg&, const Arg&) = default;
};

// The bytes and their content hash, kept together and never changed once shared.
struct BytesRepr {
  std::string data;
  std::string_view borrowed;  // in place of `data`, for bytes that outlive every value
  utils::HashLock hash;
  std::string_view view() const { return borrowed.empty() ? std::string_view(data) : borrowed; }
};

// A dictionary's entries in insertion order; shared by its values until one changes it.
// Most dictionaries a script writes are arguments of a call, of one or two keys, made and
// dropped within it: those keep their entries in the record itself. Loaded data holds
// dictionaries by the million, with the same few keys in each: a key takes one word.
struct DictRepr {
  using Entries = utils::OrderedMap<utils::SlimString, Value, utils::StringHash, 2>;
  Entries entries;
};

inline std::size_t Dict::size() const { return p ? p->entries.size() : 0; }
inline const Value* Dict::get(std::string_view key) const {
  return p ? p->entries.get(key) : nullptr;
}
inline DictRepr& Dict::make_mut() {
  if (!p) {
    p = std::make_shared<DictRepr>();
  } else if (p.use_count() > 1) {
    p = std::make_shared<DictRepr>(*p);
  }
  return *p;
}

inline Args::Args(Span span, std::vector<Arg> items) : span_(span), items_(std::move(items)) {}

// A documentation category of the standard library; its values belong to the code that
// assembles the library.
struct Category {
  std::uint8_t id = 0;
  friend bool operator==(Category, Category) = default;
};

// Who took a copy of an outer variable: a closure or a context expression.
enum class Capturer : std::uint8_t { FromFunction, FromContext };

// One definition of a scope: the bound value, where it was defined, whether it is a
// read-only copy taken by a closure or context expression, its documentation category,
// and, for a definition on its way out, the notice to give whenever it is used.
struct Binding {
  Value value;
  std::optional<Capturer> captured;  // none: a normal binding
  Span span = Span::detached();
  std::optional<Category> category;
  std::optional<Deprecation> deprecation;

  Binding() = default;
  Binding(Value v, Span at) : value(std::move(v)), span(at) {}
  // The value for assignment; a captured copy refuses with the message the evaluator
  // reports at the assigned identifier.
  StrResult<Value*> write();
  // A read-only copy for a closure's or context expression's captured scope.
  Binding capture(Capturer by) const;
};

// The definitions an element, type, function or module offers, or one block's local
// variables: in definition order, with a hash index by name. Binding a name again
// replaces its binding where it stands.
class Scope {
 public:
  Scope() = default;
  // The member scopes of built-in types start this way.
  static Scope deduplicating() {
    Scope s;
    s.deduplicate_ = true;
    return s;
  }

  Binding& bind(std::string name, Binding binding);
  // The same for a plain binding of `value` defined at `span`, built where it is stored
  // (a call binds its parameters this way on every call).
  Binding& bind_value(std::string_view name, Value&& value, Span span);
  // Room for `n` bindings in all (a call's parameters), so that binding them moves none.
  void reserve(std::size_t n) { bindings_.reserve(n); }
  // A built-in definition: detached span, the scope's category, and the deprecation given.
  Binding& define(std::string name, Value value,
                  std::optional<Deprecation> deprecation = std::nullopt);
  Binding& define_func_with_data(const NativeFuncData& data);
  const Binding* get(std::string_view name) const { return bindings_.get(name); }
  Binding* get_mut(std::string_view name) { return bindings_.get_mut(name); }
  std::size_t size() const { return bindings_.size(); }
  auto begin() const { return bindings_.begin(); }
  auto end() const { return bindings_.end(); }

  bool deduplicate() const { return deduplicate_; }
  std::optional<Category> category() const { return category_; }
  // Stamped onto every later `define`.
  void set_category(std::optional<Category> c) { category_ = c; }

 private:
  utils::OrderedMap<std::string, Binding, utils::StringHash> bindings_;
  bool deduplicate_ = false;
  std::optional<Category> category_;
};

// What an element keeps for the whole process: its scope, built on first request.
struct ElementStore {
  std::once_flag once;
  std::optional<Scope> scope;
};

// A function with arguments applied in front of the call's own.
struct WithRepr {
  Func func;
  Args args;
};

struct ModuleRepr {
  Scope scope;
  Content content;
  std::optional<syntax::FileId> file;
};

// The value as content that can stand in a document: text for numbers and strings, the
// content itself, raw script code of its representation for the rest.
Content display(const Value& v);
// Content and functions remember the first place they were made at.
Value spanned(Value v, Span span);
// A module's, type's or function's own definitions; none for every other value.
const Scope* value_scope(const Value& v);
// For diagnostics and developer output; never shown in documents.
std::string debug(const Value& v);

}  // namespace morvane::library

// Style entries hold values, so they follow them.
#include "morvane/library/foundations/style_entry.hpp"  // IWYU pragma: export

#pragma once
// One entry of a style list: a property (a value for one field of one element), a show
// rule (a recipe), or a revocation that keeps a text show rule off its own output.
// Included from value.hpp once `Value` is complete; include styles.hpp to use it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "morvane/utils/hash.hpp"

namespace morvane::library {

template <class T>
struct Cast;
class Value;
std::string debug(const Value& v);

// A type-erased property value. The type identity lets a lookup check that it reads
// what was written; `into_value` is for the readers that want a script value.
class Blockable {
 public:
  virtual ~Blockable() = default;
  virtual void debug(std::string& out) const = 0;
  virtual TypeId type() const = 0;
  // The type identity, then the value.
  virtual void dyn_hash(utils::StableHasher& h) const = 0;
  virtual Value into_value() const = 0;
};

// How a property value prints and becomes a script value; types that are no script
// value specialise it.
template <class T>
struct BlockTraits {
  static void debug(std::string& out, const T& v) { out += library::debug(Cast<T>::into(v)); }
  static Value into_value(const T& v) { return Cast<T>::into(v); }
  // A script value set by a rule, read as T.
  static std::optional<T> from_value(const Value& v) {
    auto t = Cast<T>::from(v);
    if (!t) return std::nullopt;
    return std::move(*t);
  }
};

template <class T>
class BlockOf final : public Blockable {
 public:
  explicit BlockOf(T v) : value_(std::move(v)) {}
  const T& get() const { return value_; }
  void debug(std::string& out) const override { BlockTraits<T>::debug(out, value_); }
  TypeId type() const override { return type_id<T>(); }
  void dyn_hash(utils::StableHasher& h) const override {
    using utils::hash_value;
    h.write_usize(reinterpret_cast<std::uintptr_t>(type_id<T>()));
    hash_value(h, value_);
  }
  Value into_value() const override { return BlockTraits<T>::into_value(value_); }

 private:
  T value_;
};

// A property value. Nothing changes a value once made, so copies share it: style lists
// are copied whole when chains are flattened and grouped runs are restyled.
class Block {
 public:
  template <class T>
  static Block of(T v) {
    return Block(std::make_shared<const BlockOf<T>>(std::move(v)));
  }
  Block(const Block&) = default;
  Block(Block&&) noexcept = default;
  Block& operator=(const Block&) = default;
  Block& operator=(Block&&) noexcept = default;

  TypeId type() const { return p_->type(); }
  void dyn_hash(utils::StableHasher& h) const { p_->dyn_hash(h); }
  std::string debug() const {
    std::string out;
    p_->debug(out);
    return out;
  }
  Value into_value() const;
  // The held value when it is a T.
  template <class T>
  const T* downcast() const {
    if (p_->type() != type_id<T>()) return nullptr;
    return &static_cast<const BlockOf<T>&>(*p_).get();
  }

 private:
  explicit Block(std::shared_ptr<const Blockable> p) : p_(std::move(p)) {}
  std::shared_ptr<const Blockable> p_;
};

// A nesting depth; values set along a chain add up.
struct Depth {
  std::size_t v = 0;
  friend bool operator==(Depth, Depth) = default;
};
inline Depth fold(Depth inner, Depth outer) { return Depth{inner.v + outer.v}; }
inline void hash_value(utils::StableHasher& h, Depth d) { h.write_usize(d.v); }
template <>
struct BlockTraits<Depth> {
  static void debug(std::string& out, Depth d) { out += "Depth(" + std::to_string(d.v) + ")"; }
  static Value into_value(Depth d);
  static std::optional<Depth> from_value(const Value&) { return std::nullopt; }
};

struct Property {
  Element elem;
  std::uint8_t field = 0;  // kLabelFieldId: the label
  Block value;
  Span span = Span::detached();
  bool liftable = false;
  bool outside = false;
};

// What a show rule does with the content it matched.
struct Transformation {
  enum class Kind : std::uint8_t { Content, Func, Style };
  std::variant<Content, Func, Styles> v;
  Kind kind() const { return static_cast<Kind>(v.index()); }
};

struct Recipe {
  Span span = Span::detached();
  // A selector value (the selector module's); none matches everything.
  std::optional<Value> selector;
  Transformation transform;
  bool outside = false;
};

// A recipe's position among a chain's recipes, from the outermost, starting at 1.
struct RecipeIndex {
  std::size_t v = 0;
  friend bool operator==(RecipeIndex, RecipeIndex) = default;
};

struct Style {
  enum class Kind : std::uint8_t { Property, Recipe, Revocation };

  // A property holding a script value, as set rules make them.
  Style(Element elem, std::uint8_t field, Value value, Span span, const utils::HashLock& = {});
  Style(Property p) : entry(std::move(p)) {}  // NOLINT: every kind is a style
  Style(Recipe r) : entry(std::move(r)) {}    // NOLINT
  Style(RecipeIndex i) : entry(i) {}          // NOLINT

  Kind kind() const { return static_cast<Kind>(entry.index()); }
  const Property* property() const { return std::get_if<Property>(&entry); }
  Property* property() { return std::get_if<Property>(&entry); }
  const Recipe* recipe() const { return std::get_if<Recipe>(&entry); }
  Recipe* recipe() { return std::get_if<Recipe>(&entry); }
  const RecipeIndex* revocation() const { return std::get_if<RecipeIndex>(&entry); }

  // The stable hash, computed on first need and kept.
  utils::Hash128 hash128() const;
  std::string debug() const;

  std::variant<Property, Recipe, RecipeIndex> entry;
  utils::HashLock hash;  // zero: not computed yet
};

}  // namespace morvane::library

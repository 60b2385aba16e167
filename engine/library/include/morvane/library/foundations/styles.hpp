#pragma once
// Style lists and the chain through which element fields not given on the element are
// looked up. A chain is a borrowed view: the entries of one list (the head link) and
// the next outer chain (the tail); it lives only as long as the lists it points into.
// Every walk is a loop, so chains of any depth are safe.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// Reading a stored value as a type other than the one written: a defect in an element's
// tables. Stops the compilation with an internal error.
[[noreturn]] void block_wrong_type(Element elem, std::uint8_t field, const Block& stored);
// The name a style entry gives a field: "label", the table's name, or "internal".
std::string_view style_field_name(Element elem, std::uint8_t field);

class StyleChain {
 public:
  // The root: no entries, no tail.
  StyleChain() = default;
  // A one-link chain over `list`.
  explicit StyleChain(const Styles& list) : begin_(list.list.begin()), len_(list.size()) {}
  StyleChain(const StyleChain&) = default;
  StyleChain& operator=(const StyleChain&) = default;
  // Readers that stand in for a chain in tests override the two value readers.
  virtual ~StyleChain() = default;

  // A new head link over `list` whose tail is this chain; an empty list gives this
  // chain itself. This chain must outlive the result.
  StyleChain chain(const Styles& list) const;
  const StyleChain* tail() const { return tail_; }
  // The head link over another tail.
  StyleChain with_tail(const StyleChain* tail) const { return StyleChain(begin_, len_, tail); }
  std::size_t head_size() const { return len_; }
  std::span<const Style> head() const { return {begin_, len_}; }
  // Links from the head to the root, the head counting as one.
  std::size_t depth() const;
  // Same head entries and the same tail object.
  bool same(const StyleChain& other) const {
    return begin_ == other.begin_ && len_ == other.len_ && tail_ == other.tail_;
  }

  // Visits the entries innermost first until `f` returns true.
  template <class F>
  bool walk(F&& f) const {
    for (const StyleChain* link = this; link != nullptr; link = link->tail_) {
      for (std::size_t i = link->len_; i > 0; --i) {
        if (f(link->begin_[i - 1])) return true;
      }
    }
    return false;
  }

  // The innermost property of (elem, field), or none.
  const Block* find(Element elem, std::uint8_t field) const;

  // The innermost value, folded with the outer ones when T folds; `fallback` (the
  // field's default) when none is set.
  template <class T>
  T get_cloned(Element elem, std::uint8_t field, const T& fallback) const;
  // The same lookup for types that always fold.
  template <class T>
  T get_folded(Element elem, std::uint8_t field, const T& fallback) const;
  // The innermost value without a copy, or `fallback`; for values stored as T.
  template <class T>
  const T& get_ref(Element elem, std::uint8_t field, const T& fallback) const;

  // Every entry, outermost link first, each link in its own order.
  Styles to_map() const;
  // The entries of the innermost links, leaving out the outermost `n`.
  Styles suffix(std::size_t n) const;
  // The longest chain every given chain shares at its root, passing over tags.
  static std::optional<StyleChain> trunk_from_pairs(
      const std::vector<std::pair<const Content*, const StyleChain*>>& pairs);

  void hash(utils::StableHasher& h) const;
  utils::Hash128 hash128() const;

  // The readers of the generated field tables: the innermost value as a script value,
  // and every value innermost first (for fields that fold).
  virtual std::optional<Value> get(Element elem, std::uint8_t field) const;
  virtual std::vector<Value> get_all(Element elem, std::uint8_t field) const;

 private:
  StyleChain(const Style* begin, std::size_t len, const StyleChain* tail)
      : begin_(begin), len_(len), tail_(tail) {}
  // The chain without its head link.
  StyleChain pop() const { return tail_ ? *tail_ : StyleChain(); }
  std::vector<const StyleChain*> links() const;

  const Style* begin_ = nullptr;
  std::size_t len_ = 0;
  const StyleChain* tail_ = nullptr;
};

// A chain with nothing set.
class EmptyStyleChain final : public StyleChain {};

namespace style_detail {

inline bool matches(const Style& s, Element elem, std::uint8_t field) {
  const Property* p = s.property();
  return p != nullptr && p->elem == elem && p->field == field;
}

// A stored value read as T: stored as T, or a script value set by a rule that casts.
template <class T>
T read(const Block& b, Element elem, std::uint8_t field) {
  if (const T* t = b.downcast<T>()) return *t;
  if constexpr (!std::is_same_v<T, Value>) {
    if (const Value* v = b.downcast<Value>()) {
      if (auto t = BlockTraits<T>::from_value(*v)) return std::move(*t);
    }
  }
  block_wrong_type(elem, field, b);
}

template <class T>
concept Folds = requires(const T& a, const T& b) {
  { fold(a, b) } -> std::convertible_to<T>;
};

}  // namespace style_detail

template <class T>
T StyleChain::get_folded(Element elem, std::uint8_t field, const T& fallback) const {
  std::optional<T> acc;
  walk([&](const Style& s) {
    if (!style_detail::matches(s, elem, field)) return false;
    T v = style_detail::read<T>(s.property()->value, elem, field);
    acc = acc ? T(fold(*acc, v)) : std::move(v);
    return false;
  });
  if (!acc) return fallback;
  return fold(*acc, fallback);
}

template <class T>
T StyleChain::get_cloned(Element elem, std::uint8_t field, const T& fallback) const {
  if constexpr (style_detail::Folds<T>) {
    return get_folded<T>(elem, field, fallback);
  } else {
    const Block* b = find(elem, field);
    if (b == nullptr) return fallback;
    return style_detail::read<T>(*b, elem, field);
  }
}

template <class T>
const T& StyleChain::get_ref(Element elem, std::uint8_t field, const T& fallback) const {
  const Block* b = find(elem, field);
  if (b == nullptr) return fallback;
  if (const T* t = b->downcast<T>()) return *t;
  block_wrong_type(elem, field, *b);
}

// Style lists as field values (the styled element's): equal when their entries hash
// the same.
template <>
struct Cast<Styles> : CastVariant<Styles, Value::Kind::Styles> {};
bool operator==(const Styles& a, const Styles& b);
namespace gen {
void debug_value(std::string& out, const Styles& s);
}  // namespace gen

template <class T>
void Styles::set(Element elem, std::uint8_t field, T value) {
  list.push_back(Style(Property{elem, field, Block::of<T>(std::move(value))}));
}

}  // namespace morvane::library

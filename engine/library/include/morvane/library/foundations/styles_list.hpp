#pragma once
// A style list: entries in order, later ones winning, shared copy-on-write. Included
// from value.hpp before `Value` (a style list is a value); the operations that need
// the entries complete are in styles.hpp.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "morvane/library/foundations/content.hpp"
#include "morvane/utils/cow_vec.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

struct Style;

struct Styles {
  utils::CowVec<Style> list;

  Styles() = default;
  explicit Styles(Style s);
  explicit Styles(std::vector<Style> entries);

  bool empty() const { return list.empty(); }
  std::size_t size() const { return list.size(); }

  // A property of element code: detached span, neither liftable nor outside.
  template <class T>
  void set(Element elem, std::uint8_t field, T value);
  // The outer list's entries first, then this list's own.
  void apply(Styles outer);
  void apply_one(Style outer);
  // Marked (and their hashes cleared) on a unique copy.
  Styles outside() &&;
  Styles liftable() &&;
  Styles spanned(Span span) &&;

  // What holds at the root of a run of children laid out under `initial`.
  static Styles root(const std::vector<std::pair<const Content*, const StyleChain*>>& pairs,
                     const StyleChain& initial);

  // The length, then each entry's cached hash.
  void hash(utils::StableHasher& h) const;
  utils::Hash128 hash128() const;
  std::string debug() const;
};

}  // namespace morvane::library

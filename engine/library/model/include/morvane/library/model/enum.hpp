#pragma once
// Numbered lists: the default numbering, the enclosing lists' numbers as a style, the
// children's cast and the numbers the items show.

#include <cstdint>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/model/list.hpp"
#include "morvane/library/model/numbering.hpp"

namespace morvane::library {

struct EnumElem;

// The numbers of the enclosing lists' items, outermost first; an inner value goes after
// the outer ones.
struct EnumParents {
  std::vector<std::uint64_t> numbers;
  friend bool operator==(const EnumParents&, const EnumParents&) = default;
};
EnumParents fold(const EnumParents& inner, const EnumParents& outer);
void hash_value(utils::StableHasher& h, const EnumParents& p);
template <>
struct BlockTraits<EnumParents> {
  static void debug(std::string& out, const EnumParents& p);
  static Value into_value(const EnumParents& p);
  static std::optional<EnumParents> from_value(const Value&) { return std::nullopt; }
};

// "1.", parsed once.
const Numbering& enum_default_numbering();

// What each item of `list` counts as and shows, computed in one pass over the items as
// the numbered-list layout does. Counting saturates: it never goes below 0 or past the
// largest number.
struct EnumNumbers {
  std::vector<std::uint64_t> values;
  std::vector<Content> shown;
};
SourceResult<EnumNumbers> enum_item_numbers(Engine& engine, const EnumElem& list,
                                            const StyleChain& styles, Span span);
// The running numbers alone (no numbering applied).
std::vector<std::uint64_t> enum_item_values(const EnumElem& list, const StyleChain& styles);

SourceResult<Content> enum_construct(Engine& engine, Args& args);
Scope enum_scope();

}  // namespace morvane::library

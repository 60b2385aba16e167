#pragma once
// Supplements, the word or content printed before an element's number ("Section",
// "Figure"), and the capabilities through which references, link texts and outlines
// learn an element's supplement, counter and numbering.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/model/numbering.hpp"

namespace morvane::library {

class Engine;

// Content printed unchanged, or a function called with the element it stands for.
struct Supplement {
  std::variant<Content, Func> v;

  // The content, or what the function returns for `args` (the referenced element), as
  // content; an error of the call is the function's own.
  SourceResult<Content> resolve(Engine& engine, const StyleChain& styles,
                                std::span<const Value> args) const;
  friend bool operator==(const Supplement& a, const Supplement& b);
};

template <>
struct Cast<Supplement> {
  static Value into(const Supplement& s);
  static bool castable(const Value& v);
  static HintedStrResult<Supplement> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const Supplement& s);
void debug_value(std::string& out, const Supplement& s);

// The "supplement" setting of references, headings, figures and equations: auto, an
// explicit none, or a supplement.
using SupplementSetting = Smart<std::optional<Supplement>>;

// Elements a reference can name: what is printed before their number, the counter that
// numbers them, and their numbering (none when they are not numbered).
struct Refable {
  Content (*supplement)(const Content& elem);
  Counter (*counter)(const Content& elem);
  std::optional<Numbering> (*numbering)(const Content& elem);
};

// Whether content is an empty sequence: the supplement of none, which an outline's prefix
// leaves out together with its space.
bool is_empty_sequence(const Content& c);

// Elements an outline can list: the referable answers first, then the outline's own.
struct Outlinable {
  Refable refable;
  bool (*outlined)(const Content& elem);
  // Null answers 1: top level.
  std::uint64_t (*level)(const Content& elem);
  // What the entry shows before the body, given the displayed numbers.
  Content (*prefix)(const Content& elem, Content numbers);
  Content (*body)(const Content& elem);

  std::uint64_t level_of(const Content& elem) const { return level ? level(elem) : 1; }
};

// The element's capability, or null.
const Refable* refable_of(const Content& elem);
const Outlinable* outlinable_of(const Content& elem);

}  // namespace morvane::library

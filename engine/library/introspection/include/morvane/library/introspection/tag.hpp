#pragma once
// The marks realization puts around each located element. Layout keeps them in its
// frames, and the introspector finds elements, their locations and their keys through
// them. The key lives in the end tag, so the start tag holds nothing but the element.

#include <cstdint>
#include <string>

#include "morvane/library/foundations/content.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

struct TagFlags {
  bool indexed = false;     // the element enters the introspector's index
  bool structural = false;  // the element takes part in the exported structure tree
  friend bool operator==(TagFlags, TagFlags) = default;
};

struct Tag {
  enum class Kind : std::uint8_t { Start = 0, End = 1 };
  // The kind beside the flags: every located element has two tags, each in a block of
  // its own, and a leading kind padded each of those blocks by eight bytes.
  Content element;  // Start: the located element; End: empty
  Location location{};
  utils::Hash128 key{};  // End: the key the location was handed out under
  Kind kind = Kind::Start;
  TagFlags flags;

  static Tag start(Content elem, TagFlags flags);
  static Tag end(Location loc, utils::Hash128 key, TagFlags flags);
  // The element's location; a start tag of unlocated content is an internal error.
  Location location_of() const;
  void hash(utils::StableHasher& h) const;
  void debug(std::string& out) const;
};

// The internal element holding one tag; only realization makes it.
struct TagElem {
  Tag tag;
  static const ContentVtable& table();
  static Element elem() { return Element(table()); }
  // New content holding `tag`: detached span, no label or location, already prepared.
  static Content packed(Tag tag);
};

}  // namespace morvane::library

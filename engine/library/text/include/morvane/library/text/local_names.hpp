#pragma once
// The term keys of the elements that print a word of their own, for the local-name slot
// of their tables.

#include "morvane/library/text/terms.hpp"

namespace morvane::library {
struct HeadingElem;
struct PageElem;
struct RawElem;
}  // namespace morvane::library

namespace morvane::library::text {

template <>
struct LocalName<HeadingElem> {
  static constexpr std::string_view key = "heading";
};

template <>
struct LocalName<PageElem> {
  static constexpr std::string_view key = "page";
};

template <>
struct LocalName<RawElem> {
  static constexpr std::string_view key = "raw";
};

}  // namespace morvane::library::text

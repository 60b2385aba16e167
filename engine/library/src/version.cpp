/*
 * Builds version component lists from values, then indexes, compares and prints them. The cast
 * accepts one integer or an array of integers and passes each through the 32-bit unsigned cast;
 * version_from wraps the collected list. Components that were not given count as 0 when read past
 * the end or compared, but they are not printed.
 */
#include "morvane/library/foundations/version.hpp"

namespace morvane::library {

HintedStrResult<VersionComponents> Cast<VersionComponents>::from(const Value& v) {
  VersionComponents out;
  if (v.kind() == Value::Kind::Int) {
    auto c = Cast<std::uint32_t>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    out.list.push_back(*c);
    return out;
  }
  if (const Array* a = v.get_if<Array>()) {
    out.list.reserve(a->items.size());
    for (const auto& item : a->items) {
      // The first item that fails ends the conversion with its own error; the items collected so
      // far are dropped.
      auto c = Cast<std::uint32_t>::from(item);
      if (!c) return std::unexpected(std::move(c.error()));
      out.list.push_back(*c);
    }
    return out;
  }
  return std::unexpected(info().error(v));
}

Version version_from(std::vector<std::uint32_t> components) {
  return Version{utils::CowVec<std::uint32_t>(std::move(components))};
}

StrResult<std::int64_t> version_at(const Version& v, std::int64_t index) {
  const auto len = static_cast<std::int64_t>(v.components.size());
  std::int64_t i = index;
  // With components 1.2, index -1 becomes 1 and gives 2, index 5 gives 0, and index -3 becomes -1
  // and is an error.
  if (i < 0) {
    i += len;  // len is far below 2^63, so this cannot overflow
    if (i < 0) {
      return std::unexpected(
          SharedString("component index out of bounds (index: " + std::to_string(index) +
                       ", len: " + std::to_string(len) + ")"));
    }
  }
  if (i >= len) return std::int64_t{0};
  return static_cast<std::int64_t>(v.components[static_cast<std::size_t>(i)]);
}

bool version_equal(const Version& a, const Version& b) {
  const auto &x = a.components, &y = b.components;
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    // The shorter list is padded with 0, so 1.2 equals 1.2.0 but not 1.2.1.
    const std::uint32_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return false;
  }
  return true;
}

std::string version_display(const Version& v) {
  std::string text;
  for (auto c : v.components) {
    // A printed component has at least one digit, so the text is empty only before the first one.
    // No components give an empty string.
    if (!text.empty()) text += '.';
    text += std::to_string(c);
  }
  return text;
}

}  // namespace morvane::library

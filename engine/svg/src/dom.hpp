#pragma once
// The document as the builder reads it: elements of the SVG namespace with their
// attributes after the style cascade, and text nodes, in one array by index.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvane/svg/svg.hpp"

namespace morvane::svg::detail {

inline constexpr std::uint32_t kNone = UINT32_MAX;

struct Attr {
  std::string name;
  std::string value;
};

// One bit per attribute name, so that asking an element for a property it lacks (the
// usual answer while inheritance walks up) rarely compares names.
inline std::uint64_t name_bit(std::string_view name) {
  if (name.empty()) return 1;
  const auto h = name.size() * 31u + static_cast<unsigned char>(name[0]) +
                 static_cast<unsigned char>(name[name.size() - 1]) * 7u +
                 static_cast<unsigned char>(name[name.size() / 2]) * 13u;
  return std::uint64_t{1} << (h & 63);
}

struct Element {
  std::string tag;  // empty for a text node
  std::string text;
  std::uint32_t parent = kNone;
  std::vector<std::uint32_t> children;
  std::vector<Attr> attrs;
  std::uint64_t names = 0;  // the name bits of `attrs`

  const std::string* attr(std::string_view name) const {
    if ((names & name_bit(name)) == 0) return nullptr;
    for (const auto& a : attrs)
      if (a.name == name) return &a.value;
    return nullptr;
  }
  void add(std::string name, std::string value) {
    names |= name_bit(name);
    attrs.push_back({std::move(name), std::move(value)});
  }
  void set(std::string_view name, std::string value);
  bool is_text() const { return tag.empty(); }
};

struct Document {
  std::vector<Element> nodes;  // node 0 is the root svg element
  std::unordered_map<std::string, std::uint32_t> ids;

  const Element& at(std::uint32_t i) const { return nodes[i]; }
  // The element a reference such as "#a", "url(#a)" or "url('#a')" names; kNone if none.
  std::uint32_t by_ref(std::string_view ref) const;
};

// Inflates gzip data, checks UTF-8, reads the XML and applies the style sheets.
std::expected<Document, Error> read_document(std::string_view data, const Options& options);

// CSS: applies the <style> sheets and the user sheet, then each element's `style`.
void apply_styles(Document& doc, const Options& options);

}  // namespace morvane::svg::detail

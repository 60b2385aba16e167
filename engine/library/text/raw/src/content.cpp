/*
 * Raw text is held as one string or as a list of lines, and the code here reads either form as a
 * single string and compares two texts by their characters, leaving the lines' spans out.
 */
#include "morvane/library/text/raw/content.hpp"

namespace morvane::library {

Str RawContent::get() const {
  if (const auto* s = std::get_if<Str>(&v)) return *s;
  const auto& lines = std::get<std::vector<RawLineText>>(v);
  if (lines.empty()) return Str{};
  if (lines.size() == 1) return lines.front().text;
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The break goes between lines only: "a", "", "b" gives "a\n\nb".
    if (i > 0) joined += '\n';
    joined += lines[i].text.text.view();
  }
  return Str{utils::SharedString(joined)};
}

bool operator==(const RawContent& a, const RawContent& b) {
  const auto* la = std::get_if<std::vector<RawLineText>>(&a.v);
  const auto* lb = std::get_if<std::vector<RawLineText>>(&b.v);
  if (la != nullptr && lb != nullptr) {
    if (la->size() != lb->size()) return false;
    for (std::size_t i = 0; i < la->size(); ++i)
      if ((*la)[i].text != (*lb)[i].text) return false;
    return true;
  }
  return a.get() == b.get();
}

}  // namespace morvane::library

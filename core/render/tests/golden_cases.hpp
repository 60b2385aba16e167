#pragma once
// The documents whose rendered output is held fixed: the CommonMark and GFM examples,
// generated site-dialect pages, the CommonMark spec text and the Markdown installed under
// /usr/share/doc. Each case is named, its output serialised as `quarnel render --json`
// writes it, and hashed.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quarnel::render::golden {

// FNV-1a 64 as 16 lowercase hex digits.
std::string hash(std::string_view bytes);

struct Case {
  std::string name;
  std::string input_hash;   // empty for inputs kept in the repository
  std::string output_hash;  // of the --json text, which holds the HTML too
};

// Calls `each` for every case of the group: "suites" (examples and generated pages) or
// "docs" (the installed documentation, which differs from machine to machine).
void for_each_case(std::string_view group, const std::function<void(const Case&)>& each);

}  // namespace quarnel::render::golden

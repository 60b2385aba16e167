#pragma once
// The syntax layer of the BibLaTeX reader: entries with their type, key and fields, each
// field's value its LaTeX source with abbreviations expanded and `#` pieces joined.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvane/csl/biblatex.hpp"

namespace morvane::csl::biblatex {

struct RawField {
  std::string name;  // lower case
  std::string value;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct RawEntry {
  std::string type;  // lower case
  std::string key;
  std::vector<RawField> fields;
  std::size_t start = 0;
  std::size_t end = 0;
  const RawField* get(std::string_view name) const;
  // Adds a field unless one of that name is there (the first value stands, as in biber).
  bool add(RawField f);

 private:
  std::unordered_map<std::string, std::size_t> index_;
};

std::expected<std::vector<RawEntry>, BibError> parse(std::string_view text);

}  // namespace morvane::csl::biblatex

#pragma once
// What realization hands layout and what its callers hand it: the kind of realization,
// the split locator that gives elements their locations, and the realized pairs. The routine
// that realizes lives in the realize module; the library only holds its slot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

// The metadata of one output document, from the styles of the whole document and its
// top-level set rules. Titles and descriptions are plain text; the locale (`lang` and
// `region`) is set once, by the first chain that gives either.
struct DocumentInfo {
  std::optional<std::string> title;
  std::vector<std::string> author;
  std::optional<std::string> description;
  std::vector<std::string> keywords;
  std::optional<std::string> lang;
  std::optional<std::string> region;

  // Copies each document setting the chain gives; the others stay as they were.
  void populate(const StyleChain& styles);
  // The chain's language and region, unless a locale is set already.
  void populate_locale(const StyleChain& styles);
};

struct RealizeBundle {};
struct RealizeDocument {
  DocumentInfo* info;
};
// `block` is set to true by the caller and cleared when the fragment is one paragraph.
struct RealizeFragment {
  bool* block;
};
struct RealizeParagraph {};
struct RealizeMath {};
struct RealizationKind {
  std::variant<RealizeBundle, RealizeDocument, RealizeFragment, RealizeParagraph, RealizeMath> v;
};

// One realized item: a content owned by the realization arenas and its style chain,
// whose links live in the same arenas (or are the caller's chain).
struct RealizedPair {
  const Content* content;
  StyleChain styles;
};

}  // namespace morvane::library

#pragma once
// The headings and searchable lines of one document's text, as the index keeps them.

#include <string_view>
#include <vector>

#include "quarnel/folder/index.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::folder::text {

struct Extracted {
  Headings headings;
  TextLines lines;
};

// Builds the document tree of `text` and runs the indexer over its blocks; without `lines`
// only the headings are collected.
Extracted extract(std::string_view text, util::format::Format format,
                  const structure::dialect::Dialect& dialect, bool lines);

}  // namespace quarnel::folder::text

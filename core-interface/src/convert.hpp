#pragma once
// Moving the core's own records into the interface's and back, field for field.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ffi_records.hpp"
#include "quarnel/folder/check.hpp"
#include "quarnel/render/blocks.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::ffi::convert {

// A path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);
inline std::optional<std::filesystem::path> opt_path(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::filesystem::path(*s);
}

// The format and dialect an optional document path chooses: Markdown in the default
// dialect without one.
struct DocumentKind {
  util::format::Format format = util::format::Format::Markdown;
  structure::dialect::Dialect dialect{};
};
DocumentKind kind_of(const std::optional<std::string>& document);

::quarnel::render::Block to_core(Block b);
std::vector<::quarnel::render::Block> to_core(std::vector<Block> blocks);
::quarnel::render::BlockChange to_core(const BlockChange& c);
::quarnel::structure::outline::OutlineEntry to_core(OutlineEntry e);

Block to_ffi(::quarnel::render::Block b);
BlockChangeKind to_ffi(::quarnel::render::BlockChangeKind k);
BlockChange to_ffi(const ::quarnel::render::BlockChange& c);
ComparedChange to_ffi(const ::quarnel::render::ComparedChange& c);
OutlineEntry to_ffi(::quarnel::structure::outline::OutlineEntry e);
RenderResult to_ffi(::quarnel::render::RenderResult r);
CheckIssue to_ffi(::quarnel::folder::Diagnostic d);

template <class To, class From>
std::vector<To> each(std::vector<From> items) {
  std::vector<To> out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back(to_ffi(std::move(item)));
  return out;
}

}  // namespace quarnel::ffi::convert

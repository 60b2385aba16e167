/*
 * Copies records between the core's types and the interface's, with the overloads of to_core and
 * to_ffi chosen by argument type. Records that own text are taken by value and most of their
 * strings moved on, so a caller that has finished with one can hand it over with std::move. The
 * conversion of a whole render result is built from the smaller ones for outline entries,
 * references and blocks. Enumerators are matched by name, so the numeric values on the two sides
 * need not agree.
 */
#include "convert.hpp"

#include <utility>

#include "quarnel/util/utf8.hpp"
#include "quarnel/site/dialect_for.hpp"

namespace quarnel::ffi::convert {

// The replacement is one-way: a path with invalid UTF-8 becomes text that no longer names the same
// file.
std::string path_text(const std::filesystem::path& p) { return util::utf8::lossy(p.native()); }

DocumentKind kind_of(const std::optional<std::string>& document) {
  // Only a missing path takes the defaults; an empty string counts as a path and goes through both
  // lookups.
  if (!document) return {};
  const std::filesystem::path path(*document);
  return {util::format::of(path), site::dialect_for(path)};
}

::quarnel::render::Block to_core(Block b) { return {std::move(b.hash), b.startLine, b.endLine}; }

std::vector<::quarnel::render::Block> to_core(std::vector<Block> blocks) {
  std::vector<::quarnel::render::Block> out;
  out.reserve(blocks.size());
  for (auto& b : blocks) out.push_back(to_core(std::move(b)));
  return out;
}

::quarnel::render::BlockChange to_core(const BlockChange& c) {
  using K = ::quarnel::render::BlockChangeKind;
  // Added is the starting value, so a kind that is neither modified nor removed ends up as Added.
  K kind = K::Added;
  if (c.kind == BlockChangeKind::modified) kind = K::Modified;
  if (c.kind == BlockChangeKind::removed) kind = K::Removed;
  return {kind, c.startLine, c.endLine};
}

::quarnel::structure::outline::OutlineEntry to_core(OutlineEntry e) {
  return {e.level, std::move(e.text), std::move(e.id), e.line};
}

Block to_ffi(::quarnel::render::Block b) { return {b.hash.str(), b.start_line, b.end_line}; }

BlockChangeKind to_ffi(::quarnel::render::BlockChangeKind k) {
  switch (k) {
    case ::quarnel::render::BlockChangeKind::Added:
      return BlockChangeKind::added;
    case ::quarnel::render::BlockChangeKind::Modified:
      return BlockChangeKind::modified;
    case ::quarnel::render::BlockChangeKind::Removed:
      return BlockChangeKind::removed;
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new enumerator is left out.
  return BlockChangeKind::added;
}

BlockChange to_ffi(const ::quarnel::render::BlockChange& c) {
  return {to_ffi(c.kind), c.start_line, c.end_line};
}

ComparedChange to_ffi(const ::quarnel::render::ComparedChange& c) {
  // The values are matched by position, so their order has to follow the declaration of
  // ComparedChange.
  return {to_ffi(c.kind), c.start_line, c.end_line, c.old_start_line, c.old_end_line};
}

OutlineEntry to_ffi(::quarnel::structure::outline::OutlineEntry e) {
  return {e.level, std::move(e.text), std::move(e.id), e.line};
}

namespace {

ReferenceKind to_ffi(::quarnel::structure::references::ReferenceKind k) {
  switch (k) {
    case ::quarnel::structure::references::ReferenceKind::Image:
      return ReferenceKind::image;
    case ::quarnel::structure::references::ReferenceKind::Link:
      return ReferenceKind::link;
    case ::quarnel::structure::references::ReferenceKind::Data:
      return ReferenceKind::data;
  }
  return ReferenceKind::link;
}

}  // namespace

RenderResult to_ffi(::quarnel::render::RenderResult r) {
  RenderResult out;
  out.html = std::move(r.html);
  out.outline.reserve(r.outline.size());
  for (auto& e : r.outline) out.outline.push_back(to_ffi(std::move(e)));
  out.warnings.reserve(r.warnings.size());
  // The renderer's one kind of warning is a duplicate anchor.
  for (auto& w : r.warnings)
    out.warnings.push_back({WarningKind::duplicateAnchor, std::move(w.message), w.line});
  out.references.reserve(r.references.size());
  for (auto& ref : r.references)
    out.references.push_back({to_ffi(ref.kind), std::move(ref.target), ref.line});
  out.blocks.reserve(r.blocks.size());
  for (auto& b : r.blocks) out.blocks.push_back(to_ffi(std::move(b)));
  out.words = r.words;
  // These are also matched by position; two flags swapped here would still compile.
  out.tables = {r.tables.wide, r.tables.zebra, r.tables.hover, r.tables.sticky, r.tables.tint};
  out.lang = std::move(r.lang);
  return out;
}

CheckIssue to_ffi(::quarnel::folder::Diagnostic d) {
  CheckIssue out;
  // Every severity other than Error goes out as a warning.
  out.severity = d.severity == ::quarnel::folder::Severity::Error ? CheckIssueSeverity::error
                                                                  : CheckIssueSeverity::warning;
  out.code = std::move(d.code);
  out.message = std::move(d.message);
  out.line = d.line;
  out.column = d.column;
  out.length = d.length;
  return out;
}

}  // namespace quarnel::ffi::convert

/*
 * Turns the built-in command table into the text of the standard package and serves it together
 * with two embedded files. Each table row passes through definition, which writes one call in the
 * prelude's terms using small helpers for quoting, aliases and handler lookups. The rows are then
 * joined and put in place of a marker line in the embedded text. The result is built on first
 * request and kept for the life of the process.
 */
#include "kelvex/handlers/handlers.hpp"

#include <array>
#include <mutex>

#include "embedded.hpp"
#include "kelvex/commands/command_entry.hpp"

namespace kelvex::handlers {

namespace {

using commands::CommandEntry;
using commands::EntryShape;
using commands::PatternKind;

// The newline belongs to the marker so that the whole line is replaced; each entry ends with its
// own.
constexpr std::string_view kMarker = "// kelvex: entries\n";

// Escapes backslashes and quotes only, so a\b becomes "a\\b"; other characters, line breaks
// included, are copied unchanged.
std::string literal(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The bare word none stays distinct from an alias spelled that way, which would be quoted.
std::string alias_or_none(const CommandEntry& e) {
  return e.alias_kind == commands::AliasKind::None ? "none" : literal(e.alias);
}

// The name a handler is kept under in the scope: the printed name without its "#".
std::string scope_name(const CommandEntry& e) {
  if (e.alias_kind == commands::AliasKind::None) return std::string(e.name);
  std::string_view a = e.alias;
  if (a.starts_with('#')) a.remove_prefix(1);
  return std::string(a);
}

std::string handle(const CommandEntry& e) {
  return "H.at(" + literal(scope_name(e)) + ", default: none)";
}

std::string kind_text(commands::EnvContext c) {
  switch (c) {
    case commands::EnvContext::None:
      return "none";
    case commands::EnvContext::IsMath:
      return "is-math";
    case commands::EnvContext::IsMatrix:
      return "is-matrix";
    case commands::EnvContext::IsCases:
      return "is-cases";
    case commands::EnvContext::IsFigure:
      return "is-figure";
    case commands::EnvContext::IsTable:
      return "is-table";
    case commands::EnvContext::IsItemize:
      return "is-itemize";
    case commands::EnvContext::IsEnumerate:
      return "is-enumerate";
  }
  return "none";
}

// One definition in the prelude's terms, from one row of the table.
std::string definition(const CommandEntry& e) {
  // The shape is tested before the pattern, so Left1 and Infix rows ignore their pattern. A
  // FixedLen command named "x" with first 2 and no alias gives define-cmd(2, alias: none, handle:
  // H.at("x", default: none)).
  const bool alias = e.alias_kind != commands::AliasKind::None;
  if (e.shape == EntryShape::Environment) {
    const std::string tail = "kind: " + literal(kind_text(e.context)) +
                             ", alias: " + alias_or_none(e) + ", handle: " + handle(e) + ")";
    if (e.pattern == PatternKind::Glob) return "define-glob-env(" + literal(e.glob) + ", " + tail;
    const std::string count = e.pattern == PatternKind::FixedLen ? std::to_string(e.first) : "none";
    return "define-env(" + count + ", " + tail;
  }
  if (e.shape == EntryShape::Left1) return "left1-op(" + alias_or_none(e) + ")";
  if (e.shape == EntryShape::Infix)
    return "define-infix-cmd(" + alias_or_none(e) + ", handle: " + handle(e) + ")";
  switch (e.pattern) {
    case PatternKind::None:
      if (!alias) return "of-sym(" + handle(e) + ")";
      return "define-sym(" + literal(e.alias) + ", sym: " + handle(e) + ")";
    case PatternKind::Greedy:
      return "define-greedy-cmd(" + alias_or_none(e) + ", handle: " + handle(e) + ")";
    case PatternKind::Glob:
      return "define-glob-cmd(" + literal(e.glob) + ", " + alias_or_none(e) +
             ", handle: " + handle(e) + ")";
    case PatternKind::FixedLen:
      return "define-cmd(" + std::to_string(e.first) + ", alias: " + alias_or_none(e) +
             ", handle: " + handle(e) + ")";
    case PatternKind::Range:
      return "define-range-cmd(" + std::to_string(e.first) + ", " + std::to_string(e.second) +
             ", alias: " + alias_or_none(e) + ", handle: " + handle(e) + ")";
  }
  return "sym";
}

std::string standard_text() {
  std::string entries;
  for (const CommandEntry& e : commands::default_entries()) {
    entries += "  " + literal(e.name) + ": " + definition(e) + ",\n";
  }
  std::string text(kStandardText);
  const std::size_t at = text.find(kMarker);
  // Without the marker the text is returned with no entries added.
  if (at == std::string::npos) return text;
  text.replace(at, kMarker.size(), entries);
  return text;
}

}  // namespace

std::span<const HandlerFile> handler_files() {
  // Concurrent first calls wait until one of them has filled the array, and the returned span
  // stays valid because the array is static.
  static std::once_flag once;
  static std::array<HandlerFile, 3> files;
  std::call_once(once, [] {
    files = {HandlerFile{"/qnv/kelvex/specs/mod.mrv", std::string(kModText)},
             HandlerFile{"/qnv/kelvex/specs/prelude.mrv", std::string(kPreludeText)},
             HandlerFile{"/qnv/kelvex/specs/latex/standard.mrv", standard_text()}};
  });
  return files;
}

}  // namespace kelvex::handlers

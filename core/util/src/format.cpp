/*
 * Picks a document's format from its file extension and makes titles usable as file names.
 * Extension matching ignores ASCII case only, and whatever is not recognised as AsciiDoc counts as
 * Markdown, a missing path or extension included.
 */
#include "quarnel/util/format.hpp"

#include <algorithm>
#include <array>

#include "quarnel/util/paths.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::util::format {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text after the last dot of the path's file name; none for ".adoc" or "Makefile".
std::optional<std::string_view> extension(const std::filesystem::path& path) {
  // Empty components are dropped, so a trailing slash does not hide the name: "a/b.adoc/" still
  // gives "adoc".
  const auto parts = paths::components(path.native());
  if (parts.empty()) return std::nullopt;
  const std::string_view name = parts.back();
  if (name == "/" || name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

constexpr std::size_t kMaxFileNameChars = 120;

}  // namespace

Format of(const std::filesystem::path& path) {
  const auto ext = extension(path);
  if (!ext) return Format::Markdown;
  const std::string lower = ascii_lower(*ext);
  return lower == "adoc" || lower == "asciidoc" ? Format::AsciiDoc : Format::Markdown;
}

Format of_opt(const std::optional<std::filesystem::path>& path) {
  return path ? of(*path) : Format::Markdown;
}

// Expects the extension without its dot; ".md" does not match.
bool is_document_extension(std::string_view extension) {
  static constexpr std::array<std::string_view, 7> kDocuments = {
      "md", "mkd", "mkdn", "mdown", "markdown", "adoc", "asciidoc"};
  const std::string lower = ascii_lower(extension);
  return std::find(kDocuments.begin(), kDocuments.end(), lower) != kDocuments.end();
}

// Works on code points, so the length cut never splits a UTF-8 sequence. Separators and control
// characters become '-' before trimming, so a leading tab stays as '-'. "  .a/b: c " gives "a-b-
// c"; a title of only dots and spaces gives an empty string.
std::string safe_file_name(std::string_view title) {
  std::u32string chars;
  chars.reserve(title.size());
  for (std::size_t pos = 0; pos < title.size();) {
    char32_t c = utf8::next(title, pos);
    if (c == U'/' || c == U':' || c == U'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = U'-';
    chars.push_back(c);
  }
  std::size_t begin = 0;
  while (begin < chars.size() && (text::is_white_space(chars[begin]) || chars[begin] == U'.'))
    ++begin;
  // Cut first, then trimmed, so that a space left at the cut goes too.
  std::size_t end = std::min(chars.size(), begin + kMaxFileNameChars);
  while (end > begin && text::is_white_space(chars[end - 1])) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t k = begin; k < end; ++k) utf8::append(out, chars[k]);
  return out;
}

}  // namespace quarnel::util::format

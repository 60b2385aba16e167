/*
 * Turns capture errors into outcomes for the user and builds the file name suggested for an
 * exported image. The name starts from the document's path and the section's heading, and
 * safe_file_name then cleans it one grapheme cluster at a time, so that a visible character is
 * kept or dropped whole. ICU supplies the cluster boundaries and the character classes.
 */
#include "quarnel/app/page_image_export.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>

namespace quarnel::app::webkit {

PageImageOutcome image_outcome_after(PageImageError error) {
  PageImageOutcome out;
  switch (error) {
    // A cancelled run counts as handled and carries no message, since describe() has no text for
    // it.
    case PageImageError::cancelled:
      out.kind = PageImageOutcome::Kind::handled;
      break;
    case PageImageError::snapshot_failed:
      out.kind = PageImageOutcome::Kind::failed;
      out.message = describe(error);
      break;
    case PageImageError::section_missing:
    case PageImageError::empty:
    case PageImageError::busy:
      out.kind = PageImageOutcome::Kind::refused;
      out.message = describe(error);
      break;
  }
  return out;
}

namespace {

// A single control or format character condemns its whole cluster, so an emoji sequence joined
// with U+200D disappears entirely rather than falling apart into its pieces.
bool drops(std::string_view cluster) {
  int32_t i = 0;
  const auto n = static_cast<int32_t>(cluster.size());
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(cluster.data()), i, n, c);
    if (c < 0) return true;  // not UTF-8: not a character to keep
    const auto type = u_charType(c);
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
  }
  return false;
}

bool trimmed_space(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string trim(const std::string& s) {
  const auto n = static_cast<int32_t>(s.size());
  int32_t begin = 0;
  while (begin < n) {
    int32_t i = begin;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (!trimmed_space(c)) break;
    begin = i;
  }
  int32_t end = n;
  while (end > begin) {
    int32_t i = end;
    UChar32 c = 0;
    // U8_PREV steps back over one whole code point, so end stays on a character boundary and the
    // cut cannot split a multi-byte space.
    U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
    if (!trimmed_space(c)) break;
    end = i;
  }
  return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// The grapheme clusters of UTF-8 text as byte ranges; invalid bytes stand alone.
std::vector<std::string_view> clusters(std::string_view text) {
  std::vector<std::string_view> out;
  std::u16string utf16;
  std::vector<std::size_t> offsets;  // byte offset of each UTF-16 unit
  // Names are short; longer texts are cut first, so indices fit.
  if (text.size() > 1'000'000) text = text.substr(0, 1'000'000);
  int32_t i = 0;
  const auto n = static_cast<int32_t>(text.size());
  while (i < n) {
    const auto start = static_cast<std::size_t>(i);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
    if (c < 0) c = 0xFFFD;
    if (c > 0xFFFF) {
      utf16 += static_cast<char16_t>(U16_LEAD(c));
      utf16 += static_cast<char16_t>(U16_TRAIL(c));
      // A code point above U+FFFF takes two UTF-16 units, and both get the same byte offset to
      // keep the table aligned with the units ICU counts. For a two-byte letter followed by a
      // four-byte emoji, the finished table is 0, 2, 2, 6.
      offsets.push_back(start);
      offsets.push_back(start);
    } else {
      utf16 += static_cast<char16_t>(c);
      offsets.push_back(start);
    }
  }
  // The closing entry gives the last cluster its end, because ICU also reports the end of the text
  // as a boundary.
  offsets.push_back(text.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> it(
      ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(utf16.data()),
                static_cast<int32_t>(utf16.size()), &status),
      &ubrk_close);
  if (U_FAILURE(status) || !it) {
    // Without a break iterator, each code point becomes its own piece. Equal neighbouring offsets
    // mark the two halves of a surrogate pair, which must not produce an empty piece.
    for (std::size_t k = 0; k + 1 < offsets.size(); ++k)
      if (offsets[k] != offsets[k + 1])
        out.push_back(text.substr(offsets[k], offsets[k + 1] - offsets[k]));
    return out;
  }
  int32_t prev = ubrk_first(it.get());
  for (int32_t next = ubrk_next(it.get()); next != UBRK_DONE;
       prev = next, next = ubrk_next(it.get()))
    out.push_back(text.substr(offsets[prev], offsets[next] - offsets[prev]));
  return out;
}

}  // namespace

// Works through the clusters in order: "A: b" becomes "A - b". It stops at the first ordinary
// cluster that does not fit, rather than skipping it and taking shorter ones after it. If nothing
// is left after trimming, the name is "Image".
std::string safe_file_name(std::string_view name, std::size_t max_bytes) {
  std::string out;
  for (std::string_view cluster : clusters(name)) {
    if (cluster == "/") {
      out += "-";
    } else if (cluster == ":") {
      out += " -";
    } else if (drops(cluster)) {
      continue;
    } else if (out.size() + cluster.size() <= max_bytes) {
      out += cluster;
    } else {
      break;
    }
  }
  out = trim(out);
  return out.empty() ? "Image" : out;
}

std::string image_file_name(const PageImageScope& scope,
                            const std::optional<std::string>& document_path,
                            const std::vector<core_api::OutlineEntry>& outline) {
  std::string base = "Untitled";
  if (document_path && !document_path->empty()) {
    std::string path = *document_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Without a slash, rfind returns npos, and adding 1 wraps to 0, which keeps the whole string.
    std::string last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    // Removes the last extension only: "/docs/a.tar.gz" gives "a.tar". A dot in first place is
    // part of the name, so ".profile" stays whole.
    if (dot != std::string::npos && dot > 0) last.resize(dot);
    base = last;
  }
  if (scope.section) {
    for (const auto& entry : outline) {
      // The first entry with the section's id decides; if there is none, or its text is empty, the
      // document name stands alone.
      if (entry.id != *scope.section) continue;
      if (!entry.text.empty()) base += " \u2013 " + entry.text;
      break;
    }
  }
  return safe_file_name(base, 200) + ".png";
}

}  // namespace quarnel::app::webkit

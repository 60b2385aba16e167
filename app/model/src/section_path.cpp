/*
 * Builds the trail of headings that leads to the current section and shortens it to a given number
 * of characters. make() collects the ancestors from the outline, display() drops leading headings
 * and at last cuts into the final one, and pill_label() tries several widths until the caller's
 * measure accepts one. Lengths are counted in grapheme clusters through ICU, so cuts respect
 * combined characters except in the byte fallback.
 */
#include "quarnel/app/section_path.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>

namespace quarnel::app::model::section_path {

namespace {

// Each heading is wrapped in these directional isolates so that right-to-left text cannot reorder
// the separators around it. They are invisible, and total() does not count them.
constexpr std::string_view isolate_open = "\u2068";
constexpr std::string_view isolate_close = "\u2069";
constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view ellipsis_prefix = "\u2026 \u203A ";
// These widths must follow the strings they stand for: separator_width the separator that joined()
// inserts, ellipsis_prefix_width the four characters of ellipsis_prefix.
constexpr long separator_width = 3;
constexpr long ellipsis_prefix_width = 4;

// Byte offsets of the grapheme boundaries, both ends included. Text ICU cannot take (too
// long for its 32-bit lengths, or a failed open) falls back to bytes, so nothing fails.
std::vector<std::size_t> boundaries(std::string_view text) {
  std::vector<std::size_t> out;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = nullptr;
  UBreakIterator* it = nullptr;
  if (text.size() < static_cast<std::size_t>(INT32_MAX)) {
    ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_SUCCESS(status)) it = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
  }
  if (it && U_SUCCESS(status)) {
    for (std::int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it))
      out.push_back(static_cast<std::size_t>(b));
  } else {
    out.clear();
    for (std::size_t i = 0; i <= text.size(); ++i) out.push_back(i);
  }
  if (it) ubrk_close(it);
  if (ut) utext_close(ut);
  // The list is never empty, so character_count() can subtract one without wrapping. Empty text
  // gives {0} and a count of 0.
  if (out.empty()) out.push_back(0);
  return out;
}

// Counts the components from index "from" on plus the separators between them: lengths 5 and 7
// give 5 + 7 + 3 = 15.
long total(const std::vector<std::string>& components, std::size_t from) {
  long sum = 0;
  for (std::size_t i = from; i < components.size(); ++i)
    sum += static_cast<long>(character_count(components[i]));
  const std::size_t n = components.size() - from;
  if (n > 1) sum += separator_width * static_cast<long>(n - 1);
  return sum;
}

void append_isolated(std::string& out, std::string_view text) {
  out += isolate_open;
  out += text;
  out += isolate_close;
}

std::string joined(const std::vector<std::string>& components, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < components.size(); ++i) {
    if (i > from) out += separator;
    append_isolated(out, components[i]);
  }
  return out;
}

}  // namespace

std::size_t character_count(std::string_view text) { return boundaries(text).size() - 1; }
std::vector<std::size_t> character_boundaries(std::string_view text) { return boundaries(text); }

std::vector<std::string> make(const std::vector<core_api::OutlineEntry>& outline,
                              const std::optional<std::string>& current, const std::string& title) {
  if (outline.empty()) return {};
  if (!current) return {title};
  auto found = std::find_if(outline.begin(), outline.end(),
                            [&](const core_api::OutlineEntry& e) { return e.id == *current; });
  if (found == outline.end()) return {title};
  std::vector<std::string> reversed{found->text};
  int running = found->level;
  // Walks back from the current heading and takes only those of a lower level than the last one
  // taken. For levels 1, 2, 3, 2 with the last as current, the 3 and the earlier 2 are skipped and
  // the 1 is kept. The trail is gathered innermost first and turned round at the end.
  for (auto it = found; it != outline.begin();) {
    --it;
    if (it->level >= running) continue;
    reversed.push_back(it->text);
    running = it->level;
    if (running <= 1) break;
  }
  return {reversed.rbegin(), reversed.rend()};
}

std::string title(const std::vector<core_api::OutlineEntry>& outline,
                  const std::optional<std::string>& file_name) {
  for (const auto& e : outline) {
    if (e.level == 1) return e.text;
  }
  if (file_name) return *file_name;
  return outline.empty() ? std::string{} : outline.front().text;
}

// With lengths 5, 7 and 5 the full trail takes 23 characters. At a limit of 20 the first heading
// goes, and the rest needs 7 + 5 + 3 + 4 = 19, which fits.
std::string display(const std::vector<std::string>& components, long max_characters) {
  if (components.empty()) return {};
  if (total(components, 0) <= max_characters) return joined(components, 0);
  for (std::size_t from = 0;; ++from) {
    if (components.size() - from < 2) {
      const std::string& last = components.back();
      const auto cuts = boundaries(last);
      const std::size_t count = cuts.size() - 1;
      const std::size_t keep = static_cast<std::size_t>(std::max(1L, max_characters - 1));
      // Keeps the end of the last heading, less one character for the ellipsis: at a limit of 10,
      // a 12-character heading keeps its final 9. A heading short enough stays whole, as with
      // length 9 and limit 12, where the longer prefix would have needed 13.
      const std::size_t start = count > keep ? cuts[count - keep] : 0;
      std::string out(ellipsis);
      append_isolated(out, std::string_view(last).substr(start));
      return out;
    }
    if (total(components, from + 1) + ellipsis_prefix_width <= max_characters) {
      return std::string(ellipsis_prefix) + joined(components, from + 1);
    }
  }
}

// Returns the first text that fits, in the order of pill_widths. If none does, or no measure is
// given, the result is nullopt.
std::optional<std::string> pill_label(const std::vector<std::string>& components,
                                      const std::function<bool(const std::string&)>& fits) {
  for (long width : pill_widths) {
    auto text = display(components, width);
    if (fits && fits(text)) return text;
  }
  return std::nullopt;
}

// Plain form without isolates or shortening, used for the accessible label.
std::string joined(const std::vector<std::string>& components) {
  std::string out;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += separator;
    out += components[i];
  }
  return out;
}

std::string accessible_label(const std::vector<std::string>& components) {
  return "Section: " + joined(components);
}

}  // namespace quarnel::app::model::section_path

// The start of a document that its thumbnail shows, found without reading the whole text:
// a growing window of it is parsed until the block crossing the mark ends inside it.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdf/thumbnail.hpp"

namespace quarnel::pdf {

namespace {

// The first window parsed, and the largest: a block still open at its end (one code block
// or table of megabytes) is cut there. The page shows only its start, and typesetting the
// rest would take the engine past the deadline for pages nobody sees.
constexpr std::size_t kFirstWindow = 32 * 1024;
constexpr std::size_t kLastWindow = 128 * 1024;
constexpr std::size_t kLineSlack = 4 * 1024;
// Footnote definitions taken in from below the cut, in bytes at most.
constexpr std::size_t kFootnoteBytes = 64 * 1024;

// Just past the line feed ending the line that holds byte `at`, or the end of the text.
std::size_t line_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  const std::size_t nl = text.find('\n', at);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

// The end of a window of about `size` bytes: at a line's end, unless the line runs on far
// past it (then at a character's start).
std::size_t window_end(std::string_view text, std::size_t size) {
  if (size >= text.size()) return text.size();
  const std::size_t end = line_end(text, size);
  if (end - size <= kLineSlack) return end;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return size;
}

// Where the top-level block crossing kThumbnailSourceBytes ends (the end of its last line)
// in `window`; the window's end when no block reaches that far.
std::size_t cut_in(std::string_view window, util::format::Format format) {
  const doc::Document tree = docbuild::from_source(window, format, std::nullopt, {});
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < window.size(); ++i)
    if (window[i] == '\n') starts.push_back(i + 1);
  for (const doc::Block& block : tree.blocks) {
    const std::size_t line = block.pos.end_line;
    if (line == 0 || line > starts.size()) continue;
    // A block ending before its end line's first byte does not cover that line.
    const std::size_t end =
        block.pos.end_column == 0 ? starts[line - 1] : starts[line - 1] + block.pos.end_column - 1;
    if (end + 1 >= kThumbnailSourceBytes) return line_end(window, end);
  }
  return window.size();
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string folded(std::string_view label) {
  std::string out(label);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Labels of the footnote references "[^label]" in `text`.
std::set<std::string> cited(std::string_view text) {
  std::set<std::string> out;
  for (std::size_t at = text.find("[^"); at != std::string_view::npos;
       at = text.find("[^", at + 2)) {
    const std::size_t close = text.find_first_of("]\n[", at + 2);
    if (close == std::string_view::npos || text[close] != ']' || close == at + 2) continue;
    out.insert(folded(text.substr(at + 2, close - at - 2)));
  }
  return out;
}

// The label of a footnote definition starting this line ("[^label]:" after at most three
// spaces), or empty.
std::string_view defined(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  if (line.substr(i, 2) != "[^") return {};
  const std::size_t close = line.find(']', i + 2);
  if (close == std::string_view::npos || close == i + 2 || close + 1 >= line.size() ||
      line[close + 1] != ':')
    return {};
  return line.substr(i + 2, close - i - 2);
}

// The definitions of `labels` in `rest`: each definition line with the lines that continue
// it (indented ones, and unindented ones straight after text).
std::string definitions(std::string_view rest, const std::set<std::string>& labels) {
  std::string out;
  bool taking = false;
  bool after_blank = false;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    const std::size_t next = line_end(rest, pos);
    const std::string_view line = rest.substr(pos, next - pos);
    pos = next;
    const bool blank = std::all_of(line.begin(), line.end(),
                                   [](char c) { return is_space(c) || c == '\n' || c == '\r'; });
    const std::string_view label = defined(line);
    if (!label.empty()) {
      taking = labels.contains(folded(label)) && out.size() + line.size() <= kFootnoteBytes;
      if (taking) out += "\n";
    } else if (taking && !blank && after_blank && !is_space(line.front())) {
      taking = false;
    }
    after_blank = blank;
    if (!taking) continue;
    if (out.size() + line.size() > kFootnoteBytes) {
      taking = false;
      continue;
    }
    out += line;
    if (line.back() != '\n') out += '\n';
  }
  return out;
}

}  // namespace

namespace {

// Where the top-level blocks a thumbnail shows end in `text`.
std::size_t cut_of(std::string_view text, util::format::Format format) {
  if (text.size() <= kThumbnailSourceBytes) return text.size();
  std::size_t cut = text.size();
  for (std::size_t window = kFirstWindow;; window *= 4) {
    const std::size_t size = window_end(text, window);
    cut = cut_in(text.substr(0, size), format);
    // Done when the block ended before the window's last line, which the rest of the text
    // could still have continued.
    if (size == text.size() || cut < size || window >= kLastWindow) break;
  }
  return cut;
}

}  // namespace

std::string thumbnail_source(std::string_view text, util::format::Format format) {
  const std::size_t cut = cut_of(text, format);
  std::string out(text.substr(0, cut));
  if (format == util::format::Format::Markdown && cut < text.size()) {
    const std::set<std::string> labels = cited(out);
    if (!labels.empty()) out += definitions(text.substr(cut), labels);
  }
  return out;
}

std::optional<std::string> thumbnail_source_of_start(std::string_view start,
                                                     util::format::Format format) {
  // Shorter, the windows could reach its end, where the text is not known to end.
  static_assert(kLastWindow + kLineSlack < kThumbnailStartBytes);
  if (start.size() < kThumbnailStartBytes) return std::nullopt;
  const std::size_t cut = cut_of(start, format);
  std::string out(start.substr(0, cut));
  if (format == util::format::Format::Markdown && !cited(out).empty()) return std::nullopt;
  return out;
}

}  // namespace quarnel::pdf

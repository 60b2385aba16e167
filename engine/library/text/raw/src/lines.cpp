// Preparing a raw element's lines: tab stops by grapheme cluster, then line breaks.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "morvane/library/foundations/str.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/raw/elem.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library::raw {

namespace {

// A tab never widens past this many spaces, so that a huge tab size cannot make one
// tab allocate without bound.
constexpr std::uint64_t kMaxTabSize = 256;

bool is_break_cluster(std::string_view cluster) {
  if (cluster == "\r\n") return true;
  if (cluster.empty()) return false;
  const utils::Decoded d = utils::decode_utf8(cluster, 0);
  if (d.length != cluster.size()) return false;
  switch (d.scalar) {
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Whether the only line breaks of `text` are line feeds, found without decoding: ASCII
// without the other break controls, the common text, is split by searching for them.
// Eight bytes at a time: a long text is read through once more than its lines are.
bool only_line_feeds(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, text.data() + i, 8);
    if ((w & kHighs) != 0) return false;
    // Each byte, now below 0x80, plus 0x75 reaches 0x80 from 0x0B on and plus 0x72 from
    // 0x0E on: a high bit of the first sum and not of the second is a byte in 0x0B..0x0D.
    if (((w + 0x75 * kOnes) & ~(w + 0x72 * kOnes) & kHighs) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80 || (u >= 0x0B && u <= 0x0D)) return false;
  }
  return true;
}

// Where the clusters of `text` end; a scalar per cluster when segmentation fails.
std::vector<std::size_t> clusters_of(std::string_view text) {
  if (auto ends = cluster_ends(text)) return std::move(*ends);
  std::vector<std::size_t> ends;
  for (std::size_t pos = 0; pos < text.size();) {
    pos += utils::decode_utf8(text, pos).length;
    ends.push_back(pos);
  }
  return ends;
}

}  // namespace

std::string expand_tabs(std::string_view text, std::uint64_t tab_size) {
  const std::uint64_t size = std::min(tab_size, kMaxTabSize);
  std::string out;
  out.reserve(text.size());
  std::uint64_t column = 0;
  std::size_t start = 0;
  for (const std::size_t end : clusters_of(text)) {
    const std::string_view cluster = text.substr(start, end - start);
    start = end;
    if (cluster == "\t") {
      const std::uint64_t width = size - column % std::max<std::uint64_t>(size, 1);
      out.append(width, ' ');
      column += width;
    } else if (is_break_cluster(cluster)) {
      out += cluster;
      column = 0;
    } else {
      out += cluster;
      ++column;
    }
  }
  return out;
}

const std::vector<RawLineText>* kept_lines(const RawContent& text) {
  const auto* lines = std::get_if<std::vector<RawLineText>>(&text.v);
  if (lines == nullptr) return nullptr;
  const bool tabs = std::any_of(lines->begin(), lines->end(), [](const RawLineText& l) {
    return l.text.text.view().find('\t') != std::string_view::npos;
  });
  return tabs ? nullptr : lines;
}

std::vector<RawLineText> prepare_lines(const RawContent& text, std::uint64_t tab_size, Span span) {
  if (const auto* lines = kept_lines(text)) return *lines;
  const Str joined = text.get();
  std::string expanded;
  std::string_view whole = joined.text.view();
  if (whole.find('\t') != std::string_view::npos) {
    expanded = expand_tabs(whole, tab_size);
    whole = expanded;
  }
  std::vector<RawLineText> out;
  if (only_line_feeds(whole)) {
    std::size_t breaks = 0;
    for (std::size_t at = whole.find('\n'); at != std::string_view::npos;
         at = whole.find('\n', at + 1))
      ++breaks;
    out.reserve(breaks + 1);
    for (std::size_t start = 0;;) {
      const std::size_t brk = whole.find('\n', start);
      out.push_back(RawLineText{Str{utils::SharedString(whole.substr(start, brk - start))}, span});
      if (brk == std::string_view::npos) break;
      start = brk + 1;
    }
    return out;
  }
  for (const std::string_view line : syntax::split_newlines(whole))
    out.push_back(RawLineText{Str{utils::SharedString(line)}, span});
  return out;
}

std::vector<Content> plain_lines(const std::vector<RawLineText>& lines) {
  std::vector<Content> out;
  out.reserve(lines.size());
  const auto count = static_cast<std::int64_t>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    RawLine line;
    line.number = static_cast<std::int64_t>(i) + 1;
    line.count = count;
    line.text = lines[i].text;
    line.body = Content::make(TextElem{lines[i].text}).spanned(lines[i].span);
    out.push_back(Content::make(std::move(line)).spanned(lines[i].span));
  }
  return out;
}

}  // namespace morvane::library::raw

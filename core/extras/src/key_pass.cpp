#include <unicode/uchar.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "quarnel/extras/keys.hpp"
#include "quarnel/markdown/tree_text.hpp"
#include "quarnel/util/utf8.hpp"
#include "tree_walk.hpp"

namespace quarnel::extras {
namespace {

using markdown::Node;
using markdown::NodeKind;

// Letters and digits in Unicode's sense (the Alphabetic property or a number category),
// "-" and "_".
std::size_t name_char_length(std::string_view s, std::size_t pos) {
  char ascii = s[pos];
  if (ascii == '-' || ascii == '_') return 1;
  const util::utf8::Decoded d = util::utf8::decode(s, pos);
  if (!d.valid) return 0;
  const auto c = static_cast<UChar32>(d.scalar);
  if (u_isUAlphabetic(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0) return d.length;
  return 0;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

enum class RunEnd { Abandoned, Known, Unknown };

struct Run {
  RunEnd end = RunEnd::Abandoned;
  std::size_t close = 0;  // just past the closing "++"
  std::vector<Key> keys;
};

// Parses keys from `pos` (just after an opening "++").
Run parse_run(std::string_view text, std::size_t pos) {
  Run run;
  bool unknown = false;
  while (true) {
    if (pos >= text.size()) return run;
    char c = text[pos];
    if (c == '"' || c == '\'') {
      std::string label;
      std::size_t i = pos + 1;
      while (i < text.size() && text[i] != c) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        label += text[i++];
      }
      if (i >= text.size() || i == pos + 1) return run;  // unclosed, or nothing quoted
      std::size_t a = 0, b = label.size();
      while (a < b && is_space(label[a])) ++a;
      while (b > a && is_space(label[b - 1])) --b;
      run.keys.push_back(Key{std::nullopt, label.substr(a, b - a)});
      pos = i + 1;
    } else {
      std::size_t end = pos;
      while (end < text.size()) {
        std::size_t n = name_char_length(text, end);
        if (n == 0) break;
        end += n;
      }
      if (end == pos) return run;
      std::optional<std::string_view> name = resolve(text.substr(pos, end - pos));
      if (name)
        run.keys.push_back(Key{std::string(*name), std::string(*label(*name))});
      else
        unknown = true;
      pos = end;
    }
    if (text.substr(pos, 2) == "++") {
      run.end = unknown ? RunEnd::Unknown : RunEnd::Known;
      run.close = pos + 2;
      return run;
    }
    if (pos >= text.size() || text[pos] != '+') return run;
    ++pos;
  }
}

// Whether any line holds "++". A run counts only where it is written on one line, so without
// one the tree need not be walked; the lines are read in order, the tree's nodes are not.
bool any_run_opener(std::span<const std::string_view> lines) {
  for (std::string_view line : lines)
    if (line.find("++") != std::string_view::npos) return true;
  return false;
}

}  // namespace

void replace(markdown::Arena& arena, Node* root, std::span<const std::string_view> lines) {
  if (!any_run_opener(lines)) return;
  std::vector<markdown::Piece> pieces;
  for (Node* node : extras::text_nodes_with(root, "++")) {
    const std::string_view text = node->literal;
    pieces.clear();
    std::size_t placed = 0;  // end of the previous run
    // A node not written literally makes the check search the whole source region; the
    // answer depends only on the run's text there, so a long line of runs asks once per text.
    std::unordered_map<std::string_view, bool> literal_runs;
    const markdown::SourcePos& at = node->pos;
    const bool exact = at.start_column != 0 && at.start_line == at.end_line &&
                       at.start_column + text.size() == std::size_t(at.end_column) + 1;
    auto written = [&](std::size_t start, std::size_t end) {
      if (exact) return markdown::written_at(lines, at, text, start, end);
      auto [it, fresh] = literal_runs.try_emplace(text.substr(start, end - start), false);
      if (fresh) it->second = markdown::written_at(lines, at, text, start, end);
      return it->second;
    };
    std::size_t search = 0;
    while (true) {
      std::size_t open = text.find("++", search);
      if (open == std::string_view::npos) break;
      Run run = parse_run(text, open + 2);
      if (run.end == RunEnd::Abandoned) {
        search = open + 1;
        continue;
      }
      search = run.close;
      if (run.end == RunEnd::Unknown || !written(open, run.close)) continue;
      if (open > placed)
        pieces.push_back(markdown::literal_piece(NodeKind::Text, text.substr(placed, open - placed),
                                                 placed, open));
      markdown::Piece piece = markdown::literal_piece(NodeKind::Raw, {}, open, run.close);
      piece.value.attrs = run_record(arena, run.keys);
      pieces.push_back(piece);
      placed = run.close;
    }
    if (pieces.empty()) continue;
    if (placed < text.size())
      pieces.push_back(
          markdown::literal_piece(NodeKind::Text, text.substr(placed), placed, text.size()));
    markdown::split_text(arena, node, pieces);
  }
}

}  // namespace quarnel::extras

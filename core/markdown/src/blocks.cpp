// Block structure: one pass over the lines, keeping the chain of open blocks (CommonMark's
// two-phase strategy: block structure first, inlines once every reference is known).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "block_starts.hpp"
#include "chars.hpp"
#include "parse_state.hpp"
#include "quarnel/util/bytes16.hpp"

namespace quarnel::markdown {

namespace detail {
namespace {

constexpr std::uint8_t kOpen = 1;
constexpr std::uint8_t kLastLineBlank = 2;
// Set on a list or item when it closes and its last line, or its last descendant's, was
// blank: the tightness check of every enclosing list reads it instead of walking down.
constexpr std::uint8_t kBlankBelow = 4;

// The first bytes of a line's content that can open a block (other than indented code).
constexpr auto kOpensBlock = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(">#`~<=-*_[:+|0123456789")) t[c] = true;
  return t;
}();

// The content of the open leaf as its lines come. While it is a stretch of the text (lines
// that follow each other there, each ending in its line feed) it stays a view of the text;
// the first change that makes it differ copies it out. Most leaves are never copied.
class Content {
 public:
  // The view may point into the object's own string: never copied or moved.
  Content() = default;
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const char* data() const { return data_; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  char operator[](std::size_t i) const { return data_[i]; }
  char back() const { return data_[size_ - 1]; }
  operator std::string_view() const { return {data_, size_}; }
  std::size_t find(char c, std::size_t pos = 0) const {
    return std::string_view(*this).find(c, pos);
  }
  std::size_t rfind(char c, std::size_t pos) const { return std::string_view(*this).rfind(c, pos); }
  // Whether the content is a view of the bytes it was taken from.
  bool borrowed() const { return borrowed_; }
  // Whether `p` is where the view of the text ends, so that bytes from there extend it.
  bool ends_at(const char* p) const { return borrowed_ && size_ != 0 && data_ + size_ == p; }
  void extend(std::size_t n) { size_ += n; }

  void clear() {
    own_.clear();
    borrowed_ = false;
    sync();
  }
  // Bytes [p, p + n) that stand in the text for as long as the content lives.
  void append_text(const char* p, std::size_t n) {
    if (size_ == 0) {
      own_.clear();
      borrowed_ = true;
      data_ = p;
      size_ = n;
      return;
    }
    if (borrowed_ && data_ + size_ == p) {
      size_ += n;
      return;
    }
    own().append(p, n);
    sync();
  }
  void append(std::string_view s) {
    own().append(s);
    sync();
  }
  void append(std::size_t n, char c) {
    own().append(n, c);
    sync();
  }
  Content& operator+=(char c) {
    own().push_back(c);
    sync();
    return *this;
  }
  void assign(std::string_view s) {
    borrowed_ = false;
    own_.assign(s);
    sync();
  }
  void resize(std::size_t n) {
    if (borrowed_ && n <= size_) {
      size_ = n;
      return;
    }
    own().resize(n);
    sync();
  }
  void pop_back() { resize(size_ - 1); }
  void erase_prefix(std::size_t n) {
    n = std::min(n, size_);
    if (borrowed_) {
      data_ += n;
      size_ -= n;
      return;
    }
    own_.erase(0, n);
    sync();
  }

 private:
  std::string& own() {
    if (borrowed_) {
      own_.assign(data_, size_);
      borrowed_ = false;
    }
    return own_;
  }
  void sync() {
    data_ = own_.data();
    size_ = own_.size();
  }

  std::string own_;
  const char* data_ = own_.data();
  std::size_t size_ = 0;
  bool borrowed_ = false;
};

bool can_contain(NodeKind parent, NodeKind child) {
  switch (parent) {
    case NodeKind::Document:
    case NodeKind::BlockQuote:
    case NodeKind::Alert:
    case NodeKind::Item:
    case NodeKind::TaskItem:
    case NodeKind::FootnoteDefinition:
    case NodeKind::DescriptionDetails:
      return child != NodeKind::Item && child != NodeKind::TaskItem &&
             child != NodeKind::DescriptionItem && child != NodeKind::DescriptionTerm &&
             child != NodeKind::DescriptionDetails;
    case NodeKind::List:
      return child == NodeKind::Item;
    case NodeKind::DescriptionList:
      return child == NodeKind::DescriptionItem;
    case NodeKind::DescriptionItem:
      return child == NodeKind::DescriptionTerm || child == NodeKind::DescriptionDetails;
    default:
      return false;
  }
}

class BlockParser {
 public:
  BlockParser(Shared& shared) : s_(shared), arena_(shared.arena), opt_(shared.options) {}

  Node* run(std::string_view text);

 private:
  // --- line state
  // Between the offset and a known first non-blank byte there are only blanks, so only the
  // indentation changes: without this, deep nesting rescans the same blanks per level, and
  // every container of a line asks again.
  void find_first_nonspace() {
    if (fns_valid_ &&
        (first_nonspace_ > offset_ || (first_nonspace_ == offset_ && !partial_tab_))) {
      indent_ = first_nonspace_column_ - column_;
      return;
    }
    scan_first_nonspace();
  }
  void scan_first_nonspace();
  // Skipping bytes without tabs moves the column as far as the offset, whether tabs would
  // count by column or not: markers, their spaces and most indentation go in one step.
  void advance_offset(std::size_t count, bool columns) {
    if (count > 0 && offset_ < line_.size()) {
      const std::size_t n = std::min(count, line_.size() - offset_);
      const char* p = line_.data() + offset_;
      bool tab = false;
      if (n <= 8) {
        for (std::size_t i = 0; i < n; ++i) tab |= p[i] == '\t';
      } else {
        tab = std::memchr(p, '\t', n) != nullptr;
      }
      if (!tab) {
        offset_ += n;
        column_ += n;
        partial_tab_ = false;
        return;
      }
    }
    advance_by_columns(count, columns);
  }
  void advance_by_columns(std::size_t count, bool columns);
  char peek(std::size_t i) const { return i < line_.size() ? line_[i] : '\n'; }

  void process_line();
  bool continue_leaf();
  bool match_continuation(Node* b, bool& line_done);
  void open_new_blocks(Node*& container, bool all_matched, bool maybe_lazy);
  void add_text(Node* container, Node* last_matched);

  Node* add_child(Node*& parent, NodeKind kind, std::uint32_t column);
  void close_unmatched(Node* last_matched);
  void finalize(Node* b);
  void finalize_paragraph(Node* p);
  void finalize_code(Node* b);
  void finalize_list(Node* b);
  void finalize_table(Node* b);
  // A line going on with the view of the text it follows (most lines of most leaves) takes
  // the inline step.
  void add_line(std::size_t from, bool starts = true) {
    if (line_in_text_ && !partial_tab_ && from <= line_.size() &&
        content_.ends_at(line_.data() + from)) {
      if (starts)
        lines_.push_back({static_cast<std::uint32_t>(content_.size()), line_no_,
                          static_cast<std::uint32_t>(from + 1)});
      content_.extend(line_.size() - from + 1);
      return;
    }
    add_any_line(from, starts);
  }
  void add_any_line(std::size_t from, bool starts);
  void add_table_row(Node* table, bool header, std::string_view row, std::size_t row_start);
  bool try_table_start(Node*& container);
  bool try_details_start(Node*& container, bool all_matched);
  Node* wrap_term(Node* p, bool join_open_list);
  std::size_t front_matter(std::string_view text);

  Node* tip() const { return open_.back(); }
  Shared& s_;
  Arena& arena_;
  const Options& opt_;
  std::vector<Node*> open_;

  // Current line.
  std::string_view line_;
  std::string nul_line_;       // the line with NUL bytes replaced, when it had any
  bool line_is_text_ = false;  // the line is the text's own bytes
  bool line_in_text_ = false;  // and a LF follows it there
  std::uint32_t line_no_ = 0;
  bool refuse_lazy_ = false;     // the line is one of the options' unlazy lines
  std::size_t unlazy_next_ = 0;  // the first of them not yet passed
  std::size_t offset_ = 0;
  std::size_t column_ = 0;
  bool partial_tab_ = false;
  std::size_t first_nonspace_ = 0;
  std::size_t first_nonspace_column_ = 0;
  std::size_t indent_ = 0;
  bool blank_ = false;
  std::size_t last_line_length_ = 0;
  bool at_end_ = false;
  bool fns_valid_ = false;
  std::uint32_t heading_end_ = 0;
  // What one line holds for the thematic-break test, worked out once per line and marker
  // character: a line of nested list markers asks once per marker.
  struct BreakScan {
    std::uint32_t line_no = 0;
    const char* line = nullptr;
    std::size_t size = 0;
    char c = 0;
    std::size_t last_other = 0;  // one past the last byte that cannot be in a break of c
    std::size_t third_last = 0;  // one past the third c from the end; 0 when fewer
  } break_scan_;
  bool thematic_break_at(std::size_t from);

  // Content of the open leaf (only the tip can be a leaf).
  Content content_;
  std::vector<LineStart> lines_;
  // Where in the text the content's first byte was taken from; none when it was made up.
  // Content that still reads as that stretch of the text is kept as a view of it when the
  // caller allows: most leaves are lines of the text as they stand.
  const char* content_from_ = nullptr;
  std::string_view text_;
  std::string_view keep_content();
  // Table under construction: its rows' cells are gathered here until it closes.
  struct Cell {
    Node* node;
    std::string_view text;  // in the arena
    std::uint32_t line, column;
  };
  std::vector<Cell> cells_;
  // Rows write fewer cells than the header names, and the missing ones are made up: a wide
  // header over short rows would make cells without end. A table may hold as many cells as
  // it has bytes, plus kFreeCells; the row that would pass that ends it, and the lines
  // after it read as text.
  static constexpr std::size_t kFreeCells = 65536;
  std::size_t table_rows_ = 0;
  std::size_t table_bytes_ = 0;
  std::vector<CellSpan> row_spans_;
  std::string cell_text_;
  std::vector<Alignment> aligns_;
};

// --- line helpers

void BlockParser::scan_first_nonspace() {
  fns_valid_ = true;
  std::size_t i = offset_;
  std::size_t col = column_;
  std::size_t chars_to_tab = 4 - (col % 4);
  if (partial_tab_) {
    // The rest of a tab counts as spaces.
    col += chars_to_tab;
    ++i;
  }
  while (i < line_.size()) {
    if (line_[i] == ' ') {
      ++col;
      ++i;
    } else if (line_[i] == '\t') {
      col += 4 - (col % 4);
      ++i;
    } else {
      break;
    }
  }
  if (partial_tab_) {
    // Indentation is measured from the current column.
    first_nonspace_ = i;
    first_nonspace_column_ = col;
  } else {
    first_nonspace_ = i;
    first_nonspace_column_ = col;
  }
  indent_ = first_nonspace_column_ - column_;
  blank_ = first_nonspace_ >= line_.size();
}

void BlockParser::advance_by_columns(std::size_t count, bool columns) {
  while (count > 0 && offset_ < line_.size()) {
    char c = line_[offset_];
    if (c == '\t') {
      std::size_t chars_to_tab = 4 - (column_ % 4);
      if (columns) {
        partial_tab_ = chars_to_tab > count;
        std::size_t n = std::min(count, chars_to_tab);
        column_ += n;
        if (!partial_tab_) ++offset_;
        count -= n;
      } else {
        partial_tab_ = false;
        column_ += chars_to_tab;
        ++offset_;
        --count;
      }
    } else {
      partial_tab_ = false;
      ++offset_;
      ++column_;
      --count;
    }
  }
}

// --- tree building

Node* BlockParser::add_child(Node*& parent, NodeKind kind, std::uint32_t column) {
  while (!can_contain(parent->kind, kind)) parent = parent->parent;
  Node* n = arena_.make(kind, SourcePos{line_no_, column, 0, 0});
  n->flags = kOpen;
  append_child(parent, n);
  // Everything above the parent in the chain is closed by now.
  while (open_.back() != parent) {
    finalize(open_.back());
  }
  open_.push_back(n);
  parent = n;
  return n;
}

void BlockParser::close_unmatched(Node* last_matched) {
  while (open_.back() != last_matched) finalize(open_.back());
}

bool list_or_item(const Node* n) {
  return n->kind == NodeKind::List || n->kind == NodeKind::Item || n->kind == NodeKind::TaskItem;
}

// A closed node's last child never changes again, so what lies below it is known when it
// closes (kBlankBelow); only its own flag may still change.
bool ends_with_blank_line(const Node* n) {
  if (!n) return false;
  if (n->flags & kLastLineBlank) return true;
  return list_or_item(n) && (n->flags & kBlankBelow);
}

void BlockParser::finalize(Node* b) {
  if (!(b->flags & kOpen)) {
    if (!open_.empty() && open_.back() == b) open_.pop_back();
    return;
  }
  b->flags &= static_cast<std::uint8_t>(~kOpen);
  if (at_end_) {
    b->pos.end_line = line_no_;
    b->pos.end_column = static_cast<std::uint32_t>(last_line_length_);
  } else if (b->kind == NodeKind::Document || (b->kind == NodeKind::CodeBlock && b->code.fenced) ||
             (b->kind == NodeKind::Heading && b->heading.setext)) {
    // A setext heading is closed on the line after its underline and, as CommonMark's
    // reference tooling reports it, ends on that line.
    b->pos.end_line = line_no_;
    b->pos.end_column = static_cast<std::uint32_t>(line_.size());
  } else {
    b->pos.end_line = line_no_ - 1;
    b->pos.end_column = static_cast<std::uint32_t>(last_line_length_);
  }
  if (!open_.empty() && open_.back() == b) open_.pop_back();
  if (list_or_item(b) && ends_with_blank_line(b->last)) b->flags |= kBlankBelow;
  switch (b->kind) {
    case NodeKind::Paragraph:
      finalize_paragraph(b);
      break;
    case NodeKind::Heading: {
      if (!b->heading.setext) {
        b->pos.end_line = b->pos.start_line;
        b->pos.end_column = heading_end_;
      }
      set_pending(arena_, b, keep_content(), lines_.data(),
                  static_cast<std::uint32_t>(lines_.size()));
      content_.clear();
      lines_.clear();
      break;
    }
    case NodeKind::CodeBlock:
    case NodeKind::HtmlBlock:
      finalize_code(b);
      break;
    case NodeKind::List:
      finalize_list(b);
      break;
    case NodeKind::Table:
      finalize_table(b);
      break;
    case NodeKind::DescriptionItem: {
      // Tight unless a blank line separates its parts.
      bool tight = true;
      for (Node* c = b->first; c; c = c->next) {
        if ((c->flags & kLastLineBlank) && c->next) tight = false;
        if (c->kind == NodeKind::DescriptionDetails) {
          for (Node* d = c->first; d; d = d->next) {
            if ((d->flags & kLastLineBlank) && (d->next || c->next)) tight = false;
          }
        }
      }
      if (b->small == 2) tight = false;  // blank line between term and details
      b->small = tight ? 1 : 0;
      break;
    }
    default:
      break;
  }
}

void BlockParser::finalize_code(Node* b) {
  if (b->kind == NodeKind::CodeBlock && !b->code.fenced) {
    // Trailing blank lines are not part of an indented code block.
    std::size_t end = content_.size();
    std::size_t keep = end;
    while (keep > 0) {
      std::size_t line_start = content_.rfind('\n', keep - 2 < keep ? keep - 2 : 0);
      line_start = (line_start == std::string::npos || keep < 2) ? 0 : line_start + 1;
      std::string_view ln(content_.data() + line_start, keep - line_start);
      bool blank = std::all_of(ln.begin(), ln.end(), [](char c) { return is_whitespace(c); });
      if (!blank) break;
      keep = line_start;
    }
    content_.resize(keep);
  }
  b->literal = keep_content();
  content_.clear();
  lines_.clear();
}

void BlockParser::finalize_list(Node* b) {
  bool tight = true;
  for (Node* item = b->first; item && tight; item = item->next) {
    if ((item->flags & kLastLineBlank) && item->next) {
      tight = false;
      break;
    }
    for (Node* sub = item->first; sub; sub = sub->next) {
      if (ends_with_blank_line(sub) && (item->next || sub->next)) {
        tight = false;
        break;
      }
    }
  }
  b->list.tight = tight;
  for (Node* item = b->first; item; item = item->next) {
    item->list.tight = tight;
    if (item->kind == NodeKind::TaskItem) b->list.task_list = true;
  }
}

// Removes the first `bytes` bytes (whole lines) from the open leaf's content.
void drop_content_prefix(Content& content, std::vector<LineStart>& lines, std::size_t bytes,
                         const char*& from) {
  content.erase_prefix(bytes);
  if (from) from += bytes;
  std::size_t first = 0;
  while (first + 1 < lines.size() && lines[first + 1].offset <= bytes) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  for (auto& l : lines) {
    if (l.offset < bytes) {
      l.column += static_cast<std::uint32_t>(bytes - l.offset);
      l.offset = 0;
    } else {
      l.offset -= static_cast<std::uint32_t>(bytes);
    }
  }
}

std::optional<AlertType> alert_marker(std::string_view line, std::size_t& len) {
  static constexpr std::array<std::pair<std::string_view, AlertType>, 5> kinds{{
      {"note", AlertType::Note},
      {"tip", AlertType::Tip},
      {"important", AlertType::Important},
      {"warning", AlertType::Warning},
      {"caution", AlertType::Caution},
  }};
  if (line.size() < 4 || line[0] != '[' || line[1] != '!') return std::nullopt;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view word = line.substr(2, close - 2);
  for (auto [name, type] : kinds) {
    if (word.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) same = same && lower(word[i]) == name[i];
    if (same) {
      len = close + 1;
      return type;
    }
  }
  return std::nullopt;
}

void BlockParser::finalize_paragraph(Node* p) {
  // Reference definitions at the paragraph's start.
  if (!content_.empty() && content_[0] == '[') {
    // The paragraph keeps its start where the definitions began, as CommonMark's
    // reference tooling reports it.
    std::size_t used = parse_reference_definitions(s_, content_);
    if (used > 0) drop_content_prefix(content_, lines_, used, content_from_);
  }
  Node* parent = p->parent;
  // "> [!NOTE]" on the block quote's first line makes it an alert.
  if (opt_.alerts && parent && parent->kind == NodeKind::BlockQuote && parent->first == p &&
      !content_.empty() && content_[0] == '[' && p->pos.start_line == parent->pos.start_line) {
    std::size_t eol = content_.find('\n');
    std::string_view first_line(content_.data(), eol == std::string::npos ? content_.size() : eol);
    std::size_t len = 0;
    if (auto type = alert_marker(first_line, len)) {
      std::string_view rest = first_line.substr(len);
      if (rest.empty() || is_space_or_tab(rest[0])) {
        while (!rest.empty() && is_whitespace(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && is_whitespace(rest.back())) rest.remove_suffix(1);
        parent->kind = NodeKind::Alert;
        parent->alert = AlertData{};
        parent->alert.type = *type;
        parent->alert.has_title = !rest.empty();
        parent->alert.title = arena_.intern(rest);
        drop_content_prefix(content_, lines_, eol == std::string::npos ? content_.size() : eol + 1,
                            content_from_);
        if (!lines_.empty()) {
          p->pos.start_line = lines_[0].line;
          p->pos.start_column = lines_[0].column;
        }
      }
    }
  }
  // Task list items: "[ ]" or "[x]" opening the item's first paragraph.
  if (opt_.task_lists && parent && parent->kind == NodeKind::Item && parent->first == p &&
      content_.size() >= 3 && content_[0] == '[' && content_[2] == ']' &&
      (content_[1] == ' ' || content_[1] == 'x' || content_[1] == 'X') &&
      p->pos.start_line == parent->pos.start_line &&
      (content_.size() == 3 || is_whitespace(content_[3]))) {
    bool rest_blank = true;
    for (std::size_t i = 3; i < content_.size() && content_[i] != '\n'; ++i)
      rest_blank = rest_blank && is_space_or_tab(content_[i]);
    if (!rest_blank || content_.find('\n') + 1 < content_.size()) {
      parent->kind = NodeKind::TaskItem;
      parent->small = content_[1] == ' ' ? 0 : static_cast<std::uint8_t>(content_[1]);
      std::size_t skip = 3;
      while (skip < content_.size() && is_space_or_tab(content_[skip])) ++skip;
      if (skip < content_.size() && content_[skip] == '\n') ++skip;
      content_.erase_prefix(skip);
      if (content_from_) content_from_ += skip;
      for (auto& l : lines_) {
        if (l.offset == 0) {
          l.column += static_cast<std::uint32_t>(skip);
        } else {
          l.offset -= static_cast<std::uint32_t>(skip);
        }
      }
      p->pos.start_column += static_cast<std::uint32_t>(skip);
    }
  }
  if (content_.empty() || std::all_of(content_.begin(), content_.end(), is_whitespace)) {
    detach(p);
    content_.clear();
    lines_.clear();
    return;
  }
  set_pending(arena_, p, keep_content(), lines_.data(), static_cast<std::uint32_t>(lines_.size()));
  content_.clear();
  lines_.clear();
}

std::string_view BlockParser::keep_content() {
  // A view of the text is the text.
  if (opt_.borrow_text && content_.borrowed() && content_from_ == content_.data() &&
      !content_.empty())
    return content_;
  if (opt_.borrow_text && content_from_ && !content_.empty()) {
    const auto from = reinterpret_cast<std::uintptr_t>(content_from_);
    const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    if (from >= begin && from - begin <= text_.size() &&
        content_.size() <= text_.size() - (from - begin) &&
        std::memcmp(content_from_, content_.data(), content_.size()) == 0)
      return {content_from_, content_.size()};
  }
  return arena_.intern(content_);
}

// `starts`: whether the inlines will want to know where the line began (code and raw HTML
// are not parsed further).
void BlockParser::add_any_line(std::size_t from, bool starts) {
  if (content_.empty()) content_from_ = line_.data() + std::min(from, line_.size());
  if (starts)
    lines_.push_back({static_cast<std::uint32_t>(content_.size()), line_no_,
                      static_cast<std::uint32_t>(from + 1)});
  if (partial_tab_ && from == offset_) {
    // The part of a tab past the container's indentation stays as spaces.
    std::size_t chars_to_tab = 4 - (column_ % 4);
    content_.append(chars_to_tab, ' ');
    if (content_.size() == chars_to_tab) content_from_ = nullptr;
    ++from;
    if (starts) lines_.back().column = static_cast<std::uint32_t>(from + 1);
  }
  if (line_in_text_ && from <= line_.size()) {
    // The line as it stands in the text ends in the line feed the content wants; a blank
    // line of a code block too.
    content_.append_text(line_.data() + from, line_.size() - from + 1);
    return;
  }
  if (from < line_.size()) content_.append(line_.substr(from));
  content_ += '\n';
}

// --- tables

bool BlockParser::try_table_start(Node*& container) {
  Node* p = container;
  if (lines_.empty()) return false;
  std::vector<Alignment> aligns;
  if (!parse_delimiter_row(line_.substr(first_nonspace_), aligns)) return false;
  // The header is the paragraph's last line.
  const LineStart& hl = lines_.back();
  std::string_view header(content_.data() + hl.offset, content_.size() - hl.offset - 1);
  std::vector<CellSpan> spans;
  split_row(header, spans);
  if (spans.size() != aligns.size()) return false;
  // Earlier lines stay a paragraph of their own (after their reference definitions).
  std::uint32_t header_line = hl.line;
  std::uint32_t header_col = hl.column;
  std::string header_text(header);
  if (lines_.size() > 1) {
    content_.resize(hl.offset);
    lines_.pop_back();
    std::uint32_t saved = line_no_;
    std::size_t saved_len = last_line_length_;
    line_no_ = header_line;  // the paragraph ends on the line before the header
    last_line_length_ = 0;
    container = p->parent;  // before finalising: a paragraph of definitions only goes away
    finalize(p);
    p->pos.end_line = header_line - 1;
    line_no_ = saved;
    last_line_length_ = saved_len;
  } else {
    // A single-line paragraph: a reference definition alone is no table header.
    if (!header_text.empty() && header_text[0] == '[') {
      std::string copy = header_text + "\n";
      if (parse_reference_definitions(s_, copy) > 0) {
        // Definitions were recorded already by the scan above: keep the paragraph as is.
        return false;
      }
    }
    container = p->parent;
    detach(p);
    open_.pop_back();
    content_.clear();
    lines_.clear();
  }
  while (open_.back() != container) finalize(open_.back());
  Node* t = arena_.make(NodeKind::Table, SourcePos{header_line, header_col, 0, 0});
  t->flags = kOpen;
  append_child(container, t);
  open_.push_back(t);
  container = t;
  aligns_ = aligns;
  cells_.clear();
  table_rows_ = 0;
  table_bytes_ = line_.size();  // the delimiter row; the header row counts itself
  add_table_row(t, true, header_text, header_col - 1);
  t->last->pos = SourcePos{header_line, header_col, header_line,
                           static_cast<std::uint32_t>(header_col - 1 + header_text.size())};
  return true;
}

void BlockParser::add_table_row(Node* table, bool header, std::string_view row,
                                std::size_t row_start) {
  Node* r = arena_.make(NodeKind::TableRow,
                        SourcePos{line_no_, static_cast<std::uint32_t>(row_start + 1), line_no_,
                                  static_cast<std::uint32_t>(row_start + row.size())});
  r->small = header ? 1 : 0;
  append_child(table, r);
  ++table_rows_;
  table_bytes_ += row.size();
  std::vector<CellSpan>& spans = row_spans_;
  split_row(row, spans);
  std::uint32_t ln = header ? static_cast<std::uint32_t>(table->pos.start_line) : line_no_;
  r->pos.start_line = r->pos.end_line = ln;
  for (std::size_t i = 0; i < aligns_.size(); ++i) {
    Node* cell = arena_.make(NodeKind::TableCell);
    append_child(r, cell);
    if (i >= spans.size()) {
      cell->pos = SourcePos{ln, 0, ln, 0};  // a cell the row does not write
    } else {
      auto [a, b, ra, rb] = spans[i];
      std::string_view text = row.substr(a, b - a);
      // "\|" stands for a pipe inside a cell.
      if (text.find("\\|") != std::string_view::npos) {
        cell_text_.clear();
        for (std::size_t k = a; k < b; ++k) {
          if (row[k] == '\\' && k + 1 < b && row[k + 1] == '|') continue;
          cell_text_ += row[k];
        }
        text = cell_text_;
      }
      // A cell spans everything between its pipes, blanks included.
      cell->pos = SourcePos{ln, static_cast<std::uint32_t>(row_start + ra + 1), ln,
                            static_cast<std::uint32_t>(row_start + rb)};
      // Filled in place: a cell built aside and copied in costs a stalled load per row.
      Cell& kept = cells_.emplace_back();
      kept.node = cell;
      kept.text = arena_.intern(text);
      kept.line = ln;
      kept.column = static_cast<std::uint32_t>(row_start + a + 1);
    }
  }
}

void BlockParser::finalize_table(Node* t) {
  Alignment* al = arena_.make_array<Alignment>(aligns_.size());
  std::copy(aligns_.begin(), aligns_.end(), al);
  t->table = TableData{al, static_cast<std::uint32_t>(aligns_.size()), 0};
  for (Node* r = t->first; r; r = r->next) ++t->table.rows;
  for (auto& c : cells_) {
    if (c.text.empty()) continue;
    LineStart one{0, c.line, c.column};
    set_pending(arena_, c.node, c.text, &one, 1);
  }
  cells_.clear();
  if (t->last) {
    t->pos.end_line = t->last->pos.end_line;
    t->pos.end_column = t->last->pos.end_column;
  }
}

// --- description lists

namespace {

// One HTML comment on one line, with nothing but white space around it. The markers the
// program's line passes write as comments ("<!--qnv-...") are none: authors' ones are
// escaped before the parse sees them.
bool lone_comment(std::string_view text) {
  while (!text.empty() && is_whitespace(text.back())) text.remove_suffix(1);
  while (!text.empty() && is_whitespace(text.front())) text.remove_prefix(1);
  return text.size() >= 7 && text.starts_with("<!--") && !text.starts_with("<!--qnv-") &&
         text.ends_with("-->") && text.find("-->", 4) == text.size() - 3 &&
         text.find('\n') == std::string_view::npos;
}

}  // namespace

// Makes paragraph `p` the term of a new, open description item, in the description list
// right before it when there is one. A term whose details follow it directly joins only a
// list that is already closed; a term closed by a blank line joins that list either way.
Node* BlockParser::wrap_term(Node* p, bool join_open_list) {
  Node* list = p->prev;
  if (!(list && list->kind == NodeKind::DescriptionList &&
        (join_open_list || !(list->flags & kOpen)))) {
    list = arena_.make(NodeKind::DescriptionList, p->pos);
    insert_before(p, list);
  }
  Node* item = arena_.make(NodeKind::DescriptionItem, p->pos);
  append_child(list, item);
  Node* term = arena_.make(NodeKind::DescriptionTerm, p->pos);
  append_child(item, term);
  append_child(term, p);
  list->flags = kOpen;
  item->flags = kOpen;
  open_.push_back(list);
  open_.push_back(item);
  return item;
}

bool BlockParser::try_details_start(Node*& container, bool all_matched) {
  if (indent_ > 3) return false;
  char c = peek(first_nonspace_);
  if ((c != ':' && c != '~') || !is_space_or_tab(peek(first_nonspace_ + 1))) return false;
  Node* item = nullptr;
  bool blank_before = false;
  if (container->kind == NodeKind::DescriptionItem) {
    item = container;
  } else if (container->kind == NodeKind::Paragraph && all_matched && tip() == container) {
    // The open paragraph is the term.
    Node* p = container;
    container = p->parent;
    finalize(p);
    if (p->parent == nullptr) return false;  // it held only reference definitions
    item = wrap_term(p, /*join_open_list=*/false);
  } else if (!container->last && container->kind != NodeKind::Paragraph) {
    return false;
  } else {
    // A term closed by a blank line: the details stand apart from it (loose). A lone HTML
    // comment is a term too: sites write a term as a comment their build expands
    // ("<!-- md:option name -->"); it ends on its own line, with or without a blank after.
    Node* p = container->last;
    const bool comment = p && p->kind == NodeKind::HtmlBlock && lone_comment(p->literal.view());
    if (!p || (p->kind != NodeKind::Paragraph && !comment) || (p->flags & kOpen) ||
        tip() != container)
      return false;
    blank_before = !comment || (p->flags & kLastLineBlank);
    if (comment) {
      // The comment ended on its own line, where a block is taken to end on the line before.
      std::string_view line = p->literal.view();
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      p->pos.end_line = p->pos.start_line;
      p->pos.end_column = static_cast<std::uint32_t>(p->pos.start_column - 1 + line.size());
    }
    item = wrap_term(p, /*join_open_list=*/true);
    container = item;
  }
  if (blank_before) item->small = 2;
  if (container != item) container = item;
  std::size_t marker_col = first_nonspace_column_;
  std::uint32_t start = static_cast<std::uint32_t>(first_nonspace_ + 1);
  advance_offset(first_nonspace_ + 1 - offset_, false);
  // One to four spaces after the marker set the content's indentation.
  std::size_t save_off = offset_, save_col = column_;
  bool save_tab = partial_tab_;
  find_first_nonspace();
  std::size_t spaces = first_nonspace_column_ - column_;
  if (blank_ || spaces > 4) {
    offset_ = save_off;
    column_ = save_col;
    partial_tab_ = save_tab;
    advance_offset(1, true);
    spaces = 1;
  } else {
    advance_offset(spaces, true);
  }
  Node* d = add_child(container, NodeKind::DescriptionDetails, start);
  d->list.padding = static_cast<std::uint32_t>(column_ - marker_col);
  d->list.marker_offset = 0;
  return true;
}

// --- front matter

std::size_t BlockParser::front_matter(std::string_view text) {
  std::string_view delim = opt_.front_matter_delimiter;
  std::size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  std::string_view rest = text.substr(start);
  if (rest.size() < delim.size() + 1 || rest.substr(0, delim.size()) != delim) return 0;
  std::size_t after = delim.size();
  if (rest[after] == '\n') {
    after += 1;
  } else if (rest[after] == '\r' && after + 1 < rest.size() && rest[after + 1] == '\n') {
    after += 2;
  } else {
    return 0;
  }
  std::string needle = "\n" + std::string(delim);
  std::size_t close = rest.find(needle, after - 1 > 0 ? after - 1 : 0);
  if (close == std::string_view::npos || close + 1 < after) return 0;
  if (close + 1 == after) {
    // "---", a line feed and "---" right after it holds no line.
    close = rest.find(needle, after);
    if (close == std::string_view::npos) return 0;
  }
  std::size_t end = rest.find('\n', close + 1);
  end = end == std::string_view::npos ? rest.size() : end + 1;
  return start + end;
}

// --- the line loop

bool BlockParser::match_continuation(Node* b, bool& line_done) {
  find_first_nonspace();
  switch (b->kind) {
    case NodeKind::BlockQuote:
    case NodeKind::Alert:
      if (indent_ <= 3 && peek(first_nonspace_) == '>') {
        advance_offset(first_nonspace_ + 1 - offset_, false);
        if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
        return true;
      }
      return false;
    case NodeKind::Item:
    case NodeKind::TaskItem: {
      std::size_t need = b->list.marker_offset + b->list.padding;
      if (indent_ >= need) {
        advance_offset(need, true);
        return true;
      }
      if (blank_ && b->first) {
        advance_offset(first_nonspace_ - offset_, false);
        return true;
      }
      return false;
    }
    case NodeKind::DescriptionDetails: {
      std::size_t need = b->list.padding;
      if (indent_ >= need) {
        advance_offset(need, true);
        return true;
      }
      if (blank_ && b->first) {
        advance_offset(first_nonspace_ - offset_, false);
        return true;
      }
      return false;
    }
    case NodeKind::FootnoteDefinition:
      if (indent_ >= 4) {
        advance_offset(4, true);
        return true;
      }
      if (blank_) {
        advance_offset(first_nonspace_ - offset_, false);
        return true;
      }
      return false;
    case NodeKind::List:
    case NodeKind::DescriptionList:
    case NodeKind::DescriptionItem:
      return true;
    case NodeKind::CodeBlock:
      if (b->code.fenced) {
        if (indent_ <= 3 && peek(first_nonspace_) == b->code.fence_char) {
          std::size_t n = closing_fence(line_.substr(first_nonspace_), b->code.fence_char);
          if (n >= b->code.fence_length) {
            line_done = true;
            finalize(b);
            return false;
          }
        }
        // Skip the fence's own indentation, column by column: a tab may stand for part of
        // it, and the rest of that tab for the container's.
        std::size_t i = b->code.fence_offset;
        while (i > 0 && is_space_or_tab(peek(offset_))) {
          advance_offset(1, true);
          --i;
        }
        return true;
      }
      if (indent_ >= 4) {
        advance_offset(4, true);
        return true;
      }
      if (blank_) {
        advance_offset(first_nonspace_ - offset_, false);
        return true;
      }
      return false;
    case NodeKind::HtmlBlock:
      return !(blank_ && (b->small == 6 || b->small == 7));
    case NodeKind::Paragraph:
      return !blank_;
    case NodeKind::Table:
      return !blank_ &&
             (table_rows_ + 1) * aligns_.size() <= kFreeCells + table_bytes_ + line_.size();
    case NodeKind::ThematicBreak:
      // Blank lines after a break extend it, as CommonMark's reference tooling reports.
      return blank_;
    default:
      return false;
  }
}

// Most lines go on with the one leaf open at the document's top: a paragraph, code or raw
// HTML. Such a line is matched, checked for block starts and added here in one step; one
// that may close the leaf or open a block returns false, with nothing changed that the
// general path does not set again.
bool BlockParser::continue_leaf() {
  Node* doc = open_[0];
  find_first_nonspace();
  if (open_.size() == 1 || (blank_ && open_[1]->kind == NodeKind::Paragraph)) {
    if (!blank_) {
      // Prose at the top starts a paragraph.
      if (indent_ >= 4 || kOpensBlock[static_cast<unsigned char>(line_[first_nonspace_])])
        return false;
      doc->flags &= static_cast<std::uint8_t>(~kLastLineBlank);
      Node* container = doc;
      add_child(container, NodeKind::Paragraph, static_cast<std::uint32_t>(first_nonspace_ + 1));
      content_.clear();
      lines_.clear();
      add_line(first_nonspace_);
      last_line_length_ = line_.size();
      return true;
    }
    // A blank line closes the paragraph and opens nothing.
    if (open_.size() == 2) finalize(open_[1]);
    if (doc->last) doc->last->flags |= kLastLineBlank;
    doc->flags |= kLastLineBlank;
    last_line_length_ = line_.size();
    return true;
  }
  Node* b = open_[1];
  std::size_t from = first_nonspace_;
  bool starts = false;
  switch (b->kind) {
    case NodeKind::Paragraph: {
      // An indented line cannot interrupt a paragraph.
      if (indent_ < 4 && kOpensBlock[static_cast<unsigned char>(line_[first_nonspace_])])
        return false;
      starts = true;
      break;
    }
    case NodeKind::CodeBlock: {
      // Tabs wider than a column in the indentation take the column by column path.
      if (first_nonspace_column_ != first_nonspace_) return false;
      if (b->code.fenced) {
        if (indent_ <= 3 && !blank_ && line_[first_nonspace_] == b->code.fence_char &&
            closing_fence(line_.substr(first_nonspace_), b->code.fence_char) >=
                b->code.fence_length) {
          finalize(b);
          last_line_length_ = line_.size();
          return true;
        }
        from = std::min<std::size_t>(b->code.fence_offset, first_nonspace_);
      } else {
        if (blank_ || indent_ < 4) return false;
        from = 4;
      }
      break;
    }
    case NodeKind::HtmlBlock: {
      if (blank_) return false;
      from = 0;
      break;
    }
    default:
      return false;
  }
  if (from > 0) advance_offset(from, false);
  b->flags &= static_cast<std::uint8_t>(~kLastLineBlank);
  doc->flags &= static_cast<std::uint8_t>(~kLastLineBlank);
  add_line(from, starts);
  if (b->kind == NodeKind::HtmlBlock && b->small >= 1 && b->small <= 5 &&
      html_block_end(b->small, line_))
    finalize(b);
  last_line_length_ = line_.size();
  return true;
}

void BlockParser::process_line() {
  offset_ = column_ = 0;
  partial_tab_ = false;
  blank_ = false;
  fns_valid_ = false;
  if (open_.size() <= 2 && line_no_ != 1 && continue_leaf()) return;
  if (line_no_ == 1 && line_.substr(0, 3) == "\xEF\xBB\xBF") {
    // A byte-order mark is no content; columns still count its bytes.
    offset_ = 3;
  }
  std::size_t matched = 1;
  bool line_done = false;
  for (; matched < open_.size(); ++matched) {
    if (!match_continuation(open_[matched], line_done)) break;
  }
  if (line_done) {
    last_line_length_ = line_.size();
    return;
  }
  Node* last_matched = open_[matched - 1];
  bool all_matched = matched == open_.size();
  if (all_matched && last_matched->kind == NodeKind::Paragraph) {
    // A paragraph's next line inside containers: no block start, and nothing lazy.
    find_first_nonspace();
    if (!blank_ &&
        (indent_ >= 4 || !kOpensBlock[static_cast<unsigned char>(line_[first_nonspace_])])) {
      for (Node* p = last_matched; p; p = p->parent)
        p->flags &= static_cast<std::uint8_t>(~kLastLineBlank);
      add_line(first_nonspace_);
      last_line_length_ = line_.size();
      return;
    }
  }
  Node* container = last_matched;
  const std::span<const std::uint32_t> unlazy = opt_.unlazy_lines;
  while (unlazy_next_ < unlazy.size() && unlazy[unlazy_next_] < line_no_) ++unlazy_next_;
  refuse_lazy_ = unlazy_next_ < unlazy.size() && unlazy[unlazy_next_] == line_no_;
  bool maybe_lazy = tip()->kind == NodeKind::Paragraph && !refuse_lazy_;
  // Nothing opens inside code or raw HTML: their lines, many in most texts, skip the call.
  if (container->kind != NodeKind::CodeBlock && container->kind != NodeKind::HtmlBlock)
    open_new_blocks(container, all_matched, maybe_lazy);
  add_text(container, last_matched);
  last_line_length_ = line_.size();
}

void BlockParser::open_new_blocks(Node*& container, bool all_matched, bool maybe_lazy) {
  while (container->kind != NodeKind::CodeBlock && container->kind != NodeKind::HtmlBlock) {
    find_first_nonspace();
    bool indented = indent_ >= 4;
    char c = peek(first_nonspace_);
    // Prose lines start with a byte that opens nothing.
    if (!indented && !kOpensBlock[static_cast<unsigned char>(c)]) break;
    std::uint32_t col = static_cast<std::uint32_t>(first_nonspace_ + 1);
    std::string_view rest = line_.substr(std::min(first_nonspace_, line_.size()));
    if (!indented && c == '>') {
      advance_offset(first_nonspace_ + 1 - offset_, false);
      if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
      add_child(container, NodeKind::BlockQuote, col);
      continue;
    }
    if (indented) {
      if (!maybe_lazy && !blank_) {
        advance_offset(4, true);
        Node* b =
            add_child(container, NodeKind::CodeBlock, static_cast<std::uint32_t>(offset_ + 1));
        b->code = CodeData{};
      }
      break;
    }
    if (c == '#') {
      std::size_t level = 0, content_start = 0, content_end = 0;
      if (atx_heading(rest, level, content_start, content_end)) {
        Node* h = add_child(container, NodeKind::Heading, col);
        h->heading = HeadingData{static_cast<std::uint8_t>(level), false};
        // Ends with its text; an empty heading at its opening run, or with the line when
        // nothing closes it.
        if (content_end > content_start) {
          heading_end_ = static_cast<std::uint32_t>(first_nonspace_ + content_end);
        } else {
          std::string_view tail = rest.substr(level);
          bool closed = tail.find('#') != std::string_view::npos;
          heading_end_ =
              static_cast<std::uint32_t>(closed ? first_nonspace_ + level : line_.size());
        }
        lines_.clear();
        content_.clear();
        lines_.push_back(
            {0, line_no_, static_cast<std::uint32_t>(first_nonspace_ + content_start + 1)});
        // A view of the text until the heading closes; a line with NUL bytes replaced is
        // gone by then.
        if (line_is_text_)
          content_.append_text(rest.data() + content_start, content_end - content_start);
        else
          content_.assign(rest.substr(content_start, content_end - content_start));
        content_from_ = rest.data() + content_start;
        advance_offset(line_.size() - offset_, false);
        break;
      }
    }
    if (c == '`' || c == '~') {
      std::size_t fence_len = 0;
      std::string_view info;
      if (opening_fence(rest, fence_len, info)) {
        Node* b = add_child(container, NodeKind::CodeBlock, col);
        b->code = CodeData{};
        b->code.fenced = true;
        b->code.fence_char = c;
        b->code.fence_length = static_cast<std::uint32_t>(fence_len);
        b->code.fence_offset = static_cast<std::uint8_t>(indent_);
        // Most info strings hold no escape or entity: kept without the decoded copy.
        if (info.find_first_of("\\&") != std::string_view::npos)
          b->code.info = arena_.intern(unescape(info));
        else
          b->code.info = opt_.borrow_text && line_is_text_ ? info : arena_.intern(info);
        content_.clear();
        lines_.clear();
        advance_offset(line_.size() - offset_, false);
        break;
      }
    }
    if (c == '<') {
      int type = html_block_start(rest);
      if (type == 7 && (container->kind == NodeKind::Paragraph || (!all_matched && maybe_lazy)))
        type = 0;
      if (type) {
        Node* b = add_child(container, NodeKind::HtmlBlock, col);
        b->small = static_cast<std::uint8_t>(type);
        content_.clear();
        lines_.clear();
        break;
      }
    }
    if (container->kind == NodeKind::Paragraph && all_matched && (c == '=' || c == '-')) {
      int level = setext_underline(rest);
      if (level) {
        // Reference definitions at the start go first; nothing left means no heading.
        Node* p = container;
        if (!content_.empty() && content_[0] == '[') {
          std::size_t used = parse_reference_definitions(s_, content_);
          if (used) drop_content_prefix(content_, lines_, used, content_from_);
        }
        if (!content_.empty()) {
          p->kind = NodeKind::Heading;
          p->heading = HeadingData{static_cast<std::uint8_t>(level), true};
          // Trailing whitespace of the last content line is not part of the heading.
          while (!content_.empty() && is_whitespace(content_.back())) content_.pop_back();
          advance_offset(line_.size() - offset_, false);
          break;
        }
      }
    }
    if (!(container->kind == NodeKind::Paragraph && !all_matched) &&
        (c == '*' || c == '-' || c == '_') &&
        thematic_break_at(std::min(first_nonspace_, line_.size()))) {
      add_child(container, NodeKind::ThematicBreak, col);
      advance_offset(line_.size() - offset_, false);
      break;
    }
    if (opt_.footnotes && c == '[' && peek(first_nonspace_ + 1) == '^') {
      std::size_t label_end = 0;
      if (std::size_t n = footnote_definition_start(rest, label_end)) {
        std::string_view label = rest.substr(2, label_end - 2);
        Node* f = add_child(container, NodeKind::FootnoteDefinition, col);
        f->footnote_def = FootnoteDefinitionData{arena_.intern(label), 0, 0};
        std::string key = normalize_label(label);
        s_.footnotes.emplace(std::move(key), f);
        advance_offset(first_nonspace_ + n - offset_, false);
        continue;
      }
    }
    if (opt_.description_lists && (c == ':' || c == '~') &&
        try_details_start(container, all_matched)) {
      continue;
    }
    if (c == '-' || c == '+' || c == '*' || is_digit(c)) {
      ListMarker m;
      bool interrupts = container->kind == NodeKind::Paragraph;
      if (list_marker(rest, interrupts, m)) {
        std::size_t marker_col = first_nonspace_column_;
        advance_offset(first_nonspace_ + m.width - offset_, false);
        // Content indentation: one to four spaces after the marker; more, or none before
        // the line's end, counts as one.
        std::size_t save_off = offset_, save_col = column_;
        bool save_tab = partial_tab_;
        std::size_t spaces = 0;
        while (spaces <= 5 && is_space_or_tab(peek(offset_))) {
          std::size_t before = column_;
          advance_offset(1, true);
          spaces += column_ - before;
        }
        bool rest_blank = offset_ >= line_.size();
        if (spaces >= 5 || spaces < 1 || rest_blank) {
          offset_ = save_off;
          column_ = save_col;
          partial_tab_ = save_tab;
          if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
        }
        // `column_ - marker_col` is the content's indentation past the marker start.
        std::uint32_t padding = rest_blank ? static_cast<std::uint32_t>(m.width + 1)
                                           : static_cast<std::uint32_t>(column_ - marker_col);
        std::uint32_t marker_offset = static_cast<std::uint32_t>(indent_);
        if (container->kind != NodeKind::List || container->list.type != m.type ||
            container->list.delim != m.delim || container->list.bullet != m.bullet) {
          Node* l = add_child(container, NodeKind::List, col);
          l->list =
              ListData{m.type, m.delim, m.bullet, true, false, m.start, marker_offset, padding};
        }
        Node* item = add_child(container, NodeKind::Item, col);
        item->list = ListData{m.type, m.delim, m.bullet,      true,
                              false,  m.start, marker_offset, static_cast<std::uint32_t>(padding)};
        // Items count the marker's own indentation from the container's column.
        item->list.marker_offset = 0;
        item->list.padding = static_cast<std::uint32_t>(padding + marker_offset);
        continue;
      }
    }
    if (opt_.tables && container->kind == NodeKind::Paragraph && all_matched &&
        tip() == container && (c == '|' || c == ':' || c == '-') && try_table_start(container)) {
      advance_offset(line_.size() - offset_, false);
      break;
    }
    break;
  }
}

bool BlockParser::thematic_break_at(std::size_t from) {
  if (from >= line_.size()) return false;
  const char c = line_[from];
  BreakScan& b = break_scan_;
  if (b.line_no != line_no_ || b.line != line_.data() || b.size != line_.size() || b.c != c) {
    b = BreakScan{line_no_, line_.data(), line_.size(), c, 0, 0};
    std::size_t seen = 0;
    for (std::size_t i = line_.size(); i > 0; --i) {
      char ch = line_[i - 1];
      if (ch == c) {
        if (++seen == 3 && b.third_last == 0) b.third_last = i;
      } else if (!is_space_or_tab(ch) && ch != '\r' && ch != '\n') {
        b.last_other = i;
        break;
      }
    }
  }
  return b.last_other <= from && b.third_last > from;
}

void BlockParser::add_text(Node* container, Node* last_matched) {
  find_first_nonspace();
  Node* t = tip();
  if (t != last_matched && container == last_matched && !blank_ && t->kind == NodeKind::Paragraph &&
      !refuse_lazy_) {
    // Lazy continuation line.
    add_line(first_nonspace_);
    return;
  }
  close_unmatched(container);
  if (blank_ && container->last) container->last->flags |= kLastLineBlank;
  // Remember blank lines for list tightness.
  bool lb = blank_ &&
            !(container->kind == NodeKind::BlockQuote || container->kind == NodeKind::Alert ||
              container->kind == NodeKind::Heading || container->kind == NodeKind::ThematicBreak ||
              (container->kind == NodeKind::CodeBlock && container->code.fenced) ||
              ((container->kind == NodeKind::Item || container->kind == NodeKind::TaskItem ||
                container->kind == NodeKind::DescriptionDetails) &&
               !container->first && container->pos.start_line == line_no_));
  if (lb)
    container->flags |= kLastLineBlank;
  else
    container->flags &= static_cast<std::uint8_t>(~kLastLineBlank);
  for (Node* p = container->parent; p; p = p->parent)
    p->flags &= static_cast<std::uint8_t>(~kLastLineBlank);

  switch (container->kind) {
    case NodeKind::CodeBlock:
      if (container->code.fenced && container->pos.start_line == line_no_) return;  // the fence
      add_line(offset_, false);
      return;
    case NodeKind::HtmlBlock: {
      add_line(offset_, false);
      int type = container->small;
      if (type >= 1 && type <= 5 &&
          html_block_end(type, line_.substr(std::min(offset_, line_.size())))) {
        finalize(container);
      }
      return;
    }
    case NodeKind::Heading:
    case NodeKind::ThematicBreak:
      return;
    case NodeKind::Table:
      if (!blank_) {
        std::size_t end = line_.size();
        add_table_row(container, false, line_.substr(first_nonspace_, end - first_nonspace_),
                      first_nonspace_);
      }
      return;
    default:
      break;
  }
  if (blank_) return;
  if (container->kind == NodeKind::Paragraph) {
    add_line(first_nonspace_);
    return;
  }
  if (container->kind == NodeKind::DescriptionItem ||
      container->kind == NodeKind::DescriptionList) {
    while (container->kind == NodeKind::DescriptionItem ||
           container->kind == NodeKind::DescriptionList) {
      finalize(container);
      container = container->parent;
    }
  }
  add_child(container, NodeKind::Paragraph, static_cast<std::uint32_t>(first_nonspace_ + 1));
  content_.clear();
  lines_.clear();
  add_line(first_nonspace_);
}

Node* BlockParser::run(std::string_view text) {
  text_ = text;
  Node* doc = arena_.make(NodeKind::Document, SourcePos{1, 1, 0, 0});
  doc->flags = kOpen;
  open_.push_back(doc);
  std::size_t pos = 0;
  if (!opt_.front_matter_delimiter.empty()) {
    if (std::size_t fm = front_matter(text)) {
      std::string_view lit = text.substr(0, fm);
      std::uint32_t lines = static_cast<std::uint32_t>(std::count(lit.begin(), lit.end(), '\n'));
      std::string_view last = lit;
      if (!last.empty() && last.back() == '\n') last.remove_suffix(1);
      if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
      std::size_t nl = last.rfind('\n');
      std::size_t last_len = nl == std::string_view::npos ? last.size() : last.size() - nl - 1;
      if (lit.back() != '\n') ++lines;
      Node* f = arena_.make(NodeKind::FrontMatter,
                            SourcePos{1, 1, lines, static_cast<std::uint32_t>(last_len)});
      f->literal = arena_.intern(lit);
      append_child(doc, f);
      line_no_ = lines;
      last_line_length_ = last_len;
      pos = fm;
    }
  }
  // The next LF, CR and NUL are each looked up once per stretch of text without them (most
  // texts have no CR or NUL), so a line ends at its LF, found with memchr as they are. A text
  // whose lines end in CR alone then costs one search to its end, not one a line.
  auto find_from = [&](char c) { return std::min(text.find(c, pos), text.size()); };
  // Lines are short: sixteen bytes a step in place finds most line feeds in a step or two,
  // for less than the library call's setup.
  auto next_line_feed = [&] {
    std::size_t i = pos;
    while (text.size() - i >= 16) {
      const util::bytes16::Bytes v = util::bytes16::load(text.data() + i);
      const unsigned f = util::bytes16::first_set(v == '\n');
      if (f < 16) return i + f;
      i += 16;
      if (i - pos >= 64) return std::min(text.find('\n', i), text.size());
    }
    return std::min(text.find('\n', i), text.size());
  };
  std::size_t next_lf = find_from('\n'), next_cr = find_from('\r'), next_nul = find_from('\0');
  while (pos < text.size()) {
    if (next_lf < pos) next_lf = next_line_feed();
    if (next_cr < pos) next_cr = find_from('\r');
    if (next_nul < pos) next_nul = find_from('\0');
    std::size_t end = std::min(next_lf, next_cr);
    line_ = std::string_view(text.data() + pos, end - pos);
    line_in_text_ = end == next_lf && end < text.size();
    line_is_text_ = true;
    if (next_nul < end) {
      line_in_text_ = line_is_text_ = false;
      nul_line_.clear();
      for (char ch : line_) {
        if (ch == 0)
          nul_line_ += "\xEF\xBF\xBD";
        else
          nul_line_ += ch;
      }
      line_ = nul_line_;
    }
    ++line_no_;
    process_line();
    // Only a line that ends in a CR can end in CR LF.
    if (end == next_cr && end + 1 < text.size() && text[end + 1] == '\n')
      pos = end + 2;
    else
      pos = end + 1;
    // The lines of a fenced code block at the top whose view of the text ends here, up to
    // one that may close it or is not its bytes and LF as they stand, only extend the view.
    Node* code = open_.back();
    if (open_.size() == 2 && code->kind == NodeKind::CodeBlock && code->code.fenced &&
        code->code.fence_offset == 0 && pos < text.size() && content_.ends_at(text.data() + pos)) {
      if (next_cr < pos) next_cr = find_from('\r');
      if (next_nul < pos) next_nul = find_from('\0');
      const char fence = code->code.fence_char;
      while (pos < text.size()) {
        next_lf = next_line_feed();
        if (next_lf >= text.size() || next_cr < next_lf || next_nul < next_lf) break;
        std::size_t i = pos;
        while (i < next_lf && is_space_or_tab(text[i])) ++i;
        if (i < next_lf && text[i] == fence) break;
        ++line_no_;
        content_.extend(next_lf + 1 - pos);
        last_line_length_ = next_lf - pos;
        pos = next_lf + 1;
      }
    }
  }
  at_end_ = true;
  if (line_no_ == 0) line_no_ = 1;
  while (!open_.empty()) finalize(open_.back());
  return doc;
}

}  // namespace
}  // namespace detail

Node* parse(Arena& arena, std::string_view text, const Options& options) {
  detail::Shared shared{arena, options, {}, {}, 0};
  detail::BlockParser bp(shared);
  Node* doc = bp.run(text);
  detail::parse_inlines(shared, doc);
  return doc;
}

}  // namespace quarnel::markdown

// Inline content: code spans, emphasis by CommonMark's delimiter algorithm, links, raw HTML,
// and the inline extensions. Every scan that could be repeated from many starting points is
// cached so that no input takes quadratic time.

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "autolinks.hpp"
#include "quarnel/util/bytes16.hpp"
#include "chars.hpp"
#include "parse_state.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::markdown::detail {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Whether unescaping could change `s`: it holds a backslash or an ampersand. A find_first_of
// over two bytes costs a library call a byte.
bool needs_unescape(std::string_view s) {
  std::size_t i = 0;
  for (; s.size() - i >= 16; i += 16) {
    const util::bytes16::Bytes v = util::bytes16::load(s.data() + i);
    if (util::bytes16::any((v == '\\') | (v == '&'))) return true;
  }
  if (i == s.size()) return false;
  // The last bytes from a copy padded with NULs, in one step.
  char tail[16] = {};
  std::memcpy(tail, s.data() + i, s.size() - i);
  const util::bytes16::Bytes v = util::bytes16::load(tail);
  return util::bytes16::any((v == '\\') | (v == '&'));
}

struct Delim {
  Node* node;
  std::size_t prev, next;
  char c;
  std::uint32_t orig, rem;
  bool can_open, can_close;
};

struct Bracket {
  Node* node;
  std::size_t delim_bottom;  // last delimiter when the bracket was pushed
  std::size_t start;         // offset of "[" or "!["
  std::size_t content;       // offset after the opener
  bool image;
  bool active;
};

class InlineParser {
 public:
  explicit InlineParser(Shared& sh) : sh_(sh), arena_(sh.arena), opt_(sh.options) {
    std::memset(special_, 0, sizeof special_);
    for (unsigned char c : std::string_view("\n\\`&<*_[]!")) special_[c] = 1;
    if (opt_.strikethrough) special_[static_cast<unsigned char>('~')] = 1;
    if (opt_.math_dollars || opt_.math_code) special_[static_cast<unsigned char>('$')] = 1;
  }

  void parse(const PendingInlines& leaf);

 private:
  // Positions. Most offsets fall on the cursor's line, whose stretch of the content is
  // kept beside the table: one compare finds them.
  void locate(std::size_t off, std::uint32_t& line, std::uint32_t& col) {
    if (off - cursor_from_ < cursor_size_) {
      line = cursor_line_;
      col = cursor_column_ + static_cast<std::uint32_t>(off - cursor_from_);
      return;
    }
    locate_far(off, line, col);
  }
  void locate_far(std::size_t off, std::uint32_t& line, std::uint32_t& col);
  void set_cursor(std::uint32_t i);
  SourcePos span(std::size_t a, std::size_t b) {  // bytes [a, b)
    SourcePos p;
    locate(a, p.start_line, p.start_column);
    locate(b > a ? b - 1 : a, p.end_line, p.end_column);
    return p;
  }
  std::size_t offset_of(std::string_view piece) const {
    return static_cast<std::size_t>(piece.data() - s_.data());
  }

  // The end of the run of bytes without inline syntax that starts at `from`.
  std::size_t plain_end(std::size_t from) const;
  Node* add(NodeKind kind, std::size_t a, std::size_t b);
  Node* add_text(std::size_t a, std::size_t b);
  // A text node that a delimiter or bracket refers to: never extended.
  Node* add_marker_text(std::size_t a, std::size_t b);
  Node* add_text_literal(std::string_view lit, std::size_t a, std::size_t b);

  void handle_newline();
  void handle_backslash();
  void handle_backticks(bool math);
  void handle_entity();
  void handle_lt();
  void handle_delim(char c);
  void handle_open_bracket(bool image);
  void handle_close_bracket();
  void handle_dollar();

  std::size_t find_backtick_run(std::size_t from, std::size_t len);
  std::size_t scan_html(std::size_t pos);
  std::size_t find_cached(std::string_view what, std::size_t from, std::size_t slot);

  void push_delim(Node* node, char c, std::uint32_t n, bool open, bool close);
  void remove_delim(std::size_t i);
  void process_emphasis(std::size_t bottom);
  void merge_texts(Node* block);

  Shared& sh_;
  Arena& arena_;
  const Options& opt_;
  unsigned char special_[256];

  std::string_view s_;
  std::size_t pos_ = 0;
  Node* plain_text_ = nullptr;
  Node* block_ = nullptr;
  const LineStart* lines_ = nullptr;
  std::uint32_t line_count_ = 0;
  std::uint32_t line_cursor_ = 0;
  // The cursor's line: content offsets [cursor_from_, cursor_from_ + cursor_size_).
  std::size_t cursor_from_ = 0;
  std::size_t cursor_size_ = 0;
  std::uint32_t cursor_line_ = 0;
  std::uint32_t cursor_column_ = 0;

  std::vector<Delim> delims_;
  std::size_t last_delim_ = npos;
  std::vector<Bracket> brackets_;

  // Every backtick run of the content as (length, start), ordered by both, built when a
  // closer is not the next run.
  std::vector<std::pair<std::size_t, std::size_t>> runs_;
  bool runs_built_ = false;
  // find_cached: per slot, the start from which a search failed.
  std::array<std::size_t, 8> fail_from_{};
  // Math closers: the last query range answered per kind.
  std::array<std::pair<std::size_t, std::size_t>, 2> math_memo_{};
  std::string scratch_;
  // Whether a text node holds bytes that are no piece of the content in its order (an
  // escaped character or a decoded entity): a link may then form where the content has none.
  bool rewritten_text_ = false;
};

void InlineParser::set_cursor(std::uint32_t i) {
  line_cursor_ = i;
  if (i >= line_count_) {
    cursor_from_ = cursor_size_ = 0;
    return;
  }
  cursor_from_ = lines_[i].offset;
  cursor_size_ = i + 1 < line_count_ ? lines_[i + 1].offset - cursor_from_ : npos - cursor_from_;
  cursor_line_ = lines_[i].line;
  cursor_column_ = lines_[i].column;
}

void InlineParser::locate_far(std::size_t off, std::uint32_t& line, std::uint32_t& col) {
  if (line_count_ == 0) {
    line = col = 0;
    return;
  }
  // Offsets arrive mostly in order, so a few steps on from the cursor usually find the
  // line; anything further, or behind it (emphasis closed far below its opener), is a
  // binary search, so that a leaf of many lines is never walked from its start again.
  std::uint32_t i = line_cursor_;
  // Most offsets fall on the cursor's own line.
  if (i < line_count_ && lines_[i].offset <= off &&
      (i + 1 == line_count_ || lines_[i + 1].offset > off)) {
    line = lines_[i].line;
    col = lines_[i].column + static_cast<std::uint32_t>(off - lines_[i].offset);
    return;
  }
  const auto offset_after = [this](std::uint32_t from, std::uint32_t to, std::size_t at) {
    const LineStart* first =
        std::upper_bound(lines_ + from, lines_ + to, at,
                         [](std::size_t o, const LineStart& l) { return o < l.offset; });
    return static_cast<std::uint32_t>(first - lines_);
  };
  if (i >= line_count_ || lines_[i].offset > off) {
    const std::uint32_t after = offset_after(0, i < line_count_ ? i : line_count_, off);
    i = after == 0 ? 0 : after - 1;
  } else {
    for (int step = 0; step < 8 && i + 1 < line_count_ && lines_[i + 1].offset <= off; ++step) ++i;
    if (i + 1 < line_count_ && lines_[i + 1].offset <= off)
      i = offset_after(i + 1, line_count_, off) - 1;
  }
  set_cursor(i);
  line = lines_[i].line;
  col = lines_[i].column + static_cast<std::uint32_t>(off - lines_[i].offset);
}

Node* InlineParser::add(NodeKind kind, std::size_t a, std::size_t b) {
  Node* n = arena_.make(kind, span(a, b));
  append_new_child(block_, n);
  return n;
}

Node* InlineParser::add_text(std::size_t a, std::size_t b) {
  // Prose that follows prose directly extends it: fewer nodes to make and merge.
  Node* last = block_->last;
  if (last && last == plain_text_ && last->literal.data() + last->literal.size() == s_.data() + a) {
    last->literal = std::string_view(last->literal.data(), last->literal.size() + (b - a));
    locate(b - 1, last->pos.end_line, last->pos.end_column);
    return last;
  }
  Node* n = add(NodeKind::Text, a, b);
  n->literal = s_.substr(a, b - a);
  plain_text_ = n;
  return n;
}

Node* InlineParser::add_marker_text(std::size_t a, std::size_t b) {
  Node* n = add(NodeKind::Text, a, b);
  n->literal = s_.substr(a, b - a);
  return n;
}

Node* InlineParser::add_text_literal(std::string_view lit, std::size_t a, std::size_t b) {
  Node* n = add(NodeKind::Text, a, b);
  n->literal = lit;
  return n;
}

// The lanes of the 16 bytes at `p` that hold a byte that can start inline syntax under some
// options (the table then says which are special under these). "[\\]^_`" is one range: "^"
// only costs a look at the table.
util::bytes16::Bytes syntax_candidates(const unsigned char* p) {
  const util::bytes16::Bytes v = util::bytes16::load(p);
  return (v == '\n') | (v == '&') | (v == '<') | (v == '*') | (v == '!') | (v == '~') | (v == '$') |
         (static_cast<util::bytes16::Bytes>(v - '[') <= '`' - '[');
}

std::size_t InlineParser::plain_end(std::size_t from) const {
  // Sixteen bytes a step, straight to each candidate: prose is most of the content.
  const auto* begin = reinterpret_cast<const unsigned char*>(s_.data());
  const auto* p = begin + from;
  const auto* end = begin + s_.size();
  while (end - p >= 16) {
    const unsigned f = util::bytes16::first_set(syntax_candidates(p));
    if (f == 16) {
      p += 16;
      continue;
    }
    p += f;
    if (special_[*p]) return static_cast<std::size_t>(p - begin);
    ++p;
  }
  if (p == end) return s_.size();
  if (end - begin >= 16) {
    // The last bytes, as the lanes of the 16 that end the content from `p` on.
    static constexpr util::bytes16::Bytes lane = {0, 1, 2,  3,  4,  5,  6,  7,
                                                  8, 9, 10, 11, 12, 13, 14, 15};
    const auto* last = end - 16;
    const auto skip = static_cast<unsigned char>(p - last);
    auto m = syntax_candidates(last) & (lane >= skip);
    for (;;) {
      const unsigned f = util::bytes16::first_set(m);
      if (f == 16) return s_.size();
      if (special_[last[f]]) return static_cast<std::size_t>(last + f - begin);
      m &= lane != static_cast<unsigned char>(f);
    }
  }
  while (p < end && !special_[*p]) ++p;
  return static_cast<std::size_t>(p - begin);
}

void InlineParser::parse(const PendingInlines& leaf) {
  block_ = leaf.node;
  s_ = leaf.content;
  // Final whitespace of the content is not part of it.
  while (!s_.empty() && is_whitespace(s_.back())) s_.remove_suffix(1);
  std::size_t lead = 0;
  while (lead < s_.size() && is_space_or_tab(s_[lead])) ++lead;
  lines_ = leaf.lines;
  plain_text_ = nullptr;
  line_count_ = leaf.line_count;
  set_cursor(0);
  pos_ = lead;
  delims_.clear();
  last_delim_ = npos;
  brackets_.clear();
  runs_built_ = false;
  fail_from_.fill(npos);
  math_memo_.fill({npos, npos});
  rewritten_text_ = false;

  while (pos_ < s_.size()) {
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (!special_[c]) {
      const std::size_t e = plain_end(pos_ + 1);
      add_text(pos_, e);
      pos_ = e;
      continue;
    }
    switch (c) {
      case '\n':
        handle_newline();
        break;
      case '\\':
        handle_backslash();
        break;
      case '`':
        handle_backticks(false);
        break;
      case '&':
        handle_entity();
        break;
      case '<':
        handle_lt();
        break;
      case '*':
      case '_':
      case '~':
        handle_delim(static_cast<char>(c));
        break;
      case '[':
        handle_open_bracket(false);
        break;
      case '!':
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '[') {
          handle_open_bracket(true);
        } else {
          add_text(pos_, pos_ + 1);
          ++pos_;
        }
        break;
      case ']':
        handle_close_bracket();
        break;
      case '$':
        handle_dollar();
        break;
      default:
        add_text(pos_, pos_ + 1);
        ++pos_;
    }
  }
  process_emphasis(npos);
  merge_texts(block_);
  // Most leaves hold no address at all: one scan of the content instead of a walk over
  // their texts.
  if (opt_.autolinks && (rewritten_text_ || may_hold_autolink(s_)))
    extended_autolinks(arena_, block_);
}

void InlineParser::handle_newline() {
  std::size_t nl = pos_;
  Node* last = block_->last;
  std::size_t spaces = 0;
  if (last && last->kind == NodeKind::Text && !last->literal.empty() &&
      last->literal.data() >= s_.data() && last->literal.data() < s_.data() + s_.size()) {
    std::string_view lit = last->literal;
    while (spaces < lit.size() && lit[lit.size() - 1 - spaces] == ' ') ++spaces;
    // Only spaces written right before the line end count.
    if (offset_of(lit) + lit.size() != nl) spaces = 0;
    if (spaces) {
      last->literal = lit.substr(0, lit.size() - spaces);
      if (last->literal.empty()) {
        detach(last);
      } else {
        last->pos = span(offset_of(last->literal), offset_of(last->literal) + last->literal.size());
      }
    }
  }
  Node* br = add(spaces >= 2 ? NodeKind::LineBreak : NodeKind::SoftBreak, nl - spaces, nl + 1);
  // A soft break stands on its line feed alone (add() placed it there unless one space
  // came before).
  if (spaces == 1) br->pos = span(nl, nl + 1);
  pos_ = nl + 1;
  while (pos_ < s_.size() && is_space_or_tab(s_[pos_])) ++pos_;
}

void InlineParser::handle_backslash() {
  std::size_t a = pos_;
  if (a + 1 < s_.size() && s_[a + 1] == '\n') {
    add(NodeKind::LineBreak, a, a + 2);
    pos_ = a + 2;
    while (pos_ < s_.size() && is_space_or_tab(s_[pos_])) ++pos_;
    return;
  }
  if (a + 1 < s_.size() && is_ascii_punct(s_[a + 1])) {
    add_text_literal(s_.substr(a + 1, 1), a, a + 2);
    rewritten_text_ = true;
    pos_ = a + 2;
    return;
  }
  add_text(a, a + 1);
  pos_ = a + 1;
}

std::size_t InlineParser::find_backtick_run(std::size_t from, std::size_t len) {
  // Most code spans close at the next run. Looking for it reads the bytes up to that run,
  // which the scan reads next anyway when it is no closer.
  if (const void* p = std::memchr(s_.data() + from, '`', s_.size() - from)) {
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(p) - s_.data());
    std::size_t i = start;
    while (i < s_.size() && s_[i] == '`') ++i;
    if (i - start == len) return start;
  } else {
    return npos;
  }
  // Otherwise one scan lists every run, ordered by length and start, and each query is a
  // binary search: no input makes the lookups quadratic.
  if (!runs_built_) {
    runs_built_ = true;
    runs_.clear();
    std::size_t i = 0;
    while (i < s_.size()) {
      const void* p = std::memchr(s_.data() + i, '`', s_.size() - i);
      if (!p) break;
      i = static_cast<std::size_t>(static_cast<const char*>(p) - s_.data());
      std::size_t start = i;
      while (i < s_.size() && s_[i] == '`') ++i;
      runs_.emplace_back(i - start, start);
    }
    std::sort(runs_.begin(), runs_.end());
  }
  auto it = std::lower_bound(runs_.begin(), runs_.end(), std::pair{len, from});
  return it != runs_.end() && it->first == len ? it->second : npos;
}

void InlineParser::handle_backticks(bool math) {
  std::size_t a = pos_;
  std::size_t i = a;
  while (i < s_.size() && s_[i] == '`') ++i;
  std::size_t len = i - a;
  std::size_t close = find_backtick_run(i, len);
  if (close == npos || (math && (close + len >= s_.size() || s_[close + len] != '$'))) {
    if (math) return;  // the caller writes the "$" as text
    add_text(a, i);
    pos_ = i;
    return;
  }
  std::string_view body = s_.substr(i, close - i);
  std::string_view lit = body;
  if (body.find('\n') != std::string_view::npos) {
    scratch_.assign(body);
    std::replace(scratch_.begin(), scratch_.end(), '\n', ' ');
    lit = arena_.intern(scratch_);
  }
  if (lit.size() >= 2 && lit.front() == ' ' && lit.back() == ' ' &&
      lit.find_first_not_of(' ') != std::string_view::npos) {
    lit = lit.substr(1, lit.size() - 2);
  }
  std::size_t end = close + len;
  if (math) {
    Node* m = add(NodeKind::Math, a - 1, end + 1);
    m->literal = lit;
    m->math = MathData{false, false};
    pos_ = end + 1;
    return;
  }
  Node* n = add(NodeKind::Code, a, end);
  n->literal = lit;
  pos_ = end;
}

void InlineParser::handle_entity() {
  scratch_.clear();
  std::size_t n = decode_entity(s_, pos_, scratch_);
  if (!n) {
    add_text(pos_, pos_ + 1);
    ++pos_;
    return;
  }
  add_text_literal(arena_.intern(scratch_), pos_, pos_ + n);
  rewritten_text_ = true;
  pos_ += n;
}

std::size_t InlineParser::find_cached(std::string_view what, std::size_t from, std::size_t slot) {
  if (fail_from_[slot] != npos && from >= fail_from_[slot]) return npos;
  std::size_t f = s_.find(what, from);
  if (f == std::string_view::npos) {
    fail_from_[slot] = std::min(fail_from_[slot], from);
    return npos;
  }
  return f;
}

std::size_t InlineParser::scan_html(std::size_t p) {
  std::string_view s = s_;
  if (p + 1 >= s.size()) return 0;
  char c = s[p + 1];
  if (c == '/') return scan_closing_tag(s, p);
  if (c == '?') {
    std::size_t e = find_cached("?>", p + 2, 0);
    return e == npos ? 0 : e + 2 - p;
  }
  if (c == '!') {
    if (s.substr(p, 4) == "<!--") {
      if (s.substr(p + 4, 1) == ">") return 5;
      if (s.substr(p + 4, 2) == "->") return 6;
      std::size_t e = find_cached("-->", p + 4, 1);
      return e == npos ? 0 : e + 3 - p;
    }
    if (s.substr(p, 9) == "<![CDATA[") {
      std::size_t e = find_cached("]]>", p + 9, 2);
      return e == npos ? 0 : e + 3 - p;
    }
    if (p + 2 < s.size() && is_alpha(s[p + 2])) {
      std::size_t e = find_cached(">", p + 2, 3);
      return e == npos ? 0 : e + 1 - p;
    }
    return 0;
  }
  return scan_open_tag(s, p);
}

bool scheme_char(char c) { return is_alnum(c) || c == '+' || c == '.' || c == '-'; }

void InlineParser::handle_lt() {
  std::size_t a = pos_;
  std::string_view s = s_;
  // URI autolink.
  std::size_t i = a + 1;
  if (i < s.size() && is_alpha(s[i])) {
    std::size_t j = i;
    while (j < s.size() && j - i < 33 && scheme_char(s[j])) ++j;
    if (j - i >= 2 && j - i <= 32 && j < s.size() && s[j] == ':') {
      std::size_t k = j + 1;
      while (k < s.size() && static_cast<unsigned char>(s[k]) > 0x20 && s[k] != '<' && s[k] != '>')
        ++k;
      if (k < s.size() && s[k] == '>') {
        Node* link = add(NodeKind::Link, a, k + 1);
        std::string_view uri = s.substr(i, k - i);
        link->link = LinkData::of(uri, {});
        Node* t = arena_.make(NodeKind::Text, span(i, k));
        t->literal = uri;
        append_child(link, t);
        pos_ = k + 1;
        return;
      }
    }
  }
  // E-mail autolink.
  {
    std::size_t j = i;
    auto local = [](char c) {
      return is_alnum(c) ||
             std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
    };
    while (j < s.size() && local(s[j])) ++j;
    if (j > i && j < s.size() && s[j] == '@') {
      std::size_t k = j + 1;
      bool ok = true;
      for (;;) {
        std::size_t ls = k;
        while (k < s.size() && (is_alnum(s[k]) || s[k] == '-') && k - ls < 64) ++k;
        if (k == ls || k - ls > 63 || s[ls] == '-' || s[k - 1] == '-') {
          ok = false;
          break;
        }
        if (k < s.size() && s[k] == '.') {
          ++k;
          continue;
        }
        break;
      }
      if (ok && k < s.size() && s[k] == '>') {
        Node* link = add(NodeKind::Link, a, k + 1);
        std::string_view addr = s.substr(i, k - i);
        link->link = LinkData::of(arena_.intern(std::string("mailto:") + std::string(addr)), {});
        Node* t = arena_.make(NodeKind::Text, span(i, k));
        t->literal = addr;
        append_child(link, t);
        pos_ = k + 1;
        return;
      }
    }
  }
  if (std::size_t n = scan_html(a)) {
    Node* h = add(NodeKind::HtmlInline, a, a + n);
    h->literal = s.substr(a, n);
    pos_ = a + n;
    return;
  }
  add_text(a, a + 1);
  pos_ = a + 1;
}

void InlineParser::push_delim(Node* node, char c, std::uint32_t n, bool open, bool close) {
  // Filled in place: a record built aside and copied in costs a stalled load per delimiter.
  Delim& d = delims_.emplace_back();
  d.node = node;
  d.prev = last_delim_;
  d.next = npos;
  d.c = c;
  d.orig = d.rem = n;
  d.can_open = open;
  d.can_close = close;
  std::size_t idx = delims_.size() - 1;
  if (last_delim_ != npos) delims_[last_delim_].next = idx;
  last_delim_ = idx;
}

void InlineParser::remove_delim(std::size_t i) {
  Delim& d = delims_[i];
  if (d.prev != npos) delims_[d.prev].next = d.next;
  if (d.next != npos)
    delims_[d.next].prev = d.prev;
  else
    last_delim_ = d.prev;
}

void InlineParser::handle_delim(char c) {
  std::size_t a = pos_;
  std::size_t i = a;
  while (i < s_.size() && s_[i] == c) ++i;
  std::uint32_t n = static_cast<std::uint32_t>(i - a);
  Node* t = add_marker_text(a, i);
  pos_ = i;
  if (c == '~' && n > 2) return;
  // The start and the end of the text count as line breaks for the flanking rules.
  // Most neighbours are ASCII, classed without decoding.
  const auto ascii = [](char32_t x) { return x < 0x80; };
  const unsigned char b0 = a == 0 ? '\n' : static_cast<unsigned char>(s_[a - 1]);
  const unsigned char a0 = i < s_.size() ? static_cast<unsigned char>(s_[i]) : '\n';
  char32_t before = b0 < 0x80 ? b0 : util::utf8::decode_before(s_, a).scalar;
  char32_t after = a0 < 0x80 ? a0 : util::utf8::decode(s_, i).scalar;
  const auto white = [&](char32_t x) {
    return ascii(x) ? x == ' ' || x == '\t' || x == '\n' || x == '\f' || x == '\r'
                    : is_unicode_whitespace(x);
  };
  const auto punct = [&](char32_t x) {
    return ascii(x) ? is_ascii_punct(static_cast<char>(x)) : is_unicode_punct(x);
  };
  bool ws_after = white(after), ws_before = white(before);
  bool p_after = punct(after), p_before = punct(before);
  bool left = !ws_after && (!p_after || ws_before || p_before);
  bool right = !ws_before && (!p_before || ws_after || p_after);
  bool open, close;
  if (c == '_') {
    open = left && (!right || p_before);
    close = right && (!left || p_after);
  } else {
    open = left;
    close = right;
  }
  if (open || close) push_delim(t, c, n, open, close);
}

void InlineParser::process_emphasis(std::size_t bottom) {
  // No delimiter above the bottom: nothing to pair (most leaves, most links).
  if (last_delim_ == bottom) return;
  // Lowest opener worth looking at per (character, closer length mod 3, closer can open):
  // CommonMark's guard against rescanning.
  std::size_t openers_bottom[3][3][2];
  for (auto& a : openers_bottom)
    for (auto& b : a)
      for (auto& c : b) c = bottom;
  auto cidx = [](char c) { return c == '*' ? 0 : c == '_' ? 1 : 2; };
  std::size_t closer = bottom == npos ? npos : delims_[bottom].next;
  if (bottom == npos) {
    // First delimiter of the list.
    std::size_t i = last_delim_;
    while (i != npos && delims_[i].prev != npos) i = delims_[i].prev;
    closer = i;
  }
  while (closer != npos) {
    Delim& d = delims_[closer];
    if (!d.can_close) {
      closer = d.next;
      continue;
    }
    std::size_t& ob = openers_bottom[cidx(d.c)][d.orig % 3][d.can_open ? 1 : 0];
    std::size_t op = d.prev;
    bool found = false;
    while (op != npos && op != bottom && op != ob) {
      Delim& o = delims_[op];
      if (o.c == d.c && o.can_open) {
        if (d.c == '~') {
          if (o.rem == d.rem) {
            found = true;
            break;
          }
        } else {
          bool odd = (o.can_close || d.can_open) && (o.orig + d.orig) % 3 == 0 &&
                     !(o.orig % 3 == 0 && d.orig % 3 == 0);
          if (!odd) {
            found = true;
            break;
          }
        }
      }
      op = o.prev;
    }
    if (!found) {
      ob = d.prev;
      std::size_t next = d.next;
      if (!d.can_open) remove_delim(closer);
      closer = next;
      continue;
    }
    Delim& o = delims_[op];
    std::uint32_t use = d.c == '~' ? d.rem : (o.rem >= 2 && d.rem >= 2 ? 2 : 1);
    NodeKind kind = d.c == '~' ? NodeKind::Strikethrough
                    : use == 2 ? NodeKind::Strong
                               : NodeKind::Emphasis;
    Node* on = o.node;
    Node* cn = d.node;
    o.rem -= use;
    d.rem -= use;
    std::size_t ostart = offset_of(on->literal);
    std::size_t cstart = offset_of(cn->literal);
    on->literal = on->literal.substr(0, o.rem);
    cn->literal = cn->literal.substr(use);
    Node* e = arena_.make(kind, span(ostart + o.rem, cstart + use));
    if (o.rem) on->pos = span(ostart, ostart + o.rem);
    if (d.rem) cn->pos = span(cstart + use, cstart + use + d.rem);
    insert_after(on, e);
    while (e->next && e->next != cn) append_child(e, e->next);
    // Delimiters between the two are spent.
    std::size_t k = d.prev;
    while (k != op && k != npos) {
      std::size_t pk = delims_[k].prev;
      remove_delim(k);
      k = pk;
    }
    if (o.rem == 0) {
      detach(on);
      arena_.recycle(on);
      remove_delim(op);
    }
    if (d.rem == 0) {
      detach(cn);
      arena_.recycle(cn);
      std::size_t next = d.next;
      remove_delim(closer);
      closer = next;
    }
  }
  // Whatever is left above the bottom is plain text.
  while (last_delim_ != bottom && last_delim_ != npos) remove_delim(last_delim_);
}

void InlineParser::handle_open_bracket(bool image) {
  std::size_t a = pos_;
  std::size_t len = image ? 2 : 1;
  Node* t = add_marker_text(a, a + len);
  brackets_.push_back(Bracket{t, last_delim_, a, a + len, image, true});
  pos_ = a + len;
}

void InlineParser::handle_close_bracket() {
  std::size_t close = pos_;
  if (brackets_.empty()) {
    add_text(close, close + 1);
    ++pos_;
    return;
  }
  Bracket b = brackets_.back();
  if (!b.active) {
    brackets_.pop_back();
    add_text(close, close + 1);
    ++pos_;
    return;
  }
  std::string_view s = s_;
  // Footnote reference "[^label]".
  if (opt_.footnotes && !sh_.footnotes.empty() && b.content < close && s[b.content] == '^' &&
      close - b.content > 1 && close - b.content <= 1000) {
    std::string_view label = s.substr(b.content + 1, close - b.content - 1);
    auto it = sh_.footnotes.find(normalize_label(label));
    if (it != sh_.footnotes.end()) {
      Node* def = it->second;
      if (def->footnote_def.number == 0) def->footnote_def.number = ++sh_.footnote_count;
      ++def->footnote_def.references;
      // An image opener's "!" stays as text: "Text![^1]" is "Text!" and a reference.
      const std::size_t ref_start = b.image ? b.start + 1 : b.start;
      Node* r = arena_.make(NodeKind::FootnoteReference, span(ref_start, close + 1));
      r->footnote_ref = FootnoteReferenceData{def->footnote_def.label, def->footnote_def.number,
                                              def->footnote_def.references};
      // The label's own nodes go; delimiters among them are spent.
      while (last_delim_ != b.delim_bottom && last_delim_ != npos) remove_delim(last_delim_);
      while (b.node->next) detach(b.node->next);
      if (b.image) {
        b.node->literal = b.node->literal.substr(0, 1);
        b.node->pos = span(b.start, b.start + 1);
        insert_after(b.node, r);
      } else {
        replace(b.node, r);
      }
      brackets_.pop_back();
      pos_ = close + 1;
      return;
    }
  }
  std::size_t after = close + 1;
  bool matched = false;
  std::string url, title;
  std::string_view direct_url, direct_title;
  bool direct = false;
  std::size_t end = after;
  if (after < s.size() && s[after] == '(') {
    std::size_t i = after + 1;
    while (i < s.size() && is_whitespace(s[i])) ++i;
    std::string_view dest, ttl;
    bool ok = true;
    if (i < s.size() && s[i] == ')') {
      end = i + 1;
    } else {
      std::size_t d = scan_link_destination(s, i, dest);
      if (!d && !(i < s.size() && s[i] == '<')) d = 0;
      i += d;
      std::size_t ws = i;
      while (i < s.size() && is_whitespace(s[i])) ++i;
      if (i < s.size() && s[i] != ')' && (i > ws || d == 0)) {
        std::size_t t = scan_link_title(s, i, ttl);
        if (!t || (d > 0 && i == ws)) ok = false;
        i += t;
        while (i < s.size() && is_whitespace(s[i])) ++i;
      }
      if (ok && i < s.size() && s[i] == ')')
        end = i + 1;
      else
        ok = false;
    }
    if (ok) {
      matched = true;
      // Most destinations hold no escapes: they stay views of the content.
      if (!needs_unescape(dest))
        direct_url = dest;
      else
        url = unescape(dest);
      if (!needs_unescape(ttl))
        direct_title = ttl;
      else
        title = unescape(ttl);
    }
  }
  if (!matched) {
    // Full reference "[text][label]"; otherwise collapsed "[]" or shortcut, where the
    // bracket's own text is the label.
    std::string_view label;
    std::size_t n = scan_link_label(s, after);
    if (n > 2) {
      label = s.substr(after + 1, n - 2);
      end = after + n;
    } else {
      std::size_t own = scan_link_label(s, b.content - 1);
      if (own == close + 1 - (b.content - 1)) label = s.substr(b.content, close - b.content);
      if (after + 1 < s.size() && s[after] == '[' && s[after + 1] == ']')
        end = after + 2;
      else
        end = after;
    }
    if (!label.empty() && !sh_.refs.empty()) {
      auto it = sh_.refs.find(normalize_label(label));
      if (it != sh_.refs.end()) {
        matched = true;
        direct_url = it->second.url;
        direct_title = it->second.title;
        direct = true;
      }
    }
  }
  if (!matched) {
    brackets_.pop_back();
    add_text(close, close + 1);
    ++pos_;
    return;
  }
  Node* link = arena_.make(b.image ? NodeKind::Image : NodeKind::Link, span(b.start, end));
  // Most links have no title: nothing to keep for it (an empty text is kept as none).
  std::string_view u = direct || direct_url.data() || url.empty() ? direct_url : arena_.intern(url);
  std::string_view t =
      direct || direct_title.data() || title.empty() ? direct_title : arena_.intern(title);
  link->link = LinkData::of(u, t);
  insert_after(b.node, link);
  while (link->next) append_child(link, link->next);
  process_emphasis(b.delim_bottom);
  detach(b.node);
  arena_.recycle(b.node);
  brackets_.pop_back();
  if (!b.image) {
    // No links inside links.
    for (auto& o : brackets_)
      if (!o.image) o.active = false;
  }
  pos_ = end;
}

void InlineParser::handle_dollar() {
  std::size_t a = pos_;
  std::string_view s = s_;
  if (opt_.math_code && a + 1 < s.size() && s[a + 1] == '`') {
    pos_ = a + 1;
    Node* last = block_->last;
    handle_backticks(true);
    if (block_->last != last) return;
    pos_ = a;
  }
  if (!opt_.math_dollars) {
    add_text(a, a + 1);
    pos_ = a + 1;
    return;
  }
  bool display = a + 1 < s.size() && s[a + 1] == '$';
  std::size_t open_len = display ? 2 : 1;
  std::size_t body = a + open_len;
  if (body < s.size() && (!display && is_whitespace(s[body]))) {
    add_text(a, a + 1);
    pos_ = a + 1;
    return;
  }
  // Find the closer: "$$" for display math; for inline math a "$" not preceded by
  // whitespace and not followed by a digit.
  auto& memo = math_memo_[display ? 1 : 0];
  std::size_t close = npos;
  if (memo.first != npos && body >= memo.first && (memo.second == npos || body <= memo.second)) {
    close = memo.second;
  } else {
    std::size_t i = body;
    while (i < s.size()) {
      const void* p = std::memchr(s.data() + i, '$', s.size() - i);
      if (!p) break;
      std::size_t k = static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
      if (k > 0 && s[k - 1] == '\\') {
        i = k + 1;
        continue;
      }
      if (display) {
        if (k + 1 < s.size() && s[k + 1] == '$') {
          close = k;
          break;
        }
        i = k + 1;
        continue;
      }
      if (k + 1 < s.size() && s[k + 1] == '$') {
        // Part of a "$$" run: not an inline closer.
        i = k + 2;
        continue;
      }
      if (!is_whitespace(s[k - 1]) && !(k + 1 < s.size() && is_digit(s[k + 1]))) {
        close = k;
        break;
      }
      i = k + 1;
    }
    memo = {body, close};
  }
  if (close == npos || close <= body) {
    add_text(a, a + open_len);
    pos_ = a + open_len;
    return;
  }
  Node* m = add(NodeKind::Math, a, close + open_len);
  std::string_view lit = s.substr(body, close - body);
  if (lit.find('\n') != std::string_view::npos) {
    scratch_.assign(lit);
    std::replace(scratch_.begin(), scratch_.end(), '\n', ' ');
    lit = arena_.intern(scratch_);
  }
  m->literal = lit;
  m->math = MathData{display, true};
  pos_ = close + open_len;
}

void InlineParser::merge_texts(Node* block) {
  for (Node* n = block->first; n;) {
    if (n->kind == NodeKind::Text && n->next && n->next->kind == NodeKind::Text) {
      // One run of texts becomes one node, built once.
      bool contiguous = true;
      std::size_t total = n->literal.size();
      Node* last = n;
      for (Node* m = n->next; m && m->kind == NodeKind::Text; m = m->next) {
        contiguous = contiguous && last->literal.data() + last->literal.size() == m->literal.data();
        total += m->literal.size();
        last = m;
      }
      if (contiguous) {
        n->literal = std::string_view(n->literal.data(), total);
      } else {
        scratch_.clear();
        for (Node* m = n; m != last->next; m = m->next) scratch_ += m->literal;
        n->literal = arena_.intern(scratch_);
      }
      n->pos.end_line = last->pos.end_line;
      n->pos.end_column = last->pos.end_column;
      while (n->next != last) {
        Node* m = n->next;
        detach(m);
        arena_.recycle(m);
      }
      detach(last);
      arena_.recycle(last);
    }
    if (n->first) {
      n = n->first;
      continue;
    }
    while (n != block && !n->next) n = n->parent;
    if (n == block) break;
    n = n->next;
  }
}

}  // namespace

void parse_inlines(Shared& shared, Node* doc) {
  InlineParser p(shared);
  std::vector<LineStart> table;
  for (Node* n = doc; n;) {
    bool leaf = n->kind == NodeKind::Paragraph || n->kind == NodeKind::Heading ||
                n->kind == NodeKind::TableCell;
    if (leaf && !n->first && is_waiting(n)) {
      bool content = is_pending(n);
      take_pending(n, table);
      PendingInlines pending{n, n->literal, table.data(), static_cast<std::uint32_t>(table.size())};
      n->literal = {};
      if (content) p.parse(pending);
    }
    // The new inlines hold no leaves: continue after this node.
    if (leaf) {
      while (n != doc && !n->next) n = n->parent;
      if (n == doc) break;
      n = n->next;
    } else {
      n = next_preorder(doc, n);
    }
  }
}

}  // namespace quarnel::markdown::detail

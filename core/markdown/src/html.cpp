// The default HTML writer. One walk with a switch on the node kind; the per-node formatter
// is asked first on every enter and leave of the kinds it names.

#include "quarnel/markdown/html.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "quarnel/util/bytes16.hpp"
#include "quarnel/util/pages.hpp"

namespace quarnel::markdown {

namespace {

void append_number(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

constexpr auto kPairs = [] {
  std::array<char, 201> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// One or two digits of `v` < 100 at `at`, two bytes written either way (the room is there and
// what follows overwrites the spare one); returns their end.
char* put_small(char* at, std::uint32_t v) {
  const std::size_t one = v < 10;
  std::memcpy(at, &kPairs[2 * v + one], 2);
  return at + 2 - one;
}

// Decimal digits of `v` at `at`, with room for two more; returns their end. Positions are
// mostly below a million: two digits a step from the front, without a count or a loop.
[[gnu::always_inline]] inline char* put_decimal(char* at, std::uint32_t v) {
  if (v < 100) return put_small(at, v);
  if (v < 10000) {
    at = put_small(at, v / 100);
    std::memcpy(at, &kPairs[2 * (v % 100)], 2);
    return at + 2;
  }
  if (v < 1000000) {
    at = put_small(at, v / 10000);
    std::memcpy(at, &kPairs[2 * (v / 100 % 100)], 2);
    std::memcpy(at + 2, &kPairs[2 * (v % 100)], 2);
    return at + 4;
  }
  // Longer ones go in from the end, their count known.
  const std::size_t len = v >= 1000000000 ? 10 : v >= 100000000 ? 9 : v >= 10000000 ? 8 : 7;
  char* end = at + len;
  for (char* b = end; b > at; v /= 10) *--b = static_cast<char>('0' + v % 10);
  return end;
}

// "start_line:start_column-end_line:end_column" at `at`; returns its end. At most 43 bytes,
// and whatever the numbers any of the 45 bytes from `at` may be written.
char* put_sourcepos(char* at, const SourcePos& p) {
  char* const line = at;
  at = put_decimal(at, p.start_line);
  const auto line_size = static_cast<std::size_t>(at - line);
  *at++ = ':';
  at = put_decimal(at, p.start_column);
  *at++ = '-';
  // Most nodes end on the line they start on: its digits are there to copy. Sixteen bytes
  // take the longest number, and what follows overwrites the ones past it.
  if (p.end_line == p.start_line) {
    char digits[16];
    std::memcpy(digits, line, 16);
    std::memcpy(at, digits, 16);
    at += line_size;
  } else {
    at = put_decimal(at, p.end_line);
  }
  *at++ = ':';
  return put_decimal(at, p.end_column);
}

constexpr std::size_t kSourceposRoom = 48;
std::size_t format_sourcepos(char (&buf)[kSourceposRoom], const SourcePos& p) {
  return static_cast<std::size_t>(put_sourcepos(buf, p) - buf);
}

void append_sourcepos(std::string& out, const SourcePos& p) {
  char buf[kSourceposRoom];
  out.append(buf, format_sourcepos(buf, p));
}

// Copies at most sixteen bytes with two overlapping moves instead of a call.
void copy_short(char* o, const char* s, std::size_t n) {
  if (n >= 8) {
    std::memcpy(o, s, 8);
    std::memcpy(o + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(o, s, 4);
    std::memcpy(o + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    o[0] = s[0];
    o[n / 2] = s[n / 2];
    o[n - 1] = s[n - 1];
  }
}
}  // namespace

Context::Context(const Options& options, Sink sink)
    : options_(options),
      sink_(std::move(sink)),
      owned_(std::make_unique_for_overwrite<char[]>(kOwnBuffer)),
      buffer_(owned_.get()) {}

Context::Context(const Options& options, std::string& out)
    : options_(options), out_(&out), base_(out.size()) {
  make_room(0);
}

Context::~Context() {
  // Shrinking only moves the end: the room past it stays the string's.
  if (out_) out_->resize(base_ + size_);
}

void Context::make_room(std::size_t adding) {
  const std::size_t need = base_ + size_ + adding + kSpare;
  if (need > out_->size()) {
    if (need > out_->capacity()) {
      // Only what was written moves; the string's growth doubles as appends would.
      out_->resize(base_ + size_);
      out_->reserve(std::max(need, 2 * out_->capacity()));
      mapped_ = 0;
    }
    // The whole room becomes the string's, unwritten: pages never written cost nothing.
    out_->resize_and_overwrite(out_->capacity(), [](char*, std::size_t n) { return n; });
    buffer_ = out_->data() + base_;
  }
  const std::size_t room = out_->size() - base_;
  const std::size_t end = std::min(room, size_ + adding + kStretch + kSpare);
  if (end > mapped_) {
    const std::size_t from = std::max(mapped_, size_);
    util::pages::populate(buffer_ + from, end - from);
    mapped_ = end;
  }
  limit_ = end - kSpare;
}

std::size_t Context::cell_column(const Node* cell) {
  std::size_t column = 0;
  if (cell->prev && cell->prev == last_cell_) {
    column = last_cell_column_ + 1;
  } else {
    for (const Node* p = cell->prev; p; p = p->prev) ++column;
  }
  last_cell_ = cell;
  last_cell_column_ = column;
  return column;
}

bool Context::flush() {
  if (out_) {
    if (size_ >= limit_) make_room(0);
    return true;
  }
  // After a failed write the bytes are dropped: writing stops, and the buffer must not grow
  // past its room meanwhile.
  if (!failed_ && size_ > 0 && !sink_(std::string_view(buffer_, size_))) failed_ = true;
  written_ += size_;
  size_ = 0;
  return !failed_;
}

void Context::write_long(std::string_view bytes) {
  if (out_) {
    make_room(bytes.size());
    std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    line_start_ = bytes.back() == '\n';
    if (size_ >= limit_) make_room(0);
    return;
  }
  flush();
  if (!failed_ && !sink_(bytes)) failed_ = true;
  written_ += bytes.size();
  line_start_ = bytes.back() == '\n';
}

namespace {

// The bytes escaped as character references, each entity padded to eight bytes so that it is
// copied with one fixed-size move.
struct Entity {
  char text[8];
  unsigned char size;
};
constexpr auto kEntity = [] {
  std::array<Entity, 256> t{};
  t['&'] = {{'&', 'a', 'm', 'p', ';'}, 5};
  t['<'] = {{'&', 'l', 't', ';'}, 4};
  t['>'] = {{'&', 'g', 't', ';'}, 4};
  t['"'] = {{'&', 'q', 'u', 'o', 't', ';'}, 6};
  return t;
}();

// '<' and '>' differ from each other in one bit, '"' and '&' in another: two compares find all
// four. A bit a byte of the sixteen at `p`.
unsigned special_bits(const char* p) {
  const util::bytes16::Bytes v = util::bytes16::load(p);
  return util::bytes16::lane_bits(((v | 2) == '>') | ((v | 4) == '&'));
}

char* put_entity(char* o, char c) {
  const Entity& e = kEntity[static_cast<unsigned char>(c)];
  std::memcpy(o, e.text, sizeof e.text);
  return o + e.size;
}

char* put_byte(char* o, char c) {
  const Entity& e = kEntity[static_cast<unsigned char>(c)];
  if (e.size == 0) {
    *o = c;
    return o + 1;
  }
  std::memcpy(o, e.text, sizeof e.text);
  return o + e.size;
}

// Escapes [d + j, d + n), fewer than sixteen bytes whose escaped ones are the set bits of
// `bits` (bit 0 for d[j]).
[[gnu::always_inline]] inline char* escape_bits(char* o, const char* d, std::size_t n,
                                                std::size_t j, unsigned bits) {
  while (bits != 0) {
    const auto f = static_cast<unsigned>(std::countr_zero(bits));
    copy_short(o, d + j, f);
    o = put_entity(o + f, d[j + f]);
    j += f + 1;
    bits >>= f + 1;
  }
  copy_short(o, d + j, n - j);
  return o + (n - j);
}

// Escapes [d, d + n) at `o`, where there is room for six bytes a byte and sixteen more; returns
// the end. `before` bytes ahead of `d` may be read (not written): with sixteen, the last window
// is read ending at the text's end, over bytes already passed, rather than a byte at a time.
char* escape_into(char* o, const char* d, std::size_t n, std::size_t before) {
  if (n + before < 16) {
    unsigned bits = 0;
    // A short text: its bytes looked at in one window built of two overlapping halves, so
    // that their bits are brought back to the text's own lanes.
    if (n >= 8) {
      char w[16];
      std::memcpy(w, d, 8);
      std::memcpy(w + 8, d + n - 8, 8);
      const unsigned found = special_bits(w);
      bits = (found & 0xFF) | (found >> 8 << (n - 8));
    } else if (n >= 4) {
      char w[16] = {};
      std::memcpy(w, d, 4);
      std::memcpy(w + 4, d + n - 4, 4);
      const unsigned found = special_bits(w);
      bits = (found & 0xF) | ((found >> 4 & 0xF) << (n - 4));
    } else {
      for (std::size_t j = 0; j < n; ++j) o = put_byte(o, d[j]);
      return o;
    }
    return escape_bits(o, d, n, 0, bits);
  }
  std::size_t j = 0;
  while (n - j >= 16) {
    const unsigned bits = special_bits(d + j);
    // Sixteen bytes moved at once, whatever part of them is kept: the room allows it.
    std::memcpy(o, d + j, 16);
    if (bits == 0) {
      o += 16;
      j += 16;
      continue;
    }
    const auto f = static_cast<unsigned>(std::countr_zero(bits));
    o = put_entity(o + f, d[j + f]);
    j += f + 1;
  }
  if (j == n) return o;
  // The window ending at the end, its lanes before `j` shifted out.
  return escape_bits(o, d, n, j, special_bits(d + n - 16) >> (16 - (n - j)));
}

}  // namespace

void Context::escape(std::string_view text) {
  const char* d = text.data();
  const std::size_t n = text.size();
  if (n == 0) return;
  // A slice at a time, so that its worst case (six bytes a byte) fits in the spare room.
  constexpr std::size_t kSlice = 8192;
  static_assert(6 * kSlice + 16 <= kSpare);
  for (std::size_t i = 0; i < n;) {
    const std::size_t len = std::min(n - i, kSlice);
    char* o = escape_into(buffer_ + size_, d + i, len, i);
    size_ = static_cast<std::size_t>(o - buffer_);
    i += len;
    if (size_ >= limit_) flush();
  }
  line_start_ = text.back() == '\n';
}

namespace {

// What becomes of each byte of a URL: kept, an entity, or percent-encoded. '%' is kept whether
// or not two hex digits follow it.
enum : unsigned char { kKeep, kAmp, kApos, kPercent };
constexpr auto kUrlKind = [] {
  std::array<unsigned char, 256> t{};
  t.fill(kPercent);
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = kKeep;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = kKeep;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kKeep;
  for (unsigned char c : std::string_view("-_.+!*(),%#@?=;:/$~")) t[c] = kKeep;
  t['&'] = kAmp;
  t['\''] = kApos;
  return t;
}();

// A bit a byte of the sixteen at `p` that a URL keeps as it is.
unsigned url_kept_bits(const char* p) {
  using util::bytes16::Bytes;
  const Bytes v = util::bytes16::load(p);
  // '!' to '?' but for '"', '&', '\'', '<' and '>'; the letters; and three more.
  const auto punctuation = static_cast<Bytes>(v - 0x21) < 0x1F;
  const auto other = (v == '"') | ((v | 1) == '\'') | ((v | 2) == '>');
  const auto letter = static_cast<Bytes>((v | 0x20) - 'a') < 26;
  return util::bytes16::lane_bits((punctuation & ~other) | letter | (v == '@') | (v == '_') |
                                  (v == '~'));
}

}  // namespace

void Context::escape_url(std::string_view url) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // Written straight into the buffer a slice at a time, with room for the longest
  // replacement (six bytes) of every byte.
  constexpr std::size_t kSlice = 4096;
  static_assert(6 * kSlice + 16 <= kSpare);
  const char* d = url.data();
  const std::size_t n = url.size();
  for (std::size_t i = 0; i < n;) {
    const std::size_t end = std::min(n, i + kSlice);
    char* o = buffer_ + size_;
    for (std::size_t j = i; j < end;) {
      // Sixteen bytes at once while all are kept, the bulk of a destination; the room left
      // always exceeds sixteen. The bytes before the first other one are copied too; it goes
      // by the table.
      if (end - j >= 16) {
        const unsigned kept = url_kept_bits(d + j);
        std::memcpy(o, d + j, 16);
        const auto f = static_cast<unsigned>(std::countr_zero(~kept));
        o += f;
        j += f;
        if (f == 16) continue;
      } else if (end >= 16) {
        // The last window, read ending at the end over bytes already passed.
        const std::size_t r = end - j;
        const unsigned kept = url_kept_bits(d + end - 16) >> (16 - r);
        const auto f = static_cast<unsigned>(std::countr_zero(~kept));
        copy_short(o, d + j, f);
        o += f;
        j += f;
        if (j == end) break;
      }
      const auto c = static_cast<unsigned char>(d[j++]);
      switch (kUrlKind[c]) {
        case kKeep:
          *o++ = static_cast<char>(c);
          break;
        case kAmp:
          std::memcpy(o, "&amp;", 5);
          o += 5;
          break;
        case kApos:
          std::memcpy(o, "&#x27;", 6);
          o += 6;
          break;
        default:
          o[0] = '%';
          o[1] = hex[c >> 4];
          o[2] = hex[c & 15];
          o += 3;
      }
    }
    size_ = static_cast<std::size_t>(o - buffer_);
    i = end;
    if (size_ >= limit_) flush();
  }
  if (!url.empty()) line_start_ = false;
}

void Context::open_line() {
  if (!line_start_) write('\n');
}

void Context::end_line() { write('\n'); }

void Context::sourcepos(const Node* node) {
  if (!options_.sourcepos || node->pos.start_line == 0) return;
  sourcepos(node->pos);
}

void Context::sourcepos(const SourcePos& pos) {
  char* o = buffer_ + size_;
  constexpr std::string_view kName = " data-sourcepos=\"";
  std::memcpy(o, kName.data(), kName.size());
  o = put_sourcepos(o + kName.size(), pos);
  *o++ = '"';
  size_ = static_cast<std::size_t>(o - buffer_);
  line_start_ = false;
  if (size_ >= limit_) flush();
}

std::string sourcepos_text(const SourcePos& p) {
  std::string s;
  append_sourcepos(s, p);
  return s;
}

bool tight_paragraph(const Node* p) {
  const Node* parent = p->parent;
  if (!parent) return false;
  if (parent->kind == NodeKind::DescriptionTerm) return true;
  const Node* gp = parent->parent;
  if (!gp) return false;
  if (gp->kind == NodeKind::List) return gp->list.tight;
  if (gp->kind == NodeKind::DescriptionItem) return gp->description_tight();
  return false;
}

namespace {

constexpr const char* kWriteFailed = "could not write the HTML output";

constexpr std::string_view kAlertClass[] = {"note", "tip", "important", "warning", "caution"};
constexpr std::string_view kAlertTitle[] = {"Note", "Tip", "Important", "Warning", "Caution"};

std::string number_text(std::uint64_t v) {
  std::string s;
  append_number(s, v);
  return s;
}

class Writer {
 public:
  Writer(Context& cx, const Hooks& hooks)
      : cx_(cx), hooks_(hooks), asked_(hooks.formatter ? hooks.formatter_kinds : 0) {}

  std::expected<void, WriteError> run(Node* root);

 private:
  // False on an error: the formatter's, or a failed write.
  bool walk(Node* root, bool top);
  bool visit(Node* n, bool entering, bool& plain_children);
  void standard(Node* n, bool entering, bool& plain_children);
  void plain(Node* n);
  void code_block(Node* n);
  void footnotes(Node* root);
  void backrefs(const Node* def);

  Context& cx_;
  const Hooks& hooks_;
  const std::uint64_t asked_;        // the kinds the formatter is called for
  std::optional<WriteError> error_;  // the formatter's
  std::vector<Node*> footnote_defs_;
  const Node* backref_target_ = nullptr;  // paragraph that gets the back-references
  const Node* backref_def_ = nullptr;
};

void Writer::plain(Node* root) {
  for (Node* n = root->first; n;) {
    switch (n->kind) {
      case NodeKind::Text:
      case NodeKind::Code:
      case NodeKind::Math:
        cx_.escape(n->literal);
        break;
      case NodeKind::HtmlInline:
      case NodeKind::Raw:
        cx_.escape(n->literal);
        break;
      case NodeKind::SoftBreak:
      case NodeKind::LineBreak:
        cx_.write(' ');
        break;
      default:
        break;
    }
    if (n->first) {
      n = n->first;
      continue;
    }
    while (n != root && !n->next) n = n->parent;
    if (n == root) break;
    n = n->next;
  }
}

void Writer::code_block(Node* n) {
  std::string_view info = n->code.info;
  std::size_t sp = 0;
  while (sp < info.size() && info[sp] != ' ' && info[sp] != '\t') ++sp;
  const std::string_view lang = info.substr(0, sp);
  const bool pre_lang = cx_.options().github_pre_lang;
  cx_.open_line();
  if (hooks_.code_tag) {
    // Formatted in place: a long position is past the short-string room of a std::string.
    char pos_buf[kSourceposRoom];
    std::string_view pos;
    if (cx_.options().sourcepos && n->pos.start_line)
      pos = std::string_view(pos_buf, format_sourcepos(pos_buf, n->pos));
    std::string cls;
    if (!lang.empty() && !pre_lang) cls = "language-" + std::string(lang);
    // At most two attributes on <pre> and one on <code>: no list to allocate per block.
    Attribute pre_attrs[2];
    std::size_t pre_count = 0;
    if (!pos.empty()) pre_attrs[pre_count++] = {"data-sourcepos", pos};
    if (!lang.empty() && pre_lang) pre_attrs[pre_count++] = {"lang", lang};
    hooks_.code_tag(cx_, "pre", std::span<const Attribute>(pre_attrs, pre_count));
    const Attribute code_attr{"class", cls};
    hooks_.code_tag(cx_, "code", std::span<const Attribute>(&code_attr, cls.empty() ? 0 : 1));
  } else {
    cx_.write("<pre");
    cx_.sourcepos(n);
    if (!lang.empty() && pre_lang) {
      cx_.write(" lang=\"");
      cx_.escape(lang);
      cx_.write('"');
    }
    if (!lang.empty() && !pre_lang) {
      cx_.write("><code class=\"language-");
      cx_.escape(lang);
      cx_.write("\">");
    } else {
      cx_.write("><code>");
    }
  }
  if (hooks_.code_text)
    hooks_.code_text(cx_, n->literal);
  else
    cx_.escape(n->literal);
  cx_.write("</code></pre>\n");
}

void Writer::backrefs(const Node* def) {
  std::string_view label = def->footnote_def.label;
  std::string num = number_text(def->footnote_def.number);
  for (std::uint32_t k = 1; k <= def->footnote_def.references; ++k) {
    std::string idx = num;
    std::string id = std::string(label);
    if (k > 1) {
      idx += "-" + number_text(k);
      id += "-" + number_text(k);
    }
    cx_.write(" <a href=\"#fnref-");
    cx_.escape_url(id);
    cx_.write("\" class=\"footnote-backref\" data-footnote-backref data-footnote-backref-idx=\"");
    cx_.write(idx);
    cx_.write("\" aria-label=\"Back to reference ");
    cx_.write(idx);
    cx_.write("\">\xE2\x86\xA9");
    if (k > 1) {
      cx_.write("<sup class=\"footnote-ref\">");
      cx_.write(number_text(k));
      cx_.write("</sup>");
    }
    cx_.write("</a>");
  }
}

void Writer::standard(Node* n, bool entering, bool& plain_children) {
  Context& cx = cx_;
  switch (n->kind) {
    case NodeKind::Text:
    case NodeKind::SoftBreak:
    case NodeKind::LineBreak:
    case NodeKind::Code:
    case NodeKind::Math:
    case NodeKind::HtmlInline:
      if (!entering) return;
      break;
    default:
      break;
  }
  switch (n->kind) {
    case NodeKind::Document:
    case NodeKind::FrontMatter:
      break;
    case NodeKind::BlockQuote:
      if (entering) {
        cx.open_line();
        cx.write("<blockquote");
        cx.sourcepos(n);
        cx.write(">\n");
      } else {
        cx.open_line();
        cx.write("</blockquote>\n");
      }
      break;
    case NodeKind::Alert:
      if (entering) {
        cx.open_line();
        cx.write("<div class=\"markdown-alert markdown-alert-");
        cx.write(kAlertClass[static_cast<int>(n->alert.type)]);
        cx.write('"');
        cx.sourcepos(n);
        cx.write(">\n<p class=\"markdown-alert-title\">");
        if (n->alert.has_title)
          cx.escape(n->alert.title);
        else
          cx.write(kAlertTitle[static_cast<int>(n->alert.type)]);
        cx.write("</p>\n");
      } else {
        cx.open_line();
        cx.write("</div>\n");
      }
      break;
    case NodeKind::NamedContainer:
      if (entering) {
        cx.open_line();
        cx.write("<div class=\"");
        cx.escape(n->literal);
        cx.write('"');
        cx.sourcepos(n);
        cx.write(">\n");
      } else {
        cx.open_line();
        cx.write("</div>\n");
      }
      break;
    case NodeKind::List:
      if (entering) {
        cx.open_line();
        if (n->list.type == ListType::Bullet) {
          cx.write("<ul");
        } else {
          cx.write("<ol");
          if (n->list.start != 1) {
            cx.write(" start=\"");
            cx.write(number_text(n->list.start));
            cx.write('"');
          }
        }
        cx.sourcepos(n);
        cx.write(">\n");
      } else {
        cx.open_line();
        cx.write(n->list.type == ListType::Bullet ? "</ul>\n" : "</ol>\n");
      }
      break;
    case NodeKind::Item:
    case NodeKind::TaskItem:
      if (entering) {
        cx.open_line();
        cx.write("<li");
        cx.sourcepos(n);
        cx.write('>');
        if (n->kind == NodeKind::TaskItem) {
          cx.write(n->task_check() ? "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
                                   : "<input type=\"checkbox\" disabled=\"\" /> ");
        }
      } else {
        cx.write("</li>\n");
      }
      break;
    case NodeKind::DescriptionList:
      if (entering) {
        cx.open_line();
        cx.write("<dl");
        cx.sourcepos(n);
        cx.write(">\n");
      } else {
        cx.open_line();
        cx.write("</dl>\n");
      }
      break;
    case NodeKind::DescriptionItem:
      break;
    case NodeKind::DescriptionTerm:
      if (entering) {
        cx.open_line();
        cx.write("<dt");
        cx.sourcepos(n);
        cx.write('>');
      } else {
        cx.write("</dt>\n");
      }
      break;
    case NodeKind::DescriptionDetails:
      if (entering) {
        cx.open_line();
        cx.write("<dd");
        cx.sourcepos(n);
        cx.write('>');
      } else {
        cx.write("</dd>\n");
      }
      break;
    case NodeKind::Heading:
      if (hooks_.heading) {
        const SourcePos* pos = cx.options().sourcepos && n->pos.start_line ? &n->pos : nullptr;
        if (entering) cx.open_line();
        hooks_.heading(cx, n->heading.level, pos, entering);
        if (!entering) cx.end_line();
        break;
      }
      if (entering) {
        cx.open_line();
        cx.write("<h");
        cx.write(static_cast<char>('0' + n->heading.level));
        cx.sourcepos(n);
        cx.write('>');
      } else {
        cx.write("</h");
        cx.write(static_cast<char>('0' + n->heading.level));
        cx.write(">\n");
      }
      break;
    case NodeKind::CodeBlock:
      if (entering) code_block(n);
      break;
    case NodeKind::HtmlBlock:
      if (entering) {
        cx.open_line();
        cx.write_raw(n->literal);
        cx.open_line();
      }
      break;
    case NodeKind::Raw:
      if (entering) cx.write_raw(n->literal);
      break;
    case NodeKind::Paragraph:
      if (tight_paragraph(n)) {
        if (!entering && n == backref_target_) backrefs(backref_def_);
        break;
      }
      if (entering) {
        cx.open_line();
        cx.write("<p");
        cx.sourcepos(n);
        cx.write('>');
      } else {
        if (n == backref_target_) backrefs(backref_def_);
        cx.write("</p>\n");
      }
      break;
    case NodeKind::ThematicBreak:
      if (entering) {
        cx.open_line();
        cx.write("<hr");
        cx.sourcepos(n);
        cx.write(" />\n");
      }
      break;
    case NodeKind::Table:
      if (entering) {
        cx.open_line();
        cx.write("<table");
        cx.sourcepos(n);
        cx.write(">\n");
      } else {
        if (n->last && !n->last->header_row()) cx.write("</tbody>\n");
        cx.write("</table>\n");
      }
      break;
    case NodeKind::TableRow:
      if (entering) {
        if (n->header_row()) {
          cx.open_line();
          cx.write("<thead>\n");
        } else if (n->prev && n->prev->header_row()) {
          cx.open_line();
          cx.write("<tbody>\n");
        }
        cx.open_line();
        cx.write("<tr");
        cx.sourcepos(n);
        cx.write(">\n");
      } else {
        cx.open_line();
        cx.write("</tr>\n");
        if (n->header_row()) cx.write("</thead>\n");
      }
      break;
    case NodeKind::TableCell: {
      bool header = n->parent && n->parent->header_row();
      if (entering) {
        const std::size_t col = cx_.cell_column(n);
        const Node* table = n->parent ? n->parent->parent : nullptr;
        Alignment a = Alignment::None;
        if (table && table->kind == NodeKind::Table && col < table->table.columns &&
            table->table.alignments)
          a = table->table.alignments[col];
        cx.open_line();
        cx.write(header ? "<th" : "<td");
        switch (a) {
          case Alignment::Left:
            cx.write(" align=\"left\"");
            break;
          case Alignment::Center:
            cx.write(" align=\"center\"");
            break;
          case Alignment::Right:
            cx.write(" align=\"right\"");
            break;
          case Alignment::None:
            break;
        }
        cx.sourcepos(n);
        cx.write('>');
      } else {
        cx.write(header ? "</th>\n" : "</td>\n");
      }
      break;
    }
    case NodeKind::FootnoteDefinition:
      break;
    case NodeKind::Text:
      cx.escape(n->literal);
      break;
    case NodeKind::SoftBreak:
      cx.write('\n');
      break;
    case NodeKind::LineBreak:
      cx.write("<br />\n");
      break;
    case NodeKind::Code:
      cx.write("<code>");
      cx.escape(n->literal);
      cx.write("</code>");
      break;
    case NodeKind::Math:
      if (n->math.dollar) {
        cx.write(n->math.display ? "<span data-math-style=\"display\">"
                                 : "<span data-math-style=\"inline\">");
        cx.escape(n->literal);
        cx.write("</span>");
      } else {
        cx.write("<code data-math-style=\"inline\">");
        cx.escape(n->literal);
        cx.write("</code>");
      }
      break;
    case NodeKind::HtmlInline:
      cx.write_raw(n->literal);
      break;
    case NodeKind::Emphasis:
      cx.write(entering ? "<em>" : "</em>");
      break;
    case NodeKind::Strong:
      cx.write(entering ? "<strong>" : "</strong>");
      break;
    case NodeKind::Strikethrough:
      cx.write(entering ? "<del>" : "</del>");
      break;
    case NodeKind::Highlight:
      cx.write(entering ? "<mark>" : "</mark>");
      break;
    case NodeKind::Superscript:
      cx.write(entering ? "<sup>" : "</sup>");
      break;
    case NodeKind::Subscript:
      cx.write(entering ? "<sub>" : "</sub>");
      break;
    case NodeKind::Underline:
      cx.write(entering ? "<u>" : "</u>");
      break;
    case NodeKind::Spoiler:
      cx.write(entering ? "<span class=\"spoiler\">" : "</span>");
      break;
    case NodeKind::WikiLink:
    case NodeKind::Link:
      if (entering) {
        cx.write("<a href=\"");
        cx.escape_url(n->link.url());
        cx.write('"');
        if (!n->link.title().empty()) {
          cx.write(" title=\"");
          cx.escape(n->link.title());
          cx.write('"');
        }
        cx.write('>');
      } else {
        cx.write("</a>");
      }
      break;
    case NodeKind::Image:
      if (entering) {
        cx.write("<img src=\"");
        cx.escape_url(n->link.url());
        cx.write("\" alt=\"");
        plain_children = true;
      } else {
        cx.write('"');
        if (!n->link.title().empty()) {
          cx.write(" title=\"");
          cx.escape(n->link.title());
          cx.write('"');
        }
        cx.write(" />");
      }
      break;
    case NodeKind::FootnoteReference:
      if (entering) {
        std::string id(n->footnote_ref.label);
        if (n->footnote_ref.occurrence > 1) id += "-" + number_text(n->footnote_ref.occurrence);
        cx.write("<sup class=\"footnote-ref\"><a href=\"#fn-");
        cx.escape_url(n->footnote_ref.label);
        cx.write("\" id=\"fnref-");
        cx.escape_url(id);
        cx.write("\" data-footnote-ref>");
        cx.write(number_text(n->footnote_ref.number));
        cx.write("</a></sup>");
      }
      break;
  }
}

// Kinds whose standard HTML is all written on entering: their leaving is not visited unless
// the formatter asks for it. Most nodes of a page are of these (its text).
constexpr std::uint64_t kNothingOnLeave =
    kind_bit(NodeKind::Document) | kind_bit(NodeKind::FrontMatter) |
    kind_bit(NodeKind::DescriptionItem) | kind_bit(NodeKind::CodeBlock) |
    kind_bit(NodeKind::HtmlBlock) | kind_bit(NodeKind::ThematicBreak) | kind_bit(NodeKind::Raw) |
    kind_bit(NodeKind::Text) | kind_bit(NodeKind::SoftBreak) | kind_bit(NodeKind::LineBreak) |
    kind_bit(NodeKind::Code) | kind_bit(NodeKind::Math) | kind_bit(NodeKind::HtmlInline) |
    kind_bit(NodeKind::FootnoteReference);

// Inlined in the walk: called twice a node.
[[gnu::always_inline]] inline bool Writer::visit(Node* n, bool entering, bool& plain_children) {
  Handling h = Handling::Standard;
  if (kind_bit(n->kind) & asked_) {
    auto r = hooks_.formatter(cx_, n, entering);
    if (!r) {
      error_ = std::move(r.error());
      return false;
    }
    h = *r;
  }
  if (h == Handling::Standard) {
    // Text first: half the nodes of a page.
    if (n->kind == NodeKind::Text) {
      if (entering) cx_.escape(n->literal);
    } else if (entering || !(kind_bit(n->kind) & kNothingOnLeave)) {
      standard(n, entering, plain_children);
    }
  } else {
    plain_children = h == Handling::PlainText;
  }
  return !cx_.failed();
}

// Depth first, each node entered and then left after its children; the footnote definitions
// below the root are kept for the end instead.
bool Writer::walk(Node* root, bool top) {
  // The leaving of these is visited: the rest write nothing then.
  const std::uint64_t left = asked_ | ~kNothingOnLeave;
  Node* n = root;
  while (true) {
    // The tree is far larger than the caches: the nodes visited next are asked for while
    // this one is written.
    __builtin_prefetch(n->first);
    __builtin_prefetch(n->next);
    bool descend = false;
    bool leave = true;
    if (n->kind == NodeKind::FootnoteDefinition && n != root) {
      if (top) footnote_defs_.push_back(n);
      leave = false;
    } else {
      bool plain_children = false;
      if (!visit(n, true, plain_children)) return false;
      if (plain_children)
        plain(n);
      else
        descend = n->first != nullptr;
    }
    if (descend) {
      n = n->first;
      continue;
    }
    // Left, and so is every parent whose last child is left.
    while (true) {
      if (leave && (kind_bit(n->kind) & left)) {
        bool plain_children = false;
        if (!visit(n, false, plain_children)) return false;
      }
      if (n == root) return true;
      if (n->next) {
        n = n->next;
        break;
      }
      n = n->parent;
      leave = true;
    }
  }
}

void Writer::footnotes(Node*) {
  std::vector<Node*> defs;
  for (Node* d : footnote_defs_)
    if (d->footnote_def.number > 0) defs.push_back(d);
  if (defs.empty()) return;
  std::stable_sort(defs.begin(), defs.end(), [](const Node* a, const Node* b) {
    return a->footnote_def.number < b->footnote_def.number;
  });
  cx_.open_line();
  cx_.write("<section class=\"footnotes\" data-footnotes>\n<ol>\n");
  for (Node* d : defs) {
    cx_.write("<li id=\"fn-");
    cx_.escape_url(d->footnote_def.label);
    cx_.write("\">\n");
    backref_def_ = d;
    backref_target_ = d->last && d->last->kind == NodeKind::Paragraph ? d->last : nullptr;
    (void)walk(d, false);
    if (!backref_target_) {
      backrefs(d);
      cx_.end_line();
    }
    backref_target_ = nullptr;
    cx_.open_line();
    cx_.write("</li>\n");
  }
  cx_.write("</ol>\n</section>\n");
}

std::expected<void, WriteError> Writer::run(Node* root) {
  if (!walk(root, true))
    return std::unexpected(error_ ? std::move(*error_) : WriteError{kWriteFailed});
  footnotes(root);
  if (!cx_.flush()) return std::unexpected(WriteError{kWriteFailed});
  return {};
}

}  // namespace

std::expected<void, WriteError> write_html(Node* root, const Options& options, const Hooks& hooks,
                                           const Sink& sink) {
  Context cx(options, sink);
  cx.record_raw(hooks.raw_ranges);
  Writer w(cx, hooks);
  return w.run(root);
}

std::expected<void, WriteError> write_html(Node* root, const Options& options, const Hooks& hooks,
                                           std::string& out) {
  // Less room than the writer's own buffer goes through that buffer: grown to the spare
  // room the writer keeps, the string would hold memory a small page never uses.
  if (out.capacity() - out.size() < Context::kOwnBuffer)
    return write_html(root, options, hooks, [&out](std::string_view s) {
      out.append(s);
      return true;
    });
  Context cx(options, out);
  cx.record_raw(hooks.raw_ranges);
  Writer w(cx, hooks);
  return w.run(root);
}

std::string to_html(Node* root, const Options& options) {
  std::string out;
  (void)write_html(root, options, Hooks{}, out);
  return out;
}

}  // namespace quarnel::markdown

// One pass over markup whose tree the HTML5 parser would build exactly as its tags spell
// it: every element closed by its own end tag, innermost first, nothing the parser moves,
// closes for the author or reads raw. The writer's markup is always such; most raw HTML is.
//
// The pass reads tokens as the HTML5 tokenizer does and keeps the stack of open elements.
// Between two points where no element is open the parser starts from the same state, so
// such a stretch may be cleaned on its own: written here when this pass can write every
// token of it as the tree walk would, otherwise handed to the parser. Anything that makes
// the parser's tree differ from the tags (an implied close, a stray end tag, foster
// parenting, foreign content, raw text) hands the whole text to the parser.

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "budget.hpp"
#include "quarnel/util/bytes16.hpp"
#include "marks.hpp"
#include "quarnel/util/pages.hpp"
#include "quarnel/util/utf8.hpp"
#include "walk.hpp"

namespace quarnel::html::walk {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// a == b for `n` bytes, from sizeof(Word) to twice that many, as two words that may overlap.
template <class Word>
[[gnu::always_inline]] inline bool same_words(const char* a, const char* b, std::size_t n) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// a == b for the few bytes of a name, compared in place rather than with a call to memcmp:
// up to sixteen bytes as two words that may overlap, up to three as three bytes.
[[gnu::always_inline]] inline bool same_name(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 4 && n <= 8) return same_words<std::uint32_t>(a.data(), b.data(), n);
  if (n < 4) return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  if (n <= 16) return same_words<std::uint64_t>(a.data(), b.data(), n);
  return a == b;
}

// Whether "<" followed by this character starts a tag, an end tag or a comment.
bool opens_markup(char next) { return is_alpha(next) || next == '/' || next == '!' || next == '?'; }

// Bytes of a text the tree walk does not write as they are: markup, references, the
// no-break space and C1 controls (after 0xC2), and the controls the parser replaces.
constexpr auto kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = c != '\t' && c != '\n' && c != '\f';
  t[0x7F] = true;
  t['<'] = t['>'] = t['&'] = true;
  t[0xC2] = true;
  return t;
}();

// One bit a byte of the sixteen at `p` that kSpecial may hold, the first byte's lowest: a
// text is mostly prose, stepped over with a few vector compares rather than a look-up a
// byte. Every byte kSpecial holds has its bit; so have tabs, form feeds and the bytes from
// 0x80 up, which one signed compare takes with the controls and which are rare.
unsigned special_bits(const char* p) {
  const util::bytes16::SignedBytes v = util::bytes16::load_signed(p);
  const auto m = ((v < 0x20) & (v != '\n')) | (v == 0x7F) | ((v | 2) == '>') | (v == '&');
  return util::bytes16::lane_bits(m);
}

// How the parser's "in body" rules treat a start tag, for the tags this pass follows.
enum class Kind : unsigned char {
  Inline,    // inserted where it stands
  Anchor,    // a link: a second open one is closed by the parser
  Button,    // inserted where it stands, but a second open one is closed by the parser
  Void,      // inserted and closed at once
  Block,     // closes an open paragraph first
  Rule,      // hr: closes a paragraph, then void
  Heading,   // closes a paragraph; a heading right inside a heading is closed
  Pre,       // a block whose first newline the parser drops
  ListItem,  // li, right inside ul or ol
  TermItem,  // dd and dt, right inside dl
  Table,
  TableSection,  // thead, tbody, tfoot
  Row,
  Cell,
  Caption,
  ColumnGroup,
  Column,
  Other,  // anything else: the parser's own rules are needed
};

Kind kind_of(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_UNKNOWN:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_VAR:
      return Kind::Inline;
    case GUMBO_TAG_A:
      return Kind::Anchor;
    case GUMBO_TAG_BUTTON:
      return Kind::Button;
    case GUMBO_TAG_BR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_INPUT:
      return Kind::Void;
    case GUMBO_TAG_HR:
      return Kind::Rule;
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
      return Kind::Block;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      return Kind::Heading;
    case GUMBO_TAG_PRE:
      return Kind::Pre;
    case GUMBO_TAG_LI:
      return Kind::ListItem;
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
      return Kind::TermItem;
    case GUMBO_TAG_TABLE:
      return Kind::Table;
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
      return Kind::TableSection;
    case GUMBO_TAG_TR:
      return Kind::Row;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return Kind::Cell;
    case GUMBO_TAG_CAPTION:
      return Kind::Caption;
    case GUMBO_TAG_COLGROUP:
      return Kind::ColumnGroup;
    case GUMBO_TAG_COL:
      return Kind::Column;
    default:
      return Kind::Other;
  }
}

// Inside these only table parts and blanks stay where they are written.
bool table_context(GumboTag t) {
  return t == GUMBO_TAG_TABLE || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TBODY ||
         t == GUMBO_TAG_TFOOT || t == GUMBO_TAG_TR || t == GUMBO_TAG_COLGROUP;
}

// Whether a table part may open right inside the current element.
bool table_part_fits(Kind k, GumboTag current) {
  switch (k) {
    case Kind::Caption:
    case Kind::ColumnGroup:
    case Kind::TableSection:
      return current == GUMBO_TAG_TABLE;
    case Kind::Row:
      return current == GUMBO_TAG_THEAD || current == GUMBO_TAG_TBODY || current == GUMBO_TAG_TFOOT;
    case Kind::Cell:
      return current == GUMBO_TAG_TR;
    case Kind::Column:
      return current == GUMBO_TAG_COLGROUP;
    default:
      return false;
  }
}

// Blocks a link closed for the author may hold when the next link's start tag comes; the
// parser moves at most seven of them out of it.
constexpr std::size_t kMaxMovedBlocks = 6;
bool moves_out(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
      return true;
    default:
      return is_heading(t);
  }
}

struct Attr {
  std::string_view name;
  std::string_view value;
};

// The bytes that end a tag's name (white space, "/" and ">": 1) and, with "=" (2), an
// attribute's name: one look-up a byte where names are most of a tag.
constexpr auto kNameEnd = [] {
  std::array<unsigned char, 256> t{};
  for (const char c : {' ', '\t', '\n', '\f', '\r', '/', '>'}) t[static_cast<unsigned char>(c)] = 1;
  t['='] = 2;
  return t;
}();

// A tag as the tokenizer reads it, from its name on; the index past its ">", or npos
// when the text ends inside it.
std::size_t read_tag(std::string_view h, std::size_t i, std::string_view& name,
                     std::vector<Attr>& attrs) {
  const std::size_t n = h.size();
  const std::size_t start = i;
  while (i < n && (kNameEnd[static_cast<unsigned char>(h[i])] & 1) == 0) ++i;
  name = h.substr(start, i - start);
  attrs.clear();
  for (;;) {
    while (i < n && is_ws(h[i])) ++i;
    if (i >= n) return npos;
    if (h[i] == '>') return i + 1;
    if (h[i] == '/') {
      ++i;
      continue;  // "/>" ends the tag at the next turn; a lone "/" is skipped
    }
    const std::size_t name_start = i++;  // a leading "=" belongs to the name
    while (i < n && kNameEnd[static_cast<unsigned char>(h[i])] == 0) ++i;
    const std::string_view attr_name = h.substr(name_start, i - name_start);
    while (i < n && is_ws(h[i])) ++i;
    if (i >= n) return npos;
    if (h[i] != '=') {
      attrs.push_back({attr_name, {}});
      continue;
    }
    ++i;
    while (i < n && is_ws(h[i])) ++i;
    if (i >= n) return npos;
    if (h[i] == '"' || h[i] == '\'') {
      const std::size_t end = h.find(h[i], i + 1);
      if (end == npos) return npos;
      attrs.push_back({attr_name, h.substr(i + 1, end - i - 1)});
      i = end + 1;
      continue;
    }
    if (h[i] == '>') {
      attrs.push_back({attr_name, {}});
      return i + 1;
    }
    const std::size_t value_start = i;
    while (i < n && !is_ws(h[i]) && h[i] != '>') ++i;
    attrs.push_back({attr_name, h.substr(value_start, i - value_start)});
    if (i >= n) return npos;
  }
}

// The index past a comment whose "<!--" ends before `i`; the end of the text when the
// comment runs to it.
std::size_t comment_end(std::string_view h, std::size_t i) {
  const std::size_t n = h.size();
  if (i < n && h[i] == '>') return i + 1;
  if (i + 1 < n && h[i] == '-' && h[i + 1] == '>') return i + 2;
  for (std::size_t j = i;;) {
    j = h.find("--", j);
    if (j == npos) return n;
    std::size_t k = j + 2;
    while (k < n && h[k] == '-') ++k;
    if (k < n && h[k] == '>') return k + 1;
    if (k + 1 < n && h[k] == '!' && h[k + 1] == '>') return k + 2;
    j = k < n && h[k] == '!' ? k + 1 : k;
  }
}

std::size_t bogus_end(std::string_view h, std::size_t i) {
  const std::size_t gt = h.find('>', i);
  return gt == npos ? h.size() : gt + 1;
}

// Decodes the references the writer makes; false for any other, which only the parser
// reads right (named references without ";", numeric ones, the whole HTML table).
bool decode(std::string_view text, std::string& out) {
  out.clear();
  std::size_t run = 0;
  for (std::size_t i = text.find('&'); i != npos; i = text.find('&', i)) {
    out.append(text.substr(run, i - run));
    const std::string_view rest = text.substr(i);
    std::string_view ref;
    char c = 0;
    if (rest.starts_with("&amp;"))
      ref = "&amp;", c = '&';
    else if (rest.starts_with("&lt;"))
      ref = "&lt;", c = '<';
    else if (rest.starts_with("&gt;"))
      ref = "&gt;", c = '>';
    else if (rest.starts_with("&quot;"))
      ref = "&quot;", c = '"';
    else if (rest.starts_with("&#x27;"))
      ref = "&#x27;", c = '\'';
    else if (rest.starts_with("&#39;"))
      ref = "&#39;", c = '\'';
    else if (rest.size() > 1 && (is_alnum(rest[1]) || rest[1] == '#'))
      return false;
    if (c == 0) {
      out += '&';
      i += 1;
    } else {
      out += c;
      i += ref.size();
    }
    run = i;
  }
  out.append(text.substr(run));
  return true;
}

// Characters the parser's input stream changes (CR, NUL and the other controls), which
// only it writes back right.
bool plain_stream(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\f') || u == 0x7F) return false;
  }
  return true;
}

// Of an attribute name's bytes: 1 where plain_stream() refuses it, 2 for upper case, so that
// one pass over the name answers both.
constexpr auto kNameBytes = [] {
  std::array<unsigned char, 256> t{};
  for (int u = 0; u < 0x20; ++u)
    if (u != '\t' && u != '\n' && u != '\f') t[u] = 1;
  t[0x7F] = 1;
  for (int u = 'A'; u <= 'Z'; ++u) t[u] = 2;
  return t;
}();

struct Open {
  GumboTag real;           // the element the parser has open
  GumboTag tag;            // as the tree walk counts it: the written element's tag
  std::string_view close;  // the written name (see Pass::stable); empty when unwrapped
  std::string_view name;   // the name as the author wrote it, for elements the parser does not know
  bool removed;            // dropped with its content
  bool implied = false;    // opened by the parser, not by a tag
  std::size_t id = 0;      // its entry in the formatting list, 0 for none
  std::size_t out_at = npos;     // where its start tag was written
  std::size_t out_after = npos;  // just past it
  bool raw = false;              // opened by raw HTML, or by the parser on its account
};

// The elements the parser keeps in its list of active formatting elements: closed for the
// author by a block's end tag, they are opened again before the next text.
bool formatting(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

// One entry of that list: the start tag it was made from, and whether it is open now.
struct Entry {
  GumboTag tag;
  std::size_t id;
  std::size_t tag_at;  // its "<" in the text
  bool open;
};

// The bytes of a name the writer writes: lower-case letters, digits and "-".
constexpr auto kWriterName = [] {
  std::array<bool, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['-'] = true;
  return t;
}();

bool writer_name_byte(char c) { return kWriterName[static_cast<unsigned char>(c)]; }

constexpr std::string_view kPositionAttribute = "data-sourcepos";
// The names of the custom elements the finishing pass rewrites begin so.
constexpr std::string_view kCustom = "qnv-";
constexpr std::string_view kPosition = "data-sourcepos=\"";  // up to its value

// Of a position as the writer writes it from numbers ("12:1-14:3"): no character of it can
// change what the lists, the filter or the marks decide of its attribute.
bool position_byte(char c) { return (c >= '0' && c <= '9') || c == ':' || c == '-'; }

class Pass {
 public:
  Pass(const Config& config, std::string_view html, std::span<const TextRange> raw,
       std::string& out, std::string (*parse_clean)(const Config&, std::string_view), bool mark,
       marks::Annotations annotations)
      : config_(config),
        html_(html),
        raw_(raw),
        out_(out),
        parse_clean_(parse_clean),
        mark_(mark),
        annotations_(mark ? annotations : marks::Annotations::Kept) {}

  // With marking, whether every tag that needs it was marked.
  bool complete() const { return complete_; }
  // With marking, what the page may still hold for the finishing pass.
  MarkedLeft left() const { return left_; }

  bool run() {
    out_.clear();
    out_.reserve(html_.size() + html_.size() / 8);
    const std::size_t n = html_.size();
    std::size_t pos = 0;
    while (pos < n) {
      // Half a stretch ahead: a piece of text or a tag rarely writes more. Asked for a whole
      // stretch, the room stays mapped that far ahead for the next half of one.
      if (out_.size() >= map_next_) {
        mapped_.before(out_, util::pages::MappedAhead::kStretch);
        map_next_ = out_.size() + util::pages::MappedAhead::kStretch / 2;
      }
      const char next = pos + 1 < n ? html_[pos + 1] : '\0';
      if (html_[pos] != '<' || !opens_markup(next)) {
        pos = text(pos);
        if (pos == npos || bail_) return false;
        cut(pos);
        continue;
      }
      std::size_t end;
      if (is_alpha(next)) {
        std::string_view name;
        bool position_only = false;
        end = trusted(pos) ? writer_tag(pos + 1, name, position_only) : npos;
        const bool writers = end != npos;
        if (end == npos) end = read_tag(html_, pos + 1, name, attrs_);
        tag_at_ = pos;
        tag_end_ = end;
        if (end == npos || !start_tag(name, position_only, writers)) return false;
      } else if (next == '/') {
        const char after = pos + 2 < n ? html_[pos + 2] : '\0';
        if (is_alpha(after)) {
          std::string_view name;
          end = trusted(pos) ? writer_end_tag(pos + 2) : npos;
          if (end == npos) {
            end = read_tag(html_, pos + 2, name, attrs_);
            if (end == npos || !end_tag(name)) return false;
          }
        } else if (after == '>') {
          // "</>" is no token at all.
          pos += 3;
          continue;
        } else if (pos + 2 >= n) {
          return false;
        } else {
          end = bogus_end(html_, pos + 2);
          dropped();
        }
      } else if (next == '!') {
        end = html_.substr(pos, 4) == "<!--" ? comment_end(html_, pos + 4)
                                             : bogus_end(html_, pos + 2);
        dropped();
      } else {
        end = bogus_end(html_, pos + 2);
        dropped();
      }
      if (bail_) return false;
      pos = end;
      cut(pos);
    }
    if (dirty_) {
      out_.resize(cut_out_);
      append_parsed(html_.substr(cut_in_));
    } else {
      // An element of annotated code still open is closed as written: the finishing pass
      // finds its end tag and the page is cleaned again unmarked.
      for (std::size_t i = stack_.size(); i-- > 0;)
        if (!stack_[i].close.empty()) {
          if (stack_[i].close.starts_with(kCustom)) left_.custom = true;
          out_ += "</";
          out_ += stack_[i].close;
          out_ += '>';
        }
    }
    return true;
  }

  // The stretches before the last point where no element was open, as written.
  Finished finished() const { return {cut_in_, cut_out_}; }

 private:
  GumboTag current() const { return stack_.empty() ? GUMBO_TAG_BODY : stack_.back().real; }

  // Whether the tag at `pos` is the writer's own, read where no element of the raw HTML is
  // open and the pass writes as it reads. Sets `token_raw_` and, for the writer's tags, the
  // end of the writer's stretch. Tags are asked in text order.
  bool trusted(std::size_t pos) {
    // Within the writer's stretch of the last tag asked nothing of the ranges changes.
    if (!token_raw_ && pos < writer_end_) return writer_may_write();
    while (raw_at_ < raw_.size() && raw_[raw_at_].end <= pos) ++raw_at_;
    token_raw_ = raw_at_ < raw_.size() && raw_[raw_at_].begin <= pos;
    if (token_raw_) return false;
    writer_end_ =
        raw_at_ < raw_.size() ? std::min(raw_[raw_at_].begin, html_.size()) : html_.size();
    return writer_may_write();
  }

  // The writer's own formatting elements may be in the list, all of them open.
  bool writer_may_write() const { return raw_open_ == 0 && pending_ == 0 && !noah_ && writing(); }

  // A start tag of the writer's shape, from its name on: `<name`, then ` name="value"` or
  // ` name` each, then ">" or " />", names in lower case. Its attributes are read into
  // `attrs_` exactly as read_tag() reads them, whichever bytes the document gave (a
  // heading's id is the document's): npos for any other shape, which read_tag() then
  // reads. `position_only`: it has no attribute but one position.
  // Flattened: the attribute pushed in place, not built aside and read back whole.
  [[gnu::flatten]] std::size_t writer_tag(std::size_t i, std::string_view& name,
                                          bool& position_only) {
    const char* h = html_.data();
    const std::size_t n = html_.size();
    const std::size_t start = i;
    while (i < n && writer_name_byte(h[i])) ++i;
    name = std::string_view(h + start, i - start);
    attrs_.clear();
    bool position = false;  // the first attribute is a position, read as such
    for (;;) {
      if (i >= n) return npos;
      if (h[i] == '>') break;
      if (h[i] != ' ' || i + 1 >= n) return npos;
      ++i;
      if (h[i] == '/') {
        if (i + 1 < n && h[i + 1] == '>') {
          ++i;
          break;
        }
        return npos;
      }
      const std::size_t name_start = i;
      // The position on nearly every tag: its name compared at once, its value read to
      // its quote.
      if (n - i > kPosition.size() + 1 &&
          std::memcmp(h + i, kPosition.data(), kPosition.size()) == 0) {
        std::size_t end = i + kPosition.size();
        if (n - end >= 16) {
          const util::bytes16::Bytes v = util::bytes16::load(h + end);
          end += util::bytes16::first_set(((v < '0') | (v > '9')) & (v != ':') & (v != '-'));
        }
        while (end < n && position_byte(h[end])) ++end;
        if (end < n && h[end] == '"' && end > i + kPosition.size()) {
          if (attrs_.empty()) position = true;
          attrs_.push_back({kPositionAttribute, std::string_view(h + i + kPosition.size(),
                                                                 end - i - kPosition.size())});
          i = end + 1;
          continue;
        }
      }
      while (i < n && writer_name_byte(h[i])) ++i;
      if (i == name_start || i >= n) return npos;
      const std::string_view attr_name(h + name_start, i - name_start);
      if (h[i] != '=') {
        attrs_.push_back({attr_name, {}});
        continue;
      }
      if (i + 1 >= n || h[i + 1] != '"') return npos;
      const std::size_t from = i + 2;
      const void* quote = std::memchr(h + from, '"', n - from);
      if (quote == nullptr) return npos;
      const std::size_t to = static_cast<std::size_t>(static_cast<const char*>(quote) - h);
      attrs_.push_back({attr_name, std::string_view(h + from, to - from)});
      i = to + 1;
    }
    position_only = attrs_.empty() || (attrs_.size() == 1 && position);
    return i + 1;
  }

  // An end tag of the writer's shape, `</name>`, that closes the current element: popped here
  // as end_tag() would pop it (with every element of the list open and remembered, nothing else
  // of it applies). The index past it; npos for any other, which end_tag() then reads.
  std::size_t writer_end_tag(std::size_t i) {
    const char* h = html_.data();
    const std::size_t start = i;
    while (i < writer_end_ && writer_name_byte(h[i])) ++i;
    if (i >= writer_end_ || h[i] != '>' || stack_.empty()) return npos;
    if (!same_name(stack_.back().name, std::string_view(h + start, i - start))) return npos;
    after_pre_ = false;
    pop_top();
    return i + 1;
  }
  bool writing() const { return !dirty_ && removed_ == 0; }

  // This stretch goes to the parser; what was written of it is taken back.
  void to_parser() {
    if (dirty_) return;
    // Past an element the parser closed for the author, this pass follows its list of
    // formatting elements only while it writes.
    if (closed_for_author_) bail_ = true;
    dirty_ = true;
    out_.resize(cut_out_);
  }

  // A stretch the parser cleans, marked when marking.
  void append_parsed(std::string_view stretch) {
    if (!mark_) {
      out_ += parse_clean_(config_, stretch);
      return;
    }
    const std::string parsed = parse_clean_(config_, stretch);
    const std::size_t at = out_.size();
    if (annotations_ != marks::Annotations::Kept && parsed.find(marks::kEmptyClass) != npos)
      complete_ = false;
    if (!marks::mark_tags(parsed, out_, annotations_)) {
      out_.resize(at);
      out_ += parsed;
      complete_ = false;
    }
    // Looked for in what was written, as the finishing pass would look.
    const std::string_view written = std::string_view(out_).substr(at);
    if (written.find("<qnv-") != npos || written.find("</qnv-") != npos) left_.custom = true;
    if (written.find("data-qnv-") != npos) left_.cells = true;
  }

  // Where no element is open, the stretch read so far is finished.
  void cut(std::size_t pos) {
    if (!stack_.empty() || !list_.empty()) return;
    closed_for_author_ = false;
    noah_ = false;
    if (dirty_) {
      out_.resize(cut_out_);
      append_parsed(html_.substr(cut_in_, pos - cut_in_));
      dirty_ = false;
    }
    cut_in_ = pos;
    cut_out_ = out_.size();
  }

  // A comment, a doctype or a bogus comment: the walk writes none of them.
  void dropped() { after_pre_ = false; }

  // Reads the text from `pos` to the next "<" that opens markup; the index there, npos
  // when the text makes the parser build another tree.
  std::size_t text(std::size_t pos) {
    const std::size_t n = html_.size();
    const char* h = html_.data();
    if (after_pre_) {
      after_pre_ = false;
      if (h[pos] == '\n') ++pos;
    }
    if (table_context(current())) {
      const std::size_t start = pos;
      for (; pos < n && h[pos] != '<'; ++pos)
        if (!is_ws(h[pos])) return npos;
      if (pos < n && !opens_markup(pos + 1 < n ? h[pos + 1] : '\0')) return npos;
      if (!writing()) return pos;
      const std::string_view t = html_.substr(start, pos - start);
      if (plain_stream(t))
        out_.append(t);
      else
        to_parser();
      return pos;
    }
    if (pending_ > 0 && pos < n && !opens_here(pos)) {
      if (!writing() || !reconstruct()) return npos;
    }
    if (!writing()) return skip_text(pos);
    if (pos < n && h[pos] == '\n' && out_.size() == pre_content_) out_ += '\n';
    std::size_t run = pos;
    for (std::size_t i = pos;;) {
      while (n - i >= 16) {
        // The writer's references but the quote are written as they are: passed over within
        // the sixteen bytes' bits, as code's runs of "&lt;" and "&gt;" are.
        unsigned bits = special_bits(h + i);
        std::size_t step = 16;
        bool stop = false;
        while (bits != 0) {
          const auto b = static_cast<unsigned>(std::countr_zero(bits));
          const auto c = static_cast<unsigned char>(h[i + b]);
          if (!kSpecial[c]) {
            bits &= bits - 1;
            continue;
          }
          const std::size_t kept = c == '&' ? kept_reference(i + b) : 0;
          if (kept == 0) {
            step = b;
            stop = true;
            break;
          }
          if (b + kept > 16) {
            step = b + kept;
            break;
          }
          // No byte of a reference is special: the next bit lies past it.
          bits &= bits - 1;
        }
        i += step;
        if (stop) break;
      }
      while (i < n && !kSpecial[static_cast<unsigned char>(h[i])]) ++i;
      if (i < n && h[i] == '&') {
        // The writer's references but the quote are written as they are: the run goes on.
        if (const std::size_t kept = kept_reference(i)) {
          i += kept;
          continue;
        }
      }
      put(h + run, i - run);
      if (i >= n) return n;
      const char c = h[i];
      switch (c) {
        case '<':
          if (opens_markup(i + 1 < n ? h[i + 1] : '\0')) return i;
          out_ += "&lt;";
          ++i;
          break;
        case '>':
          out_ += "&gt;";
          ++i;
          break;
        case '&': {
          const std::size_t used = reference(html_.substr(i));
          if (used == 0) {
            to_parser();
            return skip_text(i);
          }
          i += used;
          break;
        }
        case '\xC2':
          if (i + 1 < n && h[i + 1] == '\xA0') {
            out_ += "&nbsp;";
            i += 2;
          } else if (i + 1 < n && static_cast<unsigned char>(h[i + 1]) >= 0x80 &&
                     static_cast<unsigned char>(h[i + 1]) <= 0x9F) {
            // As the tree walk writes C1 controls.
            out_ += "\xEF\xBF\xBD";
            i += 2;
          } else {
            out_ += c;
            ++i;
          }
          break;
        default:
          // Controls, CR and NUL: the parser's input stream changes them.
          to_parser();
          return skip_text(i);
      }
      run = i;
    }
  }

  // Whether a piece of the text, at `p`, is at most sixteen bytes with sixteen to read there.
  bool short_in_text(const char* p, std::size_t size) const {
    return size <= 16 && static_cast<std::size_t>(html_.data() + html_.size() - p) >= 16;
  }

  // out_.append() of a piece of text, inlined: the pieces between tags are many and short.
  void put(const char* p, std::size_t size) {
    const std::size_t at = out_.size();
    // Most are shorter than sixteen bytes: copied as sixteen, where the text holds them,
    // into room for sixteen, of which the piece's are kept.
    if (short_in_text(p, size)) {
      out_.resize_and_overwrite(at + 16, [&](char* d, std::size_t) {
        std::memcpy(d + at, p, 16);
        return at + size;
      });
      return;
    }
    out_.resize_and_overwrite(at + size, [&](char* d, std::size_t) {
      if (size != 0) std::memcpy(d + at, p, size);
      return at + size;
    });
  }

  // The length of "&amp;", "&lt;" or "&gt;" at `i`, which reference() writes as they are;
  // 0 for anything else.
  std::size_t kept_reference(std::size_t i) const {
    const char* t = html_.data() + i;
    const std::size_t left = html_.size() - i;
    if (left >= 4 && t[2] == 't' && t[3] == ';' && (t[1] == 'l' || t[1] == 'g')) return 4;
    if (left >= 5 && t[1] == 'a' && t[2] == 'm' && t[3] == 'p' && t[4] == ';') return 5;
    return 0;
  }

  bool opens_here(std::size_t pos) const {
    return html_[pos] == '<' && opens_markup(pos + 1 < html_.size() ? html_[pos + 1] : '\0');
  }

  // The end of a text that is not written.
  std::size_t skip_text(std::size_t pos) const {
    const std::size_t n = html_.size();
    for (;;) {
      pos = html_.find('<', pos);
      if (pos == npos) return n;
      if (opens_markup(pos + 1 < n ? html_[pos + 1] : '\0')) return pos;
      ++pos;
    }
  }

  // Writes the reference at the start of `t` as the tree walk writes its character; the
  // bytes read, 0 for a reference only the parser reads right.
  std::size_t reference(std::string_view t) {
    struct Known {
      std::string_view ref, written;
    };
    static constexpr Known kKnown[] = {{"&amp;", "&amp;"}, {"&lt;", "&lt;"}, {"&gt;", "&gt;"},
                                       {"&quot;", "\""},   {"&#x27;", "'"},  {"&#39;", "'"}};
    // Told apart by the byte after "&" first: code is full of them.
    const char second = t.size() > 1 ? t[1] : '\0';
    for (const Known& k : kKnown)
      if (k.ref[1] == second && t.starts_with(k.ref)) {
        out_.append(k.written.data(), k.written.size());
        return k.ref.size();
      }
    if (t.size() > 1 && (is_alnum(t[1]) || t[1] == '#')) return 0;
    out_ += "&amp;";
    return 1;
  }

  // A tag name as written, in lower case, and what the parser makes of it.
  struct UnknownRules;
  struct TagName {
    std::string raw, lower;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    std::string_view element;  // the parser's name for a known tag, else `lower`
    // A custom element's rules as last found, while their slot still holds them.
    UnknownRules* unknown = nullptr;
    std::uint64_t unknown_stamp = 0;
    std::string_view kept;  // a custom element's name as the pass keeps it, once asked
  };

  // A page writes a few tag names over and over: each is lowered and looked up once, then
  // found again by its bytes as written. A slot is chosen by the name's length and its first,
  // second and last bytes, which tell the common names apart.
  [[gnu::always_inline]] TagName& tag_name(std::string_view raw) {
    const std::size_t key = raw.empty()
                                ? 0
                                : raw.size() * 37 + static_cast<unsigned char>(raw[0]) * 11 +
                                      static_cast<unsigned char>(raw[raw.size() > 1]) * 5 +
                                      static_cast<unsigned char>(raw.back());
    TagName& t = tag_names_[key % tag_names_.size()];
    if (same_name(t.raw, raw) && !t.lower.empty()) return t;
    return new_tag_name(t, raw);
  }

  // A name the slot does not hold, looked up into it; apart, so that finding one inlines.
  [[gnu::noinline]] TagName& new_tag_name(TagName& t, std::string_view raw) {
    t.raw.assign(raw);
    t.lower.assign(raw);
    for (char& c : t.lower) c = lower(c);
    t.tag = gumbo_tagn_enum(t.lower.data(), static_cast<unsigned>(t.lower.size()));
    t.element = t.tag == GUMBO_TAG_UNKNOWN ? std::string_view(t.lower)
                                           : std::string_view(gumbo_normalized_tagname(t.tag));
    t.unknown = nullptr;
    t.kept = {};
    return t;
  }

  // Only a plain type="checkbox" is read here; the parser road judges every other input.
  bool checkbox_type() const {
    return std::any_of(attrs_.begin(), attrs_.end(), [](const Attr& a) {
      return iequals(a.name, "type") && a.value == "checkbox";
    });
  }

  // `position_only`: a writer's tag with no attribute but a position, which its element's
  // template may write; `writers`: a tag of the writer's shape, which a shape of its
  // element's may write.
  bool start_tag(std::string_view raw, bool position_only = false, bool writers = false) {
    after_pre_ = false;
    // A name is a few bytes: looked at in place rather than with a call to memchr. A
    // writer's holds only letters, digits and "-".
    if (!writers && std::find(raw.begin(), raw.end(), '\0') != raw.end()) return false;
    TagName& named = tag_name(raw);
    const GumboTag tag = named.tag;
    const Kind kind = kind_of(tag);
    // With no element of the list closed, only a link's start tag makes the parser do
    // anything with it.
    if (!list_.empty() && (pending_ > 0 || tag == GUMBO_TAG_A)) {
      // Reading other start tags again takes the attribute buffer.
      std::vector<Attr> token;
      token.swap(attrs_);
      const bool followed = before_start(tag, kind);
      attrs_.swap(token);
      if (!followed) return false;
    }
    GumboTag in = current();
    if (table_context(in)) {
      // A row right inside a table gets the body the parser opens for it.
      if (kind == Kind::Row && in == GUMBO_TAG_TABLE) {
        if (!implied_body()) return false;
        in = current();
      }
      if (!table_part_fits(kind, in)) return false;
    } else {
      switch (kind) {
        case Kind::Other:
        case Kind::TableSection:
        case Kind::Row:
        case Kind::Cell:
        case Kind::Caption:
        case Kind::ColumnGroup:
        case Kind::Column:
          return false;
        case Kind::Block:
        case Kind::Rule:
        case Kind::Pre:
        case Kind::Table:
          if (open_paragraphs_ > 0) return false;
          break;
        case Kind::Heading:
          if (open_paragraphs_ > 0 || kind_of(in) == Kind::Heading) return false;
          break;
        case Kind::ListItem:
          // The parser closes an open li above the new one (through anything but a
          // special element other than address, div and p), whatever holds it: with
          // none open, an item in a custom element stays where it is written.
          if (open_paragraphs_ > 0) return false;
          if (in != GUMBO_TAG_UL && in != GUMBO_TAG_OL &&
              (in != GUMBO_TAG_UNKNOWN || open_items_ > 0))
            return false;
          break;
        case Kind::TermItem:
          if (open_paragraphs_ > 0 || in != GUMBO_TAG_DL) return false;
          break;
        case Kind::Anchor:
          if (open_links_ > 0) return false;
          break;
        case Kind::Button:
          if (open_buttons_ > 0) return false;
          break;
        case Kind::Inline:
        case Kind::Void:
          break;
      }
    }
    // Many attributes are the parser's slow case and the parse-limit check's concern.
    if (attrs_.size() > kCheapAttributes || stack_.size() >= kMaxCleanDepth) return false;
    if (tag == GUMBO_TAG_INPUT && !checkbox_type()) return false;
    const bool is_void_tag = kind == Kind::Void || kind == Kind::Rule || kind == Kind::Column;
    const std::string_view element = named.element;

    // The open element's fields, built in place at the end: a whole element built on the
    // side was read back before the pieces just stored in it could be.
    bool removed = false;
    GumboTag written = GUMBO_TAG_UNKNOWN;
    std::string_view close;
    std::size_t out_at = npos, out_after = npos;
    if (writing()) {
      TagRules& r = rules(named);
      if (r.removed) {
        removed = true;
      } else if (r.allowed &&
                 !splits_on_reparse(stack_, tag, open_links_ > 0, open_paragraphs_ > 0)) {
        const std::size_t at = out_.size();
        if (!(position_only ? write_from_template(r, element)
                            : writers && write_from_shape(r, element)) &&
            !(writers && !position_only ? write_remembered(r, element)
                                        : write_start_tag(element, r.lists, &r.names))) {
          to_parser();
        } else {
          if (tag == GUMBO_TAG_PRE) pre_content_ = out_.size();
          written = tag;
          close = stable(named);
          out_at = at;
          out_after = out_.size();
        }
      }
    }
    if (tag == GUMBO_TAG_PRE) after_pre_ = true;
    if (is_void_tag) return true;
    if (token_raw_) ++raw_open_;
    if (removed) ++removed_;
    if (std::size_t* count = open_count(tag)) ++*count;
    std::size_t id = 0;
    if (formatting(tag)) {
      // Past three alike the parser forgets the earliest; this pass then stops
      // following an element closed for the author.
      std::size_t alike = 0;
      for (const Entry& e : list_) alike += e.tag == tag;
      if (alike >= 3) noah_ = true;
      id = ++next_id_;
      list_.push_back({tag, id, tag_at_, true});
    }
    stack_.emplace_back(tag, written, close, raw, removed, false, id, out_at, out_after,
                        token_raw_);
    return true;
  }

  bool implied_body() {
    if (stack_.size() >= kMaxCleanDepth) return false;
    Open open{GUMBO_TAG_TBODY, GUMBO_TAG_UNKNOWN, {}, "tbody", false};
    open.implied = true;
    open.raw = true;
    ++raw_open_;
    if (writing()) {
      if (config_.removed_with_content.contains("tbody")) {
        open.removed = true;
        ++removed_;
      } else if (config_.elements.contains("tbody") &&
                 !splits_on_reparse(stack_, GUMBO_TAG_TBODY)) {
        open.out_at = out_.size();
        out_ += "<tbody>";
        open.out_after = out_.size();
        open.tag = GUMBO_TAG_TBODY;
        open.close = "tbody";
      }
    }
    stack_.push_back(std::move(open));
    return true;
  }

  bool reconstructs(Kind k) const {
    return k == Kind::Inline || k == Kind::Anchor || k == Kind::Button || k == Kind::Void;
  }

  Entry* last_entry(GumboTag tag) {
    for (std::size_t i = list_.size(); i-- > 0;)
      if (list_[i].tag == tag) return &list_[i];
    return nullptr;
  }

  void erase_entry(const Entry* e) { list_.erase(list_.begin() + (e - list_.data())); }

  // What the parser does with the list before it inserts a start tag; false where this
  // pass cannot follow it.
  bool before_start(GumboTag tag, Kind kind) {
    if ((kind == Kind::Cell || kind == Kind::Caption) && pending_ > 0) return false;
    if (table_context(current())) return true;
    if (tag == GUMBO_TAG_A && last_entry(GUMBO_TAG_A) && !anchor_start()) return false;
    if (pending_ > 0 && reconstructs(kind)) return reconstruct();
    return true;
  }

  // The formatting elements closed for the author since the last open one, opened again
  // with the attributes of their start tags.
  bool reconstruct() {
    if (removed_ > 0 || noah_ || open_cells_ > 0 || !writing()) return false;
    std::size_t first = list_.size();
    while (first > 0 && !list_[first - 1].open) --first;
    for (std::size_t i = first; i < list_.size(); ++i) {
      Entry& e = list_[i];
      std::string_view raw;
      if (read_tag(html_, e.tag_at + 1, raw, attrs_) == npos) return false;
      const std::string_view element = gumbo_normalized_tagname(e.tag);
      Open open{e.tag, GUMBO_TAG_UNKNOWN, {}, raw, false};
      open.raw = true;
      ++raw_open_;
      TagRules& r = rules(e.tag, element);
      if (r.allowed && !splits_on_reparse(stack_, e.tag)) {
        const std::size_t at = out_.size();
        if (!write_start_tag(element, r.lists, &r.names)) return false;
        open.tag = e.tag;
        open.close = element;
        open.out_at = at;
        open.out_after = out_.size();
      }
      open.id = ++next_id_;
      e.id = open.id;
      e.open = true;
      --pending_;
      if (e.tag == GUMBO_TAG_A) ++open_links_;
      stack_.push_back(std::move(open));
    }
    return true;
  }

  // A link's start tag while the list holds a link: the parser closes that one first.
  // Followed when it is closed already, is the current element, or holds only a few
  // plain blocks, one inside the other up to the current element.
  bool anchor_start() {
    Entry* e = last_entry(GUMBO_TAG_A);
    if (open_cells_ > 0 || noah_ || removed_ > 0 || !writing()) return false;
    if (!e->open) {
      erase_entry(e);
      --pending_;
      return true;
    }
    std::size_t k = stack_.size();
    while (k-- > 0 && stack_[k].id != e->id) {
    }
    if (k == npos) return false;
    if (k + 1 == stack_.size()) {
      pop_top();
      return true;
    }
    // The blocks inside it: each moves out of the link, and a copy of the link takes
    // the block's content written so far.
    const std::size_t top = stack_.size() - 1;
    if (top - k > kMaxMovedBlocks) return false;
    Open& fe = stack_[k];
    if (fe.close.empty() || (k > 0 && table_context(stack_[k - 1].real))) return false;
    std::vector<Open> outer(stack_.begin(), stack_.begin() + static_cast<std::ptrdiff_t>(k));
    for (std::size_t i = k + 1; i <= top; ++i) {
      const Open& fb = stack_[i];
      if (!moves_out(fb.real) || fb.close.empty() || fb.out_after == npos) return false;
      const std::size_t content_end = i < top ? stack_[i + 1].out_at : out_.size();
      // Only a heading's nearest element decides how it is written, and the copy
      // becomes the nearest one of what the block holds.
      if (is_heading(fb.real) && out_.find('<', fb.out_after) < content_end) return false;
      if (splits_on_reparse(outer, fb.real)) return false;
      outer.push_back(fb);
    }
    if (splits_on_reparse(outer, GUMBO_TAG_A)) return false;
    std::string_view raw;
    if (read_tag(html_, e->tag_at + 1, raw, attrs_) == npos) return false;
    std::size_t at = out_.size();
    if (!write_start_tag(fe.close)) return false;
    const std::string copy = out_.substr(at);
    out_.resize(at);
    const std::size_t base = stack_[k + 1].out_at;
    const std::string tail = out_.substr(base);
    out_.resize(base);
    const std::string close = "</" + std::string(fe.close) + ">";
    for (std::size_t i = k + 1; i <= top; ++i) {
      Open& fb = stack_[i];
      const std::size_t content_end = i < top ? stack_[i + 1].out_at : base + tail.size();
      const std::size_t tag_length = fb.out_after - fb.out_at;
      out_ += close;
      const std::size_t tag_at = out_.size();
      out_.append(tail, fb.out_at - base, tag_length);
      out_ += copy;
      out_.append(tail, fb.out_after - base, content_end - fb.out_after);
      fb.out_at = tag_at;
      fb.out_after = tag_at + tag_length;
    }
    out_ += close;
    --open_links_;
    erase_entry(e);
    if (stack_[k].raw) --raw_open_;
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(k));
    return true;
  }

  // The count of open elements kept for the tag's kind, or none: one switch on the tag, as
  // an element is opened and as it is closed.
  std::size_t* open_count(GumboTag tag) {
    switch (tag) {
      case GUMBO_TAG_P:
        return &open_paragraphs_;
      case GUMBO_TAG_A:
        return &open_links_;
      case GUMBO_TAG_BUTTON:
        return &open_buttons_;
      case GUMBO_TAG_LI:
        return &open_items_;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
      case GUMBO_TAG_CAPTION:
        return &open_cells_;
      default:
        return nullptr;
    }
  }

  // Pops the current element; `for_author`: closed by another element's end tag, so a
  // formatting element stays in the list to be opened again.
  void pop_top(bool for_author = false) {
    const Open& top = stack_.back();
    if (top.raw) --raw_open_;
    if (top.removed)
      --removed_;
    else if (writing() && !top.close.empty())
      append_end_tag(top.close);
    if (std::size_t* count = open_count(top.real)) --*count;
    if (top.id != 0) {
      for (std::size_t i = list_.size(); i-- > 0;)
        if (list_[i].id == top.id && list_[i].open) {
          if (for_author) {
            list_[i].open = false;
            ++pending_;
          } else {
            list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
          }
          break;
        }
    }
    stack_.pop_back();
  }

  bool ends(const Open& o, GumboTag tag, std::string_view raw) const {
    return o.real == tag && (tag != GUMBO_TAG_UNKNOWN || iequals(o.name, raw));
  }

  // The element's name for an open element's `close`: the parser's own for a known tag,
  // else a copy that lives as long as the pass.
  std::string_view stable(TagName& named) {
    if (named.tag != GUMBO_TAG_UNKNOWN) return named.element;
    if (named.kept.empty()) named.kept = *unknown_names_.emplace(named.element).first;
    return named.kept;
  }

  // What the lists say of an attribute name on one element, and what the name alone says.
  struct NameRules {
    std::string key;
    bool listed = false;
    NameTraits traits;
  };

  // A start tag of the element as written for a writer's tag of one shape: with no
  // attribute, or with only a position, whose value then stands between `head` and `tail`.
  struct Template {
    enum class State : unsigned char { Unknown, Ready, None };
    State state = State::Unknown;
    bool slot = false;
    std::string head, tail;
  };

  // A start tag of the element as written for the writer's tags with one sequence of
  // attribute names, each value standing as it is between two pieces of `text`.
  static constexpr std::size_t kShapeAttributes = 6;
  struct Shape {
    std::size_t count = 0;  // of attributes
    // The attribute names as the writer's tag spells them; a position's is told by its bytes'
    // address, which the writer's tag reader points at one constant.
    std::array<std::string, kShapeAttributes> names;
    std::array<bool, kShapeAttributes> position{};
    std::array<bool, kShapeAttributes> url{};  // a URL whose scheme is judged tag by tag
    bool any_url = false;
    std::string text;  // the pieces, one after the other
    std::size_t pieces = 0;
    std::array<std::size_t, kShapeAttributes + 1> ends{};  // where each piece ends in `text`
    std::array<std::size_t, kShapeAttributes> slots{};  // the value after each piece but the last
    bool ready = false;  // false: tags of these names are written as any start tag
  };

  // The last few pieces of a kind written over and over (a writer's tag no shape writes, an
  // end tag of annotated code), as the page holds each and as it was written.
  struct Recent {
    struct Entry {
      std::string piece, written;  // an empty piece: no entry yet
    };
    std::array<Entry, 4> entries{};
    std::size_t next = 0;

    // What `piece` was written as, or none.
    const std::string* find(std::string_view piece) const {
      for (const Entry& e : entries)
        if (e.piece.size() == piece.size() && !e.piece.empty() &&
            std::memcmp(e.piece.data(), piece.data(), piece.size()) == 0)
          return &e.written;
      return nullptr;
    }
    void add(std::string_view piece, std::string_view written) {
      Entry& e = entries[next++ % entries.size()];
      e.piece.assign(piece);
      e.written.assign(written);
    }
  };

  // What the configuration says of an element: the same for every tag of one name, so
  // looked up once per name in a text, with the attribute names met on it.
  struct TagRules {
    bool looked_up = false;
    bool removed = false;
    bool allowed = false;
    ElementLists lists;
    std::vector<NameRules> names;
    std::array<Template, 2> templates{};  // without attributes, with a position
    std::vector<Shape> shapes;
    Recent remembered{};
  };

  // Past these, a tag is written as any start tag.
  static constexpr std::size_t kShapes = 4;

  // Longer writer's tags are not remembered whole.
  static constexpr std::size_t kRememberedTag = 256;

  // Past this many, the rest of an element's attribute names go to the shared few.
  static constexpr std::size_t kRememberedNames = 16;

  TagRules looked_up(std::string_view element) const {
    return {true,
            config_.removed_with_content.contains(element),
            config_.elements.contains(element),
            ElementLists(config_, element),
            {},
            {},
            {}};
  }

  TagRules& rules(GumboTag tag, std::string_view element) {
    if (tag != GUMBO_TAG_UNKNOWN) {
      TagRules& r = rules_[tag];
      if (!r.looked_up) r = looked_up(element);
      return r;
    }
    return unknown_rules(element).rules;
  }

  // The same for a tag read by its name, whose custom element's slot is remembered with it.
  TagRules& rules(TagName& named) {
    if (named.tag != GUMBO_TAG_UNKNOWN) return rules(named.tag, named.element);
    if (named.unknown != nullptr && named.unknown->stamp == named.unknown_stamp)
      return named.unknown->rules;
    UnknownRules& u = unknown_rules(named.element);
    named.unknown = &u;
    named.unknown_stamp = u.stamp;
    return u.rules;
  }

  // Custom elements, each name its own: the writer's few are remembered.
  UnknownRules& unknown_rules(std::string_view element) {
    for (UnknownRules& u : unknown_rules_)
      if (u.rules.looked_up && same_name(u.name, element)) return u;
    UnknownRules& u = unknown_rules_[unknown_next_++ % unknown_rules_.size()];
    ++u.stamp;  // the names that found the slot's last rules look again
    u.name.assign(element);
    u.rules = looked_up(element);
    return u;
  }

  bool write_start_tag(std::string_view element) {
    return write_start_tag(element, ElementLists(config_, element), nullptr);
  }

  // Copies `size` bytes to `p` and steps past them; as sixteen when `sixteen` says that
  // many may be read at `from` and written at `p`.
  static void copy(char*& p, const char* from, std::size_t size, bool sixteen) {
    if (sixteen)
      std::memcpy(p, from, 16);
    else if (size != 0)
      std::memcpy(p, from, size);
    p += size;
  }

  // The writer writes a few tags over and over that differ at most in their position: the
  // first of each shape is written as any start tag, and cut into a template when nothing
  // of it depends on the position's value. False when the element has no template for it.
  bool write_from_template(TagRules& r, std::string_view element) {
    const bool with_position = !attrs_.empty();
    Template& t = r.templates[with_position];
    if (t.state == Template::State::Ready) {
      const std::string_view value = t.slot ? attrs_[0].value : std::string_view();
      const std::size_t at = out_.size();
      const std::size_t size = at + t.head.size() + value.size() + t.tail.size();
      // Room for sixteen bytes past each piece: a short piece is copied as sixteen where
      // its bytes are followed by as many (a string's room always holds sixteen).
      out_.resize_and_overwrite(size + 16, [&](char* p, std::size_t) {
        p += at;
        copy(p, t.head.data(), t.head.size(), t.head.size() <= 16);
        if (!value.empty())
          copy(p, value.data(), value.size(), short_in_text(value.data(), value.size()));
        copy(p, t.tail.data(), t.tail.size(), t.tail.size() <= 16);
        return size;
      });
      return true;
    }
    if (t.state == Template::State::None) return false;
    const std::size_t at = out_.size();
    t.state = Template::State::None;
    if (!write_start_tag(element, r.lists, &r.names)) return false;
    const std::string_view written(out_.data() + at, out_.size() - at);
    if (!with_position) {
      t.head.assign(written);
      t.state = Template::State::Ready;
      return true;
    }
    const NameRules& n = listed(&r.names, r.lists.attributes, kPositionAttribute);
    // The URL check, the class list and the filter read the value; nothing else does.
    if (n.traits.url || n.traits.is_class || (n.traits.filtered && config_.filter)) return true;
    const std::string_view value = attrs_[0].value;
    constexpr std::string_view kAt = " data-sourcepos=\"";
    const std::size_t found = written.find(kAt);
    if (!n.listed || !n.traits.safe) {
      if (found != npos) return true;
      t.head.assign(written);
      t.state = Template::State::Ready;
      return true;
    }
    if (found == npos || written.find(kAt, found + 1) != npos) return true;
    const std::size_t from = found + kAt.size();
    if (written.substr(from, value.size()) != value ||
        written.substr(from + value.size(), 1) != "\"")
      return true;
    t.head.assign(written.substr(0, from));
    t.tail.assign(written.substr(from + value.size()));
    t.slot = true;
    t.state = Template::State::Ready;
    return true;
  }

  // The writer writes a few shapes of tags with attributes over and over (a code block's
  // position and language, a heading's id and position). When no judgement of an
  // attribute reads its value, and no value holds a blank or a byte the escaping changes,
  // the tag as written is the first tag of its shape with the values put in: the lists,
  // the scheme check aside, decide by names, and with no blank inside a value no mark's
  // search for " dir=" or " lang=\"" can find anything in one. False when the tag is to be
  // written as any start tag.
  bool write_from_shape(TagRules& r, std::string_view element) {
    if (attrs_.size() > kShapeAttributes) return false;
    for (const Attr& a : attrs_)
      if (a.name.data() != kPositionAttribute.data() && !shape_value(a.value)) return false;
    Shape* shape = nullptr;
    for (Shape& sh : r.shapes)
      if (same_names(sh)) {
        shape = &sh;
        break;
      }
    if (shape == nullptr) {
      if (r.shapes.size() >= kShapes) return false;
      shape = &r.shapes.emplace_back();
      shape->count = attrs_.size();
      for (std::size_t i = 0; i < attrs_.size(); ++i) {
        shape->position[i] = attrs_[i].name.data() == kPositionAttribute.data();
        shape->names[i].assign(attrs_[i].name);
      }
      shape->ready = cut_shape(r, element, *shape);
    }
    if (!shape->ready) return false;
    if (shape->any_url)
      for (std::size_t i = 0; i < attrs_.size(); ++i)
        if (shape->url[i] && refused(attrs_[i].value)) return false;
    const Shape& sh = *shape;
    std::size_t size = out_.size() + sh.ends[sh.pieces - 1];
    for (std::size_t i = 0; i + 1 < sh.pieces; ++i) size += attrs_[sh.slots[i]].value.size();
    const std::size_t at = out_.size();
    out_.resize_and_overwrite(size + 16, [&](char* p, std::size_t) {
      p += at;
      const char* text = sh.text.data();
      std::size_t from = 0;
      for (std::size_t i = 0;; ++i) {
        const std::size_t to = sh.ends[i];
        copy(p, text + from, to - from, to - from <= 16);
        from = to;
        if (i + 1 == sh.pieces) break;
        const std::string_view v = attrs_[sh.slots[i]].value;
        if (!v.empty()) copy(p, v.data(), v.size(), short_in_text(v.data(), v.size()));
      }
      return size;
    });
    return true;
  }

  // A writer's tag its element's shapes do not write (annotated code's, whose rewrite reads
  // a number from the value): the same bytes as one of the last few written are written as
  // that one was, its judgement and marks read from the bytes alone. One whose writing left
  // a note for the finishing pass is written anew each time.
  [[gnu::noinline]] bool write_remembered(TagRules& r, std::string_view element) {
    const std::string_view tag = html_.substr(tag_at_, tag_end_ - tag_at_);
    if (const std::string* written = r.remembered.find(tag)) {
      out_ += *written;
      return true;
    }
    const bool complete = complete_;
    const MarkedLeft left = left_;
    const std::size_t at = out_.size();
    if (!write_start_tag(element, r.lists, &r.names)) return false;
    if (complete_ == complete && left_.custom == left.custom && left_.cells == left.cells &&
        tag.size() <= kRememberedTag)
      r.remembered.add(tag, std::string_view(out_).substr(at));
    return true;
  }

  // refused_scheme() of a URL, its last lower-case scheme remembered: a page's links
  // repeat a scheme or two, each looked up in the configuration's set once in a row.
  bool refused(std::string_view url) {
    const std::size_t known = scheme_.size();
    if (known != 0 && url.size() > known && url[known] == ':' && url.starts_with(scheme_))
      return scheme_refused_;
    // A scheme refused_scheme() reads in place: a lower-case letter, then letters, digits,
    // "+", "-" and ".", up to the colon.
    std::size_t i = 0;
    while (i < url.size() && ((url[i] >= 'a' && url[i] <= 'z') ||
                              (i != 0 && ((url[i] >= '0' && url[i] <= '9') || url[i] == '+' ||
                                          url[i] == '-' || url[i] == '.'))))
      ++i;
    // A relative link ("page.md", "dir/page.md"): what refused_scheme() would read stops
    // with no scheme at the same byte.
    if (i != 0 && (i == url.size() || (url[i] != ':' && (url[i] < 'A' || url[i] > 'Z') &&
                                       url[i] != '\t' && url[i] != '\n' && url[i] != '\r' &&
                                       url[i] != '%' && static_cast<unsigned char>(url[i]) < 0x80)))
      return false;
    if (i == 0 || i >= url.size() || url[i] != ':') return refused_scheme(config_, url);
    scheme_.assign(url.substr(0, i));
    scheme_refused_ = !config_.url_schemes.contains(scheme_);
    return scheme_refused_;
  }

  // A value of the text with no blank and no byte the escaping changes; links are long,
  // read sixteen bytes at a time while the text holds that many.
  bool shape_value(std::string_view value) const {
    const char* p = value.data();
    const char* end = p + value.size();
    const char* text_end = html_.data() + html_.size();
    for (; end - p > 0 && text_end - p >= 16; p += 16) {
      const util::bytes16::Bytes v = util::bytes16::load(p);
      const unsigned f =
          util::bytes16::first_set((v < 0x21) | (v == 0x7F) | (v == '&') | (v == '<') | (v == '>') |
                                   (v == '"') | (v == 0xC2));
      if (f < 16) return p + f >= end;
    }
    for (; p < end; ++p)
      if (kMaybeEscaped[static_cast<unsigned char>(*p)] || *p == ' ') return false;
    return true;
  }

  bool same_names(const Shape& sh) const {
    if (sh.count != attrs_.size()) return false;
    for (std::size_t i = 0; i < attrs_.size(); ++i) {
      const bool position = attrs_[i].name.data() == kPositionAttribute.data();
      if (position != sh.position[i] || (!position && !same_name(sh.names[i], attrs_[i].name)))
        return false;
    }
    return true;
  }

  // Writes the tag once with a stand-in for each value and cuts what was written at them;
  // false when some judgement or mark reads more than the names.
  bool cut_shape(TagRules& r, std::string_view element, Shape& shape) {
    // Where annotated code's tags are written as the annotations phase writes them, a tag
    // whose name may be one of them is read whole, and so is an empty class.
    const bool annotated = mark_ && annotations_ != marks::Annotations::Kept;
    if (annotated && element.size() > 4 && element[0] == 'q') return false;
    // Cells, check boxes and custom elements are marked by more than their names.
    if (element.starts_with("td") || element.starts_with("th") || element == "input" ||
        element.starts_with(kCustom))
      return false;
    for (std::size_t i = 0; i < attrs_.size(); ++i) {
      const NameRules& n = listed(&r.names, r.lists.attributes, attrs_[i].name);
      if (n.traits.is_class && (r.lists.classes != nullptr || annotated)) return false;
      if (n.listed && n.traits.filtered && config_.filter) return false;
      shape.url[i] = n.traits.url;
      shape.any_url = shape.any_url || n.traits.url;
    }
    std::array<std::string, kShapeAttributes> stand_ins;
    std::vector<Attr> values = attrs_;
    for (std::size_t i = 0; i < attrs_.size(); ++i) {
      stand_ins[i] = "q0z" + std::to_string(i) + "z0q";
      attrs_[i].value = stand_ins[i];
    }
    const std::size_t at = out_.size();
    const bool written = write_start_tag(element, r.lists, &r.names);
    attrs_.swap(values);
    if (!written) {
      out_.resize(at);
      return false;
    }
    const std::string tag = out_.substr(at);
    out_.resize(at);
    std::size_t from = 0;
    std::array<bool, kShapeAttributes> slot{};
    for (std::size_t i = 0; i < attrs_.size(); ++i) {
      const std::size_t found = tag.find(stand_ins[i], from);
      if (found == npos) continue;
      shape.text.append(tag, from, found - from);
      shape.ends[shape.pieces] = shape.text.size();
      shape.slots[shape.pieces++] = i;
      slot[i] = true;
      from = found + stand_ins[i].size();
    }
    shape.text.append(tag, from);
    shape.ends[shape.pieces++] = shape.text.size();
    // Sixteen bytes may be read past any piece's start.
    shape.text.append(16, '\0');
    // Each stand-in written stands once in the tag, the others not at all.
    for (std::size_t i = 0; i < attrs_.size(); ++i) {
      const std::size_t first = tag.find(stand_ins[i]);
      if (slot[i] != (first != npos)) return false;
      if (first != npos && tag.find(stand_ins[i], first + 1) != npos) return false;
    }
    return true;
  }

  // "</name>" in one append: every element the pass writes is closed so.
  void append_end_tag(std::string_view name) {
    if (mark_ && name.size() > 4 && name[0] == 'q' && custom_end_tag(name)) return;
    const std::size_t at = out_.size();
    const std::size_t size = at + name.size() + 3;
    out_.resize_and_overwrite(size, [&](char* p, std::size_t) {
      p += at;
      *p++ = '<';
      *p++ = '/';
      std::memcpy(p, name.data(), name.size());
      p[name.size()] = '>';
      return size;
    });
  }

  // With marking, an end tag that may be a custom element's: true when it was written, as the
  // annotations phase writes it; else what the page holds is noted.
  [[gnu::noinline]] bool custom_end_tag(std::string_view name) {
    if (annotations_ != marks::Annotations::Kept) {
      // Annotated code closes its three elements over and over: each name's rewrite is
      // remembered.
      if (const std::string* written = rewritten_ends_.find(name)) {
        out_ += *written;
        return true;
      }
      const std::size_t at = out_.size();
      if (annotated_end_tag(name)) {
        rewritten_ends_.add(name, std::string_view(out_).substr(at));
        return true;
      }
    }
    if (name.starts_with(kCustom)) left_.custom = true;
    return false;
  }

  // The end tag of annotated code as the annotations phase rewrites it, its name read as the
  // finishing pass's tag scanner reads it; false for any other.
  bool annotated_end_tag(std::string_view name) {
    std::size_t end = 0;
    while (end < name.size() && (is_alnum(name[end]) || name[end] == '-')) ++end;
    if (end < name.size()) name = name.substr(0, end);
    return marks::annotation_tag(name, true, {}, annotations_ == marks::Annotations::Preview, out_);
  }

  // listed_name(), remembered for the last few names: a page's tags repeat a handful of
  // attributes (a position on every block), each looked up in the lists once.
  const NameRules& listed(const Names* per_element, std::string_view key) {
    for (const ListedName& e : listed_names_)
      if (e.per_element == per_element && same_name(e.rules.key, key) && !e.rules.key.empty())
        return e.rules;
    ListedName& slot = listed_names_[listed_next_++ % listed_names_.size()];
    slot.per_element = per_element;
    slot.rules.key.assign(key);
    slot.rules.listed = listed_name(config_, per_element, key);
    slot.rules.traits = NameTraits(config_, key, key);
    return slot.rules;
  }

  // The same, from the element's own names when it has them.
  const NameRules& listed(std::vector<NameRules>* names, const Names* per_element,
                          std::string_view key) {
    if (names == nullptr || key.empty()) return listed(per_element, key);
    for (const NameRules& n : *names)
      if (same_name(n.key, key)) return n;
    if (names->size() >= kRememberedNames) return listed(per_element, key);
    names->push_back(
        {std::string(key), listed_name(config_, per_element, key), NameTraits(config_, key, key)});
    return names->back();
  }

  // `names`: the element's remembered attribute names, or null.
  bool write_start_tag(std::string_view element, const ElementLists& lists,
                       std::vector<NameRules>* names) {
    for (std::size_t i = 0; i < attrs_.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (iequals(attrs_[i].name, attrs_[j].name)) return false;
    const std::size_t before = out_.size();
    out_ += '<';
    out_ += element;
    for (const Attr& a : attrs_) {
      std::string_view value = a.value;
      // Most values hold none of the bytes the checks below and the escaping look for:
      // one scan then stands for all three.
      const bool as_is = written_as_is(value);
      unsigned char name_bytes = 0;
      for (const char c : a.name) name_bytes |= kNameBytes[static_cast<unsigned char>(c)];
      if ((!as_is && !plain_stream(value)) || (name_bytes & 1) != 0) {
        out_.resize(before);
        return false;
      }
      if (!as_is && value.find('&') != npos) {
        if (!decode(value, decoded_)) {
          out_.resize(before);
          return false;
        }
        value = decoded_;
      }
      // The writer's names are in lower case already: read in place.
      std::string_view key = a.name;
      if ((name_bytes & 2) != 0) {
        attr_name_.assign(a.name);
        for (char& c : attr_name_) c = lower(c);
        key = attr_name_;
      }
      const NameRules& n = listed(names, lists.attributes, key);
      append_judged_attribute(config_, element, lists.classes, key, key, value, n.listed, n.traits,
                              as_is, out_, classes_);
    }
    if (mark_ && mark_start_tag(before)) return true;
    out_ += '>';
    return true;
  }

  // The start tag written from `at` (without its ">") as the finishing pass's last phase
  // would rewrite it, but a cell its cell step reads; the ">" is then still to write. True
  // when a tag of annotated code was written whole, as the annotations phase writes it.
  bool mark_start_tag(std::size_t at) {
    const std::size_t name_end = written_name_end(at);
    if (annotations_ != marks::Annotations::Kept && annotated_start_tag(at, name_end)) return true;
    mark_last_phase(at, name_end);
    return false;
  }

  // The end of the name of the start tag written from `at`, as the finishing pass's tag
  // scanner reads it.
  std::size_t written_name_end(std::size_t at) const {
    std::size_t name_end = at + 1;
    while (name_end < out_.size() && (is_alnum(out_[name_end]) || out_[name_end] == '-'))
      ++name_end;
    return name_end;
  }

  // The start tag written from `at` as the last phase would rewrite it.
  void mark_last_phase(std::size_t at, std::size_t name_end) {
    const std::string_view tag(out_.data() + at, out_.size() - at);
    const std::string_view name = tag.substr(1, name_end - at - 1);
    const bool cell = tag.size() >= 3 && tag[1] == 't' && (tag[2] == 'd' || tag[2] == 'h');
    if (name.size() > 4 && name[0] == 'q' && name.starts_with(kCustom)) left_.custom = true;
    // Most tags only take a direction, written in place.
    if (!cell && marks::takes_direction(name)) {
      if (tag.find(" dir=", name_end - at) == npos) out_ += " dir=\"auto\"";
      return;
    }
    if (name == "pre") {
      // Every " lang=\"" of the tag becomes " data-lang=\"", as mark_tag() writes it.
      constexpr std::string_view kLang = " lang=\"";
      for (std::size_t found = out_.find(kLang, name_end); found != npos;
           found = out_.find(kLang, found + 5 + kLang.size()))
        out_.insert(found + 1, "data-");
      return;
    }
    if (cell) {
      marked_.assign(tag);
      marked_ += '>';
      if (marks::cell_with_value(marked_)) {
        left_.cells = true;
        return;
      }
    }
    marked_.clear();
    if (!marks::mark_tag(name, tag.substr(name_end - at), marked_)) return;
    // Without its ">", which the caller writes.
    marked_.pop_back();
    out_.resize(at);
    out_ += marked_;
  }

  // mark_start_tag()'s part for a page whose annotated code's tags are written as the
  // annotations phase writes them: true when the tag at `at` was one, written whole.
  [[gnu::noinline]] bool annotated_start_tag(std::size_t at, std::size_t name_end) {
    const std::string_view name(out_.data() + at + 1, name_end - at - 1);
    const std::string_view rest(out_.data() + name_end, out_.size() - name_end);
    if (rest.find(marks::kEmptyClass) != npos) {
      // Dropped after cleaning, the empty class leaves a tag the last phase may mark
      // otherwise; a number read past it is left to the annotations phase.
      complete_ = false;
      return false;
    }
    if (name.size() <= 4 || name[0] != 'q') return false;
    marked_.clear();
    if (!marks::annotation_tag(name, false, rest, annotations_ == marks::Annotations::Preview,
                               marked_))
      return false;
    out_.resize(at);
    out_ += marked_;
    return true;
  }

  bool end_tag(std::string_view raw) {
    after_pre_ = false;
    if (stack_.empty()) return false;
    const GumboTag tag = tag_name(raw).tag;
    // The table's end closes the body the parser opened for its rows.
    if (tag == GUMBO_TAG_TABLE && stack_.back().implied) pop_top();
    // A row's end tag with no row open in the table body is dropped.
    const GumboTag in = stack_.back().real;
    if (tag == GUMBO_TAG_TR &&
        (in == GUMBO_TAG_TBODY || in == GUMBO_TAG_THEAD || in == GUMBO_TAG_TFOOT))
      return true;
    if (formatting(tag) && !list_.empty()) {
      Entry* e = last_entry(tag);
      if (e && !e->open) {
        // The parser drops the end tag of an element it closed for the author.
        if (noah_ || !writing()) return false;
        erase_entry(e);
        --pending_;
        return true;
      }
      if (noah_ && (e == nullptr || e->id != stack_.back().id)) return false;
    }
    if (ends(stack_.back(), tag, raw)) {
      pop_top();
      return true;
    }
    // Closing a block closes the inline elements still open in it.
    if (formatting(tag)) return false;
    std::size_t k = stack_.size();
    while (k-- > 0 && !ends(stack_[k], tag, raw)) {
      const Kind inner = kind_of(stack_[k].real);
      if ((inner != Kind::Inline && inner != Kind::Anchor) || stack_[k].removed) return false;
    }
    if (k == npos || open_cells_ > 0 || removed_ > 0 || noah_ || !writing()) return false;
    while (stack_.size() > k + 1) pop_top(true);
    closed_for_author_ = true;
    pop_top();
    return true;
  }

  const Config& config_;
  std::string_view html_;
  std::span<const TextRange> raw_;
  std::size_t raw_at_ = 0;      // the first raw range not wholly before the last tag asked
  std::size_t writer_end_ = 0;  // where the writer's stretch of the last tag asked ends
  bool token_raw_ = false;      // the last tag asked lies in raw HTML
  std::size_t raw_open_ = 0;    // open elements that raw HTML opened
  std::string& out_;
  std::string (*parse_clean_)(const Config&, std::string_view);
  std::vector<Open> stack_;
  std::array<TagRules, GUMBO_TAG_LAST> rules_{};
  struct UnknownRules {
    std::string name;
    TagRules rules;
    std::uint64_t stamp = 0;
  };
  std::array<UnknownRules, 8> unknown_rules_{};
  std::size_t unknown_next_ = 0;
  std::vector<Attr> attrs_;
  std::string attr_name_, decoded_, classes_;
  std::array<TagName, 64> tag_names_{};
  // The names of unknown elements, kept for the elements' `close` while the pass runs.
  std::set<std::string, std::less<>> unknown_names_;
  struct ListedName {
    const Names* per_element = nullptr;
    NameRules rules;  // an empty key: no entry yet
  };
  std::array<ListedName, 8> listed_names_{};
  std::size_t listed_next_ = 0;
  Recent rewritten_ends_{};  // annotated code's end tags, by name
  const bool mark_;
  const marks::Annotations annotations_;
  bool complete_ = true;
  MarkedLeft left_{false, false};
  std::string marked_;
  std::size_t cut_in_ = 0, cut_out_ = 0;
  util::pages::MappedAhead mapped_;  // the output's room
  std::size_t map_next_ = 0;         // the output's size at which to map more
  std::string scheme_;               // the last scheme refused() looked up, and its verdict
  bool scheme_refused_ = false;
  std::size_t removed_ = 0, open_paragraphs_ = 0, open_links_ = 0, open_buttons_ = 0,
              open_items_ = 0, open_cells_ = 0;
  // The parser's list of active formatting elements; `pending_` of them are closed.
  std::vector<Entry> list_;
  std::size_t pending_ = 0, next_id_ = 0, tag_at_ = 0, tag_end_ = 0;
  bool closed_for_author_ = false;  // since the last cut
  bool noah_ = false;               // the parser may have forgotten an entry
  bool bail_ = false;
  std::size_t pre_content_ = npos;
  bool dirty_ = false;
  bool after_pre_ = false;
};

// U+FDD0 to U+FDEF and the last two code points of every plane, which the parser writes
// as U+FFFD; the text must already be valid UTF-8.
bool has_noncharacter(std::string_view html) {
  const auto* b = reinterpret_cast<const unsigned char*>(html.data());
  const std::size_t n = html.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Every such code point starts with a byte of 0xEF or more: eight bytes below 0x80
    // are passed over at once.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, b + i, 8);
      if (word & 0x8080808080808080u) break;
      i += 8;
    }
    if (i >= n) break;
    if (b[i] == 0xEF && i + 2 < n) {
      if (b[i + 1] == 0xB7 && b[i + 2] >= 0x90 && b[i + 2] <= 0xAF) return true;
      if (b[i + 1] == 0xBF && b[i + 2] >= 0xBE) return true;
    } else if (b[i] >= 0xF0 && i + 3 < n) {
      if ((b[i + 1] & 0x0F) == 0x0F && b[i + 2] == 0xBF && b[i + 3] >= 0xBE) return true;
    }
  }
  return false;
}

// util::utf8::is_valid(html) && !has_noncharacter(html), in one pass: ASCII, most of a
// page, is stepped over sixteen bytes at a time, and each run of other bytes is checked on
// its own (an ASCII byte never stands inside a sequence, so the runs of a valid text are
// valid, and any fault of an invalid one lies within a run).
bool utf8_without_noncharacters(std::string_view html) {
  const char* p = html.data();
  const std::size_t n = html.size();
  std::size_t i = 0;
  while (i < n) {
    if (n - i >= 16) {
      const util::bytes16::Bytes v = util::bytes16::load(p + i);
      const unsigned f = util::bytes16::first_set(v >= 0x80);
      i += f;
      if (f == 16) continue;
    } else {
      while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
      if (i == n) break;
    }
    std::size_t end = i + 1;
    while (end < n && static_cast<unsigned char>(p[end]) >= 0x80) ++end;
    const std::string_view run = html.substr(i, end - i);
    if (!util::utf8::is_valid(run) || has_noncharacter(run)) return false;
    i = end;
  }
  return true;
}

}  // namespace

bool clean_well_formed(const Config& config, std::string_view html, std::span<const TextRange> raw,
                       std::string& out,
                       std::string (*parse_clean)(const Config&, std::string_view),
                       Finished& finished, bool mark, bool& complete, MarkedLeft* left,
                       marks::Annotations annotations) {
  complete = false;
  finished = {};
  // The parser reads bytes that are not UTF-8 as U+FFFD.
  if (!utf8_without_noncharacters(html)) {
    out.clear();
    return false;
  }
  Pass pass(config, html, raw, out, parse_clean, mark, annotations);
  if (pass.run()) {
    complete = pass.complete();
    if (left != nullptr) *left = pass.left();
    return true;
  }
  finished = pass.finished();
  out.resize(finished.out);
  return false;
}

}  // namespace quarnel::html::walk

// Inline content: formatting marks, passthroughs, macros, links, cross references,
// attribute references and replacements, in one left-to-right scan.
//
// Every search for a closing mark is remembered or indexed, so a text full of unmatched
// openers costs a few scans of it, not one per opener.

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "quarnel/asciidoc/parser.hpp"
#include "quarnel/util/bytes16.hpp"
#include "state.hpp"
#include "text.hpp"

namespace quarnel::asciidoc::detail {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// What a byte may begin: nothing, a construct, or (a colon) the macro whose name ends
// there. A word is a macro's name only before a colon, and a space a hard line break only
// before a "+": the walk looks back for them from the colon and the "+", and passes over
// words and spaces as over any other text.
enum Starts : std::uint8_t { kNothing, kColon, kConstruct };
constexpr std::array<Starts, 256> starts = [] {
  std::array<Starts, 256> t{};
  for (unsigned char c : std::string_view("\\{+*_`#^~\"'[<(-.=&")) t[c] = kConstruct;
  t[':'] = kColon;
  return t;
}();
// The first letters of the macros' names.
constexpr std::array<bool, 256> macro_start = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("hfmlxikbpsa")) t[c] = true;
  return t;
}();
constexpr std::array<bool, 256> alnum = [] {
  std::array<bool, 256> t{};
  for (unsigned char c = '0'; c <= '9'; ++c) t[c] = true;
  for (unsigned char c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = true;
  return t;
}();

// What the calls of the walk gather their nodes in before the nodes move into the tree: the
// parser's vectors for the whole parse, not the tree's.
using Nodes = std::vector<Inline>;

class InlineParser {
 public:
  InlineParser(Parser& p, std::string_view s, const std::vector<Segment>& segs)
      : p_(p), s_(s), segs_(segs) {}

  Inlines run() {
    Inlines out;
    std::size_t first = skip_plain(0, s_.size());
    if (first == s_.size()) {
      // Most table cells and many list items and paragraphs hold no mark at all: they are
      // one text, known as such by one pass over their bytes.
      if (!s_.empty()) {
        Inline t = node(InlineKind::Text, 0, s_.size());
        t.text = s_;
        out.push_back(std::move(t));
      }
      return out;
    }
    // The walk of any other begins where the first mark may: at the first byte that is not
    // plain, at the space before it, which a "+" makes a line break, or at the word before
    // it, which a colon makes a macro's name.
    if (first > 0 && s_[first - 1] == ' ')
      --first;
    else
      while (first > 0 && alnum[static_cast<unsigned char>(s_[first - 1])]) --first;
    parse(0, s_.size(), 0, out, first);
    return out;
  }

 private:
  struct Memo {
    std::size_t from = 0;
    std::size_t at = npos;
    bool valid = false;
  };

  // The first byte from `i` on that may begin something, or `e`: most bytes begin
  // nothing, and are passed sixteen or eight at a time.
  std::size_t skip_plain(std::size_t i, std::size_t e) const {
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
    if constexpr (std::endian::native == std::endian::little) {
      // Letters, digits, spaces and the bytes of other scripts begin nothing, and are told
      // apart by a few vector compares; only the other bytes of sixteen are looked up.
      using util::bytes16::Bytes;
      while (i + 16 <= e) {
        const Bytes v = util::bytes16::load(p + i);
        const Bytes letter = (v | 0x20) - 'a', digit = v - '0';
        const auto plain = (letter < 26) | (digit < 10) | (v == ' ') | (v >= 0x80);
        std::uint64_t halves[2];
        std::memcpy(halves, &plain, sizeof halves);
        for (std::size_t half = 0; half < 2; ++half) {
          for (std::uint64_t m = ~halves[half] & 0x8080808080808080ULL; m != 0; m &= m - 1) {
            const std::size_t at = i + 8 * half + static_cast<std::size_t>(std::countr_zero(m)) / 8;
            if (starts[p[at]] != kNothing) return at;
          }
        }
        i += 16;
      }
    }
    while (i + 8 <= e &&
           (starts[p[i]] | starts[p[i + 1]] | starts[p[i + 2]] | starts[p[i + 3]] |
            starts[p[i + 4]] | starts[p[i + 5]] | starts[p[i + 6]] | starts[p[i + 7]]) == kNothing)
      i += 8;
    while (i < e && starts[p[i]] == kNothing) ++i;
    return i;
  }

  Location loc(std::size_t from, std::size_t to) {
    Location l;
    l.text = s_.substr(from, to - from);
    if (segs_.empty()) return l;
    auto it = std::upper_bound(segs_.begin(), segs_.end(), from,
                               [](std::size_t v, const Segment& seg) { return v < seg.offset; });
    const std::size_t idx =
        it == segs_.begin() ? 0 : static_cast<std::size_t>(it - segs_.begin()) - 1;
    const Segment& seg = segs_[idx];
    // Nodes are made slightly out of order (a construct before the text that leads to it),
    // so the column is counted back or forward from the last one, never from the line's
    // start: a line of a megabyte costs one count, not one per node.
    if (idx != cache_seg_ || from < seg.offset) {
      cache_seg_ = idx;
      cache_off_ = seg.offset;
      cache_col_ = seg.column;
    }
    if (from >= cache_off_)
      cache_col_ += text::chars(s_.substr(cache_off_, from - cache_off_));
    else
      cache_col_ -= text::chars(s_.substr(from, cache_off_ - from));
    cache_off_ = from;
    l.line = seg.line;
    l.column = cache_col_;
    return l;
  }

  // A built text, kept by the document for the node that views it.
  std::string_view own(std::string built) { return p_.keep(std::move(built)); }
  // The HTML form of `plain`: the text itself when it has nothing to escape.
  std::string_view escaped(std::string_view plain) {
    bool any = false;
    for (char c : plain) any = any || c == '&' || c == '<' || c == '>' || c == '"';
    if (!any) return plain;
    std::string html;
    text::escape_html(html, plain);
    return own(std::move(html));
  }
  static std::string unescape(std::string_view v) {
    std::string plain;
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (v[k] == '\\' && k + 1 < v.size() && v[k + 1] == ']') continue;
      plain += v[k];
    }
    return plain;
  }
  // `v` without the backslashes that escape a "]": the text itself when it has none.
  std::string_view unescaped(std::string_view v) {
    if (v.find("\\]") == npos) return v;
    return own(unescape(v));
  }

  Inline node(InlineKind kind, std::size_t from, std::size_t to) {
    Inline n;
    n.kind = kind;
    n.location = loc(from, to);
    return n;
  }

  std::size_t find(Memo& m, std::string_view pattern, std::size_t from) {
    if (!m.valid || from < m.from || (m.at != npos && m.at < from)) {
      m.at = s_.find(pattern, from);
      m.from = from;
      m.valid = true;
    }
    return m.at;
  }

  // The first "]" at or after `from` that no backslash escapes.
  std::size_t close_bracket(std::size_t from) {
    if (!bracket_.valid || from < bracket_.from || (bracket_.at != npos && bracket_.at < from)) {
      std::size_t k = s_.find(']', from);
      while (k != npos && k > from && s_[k - 1] == '\\') k = s_.find(']', k + 1);
      bracket_ = {from, k, true};
    }
    return bracket_.at;
  }

  bool word_before(std::size_t i, std::size_t b) const { return i > b && text::is_word(s_[i - 1]); }

  // Closing positions of a constrained mark: a non-space before, no word character after.
  // The marks that have closer lists: "*", "_", "`", "#" and "+".
  static std::size_t mark_index(char m) {
    switch (m) {
      case '*':
        return 0;
      case '_':
        return 1;
      case '`':
        return 2;
      case '#':
        return 3;
      default:
        return 4;
    }
  }

  const std::vector<std::size_t>& closers(char m) {
    auto& v = closers_[mark_index(m)];
    if (!closers_ready_[mark_index(m)]) {
      closers_ready_[mark_index(m)] = true;
      for (std::size_t k = s_.find(m, 1); k != npos; k = s_.find(m, k + 1)) {
        if (text::is_space(s_[k - 1]) || s_[k - 1] == '\n') continue;
        if (k + 1 < s_.size() && text::is_word(s_[k + 1])) continue;
        v.push_back(k);
      }
    }
    return v;
  }
  const std::vector<std::size_t>& doubles(char m) {
    auto& v = doubles_[mark_index(m)];
    if (!doubles_ready_[mark_index(m)]) {
      doubles_ready_[mark_index(m)] = true;
      for (std::size_t k = s_.find(m); k != npos && k + 1 < s_.size(); k = s_.find(m, k + 1))
        if (s_[k + 1] == m) v.push_back(k);
    }
    return v;
  }
  static std::size_t first_at_least(const std::vector<std::size_t>& v, std::size_t from) {
    auto it = std::lower_bound(v.begin(), v.end(), from);
    return it == v.end() ? npos : *it;
  }

  static Style style_of(char m) {
    switch (m) {
      case '*':
        return Style::Strong;
      case '_':
        return Style::Emphasis;
      case '`':
        return Style::Monospace;
      case '#':
        return Style::Mark;
      case '^':
        return Style::Superscript;
      case '~':
        return Style::Subscript;
      default:
        return Style::Span;
    }
  }

  std::size_t styled(std::size_t i, std::size_t b, std::size_t e, unsigned depth, Nodes& out) {
    const char m = s_[i];
    if (depth >= kMaxInlineDepth) return npos;
    if (m == '^' || m == '~') {
      std::size_t k = i + 1;
      while (k < e && s_[k] != m && !text::is_space(s_[k]) && s_[k] != '\n') ++k;
      if (k >= e || s_[k] != m || k == i + 1) return npos;
      Inline n = node(InlineKind::Styled, i, k + 1);
      n.style = style_of(m);
      parse(i + 1, k, depth + 1, n.children);
      out.push_back(std::move(n));
      return k + 1;
    }
    if (i + 1 < e && s_[i + 1] == m) {
      const std::size_t j = first_at_least(doubles(m), i + 3);
      if (j != npos && j + 2 <= e) {
        Inline n = node(InlineKind::Styled, i, j + 2);
        n.style = style_of(m);
        parse(i + 2, j, depth + 1, n.children);
        out.push_back(std::move(n));
        return j + 2;
      }
    }
    if (word_before(i, b) || i + 1 >= e || text::is_space(s_[i + 1]) || s_[i + 1] == '\n')
      return npos;
    const std::size_t j = first_at_least(closers(m), i + 2);
    if (j == npos || j >= e) return npos;
    Inline n = node(InlineKind::Styled, i, j + 1);
    n.style = style_of(m);
    parse(i + 1, j, depth + 1, n.children);
    out.push_back(std::move(n));
    return j + 1;
  }

  std::size_t replacement(std::size_t i, std::size_t len, std::string_view ref, Nodes& out) {
    Inline n = node(InlineKind::Replacement, i, i + len);
    n.text = ref;
    out.push_back(std::move(n));
    return i + len;
  }

  // "name:target[...]" macros; `at` is just after the colon.
  std::size_t macro(std::size_t i, std::size_t e, unsigned depth, Nodes& out) {
    // Every name below is letters (and a digit) then a colon: most words are no macro, and
    // are known as such without trying each name.
    {
      std::size_t k = i;
      while (k < e && text::is_alnum(s_[k])) ++k;
      if (k >= e || s_[k] != ':') return npos;
    }
    const std::string_view rest = s_.substr(i, e - i);
    const auto bracketed = [&](std::size_t open, std::string_view& inside) -> std::size_t {
      if (open >= e || s_[open] != '[') return npos;
      const std::size_t close = close_bracket(open + 1);
      if (close == npos || close >= e) return npos;
      inside = s_.substr(open + 1, close - open - 1);
      return close + 1;
    };
    const auto target_end = [&](std::size_t from) {
      std::size_t k = from;
      while (k < e && !text::is_space(s_[k]) && s_[k] != '\n' && s_[k] != '[' && s_[k] != '<' &&
             s_[k] != '>' && s_[k] != '"')
        ++k;
      return k;
    };
    const auto inside_at = [&](std::string_view inside) {
      return static_cast<std::size_t>(inside.data() - s_.data());
    };

    for (std::string_view scheme : {"https://", "http://", "ftp://", "irc://"}) {
      if (!rest.starts_with(scheme)) continue;
      if (in_link_ > 0) return npos;
      std::size_t k = target_end(i + scheme.size());
      if (k == i + scheme.size()) return npos;
      std::string_view inside;
      if (std::size_t end = bracketed(k, inside); end != npos) {
        Inline n = node(InlineKind::Link, i, end);
        p_.refs_of(n).target = s_.substr(i, k - i);
        link_text(n, inside, depth);
        out.push_back(std::move(n));
        return end;
      }
      // A bare address loses the punctuation that ends the sentence around it.
      while (k > i + scheme.size() && std::string_view(".,;:!?'").find(s_[k - 1]) != npos) --k;
      if (k > i + scheme.size() && s_[k - 1] == ')' && s_.substr(i, k - i).find('(') == npos) --k;
      Inline n = node(InlineKind::Link, i, k);
      p_.refs_of(n).target = s_.substr(i, k - i);
      out.push_back(std::move(n));
      return k;
    }
    const auto named = [&](std::string_view name) { return rest.starts_with(name); };
    // A link holds no link: the text of one shows a URL or a link macro as written, since
    // an anchor in an anchor is no HTML and would be split into an empty link and another.
    if (in_link_ > 0 && (named("link:") || named("mailto:") || named("xref:"))) return npos;
    if (named("link:") || named("mailto:")) {
      const std::size_t from = i + (named("link:") ? 5 : 7);
      const std::size_t k = target_end(from);
      std::string_view inside;
      const std::size_t end = bracketed(k, inside);
      if (k == from || end == npos) return npos;
      Inline n = node(InlineKind::Link, i, end);
      p_.refs_of(n).target = named("link:")
                                 ? s_.substr(from, k - from)
                                 : own("mailto:" + std::string(s_.substr(from, k - from)));
      link_text(n, inside, depth);
      out.push_back(std::move(n));
      return end;
    }
    if (named("xref:")) {
      const std::size_t k = target_end(i + 5);
      std::string_view inside;
      const std::size_t end = bracketed(k, inside);
      if (k == i + 5 || end == npos) return npos;
      Inline n = node(InlineKind::Link, i, end);
      n.xref = true;
      p_.refs_of(n).target = s_.substr(i + 5, k - i - 5);
      if (!inside.empty() && depth < kMaxInlineDepth) {
        ++in_link_;
        parse(inside_at(inside), inside_at(inside) + inside.size(), depth + 1, n.children);
        --in_link_;
      }
      out.push_back(std::move(n));
      return end;
    }
    if (named("image:") && !named("image::")) {
      const std::size_t k = target_end(i + 6);
      std::string_view inside;
      const std::size_t end = bracketed(k, inside);
      if (k == i + 6 || end == npos) return npos;
      Inline n = node(InlineKind::Image, i, end);
      p_.refs_of(n).target = s_.substr(i + 6, k - i - 6);
      AttributeList list = p_.attribute_list(unescape(inside));
      std::string alt;
      if (const std::string* given = list.get("alt"))
        alt = *given;
      else if (const std::string* first = list.at(1))
        alt = *first;
      if (alt.empty()) alt = default_alt(n.target());
      if (!alt.empty()) p_.refs_of(n).alt = own(std::move(alt));
      out.push_back(std::move(n));
      return end;
    }
    if (named("footnote:") || named("footnoteref:")) {
      const bool ref = named("footnoteref:");
      std::size_t k = i + (ref ? 12 : 9);
      const std::size_t id_from = k;
      while (k < e && (text::is_word(s_[k]) || s_[k] == '-')) ++k;
      std::string_view inside;
      const std::size_t end = bracketed(k, inside);
      if (end == npos) return npos;
      Inline n = node(InlineKind::Footnote, i, end);
      p_.refs_of(n).id = s_.substr(id_from, k - id_from);
      std::size_t text_from = inside_at(inside);
      std::size_t text_to = text_from + inside.size();
      if (ref) {
        const std::size_t comma = inside.find(',');
        p_.refs_of(n).id = text::trim(inside.substr(0, comma));
        text_from = comma == npos ? text_to : text_from + comma + 1;
      }
      if (depth < kMaxInlineDepth) parse(text_from, text_to, depth + 1, n.children);
      out.push_back(std::move(n));
      return end;
    }
    if (named("kbd:[") || named("btn:[")) {
      std::string_view inside;
      const std::size_t end = bracketed(i + 4, inside);
      if (end == npos) return npos;
      Inline n = node(InlineKind::UiMacro, i, end);
      const std::string v = unescape(inside);
      if (named("btn:[")) {
        std::string html = "<b class=\"button\">";
        text::escape_html(html, v);
        html += "</b>";
        n.text = own(std::move(html));
      } else {
        n.text = own(keys_html(v));
      }
      out.push_back(std::move(n));
      return end;
    }
    if (named("menu:")) {
      const std::size_t k = target_end(i + 5);
      std::string_view inside;
      const std::size_t end = bracketed(k, inside);
      if (k == i + 5 || end == npos) return npos;
      Inline n = node(InlineKind::UiMacro, i, end);
      std::string html = "<span class=\"menuseq\"><b class=\"menu\">";
      text::escape_html(html, s_.substr(i + 5, k - i - 5));
      html += "</b>";
      std::string_view items = inside;
      while (!text::trim(items).empty()) {
        const std::size_t gt = items.find('>');
        html += " \xE2\x80\xBA <b class=\"menuitem\">";
        text::escape_html(html, text::trim(items.substr(0, gt)));
        html += "</b>";
        if (gt == npos) break;
        items.remove_prefix(gt + 1);
      }
      html += "</span>";
      n.text = own(std::move(html));
      out.push_back(std::move(n));
      return end;
    }
    if (named("pass:")) {
      std::size_t k = i + 5;
      while (k < e && text::is_alpha(s_[k])) ++k;
      std::string_view inside;
      const std::size_t end = bracketed(k, inside);
      if (end == npos) return npos;
      Inline n = node(InlineKind::Passthrough, i, end);
      const std::string_view subs = s_.substr(i + 5, k - i - 5);
      n.text = subs.find('c') != npos ? escaped(unescaped(inside)) : unescaped(inside);
      out.push_back(std::move(n));
      return end;
    }
    for (std::string_view name : {"stem:[", "latexmath:[", "asciimath:["}) {
      if (!named(name)) continue;
      std::string_view inside;
      const std::size_t end = bracketed(i + name.size() - 1, inside);
      if (end == npos) return npos;
      Inline n = node(InlineKind::Stem, i, end);
      n.text = unescaped(inside);
      out.push_back(std::move(n));
      return end;
    }
    if (named("anchor:")) {
      const std::size_t k = target_end(i + 7);
      std::string_view inside;
      const std::size_t end = bracketed(k, inside);
      if (k == i + 7 || end == npos) return npos;
      Inline n = node(InlineKind::Anchor, i, end);
      p_.refs_of(n).id = s_.substr(i + 7, k - i - 7);
      out.push_back(std::move(n));
      return end;
    }
    if (named("indexterm:[") || named("indexterm2:[")) {
      const bool visible = named("indexterm2:[");
      std::string_view inside;
      const std::size_t end = bracketed(i + (visible ? 11 : 10), inside);
      if (end == npos) return npos;
      Inline n = node(InlineKind::IndexTerm, i, end);
      if (visible) n.text = escaped(unescaped(inside));
      out.push_back(std::move(n));
      return end;
    }
    return npos;
  }

  void link_text(Inline& n, std::string_view inside, unsigned depth) {
    std::string_view t = inside;
    if (t.find('=') != npos && t.find(',') != npos) t = t.substr(0, t.find(','));
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    if (t.ends_with('^')) t.remove_suffix(1);
    if (t.empty() || depth >= kMaxInlineDepth) return;
    const std::size_t from = static_cast<std::size_t>(t.data() - s_.data());
    ++in_link_;
    parse(from, from + t.size(), depth + 1, n.children);
    --in_link_;
  }

  static std::string default_alt(std::string_view target) {
    std::string_view name =
        target.substr(target.find_last_of('/') == npos ? 0 : target.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    std::string alt(name);
    for (char& c : alt)
      if (c == '-' || c == '_') c = ' ';
    return alt;
  }

  static std::string keys_html(std::string_view v) {
    std::vector<std::string> keys;
    std::string_view rest = text::trim(v);
    const char sep = rest.find('+') != npos && rest.size() > 1 ? '+' : ',';
    while (!rest.empty()) {
      std::size_t cut = rest.find(sep, 1);
      keys.emplace_back(text::trim(rest.substr(0, cut)));
      if (cut == npos) break;
      rest.remove_prefix(cut + 1);
      rest = text::trim(rest);
    }
    std::string html;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (k > 0) html += '+';
      html += "<kbd>";
      text::escape_html(html, keys[k]);
      html += "</kbd>";
    }
    return html;
  }

  std::size_t construct(std::size_t i, std::size_t b, std::size_t e, unsigned depth, Nodes& out) {
    const char c = s_[i];
    const auto at = [&](std::size_t k) { return k < e ? s_[k] : '\0'; };
    switch (c) {
      case ' ':
        if (at(i + 1) == '+' && (i + 2 == e || at(i + 2) == '\n')) {
          out.push_back(node(InlineKind::LineBreak, i, i + 2));
          return i + 2 < e ? i + 3 : i + 2;
        }
        return npos;
      case '\\': {
        // A backslash escapes the construct after it; one before another backslash
        // escapes nothing, so the look ahead never runs down a line of backslashes.
        if (i + 1 >= e || s_[i + 1] == '\\' || s_[i + 1] == ' ') return npos;
        Nodes dry;
        const std::size_t end = construct(i + 1, i + 1, e, depth, dry);
        if (end == npos) return npos;
        Inline n = node(InlineKind::Text, i + 1, end);
        n.text = s_.substr(i + 1, end - i - 1);
        out.push_back(std::move(n));
        return end;
      }
      case '{': {
        const std::size_t close = find(brace_, "}", i + 1);
        if (close == npos || close >= e) return npos;
        const std::string_view inside = s_.substr(i + 1, close - i - 1);
        if (inside.find('\n') != npos) return npos;
        auto v = p_.reference(inside);
        if (!v || v->size() > p_.budget) return npos;
        p_.budget -= v->size();
        // An attribute holding an address, followed by a link text, is that link: the value
        // is put in place before the macros are read.
        if (in_link_ == 0 && close + 1 < e && s_[close + 1] == '[' &&
            (v->starts_with("https://") || v->starts_with("http://") || v->starts_with("ftp://") ||
             v->starts_with("irc://") || v->starts_with("mailto:"))) {
          const std::size_t end = close_bracket(close + 2);
          if (end != npos && end < e) {
            Inline n = node(InlineKind::Link, i, end + 1);
            p_.refs_of(n).target = own(std::move(*v));
            link_text(n, s_.substr(close + 2, end - close - 2), depth);
            out.push_back(std::move(n));
            return end + 1;
          }
        }
        Inline n = node(InlineKind::Text, i, close + 1);
        if (!v->empty()) {
          n.text = own(std::move(*v));
          out.push_back(std::move(n));
        }
        return close + 1;
      }
      case '+': {
        if (at(i + 1) == '+' && at(i + 2) == '+') {
          const std::size_t j = find(triple_plus_, "+++", i + 3);
          if (j == npos || j + 3 > e) return npos;
          Inline n = node(InlineKind::Passthrough, i, j + 3);
          n.text = s_.substr(i + 3, j - i - 3);
          out.push_back(std::move(n));
          return j + 3;
        }
        if (at(i + 1) == '+') {
          const std::size_t j = find(double_plus_, "++", i + 2);
          if (j != npos && j + 2 <= e && j > i + 2) {
            Inline n = node(InlineKind::Passthrough, i, j + 2);
            n.text = escaped(s_.substr(i + 2, j - i - 2));
            out.push_back(std::move(n));
            return j + 2;
          }
        }
        if (word_before(i, b) || i + 1 >= e || text::is_space(at(i + 1)) || at(i + 1) == '\n')
          return npos;
        const std::size_t j = first_at_least(closers('+'), i + 2);
        if (j == npos || j >= e) return npos;
        Inline n = node(InlineKind::Passthrough, i, j + 1);
        n.text = escaped(s_.substr(i + 1, j - i - 1));
        out.push_back(std::move(n));
        return j + 1;
      }
      case '*':
      case '_':
      case '`':
      case '#':
      case '^':
      case '~':
        return styled(i, b, e, depth, out);
      case '"':
      case '\'': {
        if (at(i + 1) == '`' && depth < kMaxInlineDepth) {
          const std::string_view close = c == '"' ? "`\"" : "`'";
          const std::size_t j = find(c == '"' ? dquote_ : squote_, close, i + 2);
          if (j != npos && j + 2 <= e && j > i + 2) {
            Inline n = node(InlineKind::Styled, i, j + 2);
            n.style = c == '"' ? Style::DoubleQuotes : Style::SingleQuotes;
            parse(i + 2, j, depth + 1, n.children);
            out.push_back(std::move(n));
            return j + 2;
          }
        }
        if (c == '\'' && i > b && text::is_alnum(s_[i - 1]) && text::is_alpha(at(i + 1)))
          return replacement(i, 1, "&#8217;", out);
        return npos;
      }
      case '[': {
        if (at(i + 1) == '[') {
          const bool bib = at(i + 2) == '[';
          const std::size_t from = i + (bib ? 3 : 2);
          const std::size_t close = find(anchor_close_, "]]", from);
          if (close == npos || close + (bib ? 3 : 2) > e) return npos;
          std::string_view id = s_.substr(from, close - from);
          id = id.substr(0, id.find(','));
          if (id.empty() || !(text::is_alpha(id[0]) || id[0] == '_' || id[0] == ':')) return npos;
          for (char ch : id)
            if (!(text::is_word(ch) || ch == ':' || ch == '.' || ch == '-')) return npos;
          const std::size_t end = close + (bib ? 3 : 2);
          Inline n = node(InlineKind::Anchor, i, end);
          p_.refs_of(n).id = id;
          out.push_back(std::move(n));
          if (bib) {
            Inline t = node(InlineKind::Text, i, end);
            t.text = own("[" + std::string(id) + "]");
            out.push_back(std::move(t));
          }
          return end;
        }
        const std::size_t close = close_bracket(i + 1);
        if (close == npos || close + 1 >= e) return npos;
        if (s_.substr(i, close - i).find('\n') != npos) return npos;
        const char m = s_[close + 1];
        if (m != '#' && m != '*' && m != '_' && m != '`') return npos;
        Nodes tmp;
        const std::size_t end = styled(close + 1, close + 1, e, depth, tmp);
        if (end == npos) return npos;
        if (tmp.back().style == Style::Mark) tmp.back().style = Style::Span;
        tmp.back().location = loc(i, end);
        out.push_back(std::move(tmp.back()));
        return end;
      }
      case '<': {
        if (in_link_ > 0 && (at(i + 1) == '<' || s_.substr(i + 1).starts_with("http"))) return npos;
        if (at(i + 1) == '<') {
          const std::size_t close = find(xref_close_, ">>", i + 2);
          if (close == npos || close + 2 > e) return npos;
          const std::string_view inside = s_.substr(i + 2, close - i - 2);
          const std::size_t comma = inside.find(',');
          const std::string_view id = text::trim(inside.substr(0, comma));
          // A title may stand for an id ("<<Section Title>>"), so spaces are kept; the
          // target starts as an id or a path does, and stays on its line.
          const auto first = static_cast<unsigned char>(inside.empty() ? ' ' : inside[0]);
          if (id.empty() || id.find('\n') != npos ||
              !(first >= 0x80 || text::is_word(inside[0]) || first == '#' || first == '/' ||
                first == '.' || first == ':' || first == '{'))
            return npos;
          Inline n = node(InlineKind::Link, i, close + 2);
          n.xref = true;
          p_.refs_of(n).target = id;
          if (comma != npos && depth < kMaxInlineDepth) {
            std::size_t from = i + 2 + comma + 1;
            while (from < close && text::is_space(s_[from])) ++from;
            ++in_link_;
            parse(from, close, depth + 1, n.children);
            --in_link_;
          }
          out.push_back(std::move(n));
          return close + 2;
        }
        if (at(i + 1) == '-') return replacement(i, 2, "&#8592;", out);
        if (at(i + 1) == '=') return replacement(i, 2, "&#8656;", out);
        if (s_.substr(i + 1).starts_with("http")) {
          Nodes tmp;
          const std::size_t end = macro(i + 1, e, depth, tmp);
          if (end != npos && at(end) == '>') {
            tmp.back().location = loc(i, end + 1);
            out.push_back(std::move(tmp.back()));
            return end + 1;
          }
        }
        return npos;
      }
      case '(': {
        if (s_.substr(i, 3) == "(C)") return replacement(i, 3, "&#169;", out);
        if (s_.substr(i, 3) == "(R)") return replacement(i, 3, "&#174;", out);
        if (s_.substr(i, 4) == "(TM)") return replacement(i, 4, "&#8482;", out);
        if (at(i + 1) == '(' && at(i + 2) == '(') {
          const std::size_t close = find(triple_paren_, ")))", i + 3);
          if (close == npos || close + 3 > e) return npos;
          out.push_back(node(InlineKind::IndexTerm, i, close + 3));
          return close + 3;
        }
        if (at(i + 1) == '(') {
          const std::size_t close = find(double_paren_, "))", i + 2);
          if (close == npos || close + 2 > e || close == i + 2) return npos;
          Inline n = node(InlineKind::IndexTerm, i, close + 2);
          n.text = escaped(s_.substr(i + 2, close - i - 2));
          out.push_back(std::move(n));
          return close + 2;
        }
        return npos;
      }
      case '-':
        if (at(i + 1) == '>') return replacement(i, 2, "&#8594;", out);
        if (at(i + 1) == '-' && at(i + 2) != '-') {
          const bool words = i > b && text::is_word(s_[i - 1]) && text::is_word(at(i + 2));
          const bool spaced = (i == b || text::is_space(s_[i - 1]) || s_[i - 1] == '\n') &&
                              (i + 2 == e || text::is_space(at(i + 2)) || at(i + 2) == '\n');
          if (words || spaced) return replacement(i, 2, "&#8212;", out);
        }
        return npos;
      case '.':
        if (at(i + 1) == '.' && at(i + 2) == '.') return replacement(i, 3, "&#8230;", out);
        return npos;
      case '=':
        if (at(i + 1) == '>') return replacement(i, 2, "&#8658;", out);
        return npos;
      case '&': {
        std::size_t k = i + 1;
        if (at(k) == '#') {
          ++k;
          const bool hex = at(k) == 'x' || at(k) == 'X';
          if (hex) ++k;
          const std::size_t d = k;
          while (
              k < e && k - d < 7 &&
              (hex ? std::isxdigit(static_cast<unsigned char>(s_[k])) != 0 : text::is_digit(s_[k])))
            ++k;
          if (k == d || at(k) != ';') return npos;
        } else {
          const std::size_t d = k;
          while (k < e && k - d < 32 && text::is_alnum(s_[k])) ++k;
          if (k - d < 2 || at(k) != ';') return npos;
        }
        return replacement(i, k + 1 - i, s_.substr(i, k + 1 - i), out);
      }
      default:
        if (text::is_alpha(c) && !word_before(i, b)) return macro(i, e, depth, out);
        return npos;
    }
  }

  // The nodes of the text from `b` to `e`, read from `from` on: no byte between `b` and
  // `from` may begin anything.
  void parse(std::size_t b, std::size_t e, unsigned depth, Inlines& result,
             std::size_t from = npos) {
    Nodes& out = p_.inline_levels.enter();
    parse_into(b, e, depth, out, from == npos ? b : from);
    record_ends(out);
    p_.inline_levels.leave(out, result);
  }

  void parse_into(std::size_t b, std::size_t e, unsigned depth, Nodes& out, std::size_t from) {
    std::size_t text_from = b;
    std::size_t i = from;
    while (i < e) {
      i = skip_plain(i, e);
      if (i >= e) break;
      // Where the construct would begin: here, at the space before a "+" that ends its
      // line, or at the start of the word before a colon.
      std::size_t at = i;
      if (starts[static_cast<unsigned char>(s_[i])] == kColon) {
        while (at > text_from && alnum[static_cast<unsigned char>(s_[at - 1])]) --at;
        if (at == i || !macro_start[static_cast<unsigned char>(s_[at])] || word_before(at, b)) {
          ++i;
          continue;
        }
      } else if (s_[i] == '+' && i > text_from && s_[i - 1] == ' ' &&
                 (i + 1 == e || s_[i + 1] == '\n')) {
        --at;
      } else {
        // The marks prose is full of begin something only before a few characters (those
        // `construct` looks for after them): the rest are passed without asking it.
        const char c = s_[i];
        const char next = i + 1 < e ? s_[i + 1] : '\0';
        if ((c == '.' && next != '.') || (c == '=' && next != '>') ||
            (c == '-' && next != '>' && next != '-') ||
            (c == '(' && next != 'C' && next != 'R' && next != 'T' && next != '(') ||
            (c == '"' && next != '`') ||
            (c == '<' && next != '<' && next != '-' && next != '=' && next != 'h') ||
            (c == '&' && next != '#' && !alnum[static_cast<unsigned char>(next)])) {
          ++i;
          continue;
        }
      }
      // The construct's nodes go after those made so far; the text that leads to it, known
      // to end there once it is read, goes before them.
      const std::size_t made = out.size();
      const std::size_t end = construct(at, b, e, depth, out);
      if (end == npos || end <= at) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(made), out.end());
        ++i;
        continue;
      }
      i = at;
      if (i > text_from) {
        Inline t = node(InlineKind::Text, text_from, i);
        t.text = s_.substr(text_from, i - text_from);
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(made), std::move(t));
      }
      i = end;
      text_from = i;
    }
    if (e > text_from) {
      Inline t = node(InlineKind::Text, text_from, e);
      t.text = s_.substr(text_from, e - text_from);
      out.push_back(std::move(t));
    }
  }

  // The end of each node that a node on the same line follows (document.hpp), which the
  // conversion would otherwise count again: the column before the next one's. A node on
  // one line and the one right after it start in one segment (a segment starts after a
  // line feed), so their columns are counted alike.
  void record_ends(Nodes& nodes) const {
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
      const Location& a = nodes[k].location;
      const Location& b = nodes[k + 1].location;
      const std::string_view t = a.text;
      if (a.line == 0 || t.empty() || b.text.data() != t.data() + t.size() || t.back() == '\r' ||
          std::memchr(t.data(), '\n', t.size()) != nullptr)
        continue;
      nodes[k].end_column = b.column == a.column ? a.column : b.column - 1;
      record_last_ends(nodes[k], b.column);
    }
  }

  // The ends of a node's last child, its last child and so on, from the column after the
  // node (`after`): the child ends before the node's closing mark, whose characters are
  // counted. The node is on one line, so all of them are.
  static void record_last_ends(Inline& node, std::uint32_t after) {
    for (Inline* p = &node; !p->children.empty();) {
      Inline& c = p->children.back();
      const Location& l = c.location;
      const std::string_view outer = p->location.text;
      const char* end = l.text.data() + l.text.size();
      const char* outer_end = outer.data() + outer.size();
      if (c.end_column != 0 || l.line == 0 || l.text.empty() || l.text.data() < outer.data() ||
          end > outer_end || l.text.back() == '\r' || l.text.back() == '\n')
        return;
      after -= text::chars(std::string_view(end, static_cast<std::size_t>(outer_end - end)));
      c.end_column = after == l.column ? l.column : after - 1;
      p = &c;
    }
  }

  Parser& p_;
  std::string_view s_;
  const std::vector<Segment>& segs_;
  std::size_t cache_seg_ = SIZE_MAX;
  std::size_t cache_off_ = 0;
  std::uint32_t cache_col_ = 1;
  unsigned in_link_ = 0;  // how many links' texts are being read
  Memo brace_, triple_plus_, double_plus_, dquote_, squote_, anchor_close_, xref_close_,
      triple_paren_, double_paren_, bracket_;
  std::array<std::vector<std::size_t>, 5> closers_{};
  std::array<bool, 5> closers_ready_{};
  std::array<std::vector<std::size_t>, 5> doubles_{};
  std::array<bool, 5> doubles_ready_{};
};

}  // namespace

Inlines Parser::inlines(std::string_view content, const std::vector<Segment>& segments) {
  return InlineParser(*this, content, segments).run();
}

Inlines Parser::inline_text(std::string_view t, std::uint32_t line, std::uint32_t column) {
  // A text of the source lasts as long as the document (titles are, most often); any
  // other is kept.
  const auto at = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const bool in_source =
      at(t.data()) >= at(src.data()) && at(t.data()) + t.size() <= at(src.data()) + src.size();
  const std::string_view kept = in_source ? t : keep(std::string(t));
  const std::vector<Segment> segs{{0, line, column}};
  return inlines(kept, segs);
}

std::string Parser::title_html(std::string_view title, std::uint32_t line, std::uint32_t column) {
  return to_html(inline_text(title, line, column));
}

}  // namespace quarnel::asciidoc::detail

// The two tag scanners that read text without parsing it, and the bounded entry points.
#include "budget.hpp"
#include "quarnel/util/bytes16.hpp"
#include "quarnel/html/sanitize.hpp"

namespace quarnel::html {

namespace {

bool blank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

// Reads opening tags only, since a "/" after "<" is no name character, and looks inside comments
// too. Tag and attribute names are lowered, while values stay as written, entities included.
std::vector<std::pair<std::string, std::vector<RawAttr>>> raw_tags(std::string_view t) {
  std::vector<std::pair<std::string, std::vector<RawAttr>>> found;
  const std::size_t n = t.size();
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = t.find('<', pos);
    if (lt == std::string_view::npos) return found;
    std::size_t i = lt + 1;
    while (i < n && alnum(t[i])) ++i;
    if (i == lt + 1) {
      pos = lt + 1;
      continue;
    }
    std::string tag(t.substr(lt + 1, i - lt - 1));
    for (char& c : tag) c = lower(c);
    std::vector<RawAttr> attrs;
    while (i < n && t[i] != '>') {
      if (blank(t[i]) || t[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t name_start = i;
      while (i < n && !blank(t[i]) && t[i] != '/' && t[i] != '=' && t[i] != '>') ++i;
      const std::size_t name_end = i;
      std::string_view value;
      if (i < n && t[i] == '=') {
        ++i;
        if (i < n && (t[i] == '"' || t[i] == '\'')) {
          // A quote that is never closed makes the value run to the end of the text and ends the
          // tag there.
          const std::size_t q = t.find(t[i], i + 1);
          const std::size_t close = q == std::string_view::npos ? n : q;
          value = t.substr(i + 1, close - i - 1);
          i = q == std::string_view::npos ? n : q + 1;
        } else {
          const std::size_t v = i;
          while (i < n && !blank(t[i]) && t[i] != '>') ++i;
          value = t.substr(v, i - v);
        }
      }
      // The name is empty only at a stray "=", whose value is read and dropped; the "=" itself was
      // stepped over, so the loop still moves on.
      if (name_end == name_start) continue;
      // The offsets run from the name to just past the closing quote: for a href="x" with its "<"
      // at 0, they are 3 and 11.
      RawAttr a{tag, std::string(t.substr(name_start, name_end - name_start)), std::string(value),
                name_start, i};
      for (char& c : a.name) c = lower(c);
      attrs.push_back(std::move(a));
    }
    found.emplace_back(std::move(tag), std::move(attrs));
    pos = i;
  }
}

namespace {

// The next "<" from `from`, npos when none: tags stand a few bytes apart, where a call to
// memchr costs more than the search.
std::size_t next_lt(std::string_view text, std::size_t from) {
  // Blocks are loaded only while 16 bytes remain, so no load passes the text's end; the tail goes
  // byte by byte.
  const std::size_t n = text.size();
  std::size_t at = from;
  for (; at + 16 <= n; at += 16) {
    const unsigned f = util::bytes16::first_set(util::bytes16::load(text.data() + at) == '<');
    if (f < 16) return at + f;
  }
  for (; at < n; ++at)
    if (text[at] == '<') return at;
  return std::string_view::npos;
}

}  // namespace

// A tag ends at the first ">" outside double quotes, single quotes being plain characters here, or
// at the end of the text. The next search starts from that end, so tags never overlap.
void Tags::iterator::advance() {
  const std::size_t lt = next_lt(text_, pos_);
  if (lt == std::string_view::npos) {
    done_ = true;
    return;
  }
  done_ = false;
  bool quoted = false;
  std::size_t end = text_.size();
  // Only quotes and ">" matter: the bytes between them are stepped over sixteen at a time.
  const std::size_t n = text_.size();
  for (std::size_t i = lt + 1; i < n; ++i) {
    if (n - i >= 16) {
      const util::bytes16::Bytes v = util::bytes16::load(text_.data() + i);
      const unsigned f = util::bytes16::first_set((v == '"') | (v == '>'));
      i += f;
      if (f == 16) {
        --i;  // the loop's step moves on to the next sixteen
        continue;
      }
    } else {
      while (i < n && text_[i] != '"' && text_[i] != '>') ++i;
      if (i == n) break;
    }
    if (text_[i] == '"')
      quoted = !quoted;
    else if (!quoted) {
      end = i + 1;
      break;
    }
  }
  tag_ = Tags::read(text_, lt, end);
  pos_ = end;
}

// Names may hold hyphens and keep their letter case; a "<" before any other character gives an
// empty name. For a href="x" the rest is href="x" with its leading space, the final ">" cut off.
Tag Tags::read(std::string_view text, std::size_t start, std::size_t end) {
  Tag tag;
  tag.start = start;
  tag.end = end;
  tag.closing = start + 1 < text.size() && text[start + 1] == '/';
  std::size_t i = start + (tag.closing ? 2 : 1);
  const std::size_t name_start = i;
  while (i < end && (alnum(text[i]) || text[i] == '-')) ++i;
  tag.name = text.substr(name_start, i - name_start);
  std::size_t rest_end = end;
  while (rest_end > i && text[rest_end - 1] == '>') --rest_end;
  tag.rest = text.substr(i, rest_end - i);
  return tag;
}

// Past the parse budget the scanner cuts the tags out instead, in one pass and with entities left
// as written; an unclosed "<" then takes the rest of the text with it.
std::string text_only(std::string_view html) {
  if (within_parse_budget(html)) return TEXT_ONLY.clean(html);
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  for (const Tag& tag : tags(html)) {
    out.append(html.substr(copied, tag.start - copied));
    copied = tag.end;
  }
  out.append(html.substr(copied));
  return out;
}

// Over the budget the whole drawing is given up for an empty string, not cut short.
std::string clean_svg(std::string_view svg) {
  if (!within_parse_budget(svg)) return {};
  return SVG_SANITIZER.clean(svg);
}

}  // namespace quarnel::html

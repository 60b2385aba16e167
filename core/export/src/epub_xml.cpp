// Readers parse chapter files as XML and refuse a whole book over one broken tag, while
// raw HTML in a document may be anything. A body that is already well-formed passes
// untouched; any other is rewritten tag by tag into one that is.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/export/epub.hpp"
#include "quarnel/export/htmlpost.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::exports::epub::detail {

namespace {

// Every byte of a multi-byte UTF-8 character counts as part of a name, so a name is not cut in the
// middle of a character.
bool name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// XML 1.0 can't hold these characters even as references, which is why `escape_text` drops them
// and does not encode them.
bool bad_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The length of a reference XML knows at `at` (which holds '&'), or 0.
std::size_t reference(std::string_view s, std::size_t at) {
  // The longest plain form, `&#x10FFFF;`, has its semicolon 9 bytes after the '&'. The limit keeps
  // a stray '&' from pairing with a semicolon far along in the text.
  const std::size_t semi = s.find(';', at);
  if (semi == std::string_view::npos || semi - at > 12) return 0;
  const std::string_view body = s.substr(at + 1, semi - at - 1);
  // XML knows these five names without a DTD. HTML names such as `&nbsp;` give 0.
  if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos")
    return semi - at + 1;
  if (body.size() < 2 || body[0] != '#') return 0;
  // XML takes a lower-case x alone, so `&#X41;` falls through to the decimal branch and fails on
  // its 'X'.
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  std::uint32_t value = 0;
  for (const char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return 0;
    value = value * (hex ? 16 : 10) + d;
    // Tested after each digit so that `value` can't overflow, however many digits there are.
    if (value > 0x10FFFF) return 0;
  }
  // Leaves out most control characters, the surrogates D800 to DFFF, and FFFE and FFFF, which XML
  // forbids even when written as numbers.
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                       (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                       value >= 0x10000;
  return allowed ? semi - at + 1 : 0;
}

// Character data as XML reads it: references it knows, no '<', no stray controls.
bool clean_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<' || bad_control(s[i])) return false;
    if (s[i] == '&') {
      const std::size_t n = reference(s, i);
      if (n == 0) return false;
      // The loop adds the last step itself, so this lands on the character after the semicolon.
      i += n - 1;
    }
  }
  return true;
}

// Makes any text valid character data. References XML knows are copied whole, so text that is
// already escaped isn't escaped twice: `a < b &amp; c` becomes `a &lt; b &amp; c`.
std::string escape_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (bad_control(c)) continue;
    if (c == '<')
      out += "&lt;";
    else if (c == '&') {
      const std::size_t n = reference(s, i);
      if (n == 0)
        out += "&amp;";
      else {
        out.append(s.substr(i, n));
        i += n - 1;
      }
    } else
      out += c;
  }
  return out;
}

// Name and value are views into the body being read. `quoted` stays false for a bare name, an
// unquoted value or a missing end quote, none of which XML allows.
struct Attribute {
  std::string_view name;
  std::string_view value;
  bool quoted = false;
};

struct Tag {
  std::string_view name;
  std::vector<Attribute> attributes;
  bool closing = false;
  bool self_closing = false;
  // Cleared for forms that HTML forgives and XML doesn't. It covers the tag's layout; names,
  // values and duplicates are left to `strict_attributes`.
  bool strict = true;  // written as XML wants it
};

// Reads the tag between `<` and `>` (both excluded).
std::optional<Tag> read_tag(std::string_view inner) {
  Tag tag;
  std::size_t i = 0;
  if (i < inner.size() && inner[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t start = i;
  // Comments, doctypes, processing instructions and a lone '<' before a space or digit all fail
  // here, as none of them starts with a name.
  if (i >= inner.size() || !name_start(inner[i])) return std::nullopt;
  while (i < inner.size() && name_char(inner[i])) ++i;
  tag.name = inner.substr(start, i - start);
  if (!inner.empty() && inner.back() == '/' && !tag.closing) {
    tag.self_closing = true;
    inner.remove_suffix(1);
  }
  while (i < inner.size()) {
    // XML wants white space before each attribute, so `a="1"b="2"` is read as two attributes but
    // marks the tag as not strict.
    const bool spaced = space(inner[i]);
    while (i < inner.size() && space(inner[i])) ++i;
    if (i >= inner.size()) break;
    if (!spaced || tag.closing) tag.strict = false;
    const std::size_t n0 = i;
    while (i < inner.size() && !space(inner[i]) && inner[i] != '=' && inner[i] != '/') ++i;
    Attribute a;
    a.name = inner.substr(n0, i - n0);
    // A stray '=' or '/' gives an empty name. Stepping over it keeps the loop moving, and since
    // empty names are not stored, later code may read `a.name[0]`.
    if (a.name.empty()) {
      tag.strict = false;
      ++i;
      continue;
    }
    while (i < inner.size() && space(inner[i])) ++i;
    if (i < inner.size() && inner[i] == '=') {
      ++i;
      while (i < inner.size() && space(inner[i])) ++i;
      if (i < inner.size() && (inner[i] == '"' || inner[i] == '\'')) {
        const char q = inner[i];
        const std::size_t end = inner.find(q, i + 1);
        // Without an end quote the rest of the tag becomes the value.
        if (end == std::string_view::npos) {
          a.value = inner.substr(i + 1);
          i = inner.size();
          tag.strict = false;
        } else {
          a.value = inner.substr(i + 1, end - i - 1);
          a.quoted = true;
          i = end + 1;
        }
      } else {
        const std::size_t v0 = i;
        while (i < inner.size() && !space(inner[i])) ++i;
        a.value = inner.substr(v0, i - v0);
      }
    }
    if (!a.quoted) tag.strict = false;
    tag.attributes.push_back(a);
  }
  return tag;
}

// XML allows an attribute name once per element. Names are compared with case, so `ID` and `id`
// count as two.
bool strict_attributes(const Tag& tag) {
  for (std::size_t i = 0; i < tag.attributes.size(); ++i) {
    const auto& a = tag.attributes[i];
    if (!name_start(a.name[0]) || !std::all_of(a.name.begin(), a.name.end(), name_char))
      return false;
    if (!clean_text(a.value)) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (tag.attributes[j].name == a.name) return false;
  }
  return true;
}

// The end of a tag that starts at `lt`: the first '>' outside quotes.
std::size_t tag_end(std::string_view s, std::size_t lt) {
  // Holds the quote character that is open, or 0. In `<a title="x>y">` the first '>' is inside
  // quotes and is passed over.
  char quote = 0;
  for (std::size_t i = lt + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    } else if (c == '<') {
      // A new '<' outside quotes means the earlier one opened no tag, so the caller can treat that
      // one as text and start again at this one.
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// A strict check that changes nothing and gives up at the first doubt; a false answer just sends
// the body to `rewrite`. `open` holds the names of elements not yet closed, innermost last.
bool is_well_formed(std::string_view s) {
  if (!util::utf8::is_valid(s)) return false;
  std::vector<std::string_view> open;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t lt = s.find('<', at);
    if (!clean_text(s.substr(at, lt == std::string_view::npos ? std::string_view::npos : lt - at)))
      return false;
    if (lt == std::string_view::npos) break;
    const std::string_view rest = s.substr(lt);
    if (rest.starts_with("<!--")) {
      // XML forbids "--" inside a comment and a '-' right before its end, so `<!-- a --->` is
      // turned down.
      const std::size_t end = s.find("-->", lt + 4);
      if (end == std::string_view::npos ||
          s.substr(lt + 4, end - lt - 4).find("--") != std::string_view::npos || s[end - 1] == '-')
        return false;
      at = end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t end = s.find("]]>", lt + 9);
      if (end == std::string_view::npos) return false;
      at = end + 3;
      continue;
    }
    const std::size_t gt = tag_end(s, lt);
    if (gt == std::string_view::npos) return false;
    const auto tag = read_tag(s.substr(lt + 1, gt - lt - 1));
    if (!tag || !tag->strict || !strict_attributes(*tag)) return false;
    if (tag->closing) {
      // Closing tags must match the innermost open element exactly, case included: `<B></b>`
      // fails.
      if (open.empty() || open.back() != tag->name) return false;
      open.pop_back();
    } else if (!tag->self_closing) {
      // HTML's void elements get no exception. A plain `<br>` stays open in XML, so the body fails
      // and is rewritten with `<br />`.
      open.push_back(tag->name);
    }
    at = gt + 1;
  }
  return open.empty();
}

// Builds a balanced copy in one pass. `open` mirrors the elements written to `out` and not yet
// closed, so each push or pop must go with the matching tag in the output.
std::string rewrite(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  std::vector<std::string> open;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t lt = s.find('<', at);
    out +=
        escape_text(s.substr(at, lt == std::string_view::npos ? std::string_view::npos : lt - at));
    if (lt == std::string_view::npos) break;
    const std::string_view rest = s.substr(lt);
    if (rest.starts_with("<!--")) {
      const std::size_t end = s.find("-->", lt + 4);
      // Comments are left out of the copy. One that never ends takes the rest of the body with it,
      // since no later point closes it.
      at = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    const std::size_t gt = tag_end(s, lt);
    const auto tag =
        gt == std::string_view::npos ? std::nullopt : read_tag(s.substr(lt + 1, gt - lt - 1));
    // Only the '<' is turned into text and reading resumes right after it, so `3 < 4 <b>x</b>`
    // keeps its bold part.
    if (!tag) {
      out += "&lt;";
      at = lt + 1;
      continue;
    }
    at = gt + 1;
    if (tag->closing) {
      // Looks for the nearest open element of that name and closes everything inside it first:
      // `<b><i>x</b>` becomes `<b><i>x</i></b>`. The `</i>` that may follow finds no partner and
      // is dropped.
      const auto it = std::find(open.rbegin(), open.rend(), tag->name);
      if (it == open.rend()) continue;
      // Number of elements that stay open. With p, b and i open, `</b>` gives 1, so i and b are
      // closed and p remains.
      const std::size_t keep = static_cast<std::size_t>(open.rend() - it) - 1;
      while (open.size() > keep) {
        out += "</" + open.back() + ">";
        open.pop_back();
      }
      continue;
    }
    out += '<';
    out += tag->name;
    std::vector<std::string_view> seen;
    for (const auto& a : tag->attributes) {
      if (!name_start(a.name[0]) || !std::all_of(a.name.begin(), a.name.end(), name_char)) continue;
      // The first of several attributes with the same name is kept and the later ones are dropped.
      if (std::find(seen.begin(), seen.end(), a.name) != seen.end()) continue;
      seen.push_back(a.name);
      out += ' ';
      out += a.name;
      out += "=\"";
      // Unescaping first keeps a value that is already escaped from being escaped twice, so
      // `&amp;` doesn't turn into `&amp;amp;`.
      out += util::text::escape_xml(htmlpost::unescape(a.value));
      out += '"';
    }
    // These are finished at once and not put on `open`, so a later `</br>` matches nothing and is
    // dropped.
    if (tag->self_closing || xhtml::is_void(tag->name)) {
      out += " />";
    } else {
      out += '>';
      open.emplace_back(tag->name);
    }
  }
  // Elements the source never closed end here, innermost first.
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
}

}  // namespace

std::string well_formed(std::string body) {
  if (is_well_formed(body)) return body;
  // Repaired before `rewrite`, which copies non-ASCII bytes as they are; invalid UTF-8 would
  // otherwise reach the chapter and make an XML reader refuse it.
  if (!util::utf8::is_valid(body)) body = util::utf8::lossy(body);
  return rewrite(body);
}

}  // namespace quarnel::exports::epub::detail

// Eight text-to-text phases over the cleaned HTML, each run only when its trigger occurs.
#include "quarnel/html/finish.hpp"

#include <string.h>

#include <cstring>

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "quarnel/util/bytes16.hpp"
#include "marks.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/structure/frontmatter.hpp"

namespace quarnel::html {

namespace {

using html::Tag;

// glibc's memmem skips ahead far faster than a search that stops at every "<". The page's
// own triggers hold "qn", which prose and the writer's markup hardly ever do (their "q"s,
// as in "&quot;", are common): sixteen bytes at a time are looked at for the pair.
// Visits each "qn" of the text from `first` to `last` (where they start) until `visit`
// returns true, sixteen pairs at a time while the second byte of each is within the text.
template <class Visit>
bool each_qn(std::string_view text, std::size_t first, std::size_t last, Visit&& visit) {
  const char* const p = text.data();
  std::size_t at = first;
  while (at + 16 <= last) {
    const util::bytes16::Bytes v = util::bytes16::load(p + at);
    const util::bytes16::Bytes w = util::bytes16::load(p + at + 1);
    auto pairs = (v == 'q') & (w == 'n');
    if (util::bytes16::any(pairs)) {
      for (unsigned f; (f = util::bytes16::first_set(pairs)) < 16;) {
        if (visit(at + f)) return true;
        pairs[f] = 0;
      }
    }
    at += 16;
  }
  for (; at <= last; ++at)
    if (p[at] == 'q' && p[at + 1] == 'n' && visit(at)) return true;
  return false;
}

bool has(std::string_view text, std::string_view part) {
  if (text.size() < part.size()) return false;
  const std::size_t q = part.find("qn");
  if (q == std::string_view::npos)
    // The other parts are looked for in a tag's few bytes, where memmem's set-up would cost
    // more than the search.
    return text.size() < 256
               ? text.find(part) != std::string_view::npos
               : ::memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
  // From the first "qn" that fits to the last. A page of custom elements is full of them:
  // past a few too many, memmem takes the rest (from the "qn" where this stopped).
  std::size_t visits = 0, stopped = std::string_view::npos;
  bool found = false;
  each_qn(text, q, text.size() - part.size() + q, [&](std::size_t at) {
    if (std::memcmp(text.data() + at - q, part.data(), part.size()) == 0) return found = true;
    if (++visits > 64 + (at >> 6)) {
      stopped = at;
      return true;
    }
    return false;
  });
  if (found || stopped == std::string_view::npos) return found;
  const std::string_view rest = text.substr(stopped - q);
  return ::memmem(rest.data(), rest.size(), part.data(), part.size()) != nullptr;
}

// Where the tags of a phase's output are, as the tag walk would find them there, when the
// phase could tell: the direction phase then reads them from here and need not walk the
// page again. Offsets fit in 32 bits or nothing is kept.
struct Spans {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> at;
  bool valid = false;
};

constexpr std::size_t kSpanLimit = 0xFFFFFFFFu;

// A replacement's own tags, at `base` in the output, into `into`. False when the walk over
// the page could read them otherwise: its last tag runs to its end without an unquoted ">",
// and the walk over the page would read on into the text after it.
bool replacement_spans(std::string_view replacement, std::size_t base, Spans& into) {
  for (const Tag& t : html::tags(replacement)) {
    if (base + t.end > kSpanLimit) return false;
    if (t.end == replacement.size()) {
      if (replacement.back() != '>') return false;
      std::size_t quotes = 0;
      for (std::size_t i = t.start + 1; i + 1 < replacement.size(); ++i)
        quotes += replacement[i] == '"';
      if (quotes % 2 != 0) return false;
    }
    into.at.emplace_back(static_cast<std::uint32_t>(base + t.start),
                         static_cast<std::uint32_t>(base + t.end));
  }
  return true;
}

// One walk over the tags into `out` (empty): `rewrite` appends a replacement and returns
// true, or returns false to keep the tag as written. The text from one replaced tag to the
// next is copied in one piece, since most tags are kept. With `record`, the output's tags
// are kept there: `lead` tells of a replacement the length of the one tag it begins with
// (and no other "<" follows in it), or npos when the replacement is to be walked.
// With `from` valid, the tags are read from it instead of found.
constexpr auto kWalkIt = [](const Tag&, std::string_view) { return std::string_view::npos; };

template <typename Rewrite, typename Lead = decltype(kWalkIt)>
void rewrite_tags(std::string_view html, std::string& out, Rewrite&& rewrite,
                  Spans* record = nullptr, const Spans* from = nullptr,
                  const Lead& lead = kWalkIt) {
  out.reserve(html.size() + html.size() / 8);
  std::string replacement;
  std::size_t copied = 0;
  bool recording = record != nullptr && html.size() <= kSpanLimit;
  auto each = [&](const Tag& tag) {
    replacement.clear();
    const std::size_t at = out.size() + (tag.start - copied);
    if (!rewrite(tag, replacement)) {
      if (recording) {
        if (at + (tag.end - tag.start) > kSpanLimit)
          recording = false;
        else
          record->at.emplace_back(static_cast<std::uint32_t>(at),
                                  static_cast<std::uint32_t>(at + (tag.end - tag.start)));
      }
      return;
    }
    if (recording) {
      const std::size_t n = lead(tag, std::string_view(replacement));
      if (n == std::string_view::npos)
        recording = replacement_spans(replacement, at, *record);
      else if (at + n > kSpanLimit)
        recording = false;
      else
        record->at.emplace_back(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + n));
    }
    out.append(html.substr(copied, tag.start - copied));
    out += replacement;
    copied = tag.end;
  };
  if (from != nullptr && from->valid)
    for (const auto& [start, end] : from->at) each(Tags::read(html, start, end));
  else
    for (const Tag& tag : html::tags(html)) each(tag);
  out.append(html.substr(copied));
  if (record != nullptr) {
    record->valid = recording && out.size() <= kSpanLimit;
    if (!record->valid) record->at = {};
  }
}

// Layout elements.

struct LayoutName {
  std::string_view name;
  LayoutElement element;
  std::string_view open;  // the opening tag written outside the static page form
};

constexpr std::array<LayoutName, 6> kLayout = {{
    {"qnv-md", LayoutElement::Md, "<div{}>"},
    {"qnv-grid", LayoutElement::Grid, "<div class=\"qnv-grid\"{}>"},
    {"qnv-cards", LayoutElement::Cards, "<div class=\"qnv-grid qnv-cards\"{}>"},
    {"qnv-tabs", LayoutElement::Tabs, "<div class=\"qnv-tabs\"{}>"},
    {"qnv-tab", LayoutElement::Tab, "<div class=\"qnv-tab\"{}>"},
    {"qnv-tab-label", LayoutElement::TabLabel, "<p class=\"qnv-tab-label\"{}>"},
}};

const LayoutName* layout_name(std::string_view name) {
  for (const auto& l : kLayout)
    if (l.name == name) return &l;
  return nullptr;
}

void layout(std::string_view html, std::string& out, Style style, const html::Services& s) {
  std::vector<LayoutToken> tokens;
  std::size_t text_start = 0;
  for (const Tag& tag : html::tags(html)) {
    const LayoutName* l = layout_name(tag.name);
    if (l == nullptr) continue;
    if (tag.start > text_start)
      tokens.push_back({LayoutToken::Kind::Text, LayoutElement::Md,
                        html.substr(text_start, tag.start - text_start)});
    if (tag.closing)
      tokens.push_back({LayoutToken::Kind::Close, l->element, {}});
    else
      tokens.push_back({LayoutToken::Kind::Open, l->element, tag.rest});
    text_start = tag.end;
  }
  if (text_start < html.size())
    tokens.push_back({LayoutToken::Kind::Text, LayoutElement::Md, html.substr(text_start)});

  out.reserve(html.size() + html.size() / 8);
  if (style == Style::Html && s.tabs_export) {
    std::set<std::string, std::less<>> ids;
    constexpr std::string_view kId = " id=\"";
    for (std::size_t at = html.find(kId); at != std::string_view::npos;
         at = html.find(kId, at + 1)) {
      const std::size_t from = at + kId.size();
      const std::size_t quote = html.find('"', from);
      if (quote == std::string_view::npos) break;
      ids.emplace(html.substr(from, quote - from));
    }
    s.tabs_export(tokens, ids, out);
    return;
  }
  for (const auto& t : tokens) {
    switch (t.kind) {
      case LayoutToken::Kind::Text:
        out.append(t.text);
        break;
      case LayoutToken::Kind::Close:
        out += t.element == LayoutElement::TabLabel ? "</p>" : "</div>";
        break;
      case LayoutToken::Kind::Open:
        for (const auto& l : kLayout)
          if (l.element == t.element)
            fmt::format_to(std::back_inserter(out), fmt::runtime(l.open), t.text);
        break;
    }
  }
}

void details(std::string_view html, std::string& into, Style style) {
  const bool epub = style == Style::Epub;
  rewrite_tags(html, into, [&](const Tag& t, std::string& out) {
    if (t.name == "qnv-details") {
      if (t.closing)
        out += epub ? "</div>" : "</details>";
      else
        fmt::format_to(std::back_inserter(out), fmt::runtime(epub ? "<div{}>" : "<details{}>"),
                       admonitions::finish(t.rest, epub));
      return true;
    }
    if (t.name == "qnv-summary") {
      if (t.closing)
        out += epub ? "</p>" : "</summary>";
      else
        fmt::format_to(std::back_inserter(out), fmt::runtime(epub ? "<p{}>" : "<summary{}>"),
                       t.rest);
      return true;
    }
    return false;
  });
}

std::string_view annotation_number(std::string_view rest) {
  const std::string_view a = util::text::trim(rest, util::text::Space::Html);
  constexpr std::string_view kStart = "data-n=\"";
  if (!a.starts_with(kStart) || !a.ends_with('"') || a.size() < kStart.size() + 2) return "0";
  const std::string_view digits = a.substr(kStart.size(), a.size() - kStart.size() - 1);
  if (digits.size() > 4 || digits[0] == '0') return "0";
  for (const char c : digits)
    if (c < '0' || c > '9') return "0";
  return digits;
}

constexpr std::string_view kAnnotationRef = "<sup class=\"qnv-annotation-ref\">";

void annotations(std::string_view html, std::string& into, Style style, Spans& written) {
  const bool preview = style == Style::Preview;
  // Each replacement is one tag (the reference's number follows its own); one that carries
  // the old tag's attributes ends where that tag ended, on an unquoted ">", unless that tag
  // ran to the end of the page.
  auto lead = [&](const Tag& t, std::string_view replacement) {
    if (t.closing) return replacement.size();
    if (t.name == "qnv-annotation") return preview ? replacement.size() : kAnnotationRef.size();
    return t.end < html.size() ? replacement.size() : std::string_view::npos;
  };
  rewrite_tags(
      html, into,
      [&](const Tag& t, std::string& out) {
        return marks::annotation_tag(t.name, t.closing, t.rest, preview, out);
      },
      &written, nullptr, lead);
}

void keys(std::string_view html, std::string& into, const html::Services& s) {
  rewrite_tags(html, into, [&](const Tag& t, std::string& out) {
    if (t.name == "qnv-keys") {
      out += t.closing ? "</span>" : "<span class=\"qnv-keys\">";
      return true;
    }
    if (t.name != "qnv-key") return false;
    if (t.closing) {
      out += "</kbd>";
      return true;
    }
    const std::string_view a = util::text::trim(t.rest, util::text::Space::Html);
    constexpr std::string_view kStart = "data-key=\"";
    if (a.size() > kStart.size() && a.starts_with(kStart) && a.ends_with('"')) {
      const std::string_view name = a.substr(kStart.size(), a.size() - kStart.size() - 1);
      if (s.is_key_name(name)) {
        fmt::format_to(std::back_inserter(out), "<kbd class=\"key-{}\">", name);
        return true;
      }
    }
    out += "<kbd>";
    return true;
  });
}

// Table cells: the yes, no or unknown marks stay only where the cell's text still says so.

bool cell_start(std::string_view html, std::size_t at) {
  if (html.substr(at, 3) != "<td" && html.substr(at, 3) != "<th") return false;
  return at + 3 < html.size() && (html[at + 3] == ' ' || html[at + 3] == '>');
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = s.find(from); at != std::string::npos;
       at = s.find(from, at + from.size())) {
    out.append(s, copied, at - copied);
    out.append(to);
    copied = at + from.size();
  }
  if (copied == 0) return;
  out.append(s, copied);
  s = std::move(out);
}

std::string visible_text(std::string_view content) {
  std::string text;
  std::size_t i = 0;
  while (i < content.size()) {
    const std::size_t lt = content.find('<', i);
    if (lt == std::string_view::npos) break;
    const std::size_t gt = content.find('>', lt);
    if (gt == std::string_view::npos) break;
    text.append(content.substr(i, lt - i));
    i = gt + 1;
  }
  text.append(content.substr(i));
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "&quot;", "\"");
  replace_all(text, "&nbsp;", "\xC2\xA0");
  replace_all(text, "&amp;", "&");
  return text;
}

// The value of the data-qnv-value attribute of a tag's text, when it has one.
std::optional<std::string_view> value_attribute(std::string_view tag) {
  constexpr std::string_view kAttr = " data-qnv-value=\"";
  const std::size_t at = tag.find(kAttr);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t from = at + kAttr.size();
  const std::size_t quote = tag.find('"', from);
  if (quote == std::string_view::npos) return std::nullopt;
  return tag.substr(from, quote - from);
}

// Removes the first attribute that starts with `attr` (space, name, =") through its
// closing quote.
void cut_attribute(std::string& tag, std::string_view attr) {
  const std::size_t at = tag.find(attr);
  if (at == std::string::npos) return;
  const std::size_t quote = tag.find('"', at + attr.size());
  if (quote == std::string::npos) return;
  tag.erase(at, quote + 1 - at);
}

void cells(std::string_view html, std::string& out, bool mark);

// The next cell tag from `from`, npos when none: a page has a "<" every few bytes, a "<t"
// far less often, and the pair is looked for sixteen bytes at a time.
std::size_t next_cell_start(std::string_view html, std::size_t from) {
  const char* const p = html.data();
  const std::size_t n = html.size();
  std::size_t at = from;
  while (at + 17 <= n) {
    const util::bytes16::Bytes v = util::bytes16::load(p + at);
    const util::bytes16::Bytes w = util::bytes16::load(p + at + 1);
    auto pairs = (v == '<') & (w == 't');
    for (unsigned f; (f = util::bytes16::first_set(pairs)) < 16; pairs[f] = 0)
      if (cell_start(html, at + f)) return at + f;
    at += 16;
  }
  for (; at < n; ++at)
    if (p[at] == '<' && cell_start(html, at)) return at;
  return std::string_view::npos;
}

// A cell tag as the cells step writes it, and with `mark` as the last phase then rewrites it.
void write_cell_tag(std::string_view tag, std::string& out, bool mark) {
  if (mark && tag.size() >= 4 && tag.back() == '>' &&
      marks::mark_tag(tag.substr(1, 2), tag.substr(3, tag.size() - 4), out))
    return;
  out.append(tag);
}

void cells(std::string_view html, std::string& out, bool mark) {
  constexpr std::string_view kValue = " data-qnv-value=\"";
  constexpr std::string_view kSymbol = " data-qnv-symbol=\"";
  out.reserve(html.size() + html.size() / 8);
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = next_cell_start(html, pos);
    if (at == std::string_view::npos) break;
    const std::size_t gt = html.find('>', at);
    const std::size_t tag_end = gt == std::string_view::npos ? html.size() : gt + 1;
    out.append(html.substr(pos, at - pos));
    const std::string_view tag = html.substr(at, tag_end - at);
    pos = tag_end;
    if (!has(tag, kValue) && !has(tag, kSymbol)) {
      // Already marked, when marking.
      out.append(tag);
      continue;
    }
    std::size_t depth = 1;
    std::size_t end = html.size();
    for (std::size_t i = html.find('<', tag_end); i != std::string_view::npos;
         i = html.find('<', i + 1)) {
      const std::string_view here = html.substr(i, 5);
      if (here == "</td>" || here == "</th>") {
        if (--depth == 0) {
          end = i;
          break;
        }
      } else if (cell_start(html, i)) {
        ++depth;
      }
    }
    const std::string_view content = html.substr(tag_end, end - tag_end);
    bool keep = false;
    if (!has(content, "<img") && !has(content, "<table")) {
      const auto value = structure::tables::cell_value(visible_text(content));
      const auto written = value_attribute(tag);
      keep = value && written && value->value == *written && has(tag, kSymbol) == value->symbol;
    }
    if (keep) {
      write_cell_tag(tag, out, mark);
      continue;
    }
    std::string cut(tag);
    cut_attribute(cut, kValue);
    cut_attribute(cut, kSymbol);
    write_cell_tag(cut, out, mark);
  }
  out.append(html.substr(pos));
}

// Checkboxes, code languages and text direction, in one walk (they rewrite different tags).
// The tags that get a text direction: p, li, h1-h6, td, th, dt, dd and blockquote, told
// apart by length and letters (every start tag of a page is asked).
bool direction_tag(std::string_view name) {
  switch (name.size()) {
    case 1:
      return name[0] == 'p';
    case 2:
      switch (name[0]) {
        case 'l':
          return name[1] == 'i';
        case 'h':
          return name[1] >= '1' && name[1] <= '6';
        case 't':
          return name[1] == 'd' || name[1] == 'h';
        case 'd':
          return name[1] == 't' || name[1] == 'd';
        default:
          return false;
      }
    case 10:
      return name == "blockquote";
    default:
      return false;
  }
}

// rewrite_tags() with mark_tag(), written out for the phase every unmarked page takes: end
// tags are passed over before they are read, and a text direction, most of what the phase
// writes, goes straight into the output after the tag's text.
void checkboxes_and_direction(std::string_view html, std::string& into, const Spans& tags) {
  into.reserve(html.size() + html.size() / 8);
  std::string replacement;
  std::size_t copied = 0;
  auto each = [&](const Tag& t) {
    if (direction_tag(t.name)) {
      if (t.rest.find(" dir=") != std::string_view::npos) return;
      // "<name rest" stands in the page as it is written back.
      const std::size_t rest_end =
          static_cast<std::size_t>(t.rest.data() - html.data()) + t.rest.size();
      into.append(html.substr(copied, rest_end - copied));
      into += " dir=\"auto\">";
      copied = t.end;
      return;
    }
    // Past directions, mark_tag() rewrites only check boxes and code languages.
    if (t.name != "input" && t.name != "pre") return;
    replacement.clear();
    if (!marks::mark_tag(t.name, t.rest, replacement)) return;
    into.append(html.substr(copied, t.start - copied));
    into += replacement;
    copied = t.end;
  };
  if (tags.valid) {
    for (const auto& [start, end] : tags.at)
      if (start + 1 >= html.size() || html[start + 1] != '/') each(Tags::read(html, start, end));
  } else {
    for (const Tag& t : html::tags(html))
      if (!t.closing) each(t);
  }
  into.append(html.substr(copied));
}

}  // namespace

namespace marks {

bool mark_tag(std::string_view name, std::string_view rest, std::string& out) {
  const struct { std::string_view name, rest; } t{name, rest};  // read as the walk's tags were
  if (t.name.empty()) return false;
  if (t.name == "input") {
    std::string_view label;
    if (t.rest == " type=\"checkbox\" checked=\"\" disabled=\"\"")
      label = "Done";
    else if (t.rest == " type=\"checkbox\" disabled=\"\"")
      label = "Not done";
    else
      return false;
    out += "<input";
    out += t.rest;
    out += " aria-label=\"";
    out += label;
    out += "\">";
    return true;
  }
  if (t.name == "pre") {
    constexpr std::string_view kLang = " lang=\"";
    std::size_t at = t.rest.find(kLang);
    if (at == std::string_view::npos) return false;
    out += "<pre";
    // Every " lang=\"" of the tag, as replace_all() would write them.
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = t.rest.find(kLang, at + kLang.size())) {
      out.append(t.rest.substr(copied, at - copied));
      out += " data-lang=\"";
      copied = at + kLang.size();
    }
    out.append(t.rest.substr(copied));
    out += '>';
    return true;
  }
  if (!direction_tag(t.name) || t.rest.find(" dir=") != std::string_view::npos) return false;
  out += '<';
  out += t.name;
  out += t.rest;
  out += " dir=\"auto\">";
  return true;
}

bool takes_direction(std::string_view name) { return direction_tag(name); }

bool annotation_tag(std::string_view name, bool closing, std::string_view rest, bool preview,
                    std::string& out) {
  // Written piece by piece, from literals of known length: a page of annotated code has
  // thousands of these.
  using namespace std::string_view_literals;
  if (name == "qnv-annotation"sv) {
    if (closing) {
      out += preview ? "</button>"sv : "</sup>"sv;
    } else {
      const std::string_view n = annotation_number(rest);
      if (preview) {
        out += "<button type=\"button\" class=\"qnv-annotation\" data-n=\""sv;
        out += n;
        out += "\" aria-label=\"Annotation "sv;
        out += n;
        out += "\" aria-expanded=\"false\">"sv;
      } else {
        out += kAnnotationRef;
        out += n;
      }
    }
    return true;
  }
  if (name == "qnv-notes"sv) {
    if (closing) {
      out += "</ol>"sv;
    } else {
      out += preview ? "<ol class=\"qnv-annotations\""sv : "<ol class=\"qnv-annotation-notes\""sv;
      out += rest;
      out += '>';
    }
    return true;
  }
  if (name == "qnv-note"sv) {
    if (closing) {
      out += "</li>"sv;
    } else {
      out += "<li"sv;
      out += rest;
      out += " dir=\"auto\">"sv;
    }
    return true;
  }
  if (name == "qnv-annotated"sv) {
    if (closing) {
      out += "</div>"sv;
    } else {
      out += "<div class=\"qnv-annotated\""sv;
      out += rest;
      out += '>';
    }
    return true;
  }
  return false;
}

bool cell_with_value(std::string_view tag) {
  return cell_start(tag, 0) && (has(tag, " data-qnv-value=\"") || has(tag, " data-qnv-symbol=\""));
}

bool mark_tags(std::string_view html, std::string& out, Annotations annotations) {
  // Raw text (a style sheet, a script) may hold a "<" that is not a tag.
  for (std::string_view raw : {"<style", "<script", "<textarea", "<title", "<xmp", "<iframe",
                               "<noembed", "<noframes", "<noscript", "<plaintext"})
    if (html.find(raw) != std::string_view::npos) return false;
  rewrite_tags(html, out, [html, annotations](const Tag& t, std::string& into) {
    // The annotations phase runs before the last, and writes none of the tags it rewrites.
    // A number read past an empty class the page drops after cleaning is left to it.
    if (annotations != Annotations::Kept &&
        (t.closing || t.rest.find(kEmptyClass) == std::string_view::npos) &&
        annotation_tag(t.name, t.closing, t.rest, annotations == Annotations::Preview, into))
      return true;
    if (t.closing || cell_with_value(html.substr(t.start, t.end - t.start))) return false;
    return marks::mark_tag(t.name, t.rest, into);
  });
  return true;
}

}  // namespace marks

namespace {

void icons(std::string_view html, std::string& out, const html::Services& s) {
  constexpr std::string_view kOpen = "<qnv-icon data-name=\"";
  constexpr std::string_view kClose = "\"></qnv-icon>";
  out.reserve(html.size() * 2);
  std::size_t pos = 0;
  for (std::size_t at = html.find(kOpen); at != std::string_view::npos;
       at = html.find(kOpen, pos)) {
    out.append(html.substr(pos, at - pos));
    const std::size_t from = at + kOpen.size();
    const std::size_t close = html.find(kClose, from);
    if (close == std::string_view::npos) {
      pos = at;
      break;
    }
    const std::string_view name = html.substr(from, close - from);
    std::optional<std::string> svg;
    if (s.valid_icon_name(name) && s.icon_svg) svg = s.icon_svg(name);
    if (svg && svg->starts_with("<svg ")) {
      out +=
          "<span class=\"qnv-icon\"><svg class=\"qnv-icon\" width=\"1em\" height=\"1em\" "
          "fill=\"currentColor\" aria-hidden=\"true\" focusable=\"false\" ";
      out.append(std::string_view(*svg).substr(5));
      fmt::format_to(std::back_inserter(out), "<span class=\"qnv-icon-label\">{}</span></span>",
                     name);
    } else {
      out += ':';
      out += util::text::escape_html(name);
      out += ':';
    }
    pos = close + kClose.size();
  }
  out.append(html.substr(pos));
}

}  // namespace

namespace {

// What the phases' triggers find in a page, all of them from one look at its "qn"s: a page of
// custom elements is full of them, and a search per trigger re-read it once for each.
struct Triggers {
  bool custom = false, layout = false, details = false, annotations = false, keys = false,
       icons = false, cells = false;
};

Triggers triggers(std::string_view html) {
  Triggers t;
  if (html.size() < 2) return t;
  each_qn(html, 0, html.size() - 2, [&](std::size_t at) {
    const char before = at >= 1 ? html[at - 1] : '\0';
    if (before == '<' && html.substr(at, 4) == "qnv-") {
      t.custom = true;
      const std::string_view name = html.substr(at + 4);
      t.layout = t.layout || name.starts_with("tab") || name.starts_with("md") ||
                 name.starts_with("grid") || name.starts_with("cards");
      t.details = t.details || name.starts_with("details");
      t.annotations = t.annotations || name.starts_with("annot");
      t.keys = t.keys || name.starts_with("key");
      t.icons = t.icons || name.starts_with("icon data-name=\"");
    } else if (before == '-' && at >= 5 && html.substr(at - 5, 9) == "data-qnv-") {
      t.cells = true;
    }
    return false;
  });
  return t;
}

}  // namespace

void finish(std::string& html, std::string& spare, Style style, const html::Services& services) {
  html::Services filled;
  const bool complete =
      services.is_key_name && services.valid_icon_name && services.valid_annotation_number;
  if (!complete) filled = html::with_defaults(services);
  const html::Services& s = complete ? services : filled;
  // Each phase runs only when its trigger occurs, on what the phases before it wrote, and
  // writes into the buffer the phase before it read: a page touches two buffers however
  // many phases run.
  Triggers t = triggers(html);
  bool custom = t.custom;
  // No phase writes a custom element into a page that had none, so only a page with one
  // is looked at again after a phase, and the others only for the cells' trigger.
  bool stale = false;
  // The tags of the page as the last phase wrote it, when it kept them.
  Spans spans;
  // `look_again`: a later phase may still run on what the page held; without it the page is
  // not looked at again and counts as holding no custom element.
  auto run = [&](auto&& phase, bool look_again = true) {
    spare.clear();
    Spans written;
    phase(std::string_view(html), spare, written);
    html.swap(spare);
    spans = std::move(written);
    stale = !custom;
    if (custom && look_again) t = triggers(html);
    custom = custom && look_again && t.custom;
  };
  if (custom && t.layout)
    run([&](std::string_view h, std::string& out, Spans&) { layout(h, out, style, s); });
  if (custom && t.details)
    run([&](std::string_view h, std::string& out, Spans&) { details(h, out, style); });
  // Past the annotations only keys, cells and icons are looked for, and no phase writes one
  // into a page that had none: without them, the annotated page is not read again.
  if (custom && t.annotations)
    run([&](std::string_view h, std::string& out,
            Spans& written) { annotations(h, out, style, written); },
        t.keys || t.icons || t.cells);
  if (custom && t.keys) run([&](std::string_view h, std::string& out, Spans&) { keys(h, out, s); });
  if (stale ? has(html, "data-qnv-") : t.cells)
    run([](std::string_view h, std::string& out, Spans&) { cells(h, out, false); });
  if (html.find('<') != std::string::npos)
    run([&](std::string_view h, std::string& out, Spans&) {
      checkboxes_and_direction(h, out, spans);
    });
  if (custom && t.icons)
    run([&](std::string_view h, std::string& out, Spans&) { icons(h, out, s); });
}

bool finish_marked(std::string& html, std::string& spare, Style style,
                   const html::Services& services, bool complete) {
  // The custom elements' phases rewrite tags, which they must find as the cleaner wrote them.
  // Both triggers in one look at the page's "qn"s.
  bool custom = false, cells_found = false;
  if (html.size() >= 2)
    each_qn(html, 0, html.size() - 2, [&](std::size_t at) {
      const std::string_view here(html);
      // An end tag too: a custom element the cleaner wrote the start of as its phase does
      // may still have one the phase would rewrite.
      if (at >= 1 && here.substr(at - 1, 5) == "<qnv-") return custom = true;
      if (at >= 2 && here.substr(at - 2, 6) == "</qnv-") return custom = true;
      if (at >= 5 && here.substr(at - 5, 9) == "data-qnv-") cells_found = true;
      return false;
    });
  if (custom) return false;
  if (!complete) {
    // The tags left unmarked are marked by the last phase; it keeps marked ones as they are.
    finish(html, spare, style, services);
    return true;
  }
  // The cells step marks the cell tags it reads, which the cleaner left; nothing else is left.
  if (cells_found) {
    spare.clear();
    cells(html, spare, true);
    html.swap(spare);
  }
  return true;
}

bool finish_marked(std::string& html, std::string& spare, Style style,
                   const html::Services& services, bool complete, const MarkedLeft& left) {
  if (left.custom || left.cells) return finish_marked(html, spare, style, services, complete);
  if (!complete) finish(html, spare, style, services);
  return true;
}

std::string finish(std::string_view input, Style style, const html::Services& services) {
  std::string html(input);
  std::string spare;
  finish(html, spare, style, services);
  return html;
}

}  // namespace quarnel::html

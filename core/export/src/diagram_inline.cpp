/*
 * Puts finished drawings into an HTML page in place of the code blocks they belong to. The page is
 * scanned for pre elements; a block's source is prepared and hashed to look up its drawing, and a
 * block without one stays as it was. A drawing that is found is cleaned, its root gets an id not
 * yet on the page, and its style sheets are kept only if they pass a check against that id. The
 * renaming must precede the check, which needs the new id in the selectors.
 */
#include "quarnel/export/diagram_inline.hpp"

#include <cstdint>
#include <unordered_set>

#include <fmt/format.h>

#include "quarnel/export/htmlpost.hpp"
#include "quarnel/extras/diagram.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::exports::html {

namespace {

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

using IdSet = std::unordered_set<std::string_view>;

IdSet page_ids(std::string_view html) {
  // The views point into html, so the page must outlive the set. An id without a closing quote
  // takes the rest of the page.
  IdSet ids;
  constexpr std::string_view needle = " id=\"";
  for (std::size_t at = html.find(needle); at != std::string_view::npos;
       at = html.find(needle, at + 1)) {
    const std::size_t start = at + needle.size();
    const std::size_t end = html.find('"', start);
    ids.insert(
        html.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return ids;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // Resumes behind the inserted text, so a replacement that contains the search text is not
  // replaced again. The search text must not be empty.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Where the drawing used its own id: the attribute, url(#id), href="#id", "#id" selectors
// and ids derived as "id_marker" or "id-…". A longer id that merely starts the same stays.
std::string rename_occurrences(std::string_view svg, std::string_view old_id,
                               std::string_view new_id) {
  std::string out;
  out.reserve(svg.size());
  std::size_t copied = 0;
  for (std::size_t at = svg.find(old_id); at != std::string_view::npos;) {
    const std::size_t after = at + old_id.size();
    // With the old id "m1", both "#m1" and "#m1_arrow" are renamed, while "#m12" stays because a
    // digit follows. A match at position 0 has no character before it and does not count.
    const bool before_fits =
        at > 0 && std::string_view("\"'#(-_").find(svg[at - 1]) != std::string_view::npos;
    const bool after_fits = after >= svg.size() || !ascii_alnum(svg[after]);
    if (before_fits && after_fits) {
      out.append(svg.substr(copied, at - copied));
      out.append(new_id);
      copied = after;
      at = svg.find(old_id, after);
    } else {
      at = svg.find(old_id, at + 1);
    }
  }
  out.append(svg.substr(copied));
  return out;
}

// The root's id made the diagram id, exactly once; none when the text has no svg root.
std::optional<std::string> rename_root(std::string& svg, std::string_view id) {
  {
    // This list is dropped before svg changes; the tags are read afresh after the renaming, when
    // earlier offsets no longer hold.
    const auto tags = quarnel::html::raw_tags(svg);
    if (tags.empty() || tags.front().first != "svg") return std::nullopt;
  }
  const std::string_view root = std::string_view(svg).substr(0, svg.find('>'));
  if (const std::size_t at = root.find(" id=\""); at != std::string_view::npos) {
    const std::size_t start = at + 5;
    const std::size_t end = svg.find('"', start);
    const std::string old_id =
        svg.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!old_id.empty()) svg = rename_occurrences(svg, old_id, id);
  }
  // Text before the root can hold what looked like the root's id; renaming it may then
  // have taken the svg tag itself away, and the id goes in at the start.
  const auto tags = quarnel::html::raw_tags(svg);
  if (!tags.empty() && tags.front().first == "svg") {
    const auto& attrs = tags.front().second;
    // Only the first id attribute is compared; if it already holds the new id, nothing is left to
    // do.
    for (const auto& a : attrs)
      if (a.name == "id") {
        if (a.value == id) return std::string(id);
        break;
      }
    // Erases from the last id to the first, so the offsets of those still to go remain right. The
    // separating character in front of each goes with it.
    for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
      if (it->name == "id" && it->start > 0) svg.erase(it->start - 1, it->end - (it->start - 1));
  }
  const std::size_t open = svg.find("<svg");
  svg.insert(open == std::string::npos ? 0 : open + 4, fmt::format(" id=\"{}\"", id));
  return std::string(id);
}

bool style_ok(std::string_view sheet, const std::optional<std::string>& root_id) {
  // Without a root id there is nothing to scope a sheet to. The check works on a decoded copy, and
  // the caller writes the sheet out as it stood.
  if (!root_id) return false;
  std::string copy(sheet);
  replace_all(copy, "&lt;", "<");
  replace_all(copy, "&gt;", ">");
  replace_all(copy, "&nbsp;", "\xC2\xA0");
  // Ampersands come last, so that an escaped ampersand followed by "lt;" does not turn into a
  // less-than sign.
  replace_all(copy, "&amp;", "&");
  return quarnel::html::scoped_css_ok(copy, *root_id);
}

std::optional<std::string> replacement(const IdSet& ids, std::int64_t& counter,
                                       std::string_view pre_attrs, std::string_view content,
                                       const DiagramMap& drawings,
                                       const std::optional<std::filesystem::path>& folder) {
  constexpr std::string_view open = "<code>", close = "</code>";
  // 13 is the length of the two code tags together (6 + 7), so the subtraction below cannot go
  // under zero.
  if (content.size() < 13 || !content.starts_with(open) || !content.ends_with(close))
    return std::nullopt;
  const std::string code =
      htmlpost::unescape(content.substr(open.size(), content.size() - open.size() - close.size()));
  std::string lang;
  if (const auto r = htmlpost::attr_range(pre_attrs, "data-lang"))
    lang = htmlpost::unescape(pre_attrs.substr(r->first, r->second - r->first));
  const auto prepared = quarnel::extras::prepare(lang, code, folder);
  if (!prepared) return std::nullopt;
  // The key must come from the prepared source, as in diagram_sources_with, or the lookup would
  // miss.
  const auto found = drawings.find(diagram_key(prepared->source));
  if (found == drawings.end()) return std::nullopt;
  std::string id;
  // The counter only grows, so ids given out earlier need not join the set. If the page already
  // has "qnv-d1", the first figure gets "qnv-d2".
  do id = fmt::format("qnv-d{}", ++counter);
  while (ids.contains(id));
  return fmt::format(
      "<figure class=\"qnv-diagram\" role=\"img\" aria-label=\"{}\"><div class=\"qnv-diagram-svg\">{}</div></figure>",
      util::text::escape_html(prepared->label), detail::place_svg(found->second.svg, id));
}

}  // namespace

std::string diagram_key(std::string_view prepared_source) {
  // 64-bit FNV-1a over the bytes. The cast keeps bytes from 0x80 up from being sign-extended where
  // char is signed, which would change the key. Zero padding gives the 16 digits the cache
  // demands.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : prepared_source) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", h);
}

std::string inline_diagrams(std::string_view html, const DiagramMap& drawings,
                            const std::optional<std::filesystem::path>& folder) {
  if (drawings.empty()) return std::string(html);
  const IdSet ids = page_ids(html);
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  std::int64_t counter = 0;
  // The remembered pre start tag: its attributes, where it starts, where its content does.
  bool open = false;
  std::string_view attrs;
  std::size_t start = 0, content = 0;
  for (const quarnel::html::Tag& tag : quarnel::html::tags(html)) {
    if (tag.name != "pre") continue;
    if (!tag.closing) {
      // A pre opened inside another is ignored, and the first closing tag ends the block.
      if (!open) {
        open = true;
        attrs = tag.rest;
        start = tag.start;
        content = tag.end;
      }
      continue;
    }
    if (!open) continue;
    open = false;
    const auto figure = replacement(ids, counter, attrs, html.substr(content, tag.start - content),
                                    drawings, folder);
    // The copied mark moves only on success, so an unchanged block is carried over with the next
    // stretch of page text.
    if (figure) {
      out.append(html.substr(copied, start - copied));
      out.append(*figure);
      copied = tag.end;
    }
  }
  out.append(html.substr(copied));
  return out;
}

namespace detail {

std::string place_svg(std::string_view svg, std::string_view id) {
  std::string clean = quarnel::html::clean_svg(svg);
  const auto root_id = rename_root(clean, id);
  return filter_styles(clean, root_id);
}

std::string filter_styles(std::string_view svg, const std::optional<std::string>& root_id) {
  std::string out;
  out.reserve(svg.size());
  // The scan has three states: outside a sheet (no buffer, depth 0), collecting one (buffer set),
  // and dropping a refused one (depth above 0). Text goes to the output, to the buffer or nowhere
  // accordingly.
  int depth = 0;
  std::optional<std::string> buffer;
  std::size_t pos = 0;
  const std::size_t n = svg.size();
  while (true) {
    const std::size_t lt = svg.find('<', pos);
    if (lt == std::string_view::npos) break;
    const std::string_view between = svg.substr(pos, lt - pos);
    if (depth == 0) (buffer ? *buffer : out).append(between);
    std::size_t end = n;
    bool quoted = false;
    // A greater-than sign inside double quotes does not end the tag; a tag without an end runs to
    // the end of the text.
    for (std::size_t i = lt + 1; i < n; ++i) {
      if (svg[i] == '"')
        quoted = !quoted;
      else if (svg[i] == '>' && !quoted) {
        end = i + 1;
        break;
      }
    }
    std::size_t i = lt + 1;
    while (i < end && svg[i] == '<') ++i;
    const bool closing = i < end && svg[i] == '/';
    if (closing) ++i;
    std::string name;
    for (; i < end && ascii_alnum(svg[i]); ++i)
      name += static_cast<char>(svg[i] >= 'A' && svg[i] <= 'Z' ? svg[i] + 32 : svg[i]);
    const bool style = name == "style";
    const std::string_view tag = svg.substr(lt, end - lt);
    pos = end;
    if (depth > 0) {
      if (style) depth += closing ? -1 : 1;
      continue;
    }
    if (!buffer) {
      if (style && !closing)
        buffer.emplace();
      else
        out.append(tag);
      continue;
    }
    if (style && closing) {
      if (style_ok(*buffer, root_id)) {
        // The opening tag is written anew, so attributes it had are gone.
        out += "<style>";
        out += *buffer;
        out += "</style>";
      }
      buffer.reset();
      continue;
    }
    buffer.reset();
    // A tag inside a sheet condemns the whole sheet. The depth is the number of closing style tags
    // still awaited: 1 for the sheet itself, 2 if the tag just met opened another.
    depth = style && !closing ? 2 : 1;
  }
  // A sheet that is never closed is left out together with all that follows it.
  if (!buffer && depth == 0) out.append(svg.substr(pos));
  return out;
}

}  // namespace detail

}  // namespace quarnel::exports::html

/*
 * Cuts one page of HTML into chapters at its outermost h1 and h2 headings, normalises a language
 * tag, and records which chapter file holds which id. The link table names a chapter by its
 * position, prefix plus a number from 1, so the list that split returns must keep its order and
 * length until the files are written. No state is kept between calls.
 */
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "quarnel/export/epub.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::exports::epub {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(char c) { return ascii_letter(c) || (c >= '0' && c <= '9'); }

// Matches do not overlap. The needle must not be empty, because the search moves on by its length.
std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string_view::npos;
       at = hay.find(needle, at + needle.size()))
    ++n;
  return n;
}

// The count of closing tags matters: a front-matter list, a paragraph and a second list also start
// and end the right way, but hold two.
bool lone_front_matter(std::string_view html) {
  const std::string_view t = util::text::trim(html, util::text::Space::Ascii);
  return t.size() > 27 && t.starts_with("<dl class=\"qnv-front-matter\"") && t.ends_with("</dl>") &&
         count(t, "</dl>") == 1;
}

struct SplitPoint {
  std::size_t at;
  std::uint8_t level;
  std::string_view title;
};

}  // namespace

std::vector<chapters::Chapter> split(std::string_view html,
                                     const std::vector<structure::outline::OutlineEntry>& headings,
                                     bool book) {
  // The keys here, and the titles in the split points, are views into the headings, so the
  // headings must outlive both. Of two entries with one id, the later replaces the earlier.
  std::unordered_map<std::string_view, const structure::outline::OutlineEntry*> candidates;
  for (const auto& h : headings)
    if (h.level == 1 || h.level == 2) candidates[h.id] = &h;

  std::vector<SplitPoint> points;
  // Number of elements open at this point. A heading inside a quote or a list item has depth 1 or
  // more and starts no chapter: a cut there would leave the element open in one file and closed in
  // the next.
  std::size_t depth = 0;
  for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', lt + 1)) {
    const std::size_t gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    const std::string_view tag = html.substr(lt, gt - lt + 1);
    std::size_t i = 1;
    while (i < tag.size() && tag[i] == '/') ++i;
    const std::size_t name_start = i;
    while (i < tag.size() && ascii_alnum(tag[i])) ++i;
    const std::string_view name = tag.substr(name_start, i - name_start);
    if (tag[1] == '/') {
      // A stray closing tag at depth 0 is ignored, since the unsigned counter would wrap round and
      // no later heading would be seen as outermost.
      if (depth > 0) --depth;
    } else {
      if (depth == 0 && (name == "h1" || name == "h2")) {
        const std::size_t id = tag.find(" id=\"");
        if (id != std::string_view::npos) {
          const std::size_t from = id + 5;
          const std::size_t quote = tag.find('"', from);
          if (quote != std::string_view::npos) {
            const auto it = candidates.find(tag.substr(from, quote - from));
            const std::uint8_t level = name == "h1" ? 1 : 2;
            if (it != candidates.end() && it->second->level == level)
              points.push_back({lt, level, it->second->text});
          }
        }
      }
      if (tag[tag.size() - 2] != '/' && !xhtml::is_void(name)) ++depth;
    }
    lt = gt;
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return a.at < b.at; });

  std::vector<chapters::Chapter> out;
  out.reserve(points.size() + 1);
  const std::string_view leading = html.substr(0, points.empty() ? html.size() : points.front().at);
  // Blank text before the first heading is dropped, but a page without any cut is kept whole, so
  // the result holds at least one chapter.
  if (points.empty() || !util::text::trim(leading, util::text::Space::Ascii).empty())
    out.push_back({std::string(), std::string(leading), 0});
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::size_t end = k + 1 < points.size() ? points[k + 1].at : html.size();
    out.push_back({std::string(points[k].title),
                   std::string(html.substr(points[k].at, end - points[k].at)), points[k].level});
  }
  // Level 0 marks the text before the first heading. In a book it moves into a following level 1
  // chapter; otherwise it moves only if it is nothing but the front-matter list.
  if (out.size() >= 2 && out[0].level == 0) {
    const bool join = book ? out[1].level == 1 : lone_front_matter(out[0].html);
    if (join) {
      out[1].html.insert(0, out[0].html);
      out.erase(out.begin());
    }
  }
  return out;
}

// " pt_BR " gives "pt-BR"; a missing tag, "e", "de-" and "de--AT" all give "en", because one bad
// part rejects the whole tag.
std::string language(const std::optional<std::string>& tag) {
  std::string t(util::text::trim(tag ? std::string_view(*tag) : std::string_view(),
                                 util::text::Space::Ascii));
  std::replace(t.begin(), t.end(), '_', '-');
  std::string_view rest = t;
  bool first = true;
  while (true) {
    const std::size_t dash = rest.find('-');
    const std::string_view part = rest.substr(0, dash);
    const bool ok = first ? part.size() >= 2 && part.size() <= 8 &&
                                std::all_of(part.begin(), part.end(), ascii_letter)
                          : !part.empty() && part.size() <= 8 &&
                                std::all_of(part.begin(), part.end(), ascii_alnum);
    if (!ok) return "en";
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
    first = false;
  }
  return t;
}

PageLinks page_links(const std::vector<chapters::Chapter>& chapters, std::string_view prefix) {
  PageLinks links;
  links.first_file = fmt::format("{}1.xhtml", prefix);
  for (std::size_t k = 0; k < chapters.size(); ++k) {
    const std::string file = fmt::format("{}{}.xhtml", prefix, k + 1);
    const std::string_view html = chapters[k].html;
    for (std::size_t at = html.find(" id=\""); at != std::string_view::npos;
         at = html.find(" id=\"", at + 5)) {
      const std::size_t quote = html.find('"', at + 5);
      if (quote == std::string_view::npos) break;
      const std::string_view id = html.substr(at + 5, quote - at - 5);
      // The first chapter to define an id keeps it, so a link to a repeated id leads to the
      // earliest place.
      if (!links.ids.contains(id)) links.ids.emplace(std::string(id), file);
    }
  }
  return links;
}

}  // namespace quarnel::exports::epub

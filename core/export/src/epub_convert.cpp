/*
 * Turns the HTML of each chapter into the XHTML body of its file. Links are redirected first, to
 * other pages of the book and then to other chapters of the same page; images are packed next,
 * diagrams are inlined, and the markup is made well formed with ids that do not clash between
 * SVGs. The image set is shared by successive calls, so that a picture used in several chapters or
 * pages is stored once and one budget covers them all. The ids and file names in the link tables
 * must come from the same chapter list and prefix as the files written here.
 */
#include <algorithm>
#include <cstdint>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quarnel/export/assets.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/export/epub.hpp"
#include "quarnel/export/htmlpost.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::exports::epub {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImageExtensions[] = {"png", "jpg", "jpeg", "gif", "webp", "svg"};

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The value comes back with its entities decoded, so it has to be escaped again before it is
// written. A missing attribute and an empty one look the same.
std::string attr(std::string_view attrs, std::string_view name) {
  const auto r = htmlpost::attr_range(attrs, name);
  return r ? htmlpost::unescape(attrs.substr(r->first, r->second - r->first)) : std::string();
}

// A scheme is a ':' before any '/', '?' or '#': "a/b:c" is a relative path.
bool link_has_scheme(std::string_view v) {
  const std::size_t colon = v.find(':');
  return colon != std::string_view::npos && colon < v.find_first_of("/?#");
}

// Finds the chapter file that a link to another page should open, or nothing if the link is to
// stay as it is. The result is not escaped.
std::optional<std::string> page_target(std::string_view href, const PageMap& pages,
                                       const std::optional<fs::path>& directory) {
  // Links within the page are left to link_chapters; web addresses and other schemes are no files
  // of the book.
  if (href.empty() || href.front() == '#' || href.starts_with("//") || link_has_scheme(href))
    return std::nullopt;
  const std::size_t hash = href.find('#');
  std::string_view path = href.substr(0, hash);
  const std::optional<std::string_view> fragment =
      hash == std::string_view::npos ? std::nullopt : std::optional(href.substr(hash + 1));
  // The fragment is cut off before the query, so "b.md?x=1#top" leaves "b.md" as the path and
  // "top" as the fragment.
  path = path.substr(0, path.find('?'));
  if (!directory || path.empty()) return std::nullopt;
  const std::string decoded = util::text::percent_decode(path);
  // The system would read a NUL as the end of the name and find another file.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  fs::path joined = *directory / fs::path(decoded);
  std::error_code ec;
  fs::path canonical = fs::canonical(joined, ec);
  // Where the path cannot be resolved, for instance because the file does not exist, the joined
  // path is looked up as it was written.
  const auto found = pages.find(ec ? joined : canonical);
  if (found == pages.end()) return std::nullopt;
  const PageLinks& page = found->second;
  // The fragment is tried as written and then decoded, so "#caf%C3%A9" also finds the id "café".
  // An unknown one falls through to the start of the page, so the link still opens the right
  // document.
  if (fragment && !page.ids.empty()) {
    if (const auto it = page.ids.find(*fragment); it != page.ids.end())
      return fmt::format("{}#{}", it->second, *fragment);
    const std::string plain = util::text::percent_decode(*fragment);
    if (const auto it = page.ids.find(plain); it != page.ids.end())
      return fmt::format("{}#{}", it->second, plain);
  }
  return page.first_file;
}

// Copies the HTML and changes just the href of the links that page_target resolves. An anchor is
// rewritten when its closing tag is met; one that is not closed stays as it was.
std::string link_pages(std::string_view html, const PageMap& pages,
                       const std::optional<fs::path>& directory) {
  if (pages.empty()) return std::string(html);
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  std::optional<quarnel::html::Tag> pending;
  for (const quarnel::html::Tag& tag : quarnel::html::tags(html)) {
    if (tag.name != "a") continue;
    if (!tag.closing) {
      // A second start tag before the closing one is ignored, so the closing tag is paired with
      // the first.
      if (!pending) pending = tag;
      continue;
    }
    if (!pending) continue;
    const quarnel::html::Tag start = *pending;
    pending.reset();
    const auto r = htmlpost::attr_range(start.rest, "href");
    if (!r) continue;
    const auto target = page_target(
        htmlpost::unescape(start.rest.substr(r->first, r->second - r->first)), pages, directory);
    if (!target) continue;
    // Everything since the last rewritten link is copied unchanged, including anchors that were
    // passed over. The attributes before and after the href value are kept too.
    out.append(html.substr(copied, start.start - copied));
    out += "<a";
    out.append(start.rest.substr(0, r->first));
    out += util::text::escape_xml(*target);
    out.append(start.rest.substr(r->second));
    out += '>';
    out.append(html.substr(start.end, tag.start - start.end));
    out += "</a>";
    copied = tag.end;
  }
  out.append(html.substr(copied));
  return out;
}

// Once a page is cut into files, "#id" reaches only the ids of its own file, so a link to an id in
// another chapter needs that file's name in front.
std::string link_chapters(std::string_view html, const PageLinks& own, std::string_view file) {
  constexpr std::string_view kHref = "href=\"#";
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  for (std::size_t at = html.find(kHref); at != std::string_view::npos;
       at = html.find(kHref, at + kHref.size())) {
    const std::size_t from = at + kHref.size();
    const std::size_t quote = html.find('"', from);
    if (quote == std::string_view::npos) break;
    const auto it = own.ids.find(html.substr(from, quote - from));
    // An unknown id or one in this same file needs no change; the text is not copied here but goes
    // out with the next piece.
    if (it == own.ids.end() || it->second == file) continue;
    out.append(html.substr(copied, at + 6 - copied));  // up to and with href="
    out += it->second;
    // Copying resumes at the '#', so href="#a" becomes href="ch2.xhtml#a" when the id is in
    // ch2.xhtml.
    copied = at + 6;
  }
  out.append(html.substr(copied));
  return out;
}

// Returns the name of the image inside the book, adding it to the set on first use. When nothing
// is returned, no image has been added and the caller shows text instead.
std::optional<std::string> pack_image(const fs::path& folder, std::string_view src,
                                      ImageSet& images) {
  const auto image = assets::local_image(folder, src, kImageExtensions);
  if (!image) return std::nullopt;
  // This comes before the budget check: a picture already packed costs nothing more and can be
  // shown again even when the budget is used up.
  if (const auto it = images.by_path.find(image->path); it != images.by_path.end())
    return it->second;
  const auto type = assets::mime(image->extension);
  if (!type) return std::nullopt;
  if (images.budget) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(image->path, ec);
    if (ec) return std::nullopt;
    // The sum is held at the maximum if it would wrap round, so a huge size cannot pass as a small
    // one.
    const std::uint64_t sum = images.total + size < images.total ? UINT64_MAX : images.total + size;
    // Once one image does not fit, no new one is taken. With a budget of 100 and 60 used, an image
    // of 50 is refused, and so is a later one of 10.
    if (images.over_budget || sum > *images.budget) {
      images.over_budget = true;
      return std::nullopt;
    }
  }
  // The checked path holds no link any more: refuse one swapped in since.
  auto bytes =
      util::fsutil::read_limited(image->path, assets::kImageLimit, util::fsutil::Links::Refuse);
  if (!bytes) return std::nullopt;
  // The budget is charged with the bytes actually read, not with the size asked for earlier.
  images.total += bytes->size();
  // Numbering follows the order of packing. The name is relative to the chapter files, as both are
  // put in the same folder of the archive.
  std::string name = fmt::format("images/img{}.{}", images.images.size() + 1, image->extension);
  images.images.push_back({name, std::move(*bytes), std::string(*type)});
  images.by_path.emplace(image->path, name);
  return name;
}

// Each img tag is written anew with src and alt only, so other attributes such as width are
// dropped. An image that cannot be packed is replaced by its alt text, or by "Image" if that is
// empty.
std::string pack_images(std::string_view html, const std::optional<fs::path>& directory,
                        ImageSet& images) {
  if (html.find("<img") == std::string_view::npos) return std::string(html);
  // Stays empty if there is no directory or it cannot be resolved; then no image is looked up and
  // all of them become text.
  std::optional<fs::path> folder;
  if (directory) {
    std::error_code ec;
    fs::path canonical = fs::canonical(*directory, ec);
    if (!ec) folder = std::move(canonical);
  }
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  for (const quarnel::html::Tag& tag : quarnel::html::tags(html)) {
    if (tag.closing || tag.name != "img") continue;
    out.append(html.substr(copied, tag.start - copied));
    copied = tag.end;
    const std::string alt = attr(tag.rest, "alt");
    const auto name = folder ? pack_image(*folder, attr(tag.rest, "src"), images) : std::nullopt;
    if (name)
      out += fmt::format("<img src=\"{}\" alt=\"{}\" />", util::text::escape_xml(*name),
                         util::text::escape_xml(alt));
    else
      out += fmt::format("<span class=\"qnv-image-missing\">{}</span>",
                         util::text::escape_xml(alt.empty() ? "Image" : alt));
  }
  out.append(html.substr(copied));
  return out;
}

// XHTML content in EPUB 3 has no align attribute on cells, so it becomes a style: align="right"
// turns into style="text-align: right".
std::string cell_alignment(std::string tag) {
  if (!(tag.starts_with("<th ") || tag.starts_with("<td "))) return tag;
  const std::size_t align = tag.find(" align=\"");
  if (align == std::string::npos) return tag;
  const std::size_t quote = tag.find('"', align + 8);
  if (quote == std::string::npos) return tag;
  const std::string value = tag.substr(align + 8, quote - align - 8);
  // The attribute goes out before the style is searched for, because erasing it shifts the
  // positions behind it.
  tag.erase(align, quote + 1 - align);
  // An existing style keeps its declarations behind the new one, so a text-align of its own still
  // wins.
  if (const std::size_t style = tag.find(" style=\""); style != std::string::npos)
    tag.insert(style + 8, fmt::format("text-align: {}; ", value));
  else
    tag.insert(tag.size() - 1, fmt::format(" style=\"text-align: {}\"", value));
  return tag;
}

// An inline SVG in XHTML is only an SVG with its namespaces declared.
std::string svg_namespaces(std::string tag, std::string_view element) {
  if (!tag.starts_with("<svg") ||
      (tag.size() > 4 && tag[4] != ' ' && tag[4] != '>' && tag[4] != '/'))
    return tag;
  std::string add;
  if (tag.find(" xmlns=\"") == std::string::npos) add += " xmlns=\"http://www.w3.org/2000/svg\"";
  // The xlink prefix is declared only where the content uses it and the tag does not declare it
  // yet, since a repeated attribute is an XML error.
  if (element.find("xlink:") != std::string_view::npos &&
      tag.find(" xmlns:xlink=\"") == std::string::npos)
    add += " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  tag.insert(4, add);
  return tag;
}

// Rewrites tags one at a time and copies the text between them as it is. Cell alignment, SVG
// namespaces and void elements are dealt with in the tag, and the non-breaking space entity in a
// second pass over the result.
std::string repair(std::string_view html) {
  std::string out;
  out.reserve(html.size() + html.size() / 16);
  std::size_t copied = 0;
  for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', copied)) {
    // A '>' inside a quoted value does not end the tag.
    std::size_t gt = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = lt + 1; i < html.size(); ++i) {
      if (html[i] == '"')
        quoted = !quoted;
      else if (html[i] == '>' && !quoted) {
        gt = i;
        break;
      }
    }
    // With an unbalanced quote the scan above finds no end, so the first '>' is taken after all.
    // If there is none either, the rest is copied unchanged.
    if (gt == std::string_view::npos) gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    out.append(html.substr(copied, lt - copied));
    std::string tag = cell_alignment(std::string(html.substr(lt, gt - lt + 1)));
    std::size_t i = 1;
    while (i < tag.size() && ascii_alnum(tag[i])) ++i;
    // A copy: `tag` may be replaced below, and a view into it would dangle.
    const std::string name = tag.substr(1, i - 1);
    if (name == "svg") {
      // The content up to the closing tag is needed to see whether xlink is used inside; without a
      // closing tag the rest of the text is searched.
      const std::size_t close = html.find("</svg>", gt);
      tag = svg_namespaces(std::move(tag),
                           html.substr(gt, close == std::string_view::npos ? close : close - gt));
    }
    // XML needs every element closed, so "<br>" becomes "<br />".
    if (xhtml::is_void(name) && !tag.ends_with("/>")) tag.replace(tag.size() - 1, 1, " />");
    out += tag;
    copied = gt + 1;
  }
  out.append(html.substr(copied));
  std::string final_text;
  final_text.reserve(out.size());
  std::size_t from = 0;
  // XML itself knows just five named entities, and this is not one of them: left in, it would make
  // the chapter unreadable to an XML parser.
  for (std::size_t at = out.find("&nbsp;"); at != std::string::npos;
       at = out.find("&nbsp;", from)) {
    final_text.append(out, from, at - from);
    final_text += "&#160;";
    from = at + 6;
  }
  final_text.append(out, from);
  return final_text;
}

// The ids an element's text defines, in order.
std::vector<std::string_view> ids_in(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = text.find(" id=\""); at != std::string_view::npos;
       at = text.find(" id=\"", at + 5)) {
    const std::size_t quote = text.find('"', at + 5);
    if (quote == std::string_view::npos) break;
    out.push_back(text.substr(at + 5, quote - at - 5));
  }
  return out;
}

// The end of the SVG element opening at `start` (nested ones included), or npos.
std::size_t svg_end(std::string_view body, std::size_t start) {
  std::size_t depth = 0;
  for (std::size_t at = start; at < body.size();) {
    const std::size_t open = body.find("<svg", at);
    const std::size_t close = body.find("</svg>", at);
    if (close == std::string_view::npos) return std::string_view::npos;
    // When no further SVG opens, open is npos and larger than any position, so the closing tag is
    // handled. The first pass finds the tag at start, so depth is at least 1 before it is lowered.
    if (open < close) {
      ++depth;
      at = open + 4;
      continue;
    }
    if (--depth == 0) return close + 6;
    at = close + 6;
  }
  return std::string_view::npos;
}

// The same icon inlined twice repeats its gradient and clip ids, and a chapter is one XHTML
// file where ids must be unique: a repeated id inside an SVG is renamed, with the
// references to it in that SVG (href="#id", xlink:href="#id" and url(#id)).
std::string unique_svg_ids(std::string body) {
  if (body.find("<svg") == std::string::npos) return body;
  std::vector<std::pair<std::size_t, std::size_t>> svgs;
  for (std::size_t at = body.find("<svg"); at != std::string::npos; at = body.find("<svg", at)) {
    const std::size_t end = svg_end(body, at);
    // An SVG without an end is not treated as one; its ids and those after it count as ordinary
    // text.
    if (end == std::string_view::npos) break;
    svgs.emplace_back(at, end);
    at = end;
  }
  // taken holds the ids no new name may use, from the whole body at the start, later SVGs
  // included; seen holds those already given to an element.
  std::unordered_set<std::string> taken, seen;
  for (std::string_view id : ids_in(body)) taken.emplace(id);
  {
    std::size_t from = 0;
    // Ids outside the SVGs are entered first, so they keep their names even if an SVG with the
    // same id comes earlier: links from other files may point at them.
    for (const auto& [a, e] : svgs) {
      for (std::string_view id : ids_in(std::string_view(body).substr(from, a - from)))
        seen.emplace(id);
      from = e;
    }
    for (std::string_view id : ids_in(std::string_view(body).substr(from))) seen.emplace(id);
  }
  std::string out;
  out.reserve(body.size() + body.size() / 32);
  std::size_t copied = 0;
  for (const auto& [a, e] : svgs) {
    const std::string_view svg = std::string_view(body).substr(a, e - a);
    std::unordered_map<std::string, std::string> renamed;
    for (std::string_view id : ids_in(svg)) {
      std::string name(id);
      if (seen.contains(name) && !renamed.contains(name)) {
        std::string fresh;
        // If "g" and "g-2" both exist in the body, the second SVG's "g" becomes "g-3".
        for (std::size_t n = 2;; ++n) {
          fresh = fmt::format("{}-{}", name, n);
          if (!taken.contains(fresh)) break;
        }
        taken.insert(fresh);
        seen.insert(fresh);
        renamed.emplace(name, std::move(fresh));
      } else {
        seen.insert(name);
      }
    }
    out.append(body, copied, a - copied);
    copied = e;
    if (renamed.empty()) {
      out += svg;
      continue;
    }
    std::size_t from = 0;
    // Replaces one name if it was renamed, first copying the text since the previous replacement.
    // Calls must go forward through the SVG, as from only moves ahead.
    const auto rewrite = [&](std::size_t name_at, std::size_t name_end) {
      const auto it = renamed.find(std::string(svg.substr(name_at, name_end - name_at)));
      if (it == renamed.end()) return;
      out.append(svg.substr(from, name_at - from));
      out += it->second;
      from = name_end;
    };
    for (std::size_t k = 0; k < svg.size(); ++k) {
      if (svg.compare(k, 5, " id=\"") == 0) {
        const std::size_t quote = svg.find('"', k + 5);
        if (quote == std::string_view::npos) break;
        rewrite(k + 5, quote);
        k = quote;
      } else if (svg[k] == '#' &&
                 (svg.substr(0, k).ends_with("href=\"") || svg.substr(0, k).ends_with("url("))) {
        // Only links and url() name an element: "#fff" in a fill is a colour.
        const char stop = svg[k - 1] == '"' ? '"' : ')';
        // The reference ends at the quote for an href and at the bracket for url(#id).
        const std::size_t end = svg.find(stop, k + 1);
        if (end == std::string_view::npos) continue;
        rewrite(k + 1, end);
        k = end;
      }
    }
    out.append(svg.substr(from));
  }
  out.append(body, copied);
  return out;
}

}  // namespace

// Writes one file for each chapter, in order, and adds the pictures met on the way to the image
// set.
std::vector<package::ChapterFile> chapter_files(const std::vector<chapters::Chapter>& chapters,
                                                std::string_view prefix, const PageLinks& own,
                                                const PageMap& pages,
                                                const std::optional<fs::path>& directory,
                                                const DiagramMap& diagrams, std::uint8_t base_level,
                                                ImageSet& images) {
  std::vector<package::ChapterFile> out;
  out.reserve(chapters.size());
  for (std::size_t k = 0; k < chapters.size(); ++k) {
    const auto& chapter = chapters[k];
    package::ChapterFile file;
    // The same naming as in page_links; if the two differed, links between chapters would lead to
    // files that do not exist.
    file.file = fmt::format("{}{}.xhtml", prefix, k + 1);
    file.title = chapter.title;
    // Links to other pages are resolved first: they come out with a file name in front of the '#',
    // so link_chapters does not take them for links within this page.
    std::string text = link_pages(chapter.html, pages, directory);
    text = link_chapters(text, own, file.file);
    text = pack_images(text, directory, images);
    text = html::inline_diagrams(text, diagrams, directory);
    // This has to follow the inlining of diagrams, so that their SVGs also get namespaces and
    // distinct ids. The ids come last, when the markup is final.
    file.body = unique_svg_ids(detail::well_formed(repair(text)));
    file.has_svg = file.body.find("<svg") != std::string::npos;
    // Text before the first heading sits at the base level itself, as does a level 1 chapter; with
    // base 2, a level 2 chapter gets 3. The sum is capped at 255 to fit the field.
    const unsigned level = chapter.level == 0 ? base_level : base_level + chapter.level - 1u;
    file.level = static_cast<std::uint8_t>(std::min(level, 255u));
    out.push_back(std::move(file));
  }
  return out;
}

}  // namespace quarnel::exports::epub

/*
 * Walks the document tree and writes it as Word paragraphs, tables, runs and pictures. Block
 * methods return lists of finished blocks, while inline methods append to a paragraph they are
 * given; indent, numbering and text style travel down the recursion as small context values, so a
 * change made for a child does not reach its siblings. Side results gather during the walk: media
 * and footnotes go into the shared wml::Document, and bookmarks, ordered lists and the picture
 * cache stay in the Writer. The order of the walk therefore fixes the ids and indexes. Content
 * that cannot be drawn, such as a remote image or a failed icon, is replaced by text.
 */
#include "docx_writer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "docx_image.hpp"
#include "quarnel/export/assets.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/extras/keys.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::exports::docx {

namespace {

// An inch is 914400 EMU: divided by 96 CSS pixels that gives 9525, divided by 144 half-points
// 6350.
constexpr std::uint64_t kEmuPerPixel = 9525;
constexpr std::uint64_t kEmuPerHalfPoint = 6350;
constexpr std::string_view kCodeShade = "f5f5f7";

// Joins several lambdas into one visitor for std::visit, with one call operator per node kind.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// A stretch of link content after flattening: either joined text or one icon.
struct Piece {
  bool is_icon = false;
  std::string text;  // text, or the icon's name
  std::string svg;
};

// Adds to the last piece when that is text, so neighbouring text nodes end up in one run. An icon
// ends the stretch.
void push_text(std::vector<Piece>& pieces, std::string_view text) {
  if (!pieces.empty() && !pieces.back().is_icon)
    pieces.back().text += text;
  else
    pieces.push_back({false, std::string(text), {}});
}

// Flattens the content of a link into text and icons. Emphasis and similar wrappers are entered
// for their children only, so their styling is not kept; an image contributes its alt text. Node
// kinds without a handler of their own reach the last lambda and add nothing.
void walk(const doc::Inlines& inlines, std::vector<Piece>& pieces) {
  for (const doc::Inline& in : doc::visible(inlines)) {
    std::visit(
        Overloaded{
            [&](const doc::inl::Text& t) { push_text(pieces, t.text); },
            [&](const doc::inl::SoftBreak&) { push_text(pieces, " "); },
            [&](const doc::inl::Code& c) { push_text(pieces, c.text); },
            [&](const doc::inl::Emphasis& e) { walk(e.children, pieces); },
            [&](const doc::inl::Strong& s) { walk(s.children, pieces); },
            [&](const doc::inl::Strikethrough& s) { walk(s.children, pieces); },
            [&](const doc::inl::Span& s) { walk(s.children, pieces); },
            [&](const doc::Box<doc::inl::Link>& l) { walk(l->children, pieces); },
            [&](const doc::Box<doc::inl::Image>& i) { push_text(pieces, i->alt); },
            [&](const doc::inl::Keys& k) { push_text(pieces, quarnel::extras::text(k.keys)); },
            [&](const doc::Box<doc::inl::Icon>& i) {
              pieces.push_back({true, i->name, i->svg});
            },
            [](const auto&) {},
        },
        in.kind);
  }
}

// Line breaks in a run are separate Break items, so a line feed has no place within a Text item.
std::string without_line_feeds(std::string_view text) {
  std::string out = clean_text(text);
  std::erase(out, '\n');
  return out;
}

std::uint64_t emu_of(double css_pixels) {
  const double emu = css_pixels * static_cast<double>(kEmuPerPixel);
  // Written as a negated comparison so that NaN also ends up as 0, along with zero and negative
  // sizes. Above that, the result is capped at the largest 32-bit value; 100 pixels give 952500.
  if (!(emu > 0)) return 0;
  if (emu >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint64_t>(emu);
}

// A relative address has no scheme and is refused, like a scheme outside the sanitizer's list.
bool external_allowed(std::string_view url) {
  const std::string scheme = quarnel::html::url_scheme(url);
  return !scheme.empty() && quarnel::html::SANITIZER->url_schemes.contains(scheme);
}

}  // namespace

// The widest picture size is given in EMU. The document is filled during the walk, so its media
// and footnotes are complete only after blocks() has returned.
Writer::Writer(const std::map<std::string, doc::Blocks>& footnotes,
               std::optional<std::filesystem::path> folder, style::Look look,
               const DiagramMap& diagrams, std::uint32_t widest, wml::Document& document)
    : footnotes_(footnotes),
      folder_(std::move(folder)),
      look_(std::move(look)),
      diagrams_(diagrams),
      widest_(widest),
      document_(document) {}

// Gives an anchor the same bookmark on each call, so a link may come before the heading it points
// to. The name joins the id with up to 30 characters of the anchor, where anything but ASCII
// letters and digits turns into an underscore: "set-up" with id 3 gives "qnv3_set_up". The id
// keeps names apart when two anchors shorten to the same text, and the cut leaves room under
// Word's limit of 40 characters.
Bookmark Writer::bookmark(std::string_view anchor) {
  if (const auto it = bookmarks_.find(std::string(anchor)); it != bookmarks_.end())
    return it->second;
  std::string name = fmt::format("qnv{}_", next_bookmark_);
  std::size_t at = 0;
  for (int n = 0; n < 30 && at < anchor.size(); ++n) {
    const char32_t c = util::utf8::next(anchor, at);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? static_cast<char>(c) : '_';
  }
  Bookmark b{next_bookmark_++, std::move(name)};
  bookmarks_.emplace(std::string(anchor), b);
  return b;
}

// A numbered paragraph gets its indent from the numbering level, so the context's own indent is
// set only on paragraphs without a number.
wml::Paragraph Writer::paragraph(const BlockContext& context) const {
  wml::Paragraph p;
  if (context.quote) p.props.style = "Quote";
  if (context.numbered)
    p.props.numbering = wml::NumberingRef{context.numbering, context.level};
  else if (context.indent > 0)
    p.props.indent_left = context.indent;
  return p;
}

// Makes one run from text on a single line. Code is one point smaller than the body: 21
// half-points become 19. The test before the subtraction keeps the unsigned size from wrapping
// around.
wml::Run Writer::run(std::string_view text, const RunStyle& style) const {
  wml::Run r;
  r.props.bold = style.bold;
  r.props.italic = style.italic;
  r.props.strike = style.strike;
  if (style.code) {
    r.props.fonts = style::fonts("Consolas");
    r.props.size = look_.body_size >= 2 ? look_.body_size - 2 : 0;
    r.props.shading = std::string(kCodeShade);
  }
  r.items.push_back(wml::Text{without_line_feeds(text)});
  return r;
}

// Adds a picture to the media once per key and returns its index with its pixel size. A failed
// make() is remembered as an empty entry too, so a broken picture is not decoded again at each
// use. The callers put "icon:", "file:" or "diagram:" before their keys to keep the three kinds
// apart in the one map.
template <class Make>
std::optional<Writer::Stored> Writer::store(std::string key, Make&& make) {
  if (const auto it = stored_.find(key); it != stored_.end()) return it->second;
  std::optional<Stored> stored;
  if (std::optional<image::Png> png = make()) {
    document_.media.push_back(wml::Media{std::move(png->bytes)});
    stored = Stored{document_.media.size() - 1, png->width, png->height};
  }
  stored_.emplace(std::move(key), stored);
  return stored;
}

wml::Picture Writer::picture(const Stored& stored, std::uint64_t cx, std::uint64_t cy,
                             std::string_view description) const {
  return wml::Picture{stored.media, cx, cy, without_line_feeds(description)};
}

// Draws an icon at the height of the text around it, in that text's colour. A link inside a
// heading takes the link colour but the heading's size. Returns nothing when the SVG cannot be
// used, and the callers then write the name in brackets.
std::optional<wml::Picture> Writer::icon(std::string_view svg, const RunStyle& style,
                                         std::string description) {
  const unsigned size = style.heading ? style::kHeadingSizes[std::clamp(*style.heading, 1u, 6u) - 1]
                                      : look_.body_size;
  std::string colour = "#";
  if (style.heading)
    colour += style.link ? look_.link_color : look_.heading_color;
  else
    colour += style.link ? look_.link_color : std::string("1d1d1f");
  // The new attributes are spliced in right after these five characters, so the SVG has to begin
  // with exactly this text.
  if (!svg.starts_with("<svg ")) return std::nullopt;
  const std::string coloured =
      fmt::format("<svg fill=\"{0}\" color=\"{0}\" {1}", colour, svg.substr(5));
  // The key holds the coloured source, so one icon in two colours is stored twice, but one colour
  // at two text sizes shares its pixels.
  const auto stored = store("icon:" + coloured, [&] { return image::rasterise_icon(coloured); });
  if (!stored) return std::nullopt;
  // In a level 2 heading of 32 half-points the height is 32 × 6350 = 203200 EMU. The width follows
  // from the pixel width over kIconHeight, which keeps the proportions.
  const std::uint64_t cy = size * kEmuPerHalfPoint;
  const std::uint64_t cx = stored->width * cy / image::kIconHeight;
  return picture(*stored, cx, cy, description);
}

void Writer::inlines_into(wml::Paragraph& paragraph, const doc::Inlines& inlines,
                          const RunStyle& style) {
  for (const doc::Inline& in : doc::visible(inlines)) inline_into(paragraph, in, style);
}

// Writes one inline node. Wrappers such as emphasis copy the style, change one flag and pass the
// copy on, so nested flags add up: strong inside emphasis is both bold and italic, and the text
// after it is neither.
void Writer::inline_into(wml::Paragraph& p, const doc::Inline& in, const RunStyle& s) {
  const auto with = [&](auto change) {
    RunStyle t = s;
    change(t);
    return t;
  };
  std::visit(Overloaded{
                 [&](const doc::inl::Text& t) { p.children.push_back(run(t.text, s)); },
                 [&](const doc::inl::SoftBreak&) { p.children.push_back(run(" ", s)); },
                 [&](const doc::inl::LineBreak&) {
                   p.children.push_back(wml::Run{{}, {wml::Break{}}});
                 },
                 [&](const doc::inl::Code& c) {
                   p.children.push_back(run(c.text, with([](RunStyle& t) { t.code = true; })));
                 },
                 [&](const doc::inl::Math& m) {
                   // Formulas are not typeset: their source is written in the code style, without
                   // the space around it.
                   p.children.push_back(run(util::text::trim(m.literal, util::text::Space::Ascii),
                                            with([](RunStyle& t) { t.code = true; })));
                 },
                 [&](const doc::inl::Emphasis& e) {
                   inlines_into(p, e.children, with([](RunStyle& t) { t.italic = true; }));
                 },
                 [&](const doc::inl::Strong& e) {
                   inlines_into(p, e.children, with([](RunStyle& t) { t.bold = true; }));
                 },
                 [&](const doc::inl::Strikethrough& e) {
                   inlines_into(p, e.children, with([](RunStyle& t) { t.strike = true; }));
                 },
                 [&](const doc::inl::Span& e) { inlines_into(p, e.children, s); },
                 [&](const doc::Box<doc::inl::Link>& l) { link(p, *l, s); },
                 [&](const doc::Box<doc::inl::Image>& i) { image(p, *i); },
                 [&](const doc::inl::FootnoteRef& f) { footnote(p, f); },
                 [&](const doc::inl::Html&) {},
                 [&](const doc::Box<doc::inl::Icon>& i) {
                   if (auto pic = icon(i->svg, s, i->name))
                     p.children.push_back(wml::Run{{}, {std::move(*pic)}});
                   else
                     p.children.push_back(run(fmt::format("[{}]", i->name), s));
                 },
                 [&](const doc::inl::Keys& k) {
                   p.children.push_back(run(quarnel::extras::text(k.keys), s));
                 },
                 [&](const doc::inl::Annotation& a) {
                   wml::Run r = run(std::to_string(a.number), s);
                   r.props.superscript = true;
                   p.children.push_back(std::move(r));
                 },
             },
             in.kind);
}

// Writes a link as a Word hyperlink with flattened content. A target that is neither an allowed
// external address nor an anchor leaves just the children, which then keep their own formatting.
void Writer::link(wml::Paragraph& p, const doc::inl::Link& l, const RunStyle& s) {
  wml::Hyperlink h;
  // Links go only where the preview would let them go; any other scheme stays text.
  if (l.target.kind == doc::LinkTarget::Kind::External && external_allowed(l.target.text)) {
    h.url = clean_text(l.target.text);
  } else if (l.target.kind == doc::LinkTarget::Kind::Anchor) {
    // This may create the bookmark before its heading is reached; the heading later finds it under
    // the same anchor.
    h.anchor = bookmark(l.target.text).name;
  } else {
    inlines_into(p, l.children, s);
    return;
  }
  std::vector<Piece> pieces;
  walk(l.children, pieces);
  // Text nodes may be empty, and these would otherwise become empty runs.
  std::erase_if(pieces, [](const Piece& piece) { return !piece.is_icon && piece.text.empty(); });
  RunStyle t = s;
  t.link = true;
  for (const auto& c : l.attrs->classes)
    if (c.starts_with("md-button")) t.bold = true;
  for (auto& piece : pieces) {
    if (piece.is_icon) {
      if (auto pic = icon(piece.svg, t, piece.text)) {
        h.runs.push_back(wml::Run{{}, {std::move(*pic)}});
        continue;
      }
      // The icon could not be drawn, so its bracketed name goes on as ordinary link text.
      piece.text = fmt::format("[{}]", piece.text);
    }
    wml::Run r = run(piece.text, t);
    r.props.style = "Hyperlink";
    h.runs.push_back(std::move(r));
  }
  p.children.push_back(std::move(h));
}

// Embeds an image only when it resolves to a local file below the size limit and can be decoded.
// In the other cases, including an export without a folder, a grey italic note names the alt text
// and the address.
void Writer::image(wml::Paragraph& p, const doc::inl::Image& img) {
  static constexpr std::string_view kinds[] = {"png", "jpg", "jpeg", "gif"};
  if (folder_) {
    if (const auto local = assets::local_image(*folder_, img.url, kinds)) {
      // Keyed by path, so a file shown several times is read and stored once.
      const auto stored = store("file:" + local->path.string(), [&]() -> std::optional<image::Png> {
        auto bytes = util::fsutil::read_limited(local->path, assets::kImageLimit);
        return bytes ? image::to_png(*bytes) : std::nullopt;
      });
      if (stored) {
        std::uint64_t cx = stored->width * kEmuPerPixel;
        std::uint64_t cy = stored->height * kEmuPerPixel;
        if (cx > widest_) {
          // The height has to be scaled first, while cx still holds the old width. On A4 the limit
          // is 9300 × 635 = 5905500 EMU, so a picture of 1000 by 400 pixels (9525000 by 3810000)
          // becomes 5905500 by 2362200.
          cy = cy * widest_ / cx;
          cx = widest_;
        }
        p.children.push_back(wml::Run{{}, {picture(*stored, cx, cy, img.alt)}});
        return;
      }
    }
  }
  wml::Run r;
  r.props.italic = true;
  r.props.color = std::string(style::kGrey);
  r.items.push_back(wml::Text{
      without_line_feeds(fmt::format("[Image not included: {} ({})]", img.alt, img.url))});
  p.children.push_back(std::move(r));
}

// Each reference that is written out gets its own copy of the note, so a note cited often, with
// others nested inside, could make the file grow without bound. Repeats therefore count against
// kFootnoteBudget, and one that would exceed it becomes the bracketed name. A first citation is
// not held back by the budget. A name without a note writes nothing.
void Writer::footnote(wml::Paragraph& p, const doc::inl::FootnoteRef& ref) {
  const auto it = footnotes_.find(ref.name);
  if (it == footnotes_.end()) return;
  const auto cited = citations_.cite(ref.name);
  const auto cost = note_cost_.find(ref.name);
  // Tests with the cost recorded when the note was first written, before any work is done on the
  // copy.
  const bool over = cited == doc::NoteCitations::Cite::Repeat && cost != note_cost_.end() &&
                    footnote_cost_ + cost->second > kFootnoteBudget;
  if (over ||
      (cited != doc::NoteCitations::Cite::Repeat && cited != doc::NoteCitations::Cite::First)) {
    p.children.push_back(run(fmt::format("[{}]", ref.name), RunStyle{}));
    return;
  }
  // The slot is taken before the note's text is written, so notes cited inside it follow.
  const std::size_t index = document_.footnotes.size();
  // Only the index is kept: notes cited inside this one append to the same container while
  // blocks() runs, so a reference to the new entry might not survive.
  document_.footnotes.emplace_back();
  citations_.enter(ref.name);
  std::vector<wml::Paragraph> paragraphs;
  // A footnote holds paragraphs only, so tables in it are left out. The empty context starts the
  // note without the indent or numbering of the place that cites it.
  for (auto& b : blocks(it->second, BlockContext{}))
    if (auto* para = std::get_if<wml::Paragraph>(&b)) paragraphs.push_back(std::move(*para));
  citations_.leave();
  // The mark below needs a first paragraph to go into, even when the note came out empty.
  if (paragraphs.empty()) paragraphs.emplace_back();
  std::size_t written = 0;
  // Counts one per paragraph plus its children: two paragraphs with 3 and 1 children cost 6.
  // Nested notes have already added their own cost to the total.
  for (const auto& para : paragraphs) written += 1 + para.children.size();
  footnote_cost_ += written;
  note_cost_.try_emplace(ref.name, written);
  wml::Run mark;
  mark.props.superscript = true;
  mark.items.push_back(wml::FootnoteMark{});
  auto& first = paragraphs.front().children;
  first.insert(first.begin(), {std::move(mark), wml::Run{{}, {wml::Text{" "}}}});
  document_.footnotes[index].paragraphs = std::move(paragraphs);
  wml::Run r;
  r.props.superscript = true;
  r.items.push_back(wml::FootnoteReference{index});
  p.children.push_back(std::move(r));
}

// Writes blocks in order, with only the first one carrying the list number. An item with two
// paragraphs thus shows one bullet, and the second paragraph is merely indented. The context is a
// copy, so clearing the flag does not affect the caller.
std::vector<wml::Block> Writer::blocks(const doc::Blocks& blocks, BlockContext context) {
  std::vector<wml::Block> out;
  for (const auto& b : blocks) {
    auto written = block(b, context);
    std::move(written.begin(), written.end(), std::back_inserter(out));
    context.numbered = false;
  }
  return out;
}

// Writes one block, which may yield several Word blocks or none. Nested content gets a changed
// copy of the context; raw HTML and footnote definitions write nothing here, since notes are
// written where they are cited.
std::vector<wml::Block> Writer::block(const doc::Block& b, const BlockContext& ctx) {
  // Context for nested content: one step of 567 further in and without a number.
  const auto inside = [&](bool quote) {
    BlockContext c = ctx;
    c.numbered = false;
    c.indent += 567;
    c.quote = quote;
    return c;
  };
  const auto bold_title = [&](const doc::Inlines& inlines, const BlockContext& c) {
    wml::Paragraph p = paragraph(c);
    // Keeps the title on the same page as the paragraph after it.
    p.props.keep_next = true;
    RunStyle s;
    s.bold = true;
    inlines_into(p, inlines, s);
    return p;
  };
  std::vector<wml::Block> out;
  std::visit(Overloaded{
                 [&](const doc::block::Paragraph& para) {
                   wml::Paragraph p = paragraph(ctx);
                   inlines_into(p, para.inlines, RunStyle{});
                   out.push_back(std::move(p));
                 },
                 [&](const doc::block::Heading& h) {
                   const unsigned level = std::clamp<unsigned>(h.level, 1, 6);
                   wml::Paragraph p;
                   p.props.style = fmt::format("Heading{}", level);
                   // If a link came earlier, this returns the bookmark it already points to.
                   Bookmark mark = bookmark(h.id);
                   // Each bookmark is placed once: a second heading with the same anchor
                   // gets one of its own.
                   if (!placed_.insert(mark.id).second) {
                     mark = Bookmark{next_bookmark_, fmt::format("qnv{}_", next_bookmark_)};
                     ++next_bookmark_;
                     placed_.insert(mark.id);
                   }
                   p.children.push_back(wml::BookmarkStart{mark.id, mark.name});
                   RunStyle s;
                   s.heading = level;
                   inlines_into(p, h.inlines, s);
                   p.children.push_back(wml::BookmarkEnd{mark.id});
                   out.push_back(std::move(p));
                 },
                 [&](const doc::Box<doc::block::Code>& c) { out = code(*c, ctx); },
                 [&](const doc::block::Quote& q) { out = blocks(q.blocks, inside(true)); },
                 [&](const doc::Box<doc::block::Admonition>& a) {
                   static constexpr std::string_view colours[] = {"0969da", "1a7f37", "8250df",
                                                                  "9a6700", "cf222e"};
                   wml::Paragraph p;
                   p.props.indent_left = ctx.indent + 567;
                   p.props.keep_next = true;
                   wml::Run r = run(a->title, RunStyle{});
                   r.props.bold = true;
                   // The alert value picks the colour; a value past the end of the table takes the
                   // last one.
                   r.props.color = std::string(
                       colours[std::min<std::size_t>(static_cast<std::size_t>(a->alert), 4)]);
                   p.children.push_back(std::move(r));
                   out.push_back(std::move(p));
                   auto body = blocks(a->blocks, inside(ctx.quote));
                   std::move(body.begin(), body.end(), std::back_inserter(out));
                 },
                 [&](const doc::block::List& l) { out = list(l, ctx); },
                 [&](const doc::block::Definitions& d) {
                   BlockContext c = ctx;
                   for (const auto& item : d.items) {
                     out.push_back(bold_title(item.term, c));
                     // Only the first term may carry the number of a surrounding list item.
                     c.numbered = false;
                     for (const auto& def : item.definitions) {
                       auto body = blocks(def.blocks, inside(ctx.quote));
                       std::move(body.begin(), body.end(), std::back_inserter(out));
                     }
                   }
                 },
                 [&](const doc::block::Table& t) { out.push_back(table(t)); },
                 [&](const doc::block::Rule&) { out.push_back(style::rule()); },
                 [&](const doc::block::Html&) {},
                 [&](const doc::block::Footnote&) {},
                 [&](const doc::block::Group& g) { out = blocks(g.blocks, ctx); },
                 [&](const doc::block::Tabs& t) {
                   // Paper has no tabs to switch, so they are written one after another, each
                   // under its label in bold.
                   for (const auto& tab : t.tabs) {
                     out.push_back(bold_title(tab.label, ctx));
                     auto body = blocks(tab.blocks, ctx);
                     std::move(body.begin(), body.end(), std::back_inserter(out));
                   }
                 },
                 [&](const doc::block::Container& c) {
                   if (c.layout == doc::Layout::Plain) {
                     out = blocks(c.blocks, ctx);
                     return;
                   }
                   bool first = true;
                   for (const auto& item : doc::grid_items(c.layout, c.blocks)) {
                     // Grid items lose their side by side layout, so a break is put between two of
                     // them, with none before the first.
                     if (!first) out.push_back(style::rule());
                     first = false;
                     auto body = blocks(item, ctx);
                     std::move(body.begin(), body.end(), std::back_inserter(out));
                   }
                 },
                 [&](const doc::block::Annotated& a) {
                   // The block comes first, then its notes as an ordered list counting from 1, to
                   // be read against the superscript numbers that inline_into writes for
                   // annotations.
                   const doc::Block shown = a.notes.shown();
                   out = block(shown, ctx);
                   doc::block::List notes;
                   notes.items = a.notes.items;
                   notes.ordered = true;
                   notes.start = 1;
                   auto written = list(notes, ctx);
                   std::move(written.begin(), written.end(), std::back_inserter(out));
                 },
             },
             b.kind);
  return out;
}

// Writes the title, if there is one, and then either the drawn diagram or the source. A diagram
// without a usable picture falls back to a small grey label above its source.
std::vector<wml::Block> Writer::code(const doc::block::Code& c, const BlockContext& ctx) {
  std::vector<wml::Block> out;
  const unsigned small = look_.body_size >= 2 ? look_.body_size - 2 : 0;
  if (c.title) {
    wml::Paragraph p = paragraph(ctx);
    wml::Run r = run(*c.title, RunStyle{});
    r.props.bold = true;
    r.props.fonts = style::fonts("Consolas");
    r.props.size = small;
    r.props.color = std::string(style::kGrey);
    p.children.push_back(std::move(r));
    out.push_back(std::move(p));
  }
  if (c.diagram) {
    const auto drawn = diagrams_.find(html::diagram_key(c.diagram->source));
    if (drawn != diagrams_.end() && drawn->second.png) {
      if (const auto stored =
              store("diagram:" + drawn->first, [&] { return image::to_png(*drawn->second.png); })) {
        std::uint64_t cx = emu_of(drawn->second.width);
        std::uint64_t cy = emu_of(drawn->second.height);
        // A missing or unusable size, which emu_of turns into 0, is replaced by the picture's own
        // pixel size.
        if (cx == 0 || cy == 0) {
          cx = stored->width * kEmuPerPixel;
          cy = stored->height * kEmuPerPixel;
        }
        if (cx > widest_) {
          cy = cy * widest_ / cx;
          cx = widest_;
        }
        wml::Paragraph p = paragraph(ctx);
        p.props.justify = wml::Justify::Center;
        p.children.push_back(wml::Run{{}, {picture(*stored, cx, cy, c.diagram->label)}});
        out.push_back(std::move(p));
        // The picture stands in for the source, so the code paragraph below is skipped.
        return out;
      }
    }
    wml::Paragraph p = paragraph(ctx);
    wml::Run r =
        run(c.diagram->chart ? "Vega-Lite chart (source)" : "Mermaid diagram (source)", RunStyle{});
    r.props.size = 16;
    r.props.color = std::string(style::kGrey);
    p.children.push_back(std::move(r));
    out.push_back(std::move(p));
  }
  wml::Paragraph p;
  p.props.style = "Code";
  // The Code style takes the place of Quote and no number is set; only the indent of the context
  // is kept.
  if (ctx.indent > 0) p.props.indent_left = ctx.indent;
  // A view into the block's own text. Line feeds at the end are cut off so that no blank shaded
  // lines follow the code.
  std::string_view text = c.code;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::size_t at = 0;
  // Writes one run per line, with a break at the start of each but the first, so the whole code
  // stays in one paragraph. "a", a blank line and "b" give three runs and two breaks. The exit
  // test is at the end, so empty code still yields one run.
  for (bool first = true;; first = false) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    wml::Run r;
    r.props.shading = std::string(kCodeShade);
    if (!first) r.items.push_back(wml::Break{});
    r.items.push_back(wml::Text{without_line_feeds(text.substr(at, end - at))});
    p.children.push_back(std::move(r));
    if (end >= text.size()) break;
    at = end + 1;
  }
  out.push_back(std::move(p));
  return out;
}

// Writes a list as numbered paragraphs, since Word has no list element. The level stops at 8, the
// last one defined, while the depth goes on counting.
std::vector<wml::Block> Writer::list(const doc::block::List& l, const BlockContext& ctx) {
  std::vector<wml::Block> out;
  const unsigned level = std::min(ctx.depth, 8u);
  unsigned id = 1;
  if (l.ordered) {
    // A new id for each ordered list makes it count on its own. The list is recorded before its
    // items are written, so it precedes the lists nested in it.
    id = next_numbering_++;
    ordered_.push_back({id, l.start});
  }
  // The indent is for the item's later blocks and equals the left edge of the numbering level:
  // level 2 gives 1440. Each item starts from this same context, because blocks() clears the
  // number only in its copy.
  BlockContext item_ctx{
      true, id, level, ctx.depth + 1, static_cast<std::int32_t>(level * 360 + 720), ctx.quote};
  for (const auto& item : l.items) {
    auto written = blocks(item.blocks, item_ctx);
    // The check box is text at the start of the item's first paragraph. An item that is empty or
    // begins with a table gets none.
    if (item.task != doc::Task::None && !written.empty())
      if (auto* first = std::get_if<wml::Paragraph>(&written.front())) {
        wml::Run box = run(item.task == doc::Task::Done ? "\u2611 " : "\u2610 ", RunStyle{});
        first->children.insert(first->children.begin(), std::move(box));
      }
    std::move(written.begin(), written.end(), std::back_inserter(out));
  }
  return out;
}

// The number of alignments sets the column count, with at least one column. Shorter rows are
// filled with empty cells and cells beyond the count are dropped, so the table stays rectangular.
// The first row is the header and is written in bold.
wml::Table Writer::table(const doc::block::Table& t) {
  wml::Table out;
  out.columns = std::max<std::size_t>(t.alignments.size(), 1);
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    wml::Row row;
    row.header = r == 0;
    for (std::size_t c = 0; c < out.columns; ++c) {
      wml::Paragraph p;
      const doc::Align align = c < t.alignments.size() ? t.alignments[c] : doc::Align::None;
      // Left is set explicitly; otherwise cells would inherit the justified text that Normal has
      // in the Report theme.
      p.props.justify = align == doc::Align::Center  ? wml::Justify::Center
                        : align == doc::Align::Right ? wml::Justify::Right
                                                     : wml::Justify::Left;
      if (c < t.rows[r].cells.size()) {
        RunStyle s;
        s.bold = r == 0;
        inlines_into(p, t.rows[r].cells[c].inlines, s);
      }
      row.cells.push_back(wml::Cell{{std::move(p)}});
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace quarnel::exports::docx

/*
 * Prepares each paragraph among the realized pairs for layout and appends the result to one string
 * in the chosen format. The main loop tracks what came before a paragraph, since that changes its
 * preparation, and hands the prepared form to one of three writers. The text and JSON writers
 * share the config fields and the helpers for numbers and names, so both show the same values; the
 * third prints shaped runs alone. The first paragraph that fails ends the listing with its error,
 * and the text gathered so far is dropped.
 */
#include "shape_listing.hpp"

#include <hb.h>
#include <unicode/uscript.h>

#include <cmath>
#include <cstdio>

#include "morvane/layout/par.hpp"
#include "morvane/library/generated/introspection.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/introspection/tag.hpp"

namespace morvane::dev {

namespace {

namespace par = layout::par;
using par::shaping::ShapedGlyph;
using par::shaping::ShapedText;

// The paragraphs' width: an A4 page less its default margins.
constexpr double kWidthPt = 595.2756 - 2 * 70.8661;
// The same margins off the page height leave 700.1576 pt, beside a width of 453.5434 pt.
constexpr double kHeightPt = 841.8898 - 2 * 70.8661;

// Prints at most four decimals without trailing zeros: 1.5 goes from "1.5000" to "1.5", and 100
// from "100.0000" over "100." to "100". The dot stops the stripping, so zeros of the whole part
// stay.
std::string num(double v) {
  char buf[48];
  // Infinities and NaN print as 0, which keeps the JSON numbers valid; negative zero loses its
  // sign here.
  if (v == 0 || !std::isfinite(v)) v = 0;
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A small negative value gets past the first test: -0.00001 is formatted as "-0.0000" and
  // stripped to "-0".
  if (s == "-0") s = "0";
  return s;
}
std::string pt(library::Abs a) { return num(a.to_pt()) + "pt"; }

std::string json_quoted(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

const char* align_name(par::FixedAlign a) {
  return a == par::FixedAlign::Left ? "left" : a == par::FixedAlign::Center ? "center" : "right";
}
const char* dir_name(library::Dir d) { return d.kind == library::Dir::Kind::Rtl ? "rtl" : "ltr"; }

const char* item_kind(const par::Item& item) {
  // Indexed by the variant's position, so the names must follow the order of its alternatives. A
  // reordered variant would still compile and print wrong names.
  static constexpr const char* kNames[] = {"text", "absolute", "fractional", "frame", "tag", "skip"};
  return kNames[item.v.index()];
}

// The byte holds an ICU script code, which ICU turns into a four-letter name such as "Latn".
std::string script_name(std::uint8_t s) {
  const char* n = uscript_getShortName(static_cast<UScriptCode>(s));
  return n ? n : "?";
}

// Names the family of the first kept glyph and adds a note as soon as another glyph uses a
// different font. A run with no kept glyphs gives an empty name.
std::string font_name(const ShapedText& t) {
  const auto gs = t.glyphs.kept();
  if (gs.empty()) return "";
  std::string name = gs.front().font.font().info().family;
  for (const ShapedGlyph& g : gs)
    if (!(g.font == gs.front().font)) return name + " (and fallback)";
  return name;
}

// The config's fields as name and value texts, in the record's order.
std::vector<std::pair<std::string, std::string>> config_fields(const par::InlineConfig& c) {
  std::vector<std::pair<std::string, std::string>> f;
  f.emplace_back("justify", c.justify ? "true" : "false");
  f.emplace_back("linebreaks",
                 c.linebreaks == library::Linebreaks::Optimized ? "optimized" : "simple");
  f.emplace_back("first-line-indent", pt(c.first_line_indent));
  f.emplace_back("hanging-indent", pt(c.hanging_indent));
  f.emplace_back("numbering-marker", c.numbering_marker ? "yes" : "none");
  f.emplace_back("align", align_name(c.align));
  f.emplace_back("font-size", pt(c.font_size));
  f.emplace_back("dir", dir_name(c.dir));
  // An unset optional means no single value for the paragraph and prints as "mixed"; that test has
  // to come before the dereference. The language below works the same way.
  f.emplace_back("hyphenate", !c.hyphenate ? "mixed" : *c.hyphenate ? "true" : "false");
  f.emplace_back("lang", c.lang ? std::string(c.lang->as_str()) : "mixed");
  f.emplace_back("fallback", c.fallback ? "true" : "false");
  f.emplace_back("cjk-latin-spacing", c.cjk_latin_spacing ? "true" : "false");
  return f;
}

// Writes a run as glyph=cluster@x,y+advance, with bars between glyphs. Clusters are byte offsets
// from the run's base and lengths are rounded font units: glyph 36 at byte 12 in a run based at
// 10, advancing 0.6 em in a font of 1000 units, gives 36=2+600.
std::string hb_run(const ShapedText& t) {
  std::string out = "[";
  bool first = true;
  for (const ShapedGlyph& g : t.glyphs.kept()) {
    // Read for each glyph, because a fallback font in the same run may have another scale.
    const double upem = g.font.metrics().units_per_em;
    const auto units = [&](library::Em e) {
      return std::to_string(static_cast<long long>(std::llround(e.get() * upem)));
    };
    if (!first) out += '|';
    first = false;
    out += std::to_string(g.glyph_id) + "=" + std::to_string(g.start - t.base);
    if (!g.x_offset.is_zero() || !g.y_offset.is_zero()) {
      const std::string x = units(g.x_offset), y = units(g.y_offset);
      // Tested again after rounding: 0.0004 em at 1000 units per em is 0 units, and an offset of
      // 0,0 is left out.
      if (x != "0" || y != "0") out += "@" + x + "," + y;
    }
    out += "+" + units(g.x_advance);
  }
  return out + "]";
}

void text_paragraph(std::string& out, const par::PreparedPar& p, std::size_t n,
                    const std::string& at) {
  out += "paragraph " + std::to_string(n) + (at.empty() ? "" : " @ " + at) + "\n  config:";
  for (const auto& [k, v] : config_fields(p.config)) out += " " + k + " " + v + ",";
  // Each field ends in a comma, so the last comma is overwritten with the line break.
  out.back() = '\n';
  out += "  text: ";
  // The text is cut at the item borders, each part quoted by itself, so the bars show where one
  // item ends and the next begins.
  for (std::size_t i = 0; i < p.prep.items.size(); ++i) {
    const auto& e = p.prep.items[i];
    if (i > 0) out += "|";
    out += json_quoted(p.prep.text.substr(e.start, e.end - e.start)).substr(0);
  }
  out += "\n";
  if (p.prep.bidi) {
    out += "  levels:";
    for (std::size_t b = 0; b < p.prep.text.size(); ++b) {
      const auto c = static_cast<unsigned char>(p.prep.text[b]);
      // Levels are stored per byte. Continuation bytes have the form 10xxxxxx and are skipped, so
      // a two-byte character prints one level here but two in the JSON form.
      if ((c & 0xC0) == 0x80) continue;  // one level a character
      out += " " + std::to_string(p.prep.bidi->levels[b]);
    }
    out += "\n";
  }
  for (const auto& e : p.prep.items) {
    out += "  " + std::string(item_kind(e.item)) + " " + std::to_string(e.start) + ".." +
           std::to_string(e.end);
    if (const auto* a = std::get_if<par::Absolute>(&e.item.v)) {
      out += " " + pt(a->amount) + (a->weak ? " weak" : "") + "\n";
      continue;
    }
    if (const auto* f = std::get_if<par::Fractional>(&e.item.v)) {
      out += " " + num(f->fraction.v) + "fr" + (f->box ? " box" : "") + "\n";
      continue;
    }
    if (const auto* fr = std::get_if<library::Frame>(&e.item.v)) {
      out += " " + pt(fr->width()) + " x " + pt(fr->height());
      if (fr->baseline()) out += " baseline " + pt(*fr->baseline());
      out += "\n";
      continue;
    }
    const auto* t = std::get_if<ShapedText>(&e.item.v);
    // Tags and skips have nothing beyond their kind and byte range.
    if (t == nullptr) {
      out += "\n";
      continue;
    }
    const auto gs = t->glyphs.kept();
    // The script comes from the first kept glyph alone; a run without one shows "-".
    out += " " + json_quoted(t->text) + " script " +
           (gs.empty() ? std::string("-") : script_name(gs.front().script)) + " dir " +
           dir_name(t->dir) + " font " + json_quoted(font_name(*t)) + "\n";
    for (const ShapedGlyph& g : gs) {
      const auto& a = g.adjustability;
      out += "    glyph " + std::to_string(g.glyph_id) + " " + std::to_string(g.start) + ".." +
             std::to_string(g.end) + " advance " + num(g.x_advance.get()) + " offset " +
             num(g.x_offset.get()) + "," + num(g.y_offset.get()) + " size " + pt(g.size);
      // Flags and adjustments appear only when set or not zero, to keep glyph lines short; the
      // JSON form writes them each time.
      if (g.safe_to_break) out += " safe";
      if (g.is_justifiable) out += " justifiable";
      if (!a.stretch_left.is_zero() || !a.stretch_right.is_zero())
        out += " stretch " + num(a.stretch_left.get()) + "," + num(a.stretch_right.get());
      if (!a.shrink_left.is_zero() || !a.shrink_right.is_zero())
        out += " shrink " + num(a.shrink_left.get()) + "," + num(a.shrink_right.get());
      out += "\n";
    }
  }
}

void json_paragraph(std::string& out, const par::PreparedPar& p, const std::string& at) {
  out += "{\"at\": " + json_quoted(at) + ", \"config\": {";
  bool first = true;
  for (const auto& [k, v] : config_fields(p.config)) {
    // Config values are all strings in the JSON, even booleans and lengths, because they come from
    // the shared name and text pairs.
    out += (first ? "" : ", ") + json_quoted(k) + ": " + json_quoted(v);
    first = false;
  }
  out += "}, \"text\": " + json_quoted(p.prep.text);
  out += ", \"bidi\": ";
  // Null means the paragraph has no bidi data, which is different from a list of zero levels.
  if (p.prep.bidi) {
    out += "[";
    for (std::size_t b = 0; b < p.prep.bidi->levels.size(); ++b)
      out += (b ? "," : "") + std::to_string(p.prep.bidi->levels[b]);
    out += "]";
  } else {
    out += "null";
  }
  out += ", \"indices\": " + std::to_string(p.prep.indices.size());
  out += ", \"spans\": [";
  for (std::size_t i = 0; i < p.prep.spans.size(); ++i)
    out += (i ? "," : "") + std::to_string(p.prep.spans[i].len);
  out += "], \"items\": [";
  for (std::size_t i = 0; i < p.prep.items.size(); ++i) {
    const auto& e = p.prep.items[i];
    out += std::string(i ? ",\n  " : "\n  ") + "{\"kind\": \"" + item_kind(e.item) +
           "\", \"start\": " + std::to_string(e.start) + ", \"end\": " + std::to_string(e.end);
    // The item holds one alternative at a time, so at most one of these four tests adds fields to
    // the object.
    if (const auto* a = std::get_if<par::Absolute>(&e.item.v))
      out += ", \"amount\": " + num(a->amount.to_pt()) + ", \"weak\": " + (a->weak ? "true" : "false");
    if (const auto* f = std::get_if<par::Fractional>(&e.item.v))
      out += ", \"fr\": " + num(f->fraction.v) + ", \"box\": " + (f->box ? "true" : "false");
    if (const auto* fr = std::get_if<library::Frame>(&e.item.v)) {
      out += ", \"width\": " + num(fr->width().to_pt()) + ", \"height\": " + num(fr->height().to_pt());
      out += ", \"baseline\": " + (fr->baseline() ? num(fr->baseline()->to_pt()) : "null");
      out += ", \"items\": " + std::to_string(fr->item_count()) + ", \"contents\": [";
      // Also indexed by variant position; the order must match the alternatives of a frame item.
      static constexpr const char* kKinds[] = {"group", "text", "shape", "image", "link", "tag"};
      bool c1 = true;
      for (const auto& [pos, item] : fr->items()) {
        out += std::string(c1 ? "" : ", ") + "{\"kind\": \"" + kKinds[item.v.index()] +
               "\", \"x\": " + num(pos.x.to_pt()) + ", \"y\": " + num(pos.y.to_pt());
        if (const auto* g = std::get_if<library::FrameGroup>(&item.v))
          out += std::string(", \"clip\": ") + (g->clip ? "true" : "false") +
                 ", \"label\": " + (g->label ? "true" : "false");
        out += "}";
        c1 = false;
      }
      out += "]";
    }
    if (const auto* t = std::get_if<ShapedText>(&e.item.v)) {
      out += ", \"text\": " + json_quoted(t->text) + ", \"dir\": \"" + dir_name(t->dir) +
             "\", \"font\": " + json_quoted(font_name(*t)) + ", \"glyphs\": [";
      bool g1 = true;
      for (const ShapedGlyph& g : t->glyphs.kept()) {
        const auto& a = g.adjustability;
        // The character is written as its code point number. Each glyph names its own font, so
        // fallback glyphs can be told apart, which the run's font name only hints at.
        out += std::string(g1 ? "" : ", ") + "{\"id\": " + std::to_string(g.glyph_id) +
               ", \"start\": " + std::to_string(g.start) + ", \"end\": " + std::to_string(g.end) +
               ", \"c\": " + std::to_string(static_cast<std::uint32_t>(g.c)) +
               ", \"script\": \"" + script_name(g.script) + "\", \"font\": " +
               json_quoted(g.font.font().info().family) + ", \"advance\": " + num(g.x_advance.get()) +
               ", \"x_offset\": " + num(g.x_offset.get()) + ", \"y_offset\": " +
               num(g.y_offset.get()) + ", \"size\": " + num(g.size.to_pt()) +
               ", \"safe\": " + (g.safe_to_break ? "true" : "false") +
               ", \"justifiable\": " + (g.is_justifiable ? "true" : "false") + ", \"stretch\": [" +
               num(a.stretch_left.get()) + ", " + num(a.stretch_right.get()) + "], \"shrink\": [" +
               num(a.shrink_left.get()) + ", " + num(a.shrink_right.get()) + "]}";
        g1 = false;
      }
      out += "]";
    }
    out += "}";
  }
  out += "]}";
}

}  // namespace

library::SourceResult<std::string> shape_listing(
    library::Engine& engine, const std::vector<library::RealizedPair>& pairs, ShapeFormat format,
    const std::function<std::string(library::Span)>& locate) {
  std::string out;
  if (format == ShapeFormat::Json) out += "{\"paragraphs\": [";
  // Shared by all paragraphs and asked in document order, so it has to outlive the loop.
  library::SplitLocator locator;
  const library::Size region{library::Abs::pt(kWidthPt), library::Abs::pt(kHeightPt)};
  std::size_t n = 0;
  // What stands before a paragraph decides its indents: nothing, a paragraph, or else.
  std::optional<par::ParSituation> next = par::ParSituation::First;
  for (const auto& pair : pairs) {
    const library::Content& c = *pair.content;
    // Tags and vertical space leave the situation alone: a paragraph, a space and a paragraph
    // still make the second one consecutive. Any other element resets it to Other.
    if (c.is<library::TagElem>() || c.is<library::VElem>()) continue;
    if (!c.is<library::ParElem>()) {
      next = par::ParSituation::Other;
      continue;
    }
    // Taken before the update, since the new value is meant for the paragraph after this one.
    const auto situation = next;
    next = par::ParSituation::Consecutive;
    auto prepared =
        par::prepare_par(engine, c, locator.next(c.span()), pair.styles, region, situation);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const par::PreparedPar& p = **prepared;
    ++n;
    const std::string at = locate(c.span());
    switch (format) {
      case ShapeFormat::Text:
        text_paragraph(out, p, n, at);
        break;
      case ShapeFormat::Json:
        // The count has already gone up, so the first paragraph sees 1 and gets no comma.
        out += n > 1 ? ",\n" : "\n";
        json_paragraph(out, p, at);
        break;
      // One run a line, without paragraph number or place; items that are not text and runs
      // without glyphs are passed over.
      case ShapeFormat::Hb:
        for (const auto& e : p.prep.items)
          if (const auto* t = std::get_if<ShapedText>(&e.item.v); t && !t->glyphs.empty())
            out += hb_run(*t) + "\n";
        break;
    }
  }
  // Plans are process-wide: the counts tell how many distinct ones this file needed.
  if (format == ShapeFormat::Json)
    out += "\n], \"plans_built\": " + std::to_string(par::shaping::plans_built()) +
           ", \"plan_requests\": " + std::to_string(par::shaping::plan_requests()) + "}\n";
  return out;
}

}  // namespace morvane::dev

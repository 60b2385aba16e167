/*
 * Converts a text element into chunks of styled spans, with each span's bytes assigned to font
 * faces. `TextBuilder::walk` descends through the element's children, keeping the converter's
 * `chain` in step so that property lookups see the right ancestors, and opens a chunk where a new
 * position starts. Character data goes through `add_text`, which collapses white space, takes a
 * snapshot of the style, attaches the position lists and picks faces. The white space state runs
 * on from one span to the next, so children must be visited in document order. `Converter::text`
 * starts the walk, trims the end and drops empty chunks.
 */
#include <algorithm>
#include <cmath>

#include "convert.hpp"

namespace morvane::svg::detail {

namespace {

// Splits on commas and strips one pair of matching quotes, so `'Noto Sans', serif` yields Noto
// Sans and serif. Empty entries vanish.
std::vector<std::string> families_of(std::string_view s) {
  std::vector<std::string> out;
  while (!s.empty()) {
    const auto comma = s.find(',');
    std::string_view f = trim(s.substr(0, comma));
    s.remove_prefix(comma == std::string_view::npos ? s.size() : comma + 1);
    if (f.size() >= 2 && (f.front() == '"' || f.front() == '\'') && f.back() == f.front())
      f = f.substr(1, f.size() - 2);
    if (!f.empty()) out.emplace_back(f);
  }
  return out;
}

// Unknown keywords, and "normal" itself, end up as Normal.
FontStretch stretch_of(std::string_view s) {
  static constexpr std::pair<std::string_view, FontStretch> names[] = {
      {"ultra-condensed", FontStretch::UltraCondensed},
      {"extra-condensed", FontStretch::ExtraCondensed},
      {"condensed", FontStretch::Condensed},
      {"semi-condensed", FontStretch::SemiCondensed},
      {"semi-expanded", FontStretch::SemiExpanded},
      {"expanded", FontStretch::Expanded},
      {"extra-expanded", FontStretch::ExtraExpanded},
      {"ultra-expanded", FontStretch::UltraExpanded}};
  for (const auto& [n, v] : names)
    if (s == n) return v;
  return FontStretch::Normal;
}

// Decodes one code point (the document is valid UTF-8).
char32_t next_char(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
  ++i;
  for (; n > 0 && i < s.size(); --n, ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

// The order of the requested families outranks the order of the faces: a second family is looked
// at only when no face carries the first name. Only ASCII letters are folded for the comparison.
std::optional<FaceId> default_select(const FontRequest& r, const FontDatabase& db) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (const auto& fam : r.families) {
    for (FaceId id = 0; id < db.size(); ++id)
      for (const auto& [name, lang] : db.face(id)->families)
        if (lower(name) == lower(fam)) return id;
  }
  return std::nullopt;
}

// A face that is unknown, or has no coverage function, covers nothing, so the face search moves
// on.
bool covers(const FontDatabase& db, FaceId id, char32_t c) {
  const Face* f = db.face(id);
  return f != nullptr && f->covers && f->covers(c);
}

// State of one text element's conversion. It holds references to the converter and to the text
// being filled, so both must outlive it.
struct TextBuilder {
  Converter& c;
  Text& text;
  bool preserve_space = false;
  bool last_space = true;  // leading blanks of the text go
  std::size_t chars = 0;   // of the current chunk

  // `walk` opens a chunk for the top element before any characters arrive; creating one here
  // covers a call made without it.
  TextChunk& chunk() {
    if (text.chunks.empty()) text.chunks.emplace_back();
    return text.chunks.back();
  }

  // Resolves the style from the converter's chain as it is now, so it must run while the element
  // that owns the characters is still the last entry.
  TextSpan span_here() {
    TextSpan s;
    if (const auto* f = c.prop("font-family", true))
      s.families = families_of(*f);
    else
      s.families = {c.options.font_family};
    s.font_size = c.font_size();
    if (const auto* st = c.prop("font-style", true)) {
      const auto t = trim(*st);
      s.style = t == "italic"    ? FontStyle::Italic
                : t == "oblique" ? FontStyle::Oblique
                                 : FontStyle::Normal;
    }
    if (const auto* w = c.prop("font-weight", true)) {
      const auto t = trim(*w);
      // Relative weights are mapped to fixed values and not computed from the parent's weight. A
      // bare number is clamped to 1..1000 before the narrowing cast.
      if (t == "bold" || t == "bolder")
        s.weight = 700;
      else if (t == "lighter")
        s.weight = 300;
      else if (auto n = parse_length(t); n && n->unit == LengthUnit::None)
        s.weight = static_cast<std::uint16_t>(std::clamp(n->number, 1.0, 1000.0));
    }
    if (const auto* st = c.prop("font-stretch", true)) s.stretch = stretch_of(trim(*st));
    s.fill = c.fill();
    s.stroke = c.stroke();
    s.letter_spacing = c.number_prop("letter-spacing", true, 0);
    s.word_spacing = c.number_prop("word-spacing", true, 0);
    // Looked up without inheritance, and after the font size is set because the shift scales with
    // it: at size 30, "super" gives 10 and "sub" gives -6.
    if (const auto* b = c.prop("baseline-shift", false)) {
      const auto t = trim(*b);
      if (t == "super")
        s.baseline_shift = s.font_size / 3;
      else if (t == "sub")
        s.baseline_shift = -s.font_size / 5;
      else if (auto l = parse_length(t))
        s.baseline_shift =
            l->unit == LengthUnit::Percent ? l->number * s.font_size / 100 : c.to_user(*l, Axis::Y);
    }
    // Decorations add up instead of overriding one another: an underlined text holding a
    // line-through tspan gives that tspan both. The search includes the text element and stops
    // there, so groups around it contribute nothing.
    for (std::size_t i = c.chain.size(); i-- > 0;) {
      const auto* d = c.doc.at(c.chain[i]).attr("text-decoration");
      if (d != nullptr) {
        s.underline |= d->find("underline") != std::string::npos;
        s.overline |= d->find("overline") != std::string::npos;
        s.line_through |= d->find("line-through") != std::string::npos;
      }
      if (c.doc.at(c.chain[i]).tag == "text") break;
    }
    if (const auto* v = c.prop("visibility", true))
      s.visible = trim(*v) != "hidden" && trim(*v) != "collapse";
    if (const auto* l = c.prop("xml:lang", true))
      s.lang = *l;
    else if (const auto* l2 = c.prop("lang", true))
      s.lang = *l2;
    return s;
  }

  // List entries are stored at character indices counted from the start of the chunk. With `first`
  // at 3, dx="1 2" fills slots 3 and 4 and leaves 0 to 2 empty. Only the current element's own
  // lists are read.
  void position_lists(TextSpan& s, std::size_t first) {
    auto fill_list = [&](std::string_view name, Axis axis,
                         std::vector<std::optional<double>>& out) {
      const auto* v = c.own(name);
      if (v == nullptr) return;
      const auto list = parse_length_list(*v);
      // The cap bounds the memory that a huge attribute could claim.
      for (std::size_t k = 0; k < list.size() && k < 100'000; ++k) {
        if (out.size() <= first + k) out.resize(first + k + 1);
        // Rotation is an angle, so its number is taken as it stands and not scaled as a length.
        out[first + k] = name == "rotate" ? list[k].number : c.to_user(list[k], axis);
      }
    };
    fill_list("x", Axis::X, s.x);
    fill_list("y", Axis::Y, s.y);
    fill_list("dx", Axis::X, s.dx);
    fill_list("dy", Axis::Y, s.dy);
    fill_list("rotate", Axis::X, s.rotate);
  }

  // Only the first entry of x and y places the chunk. A coordinate that is absent or empty leaves
  // the value the chunk already has.
  void anchor_chunk(TextChunk& ch) {
    const auto xs = c.own("x") ? parse_length_list(*c.own("x")) : std::vector<Length>{};
    const auto ys = c.own("y") ? parse_length_list(*c.own("y")) : std::vector<Length>{};
    if (!xs.empty()) ch.x = c.to_user(xs.front(), Axis::X);
    if (!ys.empty()) ch.y = c.to_user(ys.front(), Axis::Y);
    if (const auto* a = c.prop("text-anchor", true)) {
      const auto t = trim(*a);
      ch.anchor = t == "middle" ? TextAnchor::Middle
                  : t == "end"  ? TextAnchor::End
                                : TextAnchor::Start;
    }
  }

  // With collapsing on, line breaks are removed, tabs become spaces and runs of spaces shrink to
  // one: " a \n b" at the start gives "a b". `last_space` survives the call, so "a " followed by a
  // tspan " b" also keeps a single space. With xml:space="preserve", breaks and tabs turn into
  // spaces and all of them stay.
  void add_text(std::string_view raw) {
    std::string out;
    for (char ch : raw) {
      if (ch == '\n' || ch == '\r') {
        if (preserve_space)
          ch = ' ';
        else
          continue;
      }
      if (ch == '\t') ch = ' ';
      if (!preserve_space && ch == ' ') {
        if (last_space) continue;
        last_space = true;
      } else {
        last_space = false;
      }
      out.push_back(ch);
    }
    // Blanks that collapsed away entirely create no span.
    if (out.empty()) return;
    TextSpan s = span_here();
    std::size_t n = 0;
    // Counts code points, not bytes, since the position lists are indexed by character. It has to
    // run before the text is moved into the span.
    for (std::size_t i = 0; i < out.size();) {
      next_char(out, i);
      ++n;
    }
    s.text = std::move(out);
    // The index of this span's first character is taken before the count moves on.
    const std::size_t first = chars;
    chars += n;
    position_lists(s, first);
    resolve_faces(s);
    chunk().spans.push_back(std::move(s));
  }

  // Divides the span's text into runs of one face, as half-open byte ranges. Each character tries
  // the face of the one before it, then the requested face, then the fallbacks. If face A lacks é
  // and face B has it, "aéb" gives A for 0..1 and B from 1; the b stays with B if B covers it, and
  // otherwise starts a run of A at 3. Needs the text and the font fields to be set already.
  void resolve_faces(TextSpan& s) {
    FontRequest req;
    req.families = s.families;
    req.style = s.style;
    req.stretch = s.stretch;
    req.weight = s.weight;
    std::optional<FaceId> primary;
    if (c.options.select_font)
      primary = c.options.select_font(req, c.fontdb);
    else
      primary = default_select(req, *c.fontdb);
    std::vector<FaceId> tried;
    std::optional<FaceId> current;
    for (std::size_t i = 0; i < s.text.size();) {
      const std::size_t start = i;
      const char32_t ch = next_char(s.text, i);
      std::optional<FaceId> face;
      if (current && covers(*c.fontdb, *current, ch))
        face = current;
      else if (primary && covers(*c.fontdb, *primary, ch))
        face = primary;
      else {
        tried.clear();
        if (primary) tried.push_back(*primary);
        // Each answer is a face not yet tried, so the database bounds the loop.
        for (std::size_t attempt = 0; attempt <= c.fontdb->size() + 1; ++attempt) {
          std::optional<FaceId> f;
          if (c.options.select_fallback) {
            f = c.options.select_fallback(ch, tried, c.fontdb);
          } else {
            for (FaceId id = 0; id < c.fontdb->size() && !f; ++id)
              if (std::find(tried.begin(), tried.end(), id) == tried.end() &&
                  covers(*c.fontdb, id, ch))
                f = id;
          }
          // A selector that repeats a face has nothing new to offer, so the search ends there.
          if (!f || std::find(tried.begin(), tried.end(), *f) != tried.end()) break;
          if (covers(*c.fontdb, *f, ch)) {
            face = f;
            break;
          }
          tried.push_back(*f);
        }
      }
      current = face;
      // A character no face covers gets no run. It leaves a gap in the byte ranges, and the next
      // covered character starts a new run because the ends no longer meet.
      if (!face) continue;
      if (!s.runs.empty() && s.runs.back().face == *face && s.runs.back().end == start) {
        s.runs.back().end = static_cast<std::uint32_t>(i);
      } else {
        s.runs.push_back({*face, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i)});
      }
    }
  }

  void walk(std::uint32_t id, bool top) {
    // Bounds the recursion depth, and stops the walk once the element budget has run out.
    if (c.too_large || c.chain.size() > 256) return;
    // Pushed before any lookup, because `own` and `prop` read from the end of the chain. Each exit
    // after this point must pop it again.
    c.chain.push_back(id);
    const Element& e = c.doc.at(id);
    if (!top && !c.spend(1)) {
      c.chain.pop_back();
      return;
    }
    // Saved so that xml:space reaches the descendants but not the following siblings.
    const bool saved_preserve = preserve_space;
    if (const auto* sp = c.own("xml:space")) preserve_space = trim(*sp) == "preserve";
    const bool hidden = c.own("display") != nullptr && trim(*c.own("display")) == "none";
    if (!hidden) {
      if (top || c.own("x") != nullptr || c.own("y") != nullptr || e.tag == "textPath") {
        TextChunk ch;
        // The new chunk starts from the previous one's position, so a tspan with only y keeps the
        // earlier x.
        if (!text.chunks.empty()) {
          ch.x = text.chunks.back().x;
          ch.y = text.chunks.back().y;
        }
        text.chunks.push_back(std::move(ch));
        anchor_chunk(text.chunks.back());
        // Position lists count characters per chunk, so the count restarts with each one.
        chars = 0;
        if (e.tag == "textPath") {
          const auto* href = c.own("href");
          const std::uint32_t pid = href == nullptr ? kNone : c.doc.by_ref(*href);
          if (pid != kNone && c.doc.at(pid).tag == "path") {
            // `shape` converts the last element of the chain, so the referenced path is put there
            // for just this call.
            c.chain.push_back(pid);
            text.chunks.back().text_path = c.shape();
            c.chain.pop_back();
          }
          // A percentage is of the path's own length, known only once it is drawn.
          const auto* so = c.own("startOffset");
          const auto pct = so ? parse_length(*so) : std::nullopt;
          if (pct && pct->unit == LengthUnit::Percent && std::isfinite(pct->number)) {
            // "25%" is stored as 0.25 with the flag set; other values are stored in user units.
            text.chunks.back().start_offset = pct->number / 100;
            text.chunks.back().start_offset_fraction = true;
          } else {
            text.chunks.back().start_offset = c.length_attr("startOffset", Axis::Diagonal, 0);
          }
        }
      }
      // Elements other than those named here are skipped together with their contents.
      for (std::uint32_t ch : e.children) {
        const Element& k = c.doc.at(ch);
        if (k.is_text()) {
          add_text(k.text);
        } else if (k.tag == "tspan" || k.tag == "textPath" || k.tag == "a") {
          walk(ch, false);
        } else if (k.tag == "tref") {
          // tref is not drawn, as in browsers.
        }
      }
    }
    preserve_space = saved_preserve;
    c.chain.pop_back();
  }
};

}  // namespace

// Appends one text node to `out`, or nothing if no characters are left.
void Converter::text(Group& out) {
  Text t;
  if (const auto* v = own("id")) t.id = *v;
  TextBuilder b{*this, t};
  const std::uint32_t self = chain.back();
  // `walk` pushes the element itself. Left on the chain it would appear twice, and a font size of
  // "2em" would be applied twice.
  chain.pop_back();
  b.walk(self, true);
  chain.push_back(self);
  // A trailing blank of the whole text goes, as the leading one did.
  if (!b.preserve_space) {
    // Chunks without spans are passed over, so the blank is looked for in the last chunk that has
    // characters.
    for (auto it = t.chunks.rbegin(); it != t.chunks.rend(); ++it) {
      if (it->spans.empty()) continue;
      auto& s = it->spans.back();
      if (!s.text.empty() && s.text.back() == ' ') {
        s.text.pop_back();
        // Runs must not reach past the shortened text. One that held only the blank, such as 5..6,
        // shrinks to 5..5 and is erased.
        for (auto& r : s.runs)
          r.end = std::min<std::uint32_t>(r.end, static_cast<std::uint32_t>(s.text.size()));
        std::erase_if(s.runs, [](const FaceRun& r) { return r.start >= r.end; });
      }
      break;
    }
  }
  // Empty chunks can go only now: during the walk they still pass their position on to the next
  // chunk.
  std::erase_if(t.chunks, [](const TextChunk& c) { return c.spans.empty(); });
  if (!t.chunks.empty()) out.children.push_back(Node{std::move(t)});
}

}  // namespace morvane::svg::detail

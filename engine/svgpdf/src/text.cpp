// Text as text: each face run shaped by HarfBuzz over the face's own bytes and drawn
// through the writer's fonts, so that it stays selectable and searchable.

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <map>
#include <mutex>
#include <utility>

#include "context.hpp"

namespace morvane::svgpdf {

namespace {

// A face ready for shaping and embedding. Kept for the process, so that drawings of one
// face share one embedded font in a document and are not parsed again.
struct LoadedFace {
  LoadedFace() = default;
  LoadedFace(LoadedFace&& o) noexcept
      : owner(std::move(o.owner)),
        hb(std::exchange(o.hb, nullptr)),
        upem(o.upem),
        font(std::move(o.font)) {}
  LoadedFace& operator=(LoadedFace&&) = delete;
  // The cache lives as long as the process; its HarfBuzz fonts go with it.
  ~LoadedFace() {
    if (hb) hb_font_destroy(hb);
  }

  std::shared_ptr<const void> owner;  // keeps the bytes HarfBuzz reads alive
  hb_font_t* hb = nullptr;
  unsigned upem = 1000;
  std::optional<pdfw::Font> font;
};

const LoadedFace* load(const svg::Face& face) {
  static std::mutex lock;
  static std::map<std::tuple<const char*, std::size_t, std::uint32_t>, LoadedFace> faces;
  constexpr std::size_t kMaxFaces = 256;
  const std::string_view bytes = face.source.bytes;
  // The cache knows faces by their bytes' address, which only an owner keeps from being
  // reused.
  if (!face.source.owner || bytes.empty() || bytes.size() > 0x7fffffff) return nullptr;
  const std::lock_guard guard(lock);
  const auto key = std::tuple{bytes.data(), bytes.size(), face.index};
  if (auto it = faces.find(key); it != faces.end()) return it->second.font ? &it->second : nullptr;
  if (faces.size() >= kMaxFaces) return nullptr;
  LoadedFace loaded;
  loaded.owner = face.source.owner;
  loaded.font = pdfw::Font::from_data(
      std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), face.index);
  if (loaded.font) {
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hf = hb_face_create(blob, face.index);
    hb_blob_destroy(blob);
    loaded.upem = std::max(1u, hb_face_get_upem(hf));
    loaded.hb = hb_font_create(hf);
    hb_face_destroy(hf);
    hb_font_set_scale(loaded.hb, static_cast<int>(loaded.upem), static_cast<int>(loaded.upem));
    hb_font_make_immutable(loaded.hb);
  }
  auto& slot = faces.emplace(key, std::move(loaded)).first->second;
  return slot.font ? &slot : nullptr;
}

// One shaped segment of a span: at most 32 KiB of text, so that its byte ranges fit the
// writer's glyphs.
struct Segment {
  const svg::TextSpan* span = nullptr;
  const LoadedFace* face = nullptr;
  std::string_view text;
  std::vector<pdfw::Glyph> glyphs;
  double advance = 0;
  std::uint8_t level = 0;  // bidi embedding level: odd is right to left
};

constexpr std::size_t kMaxSegment = 32 * 1024;
constexpr std::size_t kMaxChunkText = std::size_t{1} << 20;

std::size_t cut_at(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s.size();
  std::size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at == 0 ? limit : at;
}

Segment shape(const svg::TextSpan& span, const LoadedFace& face, std::string_view text,
              hb_buffer_t* buf, std::uint8_t level) {
  Segment p{&span, &face, text, {}, 0, level};
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buf, level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buf);
  if (!span.lang.empty())
    hb_buffer_set_language(buf, hb_language_from_string(span.lang.c_str(), -1));
  hb_shape(face.hb, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  const double scale = span.font_size / face.upem;
  const bool rtl = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buf));
  p.glyphs.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    // The cluster's bytes run to the next cluster in logical order.
    std::uint32_t end = static_cast<std::uint32_t>(text.size());
    for (unsigned j = i + 1; j < n; ++j) {
      if (info[j].cluster != info[i].cluster) {
        if (!rtl) end = info[j].cluster;
        break;
      }
    }
    if (rtl) {
      end = static_cast<std::uint32_t>(text.size());
      for (unsigned j = i; j-- > 0;)
        if (info[j].cluster != info[i].cluster) {
          end = info[j].cluster;
          break;
        }
    }
    double advance = pos[i].x_advance * scale;
    const bool cluster_start = i == 0 || info[i - 1].cluster != info[i].cluster;
    if (cluster_start) {
      advance += span.letter_spacing;
      if (info[i].cluster < text.size() && text[info[i].cluster] == ' ')
        advance += span.word_spacing;
    }
    pdfw::Glyph g;
    g.id = static_cast<std::uint16_t>(std::min<hb_codepoint_t>(info[i].codepoint, 0xffff));
    g.text_start = static_cast<std::uint16_t>(info[i].cluster);
    g.text_end = static_cast<std::uint16_t>(std::max(end, info[i].cluster));
    g.x_advance = static_cast<float>(advance);
    g.x_offset = static_cast<float>(pos[i].x_offset * scale);
    g.y_offset = static_cast<float>(pos[i].y_offset * scale);
    p.advance += advance;
    p.glyphs.push_back(g);
  }
  return p;
}

// The bidi embedding level of each byte of the chunk's text (its spans one after the
// other), resolved by ICU over the chunk as one paragraph running left to right; empty
// when nothing in it runs right to left. `span_base` gets where each span starts.
std::vector<std::uint8_t> bidi_levels(const svg::TextChunk& chunk,
                                      std::vector<std::size_t>& span_base) {
  std::string all;
  span_base.clear();
  for (const auto& sp : chunk.spans) {
    span_base.push_back(all.size());
    if (all.size() < kMaxChunkText) all.append(sp.text, 0, kMaxChunkText - all.size());
  }
  // Right-to-left scripts start at U+0590, whose UTF-8 lead byte is 0xD6.
  if (std::ranges::none_of(all, [](char c) { return static_cast<unsigned char>(c) >= 0xD6; }))
    return {};
  std::vector<UChar> units;
  std::vector<std::uint32_t> unit_byte;  // where each UTF-16 unit's character starts
  units.reserve(all.size());
  unit_byte.reserve(all.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(all.data());
  const auto length = static_cast<std::int32_t>(all.size());
  for (std::int32_t i = 0; i < length;) {
    const auto start = static_cast<std::uint32_t>(i);
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;
    UChar pair[2];
    std::int32_t n = 0;
    U16_APPEND_UNSAFE(pair, n, c);
    for (std::int32_t k = 0; k < n; ++k) {
      units.push_back(pair[k]);
      unit_byte.push_back(start);
    }
  }
  std::vector<std::uint8_t> levels(all.size(), 0);
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<std::int32_t>(units.size()), 0, &err);
  if (U_SUCCESS(err))
    ubidi_setPara(bidi, units.data(), static_cast<std::int32_t>(units.size()), UBIDI_LTR, nullptr,
                  &err);
  if (U_SUCCESS(err)) {
    for (std::size_t u = 0; u < units.size(); ++u) {
      const auto level = ubidi_getLevelAt(bidi, static_cast<std::int32_t>(u));
      const std::size_t end = u + 1 < units.size() ? unit_byte[u + 1] : all.size();
      for (std::size_t b = unit_byte[u]; b < end; ++b) levels[b] = level;
    }
  }
  if (bidi) ubidi_close(bidi);
  return levels;
}

// The segments of a chunk, logical order, put into the order they are seen in.
void reorder(std::vector<Segment>& segments) {
  if (std::ranges::none_of(segments, [](const Segment& s) { return s.level % 2 == 1; })) return;
  std::vector<UBiDiLevel> levels;
  levels.reserve(segments.size());
  for (const auto& s : segments) levels.push_back(s.level);
  std::vector<std::int32_t> visual(segments.size());
  ubidi_reorderVisual(levels.data(), static_cast<std::int32_t>(levels.size()), visual.data());
  std::vector<Segment> out;
  out.reserve(segments.size());
  for (const auto logical : visual) out.push_back(std::move(segments[logical]));
  segments = std::move(out);
}

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Moves the glyphs by the chunk's per-character positions: a dx or dy shifts the
// character and all after it, an x or y puts it there (relative to the chunk's start).
// Answers each segment's origin from the chunk's start, and the chunk's advance.
double place(const svg::TextChunk& chunk, std::vector<Segment>& segments,
             std::vector<svg::Point>& origins, bool& rotated) {
  std::map<const svg::TextSpan*, std::size_t> base;  // code points before each span
  std::size_t before = 0;
  for (const auto& span : chunk.spans) {
    base[&span] = before;
    before += code_points(span.text);
  }
  double pen_x = 0, pen_y = 0;
  std::vector<std::uint32_t> cps;
  for (auto& p : segments) {
    const auto& sp = *p.span;
    rotated = rotated || !sp.rotate.empty();
    origins.push_back({pen_x, pen_y});
    if (sp.x.empty() && sp.y.empty() && sp.dx.empty() && sp.dy.empty()) {
      pen_x += p.advance;
      continue;
    }
    const std::size_t offset = static_cast<std::size_t>(p.text.data() - sp.text.data());
    const std::size_t first = base[&sp] + code_points(std::string_view(sp.text).substr(0, offset));
    cps.assign(p.text.size() + 1, 0);
    for (std::size_t b = 0; b < p.text.size(); ++b)
      cps[b + 1] = cps[b] + ((static_cast<unsigned char>(p.text[b]) & 0xC0) != 0x80);
    for (std::size_t i = 0; i < p.glyphs.size(); ++i) {
      auto& g = p.glyphs[i];
      if (i == 0 || g.text_start != p.glyphs[i - 1].text_start) {
        const std::size_t k = first + cps[std::min<std::size_t>(g.text_start, p.text.size())];
        auto at = [k](const std::vector<std::optional<double>>& v) {
          return k < v.size() && v[k] && std::isfinite(*v[k]) ? v[k] : std::nullopt;
        };
        double nx = pen_x, ny = pen_y;
        if (const auto v = at(sp.x); v && k > 0) nx = *v - chunk.x;
        if (const auto v = at(sp.y); v && k > 0) ny = *v - chunk.y;
        if (const auto v = at(sp.dx)) nx += *v;
        if (const auto v = at(sp.dy)) ny += *v;
        if (i == 0) {
          origins.back() = {nx, ny};
        } else {
          p.glyphs[i - 1].x_advance += static_cast<float>(nx - pen_x);
          p.glyphs[i - 1].y_advance -= static_cast<float>(ny - pen_y);
        }
        pen_x = nx;
        pen_y = ny;
      }
      pen_x += g.x_advance;
    }
  }
  return pen_x;
}

// A position the face gives in font units, in user units at `size`.
double metric(const LoadedFace& face, hb_ot_metrics_tag_t tag, double size, double fallback) {
  hb_position_t v = 0;
  if (!hb_ot_metrics_get_position(face.hb, tag, &v)) return fallback * size;
  return v * size / face.upem;
}

// Underline, overline and line-through as filled bands under the text's own paint.
void decorate(pdfw::Surface& s, const Segment& seg, pdfw::Point origin) {
  const auto& sp = *seg.span;
  if (!sp.underline && !sp.overline && !sp.line_through) return;
  double advance = 0;
  for (const auto& g : seg.glyphs) advance += g.x_advance;
  const double size = sp.font_size;
  auto band = [&](double up, double thickness) {
    pdfw::Path path;
    const double y = origin.y - up, t = std::max(thickness, size * 0.02);
    if (path.rect({origin.x, static_cast<float>(y - t / 2), static_cast<float>(origin.x + advance),
                   static_cast<float>(y + t / 2)}))
      s.draw_path(path);
  };
  const double under = metric(*seg.face, HB_OT_METRICS_TAG_UNDERLINE_SIZE, size, 0.05);
  if (sp.underline) band(metric(*seg.face, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, size, -0.1), under);
  if (sp.overline) band(metric(*seg.face, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, size, 0.8), under);
  if (sp.line_through)
    band(metric(*seg.face, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, size, 0.3),
         metric(*seg.face, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, size, 0.05));
}

// A path flattened into lines with the arc length where each starts; moves add no
// length, as text along a path jumps the gap.
struct ArcPath {
  struct Piece {
    svg::Point from, to;
    double start = 0, length = 0;
  };
  std::vector<Piece> pieces;
  double length = 0;

  explicit ArcPath(const svg::PathData& d) {
    constexpr int kSteps = 16;
    constexpr std::size_t kMaxPieces = std::size_t{1} << 20;
    svg::Point at{}, start{};
    std::size_t k = 0;
    auto line = [&](svg::Point to) {
      const double l = std::hypot(to.x - at.x, to.y - at.y);
      if (std::isfinite(l) && l > 0 && pieces.size() < kMaxPieces) {
        pieces.push_back({at, to, length, l});
        length += l;
      }
      at = to;
    };
    for (const auto verb : d.verbs) {
      if (k >= d.points.size() && verb != svg::Verb::Close) break;
      switch (verb) {
        case svg::Verb::Move:
          at = start = d.points[k++];
          break;
        case svg::Verb::Line:
          line(d.points[k++]);
          break;
        case svg::Verb::Cubic: {
          if (k + 2 >= d.points.size()) return;
          const svg::Point p0 = at, p1 = d.points[k], p2 = d.points[k + 1], p3 = d.points[k + 2];
          k += 3;
          for (int i = 1; i <= kSteps; ++i) {
            const double t = static_cast<double>(i) / kSteps, u = 1 - t;
            line({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                  u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y +
                      t * t * t * p3.y});
          }
          break;
        }
        case svg::Verb::Close:
          line(start);
          break;
      }
    }
  }

  // The point at arc length `s` and the direction there, in degrees.
  std::pair<svg::Point, double> at(double s) const {
    auto it = std::upper_bound(pieces.begin(), pieces.end(), s,
                               [](double v, const Piece& p) { return v < p.start; });
    const Piece& p = it == pieces.begin() ? pieces.front() : *std::prev(it);
    const double t = std::clamp((s - p.start) / p.length, 0.0, 1.0);
    return {{p.from.x + (p.to.x - p.from.x) * t, p.from.y + (p.to.y - p.from.y) * t},
            std::atan2(p.to.y - p.from.y, p.to.x - p.from.x) * 180 / std::numbers::pi};
  }
};

// The rotation of character `k`: its own entry, or the last one given before it.
std::optional<double> rotation_of(const svg::TextSpan& span, std::size_t k) {
  if (span.rotate.empty()) return std::nullopt;
  for (std::size_t j = std::min(k, span.rotate.size() - 1) + 1; j-- > 0;)
    if (span.rotate[j] && std::isfinite(*span.rotate[j])) return *span.rotate[j];
  return std::nullopt;
}

// Clusters drawn one by one (rotated, or along a path) per chunk: past this, the rest
// is left out.
constexpr std::size_t kMaxPlacedClusters = std::size_t{1} << 16;

// Draws the segment cluster by cluster, each turned by its rotation and, along a path,
// placed at the arc length its middle reaches; clusters off the path are dropped.
void draw_placed(Context& cx, const svg::TextChunk& chunk, const Segment& seg, svg::Point origin,
                 double start_along, const ArcPath* path, std::size_t first_cp, std::size_t& placed,
                 const svg::Rect& box) {
  auto& s = *cx.surface;
  std::vector<std::size_t> cps(seg.text.size() + 1, 0);
  for (std::size_t b = 0; b < seg.text.size(); ++b)
    cps[b + 1] = cps[b] + ((static_cast<unsigned char>(seg.text[b]) & 0xC0) != 0x80);
  double pen_x = 0, pen_y = 0;
  std::vector<pdfw::Glyph> cluster;
  for (std::size_t i = 0; i < seg.glyphs.size();) {
    std::size_t j = i + 1;
    while (j < seg.glyphs.size() && seg.glyphs[j].text_start == seg.glyphs[i].text_start) ++j;
    const auto& head = seg.glyphs[i];
    const std::size_t from = std::min<std::size_t>(head.text_start, seg.text.size());
    const std::size_t to = std::clamp<std::size_t>(head.text_end, from, seg.text.size());
    double advance = 0, rise = 0;
    cluster.clear();
    for (std::size_t g = i; g < j; ++g) {
      pdfw::Glyph copy = seg.glyphs[g];
      copy.text_start = 0;
      copy.text_end = static_cast<std::uint16_t>(to - from);
      advance += copy.x_advance;
      rise += copy.y_advance;
      copy.y_advance = 0;
      cluster.push_back(copy);
    }
    const double turn = rotation_of(*seg.span, first_cp + cps[from]).value_or(0);
    svg::Transform place;
    bool shown = true;
    if (path) {
      const double mid = start_along + pen_x + advance / 2;
      shown = mid >= 0 && mid <= path->length;
      if (shown) {
        const auto [p, angle] = path->at(mid);
        const double rad = angle * std::numbers::pi / 180;
        const double c = std::cos(rad), n = std::sin(rad);
        // Back half the advance along the tangent; a vertical shift runs along the normal.
        const double oy = origin.y - chunk.y + pen_y;
        place = svg::Transform::translate(p.x - c * advance / 2 - n * oy,
                                          p.y - n * advance / 2 + c * oy)
                    .then_after(svg::Transform::rotate(angle + turn));
      }
    } else {
      place = svg::Transform::translate(origin.x + pen_x, origin.y + pen_y)
                  .then_after(svg::Transform::rotate(turn));
    }
    if (shown) {
      if (placed++ >= kMaxPlacedClusters) {
        ++cx.report.skipped;
        return;
      }
      if (cx.text_sink != nullptr) {
        cx.text_sink->glyphs(*seg.span, box, place, {0, 0}, cluster, seg.face->hb, seg.face->upem);
      } else {
        s.push_transform(to_writer(place));
        s.draw_glyphs({0, 0}, cluster, *seg.face->font, seg.text.substr(from, to - from),
                      static_cast<float>(seg.span->font_size));
        s.pop_transform();
      }
    }
    pen_x += advance;
    pen_y -= rise;
    i = j;
  }
}

}  // namespace

void draw_text(Context& cx, const svg::Text& text, const svg::SharedFontDatabase& fonts,
               double opacity) {
  if (!fonts) return;
  hb_buffer_t* buf = hb_buffer_create();
  std::vector<Segment> segments;
  std::vector<svg::Point> origins;
  for (const auto& chunk : text.chunks) {
    segments.clear();
    std::vector<std::size_t> span_base;
    const auto levels = bidi_levels(chunk, span_base);
    double total = 0;
    std::size_t shaped = 0;
    for (const auto& span : chunk.spans) {
      if (!span.visible || !(span.font_size > 0) || !std::isfinite(span.font_size)) continue;
      for (const auto& run : span.runs) {
        const svg::Face* face = fonts->face(run.face);
        const LoadedFace* loaded = face ? load(*face) : nullptr;
        if (loaded == nullptr || run.start >= run.end || run.end > span.text.size()) {
          ++cx.report.skipped;
          continue;
        }
        std::string_view rest = std::string_view(span.text).substr(run.start, run.end - run.start);
        const std::size_t span_start =
            span_base[static_cast<std::size_t>(&span - chunk.spans.data())];
        while (!rest.empty()) {
          // A chunk keeps all its glyphs until it is anchored: past the bound, the rest
          // of a huge chunk is left out rather than held.
          if (shaped >= kMaxChunkText) {
            ++cx.report.skipped;
            break;
          }
          std::size_t n = cut_at(rest, kMaxSegment);
          // A segment runs in one direction: it ends where the level changes.
          const std::size_t at =
              span_start + static_cast<std::size_t>(rest.data() - span.text.data());
          std::uint8_t level = 0;
          if (at < levels.size()) {
            level = levels[at];
            for (std::size_t b = 1; b < n; ++b)
              if (at + b >= levels.size() || levels[at + b] != level) {
                n = b;
                break;
              }
          }
          shaped += n;
          segments.push_back(shape(span, *loaded, rest.substr(0, n), buf, level));
          total += segments.back().advance;
          rest.remove_prefix(n);
        }
      }
    }
    reorder(segments);
    origins.clear();
    bool rotated = false;
    total = place(chunk, segments, origins, rotated);
    std::optional<ArcPath> along;
    if (chunk.text_path) along.emplace(*chunk.text_path);
    if (along && along->pieces.empty()) continue;  // a path of no length shows no text
    std::size_t placed = 0;
    const double start = chunk.start_offset_fraction && along ? chunk.start_offset * along->length
                                                              : chunk.start_offset;
    if (segments.empty() || !std::isfinite(total)) continue;
    double x = chunk.x;
    if (chunk.anchor == svg::TextAnchor::Middle) x -= total / 2;
    if (chunk.anchor == svg::TextAnchor::End) x -= total;
    double max_size = 0;
    for (const auto& p : segments) max_size = std::max(max_size, p.span->font_size);
    const svg::Rect box{x, chunk.y - max_size, x + total, chunk.y + max_size * 0.3, true};
    auto& s = *cx.surface;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const auto& p = segments[i];
      if (cx.text_sink != nullptr && !rotated && !along) {
        const pdfw::Point origin{
            static_cast<float>(x + origins[i].x),
            static_cast<float>(chunk.y + origins[i].y - p.span->baseline_shift)};
        cx.text_sink->glyphs(*p.span, box, {}, origin, p.glyphs, p.face->hb, p.face->upem);
        if (p.span->underline || p.span->overline || p.span->line_through) ++cx.report.approximated;
        continue;
      }
      std::optional<pdfw::Fill> fill;
      std::optional<pdfw::Stroke> stroke;
      const bool sunk = cx.text_sink != nullptr;  // the sink paints the glyphs itself
      if (!sunk && (p.span->fill || cx.clip_mode))
        fill = fill_of(cx, p.span->fill ? *p.span->fill : svg::Fill{}, box, opacity);
      if (!sunk && p.span->stroke) stroke = stroke_of(cx, *p.span->stroke, box, opacity);
      if (fill || stroke || (sunk && (p.span->fill || p.span->stroke))) {
        s.set_fill(std::move(fill));
        s.set_stroke(std::move(stroke));
        const pdfw::Point origin{
            static_cast<float>(x + origins[i].x),
            static_cast<float>(chunk.y + origins[i].y - p.span->baseline_shift)};
        if (rotated || along) {
          const std::size_t offset = static_cast<std::size_t>(p.text.data() - p.span->text.data());
          std::size_t first = code_points(std::string_view(p.span->text).substr(0, offset));
          for (const auto& sp : chunk.spans) {
            if (&sp == p.span) break;
            first += code_points(sp.text);
          }
          draw_placed(cx, chunk, p, {origin.x, origin.y}, start + (origin.x - chunk.x),
                      along ? &*along : nullptr, first, placed, box);
          if (p.span->underline || p.span->overline || p.span->line_through)
            ++cx.report.approximated;
        } else {
          s.draw_glyphs(origin, p.glyphs, *p.face->font, p.text,
                        static_cast<float>(p.span->font_size));
          decorate(s, p, origin);
        }
        if (!sunk) ++cx.report.texts;
      }
    }
    s.set_fill(std::nullopt);
    s.set_stroke(std::nullopt);
  }
  hb_buffer_destroy(buf);
}

}  // namespace morvane::svgpdf

// The content-stream builder behind a surface.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "state.hpp"

namespace morvane::pdfw {

using namespace std::literals;
using detail::append_name;
using detail::append_number;
using detail::Limits;

namespace {

// The longest number `append_number` writes: the digits of the largest float, or the
// leading zeros of the smallest, with a sign and a point.
constexpr std::size_t kNumberRoom = 64;

// Paths repeat their numbers (the corners and radii of every box of a diagram): the
// digits of recent fractional values are kept by their bits, per thread.
struct DigitCache {
  struct Entry {
    std::uint32_t bits;  // 0, the bits of +0, for an empty entry: zero is never kept
    std::uint8_t size;
    char digits[11];
  };
  static constexpr unsigned kBits = 10;
  Entry entries[1u << kBits];
};
thread_local DigitCache digit_cache;

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of `u`, from 100 to below 10^9.
char* put_long_digits(char* p, std::uint32_t u) {
  int n = 3;
  for (std::uint32_t t = u / 1000; t != 0; t /= 10) ++n;
  char* end = p + n;
  char* q = end;
  while (u >= 100) {
    const std::uint32_t r = u % 100;
    u /= 100;
    q -= 2;
    std::memcpy(q, kPairs + 2 * r, 2);
  }
  if (u >= 10) {
    std::memcpy(q - 2, kPairs + 2 * u, 2);
  } else {
    q[-1] = static_cast<char>('0' + u);
  }
  return end;
}

// The decimal digits of `u`, below 10^9: mostly one or two.
inline char* put_digits(char* p, std::uint32_t u) {
  if (u < 10) {
    *p = static_cast<char>('0' + u);
    return p + 1;
  }
  if (u < 100) {
    std::memcpy(p, kPairs + 2 * u, 2);
    return p + 2;
  }
  return put_long_digits(p, u);
}

// A fraction not kept yet: written by `append_number`, and kept when short enough.
[[gnu::noinline]] char* put_new_fraction(char* p, float v, DigitCache::Entry& e) {
  thread_local std::string digits;
  digits.clear();
  append_number(digits, v);
  const std::size_t n = std::min(digits.size(), kNumberRoom);
  std::memcpy(p, digits.data(), n);
  if (n <= sizeof e.digits && std::isfinite(v)) {
    e.bits = std::bit_cast<std::uint32_t>(v);
    e.size = static_cast<std::uint8_t>(n);
    std::memcpy(e.digits, digits.data(), n);
  }
  return p + n;
}

// Writes `v` as `append_number` does at `p`, which has kNumberRoom bytes; returns the end.
inline char* put_number(char* p, float v) {
  if (std::fabs(v) < 1e9f) {
    // Whole numbers, zero and −0 among them; not-finite values fail the first test.
    const auto i = static_cast<std::int32_t>(v);
    if (static_cast<float>(i) == v) {
      auto u = static_cast<std::uint32_t>(i);
      if (i < 0) {
        *p++ = '-';
        u = 0u - u;
      }
      return put_digits(p, u);
    }
  }
  const auto bits = std::bit_cast<std::uint32_t>(v);
  auto& e = digit_cache.entries[(bits * 2654435761u) >> (32 - DigitCache::kBits)];
  if (e.bits != bits) return put_new_fraction(p, v, e);
  std::memcpy(p, e.digits, sizeof e.digits);
  return p + e.size;
}

// The number and a space, checked against the reader limits when they are given
// (`checked`: the limits when they are checked, else null; held apart from the limits'
// flag, which every byte written would make the compiler read again).
char* put_operand(char* p, float v, Limits* checked) {
  if (checked != nullptr) checked->number(v);
  p = put_number(p, v);
  *p = ' ';
  return p + 1;
}

char* put_point(char* p, Point q, Limits* checked) {
  p = put_operand(p, q.x, checked);
  return put_operand(p, q.y, checked);
}

Limits* checked_limits(Limits& limits) { return limits.check ? &limits : nullptr; }

char* put_operator(char* p, std::string_view op) {
  std::memcpy(p, op.data(), op.size());
  return p + op.size();
}

// Segments are built on the stack and appended a few dozen at a time.
void write_path(std::string& out, const Path& path, Limits* limits) {
  const auto pts = path.points();
  std::size_t k = 0;
  constexpr std::size_t kSegment = 6 * (kNumberRoom + 1) + 4;
  char buf[16 * kSegment];
  char* p = buf;
  for (const auto verb : path.verbs()) {
    if (p > buf + sizeof buf - kSegment) {
      out.append(buf, static_cast<std::size_t>(p - buf));
      p = buf;
    }
    switch (verb) {
      case Path::Verb::Move:
        p = put_operator(put_point(p, pts[k++], limits), "m\n");
        break;
      case Path::Verb::Line:
        p = put_operator(put_point(p, pts[k++], limits), "l\n");
        break;
      case Path::Verb::Cubic:
        p = put_point(p, pts[k], limits);
        p = put_point(p, pts[k + 1], limits);
        p = put_point(p, pts[k + 2], limits);
        k += 3;
        p = put_operator(p, "c\n");
        break;
      case Path::Verb::Close:
        p = put_operator(p, "h\n");
        break;
    }
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
}

// Paths past this many verbs are written without being kept: they are seldom repeated,
// and their copies would cost more than they save.
constexpr std::size_t kMaxKeptVerbs = 64;

void append_path(Surface::Impl& s, const Path& path) {
  Limits& limits = s.doc->file.limits();
  const auto verbs = path.verbs();
  const auto pts = path.points();
  // Checked numbers are each looked at: such paths are written afresh.
  if (limits.check || verbs.empty() || verbs.size() > kMaxKeptVerbs) {
    write_path(s.content, path, checked_limits(limits));
    return;
  }
  auto& recent = s.path_ops;
  for (const auto& e : recent.entries) {
    // The operators follow from the points' bits alone.
    if (e.verbs.size() == verbs.size() && e.points.size() == pts.size() && !e.op.empty() &&
        (pts.empty() || std::memcmp(e.points.data(), pts.data(), pts.size_bytes()) == 0) &&
        std::memcmp(e.verbs.data(), verbs.data(), verbs.size_bytes()) == 0) {
      s.content += e.op;
      return;
    }
  }
  auto& e = recent.entries[recent.next];
  recent.next = (recent.next + 1) % std::size(recent.entries);
  const std::size_t start = s.content.size();
  write_path(s.content, path, nullptr);
  e.verbs.assign(verbs.begin(), verbs.end());
  e.points.assign(pts.begin(), pts.end());
  e.op.assign(s.content, start);
}

// The six operands of `cm`, as `append_matrix` writes them, between `before` and `after`.
void append_matrix_op(std::string& out, std::string_view before, const Transform& t,
                      std::string_view after, Limits& all_limits) {
  Limits* const limits = checked_limits(all_limits);
  char buf[6 * (kNumberRoom + 1) + 16];
  char* p = put_operator(buf, before);
  p = put_operand(p, t.sx, limits);
  p = put_operand(p, t.ky, limits);
  p = put_operand(p, t.kx, limits);
  p = put_operand(p, t.sy, limits);
  p = put_operand(p, t.tx, limits);
  p = put_operand(p, t.ty, limits);
  p = put_operator(p - 1, after);
  out.append(buf, static_cast<std::size_t>(p - buf));
}

float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

// Recent colours mostly differ in their components: those are compared first, as one
// word.
bool same_color(const Color& a, const Color& b) {
  static_assert(sizeof a.c == sizeof(std::uint32_t));
  std::uint32_t x, y;
  std::memcpy(&x, a.c.data(), sizeof x);
  std::memcpy(&y, b.c.data(), sizeof y);
  return x == y && a.space == b.space && ((!a.colorant && !b.colorant) || a == b);
}

bool masked(const Paint& p) {
  if (p.kind != Paint::Kind::Gradient || !p.gradient) return false;
  for (const auto& st : p.gradient->stops)
    if (st.opacity < 1.0f) return true;
  return false;
}

}  // namespace

namespace detail {

// Sets the colour or pattern of one side (fill or stroke) and returns false when the
// paint cannot be used here (a tiling of another document).
bool set_paint(Surface::Impl& s, const Paint& paint, bool stroke, Rect bounds,
               std::uint32_t& state) {
  std::string& op = s.scratch;
  op.clear();
  switch (paint.kind) {
    case Paint::Kind::Solid: {
      Color c = paint.color;
      // A separation without its colorant is no colour at all: drawn as black.
      if (c.space == Color::Space::Separation && !c.colorant) c = Color::gray(0);
      // Without a CMYK profile, CMYK is drawn as its sRGB equivalent.
      if (c.space == Color::Space::Cmyk && !s.doc->has_cmyk_profile()) {
        const auto rgb = s.doc->to_srgb(c);
        c = Color::rgb(rgb[0], rgb[1], rgb[2]);
      }
      // A separation's space is its colorant's own: a record cannot stand for it.
      if (c.space == Color::Space::Separation) s.doc->spoil_recording();
      if (s.doc->recording) s.doc->note_color_space(c.space);
      // Runs of text and shapes repeat a few colours: their operators and spaces are
      // found once per side, and not written again while in force.
      auto& recent = s.solid_ops[stroke ? 1 : 0];
      Surface::Impl::SolidOp* last = nullptr;
      for (auto& e : recent.entries)
        if (!e.op.empty() && same_color(e.color, c)) last = &e;
      if (last == nullptr) {
        last = &recent.entries[recent.next];
        recent.next = (recent.next + 1) % std::size(recent.entries);
        auto [cs_name, cs_ref] = s.doc->color_space_of(c);
        last->space = std::move(cs_name);
        last->space_ref = cs_ref;
        last->op.clear();
        append_name(last->op, last->space);
        last->op += stroke ? " CS "sv : " cs "sv;
        const int n = c.space == Color::Space::Rgb ? 3 : c.space == Color::Space::Cmyk ? 4 : 1;
        for (int i = 0; i < n; ++i) {
          append_number(last->op, static_cast<float>(c.c[i]) / 255.0f);
          last->op += ' ';
        }
        last->op += stroke ? "SC\n"sv : "sc\n"sv;
        last->id = s.op_id(last->op);
        last->color = c;
      }
      // Mostly one space is in use: found without a search.
      // One name per object: the same object is the same name.
      auto& spaces = s.resources.color_space;
      if (!spaces.empty() && spaces.begin()->second == last->space_ref) {
      } else if (!spaces.empty() && spaces.begin()->first == last->space) {
        spaces.begin()->second = last->space_ref;
      } else {
        spaces[last->space] = last->space_ref;
      }
      if (last->id == state) return true;
      s.content += last->op;
      save_states(s);
      state = last->id;
      return true;
    }
    case Paint::Kind::Gradient: {
      if (!paint.gradient || paint.gradient->stops.empty()) return false;
      s.doc->spoil_recording();
      auto written = detail::write_gradient(*s.doc, *paint.gradient, s.ctm, bounds);
      const auto pname = s.doc->resource_name('P');
      s.resources.pattern[pname] = written.pattern;
      if (paint.gradient->kind == Gradient::Kind::Sweep)
        s.doc->flag({.kind = ViolationKind::PostScript, .location = s.location});
      if (written.mask_state) {
        s.doc->flag({.kind = ViolationKind::Transparency, .location = s.location});
        const auto gname = s.doc->resource_name('G');
        s.resources.ext_gstate[gname] = *written.mask_state;
        append_name(op, gname);
        op += " gs\n"sv;
        // A mask stays in force until the enclosing Q; the caller draws inside q/Q.
      }
      op += stroke ? "/Pattern CS "sv : "/Pattern cs "sv;
      append_name(op, pname);
      op += stroke ? " SCN\n"sv : " scn\n"sv;
      break;
    }
    case Paint::Kind::Pattern: {
      const Tiling::Impl* cell = paint.pattern ? Access::tiling(paint.pattern->cell) : nullptr;
      if (!cell || cell->owner != s.doc) return false;
      s.doc->spoil_recording();
      const auto ref =
          detail::write_tiling_pattern(*s.doc, *cell, paint.pattern->transform.then(s.ctm));
      const auto pname = s.doc->resource_name('P');
      s.resources.pattern[pname] = ref;
      op += stroke ? "/Pattern CS "sv : "/Pattern cs "sv;
      append_name(op, pname);
      op += stroke ? " SCN\n"sv : " scn\n"sv;
      break;
    }
  }
  // Gradients and tilings are placed for this use: never skip them as repeats.
  s.content += op;
  save_states(s);
  state = 0;
  return true;
}

void set_opacity(Surface::Impl& s, float fill, float stroke) {
  fill = unit(fill);
  stroke = unit(stroke);
  // Opaque drawing before any state was set is the common case: no key to build.
  if (s.gs_state.empty() && fill == 1.0f && stroke == 1.0f) return;
  if (fill < 1.0f || stroke < 1.0f)
    s.doc->flag({.kind = ViolationKind::Transparency, .location = s.location});
  std::string key = std::to_string(fill) + ' ' + std::to_string(stroke);
  if (key == s.gs_state) return;
  if (s.doc->recording) s.doc->note_opacity(fill, stroke);
  auto [gname, ref] = s.doc->opacity_state(fill, stroke);
  s.resources.ext_gstate[gname] = ref;
  append_name(s.content, gname);
  s.content += " gs\n"sv;
  save_states(s);
  s.gs_state = key;
}

bool has_mask(const Surface::Impl& s) {
  return (s.fill && masked(s.fill->paint)) || (s.stroke && masked(s.stroke->paint));
}

void save_level(Surface::Impl& s) {
  auto& l = s.levels.push();
  l.ctm = s.ctm;
  l.saved = false;
}

void save_states(Surface::Impl& s) {
  if (s.levels.empty()) return;
  auto& l = s.levels.back();
  if (l.saved) return;
  l.fill_state = s.fill_state;
  l.stroke_state = s.stroke_state;
  l.gs_state.assign(s.gs_state);
  l.line_state = s.line_state;
  l.saved = true;
}

void open_level(Surface::Impl& s) {
  save_level(s);
  s.content += "q\n"sv;
}

static void build_line(std::string& op, const Stroke& st) {
  op.clear();
  char buf[4 * (kNumberRoom + 4)];
  char* p = put_operator(put_number(buf, st.width), " w ");
  p = std::to_chars(p, p + 12, static_cast<int>(st.cap)).ptr;
  p = put_operator(p, " J ");
  p = std::to_chars(p, p + 12, static_cast<int>(st.join)).ptr;
  p = put_operator(p, " j ");
  p = put_number(p, std::isfinite(st.miter_limit) ? std::max(1.0f, st.miter_limit) : 4.0f);
  op.append(buf, put_operator(p, " M [") - buf);
  if (st.dash) {
    bool any = false;
    for (float d : st.dash->array) {
      p = put_number(buf, std::isfinite(d) ? std::max(0.0f, d) : 0.0f);
      *p++ = ' ';
      op.append(buf, p - buf);
      any = any || d > 0;
    }
    // A dash of only zeros draws nothing in some readers and is an error in others.
    if (!any) op.resize(op.rfind('[') + 1);
  }
  p = put_operator(buf, "] ");
  p = put_number(p, st.dash ? st.dash->offset : 0.0f);
  op.append(buf, put_operator(p, " d\n") - buf);
}

void set_line(Surface::Impl& s, const Stroke& st) {
  // Strokes mostly repeat a few styles: their operators are built once.
  auto& recent = s.line_ops;
  Surface::Impl::LineOp* last = nullptr;
  for (auto& e : recent.entries) {
    if (!e.op.empty() && e.width == st.width && e.miter_limit == st.miter_limit &&
        e.cap == st.cap && e.join == st.join && e.dashed == st.dash.has_value() &&
        (!st.dash || (e.offset == st.dash->offset && e.dash == st.dash->array)))
      last = &e;
  }
  if (last == nullptr) {
    last = &recent.entries[recent.next];
    recent.next = (recent.next + 1) % std::size(recent.entries);
    build_line(last->op, st);
    last->id = s.op_id(last->op);
    last->width = st.width;
    last->miter_limit = st.miter_limit;
    last->cap = st.cap;
    last->join = st.join;
    last->dashed = st.dash.has_value();
    last->offset = st.dash ? st.dash->offset : 0.0f;
    if (st.dash)
      last->dash = st.dash->array;
    else
      last->dash.clear();
  }
  if (last->id == s.line_state) return;
  s.content += last->op;
  save_states(s);
  s.line_state = last->id;
}

void write_group_form(Document::Impl& doc, Ref form, const GroupSettings& g,
                      const Resources& resources, std::string_view content) {
  // The colour space is that of luminosity masks; plain groups blend in it too.
  Dict group{{"S", name("Transparency")}, {"CS", doc.color_space(Color::Space::Rgb)}};
  if (g.isolated) group.emplace_back("I", true);
  if (g.knockout) group.emplace_back("K", true);
  const auto& b = g.bbox;
  doc.file.write_stream(form,
                        Dict{{"Type", name("XObject")},
                             {"Subtype", name("Form")},
                             {"BBox", rect_array(std::min(b.x0, b.x1), std::min(b.y0, b.y1),
                                                 std::max(b.x0, b.x1), std::max(b.y0, b.y1))},
                             {"Group", std::move(group)},
                             {"Resources", resources.dict()}},
                        content, StreamData::Content);
}

}  // namespace detail

using namespace detail;

namespace {

std::string_view blend_name(BlendMode m) {
  static constexpr std::string_view names[] = {
      "Normal",     "Multiply",   "Screen",    "Overlay",   "Darken",     "Lighten",
      "ColorDodge", "ColorBurn",  "HardLight", "SoftLight", "Difference", "Exclusion",
      "Hue",        "Saturation", "Color",     "Luminosity"};
  const auto i = static_cast<std::size_t>(m);
  return i < std::size(names) ? names[i] : names[0];
}

// Paints `form` as one, under the graphics state named `state` when there is one.
void paint_form(Surface::Impl& s, const std::string& form_name, Ref form,
                const std::string* state_name, Ref state) {
  s.resources.xobject[form_name] = form;
  s.content += "q "sv;
  if (state_name) {
    s.resources.ext_gstate[*state_name] = state;
    append_name(s.content, *state_name);
    s.content += " gs "sv;
  }
  append_name(s.content, form_name);
  s.content += " Do Q\n"sv;
}

}  // namespace

void Surface::draw_group(const Group& group, float opacity, BlendMode blend) {
  auto& s = *impl_;
  s.doc->spoil_recording();
  if (!group.impl_ || group.impl_->owner != s.doc) return;
  auto& doc = *s.doc;
  opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  if (!(opacity > 0)) return;
  // A transparency group is transparency to the standards that forbid it, even opaque.
  doc.flag({.kind = ViolationKind::Transparency, .location = s.location});
  const std::string form_name = "X" + std::to_string(group.impl_->form.num);
  // A form takes the alpha in force where it is drawn: a state is needed unless nothing
  // has been set since the stream (or its level) began.
  if (opacity == 1.0f && blend == BlendMode::Normal && s.gs_state.empty()) {
    paint_form(s, form_name, group.impl_->form, nullptr, {});
    return;
  }
  auto it = doc.group_states.find({opacity, blend});
  if (it == doc.group_states.end()) {
    const auto ref = doc.file.alloc();
    doc.file.write(ref, Dict{{"Type", name("ExtGState")},
                             {"ca", opacity},
                             {"CA", opacity},
                             {"BM", name(blend_name(blend))},
                             {"SMask", name("None")}});
    it = doc.group_states.emplace(std::pair{opacity, blend}, std::pair{doc.resource_name('G'), ref})
             .first;
  }
  paint_form(s, form_name, group.impl_->form, &it->second.first, it->second.second);
}

void Surface::push_mask(const Group& mask, MaskKind kind) {
  auto& s = *impl_;
  s.doc->spoil_recording();
  Surface::Impl::Capture c{std::move(s.content),
                           std::move(s.resources),
                           s.ctm,
                           std::move(s.levels),
                           s.fill_state,
                           s.stroke_state,
                           s.line_state,
                           std::move(s.gs_state),
                           nullptr,
                           kind};
  if (mask.impl_ && mask.impl_->owner == s.doc) c.mask = mask.impl_;
  s.captures.push_back(std::move(c));
  // The captured content is a form drawn where the mask is pushed: its own space.
  s.content.clear();
  s.resources = {};
  s.listed_font = SIZE_MAX;
  s.ctm = {};
  s.levels.clear();
  s.fill_state = 0;
  s.stroke_state = 0;
  s.gs_state.clear();
  s.line_state = 0;
}

namespace {

void pop_capture(Surface::Impl& s) {
  if (s.captures.empty()) return;
  auto& doc = *s.doc;
  for (std::size_t i = 0; i < s.levels.size(); ++i) s.content += "Q\n"sv;
  auto c = std::move(s.captures.back());
  s.captures.pop_back();
  const Ref form = doc.file.alloc();
  // Nothing shows outside the mask, so its box bounds the content as well.
  GroupSettings g;
  if (c.mask)
    g.bbox = c.mask->bbox;
  else
    g.bbox = {-16384, -16384, 16384, 16384};
  write_group_form(doc, form, g, s.resources, s.content);
  s.content = std::move(c.content);
  s.resources = std::move(c.resources);
  s.listed_font = SIZE_MAX;
  s.ctm = c.ctm;
  s.levels = std::move(c.levels);
  s.fill_state = c.fill_state;
  s.stroke_state = c.stroke_state;
  s.gs_state = std::move(c.gs_state);
  s.line_state = c.line_state;
  doc.flag({.kind = ViolationKind::Transparency, .location = s.location});
  const std::string form_name = "X" + std::to_string(form.num);
  if (!c.mask) {
    // Unmasked, the content is still one group: drawn as the caller's opacity left it.
    paint_form(s, form_name, form, nullptr, {});
    return;
  }
  const auto key = std::pair{c.mask->form.num, c.kind};
  auto it = doc.mask_states.find(key);
  if (it == doc.mask_states.end()) {
    const auto ref = doc.file.alloc();
    doc.file.write(
        ref, Dict{{"Type", name("ExtGState")},
                  {"ca", 1.0f},
                  {"CA", 1.0f},
                  {"BM", name("Normal")},
                  {"SMask", Dict{{"Type", name("Mask")},
                                 {"S", name(c.kind == MaskKind::Alpha ? "Alpha" : "Luminosity")},
                                 {"G", c.mask->form}}}});
    it = doc.mask_states.emplace(key, std::pair{doc.resource_name('G'), ref}).first;
  }
  paint_form(s, form_name, form, &it->second.first, it->second.second);
}

}  // namespace

void Surface::pop_mask() { pop_capture(*impl_); }

namespace detail {

void close_stream(Surface::Impl& s) {
  // Masks left open are applied, innermost first, then the levels of the stream closed.
  while (!s.captures.empty()) pop_capture(s);
  for (std::size_t i = 0; i < s.levels.size(); ++i) s.content += "Q\n"sv;
  s.levels.clear();
}

}  // namespace detail

Surface::Surface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;
Surface::~Surface() = default;

void Surface::push_transform(const Transform& t) {
  auto& s = *impl_;
  save_level(s);
  append_matrix_op(s.content, "q ", t, " cm\n", s.doc->file.limits());
  s.ctm = t.then(s.ctm);
}

void Surface::push_transform(const Transform& t, std::string_view op) {
  auto& s = *impl_;
  if (s.doc->file.limits().check) {
    push_transform(t);
    return;
  }
  save_level(s);
  s.content += op;
  s.ctm = t.then(s.ctm);
}

void append_transform_operator(std::string& out, const Transform& t) {
  // Unchecked limits count nothing: the bytes alone.
  Limits unchecked;
  append_matrix_op(out, "q ", t, " cm\n", unchecked);
}

void Surface::pop_transform() {
  auto& s = *impl_;
  if (s.levels.empty()) return;
  s.content += "Q\n"sv;
  auto& l = s.levels.back();
  s.ctm = l.ctm;
  if (l.saved) {
    // Swapped, not moved: the entry keeps a string's room for the next push.
    s.fill_state = l.fill_state;
    s.stroke_state = l.stroke_state;
    s.gs_state.swap(l.gs_state);
    s.line_state = l.line_state;
  }
  s.levels.pop_back();
}

void Surface::push_clip(const Path& path, FillRule rule) {
  auto& s = *impl_;
  save_level(s);
  s.content += "q\n"sv;
  if (path.empty()) {
    // An empty clip shows nothing.
    s.content += "0 0 0 0 re W n\n"sv;
    return;
  }
  append_path(s, path);
  s.content += rule == FillRule::EvenOdd ? "W* n\n"sv : "W n\n"sv;
}

void Surface::pop_clip() { pop_transform(); }

namespace {
// A paint no longer in force keeps nothing alive.
void release(Paint& p) {
  p.gradient.reset();
  p.pattern.reset();
}

// Sets `kept` to `dash` (none when null), its array taking the room of the one it had or
// of `room`, which keeps the room while there is no dash.
void keep_dash(std::optional<Dash>& kept, const Dash* dash, std::vector<float>& room) {
  if (dash == nullptr) {
    if (kept) {
      room.swap(kept->array);
      kept.reset();
    }
    return;
  }
  if (!kept) {
    kept.emplace();
    kept->array.swap(room);
  }
  kept->array.assign(dash->array.begin(), dash->array.end());
  kept->offset = dash->offset;
}
}  // namespace

void Surface::set_fill(std::optional<Fill> fill) {
  if (fill) {
    set_fill(*fill);
  } else {
    impl_->fill = nullptr;
    release(impl_->fill_kept.paint);
  }
}
void Surface::set_stroke(std::optional<Stroke> stroke) {
  if (stroke) {
    set_stroke(*stroke);
  } else {
    impl_->stroke = nullptr;
    release(impl_->stroke_kept.paint);
  }
}
void Surface::set_fill(const Fill& fill) {
  impl_->fill_kept = fill;
  impl_->fill = &impl_->fill_kept;
}
void Surface::set_stroke(const Stroke& stroke) {
  // Copied field by field: a solid stroke between dashed ones keeps the dash's room.
  Stroke& k = impl_->stroke_kept;
  k.paint = stroke.paint;
  k.width = stroke.width;
  k.miter_limit = stroke.miter_limit;
  k.cap = stroke.cap;
  k.join = stroke.join;
  k.opacity = stroke.opacity;
  keep_dash(k.dash, stroke.dash ? &*stroke.dash : nullptr, impl_->dash_room);
  impl_->stroke = &k;
}
void Surface::reserve(std::size_t bytes) {
  // Far past any page a diagram makes, and no more than a guess should take.
  constexpr std::size_t kMaxRoom = std::size_t{64} << 20;
  auto& c = impl_->content;
  c.reserve(c.size() + std::min(bytes, kMaxRoom));
}

void Surface::set_location(std::optional<Location> location) { impl_->location = location; }

std::optional<std::size_t> Surface::start_tagged(std::optional<std::string_view> lang) {
  auto& s = *impl_;
  Document::Impl& d = *s.doc;
  d.spoil_recording();
  // Only a page's stream can be reached from the structure tree, not the forms of
  // masked content.
  if (!d.page || &detail::Access::surface(*d.page) != &s || !s.captures.empty()) {
    s.content += "/Span BMC\n"sv;
    return std::nullopt;
  }
  const std::int64_t mcid = d.page_mcids++;
  // Made whole and appended once: every run of a tagged page opens one.
  constexpr std::string_view kOpen = "/Span <</MCID ", kClose = ">> BDC\n";
  char op[64];
  std::memcpy(op, kOpen.data(), kOpen.size());
  char* end = std::to_chars(op + kOpen.size(), op + sizeof op, mcid).ptr;
  if (lang) {
    s.content.append(op, static_cast<std::size_t>(end - op));
    s.content += " /Lang "sv;
    detail::append_literal(s.content, *lang);
    s.content += kClose;
  } else {
    std::memcpy(end, kClose.data(), kClose.size());
    end += kClose.size();
    s.content.append(op, static_cast<std::size_t>(end - op));
  }
  d.marked.push_back({d.page_refs.size() - 1, mcid});
  return d.marked.size() - 1;
}

namespace {

// The entries that say an artifact's kind, after "<<".
std::string artifact_kind(Surface::ArtifactType type, bool pdf20) {
  using Type = Surface::ArtifactType;
  const auto pagination = [](const char* subtype) {
    std::string out = " /Type /Pagination";
    if (subtype != nullptr) {
      out += " /Subtype /";
      out += subtype;
    }
    return out;
  };
  switch (type) {
    case Type::Unspecified:
      return {};
    case Type::Background:
      return " /Type /Background";
    case Type::Header:
      return pagination("Header");
    case Type::Footer:
      return pagination("Footer");
    case Type::Watermark:
      return pagination("Watermark");
    case Type::PageNumber:
      return pagination(pdf20 ? "PageNum" : nullptr);
    case Type::LineNumber:
      return pagination(pdf20 ? "LineNum" : nullptr);
    case Type::Redaction:
      return pagination(pdf20 ? "Redaction" : nullptr);
    case Type::Bates:
      return pagination(pdf20 ? "Bates" : nullptr);
    case Type::Page:
      return " /Type /Page";
    case Type::Pagination:
      return pagination(nullptr);
    case Type::Layout:
      return " /Type /Layout";
  }
  return {};
}

constexpr std::size_t kArtifactTypes = static_cast<std::size_t>(Surface::ArtifactType::Layout) + 1;

// Artifacts without a box open with one of a few fixed operators (every rule and every
// leader dot of a tagged page is one): made once, per kind and for PDF 2.0 or not.
const std::string& artifact_operator(Surface::ArtifactType type, bool pdf20) {
  static const auto table = [] {
    std::array<std::string, 2 * kArtifactTypes> out;
    for (std::size_t i = 0; i < kArtifactTypes; ++i) {
      const auto kind = static_cast<Surface::ArtifactType>(i);
      for (const bool v20 : {false, true}) {
        out[2 * i + (v20 ? 1 : 0)] = kind == Surface::ArtifactType::Unspecified
                                         ? std::string("/Artifact BMC\n")
                                         : "/Artifact <<" + artifact_kind(kind, v20) + " >> BDC\n";
      }
    }
    return out;
  }();
  return table[2 * static_cast<std::size_t>(type) + (pdf20 ? 1 : 0)];
}

}  // namespace

void Surface::start_artifact(ArtifactType type, std::optional<Rect> bbox) {
  auto& out = impl_->content;
  const bool pdf20 = impl_->doc->settings.conformance.version() == PdfVersion::Pdf20;
  if (!bbox && static_cast<std::size_t>(type) < kArtifactTypes) {
    out += artifact_operator(type, pdf20);
    return;
  }
  out += "/Artifact <<"sv;
  out += artifact_kind(type, pdf20);
  if (bbox) {
    // The box is read in the stream's default space.
    const Transform& m = impl_->ctm;
    Rect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Point corner : {Point{bbox->x0, bbox->y0}, Point{bbox->x1, bbox->y0},
                               Point{bbox->x0, bbox->y1}, Point{bbox->x1, bbox->y1}}) {
      const Point p = m.apply(corner);
      r = Rect{std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y)};
    }
    out += " /BBox ["sv;
    for (const float v : {r.x0, r.y0, r.x1, r.y1}) {
      detail::append_number(out, v);
      out += ' ';
    }
    out.back() = ']';
  }
  out += " >> BDC\n"sv;
}

void Surface::end_marked() { impl_->content += "EMC\n"sv; }

std::size_t Surface::content_size() const { return impl_->content.size(); }

std::string_view Surface::content_since(std::size_t mark) const {
  const std::string& c = impl_->content;
  return std::string_view(c).substr(std::min(mark, c.size()));
}

void Surface::append_content(std::string_view bytes) { impl_->content += bytes; }
void Surface::append_own_content(std::size_t at, std::size_t size) {
  auto& c = impl_->content;
  if (at > c.size() || size > c.size() - at) return;
  // Appending a piece of itself: the string copies it before it lets its old room go.
  c.append(c, at, size);
}

void Surface::draw_path(const Path& path) {
  auto& s = *impl_;
  if (path.empty()) return;
  const bool fill = s.fill != nullptr;
  const bool stroke = s.stroke && s.stroke->width > 0 && std::isfinite(s.stroke->width);
  if (!fill && !stroke) return;
  // Only gradients place themselves by the drawn area; colours, the common case, do not.
  Rect bounds{};
  if ((fill && s.fill->paint.kind != Paint::Kind::Solid) ||
      (stroke && s.stroke->paint.kind != Paint::Kind::Solid)) {
    bounds = path.bounds();
    if (stroke) {
      const float w = s.stroke->width;
      bounds = {bounds.x0 - w, bounds.y0 - w, bounds.x1 + w, bounds.y1 + w};
    }
  }
  // Readers disagree on the space of a pattern used in a Type 3 glyph: there a gradient
  // fill is the shading itself, painted through the path as a clip.
  if (s.glyph && fill && !stroke && s.fill->paint.kind == Paint::Kind::Gradient &&
      s.fill->paint.gradient && !s.fill->paint.gradient->stops.empty() && !has_mask(s)) {
    const auto& g = *s.fill->paint.gradient;
    const auto sname = s.doc->resource_name('P');
    s.resources.shading[sname] = detail::write_plain_shading(*s.doc, g);
    if (g.kind == Gradient::Kind::Sweep)
      s.doc->flag({.kind = ViolationKind::PostScript, .location = s.location});
    set_opacity(s, s.fill->opacity, 1.0f);
    s.content += "q\n"sv;
    append_path(s, path);
    s.content += s.fill->rule == FillRule::EvenOdd ? "W* n\n"sv : "W n\n"sv;
    detail::append_matrix(s.content, g.transform, s.doc->file.limits());
    s.content += " cm "sv;
    append_name(s.content, sname);
    s.content += " sh\nQ\n"sv;
    return;
  }
  // Soft masks and patterns are scoped to this path.
  const bool scoped = has_mask(s);
  if (scoped) open_level(s);
  bool ok = true;
  if (fill) ok = set_paint(s, s.fill->paint, false, bounds, s.fill_state);
  if (ok && stroke) ok = set_paint(s, s.stroke->paint, true, bounds, s.stroke_state);
  if (ok) {
    set_opacity(s, fill ? s.fill->opacity : 1.0f, stroke ? s.stroke->opacity : 1.0f);
    if (stroke) set_line(s, *s.stroke);
    append_path(s, path);
    const bool even_odd = fill && s.fill->rule == FillRule::EvenOdd;
    if (fill && stroke) {
      s.content += even_odd ? "B*\n"sv : "B\n"sv;
    } else if (fill) {
      s.content += even_odd ? "f*\n"sv : "f\n"sv;
    } else {
      s.content += "S\n"sv;
    }
  }
  if (scoped) pop_transform();
}

void Surface::draw_image(const Image& image, Size size) {
  auto& s = *impl_;
  if (!image.impl_) return;
  if (!Size::make(size.width, size.height)) return;
  auto& doc = *s.doc;
  const std::size_t index = doc.use_image(image, s.location);
  if (doc.recording) doc.note_image(index, s.location);
  const auto& use = doc.images[index];
  s.resources.xobject[use.res_name] = use.ref;
  s.content += "q "sv;
  detail::append_matrix(s.content, {size.width, 0, 0, -size.height, 0, size.height},
                        doc.file.limits());
  s.content += " cm "sv;
  append_name(s.content, use.res_name);
  s.content += " Do Q\n"sv;
}

void Surface::draw_pdf_page(const EmbeddedPdf& pdf, std::size_t page, Size size) {
  auto& s = *impl_;
  s.doc->spoil_recording();
  if (!pdf.impl_ || !Size::make(size.width, size.height)) return;
  auto& doc = *s.doc;
  const auto key = std::pair<const EmbeddedPdf::Impl*, std::size_t>{pdf.impl_.get(), page};
  auto it = doc.forms.find(key);
  if (it == doc.forms.end()) {
    doc.flag({.kind = ViolationKind::EmbeddedPdf, .location = s.location});
    if (pdf.impl_->version > doc.settings.conformance.version()) {
      doc.fail({.kind = ErrorKind::EmbeddedPdfVersion,
                .message = "the version of the PDF is too high",
                .location = s.location,
                .version = pdf.impl_->version});
      return;
    }
    if (page >= pdf.impl_->pages) {
      doc.fail({.kind = ErrorKind::EmbeddedPdfInvalidPage,
                .message = "invalid page number for PDF file",
                .location = s.location});
      return;
    }
    Document::Impl::FormUse use;
    if (!detail::import_page(doc, *pdf.impl_, page, use)) {
      if (doc.error && !doc.error->location) doc.error->location = s.location;
      return;
    }
    it = doc.forms.emplace(key, std::move(use)).first;
  }
  const auto& use = it->second;
  const float bw = use.bbox.x1 - use.bbox.x0, bh = use.bbox.y1 - use.bbox.y0;
  if (!(bw > 0) || !(bh > 0)) return;
  s.resources.xobject[use.res_name] = use.ref;
  // The form's box onto (0, 0)-(width, height), turned upright in the y-down space.
  const float ax = size.width / bw, ay = size.height / bh;
  s.content += "q "sv;
  detail::append_matrix(s.content,
                        {ax, 0, 0, -ay, -use.bbox.x0 * ax, size.height + use.bbox.y0 * ay},
                        doc.file.limits());
  s.content += " cm "sv;
  append_name(s.content, use.res_name);
  s.content += " Do Q\n"sv;
}

}  // namespace morvane::pdfw

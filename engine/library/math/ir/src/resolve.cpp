#include "morvane/library/math/ir/resolve.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/parallel/stack.hpp"
#include "morvane/symbols/styling.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/timing/timing.hpp"
#include "morvane/utils/utf8.hpp"
#include "resolver.hpp"
#include "spacing.hpp"

namespace morvane::library::math::ir {

namespace {

bool is_integral(char32_t c) {
  return (c >= 0x222B && c <= 0x2233) || (c >= 0x2A0B && c <= 0x2A1C);
}

// Text runs are measured by their glyph bounds and do not hang into the margin.
const Styles& text_base_local_styles() {
  static const Styles styles(std::vector<Style>{
      Style(Property{TextElem::elem(), TextElem::k_top_edge,
                     Block::of<text::TopEdge>(text::TopEdge(text::TopEdgeMetric::Bounds))}),
      Style(
          Property{TextElem::elem(), TextElem::k_bottom_edge,
                   Block::of<text::BottomEdge>(text::BottomEdge(text::BottomEdgeMetric::Bounds))}),
      Style(Property{TextElem::elem(), TextElem::k_overhang, Block::of<bool>(false)}),
  });
  return styles;
}

// The scalar of three bytes led by E1-EC or EE-EF (U+1000-U+CFFF, U+E000-U+FFFF), whose
// second byte may be any continuation byte: most operators and relations are. False for
// any other bytes, which the general decoder takes. Inlined into the loops over pairs.
[[gnu::always_inline]] inline bool three_byte_scalar(std::string_view text, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  const auto b1 = static_cast<unsigned char>(text[1]);
  const auto b2 = static_cast<unsigned char>(text[2]);
  if (b0 <= 0xE0 || b0 > 0xEF || b0 == 0xED || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80)
    return false;
  out = (char32_t{b0 & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | char32_t{b2 & 0x3Fu};
  return true;
}

// The UTF-8 form of a scalar value at `out`, which has room for four bytes; its length.
std::size_t encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void append_styled(std::string& out, char32_t c, symbols::MathStyle style) {
  for (char32_t m : symbols::to_style(c, style)) utils::append_utf8(out, m);
}

// The display-size large operator grows to the font's display operator height.
void imply_display_stretch(GlyphItem& g) {
  StretchInfo info;
  info.explicit_ = false;
  g.stretch.set().y = info;
}

inline void push_glyph(Resolver& r, const Content& elem, const StyleChain& styles,
                       const ChainFields& fields, const utils::SharedString& mapped, char32_t c,
                       std::optional<MathClass> k);

// The styled form of one character under a chain's variant, bold and italic fields, which
// it is a function of alone: equations mostly use the same few characters, so each thread
// keeps the forms it made last, one per slot.
struct StyledChar {
  // The scalar and the style key it was made for, as `tag_of` puts them, with kIgnored
  // set when the form is empty: the loops over glyphs find a visible form made with one
  // comparison.
  std::uint64_t tag = kEmpty;
  utils::SharedString text;
  char32_t first = 0;
  std::optional<MathClass> cls;  // that of `first`

  static constexpr std::uint64_t kEmpty = std::uint64_t{0xFF} << 32;  // no tag is as large
  static constexpr std::uint64_t kIgnored = std::uint64_t{1} << 40;

  bool ignorable() const { return (tag & kIgnored) != 0; }
};

std::uint8_t style_key(const ChainFields& f) {
  // Unset, the variant reads as 0xFF, which one more wraps to 0: no branch to take.
  const unsigned variant =
      (static_cast<unsigned>(f.variant.value_or(static_cast<symbols::MathVariant>(0xFF))) + 1) &
      0xFFu;
  const unsigned italic = f.italic.has_value() ? 1u + static_cast<unsigned>(*f.italic) : 0u;
  return static_cast<std::uint8_t>((variant << 3) | (italic << 1) | (f.bold ? 1 : 0));
}

// The key of the same chain read upright, its italic field set to false unless it is
// set: a text's, made from the chain's key without reading the fields again.
[[gnu::always_inline]] inline std::uint8_t upright_key(std::uint8_t key) {
  return (key & 6u) != 0 ? key : static_cast<std::uint8_t>(key | 2u);
}

// The key above the scalar's bits: a scalar is below 2^21 and a key below 64, so the tag
// is one 32-bit value, which the slot is made from as well.
[[gnu::always_inline]] inline std::uint64_t tag_of(char32_t scalar, std::uint8_t key) {
  static_assert(static_cast<unsigned>(symbols::MathVariant::Roundhand) + 1 < 8);
  return static_cast<std::uint32_t>(scalar) | (std::uint32_t{key} << 24);
}

using StyledTable = std::array<StyledChar, 256>;

// The slot of a form: the top byte of its tag's product with a large odd constant, which
// every bit of the scalar and of the key moves.
[[gnu::always_inline]] inline std::size_t slot_of(std::uint64_t tag) {
  return (static_cast<std::uint32_t>(tag) * 0x85EBCA6Bu) >> 24;
}

// The thread's table; a loop over many characters asks for it once.
StyledTable& styled_table() {
  thread_local StyledTable slots{};
  return slots;
}

// Makes the form in its slot, which held another or the same one empty; null when it is
// empty. Out of line: the lookup is inlined into the loops over glyphs, and nearly every
// one finds its form made.
[[gnu::noinline]] const StyledChar* fill_styled(StyledChar& s, char32_t scalar, std::uint8_t key,
                                                const ChainFields& fields) {
  const std::uint64_t tag = tag_of(scalar, key);
  if (s.tag == (tag | StyledChar::kIgnored)) return nullptr;
  s = StyledChar{};
  s.tag = tag | StyledChar::kIgnored;
  // No character below U+00AD is default ignorable.
  if (scalar >= 0xAD && text::is_default_ignorable(scalar)) return nullptr;
  const auto styled = symbols::to_style(
      scalar, symbols::select_math_style(scalar, fields.variant, fields.bold, fields.italic));
  if (styled.size == 0) return nullptr;
  s.first = styled.chars[0];
  // A styled character is at most two scalars, which fit a short buffer.
  char buf[8];
  std::size_t len = 0;
  for (const char32_t m : styled) len += encode_utf8(m, buf + len);
  s.text = utils::SharedString(std::string_view(buf, len));
  s.cls = utils::default_math_class(s.first);
  s.tag = tag;
  return &s;
}

// The visible form of `scalar`, null when it has none; `key` is the style key of `fields`.
[[gnu::always_inline]] inline const StyledChar* styled_char(StyledTable& table, char32_t scalar,
                                                            std::uint8_t key,
                                                            const ChainFields& fields) {
  const std::uint64_t tag = tag_of(scalar, key);
  StyledChar& s = table[slot_of(tag)];
  if (s.tag == tag) [[likely]]
    return &s;
  return fill_styled(s, scalar, key, fields);
}

// The key as a tag holds it, which a loop over glyphs keeps for its chain.
struct KeyBits {
  std::uint32_t bits = 0;
  explicit KeyBits(std::uint8_t key) : bits(static_cast<std::uint32_t>(tag_of(0, key))) {}
  KeyBits() = default;
  std::uint8_t key() const { return static_cast<std::uint8_t>(bits >> 24); }
};

// The same for a key the caller keeps as a tag holds it.
[[gnu::always_inline]] inline const StyledChar* styled_char(StyledTable& table, char32_t scalar,
                                                            KeyBits key,
                                                            const ChainFields& fields) {
  const std::uint64_t tag = static_cast<std::uint32_t>(scalar) | key.bits;
  StyledChar& s = table[slot_of(tag)];
  if (s.tag == tag) [[likely]]
    return &s;
  return fill_styled(s, scalar, key.key(), fields);
}

// The same as its slot, which tells whether the form is empty and then holds no text.
[[gnu::always_inline]] inline const StyledChar& styled_slot(StyledTable& table, char32_t scalar,
                                                            std::uint8_t key,
                                                            const ChainFields& fields) {
  const std::uint64_t tag = tag_of(scalar, key);
  StyledChar& s = table[slot_of(tag)];
  if (s.tag != tag) [[unlikely]]
    fill_styled(s, scalar, key, fields);
  return s;
}

const StyledChar& styled_char(char32_t scalar, const ChainFields& fields) {
  return styled_slot(styled_table(), scalar, style_key(fields), fields);
}

SourceResult<void> resolve_symbol(Resolver& r, const Content& elem, const StyleChain& styles,
                                  const ChainFields& fields) {
  const std::string_view text = elem.elem_data<SymbolElem>().text.text.view();
  const auto variant = fields.variant;
  const bool bold = fields.bold;
  const auto italic = fields.italic;
  // Nearly every symbol is one character, which is one cluster without asking ICU; most
  // of them are a single ASCII byte.
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
    const StyledChar& sc = styled_char(static_cast<unsigned char>(text[0]), fields);
    if (sc.ignorable()) return {};
    push_glyph(r, elem, styles, fields, sc.text, sc.first, sc.cls);
    return {};
  }
  const auto first = utils::decode_utf8(text, 0);
  const bool single = !text.empty() && first.length == text.size();
  char32_t c = 0;
  if (single) {
    const StyledChar& sc = styled_char(first.scalar, fields);
    if (sc.ignorable()) return {};
    push_glyph(r, elem, styles, fields, sc.text, sc.first, sc.cls);
    return {};
  }
  std::string mapped;
  const auto ends = cluster_ends(text);
  if (!ends)
    return std::unexpected(Diagnostics({SourceDiagnostic::error(elem.span(), ends.error())}));
  std::size_t start = 0;
  for (const std::size_t end : *ends) {
    bool visible = false;
    for (std::size_t pos = start; pos < end;) {
      const auto d = utils::decode_utf8(text, pos);
      if (!text::is_default_ignorable(d.scalar)) visible = true;
      pos += d.length;
    }
    if (visible) {
      for (std::size_t pos = start; pos < end;) {
        const auto d = utils::decode_utf8(text, pos);
        append_styled(mapped, d.scalar,
                      symbols::select_math_style(d.scalar, variant, bold, italic));
        pos += d.length;
      }
      break;
    }
    start = end;
  }
  if (mapped.empty()) return {};
  c = utils::decode_utf8(mapped, 0).scalar;
  push_glyph(r, elem, styles, fields, utils::SharedString(mapped), c, utils::default_math_class(c));
  return {};
}

// The bytes of a text, which stand for it alone when it is kept inline, as nearly every
// glyph's and number's text is (a styled character's or a short number's). A text that
// may share a buffer is given its share by `finish` once the item is built: a branch
// inside the item's build would have every byte of the kind written twice.
// From a local copy of the bytes: the text's default bytes are then seen to be overwritten.
[[gnu::always_inline]] inline utils::SharedString text_of(const unsigned char (&bytes)[16]) {
  static_assert(sizeof(utils::SharedString) == sizeof bytes);
  utils::SharedString copy;
  std::memcpy(static_cast<void*>(&copy), bytes, sizeof bytes);
  return copy;
}

// `to` holds the bytes of `from`, a text that may share a buffer, without a share of it:
// it becomes a copy of its own, which lives beyond the region.
[[gnu::noinline]] void share_text(utils::SharedString& to, const utils::SharedString& from) {
  parts::note_owning();
  ::new (static_cast<void*>(&to)) utils::SharedString(from);
}

// A glyph item with no stretch requests, made in the slot of the kind that converts from
// it: the text is copied once, straight into the item on the stack. What the item is
// made of is read as the view is made, before the item's bytes are written: a read in
// between (a thread's value is read by a call) would keep every default byte written
// before it.
struct PlainGlyph {
  [[gnu::always_inline]] PlainGlyph(const utils::SharedString& text, MathClass cls,
                                    parts::Region* in)
      : from(text), glyph_class(cls), region(in) {
    std::memcpy(bytes, static_cast<const void*>(&text), sizeof bytes);
  }
  const utils::SharedString& from;
  MathClass glyph_class;
  parts::Region* region;
  unsigned char bytes[16];
  [[gnu::always_inline]] operator GlyphItem() const {  // NOLINT: the conversion is the point
    return GlyphItem{text_of(bytes), GlyphStretch(region), MidDelimiter::None, false, glyph_class};
  }
  [[gnu::always_inline]] void finish(Component& made) const {
    if (!from.is_inline()) [[unlikely]]
      share_text(std::get_if<GlyphItem>(&made.kind)->text, from);
  }
};

// The same for a number's item: its text is copied once, straight into the item.
struct PlainNumber {
  [[gnu::always_inline]] PlainNumber(const utils::SharedString& text) : from(text) {  // NOLINT
    std::memcpy(bytes, static_cast<const void*>(&text), sizeof bytes);
  }
  const utils::SharedString& from;
  unsigned char bytes[16];
  [[gnu::always_inline]] operator NumberKind() const {  // NOLINT: the conversion is the point
    return NumberKind{text_of(bytes)};
  }
  [[gnu::always_inline]] void finish(Component& made) const {
    if (!from.is_inline()) [[unlikely]]
      share_text(std::get_if<NumberKind>(&made.kind)->text, from);
  }
};

// The properties of a symbol's glyph, whose first character is `c` of class `k`.
// Inlined into the glyph builders, which run once per glyph.
[[gnu::always_inline]] inline MathProperties glyph_props(const Content& elem,
                                                         const ChainFields& fields, char32_t c,
                                                         std::optional<MathClass> k) {
  auto props = fields.props(k, elem.span());
  if (k == MathClass::Relation) {
    props.limits = Limits::Always;
  } else if (k == MathClass::Large) {
    props.limits = is_integral(c) ? Limits::Never : Limits::Display;
  }
  return props;
}

// The same made in the slot of the item's properties.
struct GlyphProps {
  const Content& elem;
  const ChainFields& fields;
  char32_t c;
  std::optional<MathClass> k;
  [[gnu::always_inline]] operator MathProperties() const {  // NOLINT: the conversion is the point
    return glyph_props(elem, fields, c, k);
  }
};

// A chain's properties for an item of class `k` made in their slot.
struct ChainProps {
  const ChainFields& fields;
  std::optional<MathClass> k;
  Span span;
  [[gnu::always_inline]] operator MathProperties() const {  // NOLINT: the conversion is the point
    return fields.props(k, span);
  }
};

// The glyph item of a symbol's styled text, whose first character is `c` of class `k`.
// Inlined: a glyph's own work is small enough for the call around it to count.
[[gnu::always_inline]] inline void push_glyph(Resolver& r, const Content& elem,
                                              const StyleChain& styles, const ChainFields& fields,
                                              const utils::SharedString& mapped, char32_t c,
                                              std::optional<MathClass> k) {
  MathItem& item = r.push_component(PlainGlyph{mapped, k.value_or(MathClass::Normal), r.region},
                                    ChainProps{fields, k, elem.span()}, styles);
  if (k == MathClass::Relation || k == MathClass::Large) [[unlikely]] {
    Component& made = *item.component();
    made.props.limits = glyph_props(elem, fields, c, k).limits;
    if (fields.size == MathSize::Display && k == MathClass::Large)
      imply_display_stretch(*made.glyph());
  }
}

// The same built in `out`, a space, which owns nothing; its stretch requests would go to
// `region`, the resolver's.
[[gnu::always_inline]] inline void place_glyph(MathItem& out, const Content& elem,
                                               const StyleChain& styles, const ChainFields& fields,
                                               const utils::SharedString& mapped, char32_t c,
                                               std::optional<MathClass> k, parts::Region* region) {
  ::new (static_cast<void*>(&out))
      MathItem(PlainGlyph{mapped, k.value_or(MathClass::Normal), region},
               GlyphProps{elem, fields, c, k}, styles);
  if (fields.size == MathSize::Display && k == MathClass::Large)
    imply_display_stretch(*out.component()->glyph());
}

// A short ASCII line styled as a text: most are a number or a word of a few letters,
// whose characters the forms kept for symbols give. Empty when the line is not one.
utils::SharedString short_ascii_styled(std::string_view line, const ChainFields& fields) {
  constexpr std::size_t kShort = 16;
  if (line.empty() || line.size() > kShort) return {};
  // A text is upright unless the chain says otherwise.
  ChainFields upright = fields;
  upright.italic = fields.italic.value_or(false);
  StyledTable& table = styled_table();
  const std::uint8_t key = style_key(upright);
  if (line.size() == 1) {
    const auto b = static_cast<unsigned char>(line[0]);
    if (b >= 0x80) return {};
    const StyledChar* sc = styled_char(table, b, key, upright);
    return sc == nullptr ? utils::SharedString() : sc->text;
  }
  char buf[kShort * 8];
  std::size_t len = 0;
  for (const char ch : line) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) return {};
    const StyledChar* sc = styled_char(table, b, key, upright);
    if (sc == nullptr) return {};
    const std::string_view v = sc->text.view();
    if (v.size() > 8) return {};
    std::memcpy(buf + len, v.data(), v.size());
    len += v.size();
  }
  return utils::SharedString(std::string_view(buf, len));
}

bool is_number(std::string_view line) {
  std::size_t dots = 0;
  for (const char ch : line) {
    // Digits first: a point is one character of a number at most.
    if (static_cast<unsigned char>(ch - '0') <= 9) [[likely]]
      continue;
    if (ch != '.') return false;
    ++dots;
  }
  return dots <= 1 && dots < line.size();
}

// Whether the digits and the point each style as themselves under `upright`. Out of line:
// it runs once per style key on each thread, and keeps the caller a leaf.
[[gnu::cold, gnu::noinline]] bool digits_as_themselves(const ChainFields& upright) {
  bool same = true;
  for (const char32_t c : std::u32string_view(U"0123456789.")) {
    const auto styled = symbols::to_style(
        c, symbols::select_math_style(c, upright.variant, upright.bold, upright.italic));
    same = same && styled.size == 1 && styled.chars[0] == c;
  }
  return same;
}

// Whether `line` is a number each of whose characters styles as itself under `upright`,
// as an upright number in the default variant does: its text is then the line's own.
// What the digits and the point style as is a function of the style key alone, `key` that
// of `upright`, found once per key on each thread.
[[gnu::noinline]] bool number_as_itself(std::string_view line, const ChainFields& upright,
                                        std::uint8_t key) {
  if (!is_number(line)) return false;
  static_assert(static_cast<unsigned>(symbols::MathVariant::Roundhand) + 1 < 8);
  constexpr std::uint8_t kUnknown = 0;
  constexpr std::uint8_t kSame = 1;
  constexpr std::uint8_t kStyled = 2;
  constinit thread_local std::array<std::uint8_t, 64> known{};
  std::uint8_t& k = known[key];
  if (k == kUnknown) [[unlikely]]
    k = digits_as_themselves(upright) ? kSame : kStyled;
  return k == kSame;
}

// Hands the line's kind, properties and chain to `emit`, which builds the item where it
// is kept.
template <class Emit>
void resolve_text_line(Resolver& r, std::string_view line, const Content& elem,
                       const StyleChain& styles, const ChainFields& fields, Emit&& emit) {
  const auto variant = fields.variant;
  const bool bold = fields.bold;
  const bool italic = fields.italic.value_or(false);
  utils::SharedString text = short_ascii_styled(line, fields);
  if (text.empty() && !line.empty()) {
    std::string mapped;
    mapped.reserve(line.size());
    for (std::size_t pos = 0; pos < line.size();) {
      const auto d = utils::decode_utf8(line, pos);
      append_styled(mapped, d.scalar, symbols::select_math_style(d.scalar, variant, bold, italic));
      pos += d.length;
    }
    text = utils::SharedString(mapped);
  }
  if (is_number(line)) {
    emit(NumberKind{std::move(text)}, fields.props(std::nullopt, elem.span()), styles);
    return;
  }
  auto props = fields.props(MathClass::Alphabetic, elem.span());
  props.spaced = true;
  bool fresh = false;
  const StyleChain& chained = r.extend_constant(styles, text_base_local_styles(), fresh);
  emit(TextKind{r.locator.next(elem.span()), std::move(text)}, props, chained);
}

SourceResult<void> resolve_text(Resolver& r, const Content& elem, const StyleChain& styles,
                                const ChainFields& fields) {
  const std::string_view text = elem.elem_data<TextElem>().text.text.view();
  // Nearly every text is a short ASCII run without a line break: one line, no list.
  const bool one_line = !text.empty() && std::none_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b >= 0x80 || (b >= 0x0A && b <= 0x0D);
  });
  const auto push = [&r](auto&& kind, const MathProperties& props, const StyleChain& chain) {
    r.push_component(std::forward<decltype(kind)>(kind), props, chain);
  };
  if (one_line) {
    resolve_text_line(r, text, elem, styles, fields, push);
    return {};
  }
  auto lines = syntax::split_newlines(text);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() == 1) {
    resolve_text_line(r, lines.front(), elem, styles, fields, push);
    return {};
  }
  MultilineItem multi;
  multi.centered = true;
  multi.rows.reserve(lines.size());
  for (const std::string_view line : lines) {
    AlignedRow row;
    resolve_text_line(r, line, elem, styles, fields,
                      [&row](auto&& kind, const MathProperties& props, const StyleChain& chain) {
                        row.segments.emplace_back(std::forward<decltype(kind)>(kind), props, chain);
                      });
    multi.rows.push_back(std::move(row));
  }
  r.push(make_component(std::move(multi), fields.props(std::nullopt, Span::detached()), styles));
  return {};
}

SourceResult<void> resolve_op(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& op = elem.elem_data<OpElem>();
  auto item = r.resolve_pushed(op.text, styles);
  if (!item) return std::unexpected(std::move(item.error()));
  if (Component* c = (*item)->component()) {
    c->props.class_ = MathClass::Large;
    c->props.limits = op.get_limits(styles) ? Limits::Display : Limits::Never;
  }
  return {};
}

void resolve_h(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& h = elem.elem_data<HElem>();
  const Rel* rel = std::get_if<Rel>(&h.amount.v);
  if (rel == nullptr || rel->rel.v != 0) return;
  r.push(MathItem(SpacingItem{Abs::raw(rel->abs.abs), Em(rel->abs.em), text::text_size(styles),
                              h.get_weak(styles)}));
}

SourceResult<void> resolve_overline(Resolver& r, const Content& elem, const StyleChain& styles) {
  const StyleChain& cramped = r.chain_constant(styles, style::styles_cramped());
  auto body = r.resolve_into_item(elem.elem_data<MathOverlineElem>().body, cramped);
  if (!body) return std::unexpected(std::move(body.error()));
  r.push(make_line(std::move(*body), false, styles, elem.span()));
  return {};
}

SourceResult<void> resolve_class(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& cls = elem.elem_data<ClassElem>();
  auto item = r.resolve_pushed(cls.body, styles);
  if (!item) return std::unexpected(std::move(item.error()));
  if (Component* c = (*item)->component()) {
    c->props.class_ = cls.class_;
    if (GlyphItem* g = c->glyph()) {
      g->glyph_class = cls.class_;
      if (c->props.size == MathSize::Display && cls.class_ == MathClass::Large &&
          !g->stretch.get().is_explicit(Axis::Y))
        imply_display_stretch(*g);
    }
    c->props.limits = cls.class_ == MathClass::Large      ? Limits::Display
                      : cls.class_ == MathClass::Relation ? Limits::Always
                                                          : Limits::Never;
  }
  return {};
}

void resolve_other(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto mathml = r.engine.library->routines.html_mathml_body;
  if (mathml != nullptr) {
    // Only an HTML target draws MathML, and a paged document has none: the body is
    // asked for so an element that has one is kept as such, without a fallback.
    if (auto body = mathml(elem, r.engine, styles); body) {
      auto item = make_part<MathmlItem>(std::nullopt, &elem);
      r.push(make_component(std::move(item),
                            MathProperties::make(styles, std::nullopt, elem.span()), styles));
      return;
    }
  }
  r.push(make_external(elem, styles, r.locator.next(elem.span())));
}

// The constructs the resolver tells apart, each element known by its table's address.
enum class Construct : std::uint8_t {
  Other,
  Symbol,
  Space,
  Text,
  Attach,
  Lr,
  Op,
  H,
  Overline,
  AlignPoint,
  Primes,
  Tag,
  Class,
  Linebreak,
  Frac,
  Accent,
  Limits,
  Stretch,
  Root,
  Box,
  Mat,
  Mid,
  Underline,
  Cases,
  Scripts,
  Cancel,
  Vec,
  Binom,
  Spreader,
};

// Every pair is dispatched on its element: one probe of a small table, where a chain of
// comparisons would ask each element type for its table in turn.
class ConstructTable {
 public:
  // Built once, out of the loops that read it.
  [[gnu::cold, gnu::noinline]] ConstructTable() {
    add<SymbolElem>(Construct::Symbol);
    add<SpaceElem>(Construct::Space);
    add<TextElem>(Construct::Text);
    add<AttachElem>(Construct::Attach);
    add<LrElem>(Construct::Lr);
    add<OpElem>(Construct::Op);
    add<HElem>(Construct::H);
    add<MathOverlineElem>(Construct::Overline);
    add<AlignPointElem>(Construct::AlignPoint);
    add<PrimesElem>(Construct::Primes);
    add<TagElem>(Construct::Tag);
    add<ClassElem>(Construct::Class);
    add<LinebreakElem>(Construct::Linebreak);
    add<FracElem>(Construct::Frac);
    add<AccentElem>(Construct::Accent);
    add<LimitsElem>(Construct::Limits);
    add<StretchElem>(Construct::Stretch);
    add<RootElem>(Construct::Root);
    add<BoxElem>(Construct::Box);
    add<MatElem>(Construct::Mat);
    add<MidElem>(Construct::Mid);
    add<MathUnderlineElem>(Construct::Underline);
    add<CasesElem>(Construct::Cases);
    add<ScriptsElem>(Construct::Scripts);
    add<CancelElem>(Construct::Cancel);
    add<VecElem>(Construct::Vec);
    add<BinomElem>(Construct::Binom);
    add<OverbraceElem>(Construct::Spreader);
    add<UnderbraceElem>(Construct::Spreader);
    add<OverbracketElem>(Construct::Spreader);
    add<UnderbracketElem>(Construct::Spreader);
    add<OverparenElem>(Construct::Spreader);
    add<UnderparenElem>(Construct::Spreader);
    add<OvershellElem>(Construct::Spreader);
    add<UndershellElem>(Construct::Spreader);
  }

  Construct of(const Content& c) const {
    // Most pairs are symbols, and most others spaces between them: they need no probe.
    if (symbol(c)) return Construct::Symbol;
    if (space(c)) return Construct::Space;
    return probe(c);
  }
  bool symbol(const Content& c) const { return &c.elem().table() == symbol_; }
  bool space(const Content& c) const { return &c.elem().table() == space_; }
  bool text(const Content& c) const { return &c.elem().table() == text_; }
  // The construct of any element, symbols and spaces as well.
  Construct probe(const Content& c) const {
    const ContentVtable* t = &c.elem().table();
    for (std::size_t h = slot(t);; h = (h + 1) & (kSlots - 1)) {
      if (keys_[h] == t) return kinds_[h];
      if (keys_[h] == nullptr) return Construct::Other;
    }
  }

  // The same for a pair of a body that may be glyphs alone: Other for any construct but
  // the three such a body holds, which need no probe.
  Construct glyph_kind(const Content& c) const {
    const ContentVtable* t = &c.elem().table();
    if (t == symbol_) return Construct::Symbol;
    if (t == space_) return Construct::Space;
    return t == text_ ? Construct::Text : Construct::Other;
  }

 private:
  // More than twice the entries, so a probe ends after a few slots.
  static constexpr std::size_t kSlots = 128;
  // The top bits of the address's low half times a large odd constant: one
  // multiplication, which every bit of the address moves.
  static std::size_t slot(const ContentVtable* t) {
    static_assert(kSlots == 128);
    const auto a = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(t));
    return (a * 0x85EBCA6Bu) >> 25;
  }
  template <class E>
  void add(Construct k) {
    const ContentVtable* t = &E::table();
    std::size_t h = slot(t);
    while (keys_[h] != nullptr) h = (h + 1) & (kSlots - 1);
    keys_[h] = t;
    kinds_[h] = k;
  }
  std::array<const ContentVtable*, kSlots> keys_{};
  std::array<Construct, kSlots> kinds_{};
  const ContentVtable* symbol_ = &SymbolElem::table();
  const ContentVtable* space_ = &SpaceElem::table();
  const ContentVtable* text_ = &TextElem::table();
};

// Built as the library loads: the table holds addresses alone, known before any other
// initialization, and a body then reads it without passing a guard.
const ConstructTable g_construct_table;

const ConstructTable& construct_table() { return g_construct_table; }

// `fields`, when given, are those of `styles`.
SourceResult<void> dispatch(Resolver& r, const Content& c, Construct kind, const StyleChain& styles,
                            const ChainFields* fields) {
  switch (kind) {
    case Construct::Symbol:
      return resolve_symbol(r, c, styles, fields ? *fields : r.fields_of(styles));
    case Construct::Space:
      r.push(MathItem(SpaceItem{}));
      return {};
    case Construct::Text:
      return resolve_text(r, c, styles, fields ? *fields : r.fields_of(styles));
    case Construct::Attach:
      return resolve_attach(r, c, styles);
    case Construct::Lr:
      return resolve_lr(r, c, styles);
    case Construct::Op:
      return resolve_op(r, c, styles);
    case Construct::H:
      resolve_h(r, c, styles);
      return {};
    case Construct::Overline:
      return resolve_overline(r, c, styles);
    case Construct::AlignPoint:
      r.push(AlignPointItem{});
      return {};
    case Construct::Primes:
      return resolve_primes(r, c, styles);
    case Construct::Tag:
      r.push(MathItem(TagItem{c.elem_data<TagElem>().tag}));
      return {};
    case Construct::Class:
      return resolve_class(r, c, styles);
    case Construct::Linebreak:
      r.push(LinebreakItem{});
      return {};
    case Construct::Frac:
      return resolve_frac(r, c, styles);
    case Construct::Accent:
      return resolve_accent(r, c, styles);
    case Construct::Limits:
      return resolve_limits(r, c, styles);
    case Construct::Stretch:
      return resolve_stretch(r, c, styles);
    case Construct::Root:
      return resolve_root(r, c, styles);
    case Construct::Box:
      r.push(make_box(c, styles, r.locator.next(c.span())));
      return {};
    case Construct::Mat:
      return resolve_mat(r, c, styles);
    case Construct::Mid:
      return resolve_mid(r, c, styles);
    case Construct::Underline:
      return resolve_underline(r, c, styles);
    case Construct::Cases:
      return resolve_cases(r, c, styles);
    case Construct::Scripts:
      return resolve_scripts(r, c, styles);
    case Construct::Cancel:
      return resolve_cancel(r, c, styles);
    case Construct::Vec:
      return resolve_vec(r, c, styles);
    case Construct::Binom:
      return resolve_binom(r, c, styles);
    case Construct::Spreader:
      if (auto done = resolve_spreader(r, c, styles)) return std::move(*done);
      break;
    case Construct::Other:
      break;
  }
  resolve_other(r, c, styles);
  return {};
}

}  // namespace

Abs text_size_of(const StyleChain& styles) { return text::text_size(styles); }

bool is_attachment_field(std::uint8_t field) {
  return field >= AttachElem::k_t && field <= AttachElem::k_br;
}

namespace {

// What a walk for a chain's fields compares its entries with and falls back to: the
// element tables and the defaults are asked for out of line, so they are found once, as
// the library loads, as the construct table is, and read without passing a guard.
struct FieldsWalk {
  Element eq = EquationElem::elem();
  Element attach = AttachElem::elem();
  // The elements whose entries ChainFields::constructs tells of.
  Element lr = LrElem::elem();
  Element root = RootElem::elem();
  Element frac = FracElem::elem();
  // The fields of a chain that sets none of them.
  ChainFields unset{.variant = EquationElem::default_variant(),
                    .bold = EquationElem::default_bold(),
                    .italic = EquationElem::default_italic(),
                    .cramped = EquationElem::default_cramped(),
                    .size = EquationElem::default_size()};

  bool sets_construct(Element e) const { return e == lr || e == root || e == frac; }

  // A bit for each of the elements above, by their table's address: most entries of a
  // chain are of other elements and are passed over on one test.
  static unsigned bucket(Element e) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&e.table()) >> 4) & 63;
  }
  std::uint64_t mask = std::uint64_t{1} << bucket(eq) | std::uint64_t{1} << bucket(attach) |
                       std::uint64_t{1} << bucket(lr) | std::uint64_t{1} << bucket(root) |
                       std::uint64_t{1} << bucket(frac);
  bool may_matter(Element e) const { return (mask >> bucket(e) & 1) != 0; }
};

const FieldsWalk g_fields_walk;

}  // namespace

namespace {

// The fields of `styles` into `f`, written where they are kept: returned as a value they
// were packed into a register and out again.
[[gnu::always_inline]] inline void read_chain_fields(const StyleChain& styles, ChainFields& f) {
  static_assert(EquationElem::k_variant == EquationElem::k_size + 1 &&
                EquationElem::k_cramped == EquationElem::k_size + 2 &&
                EquationElem::k_bold == EquationElem::k_size + 3 &&
                EquationElem::k_italic == EquationElem::k_size + 4);
  const FieldsWalk& w = g_fields_walk;
  const Element eq = w.eq;
  const Element attach = w.attach;
  f = w.unset;
  // One walk for the five fields, each the innermost as its own lookup would find it and
  // read where it is found, and for whether any link sets an attachment or a construct's
  // field. Bit k of `seen`: field k is found.
  unsigned seen = 0;
  constexpr unsigned kAll = 0x1F;
  bool attachments = false;
  bool constructs = false;
  const auto visit = [&](const Property* prop) {
    if (prop->elem == attach) {
      attachments = attachments || is_attachment_field(prop->field);
      return seen == kAll && attachments;
    }
    if (prop->elem != eq) {
      if (!constructs) constructs = w.sets_construct(prop->elem);
      return false;
    }
    if (prop->field < EquationElem::k_size) return false;
    const unsigned k = prop->field - EquationElem::k_size;
    if (k > 4 || (seen >> k & 1) != 0) return false;
    seen |= 1u << k;
    const Block& v = prop->value;
    switch (prop->field) {
      case EquationElem::k_size:
        // Stored as itself unless a rule set a script value: read inline then.
        if (const MathSize* size = v.downcast<MathSize>())
          f.size = *size;
        else
          f.size = style_detail::read<MathSize>(v, eq, EquationElem::k_size);
        break;
      case EquationElem::k_variant:
        f.variant =
            style_detail::read<std::optional<symbols::MathVariant>>(v, eq, EquationElem::k_variant);
        break;
      case EquationElem::k_cramped:
        f.cramped = style_detail::read<bool>(v, eq, EquationElem::k_cramped);
        break;
      case EquationElem::k_bold:
        f.bold = style_detail::read<bool>(v, eq, EquationElem::k_bold);
        break;
      default:
        f.italic = style_detail::read<std::optional<bool>>(v, eq, EquationElem::k_italic);
        break;
    }
    return seen == kAll && attachments;
  };
  const bool stopped = styles.walk([&](const Style& s) {
    const Property* prop = s.property();
    return prop != nullptr && w.may_matter(prop->elem) && visit(prop);
  });
  f.attachments = attachments;
  // A walk that stopped early saw not every link: the outer ones may set them.
  f.constructs = constructs || stopped;
}

// What a list sets of the equation fields, each its last entry.
struct ListFields {
  const Styles* list = nullptr;
  ChainFields values;
  bool size = false;
  bool variant = false;
  bool cramped = false;
  bool bold = false;
  bool italic = false;
};

ListFields read_list_fields(const Styles& list) {
  const FieldsWalk& w = g_fields_walk;
  const Element eq = w.eq;
  const Element attach = w.attach;
  ListFields out;
  out.list = &list;
  ChainFields& f = out.values;
  for (const Style& s : list.list) {
    const Property* prop = s.property();
    if (prop != nullptr && prop->elem == attach && is_attachment_field(prop->field))
      f.attachments = true;
    if (prop != nullptr && w.sets_construct(prop->elem)) f.constructs = true;
    if (prop == nullptr || prop->elem != eq) continue;
    const Block& v = prop->value;
    switch (prop->field) {
      case EquationElem::k_size:
        f.size = style_detail::read<MathSize>(v, eq, EquationElem::k_size);
        out.size = true;
        break;
      case EquationElem::k_variant:
        f.variant =
            style_detail::read<std::optional<symbols::MathVariant>>(v, eq, EquationElem::k_variant);
        out.variant = true;
        break;
      case EquationElem::k_cramped:
        f.cramped = style_detail::read<bool>(v, eq, EquationElem::k_cramped);
        out.cramped = true;
        break;
      case EquationElem::k_bold:
        f.bold = style_detail::read<bool>(v, eq, EquationElem::k_bold);
        out.bold = true;
        break;
      case EquationElem::k_italic:
        f.italic = style_detail::read<std::optional<bool>>(v, eq, EquationElem::k_italic);
        out.italic = true;
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace

void ChainFields::overlay_constant(const Styles& list) {
  // The lists live as long as the program and never change: each is read once per thread
  // into its slot, and a chain made over it again takes what the slot holds.
  constinit thread_local std::array<ListFields, 16> known{};
  const auto a = reinterpret_cast<std::uintptr_t>(&list);
  ListFields& slot = known[((a >> 3) ^ (a >> 9)) & (known.size() - 1)];
  if (slot.list != &list) slot = read_list_fields(list);
  // Read from a copy: each access to the thread's slot would find its address again.
  const ListFields k = slot;
  if (k.size) size = k.values.size;
  if (k.variant) variant = k.values.variant;
  if (k.cramped) cramped = k.values.cramped;
  if (k.bold) bold = k.values.bold;
  if (k.italic) italic = k.values.italic;
  attachments = attachments || k.values.attachments;
  constructs = constructs || k.values.constructs;
}

const ChainFields& Resolver::read_fields(const StyleChain& c, std::size_t slot) {
  if ((known_used >> slot & 1) != 0) [[unlikely]]
    return read_displaced(c, slot);
  return read_into(c, slot);
}

const ChainFields& Resolver::read_into(const StyleChain& c, std::size_t slot) {
  KnownFields& k = known_fields.slots[slot];
  k.head = c.head().data();
  k.len = c.head_size();
  k.tail = c.tail();
  read_chain_fields(c, k.fields);
  known_used |= std::uint64_t{1} << slot;
  last_known = &k;
  return k.fields;
}

std::size_t Resolver::partner_of(const StyleChain& c, std::size_t slot) const {
  // Two chains of one slot, as an equation's own chain and a part's chain over a constant
  // list at times are, then are both kept rather than each read anew as the other one is
  // asked for. The slots of chains over one tail differ by the bits of their lists, which
  // a second hash of the same bits would keep: the partners are spread by a multiple.
  static_assert(std::tuple_size_v<decltype(known_fields.slots)> == 64);
  const auto bits = reinterpret_cast<std::uintptr_t>(c.head().data()) ^
                    reinterpret_cast<std::uintptr_t>(c.tail()) >> 3;
  const std::size_t partner = (bits * 0x9E3779B97F4A7C15ULL) >> 58;
  return partner == slot ? partner ^ 1 : partner;
}

const ChainFields& Resolver::read_displaced(const StyleChain& c, std::size_t slot) {
  const std::size_t partner = partner_of(c, slot);
  const KnownFields& p = known_fields.slots[partner];
  const bool partner_used = (known_used >> partner & 1) != 0;
  if (partner_used && p.head == c.head().data() && p.len == c.head_size() && p.tail == c.tail()) {
    last_known = &p;
    return p.fields;
  }
  return read_into(c, partner_used ? slot : partner);
}

SourceResult<void> check_cancelled(Engine& engine) {
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return std::unexpected(Diagnostics({SourceDiagnostic::error(
        Span::detached(), utils::SharedString("compilation was cancelled"))}));
  return {};
}

RelAbs resolve_rel(Rel r, const StyleChain& styles) {
  return resolve(r, [&] { return text::text_size(styles); });
}

const StyleChain& Resolver::keep(const StyleChain& c) { return *std::construct_at(kept_slot(), c); }

const StyleChain& Resolver::chain(const StyleChain& outer, std::vector<Style> styles) {
  if (styles.empty()) return outer;
  const Styles& list = arenas.styles.alloc(Styles(std::move(styles)));
  return keep(keep(outer).chain(list));
}

const StyleChain& Resolver::make_constant_chain(const StyleChain& outer, const Styles& constant,
                                                const ChainFields& outer_fields, std::size_t slot) {
  // A copy: noting the new chain's fields may take the slot `outer_fields` lives in.
  ChainFields fields = outer_fields;
  // The fields of the new chain are those of `outer` under the list's own.
  fields.overlay_constant(constant);
  return make_chain(outer, constant, slot, fields);
}

const StyleChain& Resolver::chain(const StyleChain& outer, std::initializer_list<Style> styles) {
  return chain(outer, std::vector<Style>(styles));
}

Content Resolver::symbol(std::string_view text, Span span) {
  Content c = Content::make(SymbolElem{Str{utils::SharedString(text)}});
  c.set_span(span);
  return c;
}

namespace {

static_assert(kBuiltSymbols[0] == U'(' && kBuiltSymbols[1] == U')' && kBuiltSymbols[2] == U',' &&
              kBuiltSymbols[3] == U'/' && kBuiltSymbols[4] == 0x2044 &&
              kBuiltSymbols[5] == 0x221A && kBuiltSymbols[6] == 0x2032 &&
              kBuiltSymbols[7] == 0x2033 && kBuiltSymbols[8] == 0x2034 &&
              kBuiltSymbols[9] == 0x2057);
using BuiltSymbols = std::array<Content, std::size(kBuiltSymbols)>;

// Out of line, as a symbol none of them is: their strings would otherwise take the
// registers of every use.
[[gnu::noinline]] const BuiltSymbols* build_symbols() {
  auto* out = new BuiltSymbols();
  for (std::size_t i = 0; i < std::size(kBuiltSymbols); ++i) {
    std::string text;
    utils::append_utf8(text, kBuiltSymbols[i]);
    (*out)[i] = Content::make(SymbolElem{Str{utils::SharedString(text)}});
  }
  return out;
}

// Never released, so no thread's handle outlives its block. Reached only where a thread
// takes its first handle or a lent one is copied, so the common use passes no guard.
const BuiltSymbols& built_symbols() {
  static const BuiltSymbols* const built = build_symbols();
  return *built;
}

// A symbol with its place, of its own.
LentSymbol own_symbol(Content c, Span span) {
  c.set_span(span);
  return LentSymbol(std::move(c));
}

}  // namespace

static_assert(std::is_trivially_destructible_v<LentSlot>);
constinit thread_local std::array<LentSlot, std::size(kBuiltSymbols)> t_lent_symbols{};

LentSymbol Resolver::unbuilt_symbol(char32_t ch, Span span) {
  std::string text;
  utils::append_utf8(text, ch);
  return own_symbol(Content::make(SymbolElem{Str{utils::SharedString(text)}}), span);
}

LentSymbol Resolver::unready_symbol(std::size_t i, Span span) {
  LentSlot& slot = t_lent_symbols[i];
  if (slot.state == LentSlot::Lent) return own_symbol(built_symbols()[i], span);
  ::new (static_cast<void*>(slot.bytes)) Content(built_symbols()[i]);
  slot.handle().set_span(span);
  slot.state = LentSlot::Lent;
  return LentSymbol(slot);
}

namespace {

// The scalar of a symbol's text that is a single one, as the body loop reads it; false
// for any other text. Inlined into each loop over a body's pairs.
[[gnu::always_inline]] inline bool single_scalar(std::string_view text, char32_t& scalar) {
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
    scalar = static_cast<unsigned char>(text[0]);
    return true;
  }
  if (text.size() == 3 && three_byte_scalar(text, scalar)) return true;
  if (!text.empty() && text.size() <= 4) {
    const auto first = utils::decode_utf8(text, 0);
    scalar = first.scalar;
    return first.length == text.size();
  }
  return false;
}

// Whether every pair is a symbol, a space or a text: the body then may be glyphs and
// spaces alone, which `place_glyphs` tells as it builds them. Most bodies this passes
// are such, and the kind alone is the cheap part of telling.
bool glyphs_alone(const std::vector<RealizedPair>& pairs, const ConstructTable& constructs) {
  for (const RealizedPair& p : pairs) {
    if (constructs.glyph_kind(*p.content) == Construct::Other) return false;
  }
  return true;
}

}  // namespace

// A body whose every pair is a symbol of one scalar, a single digit or a space: its items
// go straight into the list its group keeps, spaced as they come, what preprocessing does
// to them once they are on the stack, without the stack. Built in `out`, a space, as a
// body finished in place is; false, with `out` left as it was, for any other body of
// symbols, spaces and texts, which the body loop then builds.
bool Resolver::place_glyphs(const std::vector<RealizedPair>& pairs, const StyleChain& styles,
                            MathItem& out) {
  ItemList list;
  list.reserve(pairs.size());
  const ConstructTable& constructs = construct_table();
  StyledTable& styled = styled_table();
  ChainFields fields;
  const StyleChain* read = nullptr;
  KeyBits key;
  // A space since the last glyph: spaces before the first one go.
  bool pending = false;
  for (const RealizedPair& p : pairs) {
    // Told by the element's table at each test: a kind made first would be a value kept
    // and tested again.
    if (constructs.space(*p.content)) {
      if (!list.empty()) pending = true;
      continue;
    }
    if (read == nullptr || !read->same(p.styles)) {
      fields = fields_of(p.styles);
      key = KeyBits(style_key(fields));
      read = &p.styles;
    }
    if (constructs.symbol(*p.content)) {
      char32_t scalar = 0;
      if (!single_scalar(p.content->elem_data<SymbolElem>().text.text.view(), scalar)) return false;
      const StyledChar* sc = styled_char(styled, scalar, key, fields);
      if (sc == nullptr) continue;
      place_glyph(list.emplace_back(SpaceItem{}), *p.content, p.styles, fields, sc->text, sc->first,
                  sc->cls, region);
    } else {
      const std::string_view text = p.content->elem_data<TextElem>().text.text.view();
      if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
      const char digit = text[0];
      ChainFields upright = fields;
      upright.italic = fields.italic.value_or(false);
      const StyledChar& sc =
          styled_slot(styled, static_cast<unsigned char>(digit), upright_key(key.key()), upright);
      list.emplace_back(PlainNumber{sc.text}, fields.props(std::nullopt, p.content->span()),
                        p.styles);
    }
    autospace::space_appended(list, std::exchange(pending, false));
  }
  if (list.size() == 1) {
    ::new (static_cast<void*>(&out)) MathItem(std::move(list.front()));
    return true;
  }
  // The pairs mostly stand under the body's own chain, whose fields are then at hand.
  const ChainFields& group = read != nullptr && read->same(styles) ? fields : fields_of(styles);
  ::new (static_cast<void*>(&out))
      MathItem(GroupKind{std::move(list)}, group.props(std::nullopt, Span::detached()), styles);
  return true;
}

// The item of a body of one pair, built in `out`, a space, when the pair is a glyph or a
// number the body loop makes without a construct; false, with `out` left as it was, when
// it is neither. Inlined into the one caller, before the body loop's frame is set up.
[[gnu::always_inline]] inline bool Resolver::place_lone(const RealizedPair& p, MathItem& out) {
  const ConstructTable& constructs = construct_table();
  if (constructs.symbol(*p.content)) {
    char32_t scalar = 0;
    if (!single_scalar(p.content->elem_data<SymbolElem>().text.text.view(), scalar)) return false;
    const ChainFields& fields = fields_of(p.styles);
    const StyledChar* sc = styled_char(styled_table(), scalar, style_key(fields), fields);
    if (sc == nullptr) return false;
    place_glyph(out, *p.content, p.styles, fields, sc->text, sc->first, sc->cls, region);
    return true;
  }
  if (!constructs.text(*p.content)) return false;
  // A number, the most common text: upright unless the chain says otherwise. A digit's
  // form is the one kept for symbols; a longer number whose characters style as
  // themselves keeps its own text.
  const utils::SharedString& text = p.content->elem_data<TextElem>().text.text;
  const std::string_view line = text.view();
  if (line.empty() || line[0] < '0' || line[0] > '9') return false;
  const ChainFields& fields = fields_of(p.styles);
  ChainFields upright = fields;
  upright.italic = fields.italic.value_or(false);
  const std::uint8_t key = upright_key(style_key(fields));
  const utils::SharedString* form = nullptr;
  if (line.size() == 1) {
    const StyledChar* sc =
        styled_char(styled_table(), static_cast<unsigned char>(line[0]), key, upright);
    if (sc != nullptr) form = &sc->text;
  } else if (number_as_itself(line, upright, key)) {
    form = &text;
  }
  if (form == nullptr) return false;
  ::new (static_cast<void*>(&out))
      MathItem(PlainNumber{*form}, fields.props(std::nullopt, p.content->span()), p.styles);
  return true;
}

namespace {

// What a body is realized as: a constant, which the call reads into its registers, where
// a kind made at each call is built on the stack first.
constexpr RealizationKind kMathBody{RealizeMath{}};

}  // namespace

SourceResult<void> Resolver::resolve_body(const Content& content, const StyleChain& styles,
                                          std::size_t start, std::unique_ptr<Rows>* rows) {
  auto pairs =
      engine.library->routines.realize(kMathBody, engine, locator, arenas, content, styles);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  return push_checked(*pairs, styles, start, rows);
}

namespace {

// What the body loop does with a body's one pair that is a construct of these: hands it
// to the construct's resolver as it is. Called straight, the loop's frame and tests are
// spared, which are most of the work of such a body.
using ConstructResolver = SourceResult<void> (*)(Resolver&, const Content&, const StyleChain&);

// Those constructs' resolvers by construct, null for every other.
[[gnu::always_inline]] inline ConstructResolver lone_resolver_of(Construct kind) {
  switch (kind) {
    case Construct::Attach:
      return resolve_attach;
    case Construct::Lr:
      return resolve_lr;
    case Construct::Frac:
      return resolve_frac;
    case Construct::Root:
      return resolve_root;
    case Construct::Primes:
      return resolve_primes;
    case Construct::Scripts:
      return resolve_scripts;
    case Construct::Limits:
      return resolve_limits;
    case Construct::Accent:
      return resolve_accent;
    default:
      return nullptr;
  }
}

// The resolver of such a pair, when the stack has room for it to nest; null for any
// other pair, which goes through the body loop.
[[gnu::always_inline]] inline ConstructResolver lone_resolver(const RealizedPair& p) {
  const ConstructResolver f = lone_resolver_of(construct_table().probe(*p.content));
  if (f == nullptr || parallel::remaining_stack() < parallel::kStackRedZone) return nullptr;
  return f;
}

// The item of a body's realized pairs, built in `out`, a space.
[[gnu::always_inline]] inline SourceResult<void> place_realized(
    Resolver& r, const std::vector<RealizedPair>& pairs, const StyleChain& styles, MathItem& out) {
  // Many bodies are one letter or digit, or a few glyphs and spaces: their item is built
  // where it is kept, without a push and a move off the stack, and without the body
  // loop, whose frame alone is a noticeable share of such a body's work.
  ConstructResolver lone = nullptr;
  if (pairs.size() == 1) {
    if (r.place_lone(pairs.front(), out)) return {};
    lone = lone_resolver(pairs.front());
  } else if (glyphs_alone(pairs, construct_table()) && r.place_glyphs(pairs, styles, out)) {
    return {};
  }
  const std::size_t start = r.items.size();
  std::unique_ptr<Resolver::Rows> rows;
  if (auto done = lone != nullptr ? lone(r, *pairs.front().content, pairs.front().styles)
                                  : r.push_checked(pairs, styles, start, &rows);
      !done) {
    r.items.erase(r.items.begin() + static_cast<std::ptrdiff_t>(start), r.items.end());
    return done;
  }
  if (!rows && r.items.size() == start + 1) {
    if (MathItem* top = r.items.back().item()) {
      // A lone item and a space after it preprocess to the item alone. A space owns
      // nothing: it is built over without being torn down.
      if (Component* c = top->component()) c->props.space_after = false;
      ::new (static_cast<void*>(&out)) MathItem(std::move(*top));
      r.items.pop_back();
      return {};
    }
  }
  // A body of one row without alignment points, the most common kind of several items,
  // is finished in `out` itself rather than moved there from a result.
  if (!rows && r.plain_from(start)) {
    r.place_plain(start, styles, out);
    return {};
  }
  auto rest = r.finish_item(start, styles, &rows);
  if (!rest) return std::unexpected(std::move(rest.error()));
  ::new (static_cast<void*>(&out)) MathItem(std::move(*rest));
  return {};
}

}  // namespace

SourceResult<void> Resolver::resolve_in_space(MathItem& out, const Content& content,
                                              const StyleChain& styles) {
  auto pairs =
      engine.library->routines.realize(kMathBody, engine, locator, arenas, content, styles);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  SourceResult<void> made = place_realized(*this, *pairs, styles, out);
  // Nothing above takes the pairs away: their teardown need not ask whether they are there.
  if (!pairs) std::unreachable();
  return made;
}

SourceResult<void> Resolver::push_pairs_grown(const std::vector<RealizedPair>& pairs,
                                              const StyleChain& styles, std::size_t start,
                                              std::unique_ptr<Rows>* rows) {
  return parallel::grow([&] { return push_pairs(pairs, styles, start, rows); });
}

// Only the body loop nests: a body built in place needs no room for a deeper one.
[[gnu::always_inline]] inline SourceResult<void> Resolver::push_checked(
    const std::vector<RealizedPair>& pairs, const StyleChain& styles, std::size_t start,
    std::unique_ptr<Rows>* rows) {
  // Nesting depth is the document's to choose: deep bodies continue on new stack segments.
  if (parallel::remaining_stack() >= parallel::kStackRedZone) [[likely]]
    return push_pairs(pairs, styles, start, rows);
  return push_pairs_grown(pairs, styles, start, rows);
}

SourceResult<void> Resolver::push_pairs(const std::vector<RealizedPair>& pairs,
                                        const StyleChain& styles, std::size_t start,
                                        std::unique_ptr<Rows>* rows) {
  // Most pairs push one item: a long row takes its room at once rather than doubling
  // its way up, moving every item at each step. Rows cut at line breaks leave the stack
  // holding one row at a time, which needs no such room.
  // A single pair needs no room taken ahead: the push grows the stack as it would. The
  // room left and the room the pairs take are read in bytes, where the stack's size and
  // capacity and the pairs' count would each be a division.
  const auto* const used = reinterpret_cast<const char*>(items.data() + items.size());
  const auto* const held = reinterpret_cast<const char*>(items.data() + items.capacity());
  const auto pair_bytes =
      static_cast<std::size_t>(reinterpret_cast<const char*>(pairs.data() + pairs.size()) -
                               reinterpret_cast<const char*>(pairs.data()));
  std::size_t need = 0;
  if constexpr (sizeof(RawMathItem) % sizeof(RealizedPair) == 0) {
    need = pair_bytes * (sizeof(RawMathItem) / sizeof(RealizedPair));
  } else {
    need = pairs.size() * sizeof(RawMathItem);
  }
  if (pair_bytes > sizeof(RealizedPair) && need > static_cast<std::size_t>(held - used)) {
    const std::size_t want = items.size() + pairs.size();
    // The element's table is asked for once, not once per pair: its lookup is out of line.
    const Element linebreak = LinebreakElem::elem();
    const bool breaks = rows != nullptr &&
                        std::any_of(pairs.begin(), pairs.end(), [linebreak](const RealizedPair& p) {
                          return p.content->elem() == linebreak;
                        });
    if (!breaks) items.reserve(std::max(want, items.capacity() * 2));
  }
  // The pairs live together, so a chain the same as the last one read holds the same
  // entries: its fields are looked up again only when the chain changes.
  ChainFields fields;
  const StyleChain* read = nullptr;
  KeyBits key;
  StyledTable* styled = nullptr;
  const ConstructTable& constructs = construct_table();
  // The chain's fields, read again when it is not the last one read.
  const auto read_chain = [&](const StyleChain& chain) __attribute__((always_inline)) {
    if (read == nullptr || !read->same(chain)) {
      fields = fields_of(chain);
      key = KeyBits(style_key(fields));
      read = &chain;
      if (styled == nullptr) styled = &styled_table();
    }
  };
  for (const RealizedPair& p : pairs) {
    const ChainFields* known = nullptr;
    Construct kind = Construct::Symbol;
    if (constructs.symbol(*p.content)) {
      // Most pairs are symbols of one character, a glyph each: made here, without the
      // general path. Most of those are a single ASCII byte; the rest (operators,
      // relations, large operators) are one scalar of a few bytes.
      read_chain(p.styles);
      const std::string_view text = p.content->elem_data<SymbolElem>().text.text.view();
      char32_t scalar = 0;
      if (single_scalar(text, scalar)) {
        const StyledChar* sc = styled_char(*styled, scalar, key, fields);
        if (sc == nullptr) continue;
        push_glyph(*this, *p.content, p.styles, fields, sc->text, sc->first, sc->cls);
        continue;
      }
      known = &fields;
    } else if (constructs.space(*p.content)) {
      kind = Construct::Space;
      // A space after a component of a body that is finished as a whole becomes a bit
      // of that component. Bodies resolved into the stack of a construct keep their
      // spaces as items: the construct counts what its body pushed. The stack is above
      // `start` when its end is: its size would take a division at every space.
      if (rows != nullptr && items.begin() + static_cast<std::ptrdiff_t>(start) < items.end()) {
        if (MathItem* top = items.back().item()) {
          if (Component* c = top->component()) {
            c->props.space_after = true;
            continue;
          }
        }
      }
    } else {
      kind = constructs.probe(*p.content);
      if (kind == Construct::Text) {
        read_chain(p.styles);
        if (const utils::SharedString& text = p.content->elem_data<TextElem>().text.text;
            !text.empty() && text.view()[0] >= '0' && text.view()[0] <= '9') {
          // A number, the most common text: upright unless the chain says otherwise. A
          // digit's form is the one kept for symbols; a longer number whose characters
          // style as themselves keeps its own text.
          ChainFields upright = fields;
          upright.italic = fields.italic.value_or(false);
          const std::string_view line = text.view();
          const utils::SharedString* form = nullptr;
          const std::uint8_t number_key = upright_key(key.key());
          if (line.size() == 1) {
            const StyledChar* sc =
                styled_char(*styled, static_cast<unsigned char>(line[0]), number_key, upright);
            if (sc != nullptr) form = &sc->text;
          } else if (number_as_itself(line, upright, number_key)) {
            form = &text;
          }
          if (form != nullptr) {
            push_component(PlainNumber{*form}, ChainProps{fields, std::nullopt, p.content->span()},
                           p.styles);
            continue;
          }
        }
        known = &fields;
      }
    }
    if (auto done = dispatch(*this, *p.content, kind, p.styles, known); !done) return done;
    if (rows != nullptr && kind == Construct::Linebreak) {
      if (auto done = cut_rows(start, *rows, styles); !done) return done;
    }
  }
  return {};
}

SourceResult<void> Resolver::resolve_into(Part<MathItem>& out, const Content& content,
                                          const StyleChain& styles) {
  out = Part<MathItem>::make_in(*region, SpaceItem{});
  return resolve_in_space(*out, content, styles);
}

namespace {

// resolve_to for an item that is not a space, which is built aside and moved over it.
[[gnu::noinline]] SourceResult<void> resolve_over(Resolver& r, MathItem& out,
                                                  const Content& content,
                                                  const StyleChain& styles) {
  MathItem made(SpaceItem{});
  if (auto done = r.resolve_in_space(made, content, styles); !done) return done;
  out = std::move(made);
  return {};
}

}  // namespace

// Nearly every item given is a space, which its body is built in: the frame of the
// other case stays out of that one's way.
SourceResult<void> Resolver::resolve_to(MathItem& out, const Content& content,
                                        const StyleChain& styles) {
  if (out.v.index() == 2) return resolve_in_space(out, content, styles);
  return resolve_over(*this, out, content, styles);
}

SourceResult<MathItem*> Resolver::resolve_pushed(const Content& content, const StyleChain& styles) {
  // Built aside and pushed: a body of one glyph, the most common base, is then made in
  // place, without the body loop.
  MathItem made(SpaceItem{});
  if (auto done = resolve_in_space(made, content, styles); !done)
    return std::unexpected(std::move(done.error()));
  // Pushed as a space, which owns nothing, and moved over: the push is then inlined, and
  // the entry is known to hold the item.
  MathItem& slot = items.emplace_back(std::in_place).i;
  return ::new (static_cast<void*>(&slot)) MathItem(std::move(made));
}

namespace {

// resolve_into_item, inlined where the equation's own body is resolved: that call's frame
// is a share of an equation of one glyph.
[[gnu::always_inline]] inline SourceResult<MathItem> into_item(Resolver& r, const Content& content,
                                                               const StyleChain& styles) {
  // Built in the returned value itself, as a part's item is: a body of one glyph or of
  // one plain row takes no move at all.
  SourceResult<MathItem> out(std::in_place, SpaceItem{});
  if (auto done = r.resolve_in_space(*out, content, styles); !done)
    out = std::unexpected(std::move(done.error()));
  return out;
}

}  // namespace

SourceResult<MathItem> Resolver::resolve_into_item(const Content& content,
                                                   const StyleChain& styles) {
  return into_item(*this, content, styles);
}

SourceResult<void> Resolver::cut_rows(std::size_t start, std::unique_ptr<Rows>& rows,
                                      const StyleChain& styles) {
  std::size_t row_start = start;
  // Cutting a row moves its items off the stack but leaves them there: the stack keeps its
  // size until the end.
  RawMathItem* const stack = items.data();
  const std::size_t size = items.size();
  SegmentSizes sizes;
  while (row_start < size) {
    const auto k = static_cast<std::size_t>(
        process::find_break(stack + row_start, stack + size, sizes) - stack);
    if (k == size) break;
    if (auto c = check_cancelled(engine); !c) return c;
    if (!rows) rows = std::make_unique<Rows>();
    Rows& r = *rows;
    if (r.count > 0) {
      r.done.push_back(multiline::close_row(r.last, styles, group_props(styles)));
      r.widest = std::max(r.widest, r.done.back().segments.size());
    }
    process::preprocess_row(stack + row_start, stack + k, r.count > 0, sizes, r.last);
    // Left a space, as the row's points are: the stack's teardown then skips it at once.
    stack[k].drop_mark();
    ++r.count;
    row_start = k + 1;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(start),
              items.begin() + static_cast<std::ptrdiff_t>(row_start));
  return {};
}

bool Resolver::plain_from(std::size_t start) const {
  return std::none_of(items.begin() + static_cast<std::ptrdiff_t>(start), items.end(),
                      [](const RawMathItem& raw) { return raw.item() == nullptr; });
}

SourceResult<MathItem> Resolver::finish_item(std::size_t start, const StyleChain& styles,
                                             std::unique_ptr<Rows>* cut) {
  // A row's items without its spacing: the one item, or a group of them.
  const auto one_or_group = [&](RawList& raws) -> MathItem {
    ItemList list;
    list.reserve(raws.size());
    for (RawMathItem& raw : raws) {
      if (MathItem* i = raw.item()) list.push_back(std::move(*i));
    }
    if (list.size() == 1) return std::move(list.front());
    return make_group(std::move(list), styles);
  };
  // The rows, each padded with empty groups to the widest one's alignment segments.
  const auto rows_item = [&](MultilineItem multi, std::size_t widest) -> MathItem {
    for (AlignedRow& row : multi.rows) {
      while (row.segments.size() < widest) row.segments.push_back(make_group({}, styles));
    }
    return make_component(std::move(multi), props(styles, std::nullopt, Span::detached()), styles);
  };
  if (cut != nullptr && *cut) {
    // Breaks a nested body left on the stack end rows as well.
    if (auto c = cut_rows(start, *cut, styles); !c) return std::unexpected(std::move(c.error()));
    Rows& r = **cut;
    bool significant = true;
    RawList final_row;
    process::preprocess_row(items.data() + start, items.data() + items.size(), true, true,
                            final_row, significant);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(start), items.end());
    if (!significant) {
      // The last break goes: what is left after it joins the row before.
      multiline::join_row(r.last, final_row);
      final_row.clear();
      if (r.count == 1) {
        ItemList list = multiline::row_items(r.last);
        if (list.size() == 1) return std::move(list.front());
        return make_group(std::move(list), styles);
      }
    }
    if (auto c = check_cancelled(engine); !c) return std::unexpected(std::move(c.error()));
    MultilineItem multi;
    multi.rows = std::move(r.done);
    multi.rows.reserve(multi.rows.size() + 2);
    std::size_t widest = r.widest;
    const MathProperties grouped = group_props(styles);
    multi.rows.push_back(multiline::close_row(r.last, styles, grouped));
    widest = std::max(widest, multi.rows.back().segments.size());
    if (significant) {
      multi.rows.push_back(multiline::split_at_align(
          final_row.data(), final_row.data() + final_row.size(), styles, grouped));
      widest = std::max(widest, multi.rows.back().segments.size());
    }
    return rows_item(std::move(multi), widest);
  }
  const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
  // Most bodies are one row without alignment points: their items move once, into the
  // list the group keeps.
  if (plain_from(start)) {
    ItemList list = process::preprocess_plain(first, items.end());
    items.erase(first, items.end());
    if (list.size() == 1) return SourceResult<MathItem>(std::in_place, std::move(list.front()));
    return SourceResult<MathItem>(std::in_place, GroupKind{std::move(list)},
                                  props(styles, std::nullopt, Span::detached()), styles);
  }
  Preprocessed pre = process::preprocess(first, items.end(), false);
  items.erase(first, items.end());
  if (pre.linebreaks == 0) return one_or_group(pre.items);
  MultilineItem multi;
  std::size_t widest = 0;
  RawMathItem* row_start = pre.items.data();
  RawMathItem* const end = pre.items.data() + pre.items.size();
  for (RawMathItem* p = row_start;; ++p) {
    if (p == end || p->is_linebreak()) {
      if (auto c = check_cancelled(engine); !c) return std::unexpected(std::move(c.error()));
      multi.rows.push_back(multiline::split_at_align(row_start, p, styles, group_props(styles)));
      widest = std::max(widest, multi.rows.back().segments.size());
      if (p == end) break;
      row_start = p + 1;
    }
  }
  return rows_item(std::move(multi), widest);
}

namespace {

// The region of an equation's parts, kept by the arenas with its first block inline:
// most equations take no block beyond it.
constexpr std::size_t kInline = 8192;
struct Kept {
  explicit Kept(std::pmr::memory_resource& blocks) : region(blocks, first, sizeof(first)) {}
  parts::Region region;
  alignas(std::max_align_t) std::byte first[kInline];
};

// The allocation a kept region last went back from on this thread, taken again by the
// thread's next equation: one equation after another needs no allocation for it. Plain
// values, so they stay readable while the thread's other values are torn down.
constexpr std::align_val_t kKeptAlign{alignof(std::max_align_t)};
constinit thread_local void* t_spare_kept = nullptr;
constinit thread_local std::size_t t_spare_bytes = 0;
constinit thread_local bool t_spare_closed = false;

// Gives the spare back when the thread ends; once it has, allocations go straight back.
struct SpareKept {
  SpareKept() = default;
  SpareKept(const SpareKept&) = delete;
  SpareKept& operator=(const SpareKept&) = delete;
  ~SpareKept() {
    if (t_spare_kept != nullptr) ::operator delete(t_spare_kept, t_spare_bytes, kKeptAlign);
    t_spare_kept = nullptr;
    t_spare_closed = true;
  }
};
thread_local SpareKept t_spare_guard;

template <class T>
struct KeptAllocator {
  using value_type = T;
  static_assert(alignof(T) <= alignof(std::max_align_t));
  KeptAllocator() noexcept = default;
  template <class U>
  KeptAllocator(const KeptAllocator<U>&) noexcept {}  // NOLINT

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (t_spare_kept != nullptr && t_spare_bytes == bytes)
      return static_cast<T*>(std::exchange(t_spare_kept, nullptr));
    return static_cast<T*>(::operator new(bytes, kKeptAlign));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (t_spare_kept == nullptr && !t_spare_closed) {
      static_cast<void>(&t_spare_guard);  // registers the thread's teardown of the spare
      t_spare_kept = p;
      t_spare_bytes = bytes;
      return;
    }
    ::operator delete(p, bytes, kKeptAlign);
  }
  template <class U>
  bool operator==(const KeptAllocator<U>&) const noexcept {
    return true;
  }
};

parts::Region& new_region(Arenas& arenas) {
  auto kept = std::allocate_shared<Kept>(KeptAllocator<Kept>(), arenas.bump);
  parts::Region& region = kept->region;
  arenas.keep(std::move(kept));
  return region;
}

}  // namespace

SourceResult<MathItem> resolve_equation(const Content& equation, Engine& engine,
                                        const Locator& locator, Arenas& arenas,
                                        const StyleChain& styles) {
  timing::TimingScope scope("math ir creation");
  // The items' lists and boxed kinds live as long as the arenas, which the caller keeps
  // past the items: none of them is freed on its own. The arenas keep the region too, so
  // a list that grows after resolution still finds it.
  parts::Region* region = &new_region(arenas);
  const parts::RegionScope in_region(*region);
  // The stack of pushed items is shared by every nesting level and ends empty. Its buffer
  // goes on to the thread's next equation, which spares an allocation each; a nested
  // equation finds none and makes its own, and a buffer grown large is let go.
  thread_local std::vector<RawMathItem> spare;
  constexpr std::size_t kKept = 256;
  Resolver r(SplitLocator(locator), engine, arenas, std::move(spare));
  // Starting at a size most equations stay within spares the moves of its first doublings.
  r.items.reserve(16);
  auto root = into_item(r, equation.elem_data<EquationElem>().body, styles);
  r.items.clear();
  // A swap rather than a move: the spare is known empty, and a move assignment would tear
  // its items and buffer down first.
  if (r.items.capacity() <= kKept && spare.capacity() == 0) spare.swap(r.items);
  // Only the tree is left of what the region holds.
  region->plain = !region->owning;
  return root;
}

}  // namespace morvane::library::math::ir

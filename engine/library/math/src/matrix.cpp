// Matrices, vectors and cases: delimiters and their pairs, augmentation lines and their
// fold, and the matrix constructor and set rule with its `gap` shorthand and rows.

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/utils/math_class.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

std::optional<char32_t> single(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const utils::Decoded d = utils::decode_utf8(text, 0);
  if (!d.valid || d.length != text.size()) return std::nullopt;
  return d.scalar;
}

// An absent delimiter becomes the none value, and a present one a string of one character.
Value char_value(std::optional<char32_t> c) {
  if (!c) return Value();
  std::string s;
  utils::append_utf8(s, *c);
  return Value(Str{SharedString(s)});
}

// The closing side of a pair given by its opening side.
math::Delimiter inferred_close(const math::Delimiter& open) {
  // No opening side means no closing side either, so passing none for the pair removes both.
  if (!open.c) return {};
  const char32_t c = *open.c;
  // Square and curly brackets are listed because their partners lie two code points apart: "[" is
  // 0x5B and "]" is 0x5D. The neighbour rule below would pick the character between them.
  switch (c) {
    case U'[':
      return {U']'};
    case U']':
      return {U'['};
    case U'{':
      return {U'}'};
    case U'}':
      return {U'{'};
    default:
      break;
  }
  const auto cls = utils::default_math_class(c);
  // Guards the step to a neighbouring code point: a result outside Unicode or among the surrogates
  // becomes an absent delimiter instead of an invalid character.
  const auto valid = [](std::int64_t x) -> math::Delimiter {
    if (x < 0 || x > 0x10FFFF || (x >= 0xD800 && x <= 0xDFFF)) return {};
    return {static_cast<char32_t>(x)};
  };
  // An opening character pairs with the next code point and a closing one with the previous: "("
  // is 0x28 and gives 0x29, which is ")". Other characters, such as "|", close with themselves.
  if (cls == utils::MathClass::Opening) return valid(static_cast<std::int64_t>(c) + 1);
  if (cls == utils::MathClass::Closing) return valid(static_cast<std::int64_t>(c) - 1);
  return {c};
}

}  // namespace

// Accepts characters whose default math class is opening, closing or fence, and reports others by
// quoting them. The side is not checked, so ")" may serve as the opening delimiter.
StrResult<math::Delimiter> math::Delimiter::of_char(char32_t c) {
  const auto cls = utils::default_math_class(c);
  if (cls == utils::MathClass::Opening || cls == utils::MathClass::Closing ||
      cls == utils::MathClass::Fence) {
    return Delimiter{c};
  }
  std::string s = "invalid delimiter: \"";
  utils::append_utf8(s, c);
  s += '"';
  return std::unexpected(SharedString(s));
}

Value Cast<math::Delimiter>::into(const math::Delimiter& d) { return char_value(d.c); }
bool Cast<math::Delimiter>::castable(const Value& v) {
  return v.kind() == Value::Kind::None || v.kind() == Value::Kind::Symbol ||
         v.kind() == Value::Kind::Str;
}
// None is a valid input and means no delimiter. Symbols and strings must hold exactly one
// character, with an error worded for each, before `of_char` checks the class.
HintedStrResult<math::Delimiter> Cast<math::Delimiter>::from(const Value& v) {
  std::optional<char32_t> c;
  if (v.kind() == Value::Kind::None) return math::Delimiter{};
  if (const Symbol* s = v.get_if<Symbol>()) {
    c = single(symbol_get(*s));
    if (!c) return std::unexpected(HintedString("expected a single-codepoint symbol"));
  } else if (const Str* text = v.get_if<Str>()) {
    c = single(text->text.view());
    if (!c) return std::unexpected(HintedString("expected exactly one character"));
  } else {
    return std::unexpected(info().error(v));
  }
  auto d = math::Delimiter::of_char(*c);
  if (!d) return std::unexpected(HintedString(std::move(d.error())));
  return *d;
}
CastInfo Cast<math::Delimiter>::info() {
  return CastInfo::of(Value::Kind::None) + CastInfo::of(Value::Kind::Symbol) +
         CastInfo::of(Value::Kind::Str);
}

// Always writes both sides as an array of two. Reading it back takes each side as given, so an
// inferred closing side survives being stored in a style.
Value Cast<math::DelimiterPair>::into(const math::DelimiterPair& d) {
  return Value(array_from({char_value(d.open.c), char_value(d.close.c)}));
}
bool Cast<math::DelimiterPair>::castable(const Value& v) {
  return v.kind() == Value::Kind::Array || Cast<math::Delimiter>::castable(v);
}
HintedStrResult<math::DelimiterPair> Cast<math::DelimiterPair>::from(const Value& v) {
  if (const Array* a = v.get_if<Array>()) {
    // An array names both sides explicitly and nothing is inferred: `("[", none)` keeps only the
    // left bracket. A length other than two is an error that states the count found.
    if (a->items.size() != 2) {
      return std::unexpected(HintedString(
          SharedString("expected 2 delimiters, found " + std::to_string(a->items.size()))));
    }
    auto open = Cast<math::Delimiter>::from(a->items[0]);
    if (!open) return std::unexpected(std::move(open.error()));
    auto close = Cast<math::Delimiter>::from(a->items[1]);
    if (!close) return std::unexpected(std::move(close.error()));
    return math::DelimiterPair{*open, *close};
  }
  if (Cast<math::Delimiter>::castable(v)) {
    auto open = Cast<math::Delimiter>::from(v);
    if (!open) return std::unexpected(std::move(open.error()));
    // A lone delimiter is the opening side: "[" gives "[" and "]", while "]" gives the reversed
    // pair.
    return math::DelimiterPair{*open, inferred_close(*open)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<math::DelimiterPair>::info() {
  return CastInfo::of(Value::Kind::Array) + Cast<math::Delimiter>::info();
}

Value Cast<math::AugmentOffsets>::into(const math::AugmentOffsets& o) {
  std::vector<Value> items;
  items.reserve(o.list.size());
  for (std::int64_t n : o.list) items.push_back(Value(n));
  return Value(array_from(std::move(items)));
}
bool Cast<math::AugmentOffsets>::castable(const Value& v) {
  return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Array;
}
HintedStrResult<math::AugmentOffsets> Cast<math::AugmentOffsets>::from(const Value& v) {
  // A single integer is shorthand for a list of one. An empty array is accepted too and means no
  // lines.
  if (const auto* n = v.get_if<std::int64_t>()) return math::AugmentOffsets{{*n}};
  if (const Array* a = v.get_if<Array>()) {
    math::AugmentOffsets out;
    out.list.reserve(a->items.size());
    for (const Value& item : a->items) {
      auto n = Cast<std::int64_t>::from(item);
      if (!n) return std::unexpected(std::move(n.error()));
      out.list.push_back(*n);
    }
    return out;
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<math::AugmentOffsets>::info() {
  return CastInfo::of(Value::Kind::Int) + CastInfo::of(Value::Kind::Array);
}

Value Cast<math::Augment>::into(const math::Augment& a) {
  // Uses the short integer form only when it loses nothing: one vertical line, no horizontal ones
  // and an automatic stroke. A vertical line at 2 becomes the value 2, which `from` reads back to
  // the same setting.
  if (a.stroke.is_auto() && a.hline.list.empty() && a.vline.list.size() == 1)
    return Value(a.vline.list[0]);
  Dict d;
  dict_insert(d, "hline", Cast<math::AugmentOffsets>::into(a.hline));
  dict_insert(d, "vline", Cast<math::AugmentOffsets>::into(a.vline));
  dict_insert(d, "stroke", Cast<Smart<Stroke>>::into(a.stroke));
  return Value(std::move(d));
}
bool Cast<math::Augment>::castable(const Value& v) {
  return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Dict;
}
HintedStrResult<math::Augment> Cast<math::Augment>::from(const Value& v) {
  // A bare integer is the offset of one vertical line, with no horizontal lines and an automatic
  // stroke.
  if (const auto* n = v.get_if<std::int64_t>()) return math::Augment{{}, {{*n}}, {}};
  if (const Dict* src = v.get_if<Dict>()) {
    // Entries are taken out of a copy, so the caller's dictionary keeps its contents.
    Dict d = *src;
    math::Augment out;
    // Each key is paired with the field it fills. A missing key leaves that list empty, and a
    // value that does not cast ends the whole conversion with its error.
    for (auto [key, place] : {std::pair{"hline", &out.hline}, std::pair{"vline", &out.vline}}) {
      if (auto item = dict_take(d, key)) {
        auto o = Cast<math::AugmentOffsets>::from(*item);
        if (!o) return std::unexpected(std::move(o.error()));
        *place = std::move(*o);
      }
    }
    if (auto item = dict_take(d, "stroke")) {
      auto s = Cast<Stroke>::from(*item);
      if (!s) return std::unexpected(std::move(s.error()));
      out.stroke = Smart<Stroke>::custom(std::move(*s));
    }
    return out;
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<math::Augment>::info() {
  return CastInfo::of(Value::Kind::Int) + CastInfo::of(Value::Kind::Dict);
}

namespace math {

// Combines an inner setting with the one around it. Only the stroke is merged; the line offsets
// come from the inner setting alone.
std::optional<Augment> fold(const std::optional<Augment>& inner,
                            const std::optional<Augment>& outer) {
  // An inner none switches the lines off, whatever the outer setting says.
  if (!inner) return std::nullopt;
  if (!outer) return inner;
  Augment out = *inner;
  // An automatic inner stroke takes the outer one whole. If both are custom they are folded with
  // the inner as the first argument, and if only the inner is custom it stays as copied.
  if (inner->stroke.is_auto()) {
    out.stroke = outer->stroke;
  } else if (outer->stroke.is_custom()) {
    out.stroke = Smart<Stroke>::custom(
        library::fold(inner->stroke.custom_value(), outer->stroke.custom_value()));
  }
  return out;
}

void hash_value(utils::StableHasher& h, const DelimiterPair& d) {
  for (const Delimiter* side : {&d.open, &d.close}) {
    // The presence byte keeps a missing side distinct, so a pair with only an opening "|" feeds
    // different data to the hasher than one with only a closing "|".
    h.write_u8(side->c ? 1 : 0);
    if (side->c) h.write_u32(static_cast<std::uint32_t>(*side->c));
  }
}
void hash_value(utils::StableHasher& h, const Augment& a) {
  for (const AugmentOffsets* o : {&a.hline, &a.vline}) {
    h.write_u64(o->list.size());
    for (std::int64_t n : o->list) h.write_i64(n);
  }
  library::hash_value(h, a.stroke);
}
void debug_value(std::string& out, const DelimiterPair& d) {
  out += library::debug(Cast<DelimiterPair>::into(d));
}
// Prints the cast value, so an augmentation of one plain vertical line shows as an integer and not
// as a dictionary.
void debug_value(std::string& out, const Augment& a) {
  out += library::debug(Cast<Augment>::into(a));
}

namespace {

// The named arguments of both the constructor and the set rule, in their order.
struct MatSettings {
  std::optional<DelimiterPair> delim;
  std::optional<HAlignment> align;
  // The outer level says whether the argument was passed and the inner one whether it was none.
  // Merging them would make an explicit none look like an omitted argument.
  std::optional<std::optional<Augment>> augment;
  std::optional<Rel> row_gap;
  std::optional<Rel> column_gap;
};

SourceResult<MatSettings> mat_settings(Args& args) {
  MatSettings s;
  auto delim = named<DelimiterPair>(args, "delim");
  if (!delim) return std::unexpected(std::move(delim.error()));
  s.delim = *delim;
  auto align = named<HAlignment>(args, "align");
  if (!align) return std::unexpected(std::move(align.error()));
  s.align = *align;
  auto augment = named<std::optional<Augment>>(args, "augment");
  if (!augment) return std::unexpected(std::move(augment.error()));
  s.augment = std::move(*augment);
  auto gap = named<Rel>(args, "gap");
  if (!gap) return std::unexpected(std::move(gap.error()));
  auto row_gap = named<Rel>(args, "row-gap");
  if (!row_gap) return std::unexpected(std::move(row_gap.error()));
  auto column_gap = named<Rel>(args, "column-gap");
  if (!column_gap) return std::unexpected(std::move(column_gap.error()));
  // `gap` fills in only where the specific argument is missing. With a gap of 1em and a row gap of
  // 2em, rows get 2em and columns 1em. If neither was passed, the field stays unset.
  s.row_gap = *row_gap ? *row_gap : *gap;
  s.column_gap = *column_gap ? *column_gap : *gap;
  return s;
}

}  // namespace

SourceResult<Content> mat_construct(Engine&, Args& args) {
  auto settings = mat_settings(args);
  if (!settings) return std::unexpected(std::move(settings.error()));
  std::vector<Arg> positional = args_detail::take_all_positional(args);
  // One array among the positional arguments makes the whole call row-wise. Without any, the
  // arguments are the cells of a single row, so `mat(1, 2, 3)` has one row of three.
  bool any_array = false;
  for (const Arg& a : positional) any_array = any_array || a.value.kind() == Value::Kind::Array;
  std::vector<std::vector<Content>> rows;
  if (any_array) {
    rows.reserve(positional.size());
    for (Arg& a : positional) {
      const Array* items = a.value.get_if<Array>();
      // Loose cells cannot be mixed with rows: once an array is present, a positional argument of
      // another kind fails with a cast error.
      if (items == nullptr) {
        return std::unexpected(
            args_detail::cast_failure(a, CastInfo::of(Value::Kind::Array).error(a.value)));
      }
      std::vector<Content> row;
      row.reserve(items->items.size());
      for (const Value& v : items->items) row.push_back(display(v));
      rows.push_back(std::move(row));
    }
  } else {
    std::vector<Content> row;
    row.reserve(positional.size());
    for (const Arg& a : positional) row.push_back(display(a.value));
    rows.push_back(std::move(row));
  }
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  // Pads short rows with empty content so the matrix is rectangular. Rows of three and one cells
  // give width 3, and the second gains two empty cells.
  for (auto& row : rows) row.resize(width, Content::empty());
  MatElem e;
  e.delim = settings->delim;
  e.align = settings->align;
  e.augment = std::move(settings->augment);
  e.row_gap = settings->row_gap;
  e.column_gap = settings->column_gap;
  e.rows = std::move(rows);
  return Content::make(std::move(e));
}

// Turns the same named arguments into styles. Settings that were not passed add no style, so they
// do not override a value set further out.
SourceResult<Styles> mat_set(Engine&, Args& args) {
  auto settings = mat_settings(args);
  if (!settings) return std::unexpected(std::move(settings.error()));
  Styles styles;
  const auto push = [&](std::uint8_t field, Value v) {
    styles.list.push_back(Style{MatElem::elem(), field, std::move(v), args.span(), {}});
  };
  if (settings->delim) push(MatElem::k_delim, Cast<DelimiterPair>::into(*settings->delim));
  if (settings->align) push(MatElem::k_align, Cast<HAlignment>::into(*settings->align));
  // True for an explicit none as well, since only the outer level is tested. The none is then
  // pushed as a style and can cancel an augmentation set further out.
  if (settings->augment) {
    push(MatElem::k_augment, Cast<std::optional<Augment>>::into(*settings->augment));
  }
  if (settings->row_gap) push(MatElem::k_row_gap, Value(*settings->row_gap));
  if (settings->column_gap) push(MatElem::k_column_gap, Value(*settings->column_gap));
  return styles;
}

}  // namespace math

}  // namespace morvane::library

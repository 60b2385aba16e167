// Accents: the table of marks and the texts that stand for them, the accent cast, and
// the accent functions that calling an accent symbol reaches.

#include <array>
#include <string>
#include <utility>

#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

// One row ties a combining character to the other texts that select it. A row's index also picks
// its call function, title and documentation, so the order of the table and the order of those
// arrays must stay the same.
struct Mark {
  char32_t combining;
  // Slots without an initializer are empty views, which `listed` skips. Four is the limit per row,
  // and the row for U+0305 already fills it.
  std::array<std::string_view, 4> others;  // empty past the last
};

// The number of rows is repeated as 19 in `Texts`, `make_functions` and `functions`, so a new mark
// means changing each of them as well.
constexpr std::array<Mark, 19> kMarks = {{
    {U'\u0300', {"`"}},
    {U'\u0301', {"\u00B4"}},
    {U'\u0302', {"^", "\u02C6"}},
    {U'\u0303', {"~", "\u223C", "\u02DC"}},
    {U'\u0304', {"\u00AF"}},
    {U'\u0305', {"-", "\u2013", "\u203E", "\u2212"}},
    {U'\u0306', {"\u02D8"}},
    {U'\u0307', {".", "\u02D9", "\u22C5"}},
    {U'\u0308', {"\u00A8"}},
    {U'\u20DB', {}},
    {U'\u20DC', {}},
    {U'\u030A', {"\u2218", "\u25CB"}},
    {U'\u030B', {"\u02DD"}},
    {U'\u030C', {"\u02C7"}},
    {U'\u20D6', {"\u2190"}},
    {U'\u20D7', {"\u2192", "\u27F6"}},
    {U'\u20E1', {"\u2194", "\u2194\uFE0E", "\u27F7"}},
    {U'\u20D0', {"\u21BC"}},
    {U'\u20D1', {"\u21C0"}},
}};

bool listed(const Mark& m, std::string_view text) {
  for (std::string_view o : m.others) {
    // Without the emptiness test, an empty `text` would match the unused slots of nearly every
    // row.
    if (!o.empty() && o == text) return true;
  }
  return false;
}

// The one character of `text`, if it is exactly one.
std::optional<char32_t> single(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const utils::Decoded d = utils::decode_utf8(text, 0);
  // The decoded length must cover the whole text: "ab" decodes one byte out of two and is refused,
  // while a single multi-byte character passes.
  if (!d.valid || d.length != text.size()) return std::nullopt;
  return d.scalar;
}

// The table is asked first, so "^" becomes U+0302 instead of staying a caret. A single character
// that is not in the table is kept as it is, and anything else gives `failure` as the error.
HintedStrResult<math::Accent> from_text(std::string_view text, const char* failure) {
  if (auto c = math::Accent::combining(text)) return math::Accent{*c};
  if (auto c = single(text)) return math::Accent{*c};
  return std::unexpected(HintedString(SharedString(failure)));
}

std::string utf8(char32_t c) {
  std::string s;
  utils::append_utf8(s, c);
  return s;
}

}  // namespace

std::optional<char32_t> math::Accent::combining(std::string_view text) {
  const std::optional<char32_t> one = single(text);
  for (const Mark& m : kMarks) {
    // Either the combining character itself or one of the row's texts matches. The texts are
    // compared whole, which lets the two-codepoint entry U+2194 U+FE0E match although `single`
    // gives nothing for it.
    if ((one && *one == m.combining) || listed(m, text)) return m.combining;
  }
  return std::nullopt;
}

Value Cast<math::Accent>::into(math::Accent a) { return Value(Str{SharedString(utf8(a.c))}); }
// Looks only at the kind of value. A string of two letters is castable here, yet `from` still
// rejects it.
bool Cast<math::Accent>::castable(const Value& v) {
  return v.kind() == Value::Kind::Str || v.kind() == Value::Kind::Symbol ||
         Cast<Content>::castable(v);
}
HintedStrResult<math::Accent> Cast<math::Accent>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>())
    return from_text(s->text.view(), "expected exactly one character");
  if (const Symbol* s = v.get_if<Symbol>())
    return from_text(symbol_get(*s), "expected exactly one character");
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    // Content counts only when it is a bare symbol element whose text passes `from_text`. Content
    // of another element type gets the same message as a symbol with too many codepoints.
    if (c && c->is<SymbolElem>()) {
      return from_text(c->elem_data<SymbolElem>().text.text.view(),
                       "expected a single-codepoint symbol");
    }
    return std::unexpected(HintedString(SharedString("expected a single-codepoint symbol")));
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<math::Accent>::info() {
  return CastInfo::of(Value::Kind::Str) + CastInfo::of(Value::Kind::Content);
}

void gen::debug_value(std::string& out, math::Accent a) {
  out += '"';
  utils::append_utf8(out, a.c);
  out += '"';
}

namespace math {

namespace {

// Shared body of the per-row functions. Arguments are read in the order base, size, dotless, and
// the first failure is returned. Options that were not passed stay unset on the element, not
// filled with a default here.
SourceResult<Value> accent_call(Args& args, char32_t c) {
  auto base = expect<Content>(args, "base");
  if (!base) return std::unexpected(std::move(base.error()));
  auto size = named<Rel>(args, "size");
  if (!size) return std::unexpected(std::move(size.error()));
  auto dotless = named<bool>(args, "dotless");
  if (!dotless) return std::unexpected(std::move(dotless.error()));
  AccentElem e;
  e.base = std::move(*base);
  e.accent = Accent{c};
  e.size = *size;
  e.dotless = *dotless;
  return Value(Content::make(std::move(e)));
}

// The row is a template parameter because the function table stores plain function pointers, which
// cannot carry a captured character.
template <std::size_t Row>
SourceResult<Value> row_call(Engine&, Args& args) {
  return accent_call(args, kMarks[Row].combining);
}

CastInfo content_info() { return Cast<Content>::info(); }

const ParamInfo kParams[] = {
    ParamInfo{"base", "The base to which the accent is applied.",
              +[]() { return Cast<Content>::info(); }, nullptr, true, false, false, true},
    ParamInfo{"size", "The size of the accent, relative to the width of the base.",
              +[]() { return Cast<Rel>::info(); }, nullptr, false, true, false, false},
    ParamInfo{"dotless", "Whether to remove the dot on top of lowercase i and j.",
              +[]() { return Cast<bool>::info(); }, nullptr, false, true, false, false},
};

struct Texts {
  std::array<std::string, 19> titles;
  std::array<std::string, 19> docs;
};

// Expands to one entry per row, in table order. The entries keep raw `c_str()` pointers into `t`,
// so `t` must outlive the array and its strings must not change afterwards.
template <std::size_t... Rows>
std::array<NativeFuncData, 19>* make_functions(const Texts& t, std::index_sequence<Rows...>) {
  return new std::array<NativeFuncData, 19>{NativeFuncData{"(..) => ..",
                                                           t.titles[Rows].c_str(),
                                                           t.docs[Rows].c_str(),
                                                           {},
                                                           kParams,
                                                           &content_info,
                                                           &row_call<Rows>}...};
}

// Built once; kept for the program's lifetime, as function values point into it.
const std::array<NativeFuncData, 19>& functions() {
  // Allocated and never freed, so the character pointers held by the function entries stay valid
  // even while static objects are destroyed. The texts have to be complete before `make_functions`
  // takes their addresses.
  static const Texts* texts = [] {
    auto* t = new Texts;
    for (std::size_t i = 0; i < kMarks.size(); ++i) {
      t->titles[i] = "Accent (" + utf8(kMarks[i].combining) + ")";
      t->docs[i] = "Adds the accent " + utf8(kMarks[i].combining) + " on an expression.";
    }
    return t;
  }();
  static const std::array<NativeFuncData, 19>* f =
      make_functions(*texts, std::make_index_sequence<19>());
  return *f;
}

}  // namespace

// Normalizes the text to its combining character, then finds the row to get the matching function.
// "~" and U+223C therefore return the same pointer. Text that names no mark gives null, which
// callers must check.
const NativeFuncData* get_accent_func(std::string_view text) {
  const std::optional<char32_t> c = Accent::combining(text);
  if (!c) return nullptr;
  for (std::size_t i = 0; i < kMarks.size(); ++i) {
    if (kMarks[i].combining == *c) return &functions()[i];
  }
  return nullptr;
}

}  // namespace math

}  // namespace morvane::library

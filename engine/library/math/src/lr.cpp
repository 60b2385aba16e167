// Delimited groups: `delimited`, the five named delimiter functions and the wrapper
// functions that calling an opening-delimiter symbol reaches.

#include <array>
#include <string>
#include <utility>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library::math {

namespace {

struct Pair {
  char32_t open;
  char32_t close;
};

// The row index ties each pair to its wrapper function, title and documentation. The size 33 is
// repeated in those arrays and in the index sequence, so a new pair changes them all. Lookup goes
// by the opening character, which therefore has to be unique in the table.
constexpr std::array<Pair, 33> kPairs = {{
    {U'(', U')'},           {U'\u27EE', U'\u27EF'}, {U'\u2987', U'\u2988'}, {U'\u2985', U'\u2986'},
    {U'\u2993', U'\u2994'}, {U'\u2995', U'\u2996'}, {U'{', U'}'},           {U'\u2983', U'\u2984'},
    {U'[', U']'},           {U'\u298D', U'\u2990'}, {U'\u298F', U'\u298E'}, {U'\u27E6', U'\u27E7'},
    {U'\u298B', U'\u298C'}, {U'\u2772', U'\u2773'}, {U'\u27EC', U'\u27ED'}, {U'\u2997', U'\u2998'},
    {U'\u27C5', U'\u27C6'}, {U'\u23B0', U'\u23B1'}, {U'\u23B1', U'\u23B0'}, {U'\u29D8', U'\u29D9'},
    {U'\u29DA', U'\u29DB'}, {U'\u27E8', U'\u27E9'}, {U'\u29FC', U'\u29FD'}, {U'\u2991', U'\u2992'},
    {U'\u2989', U'\u298A'}, {U'\u27EA', U'\u27EB'}, {U'\u231C', U'\u231D'}, {U'\u231E', U'\u231F'},
    {U'|', U'|'},           {U'\u2016', U'\u2016'}, {U'\u2980', U'\u2980'}, {U'\u2999', U'\u2999'},
    {U'\u299A', U'\u299A'},
}};

// The size is read before the body, and the first failure is returned. A size that was not passed
// goes on to `delimited` as unset.
SourceResult<Value> wrap(Args& args, Pair p) {
  auto size = named<Rel>(args, "size");
  if (!size) return std::unexpected(std::move(size.error()));
  auto body = expect<Content>(args, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  return Value(delimited(std::move(*body), p.open, p.close, *size));
}

// One instantiation per row gives every pair its own plain function pointer, with the pair fixed
// at compile time.
template <std::size_t Row>
SourceResult<Value> wrapper_call(Engine&, Args& args) {
  return wrap(args, kPairs[Row]);
}

CastInfo content_info() { return Cast<Content>::info(); }

const ParamInfo kWrapperParams[] = {
    ParamInfo{"size", "The size of the delimiters; unset follows the current size of lr.",
              +[]() { return Cast<Rel>::info(); }, nullptr, false, true, false, false},
    ParamInfo{"body", "The expression to wrap.", +[]() { return Cast<Content>::info(); }, nullptr,
              true, false, false, true},
};

// Titles and documentation of the wrappers, formatted once.
struct WrapperTexts {
  std::array<std::string, 33> titles;
  std::array<std::string, 33> docs;
};

// The strings live in a static object because the function entries keep only `c_str()` pointers to
// them. The first row produces the title "() Left/Right".
const WrapperTexts& wrapper_texts() {
  static const WrapperTexts texts = [] {
    WrapperTexts t;
    for (std::size_t i = 0; i < kPairs.size(); ++i) {
      std::string pair;
      utils::append_utf8(pair, kPairs[i].open);
      utils::append_utf8(pair, kPairs[i].close);
      t.titles[i] = pair + " Left/Right";
      t.docs[i] = "Wraps an expression in " + pair + ".";
    }
    return t;
  }();
  return texts;
}

// Entry i belongs to `kPairs[i]`, since the pack expands in ascending order. `get_lr_wrapper_func`
// depends on that match. Calling `wrapper_texts()` first makes sure the strings exist before their
// addresses are taken.
template <std::size_t... Rows>
std::array<NativeFuncData, 33>* make_wrappers(std::index_sequence<Rows...>) {
  const WrapperTexts& t = wrapper_texts();
  return new std::array<NativeFuncData, 33>{NativeFuncData{"(..) => ..",
                                                           t.titles[Rows].c_str(),
                                                           t.docs[Rows].c_str(),
                                                           {},
                                                           kWrapperParams,
                                                           &content_info,
                                                           &wrapper_call<Rows>}...};
}

// Built once; kept for the program's lifetime, as function values point into it.
const std::array<NativeFuncData, 33>& wrappers() {
  static const std::array<NativeFuncData, 33>* w = make_wrappers(std::make_index_sequence<33>());
  return *w;
}

}  // namespace

Content delimited(Content body, char32_t open, char32_t close, std::optional<Rel> size) {
  // Read before `body` is moved into the sequence below; afterwards the moved-from content could
  // no longer be relied on for its span.
  const Span span = body.span();
  LrElem e;
  e.size = size;
  // The delimiters become symbol elements inside the body, so the `LrElem` has no separate fields
  // for them here.
  e.body = sequence({symbol_elem_packed(open), std::move(body), symbol_elem_packed(close)});
  Content c = Content::make(std::move(e));
  // The group takes over the span of the body, so a diagnostic about the group points to the
  // wrapped expression.
  c.set_span(span);
  return c;
}

Content floor_call(Engine&, std::optional<Rel> size, Content body) {
  return delimited(std::move(body), U'\u230A', U'\u230B', size);
}
Content ceil_call(Engine&, std::optional<Rel> size, Content body) {
  return delimited(std::move(body), U'\u2308', U'\u2309', size);
}
// Mixes the two neighbours above: the opening side is the one from floor and the closing side the
// one from ceil.
Content round_call(Engine&, std::optional<Rel> size, Content body) {
  return delimited(std::move(body), U'\u230A', U'\u2309', size);
}
Content abs_call(Engine&, std::optional<Rel> size, Content body) {
  return delimited(std::move(body), U'|', U'|', size);
}
Content norm_call(Engine&, std::optional<Rel> size, Content body) {
  return delimited(std::move(body), U'\u2016', U'\u2016', size);
}

// Maps a symbol's text to the function that calling it runs. Text that is empty, invalid or longer
// than one character gives null, and so does a character that opens no pair, such as ")".
const NativeFuncData* get_lr_wrapper_func(std::string_view text) {
  // One character: a lookup on every symbol call allocates nothing.
  if (text.empty()) return nullptr;
  const utils::Decoded d = utils::decode_utf8(text, 0);
  if (!d.valid || d.length != text.size()) return nullptr;
  const char32_t c = d.scalar;
  // Floor and ceil have no row in `kPairs`. Their symbols lead to the named functions themselves,
  // so calling the symbol and calling the function are the same thing.
  if (c == U'\u2308') return &ceil_func;
  if (c == U'\u230A') return &floor_func;
  for (std::size_t i = 0; i < kPairs.size(); ++i) {
    // The address points into the array that is built once, so repeated lookups of one character
    // return equal pointers.
    if (kPairs[i].open == c) return &wrappers()[i];
  }
  return nullptr;
}

}  // namespace morvane::library::math

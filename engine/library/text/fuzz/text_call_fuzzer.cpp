// libFuzzer target over calls of the text elements: the input picks an element, then
// pairs of an argument name and a value from fixed tables. Whatever is given, the call
// ends in content or errors; styled content is then read back as shaping reads it, and
// decorations, shifts and small capitals compute their records. Never a crash, an
// exception or a read of the wrong type.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/smartquote.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/text/show.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/world.hpp"

namespace {

using namespace morvane::library;

// Spans resolve to no range here; everything else keeps the answers of the base World.
struct NoWorld final : World {
  std::optional<ByteRange> range(Span) const override { return std::nullopt; }
};
struct NoIntrospector : EmptyIntrospector {};

// The input's first byte, modulo the 11 entries, picks the element: byte 12 gives index 1,
// UnderlineElem. Reordering or adding entries changes which call a saved input stands for.
const ContentVtable* const kElements[] = {
    &TextElem::table(),       &UnderlineElem::table(), &OverlineElem::table(),
    &StrikeElem::table(),     &HighlightElem::table(), &SubElem::table(),
    &SuperElem::table(),      &SmallcapsElem::table(), &LinebreakElem::table(),
    &SmartQuoteElem::table(), &SpaceElem::table(),
};

// Indexed by a byte modulo the 46 entries, so bytes 0 and 46 both make a positional argument. The
// names of all the elements are pooled, which means an element is also given names that belong to
// others.
const char* const kNames[] = {
    nullptr,  // positional
    "font",
    "fallback",
    "style",
    "weight",
    "stretch",
    "size",
    "fill",
    "stroke",
    "tracking",
    "spacing",
    "cjk-latin-spacing",
    "baseline",
    "overhang",
    "top-edge",
    "bottom-edge",
    "lang",
    "region",
    "script",
    "dir",
    "hyphenate",
    "costs",
    "kerning",
    "alternates",
    "stylistic-set",
    "ligatures",
    "discretionary-ligatures",
    "historical-ligatures",
    "number-type",
    "number-width",
    "slashed-zero",
    "fractions",
    "features",
    "variations",
    "body",
    "text",
    "offset",
    "extent",
    "evade",
    "background",
    "radius",
    "typographic",
    "all",
    "justify",
    "double",
    "weight-delta",
};

Value str(const char* s) { return Value(Str{SharedString(s)}); }

// Each of the 32 values is reached by 8 different bytes; 47, for example, is 15 modulo 32 and
// gives "de". Only 31 falls through to the default, so a new case needs a larger modulus as well
// as a label.
Value pick_value(std::uint8_t b) {
  switch (b % 32) {
    case 0:
      return Value();
    case 1:
      return Value(AutoValue{});
    case 2:
      return Value(true);
    case 3:
      return Value(false);
    case 4:
      return Value(std::int64_t{0});
    case 5:
      return Value(std::int64_t{21});
    case 6:
      return Value(std::int64_t{-1});
    case 7:
      // 2^40 is too large for 32 bits, which tries casts that narrow an integer.
      return Value(std::int64_t{1} << 40);
    case 8:
      return Value(std::int64_t{700});
    case 9:
      return Value(1.5);
    case 10:
      return Value(Length{127 * 12, 0});
    case 11:
      return Value(Length{0, 1.5});
    case 12:
      return Value(Length{-127, -2});
    case 13:
      return Value(Ratio{0.5});
    case 14:
      return Value(Rel{Ratio{0.5}, Length{127, 0}});
    case 15:
      return str("de");
    case 16:
      return str("de-CH");
    case 17:
      return str("kern");
    case 18:
      return str("calt=0");
    case 19:
      return str("bold");
    case 20:
      return str("cap-height");
    case 21:
      return str("");
    case 22:
      return str("Libertinus Serif");
    case 23:
      return str("tabular");
    case 24:
      return Value(Content::empty());
    case 25:
      return Value(TextElem::packed(std::string_view("x")));
    case 26: {
      Array a;
      a.items.push_back(Value(std::int64_t{1}));
      a.items.push_back(Value(std::int64_t{3}));
      return Value(std::move(a));
    }
    // An array of mixed kinds, a string followed by an integer.
    case 27: {
      Array a;
      a.items.push_back(str("liga"));
      a.items.push_back(Value(std::int64_t{0}));
      return Value(std::move(a));
    }
    case 28: {
      Dict d;
      dict_insert(d, "hyphenation", Value(Ratio{0.5}));
      return Value(std::move(d));
    }
    // Two entries of different kinds, an integer and a ratio, so that a cast going entry by entry
    // may accept the first and still meet a value it must refuse.
    case 29: {
      Dict d;
      dict_insert(d, "wght", Value(std::int64_t{500}));
      dict_insert(d, "foo", Value(Ratio{0.1}));
      return Value(std::move(d));
    }
    case 30: {
      Dict d;
      dict_insert(d, "top-left", Value(Length{254, 0}));
      return Value(std::move(d));
    }
    default:
      return str("ar");
  }
}

// Reads `c` as shaping and the show rules would, under every style it carries.
void read_back(const Content& c) {
  const Content* at = &c;
  StyleChain root;
  std::vector<StyleChain> links;
  // At most two links are ever pushed, so with this reserve the vector does not reallocate, and a
  // reference to the first link stays valid while the second is made from it and used.
  links.reserve(2);
  links.push_back(root);
  // Only one styled layer is unwrapped. From here on, at points into the content passed in, and
  // the element inside is read under the styles of its wrapper; content without a wrapper is read
  // under the root chain, which has no styles.
  if (at->is<StyledElem>()) {
    links.push_back(links.back().chain(at->elem_data<StyledElem>().styles));
    at = &at->elem_data<StyledElem>().child;
  }
  // The results are dropped, as only getting through each read matters. These run for every
  // element kind, since they need nothing but the chain.
  const StyleChain& s = links.back();
  (void)text::families(s);
  (void)text::variant(s);
  (void)text::text_size(s);
  (void)text::text_dir(s);
  (void)text::language_name(s);
  (void)text::features(s);
  (void)TextElem::get_fill(s);
  (void)TextElem::get_costs(s);
  (void)TextElem::get_variations(s);
  // Each function is called only on the element it is written for, so the kind is tested first.
  if (at->is<UnderlineElem>()) (void)text::underline_decoration(*at, s).debug();
  if (at->is<OverlineElem>()) (void)text::overline_decoration(*at, s).debug();
  if (at->is<StrikeElem>()) (void)text::strike_decoration(*at, s).debug();
  if (at->is<HighlightElem>()) (void)text::highlight_decoration(*at, s).debug();
  if (at->is<SubElem>() || at->is<SuperElem>()) (void)text::shift_settings(*at, s).debug();
  if (at->is<SmallcapsElem>()) (void)text::smallcaps_mode(*at, s);
  // Goes through the field table instead of named getters, so a field added to the text element is
  // covered without a change here.
  for (const auto& f : TextElem::table().fields) (void)f.get_from_styles(s);
}

}  // namespace

// Byte 0 picks the element and each following pair of bytes one argument, name first and value
// second. The bytes 0, 16, 15 make a text call with lang set to "de".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to pick an element with. The upper limit keeps a call to 127
  // arguments at most.
  if (size == 0 || size > 256) return 0;
  // The engine is given handles to these four objects, so they are declared before it and
  // destroyed after it.
  NoWorld world;
  Traced traced;
  Sink sink;
  NoIntrospector intro;
  Engine engine(morvane::memo::Tracked<World>(world), nullptr,
                morvane::memo::Tracked<Introspector>(intro), morvane::memo::Tracked<Traced>(traced),
                morvane::memo::TrackedMut<Sink>(sink), Route());
  const ContentVtable& table = *kElements[data[0] % std::size(kElements)];
  std::vector<Arg> items;
  // A last byte without a partner makes no argument, and an input of one byte calls the element
  // with no arguments. Names may repeat, so duplicate arguments are tried too.
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const char* name = kNames[data[i] % std::size(kNames)];
    Arg a{Span::detached(), name ? std::optional<SharedString>(SharedString(name)) : std::nullopt,
          pick_value(data[i + 1]), Span::detached()};
    items.push_back(std::move(a));
  }
  // The constructor gets args by reference, and the same object is handed to finish afterwards, so
  // it has to be a named variable that outlives the call.
  Args args(Span::detached(), std::move(items));
  auto made = table.construct(engine, args);
  // The order matters: finish runs only once construction has succeeded, and the content is read
  // only when both have. Errors from either are a normal outcome and end this part quietly.
  if (made && finish(args)) {
    read_back(*made);
    (void)made->debug();
  }
  // The case functions over the bytes themselves, valid UTF-8 or not.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)morvane::library::text::apply(morvane::library::text::Case::Upper, bytes);
  (void)morvane::library::text::apply(morvane::library::text::Case::Lower, bytes);
  return 0;
}

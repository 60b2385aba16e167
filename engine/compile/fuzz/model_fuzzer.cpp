// libFuzzer target for paragraphs, lists, quotes, the emphasis elements, links, figures
// and the document structure: the input bytes choose calls and set rules of par, list,
// enum, terms, their items, quote, strong, emph, divider, heading, title, document, link,
// figure and caption, with arguments drawn from a pool of values (markers and supplements
// that fail or recurse, numbers at the ends of the integer range, odd dictionaries, URLs,
// positions, figure kinds, labels that may be missing), nested into each other. Each
// document is compiled, then realized with every list marker, item number and quote mark
// resolved as layout will; it ends with a result or errors, never a crash, a hang or an
// exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/realize/describe.hpp"
#include "one_file_world.hpp"

namespace {

using namespace morvane;
using namespace morvane::compile::fuzz;

constexpr std::size_t kMaxInput = 512;
// Without this limit a long input could nest far deeper: a call that holds another in its
// arguments needs only three bytes, so 512 bytes would reach about 170 levels.
constexpr int kMaxDepth = 6;

// Elements and their item forms are drawn alike, so an item such as enum.item can turn up outside
// its list, and a list can hold items of another kind.
constexpr const char* kElements[] = {
    "par",   "list",     "list.item", "enum",    "enum.item",     "terms",    "terms.item",
    "quote", "strong",   "emph",      "divider", "parbreak",      "par.line", "heading",
    "title", "document", "link",      "figure",  "figure.caption"};

constexpr const char* kNames[] = {"leading",        "spacing",
                                  "justify",        "justification-limits",
                                  "linebreaks",     "first-line-indent",
                                  "hanging-indent", "tight",
                                  "marker",         "indent",
                                  "body-indent",    "marker-align",
                                  "numbering",      "start",
                                  "full",           "reversed",
                                  "number-align",   "separator",
                                  "block",          "quotes",
                                  "attribution",    "delta",
                                  "body",           "numbering-scope",
                                  "depth",          "level",
                                  "offset",         "supplement",
                                  "outlined",       "bookmarked",
                                  "title",          "author",
                                  "keywords",       "description",
                                  "dest",           "kind",
                                  "caption",        "placement",
                                  "scope",          "gap",
                                  "position",       "alt"};

// The functions serve wherever a marker, numbering or supplement may be computed. One of them
// divides by d - 1, so it depends on the number it is given, and f calls itself without end, which
// the step budget has to stop. The label lbl exists only if some body picked below attaches it, so
// a reference to it can find none, one or several.
constexpr const char* kValues[] = {"1pt",
                                   "-2em",
                                   "0pt",
                                   "50%",
                                   "auto",
                                   "none",
                                   "true",
                                   "false",
                                   "0",
                                   "3",
                                   "-1",
                                   "9223372036854775807",
                                   "1.5",
                                   "\"simple\"",
                                   "\"optimized\"",
                                   "\"balanced\"",
                                   "\"1.a)\"",
                                   "\"i.\"",
                                   "\"*\"",
                                   "\"x\"",
                                   "[x]",
                                   "[]",
                                   "<lbl>",
                                   "()",
                                   "(:)",
                                   "([a], [b])",
                                   "(1, [b])",
                                   "(1, [b], [c])",
                                   "(amount: 1em, all: true)",
                                   "(all: 1)",
                                   "(spacing: (min: 90%, max: 110%))",
                                   "(tracking: (min: 1pt, max: 0pt))",
                                   "(spacing: 1)",
                                   "right + horizon",
                                   "d => d",
                                   "d => str(d) * 3",
                                   "d => 1 / (d - 1)",
                                   "(..n) => n.pos().len()",
                                   "n => n.nope",
                                   "{ let f(x) = f(x); f }",
                                   "range(300).map(i => [#i])",
                                   "300",
                                   "\"1.1.\"",
                                   "it => it.body",
                                   "it => panic(\"no\")",
                                   "\"https://x\"",
                                   "\"mailto:a@b\"",
                                   "\"tel:\"",
                                   "\"\"",
                                   "(page: 1, x: 0pt, y: 0pt)",
                                   "(page: 0, x: 1pt, y: 1pt)",
                                   "(page: 2, x: 1pt, y: 1pt, z: 1)",
                                   "table",
                                   "circle",
                                   "\"atom\"",
                                   "\"parent\"",
                                   "top",
                                   "figure.caption(position: top)[c]",
                                   "t => t.func()"};

// Declared ahead because argument and call recurse into each other.
void call(Bytes& in, std::string& out, int depth);

// The depth passed in is that of the enclosing call, so a nested call goes one level further. Once
// the input is used up the kind is 0, which gives "leading: 1pt" and no nesting.
void argument(Bytes& in, std::string& out, int depth) {
  const std::uint8_t kind = in.next() % 8;
  if (kind < 3) {
    out += in.pick(kNames);
    out += ": ";
  }
  if (kind == 7 && depth < kMaxDepth) {
    call(in, out, depth + 1);
  } else {
    out += in.pick(kValues);
  }
}

// Writes an element, up to three arguments and up to two bodies in a row, such as
// "terms.item()[text][text]". When the input runs out the body count is 0, so the recursion ends
// by itself there and the depth limit matters only while bytes remain.
void call(Bytes& in, std::string& out, int depth) {
  out += in.pick(kElements);
  out += '(';
  const int count = in.next() % 4;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    argument(in, out, depth);
  }
  out += ')';
  const int bodies = in.next() % 3;
  for (int b = 0; b < bodies; ++b) {
    out += '[';
    if (depth < kMaxDepth && in.next() % 2 == 0) {
      out += '#';
      call(in, out, depth + 1);
    } else {
      // Apart from the first, these bodies reach the elements through markup or other calls, so
      // lists, terms, emphasis and quotes also arise without a direct call from the pool. Two of
      // the entries attach the label lbl, and picking both, or one of them twice, gives a
      // duplicate.
      out +=
          in.pick({"text", "- a\n- b", "+ a\n+ b", "/ t: d", "*s* _e_", "\"q\"", "#quote[t] <lbl>",
                   "https://u.example", "#table[a] <lbl>", "#raw(\"x\", block: true)"});
    }
    out += ']';
  }
}

// The document realized as the developer command does, with markers, numbers and marks.
void realize_one(const OneFileWorld& world) {
  const library::Library& lib = world.library();
  auto src = world.source(world.main());
  // The source is an error if the text is not valid UTF-8, and the realize routine is a pointer
  // that may be null, so both are tested before use.
  if (!src || lib.routines.realize == nullptr) return;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const memo::Tracked<library::World> tracked_world(world);
  const library::Traced traced;
  const library::Route route;
  // compile_paged hands nothing back, so the document is evaluated again here to get at its
  // content. The same sink goes to this step and to the engine below.
  auto m = eval::eval(tracked_world, lib, memo::Tracked<library::Traced>(traced), tracked_sink,
                      memo::Tracked<library::Route>(route), *src);
  // A document that fails to evaluate is an accepted outcome, and there is nothing to realize.
  if (!m) return;
  const library::Content content = library::module_content(std::move(*m));
  // Realization gets this default introspector, not one from the pages compiled before, so it runs
  // without any layout results.
  const library::EmptyIntrospector none;
  library::Engine engine(tracked_world, &lib, memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  library::SplitLocator locator;
  // Keep these locals above pairs. Locals are destroyed in reverse order, so the arenas, info and
  // root are still alive for as long as pairs can be read.
  library::Arenas arenas;
  library::DocumentInfo info;
  const library::StyleChain root;
  auto pairs = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                    engine, locator, arenas, content, root);
  // The description itself is thrown away; what counts is the work of producing it. Passing the
  // engine lets markers, numbers and quote marks be resolved, and the span callback returns an
  // empty string because nobody reads the positions.
  if (pairs)
    (void)realize::describe(
        *pairs, [](library::Span) { return std::string(); }, &engine);
}

// One budget is held across both steps, so the compile and the realization together get kSteps,
// where compile_one would cover the compile alone. The world is built once, so both read the same
// text.
void compile_and_realize(std::string text) {
  const eval::StepBudget budget(kSteps);
  const OneFileWorld world{std::move(text)};
  compile_paged(world);
  realize_one(world);
}

// A set rule, a call as a list item or a plain call, in one line.
std::string next_line(Bytes& in) {
  std::string line;
  // As a chain of cases, 0 is a set rule, 1 a list item, and 2 and 3 a plain call.
  const std::uint8_t what = in.next() % 4;
  if (what == 0) {
    line += "#set ";
    line += in.pick(kElements);
    line += '(';
    // At the limit the argument cannot nest a call. Bytes 0, 3, 0, 13, 11 give "#set enum(start:
    // 9223372036854775807)", which starts a numbering at the largest signed 64-bit integer.
    argument(in, line, kMaxDepth);
    line += ")\n";
  } else if (what == 1) {
    line += "- #";
    // The list item counts as the first level of nesting, so the call starts at depth 1.
    call(in, line, 1);
    // The blank line sets the item apart from whatever line follows it in the joined document.
    line += "\n\n";
  } else {
    line += '#';
    call(in, line, 0);
    line += " words\n";
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  Bytes in(data, size);
  // Every line is compiled and realized alone before the joined document is. A label attached in
  // one line and used in another is therefore missing in the first passes and present in the last.
  lines_then_document(in, next_line, compile_and_realize);
  return 0;
}

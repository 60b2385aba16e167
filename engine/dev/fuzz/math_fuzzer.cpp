// libFuzzer target for resolving equations: the input bytes choose math markup (letters,
// operators, delimiters, attachments, primes, alignment points and line breaks, and calls
// of the math functions with arguments that fail or reach the integer limits) and set
// rules of the math elements. Each document is evaluated, realized and every equation
// resolved and listed as `morvane-dev math` does, under the step budget; it ends with a
// result or errors, never a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string>

#include "math_listing.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "one_file_world.hpp"

namespace {

using namespace morvane;
using namespace morvane::compile::fuzz;

// Longer inputs are passed over by LLVMFuzzerTestOneInput before a byte is read; an input of
// exactly 512 bytes is still used.
constexpr std::size_t kMaxInput = 512;
// Ends the mutual recursion of call() and body(). Only call() passes on a greater depth, so a body
// at depth 6 draws atoms alone and calls nest at most six deep.
constexpr int kMaxDepth = 6;

// Pieces of math text that body() joins with spaces. Each delimiter is an entry of its own, so a
// document may open a group it never closes, or close one it never opened. Entries beginning with
// # switch to code inside the equation.
constexpr const char* kAtoms[] = {"x",
                                  "a",
                                  "1",
                                  "1.5",
                                  "+",
                                  "-",
                                  "=",
                                  "<=",
                                  ",",
                                  ";",
                                  "|",
                                  "||",
                                  "(",
                                  ")",
                                  "[",
                                  "]",
                                  "{",
                                  "}",
                                  "&",
                                  "\\ ",
                                  "'",
                                  "''''",
                                  "^2",
                                  "_i",
                                  "^",
                                  "_",
                                  "/",
                                  " ",
                                  "sum",
                                  "integral",
                                  "lim",
                                  "sin",
                                  "alpha",
                                  "dot",
                                  "arrow.r",
                                  "\"t\"",
                                  "\"a\\nb\"",
                                  "#h(1em)",
                                  "#h(1pt, weak: true)",
                                  "#h(50%)",
                                  "#box[b]",
                                  "#place[p]",
                                  "#sym.zwj",
                                  "#metadata(1)",
                                  "...",
                                  "!",
                                  "*",
                                  "#none"};

// Written without a #, as calls inside math are. The arguments are drawn without regard to the
// name, so a call may get some that its function does not take.
constexpr const char* kCalls[] = {
    "frac",       "binom",       "mat",        "vec",       "cases",    "sqrt",   "root",
    "hat",        "accent",      "cancel",     "stretch",   "lr",       "mid",    "overbrace",
    "underbrace", "overbracket", "undershell", "underline", "overline", "op",     "class",
    "limits",     "scripts",     "attach",     "abs",       "norm",     "floor",  "bold",
    "upright",    "bb",          "cal",        "display",   "inline",   "script", "sscript"};

// Drawn whatever the function is, so a name may be unknown to it. Entries without a colon go in as
// positional arguments. The hline of -9223372036854775807 - 1 is the least signed 64-bit integer,
// reached by a subtraction because its magnitude is one more than the largest positive value.
constexpr const char* kNamed[] = {"size: #150%",
                                  "size: #2em",
                                  "size: #100%",
                                  "t: x",
                                  "b: 1",
                                  "tr: '",
                                  "tl: a",
                                  "br: 2",
                                  "delim: #none",
                                  "delim: \"[\"",
                                  "reverse: #true",
                                  "augment: #1",
                                  "augment: #(hline: -9223372036854775807 - 1)",
                                  "augment: #(vline: 3)",
                                  "augment: #(hline: (1, -1), stroke: red)",
                                  "gap: #1em",
                                  "row-gap: #0pt",
                                  "column-gap: #-1em",
                                  "align: #left",
                                  "cross: #true",
                                  "inverted: #true",
                                  "length: #50%",
                                  "angle: #30deg",
                                  "dotless: #false",
                                  "limits: #true",
                                  "inline: #false",
                                  "\"large\"",
                                  "\"relation\"",
                                  "\"opening\"",
                                  "hat",
                                  "\\u{0332}",
                                  "\\u{23DF}"};

// Each rule ends with a line break, so the equation that next_line() adds after it starts on a
// line of its own.
constexpr const char* kSets[] = {"#set math.frac(style: \"horizontal\")\n",
                                 "#set math.frac(style: \"skewed\")\n",
                                 "#set math.op(limits: #true)\n",
                                 "#set math.limits(inline: false)\n",
                                 "#set math.mat(delim: \"|\")\n",
                                 "#set math.cases(reverse: true)\n",
                                 "#set math.lr(size: 120%)\n",
                                 "#set math.stretch(size: 200%)\n",
                                 "#set text(size: float.inf * 1pt)\n",
                                 "#set math.cancel(cross: true)\n",
                                 "#set math.vec(gap: 1em)\n",
                                 "#set math.equation(numbering: \"(1)\")\n"};

// Declared ahead because call() and body() call each other.
void body(Bytes& in, std::string& out, int depth);

void call(Bytes& in, std::string& out, int depth) {
  out += in.pick(kCalls);
  out += '(';
  // One to three arguments: a drawn 7 gives 1 + 7 % 3 = 2.
  const int args = 1 + in.next() % 3;
  for (int i = 0; i < args; ++i) {
    // The first argument has no separator and takes no draw for one.
    if (i > 0) out += in.next() % 3 == 0 ? "; " : ", ";
    if (in.next() % 3 == 0) {
      out += in.pick(kNamed);
    } else {
      body(in, out, depth + 1);
    }
  }
  out += ')';
}

void body(Bytes& in, std::string& out, int depth) {
  const int count = 1 + in.next() % 4;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    // The depth is tested first, so at the limit no draw is spent on this choice. Below it, one
    // value in three starts a call.
    if (depth < kMaxDepth && in.next() % 3 == 0) {
      call(in, out, depth);
    } else {
      out += in.pick(kAtoms);
    }
  }
}

// The document evaluated and realized as `morvane-dev math` does, each equation resolved.
void resolve_all(std::string text) {
  // Lives until the function returns, so one budget spans evaluation, realization and the listing.
  const eval::StepBudget budget(kSteps);
  const OneFileWorld world{std::move(text)};
  const library::Library& lib = world.library();
  auto src = world.source(world.main());
  // The routine is a pointer held by the library and is called further down, so a library without
  // it has to end here.
  if (!src || lib.routines.realize == nullptr) return;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const memo::Tracked<library::World> tracked_world(world);
  const library::Traced traced;
  const library::Route route;
  auto m = eval::eval(tracked_world, lib, memo::Tracked<library::Traced>(traced), tracked_sink,
                      memo::Tracked<library::Route>(route), *src);
  // Errors are an expected end for a random document, so they are dropped unprinted.
  if (!m) return;
  const library::Content content = library::module_content(std::move(*m));
  // No layout has run, so the engine gets an introspector with nothing in it.
  const library::EmptyIntrospector none;
  library::Engine engine(tracked_world, &lib, memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  library::SplitLocator locator;
  // The realized pairs point into the arenas, which are therefore declared before them and
  // destroyed after them.
  library::Arenas arenas;
  library::DocumentInfo info;
  const library::StyleChain root;
  auto pairs = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                    engine, locator, arenas, content, root);
  if (!pairs) return;
  // The listing is built for the work it causes and then dropped: spans are located as empty
  // strings and diagnostics are ignored. The `true` asks for the JSON form, as `--json` does in
  // math_command.
  std::string out;
  (void)dev::list_equations(
      out, engine, *pairs, [](library::Span) { return std::string(); }, true,
      [](const library::SourceDiagnostic&) {});
}

// Draws in a fixed order: whether a set rule comes first, which one, block or inline, then the
// body. A saved input depends on that order, since adding or moving a draw changes what the later
// bytes choose.
std::string next_line(Bytes& in) {
  std::string line;
  if (in.next() % 5 == 0) line += in.pick(kSets);
  const bool block = in.next() % 2 == 0;
  // Spaces just inside both dollar signs make a block equation; without them it is inline, and a
  // word of text follows it on the line.
  line += block ? "$ " : "$";
  body(in, line, 0);
  line += block ? " $\n" : "$ text\n";
  return line;
}

}  // namespace

// Returns 0 for skipped and used inputs alike; a failure shows itself by stopping the process.
// next_line supplies the lines and resolve_all takes the finished text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  Bytes in(data, size);
  lines_then_document(in, next_line, resolve_all);
  return 0;
}

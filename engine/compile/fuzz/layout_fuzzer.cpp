// libFuzzer target for the layout elements: the input bytes choose calls and set rules of
// page, pagebreak, box, block, place, stack, columns, pad, the transforms and the rest,
// with arguments drawn from a pool of values of every kind (odd ones included: NaN and
// infinite lengths, huge dictionaries, fractions where none belong), nested into each
// other. The document is compiled and realized; it ends with a document or errors, never
// a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "one_file_world.hpp"

namespace {

using namespace morvane;
using namespace morvane::compile::fuzz;

// Bounds the number of compiles for one input. A line uses up at least four bytes while they last,
// so 512 bytes make at most 128 lines, each compiled alone, and then the whole document once more.
constexpr std::size_t kMaxInput = 512;
// Depth of the innermost call. A plain line starts at 0, so at most seven calls nest, whether
// through arguments or bodies.
constexpr int kMaxDepth = 6;

// A byte picks an entry modulo the length of the array: with 20 entries, 25 gives place.flush.
// Adding or moving entries therefore changes which document a saved input stands for. The first
// entry is also what is picked once the input is used up.
constexpr const char* kElements[] = {"page",        "pagebreak", "box",    "block",  "place",
                                     "place.flush", "h",         "v",      "stack",  "columns",
                                     "colbreak",    "pad",       "repeat", "hide",   "move",
                                     "rotate",      "scale",     "skew",   "layout", "measure"};

// Names are drawn without regard to the element, so a call can get an argument meant for another
// one, such as pad(paper: 1fr).
constexpr const char* kNames[] = {"width",
                                  "height",
                                  "margin",
                                  "bleed",
                                  "binding",
                                  "columns",
                                  "fill",
                                  "numbering",
                                  "supplement",
                                  "number-align",
                                  "header",
                                  "footer",
                                  "header-ascent",
                                  "flipped",
                                  "paper",
                                  "weak",
                                  "to",
                                  "baseline",
                                  "stroke",
                                  "radius",
                                  "inset",
                                  "outset",
                                  "clip",
                                  "spacing",
                                  "above",
                                  "below",
                                  "sticky",
                                  "breakable",
                                  "scope",
                                  "float",
                                  "clearance",
                                  "dx",
                                  "dy",
                                  "dir",
                                  "gutter",
                                  "gap",
                                  "justify",
                                  "origin",
                                  "reflow",
                                  "x",
                                  "y",
                                  "ax",
                                  "ay",
                                  "rest",
                                  "left",
                                  "top",
                                  "right",
                                  "bottom",
                                  "body",
                                  "angle",
                                  "factor",
                                  "attach",
                                  "boundary",
                                  "hidden",
                                  "count"};

// Each entry is pasted into the document as source text, so a string carries its own escaped
// quotes while left or red is a bare name. The two range entries build large values from a single
// input byte: a dictionary of 1000 keys and an array of 200 contents.
constexpr const char* kValues[] = {"1pt",
                                   "-2cm",
                                   "0pt",
                                   "50%",
                                   "1em",
                                   "1fr",
                                   "0fr",
                                   "2pt + 10%",
                                   "auto",
                                   "none",
                                   "true",
                                   "false",
                                   "0",
                                   "2",
                                   "-3",
                                   "1.5",
                                   "45deg",
                                   "\"a4\"",
                                   "\"us-letter\"",
                                   "\"A4\"",
                                   "\"odd\"",
                                   "\"even\"",
                                   "\"parent\"",
                                   "\"column\"",
                                   "\"1\"",
                                   "left",
                                   "right",
                                   "center",
                                   "top",
                                   "bottom",
                                   "horizon",
                                   "left + top",
                                   "start + horizon",
                                   "ltr",
                                   "ttb",
                                   "red",
                                   "[x]",
                                   "[]",
                                   "(:)",
                                   "(x: 1cm, top: 2cm)",
                                   "(inside: 1cm, left: 1cm)",
                                   "(at: top, shift: 1pt)",
                                   "(rest: 1pt, foo: 2pt)",
                                   "(top: auto)",
                                   "calc.inf * 1pt",
                                   "float.nan * 1pt",
                                   "calc.inf * 1deg",
                                   "float.nan * 1%",
                                   "1e308 * 1pt",
                                   "x => [#x.width]",
                                   "range(1000).fold((:), (d, i) => d + ((str(i)): 1pt))",
                                   "range(200).map(_ => [a])"};

void call(Bytes& in, std::string& out, int depth);

// Writes one argument. Of the eight kinds, 0 to 2 put a name in front, 3 to 6 leave a bare value,
// and 7 nests a call, so a nested call is always positional. Bytes 0, 0, 3 give "width: 50%".
void argument(Bytes& in, std::string& out, int depth) {
  const std::uint8_t kind = in.next() % 8;
  if (kind < 3) {
    out += in.pick(kNames);
    out += ": ";
  }
  // At the depth limit kind 7 falls through to a pooled value, so the argument is never left
  // empty.
  if (kind == 7 && depth < kMaxDepth) {
    call(in, out, depth + 1);
  } else {
    out += in.pick(kValues);
  }
}

// Writes an element with up to three arguments and perhaps one body in brackets. Bytes 2, 1, 3, 0,
// 1 give "box(1pt)": entry 2, one argument, a bare value, entry 0, and an odd byte for no body.
void call(Bytes& in, std::string& out, int depth) {
  out += in.pick(kElements);
  out += '(';
  const int count = in.next() % 4;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    argument(in, out, depth);
  }
  out += ')';
  if (in.next() % 2 == 0) {
    out += '[';
    // The depth test is what ends the recursion once the input is used up. Zeros then choose a
    // body and a nested call at every level, so without it call would recurse forever. It also
    // comes first, so at the limit no byte is spent on a choice that is not open.
    if (depth < kMaxDepth && in.next() % 2 == 0) {
      out += '#';
      call(in, out, depth + 1);
    } else {
      out += "text";
    }
    out += ']';
  }
}

// A set rule, a call read in a context or a plain call, in one line.
std::string next_line(Bytes& in) {
  std::string line;
  // Values 2 and 3 both mean a plain call, which makes that form twice as likely as either of the
  // others.
  const std::uint8_t what = in.next() % 4;
  if (what == 0) {
    line += "#set ";
    line += in.pick(kElements);
    line += '(';
    // Passing the limit as the depth keeps calls out of a set rule: its one argument is always a
    // pooled value. An input of a single zero byte becomes "#set page(width: 1pt)".
    argument(in, line, kMaxDepth);
    line += ")\n";
  } else if (what == 1) {
    line += "#context ";
    // Starts one level down, so at most six calls nest here. An input of the single byte 1 reaches
    // that limit, with six page calls inside each other around "text".
    call(in, line, 1);
    line += '\n';
  } else {
    line += '#';
    call(in, line, 0);
    // Text after the call puts ordinary words beside the element, and the newline keeps the next
    // line apart when the lines are joined into one document.
    line += " words\n";
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  Bytes in(data, size);
  // The input is checked for its end only between lines, so a line cut short is completed with
  // zeros. An empty input makes no lines and compiles the empty document once.
  lines_then_document(in, next_line, compile_one);
  return 0;
}

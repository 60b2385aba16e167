// libFuzzer target for the cell grid resolver: the bytes decode into a grid or a table with random
// track lists, gutters, per-cell values (single values, arrays and functions), cells
// placed automatically, by column, by row or exactly, with spans (small and huge),
// lines, headers and footers, sometimes nested; the document is compiled, so the grid is
// resolved by its synthesis. Errors are fine; a crash, a hang or unbounded memory is not.

#include <cstddef>
#include <cstdint>
#include <string>

#include "one_file_world.hpp"

namespace {

using namespace morvane;
using namespace morvane::compile::fuzz;

constexpr std::size_t kMaxInput = 2048;

// Mostly small numbers, sometimes the edges of the resolver's arithmetic.
std::string number(Bytes& r) {
  static const char* const kEdges[] = {
      "0", "4611686018427387904", "9223372036854775807", "16777216", "2097152", "4294967296", "-1"};
  const std::uint8_t b = r.next();
  if (b < 230) return std::to_string(b % 7);
  return kEdges[b % std::size(kEdges)];
}

std::string tracks(Bytes& r) {
  switch (r.next() % 5) {
    case 0:
      return number(r);
    case 1:
      return "(auto, 1fr, 2pt)";
    case 2:
      return "(1cm,)";
    case 3:
      return "()";
    default:
      return "auto";
  }
}

std::string per_cell(Bytes& r, const char* plain, const char* array) {
  switch (r.next() % 4) {
    case 0:
      return plain;
    case 1:
      return array;
    case 2:
      return "(x, y) => if calc.rem(x + y, 2) == 0 { " + std::string(plain) + " } else { none }";
    default:
      return "()";
  }
}

std::string cell(Bytes& r, int depth, const std::string& p);
std::string grid(Bytes& r, int depth);

std::string item(Bytes& r, int depth, const std::string& p) {
  const std::uint8_t kind = r.next() % 8;
  if (kind == 0) {
    std::string s = p + ".hline(";
    if (r.next() % 2) s += "y: " + number(r) + ", ";
    if (r.next() % 3 == 0) s += "start: " + number(r) + ", end: " + number(r) + ", ";
    if (r.next() % 2) s += "position: bottom, ";
    if (r.next() % 3 == 0) s += "stroke: none, ";
    return s + ")";
  }
  if (kind == 1) {
    std::string s = p + ".vline(";
    if (r.next() % 2) s += "x: " + number(r) + ", ";
    if (r.next() % 2) s += "position: end, ";
    return s + ")";
  }
  return cell(r, depth, p);
}

std::string cell(Bytes& r, int depth, const std::string& p) {
  const std::uint8_t flags = r.next();
  if (flags % 5 == 0) return "[c]";
  std::string s = p + ".cell(";
  if (flags & 0x02) s += "x: " + number(r) + ", ";
  if (flags & 0x04) s += "y: " + number(r) + ", ";
  if (flags & 0x08) s += "colspan: " + number(r) + ", ";
  if (flags & 0x10) s += "rowspan: " + number(r) + ", ";
  if (flags & 0x20) s += "fill: red, stroke: (left: none, top: 1pt), ";
  if (flags & 0x40) s += "breakable: false, align: top, inset: 2pt, ";
  // A grid inside a cell is resolved too, once the body is realized.
  if ((flags & 0x80) && depth < 3) return s + ")[#" + grid(r, depth + 1) + "]";
  return s + ")[c]";
}

// A grid or a table, the same children under either name; now and then one element of
// the other kind slips in, which the conversions refuse.
std::string grid(Bytes& r, int depth) {
  const std::string p = r.next() % 2 ? "grid" : "table";
  std::string s = p + "(columns: " + tracks(r) + ", rows: " + tracks(r) + ", ";
  if (r.next() % 2) s += "gutter: " + tracks(r) + ", ";
  if (r.next() % 2) s += "row-gutter: " + tracks(r) + ", ";
  s += "fill: " + per_cell(r, "blue", "(red, none)") + ", ";
  s += "stroke: " + per_cell(r, "1pt", "(1pt, none, red)") + ", ";
  s += "inset: " + per_cell(r, "(left: 2pt)", "(1pt, 2pt)") + ", ";
  s += "align: " + per_cell(r, "center", "(left, right)") + ", ";
  const int children = r.next() % 24;
  for (int i = 0; i < children && !r.done(); ++i) {
    const std::uint8_t kind = r.next() % 10;
    if (kind == 0 || kind == 1) {
      std::string g = p + (kind == 0 ? ".header(" : ".footer(");
      if (kind == 0 && r.next() % 2) g += "level: " + number(r) + ", ";
      if (r.next() % 3 == 0) g += "repeat: false, ";
      const int n = r.next() % 4;
      for (int k = 0; k < n; ++k) g += item(r, depth, p) + ", ";
      s += g + "), ";
    } else {
      s += item(r, depth, r.next() == 0 ? (p == "grid" ? "table" : "grid") : p) + ", ";
    }
  }
  return s + ")";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  Bytes r(data, size);
  std::string text = "#" + grid(r, 0) + "\n";
  compile_one(std::move(text));
  return 0;
}

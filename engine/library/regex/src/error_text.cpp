// The layout of a refused pattern's message: the pattern with carets under the parts at
// fault, then the kind of fault.

#include <algorithm>
#include <string>
#include <vector>

#include "syntax.hpp"

namespace morvane::library::regex {

namespace {

struct Position {
  std::size_t line = 0;    // 0-based
  std::size_t column = 0;  // 0-based, in characters
};

// Continuation bytes are not counted, so columns are characters: in "aé(" byte offset 3 is column
// 2. An offset beyond the end adds one column for each byte past it.
Position position_of(std::string_view p, std::size_t offset) {
  Position pos;
  for (std::size_t k = 0; k < offset && k < p.size(); ++k) {
    if (p[k] == '\n') {
      ++pos.line;
      pos.column = 0;
    } else if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) {
      ++pos.column;
    }
  }
  if (offset > p.size()) pos.column += offset - p.size();
  return pos;
}

// Always gives at least one line, and a trailing newline gives a last empty one, which keeps the
// indices in step with `position_of`. The views point into `p`.
std::vector<std::string_view> lines_of(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = p.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(p.substr(start));
      break;
    }
    out.push_back(p.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// The caret line under `line` for the spans that lie on it, or empty.
std::string carets(std::string_view p, std::size_t line, const std::vector<ByteSpan>& spans) {
  std::string marks;
  for (const ByteSpan& s : spans) {
    const Position a = position_of(p, s.start);
    const Position b = position_of(p, s.end);
    // Spans that cross lines get no carets; `failure_text` describes them in words instead.
    if (a.line != line || b.line != line) continue;
    // An empty span, such as one at the end of the pattern, still gets one caret.
    const std::size_t width =
        std::max<std::size_t>(1, b.column > a.column ? b.column - a.column : 0);
    // Only ever grows, so marks of earlier spans stay: columns 0 and 4 give "^   ^".
    if (marks.size() < a.column + width) marks.resize(a.column + width, ' ');
    std::fill_n(marks.begin() + static_cast<std::ptrdiff_t>(a.column), width, '^');
  }
  return marks;
}

}  // namespace

// Also used by `Regex::make` when PCRE2 refuses a translated program.
std::string size_limit_text() {
  return "Compiled regex exceeds size limit of " + std::to_string(kSizeLimit) + " bytes.";
}

std::string failure_text(std::string_view p, const Failure& f) {
  // A size failure has no place in the pattern to point at, so the syntax part is not read.
  if (f.kind == FailureKind::Size) return size_limit_text();
  const SyntaxError& e = f.syntax;
  std::vector<ByteSpan> spans{e.span};
  if (e.aux) spans.push_back(*e.aux);
  // The order matters for the "on line" notes below, which follow the spans; the carets come out
  // the same either way.
  std::sort(spans.begin(), spans.end(),
            [](const ByteSpan& a, const ByteSpan& b) { return a.start < b.start; });
  std::string out = "regex parse error:\n";
  const auto lines = lines_of(p);
  if (lines.size() == 1) {
    out += "    ";
    out += p;
    out += "\n    ";
    out += carets(p, 0, spans);
    out += '\n';
  } else {
    const std::string rule(79, '~');
    const std::size_t width = std::to_string(lines.size()).size();
    out += rule + '\n';
    for (std::size_t k = 0; k < lines.size(); ++k) {
      std::string number = std::to_string(k + 1);
      out += std::string(width - number.size(), ' ') + number + ": ";
      out += lines[k];
      out += '\n';
      if (const std::string m = carets(p, k, spans); !m.empty())
        out += std::string(width + 2, ' ') + m + '\n';
    }
    out += rule + '\n';
    for (const ByteSpan& s : spans) {
      const Position a = position_of(p, s.start);
      const Position b = position_of(p, s.end);
      if (a.line == b.line) continue;
      // The start column is made 1-based. The end is exclusive, so its 0-based column is already
      // the 1-based number of the last character; a span ending at the start of a line would give
      // 0 and is raised to 1.
      out += "on line " + std::to_string(a.line + 1) + " (column " + std::to_string(a.column + 1) +
             ") through line " + std::to_string(b.line + 1) + " (column " +
             std::to_string(std::max<std::size_t>(b.column, 1)) + ")\n";
    }
  }
  out += "error: " + e.kind;
  return out;
}

}  // namespace morvane::library::regex

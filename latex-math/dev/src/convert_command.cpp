// Conversion of one snippet, and tables of conversion cases:
//
//   # a comment
//   `SNIPPET` => `MARKUP`
//   `SNIPPET` !! error: MESSAGE
//   text `SNIPPET` => `MARKUP`        (converted with math mode off)
//
// In snippets and markup "↵" stands for a line feed.

#include <fstream>
#include <sstream>

#include "commands.hpp"
#include "kelvex/convert/convert.hpp"
#include "quote.hpp"

namespace kelvex::dev {

namespace {

// The UTF-8 bytes of U+21B5, the sign that stands for a line feed in case files.
constexpr std::string_view kLineFeed = "\xE2\x86\xB5";

std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.substr(i).starts_with(kLineFeed)) {
      out += '\n';
      i += kLineFeed.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

struct Case {
  bool text_mode = false;
  std::string snippet;
  bool is_error = false;
  std::string expected;
};

// Returns nothing when the line fits neither form. The optional "text " prefix is removed first,
// so all positions below count from the opening backtick.
std::optional<Case> read_case(std::string_view line) {
  Case c;
  if (line.starts_with("text ")) {
    c.text_mode = true;
    line.remove_prefix(5);
  }
  if (!line.starts_with('`')) return std::nullopt;
  // Searching from the end lets the snippet itself contain the separator text. For "`a` => `b`"
  // `sep` is 2, so the snippet is one byte at 1 and the markup is 10 - 2 - 7 = 1 byte at 8.
  std::size_t sep = line.rfind("` => `");
  // The length test keeps the separator's last backtick from also serving as the closing one: "`a`
  // => `" is refused, while "`a` => ``" expects empty markup.
  if (sep != std::string_view::npos && line.ends_with('`') && sep + 6 <= line.size() - 1) {
    c.snippet = unescape(line.substr(1, sep - 1));
    c.expected = unescape(line.substr(sep + 6, line.size() - sep - 7));
    return c;
  }
  sep = line.rfind("` !! ");
  if (sep == std::string_view::npos) return std::nullopt;
  c.is_error = true;
  c.snippet = unescape(line.substr(1, sep - 1));
  // The message is taken as it stands up to the end of the line, without line feed signs being
  // replaced.
  c.expected = std::string(line.substr(sep + 5));
  return c;
}

}  // namespace

int convert_one(std::ostream& out, std::ostream& err, std::string_view snippet, bool text_mode) {
  auto result = convert::convert_snippet(snippet, !text_mode);
  if (!result) {
    // The error text goes to `out`, in place of the markup, and the exit status tells the two
    // apart.
    out << result.error() << '\n';
    return 1;
  }
  out << *result << '\n';
  (void)err;
  return 0;
}

int run_cases(std::ostream& out, std::ostream& err, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    err << "kelvex-dev: cannot read " << path << '\n';
    return 1;
  }
  std::string line;
  std::size_t number = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  while (std::getline(file, line)) {
    // Counted before blank lines and comments are skipped, so reported numbers match the file.
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    const auto c = read_case(line);
    if (!c) {
      err << path << ':' << number << ": not a case\n";
      // A malformed line counts as a failure; a typing error would otherwise drop a case
      // unnoticed.
      ++failed;
      continue;
    }
    const auto result = convert::convert_snippet(c->snippet, !c->text_mode);
    // An error case passes when the conversion fails with exactly this message, so an unexpected
    // success counts as failed.
    const bool ok = c->is_error ? (!result && result.error() == c->expected)
                                : (result && *result == c->expected);
    if (ok) {
      ++passed;
      continue;
    }
    ++failed;
    out << path << ':' << number << ": " << quoted(c->snippet) << "\n  expected "
        << (c->is_error ? "error " : "") << quoted(c->expected) << "\n  got      "
        << (result ? "" : "error ") << quoted(result ? *result : result.error()) << '\n';
  }
  out << passed << " passed, " << failed << " failed\n";
  // At least one case must pass, so a file that is empty or holds comments alone gives status 1.
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace kelvex::dev

/*
 * Reads a bibliography file into csl::Entry values and prints them as a list or as CSL-JSON. The
 * file is read whole and checked as UTF-8 before its lower-cased extension picks the YAML or the
 * BibLaTeX reader, so both readers get valid text. Errors in the contents go through fail(), which
 * turns a byte offset into a line and column and returns exit code 1, while bad arguments exit
 * with 2.
 */
#include "bib_command.hpp"

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/csl/biblatex.hpp"
#include "morvane/csl/yaml.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::dev {

namespace {

constexpr const char* kUsage = "usage: morvane-dev bib FILE.bib|FILE.yaml [--json]\n";

// "line:col" of a byte offset, both from 1, the column in characters.
std::string line_col(std::string_view text, std::size_t at) {
  // An offset past the end is taken as the end, so an error there still gets a place.
  at = std::min(at, text.size());
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < at;) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
      ++i;
      continue;
    }
    // A character counts as one column however many bytes it has: in "é=" offset 2 is 1:2.
    i += utils::decode_utf8(text, i).length;
    ++col;
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

int fail(const std::string& path, std::string_view text, std::size_t at,
         const std::string& message) {
  std::cerr << path << ":" << line_col(text, at) << ": error: " << message << "\n";
  return 1;
}

}  // namespace

int bib_command(int argc, char** argv) {
  std::string path;
  bool json = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (path.empty() && !a.starts_with("--")) {
      path = a;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (path.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": error: cannot read the file\n";
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  // Stops at the first byte that does not decode. What comes before it is valid, so line_col can
  // count characters up to it.
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = utils::decode_utf8(text, pos);
    if (!d.valid)
      return fail(path, text, pos, "failed to convert to string (file is not valid UTF-8)");
    pos += d.length;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Looked for in the file name alone, so `a.d/refs` has no extension.
  const std::size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
  // be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<csl::Entry> entries;
  if (ext == "yaml" || ext == "yml") {
    auto r = csl::read_csl_yaml(text);
    if (!r) {
      const std::string message = "failed to parse YAML (" + r.error().message + ")";
      // An error without a place is reported at byte 0, which prints as 1:1.
      return fail(path, text, r.error().at ? r.error().at->byte : 0, message);
    }
    entries = std::move(*r);
  } else if (ext == "bib") {
    auto r = csl::read_biblatex(text);
    if (!r) {
      // The reader returns a list of errors; the first one alone is shown.
      const csl::BibError& e = r.error().front();
      return fail(path, text, e.start, "failed to parse BibLaTeX (" + e.display() + ")");
    }
    entries = std::move(*r);
  } else {
    return fail(path, text, 0, "unknown bibliography format (must be .yaml/.yml or .bib)");
  }
  if (json) {
    std::cout << csl::write_csl_json(entries);
  } else {
    for (const auto& e : entries) std::cout << e.id << " " << e.type << "\n";
  }
  return 0;
}

}  // namespace morvane::dev

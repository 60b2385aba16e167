// kelvex-dev: developer command of the LaTeX-math converter.

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <vector>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "kelvex/glob/glob.hpp"

namespace {

constexpr const char* kUsage =
    "usage: kelvex-dev lex FILE|-e SNIPPET [--raw]\n"
    "       kelvex-dev glob PATTERN PATH [--prefix]\n"
    "       kelvex-dev commands [NAME]\n"
    "       kelvex-dev parse FILE|-e SNIPPET\n"
    "       kelvex-dev convert FILE|-e SNIPPET [--text] | --cases FILE\n"
    "       kelvex-dev handlers DIR\n";

// Snippets are UTF-8 text; the converter is handed validated text only.
bool valid_utf8(std::string_view s) {
  // Each round reads one character: the lead byte fixes the number of continuation bytes `n`, the
  // smallest code point that needs this length and the first bits of the value.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // Lead bytes 0xC0 and 0xC1 are left out of this range because they could encode just ASCII
      // values in two bytes.
      n = 1, min = 0x80, cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, min = 0x800, cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, min = 0x10000, cp = b & 0x07u;
    } else {
      return false;
    }
    // `i + n` is the index of the last continuation byte, so a sequence cut off by the end of the
    // text is refused before it is read.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
      // 0xE9.
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Refuses overlong forms, values past the Unicode range and surrogates. E0 80 AF decodes to
    // 0x2F, which is below 0x800 and so is overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

int usage() {
  std::cerr << kUsage;
  // Status 2 marks a wrong command line, while 1 stands for work that failed.
  return 2;
}

// The snippet of `-e SNIPPET` or of a file, and the flags given beside it.
struct Input {
  std::string snippet;
  // The views point into `argv`, which lasts as long as the program runs.
  std::vector<std::string_view> flags;
};

// Accepts one input, from `-e` or a file, with flags before or after it. An empty result means
// that the message has been printed and `status` holds the exit code; on success `status` is left
// alone.
std::optional<Input> read_input(int argc, char** argv, int& status) {
  Input input;
  bool have_input = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The argument after `-e` is taken whatever it looks like, so a snippet may start with a dash.
    // A trailing `-e` or one after another input ends in the usage text.
    if (arg == "-e" && i + 1 < argc && !have_input) {
      input.snippet = argv[++i];
      have_input = true;
    } else if (arg.starts_with("--")) {
      // Flags are collected unjudged, since each subcommand allows a different set.
      input.flags.push_back(arg);
    } else if (!have_input && !arg.starts_with("-")) {
      std::ifstream file(argv[i], std::ios::binary);
      if (!file) {
        std::cerr << "kelvex-dev: cannot read " << arg << '\n';
        status = 1;
        return std::nullopt;
      }
      std::ostringstream text;
      text << file.rdbuf();
      input.snippet = text.str();
      have_input = true;
    } else {
      status = usage();
      return std::nullopt;
    }
  }
  if (!have_input) {
    status = usage();
    return std::nullopt;
  }
  // Checked after the loop, so snippets from the command line and from files meet the same test.
  if (!valid_utf8(input.snippet)) {
    std::cerr << "kelvex-dev: the snippet is not valid UTF-8 text\n";
    status = 1;
    return std::nullopt;
  }
  return input;
}

// An empty `allowed` list refuses any flag, which is how `parse` uses it.
bool only_flags(const Input& input, std::initializer_list<std::string_view> allowed) {
  for (const auto f : input.flags)
    if (std::find(allowed.begin(), allowed.end(), f) == allowed.end()) return false;
  return true;
}

bool has_flag(const Input& input, std::string_view flag) {
  return std::find(input.flags.begin(), input.flags.end(), flag) != input.flags.end();
}

int lex(int argc, char** argv) {
  int status = 0;
  const auto input = read_input(argc, argv, status);
  if (!input) return status;
  // Flags are checked after the input is read, so an unreadable file is reported ahead of an
  // unknown flag.
  if (!only_flags(*input, {"--raw"})) return usage();
  kelvex::dev::print_tokens(
      std::cout, input->snippet,
      has_flag(*input, "--raw") ? kelvex::dev::LexStage::Raw : kelvex::dev::LexStage::Expanded);
  return 0;
}

int parse(int argc, char** argv) {
  int status = 0;
  const auto input = read_input(argc, argv, status);
  if (!input) return status;
  if (!only_flags(*input, {})) return usage();
  return kelvex::dev::print_tree(std::cout, std::cerr, input->snippet) ? 0 : 1;
}

int convert(int argc, char** argv) {
  // Handled before `read_input`, which would file "--cases" under the flags and read the case
  // table as one snippet.
  if (argc == 4 && std::string_view(argv[2]) == "--cases") {
    return kelvex::dev::run_cases(std::cout, std::cerr, argv[3]);
  }
  int status = 0;
  const auto input = read_input(argc, argv, status);
  if (!input) return status;
  if (!only_flags(*input, {"--text"})) return usage();
  return kelvex::dev::convert_one(std::cout, std::cerr, input->snippet, has_flag(*input, "--text"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "lex") return lex(argc, argv);
  if (command == "parse") return parse(argc, argv);
  if (command == "convert") return convert(argc, argv);
  // A wrong argument count fails this condition and falls through to the usage text at the end.
  if (command == "handlers" && argc == 3) {
    return kelvex::dev::write_handlers(std::cerr, argv[2]) ? 0 : 1;
  }
  if (command == "glob") {
    // The flag is accepted in the last place alone, after the pattern and the path.
    const bool prefix = argc == 5 && std::string_view(argv[4]) == "--prefix";
    if (argc != 4 && !prefix) return usage();
    const bool matched = prefix ? kelvex::glob::glob_match_prefix(argv[2], argv[3])
                                : kelvex::glob::glob_match(argv[2], argv[3]);
    std::cout << (matched ? "match" : "no match") << '\n';
    // Both answers exit with 0, so a script has to read the printed text to tell them apart.
    return 0;
  }
  if (command == "commands" && argc <= 3) {
    const auto name = argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt;
    if (kelvex::dev::print_commands(std::cout, name)) return 0;
    // Reading `argv[2]` is valid here, because `print_commands` returns false just when a name was
    // given.
    std::cerr << "kelvex-dev: no command or environment named " << argv[2] << '\n';
    return 1;
  }
  return usage();
}

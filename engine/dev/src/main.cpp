// morvane-dev: developer command of the typesetting engine.
//   morvane-dev lex FILE [--mode markup|math|code]

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "lex_command.hpp"

namespace {

constexpr const char* kUsage = "usage: morvane-dev lex FILE [--mode markup|math|code]\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string_view(argv[1]) != "lex") {
    std::cerr << kUsage;
    return 2;
  }
  morvane::syntax::SyntaxMode mode = morvane::syntax::SyntaxMode::Markup;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto parsed = i + 1 < argc ? morvane::syntax::syntax_mode_from_str(argv[i + 1]) : std::nullopt;
    if (arg != "--mode" || !parsed) {
      std::cerr << kUsage;
      return 2;
    }
    mode = *parsed;
    ++i;
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::cerr << "morvane-dev: cannot read " << argv[2] << '\n';
    return 1;
  }
  std::ostringstream buffer;
  buffer << file.rdbuf();
  morvane::dev::print_tokens(std::cout, buffer.str(), mode);
  return 0;
}

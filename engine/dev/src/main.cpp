// morvane-dev: developer command of the typesetting engine.
//   morvane-dev lex FILE [--mode markup|math|code]
//   morvane-dev parse FILE [--mode markup|math|code] [--highlight]
//   morvane-dev elements [NAME]
//   morvane-dev scope global|math [--input KEY=VALUE]...
//   morvane-dev world ROOT --read PATH | --fonts [--font-path DIR]...
//   morvane-dev symbols [sym|emoji] [NAME]
//   morvane-dev fonts FILE|DIR... [--metrics] [--math] [--select FAMILY ...] [--fallback TEXT]
//   morvane-dev eval -e EXPR | FILE [--mode M] | --cases FILE [--root DIR] [--input KEY=VALUE]...
//                    [--today YYYY-MM-DD] [--font-path DIR]...
//   morvane-dev realize FILE [--text | --grids] [--root DIR] [--input KEY=VALUE]...
//   morvane-dev pdfw-sample OUT.pdf [--font FILE]... [--image FILE]... [--pdf FILE PAGE]
//                           [--attach FILE] [--readable] [--version V]
//   morvane-dev query FILE SELECTOR [--field NAME] [--one] [--root DIR] [--input KEY=VALUE]...
//   morvane-dev images FILE [--root DIR] [--dump DIR]
//   morvane-dev svg FILE [--root DIR] [--font-path DIR]... [--family F]... [--pdf OUT]
//   morvane-dev raw FILE --lang L [--syntax F]... [--theme F|none] [--tab-size N]
//                   [--scopes] [--root DIR]
//   morvane-dev compile FILE --frames[=json] | --lines | -o OUT.pdf [--root DIR]
//                       [--font-path DIR]... [--input KEY=VALUE]... [--pages 2,4-5 --untagged]
//                       [--document-id ID] [--creation-time RFC3339] [--readable]
//   morvane-dev shape FILE [--font-path DIR]... [--input KEY=VALUE]... [--json | --format=hb]
//   morvane-dev math FILE [--root DIR] [--input KEY=VALUE]... [--json]
//   morvane-dev csl --style S.csl --items ITEMS.json [--locale L] [--cite "k1,k2@p. 5"]...
//                   [--purpose prose|full|author|year] [--bibliography] [--offset N]
//                   [--format text|html|tree]
//   morvane-dev bib FILE.bib|FILE.yaml [--json]
//   morvane-dev wasm FILE.wasm --list | --invoke NAME [TYPE:VALUE]... | --run-exports
//   morvane-dev wasm --script FILE.json
//   morvane-dev hyphenate --lang L WORD...

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "bib_command.hpp"
#include "csl_command.hpp"
#include "elements_command.hpp"
#include "eval_command.hpp"
#include "highlight_command.hpp"
#include "hyphenate_command.hpp"
#include "lex_command.hpp"
#include "morvane/devworld/options.hpp"
#include "morvane/compile/compile.hpp"
#include "scope_command.hpp"
#include "symbols_command.hpp"
#include "fonts_command.hpp"
#include "pdfw_sample_command.hpp"
#include "wasm_command.hpp"
#include "world_command.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/syntax/print.hpp"

namespace {

constexpr const char* kUsage =
    "usage: morvane-dev lex FILE [--mode markup|math|code]\n"
    "       morvane-dev parse FILE [--mode markup|math|code] [--highlight]\n"
    "       morvane-dev elements [NAME]\n"
    "       morvane-dev scope global|math [--input KEY=VALUE]...\n"
    "       morvane-dev world ROOT --read PATH | --fonts [--font-path DIR]...\n"
    "       morvane-dev symbols [sym|emoji] [NAME]\n"
    "       morvane-dev fonts FILE|DIR... [--metrics] [--math] [--select FAMILY [--weight N] [--style S]\n"
    "                         [--stretch N]] [--fallback TEXT]\n"
    "       morvane-dev eval -e EXPR | FILE [--mode M] | --cases FILE [--root DIR] [--input KEY=VALUE]...\n"
    "                        [--today YYYY-MM-DD] [--font-path DIR]...\n"
    "       morvane-dev realize FILE [--text | --grids] [--root DIR] [--input KEY=VALUE]...\n"
    "       morvane-dev pdfw-sample OUT.pdf [--font FILE]... [--image FILE]... [--pdf FILE PAGE]\n"
    "                               [--attach FILE] [--readable] [--version V]\n"
    "       morvane-dev query FILE SELECTOR [--field NAME] [--one] [--root DIR] [--input KEY=VALUE]...\n"
    "       morvane-dev images FILE [--root DIR] [--dump DIR]\n"
    "       morvane-dev svg FILE [--root DIR] [--font-path DIR]... [--family F]... [--pdf OUT]\n"
    "       morvane-dev raw FILE --lang L [--syntax F]... [--theme F|none] [--tab-size N] [--scopes] [--root DIR]\n"
    "       morvane-dev compile FILE --frames[=json] | --lines | -o OUT.pdf [--root DIR] [--font-path DIR]...\n"
    "                           [--input KEY=VALUE]... [--pages 2,4-5 --untagged] [--document-id ID]\n"
    "                           [--creation-time RFC3339] [--readable]\n"
    "       morvane-dev shape FILE [--font-path DIR]... [--input KEY=VALUE]... [--json | --format=hb]\n"
    "       morvane-dev math FILE [--root DIR] [--input KEY=VALUE]... [--json]\n"
    "       morvane-dev csl --style S.csl --items ITEMS.json [--locale L] [--cite \"k1,k2@p. 5\"]...\n"
    "                       [--purpose prose|full|author|year] [--bibliography] [--offset N]\n"
    "                       [--format text|html|tree]\n"
    "       morvane-dev bib FILE.bib|FILE.yaml [--json]\n"
    "       morvane-dev wasm FILE.wasm --list | --invoke NAME [TYPE:VALUE]... | --run-exports\n"
    "       morvane-dev wasm --script FILE.json\n"
    "       morvane-dev hyphenate --lang L WORD...\n";

int scope_command(int argc, char** argv) {
  const std::string_view which = argv[2];
  if (which != "global" && which != "math") {
    std::cerr << kUsage;
    return 2;
  }
  morvane::library::Dict inputs;
  for (int i = 3; i < argc; i += 2) {
    if (std::string_view(argv[i]) != "--input" || i + 1 >= argc) {
      std::cerr << kUsage;
      return 2;
    }
    if (auto added = morvane::devworld::add_input(inputs, argv[i + 1]); !added) {
      std::cerr << "morvane-dev: " << added.error() << '\n';
      return 2;
    }
  }
  const auto lib = morvane::library::LibraryBuilder().with_inputs(std::move(inputs)).build();
  morvane::dev::print_scope(
      std::cout, lib,
      which == "global" ? morvane::dev::ScopeChoice::Global : morvane::dev::ScopeChoice::Math);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane::syntax;
  // The process's routines, as a compile has them: every library built here gets them.
  (void)morvane::compile::routines();
  if (argc >= 2 && std::string_view(argv[1]) == "eval")
    return morvane::dev::eval_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "realize")
    return morvane::dev::realize_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "query")
    return morvane::dev::query_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "images")
    return morvane::dev::images_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "svg") return morvane::dev::svg_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "raw") return morvane::dev::raw_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "compile")
    return morvane::dev::compile_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "csl") return morvane::dev::csl_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "bib") return morvane::dev::bib_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "math")
    return morvane::dev::math_command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "wasm")
    return morvane::dev::wasm_command(std::cout, std::cerr, argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "hyphenate")
    return morvane::dev::hyphenate_command(std::cout, std::cerr, argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "shape")
    return morvane::dev::shape_command(argc, argv);
  if (argc >= 2 && argc <= 3 && std::string_view(argv[1]) == "elements") {
    const auto name = argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt;
    if (morvane::dev::print_elements(std::cout, name)) return 0;
    std::cerr << "morvane-dev: no element named " << argv[2] << '\n';
    return 1;
  }
  if (argc >= 3 && std::string_view(argv[1]) == "scope") return scope_command(argc, argv);
  if (argc >= 2 && argc <= 4 && std::string_view(argv[1]) == "symbols") {
    const auto module = argc >= 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt;
    if (module && *module != "sym" && *module != "emoji") {
      std::cerr << kUsage;
      return 2;
    }
    const auto name = argc == 4 ? std::optional<std::string_view>(argv[3]) : std::nullopt;
    if (morvane::dev::print_symbols(std::cout, module, name)) return 0;
    std::cerr << "morvane-dev: no symbol named " << argv[2] << '.' << argv[3] << '\n';
    return 1;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "pdfw-sample")
    return morvane::dev::pdfw_sample_command(std::cout, std::cerr, argc, argv);
  if (argc >= 3 && std::string_view(argv[1]) == "fonts")
    return morvane::dev::fonts_command(std::cout, std::cerr, argc, argv);
  if (argc >= 4 && std::string_view(argv[1]) == "world") {
    const int rc = morvane::dev::world_command(std::cout, argc, argv);
    if (rc == 2) std::cerr << kUsage;
    return rc;
  }
  if (argc < 3) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string_view command = argv[1];
  if (command != "lex" && command != "parse") {
    std::cerr << kUsage;
    return 2;
  }
  SyntaxMode mode = SyntaxMode::Markup;
  bool highlight = false;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--highlight" && command == "parse") {
      highlight = true;
      continue;
    }
    const auto parsed = i + 1 < argc ? syntax_mode_from_str(argv[i + 1]) : std::nullopt;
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
  const std::string text = buffer.str();
  if (command == "lex") {
    morvane::dev::print_tokens(std::cout, text, mode);
    return 0;
  }
  const SyntaxNode root = mode == SyntaxMode::Markup ? parse(text)
                          : mode == SyntaxMode::Code ? parse_code(text)
                                                     : parse_math(text);
  if (highlight) {
    morvane::dev::print_highlight(std::cout, root);
    return 0;
  }
  outline_tree(std::cout, root);
  return 0;
}

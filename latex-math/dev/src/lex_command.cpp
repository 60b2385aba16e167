/*
 * Prints a snippet's tokens one per line, kind first and quoted text second, either straight from
 * the raw stream or through the lexer that `make_lexer` builds.
 */
#include "commands.hpp"
#include "kelvex/lexer/lexer.hpp"
#include "kelvex/lexer/macro_engine.hpp"
#include "quote.hpp"

namespace kelvex::dev {

void print_tokens(std::ostream& out, std::string_view snippet, LexStage stage) {
  const auto command_table = commands::CommandTable::default_table();
  lexer::Lexer lexer = stage == LexStage::Raw ? lexer::Lexer(snippet, command_table,
                                                             std::make_unique<lexer::RawStream>())
                                              : lexer::make_lexer(snippet, command_table);
  // An empty result from `eat` marks the end of the input.
  while (auto item = lexer.eat())
    out << lexer::describe(item->token) << ' ' << quoted(item->text) << '\n';
}

}  // namespace kelvex::dev

#pragma once
// The walker's state for one conversion, and the printing of each syntax kind.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "kelvex/commands/command_table.hpp"
#include "kelvex/parser/tree.hpp"

namespace kelvex::convert {

enum class EnvState : std::uint8_t {
  None,
  Figure,
  Tabular,
  Itemize,
  Enumerate,
  Math,
  Matrix,
  Cases,
  Substack,
  CurlyInMath,
};

using Status = std::expected<void, std::string>;

class Converter {
 public:
  Converter(std::string& out, const commands::CommandTable& table, bool math_mode)
      : out_(out), table_(table), math_mode_(math_mode) {}

  Status convert(parser::NodeRef e);

 private:
  Status convert_children(parser::NodeRef e);
  Status convert_curly(parser::NodeRef e);
  Status convert_clause(parser::NodeRef e);
  Status convert_attach(parser::NodeRef e);
  Status convert_formula(parser::NodeRef e);
  Status convert_command(parser::NodeRef e);
  Status convert_normal_command(parser::NodeRef e, std::string_view name);
  Status convert_command_item();
  Status convert_command_label(parser::NodeRef e);
  Status convert_command_includegraphics(parser::NodeRef e);
  Status convert_env(parser::NodeRef e);
  Status convert_env_figure(parser::NodeRef e, std::string_view printed);
  Status convert_env_table(parser::NodeRef e, std::string_view printed);

  // Sets the state; the returned value restores it (leaving a list first unindents).
  EnvState enter(EnvState s);
  void leave(EnvState previous);

  std::string& out_;
  const commands::CommandTable& table_;
  std::optional<std::string> label_;
  unsigned indent_ = 0;
  bool math_mode_ = true;
  bool skip_space_ = true;
  EnvState env_state_ = EnvState::None;
  int depth_ = 0;
};

// A text as a string literal of the engine's code: in double quotes, with backslash,
// quote and control characters escaped.
std::string quote_literal(std::string_view text);

}  // namespace kelvex::convert

#pragma once
// The command table of the LaTeX-math converter: for each command and environment it knows,
// the arguments that follow, the context of an environment's body, and the name printed in
// the engine's math markup. Immutable and shared: copies are cheap handles to one table.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "kelvex/commands/command_entry.hpp"

namespace kelvex::commands {

using GlobStr = std::shared_ptr<const std::string>;

struct ArgPattern {
  enum class Kind : std::uint8_t { None, FixedLen, Range, Greedy, Glob };
  Kind kind = Kind::None;
  std::uint8_t len = 0;  // FixedLen
  std::uint8_t min = 0;  // Range
  std::uint8_t max = 0;  // Range
  GlobStr pattern;       // Glob
};

struct ArgShape {
  enum class Kind : std::uint8_t { Right, Left1, Infix };
  Kind kind = Kind::Right;
  ArgPattern pattern;  // Right only
};

struct CommandShape {
  ArgShape args;
  std::optional<std::string> alias;
};

struct EnvironmentShape {
  ArgPattern args;
  EnvContext ctx_feature = EnvContext::None;
  std::optional<std::string> alias;
};

using CommandItem = std::variant<CommandShape, EnvironmentShape>;

enum class TableError : std::uint8_t { DuplicateName, BadRange, EmptyGlob };

struct TableFailure {
  TableError code;
  std::string message;
};

class CommandTable {
 public:
  // Validates the rows (names unique, ranges ordered, glob patterns present) and builds the table.
  static std::expected<CommandTable, TableFailure> from_entries(
      std::span<const CommandEntry> entries);

  // The built-in table, built once per process on first use; every call shares it.
  static CommandTable default_table();

  // Names are given without the backslash and are case-sensitive.
  const CommandItem* get(std::string_view name) const;
  const CommandShape* get_cmd(std::string_view name) const;
  const EnvironmentShape* get_env(std::string_view name) const;

  std::size_t size() const;
  // Two handles on the same table.
  bool shares_table_with(const CommandTable& other) const { return repr_ == other.repr_; }

  struct Repr;

 private:
  explicit CommandTable(std::shared_ptr<const Repr> repr) : repr_(std::move(repr)) {}
  std::shared_ptr<const Repr> repr_;
};

}  // namespace kelvex::commands

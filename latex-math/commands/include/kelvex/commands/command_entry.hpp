#pragma once
// One row of a command table as the generator writes it: plain data, so the built-in table
// is a constant array and loading it needs no parsing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvex::commands {

// How an environment's body is converted; the kind text is what the handler package uses.
enum class EnvContext : std::uint8_t {
  None,
  IsMath,
  IsMatrix,
  IsCases,
  IsFigure,
  IsTable,
  IsItemize,
  IsEnumerate
};

enum class EntryShape : std::uint8_t { Environment, Right, Left1, Infix };
enum class PatternKind : std::uint8_t { None, FixedLen, Range, Greedy, Glob };

// `Symbol`: the alias is the engine's symbol vocabulary name of the character this LaTeX
// symbol stands for (the data file records the join); `Text`: any other printed text.
enum class AliasKind : std::uint8_t { None, Text, Symbol };

struct CommandEntry {
  std::string_view name{};
  EntryShape shape = EntryShape::Right;
  PatternKind pattern = PatternKind::None;
  std::uint8_t first = 0;   // FixedLen: the length; Range: the minimum
  std::uint8_t second = 0;  // Range: the maximum
  std::string_view glob{};  // Glob: the pattern
  EnvContext context = EnvContext::None;
  AliasKind alias_kind = AliasKind::None;
  std::string_view alias{};
};

// The rows of the built-in table, generated from latex-math/commands/data/commands.tsv.
std::span<const CommandEntry> default_entries();

std::string_view context_text(EnvContext context);

// The groups the table's rows fall into, for listings and counts.
enum class CommandGroup : std::uint8_t {
  Environment,
  FixedOne,
  FixedTwo,
  Greedy,
  Glob,
  Infix,
  Left1,
  PlainSymbol,    // printed under its own name
  IgnoredSymbol,  // an empty alias: printed as one space
  AliasedSymbol,
  Other,  // a row of a loaded table that fits none of the above
};
inline constexpr std::size_t kCommandGroupCount = 11;

CommandGroup group_of(const CommandEntry& entry);
std::string_view group_name(CommandGroup group);

}  // namespace kelvex::commands

/*
 * Converts plain table rows into a hash map from name to command or environment shape, and answers
 * lookups from it. Rows are checked and converted in order, and the first bad one ends the load
 * with an error and no table. Once wrapped in a handle the map is const and shared by reference
 * count, so threads can read it without a lock. The grouping and text functions at the end work on
 * rows and enum values alone and never touch the map.
 */
#include "kelvex/commands/command_table.hpp"

#include <functional>
#include <string>
#include <unordered_map>

namespace kelvex::commands {

namespace {

// Together with std::equal_to<> in the map, is_transparent lets find take a string_view without
// building a std::string. Both are needed. The standard guarantees that a string and a view of the
// same characters hash alike.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

// Sets only the fields that belong to the row's kind and leaves the rest at zero or null: FixedLen
// with first = 2 gives len 2, while min and max stay 0.
ArgPattern make_pattern(const CommandEntry& e) {
  ArgPattern p;
  switch (e.pattern) {
    case PatternKind::None:
      p.kind = ArgPattern::Kind::None;
      break;
    case PatternKind::FixedLen:
      p.kind = ArgPattern::Kind::FixedLen;
      p.len = e.first;
      break;
    case PatternKind::Range:
      p.kind = ArgPattern::Kind::Range;
      p.min = e.first;
      p.max = e.second;
      break;
    case PatternKind::Greedy:
      p.kind = ArgPattern::Kind::Greedy;
      break;
    case PatternKind::Glob:
      p.kind = ArgPattern::Kind::Glob;
      // The text is copied into a shared string, so the pattern does not depend on the row's
      // storage and copies of it share one string.
      p.pattern = std::make_shared<const std::string>(e.glob);
      break;
  }
  return p;
}

// The kind decides, not the text: a Text row with an empty alias yields an empty string, which
// differs from having no alias.
std::optional<std::string> make_alias(const CommandEntry& e) {
  if (e.alias_kind != AliasKind::None) return std::string(e.alias);
  return std::nullopt;
}

}  // namespace

struct CommandTable::Repr {
  std::unordered_map<std::string, CommandItem, NameHash, std::equal_to<>> commands;
};

std::expected<CommandTable, TableFailure> CommandTable::from_entries(
    std::span<const CommandEntry> entries) {
  auto repr = std::make_shared<Repr>();
  repr->commands.reserve(entries.size());
  for (const CommandEntry& e : entries) {
    // Equal bounds are allowed, so 2 to 2 passes and 3 to 1 is refused.
    if (e.pattern == PatternKind::Range && e.first > e.second) {
      return std::unexpected(TableFailure{TableError::BadRange,
                                          "argument range out of order: " + std::string(e.name)});
    }
    if (e.pattern == PatternKind::Glob && e.glob.empty()) {
      return std::unexpected(
          TableFailure{TableError::EmptyGlob, "empty argument pattern: " + std::string(e.name)});
    }
    CommandItem item;
    switch (e.shape) {
      case EntryShape::Environment:
        item = EnvironmentShape{make_pattern(e), e.context, make_alias(e)};
        break;
      case EntryShape::Right:
        item = CommandShape{ArgShape{ArgShape::Kind::Right, make_pattern(e)}, make_alias(e)};
        break;
      case EntryShape::Left1:
        // Left1 and Infix get an empty pattern whatever the row says, though the checks above
        // still apply to its pattern.
        item = CommandShape{ArgShape{ArgShape::Kind::Left1, {}}, make_alias(e)};
        break;
      case EntryShape::Infix:
        item = CommandShape{ArgShape{ArgShape::Kind::Infix, {}}, make_alias(e)};
        break;
    }
    // emplace keeps the first entry and reports false for a name already present. Commands and
    // environments share one map, so a command and an environment cannot have the same name.
    if (!repr->commands.emplace(std::string(e.name), std::move(item)).second) {
      return std::unexpected(
          TableFailure{TableError::DuplicateName, "name listed twice: " + std::string(e.name)});
    }
  }
  return CommandTable(std::move(repr));
}

CommandTable CommandTable::default_table() {
  // A function-local static is built once even when threads ask at the same moment. The
  // built-in rows are checked by the generator and by the tests; should they ever fail to
  // load, an empty table keeps the converter running (every name unknown) instead of ending
  // the program.
  static const CommandTable command_table = [] {
    auto loaded = from_entries(default_entries());
    return loaded ? *std::move(loaded) : CommandTable(std::make_shared<Repr>());
  }();
  return command_table;
}

// The pointer leads into the shared map, so it stays valid only while some handle to this table is
// alive.
const CommandItem* CommandTable::get(std::string_view name) const {
  const auto it = repr_->commands.find(name);
  return it == repr_->commands.end() ? nullptr : &it->second;
}

// Null means either an unknown name or one that belongs to an environment; get tells the two
// apart.
const CommandShape* CommandTable::get_cmd(std::string_view name) const {
  const CommandItem* item = get(name);
  return item == nullptr ? nullptr : std::get_if<CommandShape>(item);
}

const EnvironmentShape* CommandTable::get_env(std::string_view name) const {
  const CommandItem* item = get(name);
  return item == nullptr ? nullptr : std::get_if<EnvironmentShape>(item);
}

std::size_t CommandTable::size() const { return repr_->commands.size(); }

std::string_view context_text(EnvContext context) {
  switch (context) {
    case EnvContext::None:
      return "none";
    case EnvContext::IsMath:
      return "is-math";
    case EnvContext::IsMatrix:
      return "is-matrix";
    case EnvContext::IsCases:
      return "is-cases";
    case EnvContext::IsFigure:
      return "is-figure";
    case EnvContext::IsTable:
      return "is-table";
    case EnvContext::IsItemize:
      return "is-itemize";
    case EnvContext::IsEnumerate:
      return "is-enumerate";
  }
  // Reached only by a value outside the enumerators. With no default case above, compilers can
  // warn when a new enumerator is not handled.
  return "none";
}

// Decides by shape first, then by pattern, and looks at the alias only for rows that take no
// arguments. A one-argument command with an alias is therefore FixedOne, not AliasedSymbol.
CommandGroup group_of(const CommandEntry& e) {
  switch (e.shape) {
    case EntryShape::Environment:
      return CommandGroup::Environment;
    case EntryShape::Infix:
      return CommandGroup::Infix;
    case EntryShape::Left1:
      return CommandGroup::Left1;
    case EntryShape::Right:
      break;
  }
  switch (e.pattern) {
    case PatternKind::FixedLen:
      return e.first == 1   ? CommandGroup::FixedOne
             : e.first == 2 ? CommandGroup::FixedTwo
                            : CommandGroup::Other;
    case PatternKind::Greedy:
      return CommandGroup::Greedy;
    case PatternKind::Glob:
      return CommandGroup::Glob;
    case PatternKind::Range:
      return CommandGroup::Other;
    case PatternKind::None:
      break;
  }
  switch (e.alias_kind) {
    case AliasKind::None:
      return CommandGroup::PlainSymbol;
    case AliasKind::Text:
      // Only an empty Text alias counts as ignored; a Symbol alias goes to the aliased group
      // without a look at its text.
      return e.alias.empty() ? CommandGroup::IgnoredSymbol : CommandGroup::AliasedSymbol;
    case AliasKind::Symbol:
      return CommandGroup::AliasedSymbol;
  }
  return CommandGroup::Other;
}

std::string_view group_name(CommandGroup group) {
  switch (group) {
    case CommandGroup::Environment:
      return "environments";
    case CommandGroup::FixedOne:
      return "commands, one argument";
    case CommandGroup::FixedTwo:
      return "commands, two arguments";
    case CommandGroup::Greedy:
      return "commands, rest of the group";
    case CommandGroup::Glob:
      return "commands, argument pattern";
    case CommandGroup::Infix:
      return "commands, infix";
    case CommandGroup::Left1:
      return "commands, item before";
    case CommandGroup::PlainSymbol:
      return "symbols, own name";
    case CommandGroup::IgnoredSymbol:
      return "symbols, ignored";
    case CommandGroup::AliasedSymbol:
      return "symbols, alias";
    case CommandGroup::Other:
      return "other";
  }
  return "other";
}

}  // namespace kelvex::commands

/*
 * Turns flat rows describing LaTeX commands and environments into a lookup table, and sorts such
 * rows into named groups. from_entries checks and converts the rows one by one and gives either a
 * full table or the first failure. Lookups then go through get, which the typed getters narrow to
 * commands or environments. Grouping works on the raw rows and needs no table.
 */
#include "kelvex/spec/command_spec.hpp"

#include <functional>
#include <string>
#include <unordered_map>

namespace kelvex::spec {

namespace {

// Together with std::equal_to<>, is_transparent lets find take a string_view without building a
// std::string. Dropping either one breaks the lookup in get.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The meaning of first depends on the pattern: the exact count for FixedLen, the lower bound for
// Range, where second is the upper one. The other kinds read neither.
ArgPattern make_pattern(const SpecEntry& e) {
  ArgPattern p;
  switch (e.pattern) {
    case PatternKind::None: p.kind = ArgPattern::Kind::None; break;
    case PatternKind::FixedLen:
      p.kind = ArgPattern::Kind::FixedLen;
      p.len = e.first;
      break;
    case PatternKind::Range:
      p.kind = ArgPattern::Kind::Range;
      p.min = e.first;
      p.max = e.second;
      break;
    case PatternKind::Greedy: p.kind = ArgPattern::Kind::Greedy; break;
    case PatternKind::Glob:
      p.kind = ArgPattern::Kind::Glob;
      // The text is copied into a shared string, so the pattern does not depend on the row's
      // storage and copies of it share one string.
      p.pattern = std::make_shared<const std::string>(e.glob);
      break;
  }
  return p;
}

// An empty Text alias is kept as an empty string, which is distinct from having no alias.
std::optional<std::string> make_alias(const SpecEntry& e) {
  if (e.alias_kind == AliasKind::Text) return std::string(e.alias);
  return std::nullopt;
}

}  // namespace

// Commands and environments share one map, so a name can stand for one or the other, not both.
struct CommandSpec::Repr {
  std::unordered_map<std::string, CommandSpecItem, NameHash, std::equal_to<>> commands;
};

std::expected<CommandSpec, SpecFailure> CommandSpec::from_entries(std::span<const SpecEntry> entries) {
  auto repr = std::make_shared<Repr>();
  repr->commands.reserve(entries.size());
  for (const SpecEntry& e : entries) {
    // Equal bounds pass: 1 to 1 is accepted, 2 to 1 refused. The check comes before the shape is
    // looked at, so it also applies to shapes that ignore the pattern.
    if (e.pattern == PatternKind::Range && e.first > e.second) {
      return std::unexpected(SpecFailure{SpecError::BadRange, "argument range out of order: " + std::string(e.name)});
    }
    if (e.pattern == PatternKind::Glob && e.glob.empty()) {
      return std::unexpected(SpecFailure{SpecError::EmptyGlob, "empty argument pattern: " + std::string(e.name)});
    }
    CommandSpecItem item;
    switch (e.shape) {
      case EntryShape::Environment:
        item = EnvironmentShape{make_pattern(e), e.context, make_alias(e)};
        break;
      case EntryShape::Right:
        item = CommandShape{ArgShape{ArgShape::Kind::Right, make_pattern(e)}, make_alias(e)};
        break;
      // Left1 and Infix have their argument positions fixed by the shape, so the row's pattern is
      // not carried over and the default one stands in.
      case EntryShape::Left1:
        item = CommandShape{ArgShape{ArgShape::Kind::Left1, {}}, make_alias(e)};
        break;
      case EntryShape::Infix:
        item = CommandShape{ArgShape{ArgShape::Kind::Infix, {}}, make_alias(e)};
        break;
    }
    // emplace does not overwrite, so a repeated name shows up as false in second. Because the map
    // is shared, a command and an environment of the same name also collide.
    if (!repr->commands.emplace(std::string(e.name), std::move(item)).second) {
      return std::unexpected(SpecFailure{SpecError::DuplicateName, "name listed twice: " + std::string(e.name)});
    }
  }
  return CommandSpec(std::move(repr));
}

CommandSpec CommandSpec::default_spec() {
  // A function-local static is built once even when threads ask at the same moment. The
  // built-in rows are checked by the generator and by the tests; should they ever fail to
  // load, an empty table keeps the converter running (every name unknown) instead of ending
  // the program.
  static const CommandSpec spec = [] {
    auto loaded = from_entries(default_entries());
    return loaded ? *std::move(loaded) : CommandSpec(std::make_shared<Repr>());
  }();
  return spec;
}

// The pointer leads into the table itself, so it must not be used after the table is gone. An
// unknown name gives null.
const CommandSpecItem* CommandSpec::get(std::string_view name) const {
  const auto it = repr_->commands.find(name);
  return it == repr_->commands.end() ? nullptr : &it->second;
}

// Null has two meanings here: the name is unknown, or it belongs to an environment. Use get to
// tell them apart.
const CommandShape* CommandSpec::get_cmd(std::string_view name) const {
  const CommandSpecItem* item = get(name);
  return item == nullptr ? nullptr : std::get_if<CommandShape>(item);
}

const EnvironmentShape* CommandSpec::get_env(std::string_view name) const {
  const CommandSpecItem* item = get(name);
  return item == nullptr ? nullptr : std::get_if<EnvironmentShape>(item);
}

std::size_t CommandSpec::size() const { return repr_->commands.size(); }

std::string_view context_text(EnvContext context) {
  switch (context) {
    case EnvContext::None: return "none";
    case EnvContext::IsMath: return "is-math";
    case EnvContext::IsMatrix: return "is-matrix";
    case EnvContext::IsCases: return "is-cases";
    case EnvContext::IsFigure: return "is-figure";
    case EnvContext::IsTable: return "is-table";
    case EnvContext::IsItemize: return "is-itemize";
    case EnvContext::IsEnumerate: return "is-enumerate";
  }
  // Reached only by a value that matches no enumerator.
  return "none";
}

// Decides by shape, then pattern, then alias; the first that settles the group wins. A Right
// command that takes arguments is therefore grouped by them, whatever its alias, and only one
// without arguments counts as a symbol.
SpecGroup group_of(const SpecEntry& e) {
  switch (e.shape) {
    case EntryShape::Environment: return SpecGroup::Environment;
    case EntryShape::Infix: return SpecGroup::Infix;
    case EntryShape::Left1: return SpecGroup::Left1;
    case EntryShape::Right: break;
  }
  switch (e.pattern) {
    case PatternKind::FixedLen:
      // A count of 1 gives FixedOne and 2 gives FixedTwo; any other, such as 3, goes to Other.
      return e.first == 1 ? SpecGroup::FixedOne : e.first == 2 ? SpecGroup::FixedTwo : SpecGroup::Other;
    case PatternKind::Greedy: return SpecGroup::Greedy;
    case PatternKind::Glob: return SpecGroup::Glob;
    case PatternKind::Range: return SpecGroup::Other;
    case PatternKind::None: break;
  }
  switch (e.alias_kind) {
    case AliasKind::None: return SpecGroup::PlainSymbol;
    // An empty replacement text means the symbol leaves nothing behind, so it is listed as ignored
    // rather than aliased.
    case AliasKind::Text: return e.alias.empty() ? SpecGroup::IgnoredSymbol : SpecGroup::AliasedSymbol;
    case AliasKind::Symbol: return SpecGroup::AliasedSymbol;
  }
  return SpecGroup::Other;
}

std::string_view group_name(SpecGroup group) {
  switch (group) {
    case SpecGroup::Environment: return "environments";
    case SpecGroup::FixedOne: return "commands, one argument";
    case SpecGroup::FixedTwo: return "commands, two arguments";
    case SpecGroup::Greedy: return "commands, rest of the group";
    case SpecGroup::Glob: return "commands, argument pattern";
    case SpecGroup::Infix: return "commands, infix";
    case SpecGroup::Left1: return "commands, item before";
    case SpecGroup::PlainSymbol: return "symbols, own name";
    case SpecGroup::IgnoredSymbol: return "symbols, ignored";
    case SpecGroup::AliasedSymbol: return "symbols, alias";
    case SpecGroup::Other: return "other";
  }
  return "other";
}

}  // namespace kelvex::spec

/*
 * Prints what the default command table knows, either one entry in detail or a summary by group.
 * With a name, the lookup tries commands first and environments second, and the two text helpers
 * render argument patterns and aliases. Without a name, it counts the default entries per group
 * and prints the totals.
 */
#include <array>
#include <string>

#include "commands.hpp"
#include "kelvex/commands/command_table.hpp"
#include "quote.hpp"

namespace kelvex::dev {
namespace {

// Gives each pattern a short readable form, such as "fixed 2" or "range 1..3". A glob without a
// pattern prints as an empty quoted string.
std::string pattern_text(const commands::ArgPattern& p) {
  using K = commands::ArgPattern::Kind;
  switch (p.kind) {
    case K::None:
      return "none";
    case K::FixedLen:
      return "fixed " + std::to_string(p.len);
    case K::Range:
      return "range " + std::to_string(p.min) + ".." + std::to_string(p.max);
    case K::Greedy:
      return "greedy";
    case K::Glob:
      return "glob " + quoted(p.pattern ? *p.pattern : std::string());
  }
  return "none";
}

std::string alias_text(const std::optional<std::string>& alias) {
  // A real alias is quoted, so an alias spelled none can be told from a missing one.
  return alias ? quoted(*alias) : "none";
}

}  // namespace

bool print_commands(std::ostream& out, std::optional<std::string_view> name) {
  const auto table = commands::CommandTable::default_table();
  if (name) {
    if (const auto* cmd = table.get_cmd(*name)) {
      // Kinds other than Right and Left1 are shown as infix, so a new kind needs its own branch
      // here.
      const char* shape = cmd->args.kind == commands::ArgShape::Kind::Right   ? "right"
                          : cmd->args.kind == commands::ArgShape::Kind::Left1 ? "left1"
                                                                              : "infix";
      out << "command " << quoted(*name) << "\n  shape " << shape;
      // The pattern is printed just for this shape, as it describes the arguments to the right of
      // the command.
      if (cmd->args.kind == commands::ArgShape::Kind::Right)
        out << ' ' << pattern_text(cmd->args.pattern);
      out << "\n  alias " << alias_text(cmd->alias) << '\n';
      return true;
    }
    if (const auto* env = table.get_env(*name)) {
      out << "environment " << quoted(*name) << "\n  args " << pattern_text(env->args)
          << "\n  context " << commands::context_text(env->ctx_feature) << "\n  alias "
          << alias_text(env->alias) << '\n';
      return true;
    }
    // False is returned for an unknown name alone; the summary below ends in true.
    return false;
  }
  std::array<std::size_t, commands::kCommandGroupCount> counts{};
  std::size_t vocabulary = 0;
  for (const auto& e : commands::default_entries()) {
    // The group's numeric value is the index, so it must stay below `kCommandGroupCount`.
    ++counts[static_cast<std::size_t>(commands::group_of(e))];
    if (e.alias_kind == commands::AliasKind::Symbol) ++vocabulary;
  }
  for (std::size_t g = 0; g < counts.size(); ++g) {
    if (counts[g] == 0) continue;
    out << commands::group_name(static_cast<commands::CommandGroup>(g)) << ": " << counts[g]
        << '\n';
  }
  // The total is the table's own size and not the sum of the counts above.
  out << "total: " << table.size() << '\n';
  out << "aliases that name a vocabulary symbol: " << vocabulary << '\n';
  return true;
}

}  // namespace kelvex::dev

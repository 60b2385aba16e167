/*
 * Checks the built-in command table against expected counts, sample rows and the data file it is
 * generated from, then feeds the loader small rows of its own. Most tests take a handle from
 * default_table and look names up through the typed getters, so they cover the generated rows and
 * the conversion together. The totals are fixed numbers: adding or removing a row in the data file
 * means changing the group count, the sum and the row count here.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelvex/commands/command_table.hpp"

namespace kelvex::commands {
namespace {

TEST(CommandTable, CountsPerGroup) {
  std::map<CommandGroup, int> counts;
  // Counts the raw rows, not the loaded table. The size check at the end then ties the two
  // together: 995 rows and 995 loaded names mean that none was lost.
  for (const CommandEntry& e : default_entries()) ++counts[group_of(e)];
  const std::pair<CommandGroup, int> expected[] = {
      {CommandGroup::Environment, 27},   {CommandGroup::FixedOne, 141},
      {CommandGroup::FixedTwo, 13},      {CommandGroup::Greedy, 12},
      {CommandGroup::Glob, 5},           {CommandGroup::Infix, 5},
      {CommandGroup::Left1, 2},          {CommandGroup::PlainSymbol, 119},
      {CommandGroup::IgnoredSymbol, 89}, {CommandGroup::AliasedSymbol, 582},
  };
  int total = 0;
  for (const auto& [group, count] : expected) {
    EXPECT_EQ(counts[group], count) << group_name(group);
    total += count;
  }
  // A group that never occurred reads as 0, because operator[] adds a missing key with a zero
  // value.
  EXPECT_EQ(counts[CommandGroup::Other], 0);
  EXPECT_EQ(total, 995);
  EXPECT_EQ(CommandTable::default_table().size(), 995u);
}

std::optional<std::string> alias_of(std::string_view name) {
  const auto command_table = CommandTable::default_table();
  if (const auto* cmd = command_table.get_cmd(name)) return cmd->alias;
  if (const auto* env = command_table.get_env(name)) return env->alias;
  // Returning nullopt alone would look like a name without an alias, and the tests that expect no
  // alias would pass for a name that is missing.
  ADD_FAILURE() << "missing " << name;
  return std::nullopt;
}

TEST(CommandTable, Environments) {
  // One expected environment. len is compared for every row and is 0 unless the pattern is
  // FixedLen; glob is compared only for Glob rows.
  struct Row {
    const char* name;
    ArgPattern::Kind args;
    int len;
    const char* glob;
    EnvContext ctx;
    const char* alias;  // nullptr: none
  };
  using K = ArgPattern::Kind;
  using C = EnvContext;
  const Row rows[] = {
      {"abstract", K::None, 0, "", C::None, "quote(block: true)"},
      {"align", K::None, 0, "", C::IsMath, "aligned"},
      {"align*", K::None, 0, "", C::IsMath, "aligned"},
      {"alignedat", K::FixedLen, 1, "", C::IsMath, "alignedat"},
      {"array", K::FixedLen, 1, "", C::IsMatrix, "kelvexarray"},
      {"Bmatrix", K::None, 0, "", C::IsMatrix, nullptr},
      {"cases", K::None, 0, "", C::IsCases, "cases"},
      {"enumerate", K::None, 0, "", C::IsEnumerate, nullptr},
      {"figure", K::Glob, 0, "{,b}", C::IsFigure, "figure"},
      {"itemize", K::None, 0, "", C::IsItemize, nullptr},
      {"rcases", K::None, 0, "", C::IsCases, "rcases"},
      {"tabular", K::FixedLen, 1, "", C::IsTable, "table"},
      {"table", K::Glob, 0, "{,b}", C::IsFigure, "figure"},
      {"vmatrix", K::None, 0, "", C::IsMatrix, nullptr},
  };
  const auto command_table = CommandTable::default_table();
  for (const Row& r : rows) {
    const EnvironmentShape* env = command_table.get_env(r.name);
    ASSERT_NE(env, nullptr) << r.name;
    EXPECT_EQ(env->args.kind, r.args) << r.name;
    EXPECT_EQ(env->args.len, r.len) << r.name;
    if (r.args == K::Glob) {
      // The pattern pointer is set only for Glob, so it is checked before the next line
      // dereferences it.
      ASSERT_TRUE(env->args.pattern) << r.name;
      EXPECT_EQ(*env->args.pattern, r.glob);
    }
    EXPECT_EQ(env->ctx_feature, r.ctx) << r.name;
    // A null alias in the row becomes nullopt, so "no alias" is compared as such and not as an
    // empty string.
    EXPECT_EQ(env->alias, r.alias ? std::optional<std::string>(r.alias) : std::nullopt) << r.name;
  }
}

TEST(CommandTable, CommandShapes) {
  const auto command_table = CommandTable::default_table();
  // Infix and Left1 rows expect the pattern kind None, since the loader gives those shapes an
  // empty pattern.
  struct Row {
    const char* name;
    ArgShape::Kind shape;
    ArgPattern::Kind args;
    int len;
    const char* glob;
  };
  using S = ArgShape::Kind;
  using K = ArgPattern::Kind;
  const Row rows[] = {
      {"frac", S::Right, K::FixedLen, 2, ""},
      {"hat", S::Right, K::FixedLen, 1, ""},
      {"operatorname*", S::Right, K::FixedLen, 1, ""},
      {"displaystyle", S::Right, K::Greedy, 0, ""},
      {"sqrt", S::Right, K::Glob, 0, "{,b}t"},
      {"includegraphics", S::Right, K::Glob, 0, "{,b}t"},
      {"midrule", S::Right, K::Glob, 0, "{,b}"},
      {"over", S::Infix, K::None, 0, ""},
      {"limits", S::Left1, K::None, 0, ""},
      {"alpha", S::Right, K::None, 0, ""},
  };
  for (const Row& r : rows) {
    const CommandShape* cmd = command_table.get_cmd(r.name);
    ASSERT_NE(cmd, nullptr) << r.name;
    EXPECT_EQ(cmd->args.kind, r.shape) << r.name;
    EXPECT_EQ(cmd->args.pattern.kind, r.args) << r.name;
    EXPECT_EQ(cmd->args.pattern.len, r.len) << r.name;
    if (r.args == K::Glob) {
      EXPECT_EQ(*cmd->args.pattern.pattern, r.glob) << r.name;
    }
  }
}

TEST(CommandTable, Aliases) {
  // Names stand without their leading backslash, so the first row is the entry whose name is
  // empty. An expected "" means that an alias exists and is empty, which the comparison below
  // keeps apart from having none.
  const std::pair<const char*, const char*> rows[] = {
      {"", "thick"},
      {"!", "negthinspace"},
      {",", "thin"},
      {"_", "\\_"},
      {"{", "\\{"},
      {"|", "||"},
      {"%", "%"},
      {"hookleftarrow", "arrow.l.hook"},
      {"longleftrightarrow", "<-->"},
      {"asymp", "\xe2\x89\x8d"},
      {"lceil", "ceil.l"},
      {"infty", "oo"},
      {"to", "->"},
      {"epsilon", "epsilon.alt"},
      {"varepsilon", "epsilon"},
      {"bar", "macron"},
      {"cite", "#kelvexcite"},
      {"section", "#heading(level: 1)"},
      {"textcolor", "colortext"},
      {"bf", "kelvexbold"},
      {"sqrt", "kelvexsqrt"},
      {"choose", "binom"},
      {"nolimits", "scripts"},
      {"relax", ""},
      {"newcommand*", ""},
      {"@ifstar", ""},
      {"*", ""},
  };
  for (const auto& [name, alias] : rows)
    EXPECT_EQ(alias_of(name), std::optional<std::string>(alias)) << name;
  // These names must exist, as alias_of reports a missing one, but have no alias. The list mixes
  // commands with environments such as matrix.
  for (const char* name : {"alpha", "sin", "KaTeX", "boxed", "frac", "matrix", "pmatrix"}) {
    EXPECT_EQ(alias_of(name), std::nullopt) << name;
  }
}

TEST(CommandTable, LookupEdges) {
  const auto command_table = CommandTable::default_table();
  EXPECT_NE(command_table.get("matrix"), nullptr);
  // The name is found by get but refused by the getter for the other kind, so a typed lookup never
  // hands out the wrong shape.
  EXPECT_EQ(command_table.get_cmd("matrix"), nullptr);
  EXPECT_NE(command_table.get("frac"), nullptr);
  EXPECT_EQ(command_table.get_env("frac"), nullptr);
  EXPECT_NE(command_table.get_cmd(""), nullptr);
  EXPECT_EQ(command_table.get("\\frac"), nullptr);
  EXPECT_EQ(command_table.get("Frac"), nullptr);
  // A star is part of the name and is not stripped: section is in the table, yet section* is
  // unknown, while align and align* each have a row.
  EXPECT_EQ(command_table.get("section*"), nullptr);
  for (const char* name : {"bmatrix", "Bmatrix", "align", "align*"})
    EXPECT_NE(command_table.get_env(name), nullptr) << name;
}

// Every row of the data file is in the loaded table with the shape the file gives it.
TEST(CommandTable, EveryDataRowLoads) {
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/latex-math/commands/data/commands.tsv");
  ASSERT_TRUE(in);
  const auto command_table = CommandTable::default_table();
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    // Only a hash followed by a space marks a comment. A row whose name is the hash itself has a
    // tab after it and is still read.
    if (line.starts_with("# ")) continue;
    const std::string name = line.substr(0, line.find('\t'));
    const bool env = line.find("\tenv\t") != std::string::npos;
    // The two getters return unrelated pointer types; the cast to const void* gives the
    // conditional a common type.
    EXPECT_NE(
        env ? static_cast<const void*>(command_table.get_env(name)) : command_table.get_cmd(name),
        nullptr)
        << name;
    ++rows;
  }
  // Guards against a loop that passes because it read too few lines.
  EXPECT_EQ(rows, 995);
}

TEST(CommandTable, DefaultIsBuiltOnceAcrossThreads) {
  // CommandTable has no default constructor, so optional provides the empty slots. Each thread
  // fills its own slot, and the slots are read only after all the joins.
  std::array<std::optional<CommandTable>, 8> seen;
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = CommandTable::default_table(); });
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_TRUE(s->shares_table_with(*seen[0]));
  EXPECT_TRUE(CommandTable::default_table().shares_table_with(*seen[0]));
}

TEST(CommandTable, BadRowsAreErrors) {
  // Fields not named keep their defaults, so both rows are plain commands without arguments that
  // differ in nothing, and only the repeated name can be at fault.
  const CommandEntry twice[] = {{.name = "a"}, {.name = "a"}};
  auto r = CommandTable::from_entries(twice);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, TableError::DuplicateName);
  const CommandEntry range[] = {
      {.name = "a", .pattern = PatternKind::Range, .first = 3, .second = 1}};
  EXPECT_EQ(CommandTable::from_entries(range).error().code, TableError::BadRange);
  // The glob text is left at its empty default, which is exactly what the loader refuses for this
  // pattern kind.
  const CommandEntry glob[] = {{.name = "a", .pattern = PatternKind::Glob}};
  EXPECT_EQ(CommandTable::from_entries(glob).error().code, TableError::EmptyGlob);
  const CommandEntry ok[] = {{.name = "a", .pattern = PatternKind::Range, .first = 1, .second = 3}};
  auto loaded = CommandTable::from_entries(ok);
  ASSERT_TRUE(loaded);
  // The pointer is used while loaded still holds the table. The maximum comes from the row's
  // second field, so 3 shows that the bounds were not swapped.
  EXPECT_EQ(loaded->get_cmd("a")->args.pattern.max, 3);
}

}  // namespace
}  // namespace kelvex::commands

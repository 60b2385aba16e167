// The symbol rows joined to the engine's symbol vocabulary: the built-in table prints what the
// data file's join gives. That each vocabulary name selects its character is the engine's own
// test (engine/symbols/tests/latex_alias_test.cpp); the converter never reads the vocabulary.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kelvex/commands/command_table.hpp"

namespace kelvex::commands {
namespace {

struct JoinedRow {
  std::string name, kind, alias, code_points;
};

std::vector<JoinedRow> joined_rows() {
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/latex-math/commands/data/commands.tsv");
  std::vector<JoinedRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() != 9) continue;
    rows.push_back(JoinedRow{f[0], f[4], f[5], f[6]});
  }
  return rows;
}

TEST(SymbolAliases, EveryJoinedRowPrintsItsJoin) {
  const auto command_table = CommandTable::default_table();
  const std::vector<JoinedRow> rows = joined_rows();
  std::map<std::string, int> kinds;
  for (const JoinedRow& row : rows) {
    SCOPED_TRACE(row.name);
    const CommandShape* cmd = command_table.get_cmd(row.name);
    ASSERT_NE(cmd, nullptr);
    ASSERT_TRUE(cmd->alias.has_value());
    EXPECT_EQ(*cmd->alias, row.alias);
    if (row.kind == "symbol") {
      ++kinds["vocabulary"];
      EXPECT_FALSE(row.alias.empty());
    } else if (row.code_points != "-") {
      ++kinds["literal"];
      EXPECT_EQ(row.kind, "text");
    } else {
      ++kinds["no character"];
    }
  }
  EXPECT_EQ(rows.size(), 532u);
  EXPECT_EQ(kinds["vocabulary"], 456);
  EXPECT_EQ(kinds["literal"], 68);
  EXPECT_EQ(kinds["no character"], 8);
}

// A few joins whose source or choice is not the obvious one.
TEST(SymbolAliases, TellingJoins) {
  const struct {
    const char* latex;
    const char* alias;
  } cases[] = {
      {"rightarrow", "arrow.r"},
      {"gets", "arrow.l"},
      {"ast", "ast.op"},
      {"oplus", "plus.o"},
      {"imath", "dotless.i"},
      {"aleph", "\xE2\x84\xB5"},
      {"varkappa", "kappa.alt"},
      {"approxcolon", "\xE2\x89\x88:"},
      {"medspace", "med"},
      {"bmod", "op(\"mod\")"},
      {"clubsuit", "suit.club.filled"},
      {"N", "NN"},
  };
  const auto command_table = CommandTable::default_table();
  for (const auto& c : cases) {
    const CommandShape* cmd = command_table.get_cmd(c.latex);
    ASSERT_NE(cmd, nullptr) << c.latex;
    EXPECT_EQ(cmd->alias, std::optional<std::string>(c.alias)) << c.latex;
  }
}

}  // namespace
}  // namespace kelvex::commands

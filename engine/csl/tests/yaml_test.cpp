/*
 * Reads YAML bibliographies with `read_csl_yaml` and checks them through the CSL-JSON that
 * `write_csl_json` makes of them, or through the error's message and line. The last test checks
 * that node count and nesting depth are bounded.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/csl/biblatex.hpp"
#include "morvane/csl/yaml.hpp"

namespace morvane::csl {
namespace {

// The shapes are a `references` mapping, a bare sequence, and a mapping keyed by id, where an
// entry's own `id` wins over its key (`k2` becomes `other`). A missing type becomes `document`, a
// false `comma-suffix` is dropped, and two `issued` dates form a range.
TEST(CslYaml, ReadsTheThreeShapes) {
  struct Case {
    const char* yaml;
    const char* json;  // the entries written back as CSL-JSON
  } cases[] = {
      {"references:\n- id: a\n  type: book\n  title: T\n",
       R"([
  {"id": "a", "type": "book", "title": "T"}
]
)"},
      {"- id: a\n  author:\n  - family: Doe\n    given: J.\n    comma-suffix: false\n- id: b\n",
       R"([
  {"id": "a", "type": "document", "author": [{"family": "Doe", "given": "J."}]},
  {"id": "b", "type": "document"}
]
)"},
      {"k1:\n  type: book\n  issued: {year: 1999, month: 2}\nk2: {id: other, issued: [{year: 1990}, {year: 1995}]}\n",
       R"([
  {"id": "k1", "type": "book", "issued": {"date-parts": [[1999, 2]]}},
  {"id": "other", "type": "document", "issued": {"date-parts": [[1990], [1995]]}}
]
)"},
      {"---\n- id: x\n  issued: 2020-05-17\n  title: &t Shared\n  note: *t\n...\n",
       R"([
  {"id": "x", "type": "document", "note": "Shared", "title": "Shared", "issued": {"date-parts": [[2020, 5, 17]]}}
]
)"},
  };
  for (const auto& c : cases) {
    auto r = read_csl_yaml(c.yaml);
    ASSERT_TRUE(r.has_value()) << c.yaml << ": " << r.error().message;
    // Compares exact text, so the writer's spacing and field order count too: `note` precedes
    // `title` whatever the order in the YAML.
    EXPECT_EQ(write_csl_json(*r), c.json) << c.yaml;
  }
}

TEST(CslYaml, RefusesWhatIsNoBibliography) {
  struct Case {
    const char* yaml;
    const char* message;
    std::size_t line;  // from 0; none when past the line count
  } cases[] = {
      {"just text\n", "the bibliography must be a sequence or a mapping", 99},
      {"", "the bibliography must be a sequence or a mapping", 99},
      {"a: [b\n", "while parsing a flow sequence: did not find expected ',' or ']'", 1},
      {"references: 3\n", "`references` must be a sequence of entries", 99},
      {"k: text\n", "entry `k` is not a mapping", 99},
      {"- type: book\n", "entry 1: no `id`", 99},
      {"- *nope\n", "unknown anchor `nope`", 0},
      {"- a\n---\n- b\n", "a bibliography holds one document", 2},
  };
  for (const auto& c : cases) {
    auto r = read_csl_yaml(c.yaml);
    ASSERT_FALSE(r.has_value()) << c.yaml;
    EXPECT_EQ(r.error().message, c.message) << c.yaml;
    // 99 marks the cases where only the message is checked.
    if (c.line != 99) {
      ASSERT_TRUE(r.error().at.has_value()) << c.yaml;
      EXPECT_EQ(r.error().at->line, c.line) << c.yaml;
    }
  }
}

TEST(CslYaml, BoundsHoldOnHostileInput) {
  // Nine levels of aliases each doubling the last stand for a billion nodes.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // `a0` holds ten scalars and each later level ten aliases of the one before, so `a8` expands to
  // 10^9 of them.
  for (int i = 1; i < 9; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) bomb += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
    bomb += "]\n";
  }
  auto b = read_csl_yaml(bomb);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().message, "too many nodes");
  // The brackets balance, so depth is the only fault.
  auto d = read_csl_yaml(std::string(1000, '[') + std::string(1000, ']'));
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().message, "nesting too deep");
}

}  // namespace
}  // namespace morvane::csl

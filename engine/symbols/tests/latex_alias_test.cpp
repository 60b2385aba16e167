// The LaTeX-math converter's symbol aliases against the vocabulary: each alias of kind symbol
// in the converter's command table (read here as data, latex-math/commands/data/commands.tsv)
// must select the character its LaTeX name stands for. The converter prints the names and
// never reads the vocabulary, and the engine never includes the converter; only this test
// joins the two.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/symbols/vocabulary.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::symbols {
namespace {

namespace sym = morvane::symbols;  // the tables read like the names they hold

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    out.push_back(
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// The value a dotted name selects: its entry, then, as the engine selects, the first of the
// variants holding every remaining piece that has the fewest modifiers. Empty when the name
// selects nothing.
std::optional<std::string_view> vocabulary_value(std::string_view name) {
  const std::vector<std::string_view> parts = pieces(name);
  const sym::Module* module = &sym::sym();
  std::size_t i = 0;
  const sym::Entry* entry = nullptr;
  while (i < parts.size()) {
    entry = module->find(parts[i++]);
    if (entry == nullptr) return std::nullopt;
    if (entry->kind != sym::Entry::Kind::Module) break;
    module = entry->module;
    entry = nullptr;
  }
  if (entry == nullptr) return std::nullopt;
  std::vector<std::string_view> wanted(parts.begin() + static_cast<std::ptrdiff_t>(i), parts.end());
  std::sort(wanted.begin(), wanted.end());
  if (entry->kind == sym::Entry::Kind::Single) {
    return wanted.empty() ? std::optional(entry->single) : std::nullopt;
  }
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::optional<std::string_view> best;
  std::size_t best_count = 0;
  for (const sym::Variant& v : entry->variants) {
    std::vector<std::string_view> own;
    for (std::string_view p : v.modifier_set()) own.push_back(p);
    std::sort(own.begin(), own.end());
    if (!std::includes(own.begin(), own.end(), wanted.begin(), wanted.end())) continue;
    if (!best || own.size() < best_count) {
      best = v.value;
      best_count = own.size();
    }
  }
  return best;
}

std::string utf8(char32_t c) {
  std::string out;
  morvane::utils::append_utf8(out, c);
  return out;
}

// Emoji-capable characters carry the text presentation selector in the vocabulary; the
// LaTeX name stands for the character either way.
std::string_view without_text_presentation(std::string_view value) {
  constexpr std::string_view kFe0e = "\xEF\xB8\x8E";
  if (value.size() > kFe0e.size() && value.ends_with(kFe0e)) value.remove_suffix(kFe0e.size());
  return value;
}

struct JoinedRow {
  std::string name, kind, alias, code_points, text;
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
    JoinedRow row{f[0], f[4], f[5], f[6], {}};
    if (row.code_points != "-") {
      std::stringstream cps(row.code_points);
      for (std::string hex; cps >> hex;)
        row.text += utf8(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(LatexSymbolAliases, EveryAliasSelectsOrWritesItsCharacter) {
  int symbols = 0, literals = 0;
  for (const JoinedRow& row : joined_rows()) {
    SCOPED_TRACE(row.name);
    if (row.kind == "symbol") {
      const auto value = vocabulary_value(row.alias);
      ASSERT_TRUE(value.has_value()) << row.alias << " selects nothing";
      EXPECT_EQ(without_text_presentation(*value), row.text) << row.alias;
      ++symbols;
    } else if (row.code_points != "-") {
      // A character the vocabulary lacks is written as itself, or as a string where the bare
      // character would be read as markup (a lone root sign would want an operand).
      EXPECT_TRUE(row.alias == row.text || row.alias == "\"" + row.text + "\"") << row.alias;
      ++literals;
    }
  }
  EXPECT_EQ(symbols, 456);
  EXPECT_EQ(literals, 68);
}

// The listed aliases that are vocabulary names select the character of their LaTeX name too.
TEST(LatexSymbolAliases, ListedAliasesSelectTheirCharacter) {
  const struct {
    const char* latex;
    const char* alias;
    char32_t code_point;
  } cases[] = {
      {"hookleftarrow", "arrow.l.hook", 0x21A9},
      {"nobreakspace", "space.nobreak", 0x00A0},
      {"infty", "oo", 0x221E},
      {"bigcap", "inter.big", 0x22C2},
      {"cdot", "dot.c", 0x00B7},
      {"cdots", "dots.h.c", 0x22EF},
      {"ldots", "dots.h", 0x2026},
      {"iff", "arrow.l.r.double.long", 0x27FA},
      {"prod", "product", 0x220F},
      {"int", "integral", 0x222B},
      {"cup", "union", 0x222A},
      {"rceil", "ceil.r", 0x2309},
      {"lceil", "ceil.l", 0x2308},
      {"cap", "inter", 0x2229},
      {"partial", "partial", 0x2202},
      {"emptyset", "nothing", 0x2205},
      {"neg", "not", 0x00AC},
      {"circ", "compose", 0x2218},
      {"mid", "divides", 0x2223},
      {"setminus", "without", 0x2216},
      {"epsilon", "epsilon.alt", 0x03F5},
      {"varepsilon", "epsilon", 0x03B5},
      {"phi", "phi.alt", 0x03D5},
      {"varphi", "phi", 0x03C6},
      {"hbar", "planck.reduce", 0x210F},
      {"sim", "tilde", 0x223C},
      {"propto", "prop", 0x221D},
      {"langle", "angle.l", 0x27E8},
      {"#", "hash", 0x0023},
      {"$", "dollar", 0x0024},
      {"&", "amp", 0x0026},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latex);
    const auto value = vocabulary_value(c.alias);
    EXPECT_TRUE(value.has_value()) << c.alias;
    if (value) {
      EXPECT_EQ(without_text_presentation(*value), utf8(c.code_point));
    }
  }
}

}  // namespace
}  // namespace morvane::symbols

/*
 * Checks the built-in themes, the resolving of roles to colours, the CSS text made from a theme,
 * and colour parsing. Expectations are exact strings, line counts and hex values, so a changed
 * default colour or a changed indent fails here as well as a logic error. The tests read the
 * shared built-in themes through pointers and references, and copy one before altering it. Two
 * small text helpers split the CSS into lines and look for whole lines in it.
 */
#include "quarnel/themes/theme.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace th = quarnel::themes;

namespace {
// The newline that ends the text adds no empty element, while blank lines inside it are kept:
// "a\n\nb\n" gives three entries. The line counts below rest on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
// Matches a whole line, indentation included. The newline put in front lets the first line match
// too; a last line without its own newline is not found.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}
}  // namespace

TEST(Builtin, ListInOrderAndLookupIsExact) {
  std::vector<std::string> ids;
  for (const auto& t : th::builtin()) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"paper", "sepia", "sage", "high-contrast-light",
                                           "graphite", "midnight", "ember", "fjord",
                                           "high-contrast-dark", "terminal", "aurora"}));
  ASSERT_NE(th::builtin_theme("graphite"), nullptr);
  EXPECT_EQ(th::builtin_theme("graphite")->name, "Graphite");
  // Lookup neither folds case nor trims, so the display name and an id with a trailing blank both
  // give nullptr.
  EXPECT_EQ(th::builtin_theme("Graphite"), nullptr);
  EXPECT_EQ(th::builtin_theme("paper "), nullptr);
}

TEST(Builtin, Flags) {
  for (const auto& t : th::builtin()) {
    // The pair that follows the system accent is also the pair that carries a table contrast
    // palette; the two checks below tie both properties to these ids.
    const bool default_pair = t.id == "paper" || t.id == "graphite";
    EXPECT_EQ(t.system_accent, default_pair) << t.id;
    EXPECT_EQ(t.table_contrast.has_value(), default_pair) << t.id;
    EXPECT_EQ(t.min_text_contrast, t.id.starts_with("high-contrast") ? 7.0 : 4.5) << t.id;
    // Built-in themes leave these roles unset, which is what lets them follow the accent in the
    // CSS checks further down.
    EXPECT_FALSE(t.ui.change || t.ui.note || t.ui.margin_bar || t.ui.effect) << t.id;
  }
  EXPECT_EQ(th::builtin_theme("paper")->palette.bg, quarnel::themes::kLight.bg);
  EXPECT_EQ(th::builtin_theme("graphite")->palette.caution, quarnel::themes::kDark.caution);
  EXPECT_EQ(th::builtin_theme("terminal")->effect, th::ThemeEffect::Glow);
  EXPECT_EQ(th::builtin_theme("aurora")->table.yes, "#8af5b0");
}

TEST(Builtin, BuiltOnceUnderConcurrentFirstUse) {
  std::vector<const th::Theme*> seen(8);
  std::vector<std::thread> threads;
  // The vector has its full size before any thread starts and each thread writes its own slot, so
  // no lock is needed. The joins come before the reads, and equal pointers show that all threads
  // saw the same object.
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = th::builtin_theme("fjord"); });
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(ThemeRoles, ResolveHighlightsAndFollowers) {
  const auto& paper = *th::builtin_theme("paper");
  // The last two digits are the strength as alpha: 38 % of 255 is 96.9, rounded to 97, which is 61
  // in hex. For the find highlight 70 % gives 178.5, rounded up to 179, or b3.
  EXPECT_EQ(paper.resolved("change-highlight"), "#0a66d861");
  EXPECT_EQ(paper.resolved("note-highlight"), "#0a66d86e");
  EXPECT_EQ(paper.resolved("find-highlight"), "#ffb000b3");
  EXPECT_EQ(th::builtin_theme("graphite")->resolved("find-highlight"), "#ffd60a38");
  EXPECT_EQ(paper.resolved("heading"), paper.palette.fg);
  EXPECT_EQ(paper.resolved("key-bg"), paper.palette.surface);
  EXPECT_EQ(paper.resolved("popover-border"), paper.palette.border);
  // An unknown role gives an empty string instead of an error, so a caller has to check for it.
  EXPECT_EQ(paper.resolved("no-such-role"), "");
  EXPECT_EQ(paper.extras().size(), 17u);

  // A copy, because the built-in theme is shared with the other tests.
  th::Theme t = paper;
  t.ui.change = "nonsense";
  t.ui.change_strength = 50;
  // An unreadable colour falls back to black but keeps its strength: 50 % of 255 is 127.5, rounded
  // up to 128, or 80 in hex.
  EXPECT_EQ(t.resolved("change-highlight"), "#00000080");
  t.ui.change = "#11223380";  // alpha 128 at 150 % (capped to 100)
  t.ui.change_strength = 150;
  // The colour's own alpha is multiplied by the capped strength. Without the cap, 128 at 150 %
  // would become 192, or c0.
  EXPECT_EQ(t.resolved("change-highlight"), "#11223380");
  t.ui.change = "#abc";
  // Each short digit is doubled and the missing alpha counts as 255; the strength is still 150
  // from above, capped to 100, hence ff.
  EXPECT_EQ(t.resolved("change-highlight"), "#aabbccff");
}

TEST(ThemeCss, BuiltinShapes) {
  const auto paper = th::theme_css(*th::builtin_theme("paper"));
  const auto lines = lines_of(paper);
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[0], ":root[data-qnv-theme=\"paper\"] {");
  EXPECT_EQ(lines[1], "  color-scheme: light;");
  EXPECT_TRUE(has_line(paper, "  --qnv-accent: var(--qnv-system-accent-light, #0a66d8);"));
  EXPECT_TRUE(
      paper.find(
          "  --qnv-heading: var(--qnv-fg);\n  --qnv-link: var(--qnv-accent);\n"
          "  --qnv-change-highlight: color-mix(in srgb, var(--qnv-accent) 38%, transparent);\n") !=
      std::string::npos);
  EXPECT_TRUE(
      has_line(paper, "  --qnv-find-highlight: color-mix(in srgb, #ffb000 70%, transparent);"));
  EXPECT_TRUE(has_line(paper, "  --qnv-find-current: #b8400e;"));
  // Four spaces instead of two: this line sits in a block nested inside the theme's rule, and that
  // inner block closes just before the rule does.
  EXPECT_TRUE(has_line(paper, "    --qnv-table-header: #d4d4dc;"));
  EXPECT_TRUE(paper.ends_with("  }\n}\n"));

  EXPECT_TRUE(has_line(th::theme_css(*th::builtin_theme("graphite")),
                       "  --qnv-accent: var(--qnv-system-accent-dark, #5aa2ff);"));
  const auto sepia = th::theme_css(*th::builtin_theme("sepia"));
  EXPECT_EQ(lines_of(sepia).size(), 58u);
  EXPECT_TRUE(has_line(sepia, "  --qnv-accent: #a15a1a;"));

  for (const auto& t : th::builtin()) {
    const auto css = th::theme_css(t);
    // Unset roles are written as references to the accent, not as copied hex values, so they
    // follow the accent when the browser resolves it.
    for (const char* role : {"margin-bar", "tab-active", "card-hover", "annotation-bg", "effect"})
      EXPECT_TRUE(has_line(css, std::string("  --qnv-") + role + ": var(--qnv-accent);"))
          << t.id << role;
    EXPECT_TRUE(has_line(css, "  --qnv-key-bg: var(--qnv-surface);")) << t.id;
    EXPECT_TRUE(has_line(css, "  --qnv-annotation-text: var(--qnv-bg);")) << t.id;
    EXPECT_TRUE(has_line(css, "  --qnv-popover-bg: var(--qnv-bg);")) << t.id;
    EXPECT_TRUE(has_line(css, "  --qnv-key-border: var(--qnv-border);")) << t.id;
    EXPECT_TRUE(has_line(css, "  --qnv-popover-border: var(--qnv-border);")) << t.id;
  }
}

TEST(ThemeCss, SelectorEscapesAndStrengthCap) {
  th::Theme t = *th::builtin_theme("sepia");
  struct Case {
    const char* id;
    const char* selector;
  };
  // Characters other than letters, digits and a few signs such as ":", "_", "." and "-" become a
  // backslash, the code point in hex and a space. The space ends the escape: in "\5c c" it keeps
  // the following c from being read as another hex digit. The code point is used, not the UTF-8
  // bytes, so é gives e9.
  const Case cases[] = {
      {"custom:My Theme", ":root[data-qnv-theme=\"custom:My\\20 Theme\"] {"},
      {"a\"b\\c", ":root[data-qnv-theme=\"a\\22 b\\5c c\"] {"},
      {"x_y.z-1", ":root[data-qnv-theme=\"x_y.z-1\"] {"},
      {"é☃", ":root[data-qnv-theme=\"\\e9 \\2603 \"] {"},
  };
  for (const auto& c : cases) {
    t.id = c.id;
    EXPECT_EQ(lines_of(th::theme_css(t))[0], c.selector);
  }
  // The cap has to hold in both outputs: 100% in the CSS text and alpha ff in the resolved colour.
  t.ui.find_strength = 150;
  EXPECT_TRUE(has_line(th::theme_css(t),
                       "  --qnv-find-highlight: color-mix(in srgb, #ffb000 100%, transparent);"));
  EXPECT_EQ(t.resolved("find-highlight"), "#ffb000ff");
  EXPECT_TRUE(
      th::theme_css_with_selector(t, ":root").starts_with(":root {\n  color-scheme: light;\n"));
}

TEST(ParseColor, Cases) {
  using R = th::Rgba;
  struct Case {
    const char* text;
    std::optional<R> want;
  };
  // Three, six or eight hex digits in either case are accepted, and nothing is trimmed. A short
  // digit is doubled, so A becomes AA, 170; without an alpha pair the alpha is 255. Four digits
  // are refused, although CSS itself knows that form.
  const Case cases[] = {
      {"#ABC", R{170, 187, 204, 255}},
      {"#0a66d861", R{10, 102, 216, 97}},
      {"#0A66D8", R{10, 102, 216, 255}},
      {"#000", R{0, 0, 0, 255}},
      {"#0a66d8 ", std::nullopt},
      {" #0a66d8", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234", std::nullopt},
      {"#12345678a", std::nullopt},
      {"0a66d8", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"#ggg", std::nullopt},
      {"red", std::nullopt},
      {"rgb(1,2,3)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(th::parse_color(c.text), c.want) << "'" << c.text << "'";
}

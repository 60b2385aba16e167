/*
 * Checks that duplicating a built-in theme gives text that is exact, complete and readable again.
 * Two tests compare literal lines for single themes. The last one writes a copy of every built-in
 * theme to a temporary directory, reads each back with read_theme_file, compares it with its
 * source, and then gives the same files to Python's tomllib as a second parser. That step needs a
 * python3 with tomllib on the path.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/themes/contrast.hpp"
#include "quarnel/themes/theme_file.hpp"

namespace th = quarnel::themes;
namespace tf = quarnel::themes::file;
namespace fs = std::filesystem;

namespace {

// getline drops the newline, so text ending in one gives no empty last element and back() is the
// last written line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Owns a new directory for one test and removes it with its contents when the test ends, also
// after a failed ASSERT.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qn-dup-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of tmpl
    // and not a constant string.
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, which is ignored, instead of
    // throwing out of a destructor.
    fs::remove_all(path, ec);
  }
};

// Returns what the command prints to standard output. The exit status is dropped, and a failed
// popen looks the same as a command that prints nothing, so callers have to check the text.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  // The buffer has no terminating zero, so the count from fread decides how much is appended; zero
  // ends the loop.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace

TEST(DuplicateTheme, PaperText) {
  const auto text = tf::duplicate_builtin_theme("paper");
  ASSERT_TRUE(text);
  const auto lines = lines_of(*text);
  const std::vector<std::string> head = {
      "# A Quarnel Studio reading theme, duplicated from Paper.",
      "# Every key but version, name and kind is optional: a key left out",
      "# or commented out comes from `base`. The commented-out keys below",
      "# follow another colour there (links and highlights the accent,",
      "# headings the text, ...); uncomment one to set it. Colours are \"#rgb\", \"#rrggbb\" or \"#rrggbbaa\".",
      "version = 1",
      "name = \"Paper Copy\"",
      "kind = \"light\"",
      "base = \"paper\"",
      "effect = \"none\"",
      "min_text_contrast = 4.5",
      "",
      "[colors]",
      "background = \"#ffffff\"",
  };
  ASSERT_GE(lines.size(), head.size());
  // The size check above must stay fatal, because this range would run past the end of a shorter
  // list.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("accent = \"system\"  # the macOS accent colour; checked as #0a66d8"));
  // A colour the theme leaves unset is written commented out, with the value it has now and the
  // role it follows.
  EXPECT_TRUE(has("# heading = \"#1d1d1f\"  # follows text"));
  EXPECT_TRUE(has("# link = \"#0a66d8\"  # follows accent"));
  EXPECT_TRUE(has("# annotation_text = \"#ffffff\"  # follows background"));
  EXPECT_TRUE(has("change = \"accent\""));
  EXPECT_TRUE(has("find = \"#ffb000\""));
  EXPECT_TRUE(has("change_strength = 38"));
  EXPECT_TRUE(has("[colors.table_contrast]"));
  EXPECT_TRUE(has("header = \"#d4d4dc\""));
  EXPECT_FALSE(has("# Under Increase Contrast; left out, [colors.table] is used."));
  EXPECT_EQ(lines.back(), "# popover_border = \"#d2d2d7\"  # follows border");
  // 5 header lines, 6 keys, 7 tables each after an empty line, 57 colour keys.
  EXPECT_EQ(lines.size(), 5u + 6u + 14u + 57u);
}

TEST(DuplicateTheme, WithoutContrastTableAndUnknownIds) {
  const auto text = tf::duplicate_builtin_theme("high-contrast-dark");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("min_text_contrast = 7.0\n"), std::string::npos);
  EXPECT_NE(
      text->find(
          "[colors.table_contrast]\n# Under Increase Contrast; left out, [colors.table] is used.\n"
          "# header = \"#333333\"\n# stripe = \"#1a1a1a\"\n"),
      std::string::npos);
  // The newline in the pattern matters: a follower key has a note after its value and would not
  // match, so this shows that heading is really set.
  EXPECT_NE(text->find("heading = \"#ffffff\"\n"), std::string::npos);
  EXPECT_NE(text->find("accent = \"#ffd60a\"\n"), std::string::npos);
  // Ids match exactly, including case; anything else gives no text.
  EXPECT_FALSE(tf::duplicate_builtin_theme("Paper"));
  EXPECT_FALSE(tf::duplicate_builtin_theme(""));
  EXPECT_EQ(tf::toml_string(""), "\"\"");
  EXPECT_EQ(tf::toml_string("a\"\\\r"), "\"a\\\"\\\\\\u000D\"");
}

TEST(DuplicateTheme, EveryCopyParsesWithTomllibAndReadsBack) {
  TempDir dir;
  std::string paths;
  for (const auto& t : th::builtin()) {
    const auto text = tf::duplicate_builtin_theme(t.id);
    ASSERT_TRUE(text) << t.id;
    const fs::path p = dir.path / (t.id + "-copy.qnstheme.toml");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read below.
    std::ofstream(p, std::ios::binary) << *text;
    paths += " '" + p.string() + "'";

    const auto read = tf::read_theme_file(p);
    ASSERT_TRUE(read) << t.id << ": " << read.error().message;
    const th::Theme& back = read->theme;
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(read->warnings.empty()) << t.id << ": " << read->warnings.front().message;
    EXPECT_EQ(back.id, "custom:" + t.id + "-copy");
    EXPECT_EQ(back.name, t.name + " Copy");
    EXPECT_EQ(back.kind, t.kind);
    EXPECT_EQ(back.effect, t.effect);
    EXPECT_EQ(back.system_accent, t.system_accent) << t.id;
    EXPECT_EQ(back.min_text_contrast, t.min_text_contrast);
    EXPECT_EQ(back.table_contrast.has_value(), t.table_contrast.has_value()) << t.id;
    const auto a = quarnel::themes::fields(back.palette);
    const auto b = quarnel::themes::fields(t.palette);
    // Both lists hold pointers to the members in the same order, so the strings behind them are
    // compared, not the addresses.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(*a[i], *b[i]) << t.id << " " << i;
    const auto ta = quarnel::themes::table_fields(back.table);
    const auto tb = quarnel::themes::table_fields(t.table);
    for (std::size_t i = 0; i < ta.size(); ++i) EXPECT_EQ(*ta[i], *tb[i]) << t.id << " table " << i;
    EXPECT_EQ(back.ui.find_strength, t.ui.find_strength);
    EXPECT_EQ(back.ui.change_strength, t.ui.change_strength);
    EXPECT_EQ(back.ui.note_strength, t.ui.note_strength);
    EXPECT_EQ(back.heading, t.heading);
    EXPECT_EQ(back.link, t.link);
    EXPECT_EQ(back.resolved_colors().size(), 17u);
    for (const auto& role : t.resolved_colors())
      EXPECT_EQ(back.resolved(role.name), role.colour) << t.id;
    // The ids differ, so both sheets are made with the same selector; any difference left comes
    // from the theme's values.
    EXPECT_EQ(th::theme_css_with_selector(back, ":root"), th::theme_css_with_selector(t, ":root"))
        << t.id;
  }
  // An independent reader: every copy is TOML, and the values it sees are ours.
  const std::string script =
      "import sys, tomllib\n"
      "for p in sys.argv[1:]:\n"
      "    d = tomllib.load(open(p, 'rb'))\n"
      "    c = d['colors']\n"
      "    print(d['name'], '|', d['kind'], '|', c['background'], '|', c['highlights']['note_strength'],\n"
      "          '|', len(c.get('table_contrast', {})))\n";
  const fs::path py = dir.path / "check.py";
  std::ofstream(py) << script;
  // Standard error is merged in so that a Python traceback ends up in the output, where the line
  // count below exposes it.
  const auto out = lines_of(run("python3 '" + py.string() + "'" + paths + " 2>&1"));
  ASSERT_EQ(out.size(), th::builtin().size()) << (out.empty() ? "" : out.front());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& t = th::builtin()[i];
    // A copy without contrast colours still has the [colors.table_contrast] header, but with every
    // key commented out, so Python counts 0 entries there instead of 8.
    EXPECT_EQ(out[i], t.name + " Copy | " + std::string(th::text(t.kind)) + " | " + t.palette.bg +
                          " | " + std::to_string(t.ui.note_strength) + " | " +
                          (t.table_contrast ? "8" : "0"))
        << out[i];
  }
}

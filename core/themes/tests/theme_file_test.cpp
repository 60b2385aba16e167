/*
 * Parses theme files from strings or from a temporary directory and pins the results: exact error
 * and warning texts, their order, and the values that land in the theme. A hard error gives a
 * message and no theme, while a bad key gives a warning and keeps the value of the base theme, so
 * a test looks either at error() or at the list of warnings. Many string cases go through
 * must_parse, which fails the test on a hard error. Later tests cover file names, reading from
 * disk, load_theme and randomly damaged input.
 */
#include "quarnel/themes/theme_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace th = quarnel::themes;
namespace tf = quarnel::themes::file;
namespace fs = std::filesystem;

namespace {

// The smallest heads that parse. They end in a newline and open no table, so a test can append
// top-level keys first and then tables.
constexpr const char* kLightHead = "version = 1\nname = \"T\"\nkind = \"light\"\n";
constexpr const char* kDarkHead = "version = 1\nname = \"T\"\nkind = \"dark\"\n";

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qn-themes-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Binary mode stores the bytes exactly as given, which the size and encoding tests depend on.
  // The temporary stream is closed before the path is returned.
  fs::path write(const std::string& name, const std::string& bytes) const {
    const fs::path p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// Uses EXPECT and not ASSERT, since a fatal check cannot be used in a function that returns a
// value. After a failure the caller gets a default theme and goes on. The stem becomes the part of
// the id after "custom:".
th::LoadedTheme must_parse(const std::string& text, std::string_view stem = "t") {
  auto r = tf::parse_theme_file(text, stem);
  EXPECT_TRUE(r) << text << "\n=> " << (r ? "" : r.error().message);
  return r ? std::move(*r) : th::LoadedTheme{};
}

std::vector<th::ThemeWarning> warnings_of(const std::string& text) {
  return must_parse(text).warnings;
}

using W = std::vector<th::ThemeWarning>;

}  // namespace

// Checks run in the order version, name, kind, and the first problem is the one reported. A file
// with only `version = 2` therefore complains about the version, although name and kind are
// missing too.
TEST(ThemeFileErrors, EachRowInOrder) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The version must be an integer, so 1.0 is refused although it equals 1. A name of spaces, or
  // of a tab and U+200E, is empty after cleaning and counts as missing. The kind is compared
  // exactly, without trimming or folding case.
  const Case cases[] = {
      {"", "missing `version` (this app reads version 1)"},
      {"name = \"x\"\nkind = \"light\"\n", "missing `version` (this app reads version 1)"},
      {"version = 2\n", "version 2 is newer than this app reads (1); update Quarnel Studio"},
      {"version = \"1\"\nname = \"x\"\nkind = \"light\"\n", "`version` must be 1"},
      {"version = 1.0\n", "`version` must be 1"},
      {"version = 0\n", "`version` must be 1"},
      {"version = -3\n", "`version` must be 1"},
      {"version = 1\nkind = \"light\"\n", "missing `name`"},
      {"version = 1\nname = 3\nkind = \"light\"\n", "missing `name`"},
      {"version = 1\nname = \"   \"\nkind = \"light\"\n", "missing `name`"},
      {"version = 1\nname = \"\\t\\u200e \"\nkind = \"light\"\n", "missing `name`"},
      {"version = 1\nname = \"x\"\n", "missing `kind` (\"light\" or \"dark\")"},
      {"version = 1\nname = \"x\"\nkind = \"Dark\"\n", "`kind` must be \"light\" or \"dark\""},
      {"version = 1\nname = \"x\"\nkind = \" dark\"\n", "`kind` must be \"light\" or \"dark\""},
      {"version = 1\nname = \"x\"\nkind = 1\n", "`kind` must be \"light\" or \"dark\""},
      // A version from the future with a bad name still reports the version.
      {"version = 9\nname = 1\n",
       "version 9 is newer than this app reads (1); update Quarnel Studio"},
  };
  for (const auto& c : cases) {
    const auto r = tf::parse_theme_file(c.text, "t");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
}

TEST(ThemeFileErrors, SyntaxErrorNamesItsLine) {
  struct Case {
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"version = 1\nname = \"x\"\nkind = \n", 3},
      {"version = 2\n\n\n\nname = \"unterminated\n", 5},
      {"[[[", 1},
      {"version = 1\nversion = 1\n", 2},
  };
  for (const auto& c : cases) {
    const auto r = tf::parse_theme_file(c.text, "t");
    ASSERT_FALSE(r) << c.text;
    const std::string prefix = "not TOML (line " + std::to_string(c.line) + "): ";
    // The parser's own wording after the prefix is left open; it must only be there and not end in
    // a space.
    EXPECT_TRUE(r.error().message.starts_with(prefix)) << r.error().message;
    EXPECT_GT(r.error().message.size(), prefix.size());
    EXPECT_NE(r.error().message.back(), ' ');
  }
}

// Control characters and direction marks are removed first, then the ends are trimmed, then the
// name is cut to 80 characters and trimmed again. Each kind of change is reported at most once,
// and plain trimming is not reported.
TEST(ThemeFileNames, CleaningCases) {
  struct Case {
    std::string raw;
    std::string name;
    std::vector<std::string> messages;
  };
  const std::string ctl = "`name` had control characters; they were removed";
  const std::string longer = "`name` is longer than 80 characters; shortened";
  const std::string eighty(80, 'a');
  // 79 letters plus " bc" make 82 characters; the cut at 80 leaves a space at the end, so 79
  // remain. Eighty letters and a space are trimmed before the length is checked and give no
  // message. In the last row é counts as one character though it takes two bytes, so 40 + 1 + 39
  // make 80. The "\xc2\x85" literal is split from "Dusk" because the D would otherwise be read as
  // another hex digit.
  const Case cases[] = {
      {"\tDusk", "Dusk", {ctl}},
      {"Du\u202esk\u2066\u2069\u061c\u200f", "Dusk", {ctl}},
      {"  Dusk \u3000", "Dusk", {}},
      {"\xc2\x85"
       "Dusk",
       "Dusk",
       {ctl}},
      {eighty + "b", eighty, {longer}},
      {eighty + " ", eighty, {}},
      {std::string(79, 'a') + " bc", std::string(79, 'a'), {longer}},
      {"\t" + std::string(40, 'x') + "\u00e9" + std::string(45, 'y'),
       std::string(40, 'x') + "\u00e9" + std::string(39, 'y'),
       {ctl, longer}},
  };
  for (const auto& c : cases) {
    const auto got = tf::clean_name(c.raw);
    EXPECT_EQ(got.name, c.name) << c.raw;
    EXPECT_EQ(got.messages, c.messages) << c.raw;
  }
  // Through the parser the same message arrives as a warning under the key "name".
  const auto read = must_parse("version = 1\nname = \"\\tDusk\"\nkind = \"dark\"\n");
  EXPECT_EQ(read.theme.name, "Dusk");
  EXPECT_EQ(read.warnings, (W{{"name", ctl}}));
}

// The key of a warning is the full dotted path, while its text uses the short name without
// "colors.". The theme named as the fallback is the base in use: Paper for a light file, Graphite
// for a dark one, or the base the file chose, as in the Midnight row.
TEST(ThemeFileWarnings, ExactTexts) {
  // Held as std::string so that each row can append a literal with +, which two character pointers
  // do not allow.
  const std::string L = kLightHead;
  const std::string D = kDarkHead;
  struct Case {
    std::string text;
    W warnings;
  };
  // A base that is not a string is shown as "?". An unknown top-level table such as [extra2] gives
  // no warning, while an unknown table below colors is reported once under its own name. The word
  // "system" is accepted for accent alone, and "accent" for the change, note and find highlights.
  // Strengths are checked before rounding, so 100.5 is out of range.
  const Case cases[] = {
      {L + "base = \"papyrus\"\n",
       {{"base", "`base` \"papyrus\" is not a built-in theme; using Paper"}}},
      {L + "base = 3\n", {{"base", "`base` \"?\" is not a built-in theme; using Paper"}}},
      {D + "base = \"Paper\"\n",
       {{"base", "`base` \"Paper\" is not a built-in theme; using Graphite"}}},
      {L + "colors = \"x\"\n", {{"colors", "`colors` is not a table; using Paper's colours"}}},
      {L + "[colors]\ncode = 1\n",
       {{"colors.code", "`colors.code` is not a table; using Paper's colours"}}},
      {L + "extra = 1\n[extra2]\na = 1\n", {{"extra", "`extra` is not a known key; ignored"}}},
      {L + "[colors.extra]\na = 1\n", {{"colors.extra", "`extra` is not a known key; ignored"}}},
      {L + "[colors.code]\nkeywords = \"#000\"\n",
       {{"colors.code.keywords", "`code.keywords` is not a known key; ignored"}}},
      {L + "effect = \"Glow\"\n",
       {{"effect", "`effect` must be none, grain, glow or aurora; using Paper's"}}},
      {L + "effect = 2\n",
       {{"effect", "`effect` must be none, grain, glow or aurora; using Paper's"}}},
      {L + "min_text_contrast = 3\n",
       {{"min_text_contrast",
         "`min_text_contrast` 3 is below 4.5, the least body text may have; using 4.5"}}},
      {L + "min_text_contrast = 4.25\n",
       {{"min_text_contrast",
         "`min_text_contrast` 4.25 is below 4.5, the least body text may have; using 4.5"}}},
      {L + "min_text_contrast = nan\n",
       {{"min_text_contrast", "`min_text_contrast` is not a number; using Paper's"}}},
      {L + "min_text_contrast = inf\n",
       {{"min_text_contrast", "`min_text_contrast` is not a number; using Paper's"}}},
      {L + "min_text_contrast = \"7\"\n",
       {{"min_text_contrast", "`min_text_contrast` is not a number; using Paper's"}}},
      {L + "[colors]\nlink = \"system\"\n",
       {{"colors.link", "`link` cannot be \"system\" (only `accent` can); using Paper's"}}},
      {L + "[colors]\nbackground = \"system\"\n",
       {{"colors.background",
         "`background` cannot be \"system\" (only `accent` can); using Paper's"}}},
      {L + "[colors]\nheading = \"accent\"\n",
       {{"colors.heading",
         "`heading` cannot be \"accent\" (only the change, note and find highlights can); using Paper's"}}},
      {L + "[colors]\naccent = \"accent\"\n",
       {{"colors.accent",
         "`accent` cannot be \"accent\" (only the change, note and find highlights can); using Paper's"}}},
      {L + "[colors.highlights]\nfind = \"system\"\n",
       {{"colors.highlights.find",
         "`highlights.find` cannot be \"system\" (only `accent` can); using Paper's"}}},
      {L + "[colors]\nmuted = true\n[colors.code]\ntag = [\"#000\"]\n",
       {{"colors.muted", "`muted` is not a colour; using Paper's"},
        {"colors.code.tag", "`code.tag` is not a colour; using Paper's"}}},
      {L + "[colors]\nborder = \"#00000080\"\n", {}},
      {L + "[colors.highlights]\nfind = \"#ffb00080\"\n",
       {{"colors.highlights.find",
         "`highlights.find` has an alpha channel; it is dropped "
         "(`highlights.find_strength` sets how strong the highlight is)"}}},
      {L + "[colors.highlights]\nchange_strength = 0\nnote_strength = \"50\"\nfind_strength = 100.5\n",
       {{"colors.highlights.change_strength",
         "`highlights.change_strength` must be a percentage from 1 to 100; using Paper's"},
        {"colors.highlights.note_strength",
         "`highlights.note_strength` must be a percentage from 1 to 100; using Paper's"},
        {"colors.highlights.find_strength",
         "`highlights.find_strength` must be a percentage from 1 to 100; using Paper's"}}},
      {L + "[colors.highlights]\nchange_strength = true\n",
       {{"colors.highlights.change_strength",
         "`highlights.change_strength` must be a percentage from 1 to 100; using Paper's"}}},
      {D + "base = \"midnight\"\n[colors]\nlink = 5\n",
       {{"colors.link", "`link` is not a colour; using Midnight's"}}},
  };
  // Whole lists are compared, so an extra warning or another order fails too, and the row with an
  // empty list demands silence.
  for (const auto& c : cases) EXPECT_EQ(warnings_of(c.text), c.warnings) << c.text;
}

// A floor outside 4.5 to 21 is moved to the nearer end with a warning, and parsing goes on with
// the clamped value.
TEST(ThemeFileWarnings, MinTextContrastBounds) {
  const std::string L = kLightHead;
  EXPECT_EQ(must_parse(L + "min_text_contrast = 7\n").theme.min_text_contrast, 7.0);
  EXPECT_TRUE(must_parse(L + "min_text_contrast = 7\n").warnings.empty());
  EXPECT_EQ(must_parse(L + "min_text_contrast = 4.5\n").theme.min_text_contrast, 4.5);
  const auto high = must_parse(L + "min_text_contrast = 30\n");
  EXPECT_EQ(high.theme.min_text_contrast, 21.0);
  ASSERT_FALSE(high.warnings.empty());
  EXPECT_EQ(high.warnings[0],
            (th::ThemeWarning{
                "min_text_contrast",
                "`min_text_contrast` 30 is above 21, the most any colours have; using 21"}));
  // Paper's body text cannot reach 21:1, so the report then names the text pairs.
  ASSERT_GE(high.warnings.size(), 2u);
  // The contrast report uses the label of the pair, "text", as the key; a warning about a value in
  // the file would have "colors.text".
  EXPECT_EQ(high.warnings[1].key, "text");
  EXPECT_TRUE(high.warnings[1].message.starts_with("`text` contrast is "))
      << high.warnings[1].message;
  EXPECT_TRUE(high.warnings[1].message.ends_with(":1, below the 21:1 floor"))
      << high.warnings[1].message;
  EXPECT_EQ(must_parse(L + "min_text_contrast = 25.5\n").warnings[0].message,
            "`min_text_contrast` 25.5 is above 21, the most any colours have; using 21");
}

TEST(ThemeFileValues, AppliedToTheTheme) {
  const std::string L = kLightHead;
  // The page has to be opaque, so the last two digits of "#fefefe80" are cut off and the rest is
  // kept.
  auto t = must_parse(L + "[colors]\nbackground = \"#fefefe80\"\n").theme;
  EXPECT_EQ(t.palette.bg, "#fefefe");
  // Without its alpha this is Paper's own background, so no contrast warning can join the one
  // about alpha.
  EXPECT_EQ(must_parse(L + "[colors]\nbackground = \"#ffffff80\"\n").warnings,
            (W{{"colors.background",
                "`background` has an alpha channel; it is dropped (the page is opaque)"}}));
  // A border may be translucent, so its alpha survives, unlike that of the background.
  EXPECT_EQ(must_parse(L + "[colors]\nborder = \"#00000080\"\n").theme.palette.border, "#00000080");
  EXPECT_EQ(must_parse(L + "[colors]\nmuted = \" #333 \"\n").theme.palette.muted, "#333");

  t = must_parse(L + "base = \"sepia\"\n[colors]\naccent = \"system\"\n").theme;
  // "system" only turns the flag on. The accent colour of the base, here Sepia's, stays as the
  // concrete value.
  EXPECT_TRUE(t.system_accent);
  EXPECT_EQ(t.palette.accent, "#a15a1a");
  t = must_parse(L + "[colors]\naccent = \"#0050b0\"\n").theme;
  // Paper starts with the system accent, so a colour from the file has to switch the flag off as
  // well as replace the value.
  EXPECT_FALSE(t.system_accent);
  EXPECT_EQ(t.palette.accent, "#0050b0");

  t = must_parse(L + "[colors]\nlink = \"system\"\n").theme;
  // A refused value leaves link unset, so it still follows the accent instead of being fixed to a
  // colour.
  EXPECT_FALSE(t.link.has_value());
  t = must_parse(L + "[colors]\nlink = \"#0000aa\"\nheading = \"#111\"\n").theme;
  EXPECT_EQ(t.link, "#0000aa");
  EXPECT_EQ(t.heading, "#111");

  t = must_parse(
          L +
          "[colors.highlights]\nfind = \"accent\"\nchange = \"#00ff00\"\nchange_strength = 12.5\n"
          "note_strength = 99.4\nfind_strength = 1\n")
          .theme;
  // "accent" is stored as no value, the state in which the highlight follows the accent.
  EXPECT_FALSE(t.ui.find.has_value());
  EXPECT_EQ(t.ui.change, "#00ff00");
  // Strengths are rounded to whole percentages: 12.5 becomes 13 and 99.4 becomes 99.
  EXPECT_EQ(t.ui.change_strength, 13);
  EXPECT_EQ(t.ui.note_strength, 99);
  EXPECT_EQ(t.ui.find_strength, 1);
  // Zero is below the range, so Paper's 38 stays; it is not clamped to 1.
  EXPECT_EQ(must_parse(L + "[colors.highlights]\nchange_strength = 0\n").theme.ui.change_strength,
            38);

  t = must_parse(L + "effect = \"aurora\"\n[colors.material]\nkey_bg = \"#eeeeee\"\n").theme;
  EXPECT_EQ(t.effect, th::ThemeEffect::Aurora);
  EXPECT_EQ(t.ui.key_bg, "#eeeeee");
  EXPECT_EQ(t.id, "custom:t");
}

// The kind comes from the file and the colours from the base. If the two disagree the file still
// loads, with the base's colours and a warning.
TEST(ThemeFileBase, KindMismatchAndDefaults) {
  const auto light_on_graphite = must_parse(std::string(kLightHead) + "base = \"graphite\"\n");
  EXPECT_EQ(light_on_graphite.theme.kind, th::ThemeKind::Light);
  EXPECT_EQ(light_on_graphite.theme.palette.bg, "#1e1e1f");
  ASSERT_FALSE(light_on_graphite.warnings.empty());
  EXPECT_EQ(light_on_graphite.warnings[0],
            (th::ThemeWarning{"base", "`base` Graphite is a dark theme but this file is light"}));
  // Without a base the kind picks the default: Graphite's background for dark, Paper's for light.
  EXPECT_EQ(must_parse(kDarkHead).theme.palette.bg, "#1e1e1f");
  EXPECT_EQ(must_parse(kLightHead).theme.palette.bg, "#ffffff");
  EXPECT_TRUE(must_parse(kLightHead).warnings.empty());
  EXPECT_EQ(must_parse(std::string(kDarkHead) + "base = \"fjord\"\n").theme.palette.bg, "#2b303b");
  // The unknown base falls back to the default of the file's kind, then the kind check runs on it.
  EXPECT_EQ(must_parse(std::string(kDarkHead) + "base = \"sepiaa\"\n").theme.palette.bg, "#1e1e1f");
}

// Text below 3:1 is replaced by the base's colour for that key. If that is also below 3:1 on the
// page in use, black or white takes its place.
TEST(ThemeFileReadability, RepairsUnreadableText) {
  const std::string L = kLightHead;
  // Back to the base's text colour.
  auto r = must_parse(L + "[colors]\ntext = \"#ffffff\"\n");
  EXPECT_EQ(r.theme.palette.fg, "#1d1d1f");
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(
      r.warnings[0],
      (th::ThemeWarning{
          "colors.text",
          "`text` has 1.00:1 contrast on the background, too low to read (below 3:1); using Paper's"}));

  // The base's text is unreadable on this background too: white wins on a dark page.
  r = must_parse(L + "[colors]\nbackground = \"#202020\"\ntext = \"#222222\"\n");
  // Paper's "#1d1d1f" is nearly as dark as the page "#202020", so the first fallback fails as
  // well.
  EXPECT_EQ(r.theme.palette.fg, "#ffffff");
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(r.warnings[0].key, "colors.text");
  EXPECT_TRUE(r.warnings[0].message.ends_with(
      "on the background, too low to read (below 3:1); using white"))
      << r.warnings[0].message;

  // Black wins on a light page when the (dark) base's text is light.
  r = must_parse(L +
                 "base = \"graphite\"\n[colors]\nbackground = \"#ffffff\"\ntext = \"#fefefe\"\n");
  EXPECT_EQ(r.theme.palette.fg, "#000000");
  // The first warning is about the dark base in a light file, which is why the repair is looked
  // for at index 1.
  ASSERT_GE(r.warnings.size(), 2u);
  EXPECT_EQ(
      r.warnings[1].message,
      "`text` has 1.01:1 contrast on the background, too low to read (below 3:1); using black");

  // A follower key is set when repaired; code colours are measured on the surface.
  r = must_parse(L + "[colors]\nheading = \"#fafafa\"\n[colors.code]\nkeyword = \"#f0f0f0\"\n");
  // Heading is unset in Paper, so the repair stores the resolved text colour in it, and from then
  // on it no longer follows text.
  EXPECT_EQ(r.theme.heading, "#1d1d1f");
  EXPECT_EQ(r.theme.palette.code_keyword, "#cf222e");
  // Exactly two, because the contrast report runs on the repaired colours and finds nothing more
  // to name.
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].key, "colors.heading");
  EXPECT_EQ(r.warnings[1].key, "colors.code.keyword");
  EXPECT_NE(r.warnings[1].message.find("on the code surface"), std::string::npos);

  // At 3:1 or more nothing is repaired, though the report still names the pair.
  r = must_parse(L + "[colors]\nmuted = \"#949494\"\n");
  // Two limits are at work: repair starts below 3:1, while the report asks 4.5:1 of muted text.
  // Grey "#949494" on white is about 3.03:1 and falls between them.
  EXPECT_EQ(r.theme.palette.muted, "#949494");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].key, "muted");
  EXPECT_TRUE(r.warnings[0].message.starts_with("`muted` contrast is 3.0"))
      << r.warnings[0].message;
  EXPECT_TRUE(r.warnings[0].message.ends_with(":1, below the 4.5:1 floor"));
}

// The contrast table inherited from the base is dropped once the file sets the background or a key
// of [colors.table], unless the file has contrast colours of its own. Setting the text colour
// alone leaves it in place.
TEST(ThemeFileTables, ContrastTableDroppedOrKept) {
  const std::string L = kLightHead;
  EXPECT_FALSE(must_parse(L + "[colors]\nbackground = \"#fefefe\"\n").theme.table_contrast);
  EXPECT_FALSE(must_parse(L + "[colors.table]\nheader = \"#e0e0e6\"\n").theme.table_contrast);
  // A value that is refused still counts as set.
  EXPECT_FALSE(must_parse(L + "[colors.table]\nheader = 5\n").theme.table_contrast);
  EXPECT_TRUE(must_parse(L + "[colors]\ntext = \"#111111\"\n").theme.table_contrast);

  const auto kept = must_parse(
      L + "[colors]\nbackground = \"#fefefe\"\n[colors.table_contrast]\nheader = \"#d0d0d8\"\n");
  ASSERT_TRUE(kept.theme.table_contrast);
  EXPECT_EQ(kept.theme.table_contrast->header, "#d0d0d8");
  // The file sets only header; the other contrast colours are still filled in.
  EXPECT_EQ(kept.theme.table_contrast->stripe, "#e9e9ee");

  const auto made = must_parse(L +
                               "base = \"sepia\"\n[colors.table]\nno = \"#8a0000\"\n"
                               "[colors.table_contrast]\nyes = \"#0a4a1f\"\n");
  // Sepia has no contrast table, so one is made from the finished [colors.table], including the
  // `no` from this file, and then `yes` is laid over it.
  ASSERT_TRUE(made.theme.table_contrast);
  th::TablePalette expect = made.theme.table;
  expect.yes = "#0a4a1f";
  const auto a = quarnel::themes::table_fields(expect);
  const auto b = quarnel::themes::table_fields(*made.theme.table_contrast);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(*a[i], *b[i]) << i;
  EXPECT_EQ(made.theme.table_contrast->no, "#8a0000");
}

// Warnings come out by stage and not by position in the file: name, base, unknown keys, effect,
// contrast floor, colour values, and then repairs. That is why colors.nope comes before effect,
// although it stands later in the text.
TEST(ThemeFileWarnings, ComeOutInStageOrder) {
  const std::string text =
      "version = 1\nname = \"\\tX\"\nkind = \"light\"\nbase = \"graphite\"\nzzz = 1\neffect = \"no\"\n"
      "min_text_contrast = 2\n[colors]\ntext = \"#fdfdfd\"\nbackground = \"#ffffff80\"\nnope = 1\n"
      "[colors.highlights]\nfind = \"system\"\n";
  std::vector<std::string> keys;
  for (const auto& w : warnings_of(text)) keys.push_back(w.key);
  // Only the first nine are fixed, since the contrast report may add more after them.
  ASSERT_GE(keys.size(), 9u);
  const std::vector<std::string> head(keys.begin(), keys.begin() + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"name", "base", "zzz", "colors.nope", "effect",
                                            "min_text_contrast", "colors.background",
                                            "colors.highlights.find", "colors.text"}));
}

TEST(ThemeFileStem, Names) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // The last part of the path counts, and a trailing slash or "/." is skipped. The double ending
  // is removed in any case, but not when it is the whole name: ".qnstheme.toml" then loses only
  // ".toml". A leading dot alone does not start an extension, so ".hidden" stays. The byte 0xFF is
  // not valid UTF-8 and becomes U+FFFD, three bytes long.
  const Case cases[] = {
      {"/x/Ocean.qnstheme.toml", "Ocean"},
      {"Ocean.QNSTHEME.TOML", "Ocean"},
      {"/a/My Theme.QNSTHEME.TOML", "My Theme"},
      {"dusk.toml", "dusk"},
      {".qnstheme.toml", ".qnstheme"},
      {"x.qnstheme.toml", "x"},
      {"/a/b/", "b"},
      {"/a/b/.", "b"},
      {"plain", "plain"},
      {".hidden", ".hidden"},
      {"", ""},
      {"/", ""},
      {"a/..", ""},
      {"bad\xff.toml", "bad\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::theme_file_stem(c.path), c.stem) << c.path;
}

TEST(ThemeFileRead, SizeEncodingAndIds) {
  TempDir dir;
  const std::string body = std::string(kLightHead) + "# ";
  // The filler extends a comment, so it adds no keys. One byte is left for the newline, which
  // brings the file to exactly 65536 bytes, the largest size accepted.
  std::string exact = body + std::string(65536 - body.size() - 1, 'x') + "\n";
  ASSERT_EQ(exact.size(), 65536u);
  const auto ok = tf::read_theme_file(dir.write("big.qnstheme.toml", exact));
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->theme.id, "custom:big");

  const auto over = tf::read_theme_file(dir.write("over.toml", exact + "\n"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "larger than 64 KB");
  // The limit holds for text passed in directly as well, not just for files read from disk.
  const auto parsed_over = tf::parse_theme_file(exact + "\n", "x");
  ASSERT_FALSE(parsed_over);
  EXPECT_EQ(parsed_over.error().message, "larger than 64 KB");

  // A lone 0xE9 is é in Latin-1, but in UTF-8 it starts a longer sequence that the newline breaks
  // off.
  const auto latin1 =
      tf::read_theme_file(dir.write("l.toml", std::string(kLightHead) + "# caf\xe9\n"));
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().message, "not UTF-8 text");

  const auto named = tf::read_theme_file(dir.write("My Theme.QNSTHEME.TOML", kDarkHead));
  ASSERT_TRUE(named);
  // The id keeps the case and the space of the file name. In the selector the space becomes "\20
  // ", where the blank ends the hex escape.
  EXPECT_EQ(named->theme.id, "custom:My Theme");
  EXPECT_TRUE(
      th::theme_css(named->theme).starts_with(":root[data-qnv-theme=\"custom:My\\20 Theme\"] {\n"));
  EXPECT_EQ(tf::read_theme_file(dir.write("dusk.toml", kDarkHead))->theme.id, "custom:dusk");

  const auto folder = tf::read_theme_file(dir.path);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "not a regular file");
  const auto missing = tf::read_theme_file(dir.path / "missing.toml");
  ASSERT_FALSE(missing);
  // The text for a missing file is not pinned; it must not be empty, and the error has to be
  // classed as Io.
  EXPECT_FALSE(missing.error().message.empty());
  EXPECT_EQ(th::classify(missing.error()), quarnel::util::failure::Failure::Io);
}

// An argument can be a built-in id or a path, and anything else gets a message listing the valid
// ids. Ids are case-sensitive, while the .toml ending is accepted in any case.
TEST(LoadTheme, ByIdPathOrMessage) {
  const auto paper = th::load_theme("paper");
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->theme.id, "paper");
  EXPECT_TRUE(paper->warnings.empty());

  // The ids are listed in a fixed order, so adding, renaming or moving a built-in theme means
  // changing this text.
  const std::string unknown_x =
      "unknown reading theme `x` (built-in: paper, sepia, sage, high-contrast-light, graphite, midnight, ember, "
      "fjord, high-contrast-dark, terminal, aurora; or a .qnstheme.toml file)";
  ASSERT_FALSE(th::load_theme("x"));
  EXPECT_EQ(th::load_theme("x").error().message, unknown_x);
  ASSERT_FALSE(th::load_theme("Graphite"));
  EXPECT_TRUE(
      th::load_theme("Graphite").error().message.starts_with("unknown reading theme `Graphite`"));
  EXPECT_TRUE(th::load_theme("").error().message.starts_with("unknown reading theme ``"));

  // The ending makes this a path, so the error starts with the file name instead of listing the
  // themes. It relies on no such file being in the working directory.
  const auto dim = th::load_theme("dim.TOML");
  ASSERT_FALSE(dim);
  EXPECT_TRUE(dim.error().message.starts_with("dim.TOML: ")) << dim.error().message;
  // Five bytes ending in ".toml" already count as a path.
  EXPECT_TRUE(th::load_theme(".toml").error().message.starts_with(".toml: "));
  EXPECT_TRUE(th::load_theme("toml").error().message.starts_with("unknown reading theme"));

  TempDir dir;
  // A file without the .toml ending loads too when its full path is given, and the whole name
  // becomes the stem.
  const auto path = dir.write("ink", std::string(kLightHead) + "effect = \"Glow\"\n");
  const auto ink = th::load_theme(path.string());
  ASSERT_TRUE(ink) << ink.error().message;
  EXPECT_EQ(ink->theme.id, "custom:ink");
  EXPECT_EQ(ink->warnings.size(), 1u);
  const auto bad = dir.write("bad.qnstheme.toml", "version = 3\n");
  EXPECT_EQ(th::load_theme(bad.string()).error().message,
            bad.string() + ": version 3 is newer than this app reads (1); update Quarnel Studio");
}

// Damages a valid theme file at random and requires one of two results: an error with a message,
// or a theme that can be turned into CSS.
TEST(ThemeFileRobustness, MutatedFilesNeverCrash) {
  // The added table puts an inline table, a dotted key and an array into the text, so that edits
  // hit those parts of the syntax as well.
  const std::string seed =
      *tf::duplicate_builtin_theme("paper") + "[colors.extra]\nx = {a.b = [1, 2]}\n";
  // The seed is fixed and the output of mt19937 is set by the standard, so a failing round comes
  // back on every run.
  std::mt19937 rng(12345);
  const std::string alphabet = "[]{}\"'.=\n#x\\,0 \t";
  std::size_t ok = 0, failed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // An edit can leave the text empty, and the loop must stop then, because rng() % 0 is
    // undefined.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = rng() % text.size();
      // One of three edits: overwrite a byte with a character that mostly has a meaning in TOML,
      // erase up to eight bytes, or cut off everything from this position.
      switch (rng() % 3) {
        case 0:
          text[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1 + rng() % 8);
          break;
        default:
          text.resize(at);
          break;
      }
    }
    const auto r = tf::parse_theme_file(text, "m");
    if (!r) {
      ++failed;
      EXPECT_FALSE(r.error().message.empty());
      continue;
    }
    ++ok;
    for (const auto& w : r->warnings) EXPECT_FALSE(w.key.empty() || w.message.empty());
    EXPECT_EQ(th::theme_css(r->theme).empty(), false);
  }
  // Both counts must be well above zero; otherwise the rounds could all end the same way and leave
  // the other result untested.
  EXPECT_GT(ok, 100u);
  EXPECT_GT(failed, 100u);
}

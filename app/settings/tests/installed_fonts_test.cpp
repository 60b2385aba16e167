/*
 * Checks the font listing against what fontconfig's own command-line tools print, and the naming,
 * ordering and quoting rules against fixed inputs. Tests that use the tools run them through a
 * shell and are skipped when fc-list is absent, while the rule tests work on hand-written sets or
 * a scripted listing. The long test near the end collects the fonts the pickers offer and compares
 * the family in each unbundled title with fontconfig's answer for the generic in its CSS.
 */
#include "quarnel/app/installed_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

namespace quarnel::app::settings {
namespace {

// Returns all the command writes to standard output, trailing newline included. A failed popen
// gives an empty string and the exit status is dropped, so a caller can't tell a failed command
// from a silent one.
std::string run(const char* command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command, "r"), ::pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  while (auto n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

bool has_fc_list() { return std::system("command -v fc-list >/dev/null 2>&1") == 0; }

// fc-list prints each font's family names separated by commas, the first one first.
std::set<std::string> fc_first_families() {
  std::set<std::string> out;
  std::istringstream lines(run("fc-list : family"));
  for (std::string line; std::getline(lines, line);) {
    // Without a comma find gives npos and substr keeps the whole line. "DejaVu Sans,DejaVu Sans
    // Condensed" becomes "DejaVu Sans", and the set folds the repeats from several faces of one
    // family.
    const auto first = line.substr(0, line.find(','));
    if (!first.empty()) out.insert(first);
  }
  return out;
}

TEST(InstalledFonts, FamiliesAreFontconfigs) {
  if (!has_fc_list()) GTEST_SKIP() << "fc-list missing";
  installed_fonts::FontconfigListing listing;
  EXPECT_EQ(listing.installed_family_names(), fc_first_families());
}

TEST(InstalledFonts, FixedPitchAsFontconfigSaysForTheFirstFace) {
  if (!has_fc_list()) GTEST_SKIP() << "fc-list missing";
  installed_fonts::FontconfigListing listing;
  const auto families = listing.installed_families();
  for (const std::string name : {"DejaVu Sans Mono", "JetBrains Mono"}) {
    auto it = std::find_if(families.begin(), families.end(),
                           [&](const auto& f) { return f.name == name; });
    if (it == families.end()) {
      ADD_FAILURE() << name << " is not installed (scripts/deps lists it)";
      continue;
    }
    // The single quotes keep a name with spaces as one shell argument. fc-list prints a line per
    // face, and 100 is fontconfig's value for monospaced, so one such line is enough.
    const auto spacing = run(("fc-list '" + name + "' spacing").c_str());
    EXPECT_NE(spacing.find("spacing=100"), std::string::npos) << spacing;
    EXPECT_TRUE(it->is_fixed_pitch) << name;
  }
  auto sans = std::find_if(families.begin(), families.end(),
                           [](const auto& f) { return f.name == "DejaVu Sans"; });
  if (sans != families.end()) {
    EXPECT_FALSE(sans->is_fixed_pitch);
  }
}

TEST(InstalledFonts, CanLoadOnlyTheExactFamily) {
  installed_fonts::FontconfigListing listing;
  const auto names = listing.installed_family_names();
  if (names.empty()) GTEST_SKIP() << "no fonts";
  EXPECT_TRUE(listing.can_load_family(*names.begin()));
  EXPECT_FALSE(listing.can_load_family(""));
  EXPECT_FALSE(listing.can_load_family("No Such Family 7f3a"));
  if (names.contains("DejaVu Sans")) {
    // fontconfig itself ignores case and blanks when it compares family names, so this fails if
    // its match is taken as the answer without comparing the names.
    EXPECT_FALSE(listing.can_load_family("dejavusans"));
  }
}

// A listing with set answers: a family can be loadable without being listed, and asked records the
// load queries in order. It is mutable because the query method is const.
class ScriptedListing final : public installed_fonts::Listing {
 public:
  std::set<std::string> names;
  std::set<std::string> loadable;
  mutable std::vector<std::string> asked;
  std::set<std::string> installed_family_names() const override { return names; }
  bool can_load_family(const std::string& n) const override {
    asked.push_back(n);
    return loadable.contains(n);
  }
  std::vector<installed_fonts::Family> installed_families() const override { return {}; }
};

TEST(InstalledFonts, FamilyNamesWidenByLoadableChoices) {
  ScriptedListing listing;
  listing.names = {"Arial", "Menlo"};
  listing.loadable = {"Hidden Sans"};
  // Arial is already listed and the empty choice is passed over, so neither is looked up. Hidden
  // Sans loads and is added; Gone is asked about and left out.
  const auto names = installed_fonts::family_names(listing, {"", "Arial", "Hidden Sans", "Gone"});
  EXPECT_EQ(names, (std::set<std::string>{"Arial", "Hidden Sans", "Menlo"}));
  EXPECT_EQ(listing.asked, (std::vector<std::string>{"Hidden Sans", "Gone"}));
}

TEST(InstalledFonts, OrderForARole) {
  using F = installed_fonts::Family;
  const std::vector<F> in = {{"Arial", false}, {"Menlo", true}, {"Courier", true}};
  auto names = [](const std::vector<F>& v) {
    std::vector<std::string> out;
    for (const auto& f : v) out.push_back(f.name);
    return out;
  };
  // For code the fixed-pitch families come first, by name within each group; for body the pitch
  // doesn't count.
  EXPECT_EQ(names(installed_fonts::ordered(in, FontRole::code)),
            (std::vector<std::string>{"Courier", "Menlo", "Arial"}));
  EXPECT_EQ(names(installed_fonts::ordered(in, FontRole::body)),
            (std::vector<std::string>{"Arial", "Courier", "Menlo"}));
  // Digits compare by value and case is ignored. Plain byte order would give Font 10, Font 9, font
  // 8.
  EXPECT_EQ(names(installed_fonts::ordered(
                {{"Font 10", false}, {"Font 9", false}, {"font 8", false}}, FontRole::body)),
            (std::vector<std::string>{"font 8", "Font 9", "Font 10"}));
}

TEST(InstalledFonts, SuggestionStandIns) {
  const auto& open_dyslexic = installed_fonts::suggested().at(0);
  EXPECT_EQ(open_dyslexic.name, "OpenDyslexic");
  struct Case {
    std::set<std::string> installed;
    std::optional<std::string> family;
  };
  // The exact name wins; without it a longer name such as OpenDyslexic Mono stands in, and a name
  // that differs in case doesn't count.
  const Case cases[] = {
      {{"OpenDyslexicAlta", "OpenDyslexic Mono"}, "OpenDyslexic Mono"},
      {{"OpenDyslexic", "OpenDyslexic Mono"}, "OpenDyslexic"},
      {{"opendyslexic", "Arial"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(open_dyslexic.installed_family(c.installed), c.family);
  for (const auto& s : installed_fonts::suggested())
    EXPECT_TRUE(s.url.starts_with("https://")) << s.name;
}

TEST(InstalledFonts, CssNamesAreQuotedOrRefused) {
  const std::set<std::string> installed = {"Evil\"; } body { x", "Back\\slash", "Fine"};
  // The quote inside the name gets a backslash, so the semicolon and braces stay within the CSS
  // string. value_or turns a refusal into a failed comparison.
  EXPECT_TRUE(installed_fonts::css("Evil\"; } body { x", installed, FontRole::body)
                  .value_or("")
                  .starts_with("\"Evil\\\"; } body { x\", "));
  EXPECT_EQ(installed_fonts::quoted("Back\\slash"), "\"Back\\\\slash\"");
  EXPECT_EQ(installed_fonts::css("fine", installed, FontRole::body), std::nullopt);
  for (const std::string bad : {"a<b", "a>b", "a\tb", "a\nb", ""})
    EXPECT_EQ(installed_fonts::quoted(bad), std::nullopt);
}

// Each font a picker offers is either one the page carries itself, first in its stack, or
// is named for the family fontconfig gives its generic, which the web view uses too; no
// stack or title names another system's fonts.
TEST(InstalledFonts, OfferedFontsAreThisSystems) {
  if (!has_fc_list()) GTEST_SKIP() << "no fc-list";
  const auto installed = fc_first_families();
  // The format ends without a newline, so the output can be compared with a family name as it
  // stands.
  const auto fc_match = [](const char* generic) {
    return run((std::string("fc-match -f '%{family[0]}' ") + generic).c_str());
  };
  struct Offer {
    std::string title, css;
  };
  std::vector<Offer> offers;
  for (auto f : kBodyFonts)
    if (listed(f)) offers.push_back({std::string(title(f)), std::string(css(f))});
  for (auto f : kCodeFonts)
    if (listed(f)) offers.push_back({std::string(title(f)), std::string(css(f))});
  ASSERT_EQ(offers.size(), 7u);
  const std::pair<const char*, const char*> bundled[] = {
      {"Inter", "\"Inter Variable\""},
      {"Source Serif 4", "\"Source Serif 4 Variable\""},
      {"Atkinson Hyperlegible", "\"Atkinson Hyperlegible Next Variable\""},
      {"JetBrains Mono", "\"JetBrains Mono Variable\""}};
  for (const auto& o : offers) {
    SCOPED_TRACE(o.title);
    for (const char* foreign :
         {"San Francisco", "New York", "SF ", "Menlo", "apple", "Blink", "Helvetica", "Georgia"}) {
      EXPECT_EQ(o.title.find(foreign), std::string::npos);
      EXPECT_EQ(o.css.find(foreign), std::string::npos);
    }
    const auto web = std::find_if(std::begin(bundled), std::end(bundled),
                                  [&](const auto& b) { return o.title == b.first; });
    if (web != std::end(bundled)) {
      EXPECT_TRUE(o.css.starts_with(web->second)) << o.css;
      continue;
    }
    const auto open = o.title.find(" (");
    ASSERT_NE(open, std::string::npos);
    ASSERT_TRUE(o.title.ends_with(")"));
    // For "System (Noto Sans)" open is 6 and the size 18, so this takes 9 characters from position
    // 8. The assertions come first because npos + 2 would wrap round to 1.
    const std::string family = o.title.substr(open + 2, o.title.size() - open - 3);
    EXPECT_TRUE(installed.contains(family)) << family;
    // serif is compared whole because a stack that ends in sans-serif ends in serif too.
    const char* generic = o.css.ends_with("monospace") ? "monospace"
                          : o.css == "serif"           ? "serif"
                                                       : "sans-serif";
    EXPECT_EQ(family, fc_match(generic)) << o.css;
  }
}

TEST(InstalledFonts, Roles) {
  EXPECT_EQ(font_role("body"), FontRole::body);
  EXPECT_EQ(font_role("code"), FontRole::code);
  EXPECT_EQ(font_role("Body"), std::nullopt);
  EXPECT_EQ(raw_value(FontRole::code), "code");
}

}  // namespace
}  // namespace quarnel::app::settings

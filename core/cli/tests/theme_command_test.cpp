// quarnel theme and quarnel render --standalone, run in process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"
#include "quarnel/themes/theme.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

class ThemeCommand : public ::testing::Test {
 protected:
  // Each test works in a new folder of its own, and `TearDown` deletes it with all its content.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qnv-theme-cli-XXXXXX").string();
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  int run_with(std::vector<std::string_view> args) {
    out_.str({});
    err_.str({});
    return run(args, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(ThemeCommand, ListNamesEveryBuiltInTheme) {
  ASSERT_EQ(run_with({"theme", "list", "--json"}), 0) << err_.str();
  const auto all = nlohmann::json::parse(out_.str());
  // The expected count comes from the library, so a new theme needs no change here, but "paper"
  // has to stay the first entry.
  ASSERT_EQ(all.size(), themes::builtin().size());
  EXPECT_EQ(all[0]["id"], "paper");
  EXPECT_EQ(all[0]["kind"], "light");
  EXPECT_EQ(all[0]["background"], themes::builtin()[0].palette.bg);
  EXPECT_TRUE(all[0].contains("systemAccent"));

  ASSERT_EQ(run_with({"theme", "list"}), 0);
  const std::string lines = out_.str();
  EXPECT_TRUE(lines.starts_with("paper\t")) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'),
            static_cast<long>(themes::builtin().size()));
}

TEST_F(ThemeCommand, CssIsTheScopedThemeCss) {
  // The output must equal the library's text to the byte: a newline added by the command would
  // fail here.
  ASSERT_EQ(run_with({"theme", "css", "sepia"}), 0);
  EXPECT_EQ(out_.str(), themes::theme_css(*themes::builtin_theme("sepia")));
  EXPECT_TRUE(out_.str().starts_with(":root[data-qnv-theme=\"sepia\"] {\n"));
}

TEST_F(ThemeCommand, WrongCommandLines) {
  // x.md is never written. An exit code of 2 therefore shows that the options are refused before
  // the document is opened, as a missing document would give 1. `--theme` needs `--standalone`,
  // and `--standalone` does not go with `--json`.
  const std::vector<std::vector<std::string_view>> cases = {
      {"theme"},
      {"theme", "css"},
      {"theme", "css", "no-such-theme"},
      {"theme", "list", "--bogus"},
      {"theme", "css", "paper", "extra"},
      {"render", "x.md", "--theme", "paper"},
      {"render", "x.md", "--standalone", "--theme", "nope"},
      {"render", "x.md", "--standalone", "--json"},
      {"render", "x.md", "--standalone", "--theme"}};
  for (const auto& args : cases) {
    // The last argument names the failing case in the message; every case needs at least one
    // argument for `back` to be valid.
    EXPECT_EQ(run_with(args), 2) << args.back();
    EXPECT_FALSE(err_.str().empty());
    EXPECT_TRUE(out_.str().empty());
  }
}

TEST_F(ThemeCommand, StandalonePageCarriesTokensThemeAndDocument) {
  // The angle brackets in the file name test the escaping of the page title: "a <b>.md" has to
  // appear as "a &lt;b&gt;.md".
  const fs::path doc = dir_ / "a <b>.md";
  std::ofstream(doc) << "# Title\n\nSome *text* and <script>alert(1)</script>.\n";
  ASSERT_EQ(run_with({"render", doc.string(), "--standalone", "--theme", "midnight"}), 0)
      << err_.str();
  const std::string page = out_.str();
  // A named theme sets two attributes on the root element: its id, which the selector of the
  // scoped CSS matches, and whether it is dark.
  EXPECT_TRUE(
      page.starts_with("<!doctype html>\n<html data-qnv-theme=\"midnight\" data-theme=\"dark\">"));
  EXPECT_NE(page.find(themes::css()), std::string::npos);
  EXPECT_NE(page.find(themes::theme_css(*themes::builtin_theme("midnight"))), std::string::npos);
  EXPECT_NE(page.find("<title>a &lt;b&gt;.md</title>"), std::string::npos);
  EXPECT_NE(page.find("<em>text</em>"), std::string::npos);
  // Opened in a browser, the document's scripts are refused by the page's policy.
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none';"),
            std::string::npos);
  EXPECT_TRUE(page.ends_with("</main>\n</body>\n</html>\n"));

  ASSERT_EQ(run_with({"render", doc.string(), "--standalone"}), 0);
  EXPECT_TRUE(out_.str().starts_with("<!doctype html>\n<html>\n"));
  // The search covers the whole page, so it rules out the attribute on the root element and also
  // any scoped rule like the one `theme css` prints.
  EXPECT_EQ(out_.str().find("data-qnv-theme"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::cli

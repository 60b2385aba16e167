/*
 * Runs diagram preparation on Mermaid and Vega-Lite sources and compares the label, the flags and
 * the source text that come back. The first tests need no files: they pass no folder and look at
 * kind words and labels. The ChartData tests build a fresh folder tree on disk, because a chart
 * may name a data file whose text is then put into its JSON. A refusal to inline is no error:
 * prepare still returns a diagram whose source equals the input byte for byte, and the negative
 * cases compare exactly that.
 */
#include "quarnel/extras/diagram.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <fstream>

namespace quarnel::extras {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Title and description are joined with ": ", a blank accTitle is passed over for the next one,
// and the block form of accDescr is not read.
TEST(Diagram, MermaidLabels) {
  struct Case {
    std::string_view code;
    std::string_view label;
    // False when the label is the fallback and not text taken from the source.
    bool described;
  } cases[] = {
      {"flowchart LR\n  accTitle: Sales flow\n  A --> B\n", "Sales flow", true},
      {"flowchart LR\naccTitle: Sales flow\naccDescr: Orders by region\n",
       "Sales flow: Orders by region", true},
      {"flowchart LR\naccDescr : Orders by region\n", "Orders by region", true},
      {"flowchart LR\naccTitle:\naccTitle:   \naccTitle: Second\n", "Second", true},
      {"flowchart LR\naccDescr {\n  block form\n}\n", "Mermaid diagram", false},
      {"flowchart LR\n  A --> B\n", "Mermaid diagram", false},
      {"", "Mermaid diagram", false},
  };
  for (const Case& c : cases) {
    std::optional<PreparedDiagram> d = prepare("mermaid", c.code, std::nullopt);
    ASSERT_TRUE(d) << c.code;
    EXPECT_EQ(*d, (PreparedDiagram{std::string(c.code), std::string(c.label), false, c.described}));
  }
}

TEST(Diagram, Kinds) {
  EXPECT_TRUE(prepare("mermaid title=\"x\"", "", std::nullopt));
  EXPECT_TRUE(prepare("  vega-lite", "{}", std::nullopt)->chart);
  EXPECT_TRUE(prepare("vegalite", "{}", std::nullopt)->chart);
  // The explicit length 13 (7 + 1 + 5) keeps the NUL in the view; built from the bare literal, the
  // view would end at "mermaid". A NUL ends the kind word as a space does.
  EXPECT_TRUE(prepare(std::string_view("mermaid\0Title", 13), "", std::nullopt));
  for (std::string_view no : {"chart", "Mermaid", "", "mermaid-js", "vega"})
    EXPECT_FALSE(prepare(no, "", std::nullopt)) << no;
}

// A title may be a string or an object with a text member. A value of another type is skipped, so
// title 3 still leaves the description as the label.
TEST(Diagram, ChartLabels) {
  struct Case {
    std::string_view source;
    std::optional<std::string> label;
  } cases[] = {
      {R"({"title": {"text": "Revenue"}, "description": "Per quarter"})", "Revenue: Per quarter"},
      {R"({"title": "Revenue"})", "Revenue"},
      {R"({"description": "Per quarter", "title": 3})", "Per quarter"},
      {R"({"title": {"text": 3}})", std::nullopt},
      {R"(["title"])", std::nullopt},
      {"not json", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chart_description(c.source), c.label) << c.source;
  EXPECT_EQ(prepare("vega-lite", "{}", std::nullopt)->label, "Chart");
  EXPECT_FALSE(prepare("vega-lite", "{}", std::nullopt)->described);
  EXPECT_EQ(joined(std::nullopt, std::nullopt), std::nullopt);
}

class ChartData : public ::testing::Test {
 protected:
  // Process id and test name keep parallel runs apart; clearing first drops what an aborted run
  // may have left under the same name.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("quarnel-diagram-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "doc" / "data");
    write(root_ / "doc" / "data" / "cars.csv", "a,b\n1,2\n");
    // Lies beside doc, the folder handed to prepare, so a path that reaches it has left that
    // folder.
    write(root_ / "secret.csv", "secret\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // The url is pasted in unescaped and format is raw JSON, so "3" becomes a number, not a string.
  static std::string chart(std::string_view url, std::string_view format = "") {
    std::string s = R"({"mark": "bar", "data": {"url": ")" + std::string(url) + "\"";
    if (!format.empty()) s += R"(, "format": )" + std::string(format);
    return s + "}}";
  }
  std::string prepared(const std::string& source) {
    return prepare("vega-lite", source, root_ / "doc")->source;
  }

  fs::path root_;
};

TEST_F(ChartData, InlinesAFileInsideTheFolder) {
  json out = json::parse(prepared(chart("data/cars.csv")));
  EXPECT_EQ(out, json::parse(R"({"data": {"values": "a,b\n1,2\n", "format": {"type": "csv"}},
                                 "mark": "bar"})"));
  // Compact, members sorted by name.
  EXPECT_EQ(prepared(chart("data/cars.csv")),
            R"({"data":{"format":{"type":"csv"},"values":"a,b\n1,2\n"},"mark":"bar"})");
  // Query and fragment are cut off before the file is looked up, and a format object given by the
  // chart wins over the type of the suffix.
  json dsv =
      json::parse(prepared(chart("data/cars.csv?v=2#x", R"({"type": "dsv", "delimiter": ","})")));
  EXPECT_EQ(dsv["data"]["format"], json::parse(R"({"type": "dsv", "delimiter": ","})"));
  write(root_ / "doc" / "data" / "CARS.CSV", "c\n");
  // Dots that stay within the folder are resolved, the suffix is matched in any case, and a format
  // that is no object gives way to the suffix's type.
  json upper = json::parse(prepared(chart("./data/../data/CARS.CSV", "3")));
  EXPECT_EQ(upper["data"]["format"], json::parse(R"({"type": "csv"})"));
}

TEST_F(ChartData, LinksInsideTheFolderAreFollowed) {
  fs::create_symlink("data/cars.csv", root_ / "doc" / "alias.csv");
  EXPECT_NE(prepared(chart("alias.csv")), chart("alias.csv"));
}

TEST_F(ChartData, NothingIsInlinedFromOutsideOrPastTheLimits) {
  fs::create_symlink(root_ / "secret.csv", root_ / "doc" / "out.csv");
  fs::create_directory_symlink(root_, root_ / "doc" / "up");
  // Opening a pipe without a writer blocks, so the kind of file has to be checked before reading
  // or this test hangs.
  ASSERT_EQ(::mkfifo((root_ / "doc" / "pipe.csv").c_str(), 0600), 0);
  write(root_ / "doc" / "big.csv", std::string(kChartDataLimit + 1, 'x'));
  write(root_ / "doc" / "sheet.xlsx", "x");
  write(root_ / "doc" / "noext", "x");
  fs::create_directory(root_ / "doc" / "dir.csv");
  for (std::string_view url :
       {"../secret.csv", "../doc/../secret.csv", "out.csv", "up/secret.csv", "pipe.csv", "big.csv",
        "sheet.xlsx", "noext", "dir.csv", "missing.csv", "https://example.org/cars.csv",
        "/etc/passwd.csv", "data/cars.csv?x://y"}) {
    std::string source = chart(url);
    EXPECT_EQ(prepared(source), source) << url;
  }
  // An absolute path is refused even when it points into the folder.
  std::string abs = chart((root_ / "doc" / "data" / "cars.csv").string());
  EXPECT_EQ(prepared(abs), abs);
  std::string ok = chart("data/cars.csv");
  EXPECT_EQ(prepare("vega-lite", ok, std::nullopt)->source, ok);
  EXPECT_EQ(prepare("vega-lite", ok, root_ / "missing")->source, ok);
  EXPECT_EQ(prepare("vega-lite", ok, root_ / "doc" / "data" / "cars.csv")->source, ok);
}

TEST_F(ChartData, AFileOfExactlyTheLimitIsRead) {
  write(root_ / "doc" / "full.csv", std::string(kChartDataLimit, 'x'));
  EXPECT_GT(prepared(chart("full.csv")).size(), kChartDataLimit);
}

TEST_F(ChartData, ShapesThatAreNotInlined) {
  for (std::string source :
       {std::string(R"({"data": {"values": [1]}})"), std::string(R"({"data": "x"})"),
        std::string(R"({"data": {"url": 3}})"), std::string("[1, 2]"),
        std::string("{\"data\": {\"url\": \"data/cars.csv\"}"), std::string("\xff\xfe")}) {
    EXPECT_EQ(prepared(source), source) << source;
  }
}

TEST_F(ChartData, DeepNestingIsNoJson) {
  std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_EQ(prepared(deep), deep);
  EXPECT_EQ(chart_description(deep), std::nullopt);
  // The url alone would be inlined; only the nesting beside it makes the whole text count as no
  // JSON.
  std::string hidden = R"({"data": {"url": "data/cars.csv"}, "x": )" + deep + "}";
  EXPECT_EQ(prepared(hidden), hidden);
  // 127 arrays inside the outer object make 128 levels, which are still accepted.
  std::string at_limit = R"({"data": {"url": "data/cars.csv"}, "x": )" + std::string(127, '[') +
                         std::string(127, ']') + "}";
  EXPECT_NE(prepared(at_limit), at_limit);
}

}  // namespace
}  // namespace quarnel::extras

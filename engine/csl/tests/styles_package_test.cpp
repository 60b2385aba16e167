// Every style of Debian's citation-style-language-styles: the independent ones load and
// render an entry, the dependent ones are refused. The counts are those of the package's
// version named in scripts/deps.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::csl {
namespace {

namespace fs = std::filesystem;

// An installed package is needed here: without it `styles_in` finds nothing and the count
// assertions fail.
const fs::path kStyles = "/usr/share/citation-style-language/styles";
constexpr std::size_t kIndependent = 2548;
constexpr std::size_t kDependent = 7832;

// Binary mode hands the parser the bytes as stored. A file that cannot be opened reads as an empty
// string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Does not descend, so the `dependent` folder stays out of the independent count. A missing
// directory gives an empty list instead of an exception.
std::vector<fs::path> styles_in(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".csl") out.push_back(e.path());
  // Directory order is unspecified; sorting keeps the failure list the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StylesPackage, EveryIndependentStyleLoadsAndRenders) {
  const auto files = styles_in(kStyles);
  ASSERT_EQ(files.size(), kIndependent);
  auto entries = read_csl_json(R"([{"id":"a","type":"article-journal","title":"A title","author":[
      {"family":"Doe","given":"Jane"},{"family":"Roe","given":"Rick"},{"family":"Moe","given":"Mo"}],
      "issued":{"date-parts":[[2001,5,3]]},"container-title":"Journal","volume":"7","page":"321-28",
      "DOI":"10.1/x","edition":"2"}])");
  ASSERT_TRUE(entries.has_value());
  // Failures are collected so that one run names every failing style, not just the first.
  std::vector<std::string> failures;
  for (const auto& f : files) {
    auto style = parse_style(read(f));
    if (!style) {
      failures.push_back(f.filename().string() + ": " + style.error().message);
      continue;
    }
    CitationRequest r;
    // Passes a pointer into `entries`, which therefore has to outlive the `run` call.
    r.items.push_back({&entries->front(), true, false, Purpose::Normal, {}});
    // Asking for a bibliography as well makes errors in that part of a style count, though only
    // the citation is checked for being empty.
    auto out = run(**style, {r}, BibliographyRequest{});
    if (!out) {
      failures.push_back(f.filename().string() + ": " + out.error().message);
      continue;
    }
    // This one cites by a variable the entry lacks.
    if (out->citations.front().empty() && f.filename() != "national-archives-of-australia.csl")
      failures.push_back(f.filename().string() + ": an empty citation");
  }
  std::string listed;
  for (const auto& s : failures) listed += s + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " styles fail:\n" << listed;
}

TEST(StylesPackage, EveryDependentStyleIsRefused) {
  const auto files = styles_in(kStyles / "dependent");
  ASSERT_EQ(files.size(), kDependent);
  std::size_t loaded = 0;
  for (const auto& f : files) {
    auto style = parse_style(read(f));
    if (style) {
      ++loaded;
      // Non-fatal, so the loop goes on through the remaining files.
      ADD_FAILURE() << f.filename() << " loaded";
    } else if (style.error().message.find("dependent style") == std::string::npos) {
      // Being refused is not enough: a parse error of another kind would otherwise pass as the
      // expected refusal.
      ADD_FAILURE() << f.filename() << ": " << style.error().message;
    }
  }
  EXPECT_EQ(loaded, 0u);
}

}  // namespace
}  // namespace morvane::csl

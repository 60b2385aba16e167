// The engine's parser over the main source of every example document: CommonMark and GFM
// examples, the AsciiDoc fixtures and the fuzz corpus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine.hpp"
#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/testing/scratch.hpp"
#include "quarnel/testing/suites.hpp"

namespace quarnel::pdfsource {
namespace {

constexpr std::int64_t kMarch9th2025 = 1741478400 + 3600;

MainSource source_of(std::string_view markdown) {
  exports::ExportOptions options;
  options.timestamp = kMarch9th2025;
  const auto job = exports::Job::checked(options);
  const auto tree = docbuild::from_source(markdown, options.format, std::nullopt, job->dialect);
  return morvane_from(*job, tree, markdown, false);
}

// The engine's parser over main sources: the "error:" lines of its tree.
std::vector<std::string> parse_errors(const quarnel::testing::Scratch& scratch,
                                      const std::vector<std::string>& mains) {
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < mains.size(); ++i) {
    const auto file = scratch.write("m" + std::to_string(i) + ".mrv", mains[i]);
    const std::string tree =
        engine::run(engine::engine_program().string() + " parse " + file.string() + " 2>&1");
    if (tree.find("error:") != std::string::npos || tree.empty())
      failures.push_back(mains[i].substr(mains[i].find("// ---- Document ----")));
    std::filesystem::remove(file);
  }
  return failures;
}

TEST(MainSource, TheEngineParsesEveryExample) {
  if (!std::filesystem::exists(engine::engine_program()))
    GTEST_SKIP() << "the engine's developer command is not built";
  quarnel::testing::Scratch scratch;
  std::vector<std::string> mains;
  for (const auto& text : quarnel::testing::suite_texts()) mains.push_back(source_of(text).main);
  const std::filesystem::path adoc = std::filesystem::path(QUARNEL_SOURCE_DIR) / "core" /
                                     "asciidoc" / "tests";
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(adoc, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".adoc") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    exports::ExportOptions options;
    options.timestamp = kMarch9th2025;
    options.format = util::format::Format::AsciiDoc;
    const auto job = exports::Job::checked(options);
    const auto tree = docbuild::from_source(s.str(), options.format, std::nullopt, job->dialect);
    mains.push_back(morvane_from(*job, tree, s.str(), false).main);
  }
  const std::filesystem::path corpus =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "core" / "pdfsource" / "fuzz" / "corpus";
  for (const auto& entry : std::filesystem::directory_iterator(corpus, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    mains.push_back(source_of(s.str()).main);
  }
  ASSERT_GT(mains.size(), 1000u);
  const auto failures = parse_errors(scratch, mains);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed; the first:\n"
                                << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace quarnel::pdfsource

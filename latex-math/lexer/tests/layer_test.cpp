#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// The converter stands beside the core and the engine: none of its code may include them,
// so it builds and links with neither.
TEST(Layering, LatexMathIncludesNeitherTheCoreNorTheEngine) {
  const char* forbidden[] = {"quarnel/", "morvane/", "core/", "engine/"};
  std::size_t files = 0;
  for (const auto& e :
       fs::recursive_directory_iterator(fs::path(QUARNEL_SOURCE_DIR) / "latex-math")) {
    const auto ext = e.path().extension();
    if (ext != ".hpp" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.starts_with("#include")) continue;
      for (const char* f : forbidden)
        EXPECT_EQ(line.find(f), std::string::npos) << e.path() << ": " << line;
    }
  }
  EXPECT_GT(files, 20u);
}

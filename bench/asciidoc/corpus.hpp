#pragma once
// A ~10 MB AsciiDoc document made of real sources: git's documentation pages when
// installed (git-doc), the construct fixtures otherwise, repeated to the size.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel::bench {

inline std::string asciidoc_corpus(std::size_t size = 10 * 1024 * 1024) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::path& dir : {fs::path("/usr/share/doc/git-doc"),
                              fs::path(QUARNEL_SOURCE_DIR) / "core/asciidoc/tests/fixtures"}) {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const auto ext = it->path().extension();
      if (ext == ".txt" || ext == ".adoc") files.push_back(it->path());
    }
    if (!files.empty()) break;
  }
  std::sort(files.begin(), files.end());
  std::string out;
  while (out.size() < size && !files.empty()) {
    for (const fs::path& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      out += ss.str();
      out += "\n\n";
      if (out.size() >= size) break;
    }
  }
  return out;
}

}  // namespace quarnel::bench

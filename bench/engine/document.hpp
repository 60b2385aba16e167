#pragma once
// The markup fixture of the syntax tests repeated to about 1 MB, the text every engine
// benchmark reads.

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

inline std::string document() {
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/engine/syntax/tests/fixtures/document.mrv",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string one = s.str(), text;
  while (text.size() < (1 << 20)) text += one;
  return text;
}

}  // namespace bench

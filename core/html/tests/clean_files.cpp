// Cleans files for the re-parse check: each input through the preview and material
// configurations, written as OUT/<n>.preview.html and OUT/<n>.material.html (n counts the
// inputs from 0). Inputs over the parse budget are passed over, as the render road does.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "quarnel/html/sanitize.hpp"

int main(int argc, char** argv) {
  namespace sz = quarnel::html;
  if (argc < 2) {
    std::fprintf(stderr, "usage: clean_files OUT FILE...\n");
    return 2;
  }
  const std::string out = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!sz::within_parse_budget(text)) continue;
    const std::string n = std::to_string(i - 2);
    std::ofstream(out + "/" + n + ".preview.html", std::ios::binary) << sz::SANITIZER.clean(text);
    std::ofstream(out + "/" + n + ".material.html", std::ios::binary)
        << sz::MATERIAL_SANITIZER.clean(text);
  }
  return 0;
}

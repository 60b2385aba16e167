// Writes the stylesheet of the design tokens to standard output, for the copy kept
// beside the preview page's assets.
#include "quarnel/themes/tokens.hpp"

#include <cstdio>

int main() {
  const auto text = quarnel::themes::css();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}

// libFuzzer target for the tree builder over plain and gzip-compressed bytes: a tree
// or one of its errors, and the tree can be walked and described.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/svg/svg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::svg;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Options options;
  options.resolve_string = [](std::string_view, const Options&) -> std::optional<NestedImage> {
    return std::nullopt;
  };
  auto tree = Tree::from_data(bytes, options);
  if (tree) {
    if (!(tree->width > 0) || !(tree->height > 0)) std::abort();
    (void)describe(*tree);
  } else if (tree.error().kind == Error::Kind::Xml && tree.error().xml.message.empty()) {
    std::abort();
  }
  return 0;
}

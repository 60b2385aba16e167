// A repository path split for a copy: the pieces join back to the path and none of them
// could leave the tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/app/mirror_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarnel::app::mirrors::MirrorRules;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto pieces = MirrorRules::components(path);
  if (!pieces) return 0;
  std::string joined;
  for (const auto& p : *pieces) {
    if (p.empty() || p == "." || p == ".." || p.size() > 255 ||
        p.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
      __builtin_trap();
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  if (joined != path || MirrorRules::is_reserved(pieces->back())) __builtin_trap();
  return 0;
}

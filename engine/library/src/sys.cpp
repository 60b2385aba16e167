#include "morvane/library/foundations/sys.hpp"

#include <charconv>
#include <mutex>

#include "morvane/library/foundations/module.hpp"

namespace morvane::library {

namespace {
constexpr std::string_view kEngineVersion = "0.15.1";
}  // namespace

Version engine_version() {
  static const Version v = [] {
    std::vector<std::uint32_t> parts;
    std::string_view text = kEngineVersion;
    while (!text.empty()) {
      std::uint32_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      parts.push_back(ec == std::errc() ? n : 0);
      const auto dot = text.find('.');
      if (dot == std::string_view::npos) break;
      text.remove_prefix(dot + 1);
    }
    return Version{utils::CowVec<std::uint32_t>(std::move(parts))};
  }();
  return v;
}

Module sys_module(Dict inputs) {
  Scope s = Scope::deduplicating();
  s.define("version", Value(engine_version()));
  s.define("inputs", Value(std::move(inputs)));
  return module_new("sys", std::move(s));
}

}  // namespace morvane::library

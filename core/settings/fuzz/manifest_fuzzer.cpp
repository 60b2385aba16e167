// libFuzzer target: any bytes as an XML manifest, a Cargo or pyproject manifest and a user
// presets file. Nothing may crash; presets that write back must read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarnel/settings/project.hpp"
#include "quarnel/settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace settings = quarnel::settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)settings::xml_fields(text, {"project"}, {"artifactId", "version"});
  (void)settings::xml_fields(text, {"Project", "PropertyGroup"},
                             {"Version", "PackageId", "AssemblyName"});
  (void)settings::pyproject(text);
  (void)settings::cargo("/nonexistent-quarnel-fuzz/member/Cargo.toml", text);
  if (auto presets = settings::parse_user_presets(text)) {
    auto again = settings::parse_user_presets(settings::write_user_presets(*presets));
    if (!again || *again != *presets) std::abort();
  }
  return 0;
}

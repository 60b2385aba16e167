// A credential as the keyring hands it back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarnel/app/forge_tokens.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarnel::app::forge::ForgeCredential;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ForgeCredential read = ForgeCredential::from_stored(text);
  // A credential written as an object reads back as the same credential.
  if (!read.oauth && !read.refresh) return 0;
  ForgeCredential again = ForgeCredential::from_stored(read.stored());
  if (again.access != read.access || again.refresh != read.refresh || again.oauth != read.oauth)
    __builtin_trap();
  return 0;
}

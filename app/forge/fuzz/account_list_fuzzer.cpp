// The account list of the user defaults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/app/forge_tokens.hpp"

namespace {

// A stand-in normalisation: lower case letters, digits, "-", "." and an optional port.
std::optional<std::string> normalize(const std::string& host) {
  std::string out;
  for (const char c : host) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':')
      out += c;
    else if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else
      return std::nullopt;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel::app::forge;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = parse_account_list(text, normalize);
  if (!entries) return 0;
  // A list written once reads back as itself.
  const std::string written = write_account_list(*entries);
  const auto again = parse_account_list(written, normalize);
  if (!again || write_account_list(*again) != written) __builtin_trap();
  return 0;
}

#pragma once
// Base64 (RFC 4648 section 4) with padding on output and lenient decoding.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::util::base64 {

std::string encode(std::string_view bytes);

// White space is skipped, the first "=" ends the input, missing padding is accepted;
// any other character outside the alphabet gives nothing.
std::optional<std::string> decode(std::string_view text);

}  // namespace quarnel::util::base64

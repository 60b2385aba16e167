/*
 * Turns bytes into padded base64 and back. Both directions rest on kAlphabet: encode indexes it by
 * six-bit value, and decode looks characters up in kValues, the inverse table built from it at
 * compile time, so the two cannot drift apart.
 */
#include "quarnel/util/base64.hpp"

#include <array>
#include <cstdint>

namespace quarnel::util::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t kSkip = -2, kBad = -1;

constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> v{};
  // Zero is the value of 'A', so unlisted bytes need a fill that no digit can have.
  v.fill(kBad);
  for (std::size_t k = 0; k < kAlphabet.size(); ++k)
    v[static_cast<unsigned char>(kAlphabet[k])] = static_cast<std::int8_t>(k);
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) v[c] = kSkip;
  return v;
}

constexpr std::array<std::int8_t, 256> kValues = make_values();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]))
                                << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes left over still make four characters: "Ma" gives the values 19, 22 and 4,
  // hence "TWE=".
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Ends at the first '=', drops leftover bits that fill no byte, and returns nullopt on a character
// that is neither in the alphabet nor skipped whitespace.
std::optional<std::string> decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    if (ch == '=') break;
    const std::int8_t v = kValues[static_cast<unsigned char>(ch)];
    if (v == kSkip) continue;
    if (v == kBad) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    // At most six bits wait between characters, so one byte per turn is enough. In "TWE=", the
    // twelve bits after 'W' give 1238 >> 4 = 77, 'M', and leave four.
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace quarnel::util::base64

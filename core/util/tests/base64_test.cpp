/*
 * Checks base64 encoding and decoding with fixed pairs, lenient input and all byte values.
 */
#include "quarnel/util/base64.hpp"

#include <gtest/gtest.h>

namespace {

namespace base64 = quarnel::util::base64;

TEST(Base64, EncodeWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(base64::encode(in), out);
    EXPECT_EQ(base64::decode(out), in);
  }
}

TEST(Base64, DecodeIsLenient) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // Space, tab, form feed and line ends are skipped, the first "=" ends the input, and other
  // foreign bytes fail, a vertical tab included. Bits that fill no byte are dropped: "Q" holds six
  // and gives "", "Zg" holds twelve and gives one byte.
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QU JD\n", "ABC"},
      {"\t\f\rQUJD", "ABC"},
      {"QUJD=*anything*", "ABC"},
      {"QUJ*", std::nullopt},
      {"Q", ""},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zg==", "f"},
      {"=QUJD", ""},
      {"QU-D", std::nullopt},
      {"QUJD\v", std::nullopt},
      {std::string("QU\0D", 4), std::nullopt},
      {"\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base64::decode(c.in), c.out) << c.in;
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The lengths run from 256 down to 250, so each remainder modulo 3, and with it each form of
  // padding, occurs.
  for (std::size_t n = 0; n < 7; ++n)
    EXPECT_EQ(base64::decode(base64::encode(all.substr(n))), all.substr(n));
}

}  // namespace

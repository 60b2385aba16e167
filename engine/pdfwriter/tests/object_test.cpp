// The object layer: numbers, names, strings, limits and repeatable bytes.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "object.hpp"
#include "state.hpp"
#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using namespace morvane::pdfw::detail;

// The table covers the edges of the written form: no exponent however small or large the value, no
// sign on a zero, and "0" for NaN and both infinities, which PDF numbers cannot express.
TEST(PdfObjects, NumbersAreTheShortestExactDecimal) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {1e-7f, "0.0000001"},
      // 16777217 has no float: it is 16777216.
      {16777217.0f, "16777216"},
      {-0.0f, "0"},
      {3.4e38f, "340000000000000000000000000000000000000"},
      {-2.5f, "-2.5"},
      {123456.5f, "123456.5"},
      {1.5e-30f, "0.0000000000000000000000000000015"},
      {1.0f / 3.0f, "0.33333334"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "0"},
      {-std::numeric_limits<float>::infinity(), "0"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_number(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
    // Reading the text back must give the same float, which shows that the short digits are also
    // enough digits. NaN and the infinities are left out because they were written as 0.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::stof(out), c.value == 0 ? 0.0f : c.value);
    }
  }
}

// Numbers of a few decimals take a shorter way to their digits: over a sweep of the
// floats where it applies (and next to it), the digits are still the shortest exact ones,
// as the standard library's shortest fixed form gives them.
TEST(PdfObjects, FewDecimalNumbersAreTheShortestExactDecimal) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {117.6f, "117.6"},         {-0.25f, "-0.25"},  {0.0001f, "0.0001"},
      {8388607.5f, "8388607.5"}, {0.5f, "0.5"},      {1024.001f, "1024.001"},
      {3.1415927f, "3.1415927"}, {1e-5f, "0.00001"}, {-746.352f, "-746.352"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_number(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
  // The bit patterns of positive floats rise with their values, so counting up through the
  // integers walks the floats in order. A step of 1009 visits about 320,000 of them between 5e-5
  // and 2e7, spread evenly within each power of two.
  const auto from = std::bit_cast<std::uint32_t>(5e-5f), to = std::bit_cast<std::uint32_t>(2e7f);
  std::size_t differ = 0;
  for (std::uint32_t u = from; u < to; u += 1009) {
    for (const float v : {std::bit_cast<float>(u), -std::bit_cast<float>(u)}) {
      std::string out;
      append_number(out, v);
      char buf[64];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
      if (out != std::string_view(buf, end)) {
        // The first four mismatches print their digits; the rest are only counted, so a broken
        // writer does not flood the log. The total still fails the test at the end.
        if (++differ < 5) ADD_FAILURE() << std::string_view(buf, end) << " written " << out;
      }
    }
  }
  EXPECT_EQ(differ, 0u);
}

// Colour components (bytes over 255) and stop offsets (fractions of 256, and the finer
// grids of a refined gradient, ties at fewer decimals) come from tables or the few-decimals
// way: still the shortest exact digits.
TEST(PdfObjects, ComponentsAndOffsetsAreTheShortestExactDecimal) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.015625f, "0.015625"},        {0.046875f, "0.046875"}, {0.00390625f, "0.00390625"},
      {0.99609375f, "0.99609375"},    {0.5f, "0.5"},           {1.0f / 255.0f, "0.003921569"},
      {128.0f / 255.0f, "0.5019608"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_number(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
  std::size_t differ = 0;
  // Counting sits after the comparison in the condition, so `differ` grows on a mismatch alone.
  // Both loops below share this counter and its budget of four messages.
  auto check = [&differ](float v, std::string_view out) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (out != std::string_view(buf, end) && ++differ < 5)
      ADD_FAILURE() << std::string_view(buf, end) << " written " << out;
  };
  for (int i = 1; i < 255; ++i) {
    // The byte writer has to agree with the number writer on the same quotient: 1 gives
    // 0.003921569 and 128 gives 0.5019608 by either route.
    const float v = static_cast<float>(i) / 255.0f;
    std::string out, byte;
    append_number(out, v);
    append_unit_byte(byte, static_cast<std::uint8_t>(i));
    check(v, out);
    EXPECT_EQ(byte, out);
  }
  // Each i gives a fraction of 65536, its negative, and a point on a grid four times finer between
  // 0.25 and 0.5. All are exact floats, the last being (65536 + i) / 2^18 with a 17-bit numerator.
  for (int i = 1; i < (1 << 16); ++i) {
    for (const float v : {static_cast<float>(i) / 65536.0f, -static_cast<float>(i) / 65536.0f,
                          0.25f + static_cast<float>(i) / (1 << 18)}) {
      std::string out;
      append_number(out, v);
      check(v, out);
    }
  }
  EXPECT_EQ(differ, 0u);
}

// In names, '#' itself must be escaped because it starts an escape, and an empty name is still a
// lone slash. In strings, the bytes without a short escape become three octal digits, so a digit
// that follows cannot be read as part of them.
TEST(PdfObjects, NamesAndStringsAreEscaped) {
  struct Case {
    bool name;
    // A std::string with an explicit length keeps the NUL in the last case; built from a bare
    // literal it would stop after "nul".
    std::string input;
    const char* text;
  };
  const Case cases[] = {
      {true, "Plain", "/Plain"},
      {true, "A B#(x)/", "/A#20B#23#28x#29#2F"},
      {true, "\xC3\xA9", "/#C3#A9"},
      {true, "", "/"},
      {false, "a(b)c\\", "(a\\(b\\)c\\\\)"},
      {false, "line\nbreak\r\t", "(line\\nbreak\\r\\t)"},
      {false, std::string("nul\0\x7F\xFF", 6), "(nul\\000\\177\\377)"},
  };
  for (const auto& c : cases) {
    std::string out;
    if (c.name) {
      append_name(out, c.input);
    } else {
      append_literal(out, c.input);
    }
    EXPECT_EQ(out, c.text);
  }
  // Text strings leave ASCII readable and turn the rest into UTF-16 with its mark.
  EXPECT_EQ(std::get<Str>(text("Title").v).v, "Title");
  // U+1F600 lies past 16 bits and becomes a surrogate pair: less 0x10000 it is 0xF600, whose upper
  // ten bits give D83D and lower ten DE00. The length of 8 keeps the zero bytes.
  EXPECT_EQ(std::get<Str>(text("\xC3\xA9\xF0\x9F\x98\x80").v).v,
            std::string("\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00", 8));
  // A byte that is not UTF-8 becomes the replacement character U+FFFD, and this function adds no
  // byte order mark.
  EXPECT_EQ(utf16be("\xFF"), std::string("\xFF\xFD", 2));
}

TEST(PdfObjects, OldReaderLimitsHoldOnlyForPdf14) {
  struct Case {
    bool check;
    std::size_t array, dict;
    float number;
    std::optional<LimitKind> exceeded;
  };
  // The first row sits exactly on all three limits and passes. Each of the next three goes one
  // past a single limit, so the result does not depend on which of several breaches is kept.
  const Case cases[] = {
      {true, 8191, 4095, 32767, std::nullopt},  {true, 8192, 1, 1, LimitKind::Array},
      {true, 1, 4096, 1, LimitKind::Dict},      {true, 1, 1, 32768, LimitKind::Float},
      {false, 8192, 4096, 3e38f, std::nullopt},
  };
  for (const auto& c : cases) {
    Limits limits;
    limits.check = c.check;
    Dict d;
    for (std::size_t i = 0; i < c.dict; ++i) d.emplace_back("K" + std::to_string(i), Obj{1});
    std::string out;
    serialize(out, d, false, limits);
    serialize(out, Array(c.array, Obj{0}), false, limits);
    serialize(out, c.number, false, limits);
    EXPECT_EQ(limits.exceeded, c.exceeded) << c.array << ' ' << c.dict << ' ' << c.number;
  }
}

// A page drawn with a coordinate past 32,767: refused in 1.4, written from 1.5 on.
TEST(PdfObjects, LargeNumbersRefuseOnlyPdf14Documents) {
  for (auto version : {PdfVersion::Pdf14, PdfVersion::Pdf15}) {
    Settings settings;
    // The build result is dereferenced directly, so the version must be one that builds with no
    // further standard asked for.
    settings.conformance = *PdfConformance::build(version, std::nullopt, false);
    Document doc(settings);
    ASSERT_TRUE(doc.start_page({100, 100}));
    doc.surface().set_fill(pdfw_test::solid(0, 0, 0));
    doc.surface().draw_path(pdfw_test::rect(0, 0, 40000, 10));
    // Drawing reports nothing by itself: the refusal comes out when the document is finished.
    auto result = std::move(doc).finish();
    if (version == PdfVersion::Pdf14) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, ErrorKind::Limit);
      EXPECT_EQ(result.error().limit, LimitKind::Float);
      EXPECT_EQ(result.error().message,
                "a PDF floating point number is larger than the allowed limit");
    } else {
      EXPECT_TRUE(result);
    }
  }
}

// Builds the same page and metadata each time. The fixed id and the absence of a date keep the
// clock out of the input.
std::vector<std::uint8_t> small_document(bool readable) {
  Settings settings;
  settings.readable = readable;
  Document doc(settings);
  (void)doc.start_page({200, 100});
  doc.surface().set_fill(pdfw_test::solid(10, 20, 30, 0.5f));
  doc.surface().draw_path(pdfw_test::rect(10, 10, 50, 50));
  Metadata m;
  m.title = "Same";
  m.document_id = "same-id";
  doc.set_metadata(m);
  return *std::move(doc).finish();
}

TEST(PdfObjects, TheSameInputGivesTheSameBytes) {
  // Made once per process and stamped with a date by lcms2: the date must not show.
  const auto& srgb = srgb_profile();
  ASSERT_GE(srgb.size(), 36u);
  // An ICC header holds its creation time at offset 24 as six big-endian 16-bit numbers. The first
  // three must read 2000, 1, 1 (07D0, 0001, 0001), a fixed day in place of today's.
  EXPECT_EQ(srgb.substr(24, 6), std::string("\x07\xD0\x00\x01\x00\x01", 6));
  EXPECT_EQ(small_document(false), small_document(false));
  EXPECT_EQ(small_document(true), small_document(true));
  // Shows that the readable setting takes effect; without this the two checks above could be
  // comparing one and the same form.
  EXPECT_NE(small_document(false), small_document(true));
}

}  // namespace

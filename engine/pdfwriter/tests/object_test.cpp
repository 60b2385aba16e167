// The object layer: numbers, names, strings, limits and repeatable bytes.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "object.hpp"
#include "state.hpp"
#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using namespace morvane::pdfw::detail;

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
  const auto from = std::bit_cast<std::uint32_t>(5e-5f), to = std::bit_cast<std::uint32_t>(2e7f);
  std::size_t differ = 0;
  for (std::uint32_t u = from; u < to; u += 1009) {
    for (const float v : {std::bit_cast<float>(u), -std::bit_cast<float>(u)}) {
      std::string out;
      append_number(out, v);
      char buf[64];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
      if (out != std::string_view(buf, end)) {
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
  auto check = [&differ](float v, std::string_view out) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (out != std::string_view(buf, end) && ++differ < 5)
      ADD_FAILURE() << std::string_view(buf, end) << " written " << out;
  };
  for (int i = 1; i < 255; ++i) {
    const float v = static_cast<float>(i) / 255.0f;
    std::string out, byte;
    append_number(out, v);
    append_unit_byte(byte, static_cast<std::uint8_t>(i));
    check(v, out);
    EXPECT_EQ(byte, out);
  }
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

TEST(PdfObjects, NamesAndStringsAreEscaped) {
  struct Case {
    bool name;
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
  EXPECT_EQ(std::get<Str>(text("\xC3\xA9\xF0\x9F\x98\x80").v).v,
            std::string("\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00", 8));
  EXPECT_EQ(utf16be("\xFF"), std::string("\xFF\xFD", 2));
}

TEST(PdfObjects, OldReaderLimitsHoldOnlyForPdf14) {
  struct Case {
    bool check;
    std::size_t array, dict;
    float number;
    std::optional<LimitKind> exceeded;
  };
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
    settings.conformance = *PdfConformance::build(version, std::nullopt, false);
    Document doc(settings);
    ASSERT_TRUE(doc.start_page({100, 100}));
    doc.surface().set_fill(pdfw_test::solid(0, 0, 0));
    doc.surface().draw_path(pdfw_test::rect(0, 0, 40000, 10));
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
  EXPECT_EQ(srgb.substr(24, 6), std::string("\x07\xD0\x00\x01\x00\x01", 6));
  EXPECT_EQ(small_document(false), small_document(false));
  EXPECT_EQ(small_document(true), small_document(true));
  EXPECT_NE(small_document(false), small_document(true));
}

// What the page's content stream holds from `from` on, before it is compressed.
std::string content_since(Document& doc, std::size_t from) {
  return Access::surface(doc.surface()).content.substr(from);
}

std::size_t content_size(Document& doc) { return Access::surface(doc.surface()).content.size(); }

// Path operands take a shorter way than objects (whole numbers, and the digits of
// fractions already written): over a table and a sweep of floats, drawn twice so that the
// second comes from the kept digits, they are still the object numbers.
TEST(PdfContent, PathNumbersAreObjectNumbers) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               9.0f,
                               10.0f,
                               99.0f,
                               100.0f,
                               -100.0f,
                               12345678.0f,
                               999999936.0f,
                               -999999936.0f,
                               1e9f,
                               -1e9f,
                               16777216.0f,
                               0.6f,
                               77.76142f,
                               2.2385762f,
                               -0.5f,
                               1e-7f,
                               3.4e38f,
                               -3.4e38f,
                               1.5e-30f,
                               1.0f / 3.0f,
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  // More fractions than the digits kept: later ones push earlier ones out.
  const auto from = std::bit_cast<std::uint32_t>(1e-3f), to = std::bit_cast<std::uint32_t>(5e4f);
  for (std::uint32_t u = from; u < to; u += 40009) values.push_back(std::bit_cast<float>(u));
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  std::string expected;
  Path path;
  for (int pass = 0; pass < 2; ++pass) {
    for (const float v : values) {
      path.line_to({v, -v});
      append_number(expected, v);
      expected += ' ';
      append_number(expected, -v);
      expected += " l\n";
    }
  }
  doc.surface().set_fill(pdfw_test::solid(0, 0, 0));
  const std::size_t at = content_size(doc);
  doc.surface().draw_path(path);
  EXPECT_EQ(content_since(doc, at), "/Cs cs 0 0 0 sc\n" + expected + "f\n");
  const std::size_t pushed = content_size(doc);
  doc.surface().push_transform({0.6f, 0, -0.0f, 77.76142f, 1e9f, -12.0f});
  EXPECT_EQ(content_since(doc, pushed), "q 0.6 0 0 77.76142 1000000000 -12 cm\n");
  doc.surface().pop_transform();
}

// Operators of colours and line styles are written when what is in force changes: with
// more colours than are kept, and across levels whose states are saved at the first
// change inside them.
TEST(PdfContent, StatesAreWrittenWhenTheyChange) {
  struct Step {
    enum Kind { Fill, Dash, Push, Pop } kind;
    int value;  // a grey level, or a dash length (0 for none)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> ops;  // the state operators written, in order
  };
  using S = Step;
  const Case cases[] = {
      {"five colours taking turns",
       {{S::Fill, 10},
        {S::Fill, 20},
        {S::Fill, 10},
        {S::Fill, 10},
        {S::Fill, 30},
        {S::Fill, 40},
        {S::Fill, 50},
        {S::Fill, 10},
        {S::Fill, 50}},
       {"g10", "d0", "g20", "g10", "g30", "g40", "g50", "g10", "g50"}},
      {"dashes taking turns",
       {{S::Dash, 4}, {S::Dash, 0}, {S::Dash, 4}, {S::Dash, 4}, {S::Dash, 2}, {S::Dash, 0}},
       {"d4", "d0", "d4", "d2", "d0"}},
      {"a level that changes nothing",
       {{S::Fill, 10}, {S::Push, 0}, {S::Fill, 10}, {S::Pop, 0}, {S::Fill, 10}},
       {"g10", "d0"}},
      {"a change inside a level is undone by its end",
       {{S::Fill, 10}, {S::Push, 0}, {S::Fill, 20}, {S::Pop, 0}, {S::Fill, 10}, {S::Fill, 20}},
       {"g10", "d0", "g20", "g20"}},
      {"levels inside levels",
       {{S::Fill, 10},
        {S::Push, 0},
        {S::Push, 0},
        {S::Fill, 20},
        {S::Push, 0},
        {S::Fill, 30},
        {S::Pop, 0},
        {S::Fill, 20},
        {S::Pop, 0},
        {S::Pop, 0},
        {S::Fill, 10},
        {S::Fill, 30},
        {S::Push, 0},
        {S::Dash, 4},
        {S::Pop, 0},
        {S::Fill, 30},
        {S::Dash, 4}},
       {"g10", "d0", "g20", "g30", "g30", "d4", "d4"}},
  };
  for (const auto& c : cases) {
    Document doc;
    ASSERT_TRUE(doc.start_page({100, 100}));
    auto& s = doc.surface();
    const std::size_t at = content_size(doc);
    Stroke stroke;
    stroke.paint = Paint::solid(Color::gray(0));
    std::optional<Fill> fill;
    auto draw = [&] {
      s.set_fill(fill);
      s.set_stroke(stroke);
      s.draw_path(pdfw_test::rect(1, 1, 2, 2));
    };
    for (const auto& st : c.steps) {
      switch (st.kind) {
        case Step::Fill:
          fill = Fill{Paint::solid(Color::gray(static_cast<std::uint8_t>(st.value)))};
          draw();
          break;
        case Step::Dash:
          stroke.dash = st.value == 0 ? std::nullopt
                                      : std::optional<Dash>(Dash{{static_cast<float>(st.value)}});
          draw();
          break;
        case Step::Push:
          s.push_transform({1, 0, 0, 1, 1, 1});
          break;
        case Step::Pop:
          s.pop_transform();
          break;
      }
    }
    // Each fill operator by its grey (in 255ths) and each line style by its dash.
    std::vector<std::string> ops;
    const std::string content = content_since(doc, at);
    for (std::size_t i = 0; i < content.size();) {
      const std::size_t end = content.find('\n', i);
      const std::string line = content.substr(i, end - i);
      i = end + 1;
      if (line.ends_with(" sc")) {
        const float grey = std::stof(line.substr(line.find(" cs ") + 4));
        ops.push_back("g" + std::to_string(static_cast<int>(std::lround(grey * 255))));
      } else if (line.ends_with(" d")) {
        const auto open = line.find('[');
        ops.push_back("d" + (line[open + 1] == ']'
                                 ? std::string("0")
                                 : line.substr(open + 1, line.find(' ', open) - open - 1)));
      }
    }
    EXPECT_EQ(ops, c.ops) << c.name;
  }
}

// The operators of `path` as the object numbers write them.
std::string path_operators(const Path& path) {
  std::string out;
  const auto pts = path.points();
  std::size_t k = 0;
  const auto point = [&] {
    append_number(out, pts[k].x);
    out += ' ';
    append_number(out, pts[k].y);
    out += ' ';
    ++k;
  };
  for (const auto verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::Move:
        point();
        out += "m\n";
        break;
      case Path::Verb::Line:
        point();
        out += "l\n";
        break;
      case Path::Verb::Cubic:
        point();
        point();
        point();
        out += "c\n";
        break;
      case Path::Verb::Close:
        out += "h\n";
        break;
    }
  }
  return out;
}

// Paths drawn again give their operators again, each path its own: ones that differ in
// one point's bits (−0 against 0, a NaN), in a verb, or in their length, more paths
// than are kept, and a path too long to be kept.
TEST(PdfContent, RepeatedPathsGiveTheirOwnOperators) {
  const auto make = [](std::vector<Point> points, bool closed) {
    Path p;
    p.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) p.line_to(points[i]);
    if (closed) p.close();
    return p;
  };
  Path curve;
  curve.move_to({0, 0});
  curve.cubic_to({1.5f, 0}, {2, 0.5f}, {2, 2});
  Path longer;
  longer.move_to({0, 0});
  for (int i = 0; i < 200; ++i) longer.line_to({static_cast<float>(i), 0.25f * i});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Path> shapes = {
      make({{0, 0}, {10, 0}, {10, 10}}, true),     // 0
      make({{0, 0}, {10, 0}, {10, -0.0f}}, true),  // 1: one coordinate −0
      make({{0, 0}, {10, 0}, {10, 0}}, true),      // 2
      make({{0, 0}, {10, 0}, {10, 10}}, false),    // 3: no close
      make({{0, 0}, {10, 0}}, true),               // 4: shorter
      make({{0, 0}, {nan, 0}}, false),             // 5
      curve,                                       // 6
      longer,                                      // 7
  };
  const int order[] = {0, 1, 0, 2, 1, 3, 0, 4, 5, 5, 6, 7, 7, 0, 3, 6, 2, 1, 4, 0};
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  auto& s = doc.surface();
  s.set_fill(pdfw_test::solid(0, 0, 0));
  s.draw_path(shapes[0]);
  const std::size_t at = content_size(doc);
  std::string expected;
  for (const int i : order) {
    s.push_transform({1, 0, 0, 1, static_cast<float>(i), 2});
    s.draw_path(shapes[static_cast<std::size_t>(i)]);
    s.pop_transform();
    expected += "q 1 0 0 1 " + std::to_string(i) + " 2 cm\n" +
                path_operators(shapes[static_cast<std::size_t>(i)]) + "f\nQ\n";
  }
  EXPECT_EQ(content_since(doc, at), expected);
}

// Dashes of other lengths, and none, take turns on a stroke set again and again.
TEST(PdfContent, DashesTakeTurnsWithTheirOwnLengths) {
  const std::vector<std::optional<std::vector<float>>> dashes = {
      std::vector<float>{4},       std::nullopt,
      std::vector<float>{4, 2, 1}, std::nullopt,
      std::vector<float>{3},       std::vector<float>{5, 6, 7, 8, 9},
      std::vector<float>{1, 1},    std::nullopt};
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  auto& s = doc.surface();
  Stroke stroke;
  stroke.paint = Paint::solid(Color::gray(0));
  std::vector<std::string> got, want;
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    stroke.width = static_cast<float>(i + 1);  // each its own line style
    stroke.dash = dashes[i] ? std::optional<Dash>(Dash{*dashes[i], 0.5f}) : std::nullopt;
    const std::size_t at = content_size(doc);
    s.set_stroke(stroke);
    s.draw_path(pdfw_test::rect(1, 1, 2, 2));
    const std::string content = content_since(doc, at);
    const std::size_t line_at = content.find(" w ");
    const std::size_t start = line_at == std::string::npos ? 0 : content.rfind('\n', line_at) + 1;
    got.push_back(content.substr(start, content.find('\n', start) - start));
    std::string line = std::to_string(i + 1) + " w 0 J 0 j 4 M [";
    if (dashes[i]) {
      for (const float d : *dashes[i]) {
        append_number(line, d);
        line += ' ';
      }
    }
    line += dashes[i] ? "] 0.5 d" : "] 0 d";
    want.push_back(line);
  }
  EXPECT_EQ(got, want);
}

// A room asked for beyond any page is bounded, and what is drawn after it is as before.
TEST(PdfContent, RoomAskedForIsBounded) {
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  auto& s = doc.surface();
  s.reserve(std::numeric_limits<std::size_t>::max());
  EXPECT_LT(Access::surface(s).content.capacity(), std::size_t{1} << 30);
  const std::size_t at = content_size(doc);
  s.set_fill(pdfw_test::solid(0, 0, 0));
  s.draw_path(pdfw_test::rect(1, 1, 2, 2));
  EXPECT_EQ(content_since(doc, at).substr(content_since(doc, at).find('\n') + 1),
            path_operators(pdfw_test::rect(1, 1, 2, 2)) + "f\n");
}

}  // namespace

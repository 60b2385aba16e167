// The number types against Python: decimal +, - and × on random pairs, int() and
// float() on random texts, int.to_bytes/from_bytes and struct for every size and
// order, and mpmath's correctly rounded elementary functions within 2 ulp.

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "morvane/library/foundations/decimal.hpp"
#include "morvane/library/foundations/float.hpp"
#include "morvane/library/foundations/int.hpp"
#include "number_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// The oracles' outputs, removed when the program ends.
std::filesystem::path scratch() {
  // The folder is created on first use and removed by the static object's destructor at exit. The
  // process id keeps test programs running at the same time apart, and the error_code form of
  // remove_all reports failure without throwing from the destructor.
  static const struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("morvane-numbers-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  return folder.path;
}

// Runs one oracle script and gives its output lines.
std::vector<std::string> oracle(const std::string& script, const std::string& args) {
  // The hash of the arguments is part of the file name, so runs of one script with different
  // arguments write to different files.
  const auto out = scratch() / (script + std::to_string(std::hash<std::string>{}(args)) + ".txt");
  // Debian's python3-mpmath serves the system interpreter, which may not be the one the
  // build found.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : MORVANE_PYTHON;
  // The output path goes after the first word of the arguments: "int 3" becomes int, the path,
  // then 3. The arguments therefore need at least two words.
  const std::string cmd = python + " " + std::string(MORVANE_TEST_DIR) + "/" + script + " " +
                          args.substr(0, args.find(' ')) + " " + out.string() + " " +
                          args.substr(args.find(' ') + 1);
  std::vector<std::string> lines;
  // A failed script yields no lines. Callers check the line count first, since a loop over nothing
  // would otherwise pass.
  if (std::system(cmd.c_str()) != 0) return lines;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(out);
  return lines;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream s(line);
  std::vector<std::string> out;
  for (std::string w; s >> w;) out.push_back(w);
  return out;
}

// strtod reads hexadecimal floats as well as decimal ones, so 0x1.8p+1 gives exactly 3.0 with no
// decimal rounding.
double hex(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Writes an operation without a result as "-" and drops the sign of zero, so that negative zero
// and zero compare as the same text.
std::string txt(const std::optional<Decimal>& d) {
  if (!d) return "-";
  Decimal x = *d;
  if (decimal::is_zero(x)) x.negative = false;
  return decimal::digits(x);
}

TEST(NumbersOracle, DecimalArithmetic) {
  const auto lines = oracle("decimal_oracle.py", "x 59 100000");
  ASSERT_EQ(lines.size(), 100000u);
  int failures = 0;
  for (const auto& line : lines) {
    const auto w = words(line);
    const auto a = decimal::parse(w[0]), b = decimal::parse(w[1]);
    ASSERT_TRUE(a && b) << line;
    const std::string got[] = {txt(decimal::add(*a, *b)), txt(decimal::sub(*a, *b)),
                               txt(decimal::mul(*a, *b))};
    for (int i = 0; i < 3; ++i) {
      // Columns 2, 3 and 4 hold the sum, difference and product in the order of got. Every
      // mismatch is counted, but only the first nine print a message.
      if (got[i] != w[2 + i] && ++failures < 10)
        ADD_FAILURE() << line << " op " << i << " gave " << got[i];
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(NumbersOracle, IntTexts) {
  const auto lines = oracle("numbers_oracle.py", "int 3");
  ASSERT_GT(lines.size(), 2000u);
  for (const auto& line : lines) {
    auto w = words(line);
    const int base = std::stoi(w[0]);
    std::string text = w[1];
    // The oracle's lines are split at whitespace, so a space inside a tested text arrives as "~"
    // and is put back here.
    for (auto& c : text) c = c == '~' ? ' ' : c;
    const auto r = parse_int(text, base);
    // The third column is the expected value or one of two words. For "big" the parse must fail
    // with a range message, not merely fail.
    if (w[2] == "refused") {
      EXPECT_FALSE(r) << line;
    } else if (w[2] == "big") {
      ASSERT_FALSE(r) << line;
      EXPECT_TRUE(r.error().message().view().starts_with("integer value is too")) << line;
    } else {
      ASSERT_TRUE(r) << line << ": " << r.error().message().view();
      EXPECT_EQ(std::to_string(*r), w[2]) << line;
    }
  }
}

TEST(NumbersOracle, FloatTexts) {
  const auto lines = oracle("numbers_oracle.py", "float 4");
  ASSERT_GT(lines.size(), 2000u);
  for (const auto& line : lines) {
    auto w = words(line);
    std::string text = w[0];
    for (auto& c : text) c = c == '~' ? ' ' : c;
    const auto r = parse_float(text);
    if (w[1] == "refused") {
      ASSERT_FALSE(r) << line;
      EXPECT_EQ(r.error().view(), "invalid float: " + text);
    } else {
      ASSERT_TRUE(r) << line;
      const double want = hex(w[1]);
      // The sign is checked on its own because 0.0 and -0.0 compare equal in the next line.
      EXPECT_EQ(std::signbit(*r), std::signbit(want)) << line;
      EXPECT_EQ(*r, want) << line;
    }
  }
}

// Writes two digits per byte, so byte 175 becomes "af". Empty input becomes "-", which keeps the
// column present when a line is split into words; unhex reverses both.
std::string hex_of(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out.empty() ? "-" : out;
}

std::string unhex(const std::string& h) {
  std::string out;
  if (h == "-") return out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

TEST(NumbersOracle, Bytes) {
  const auto lines = oracle("numbers_oracle.py", "bytes 5");
  ASSERT_GT(lines.size(), 1000u);
  for (const auto& line : lines) {
    auto w = words(line);
    // Rows come in three forms. Those starting with "from" or "float" say so in the first word; in
    // the others that word is the integer to encode, followed by size, order and expected bytes.
    if (w[0] == "from") {
      const auto order = w[2] == "big" ? Endianness::Big : Endianness::Little;
      const auto r = int_from_bytes(unhex(w[1]), order, w[3] == "1");
      ASSERT_TRUE(r) << line;
      EXPECT_EQ(std::to_string(*r), w[4]) << line;
    } else if (w[0] == "float") {
      const double x = hex(w[1]);
      EXPECT_EQ(hex_of(float_to_bytes(x, Endianness::Little, 8)->view()), w[2]) << line;
      const auto back = float_from_bytes(unhex(w[2]), Endianness::Little);
      // Comparing bits instead of values also covers NaN, which never equals itself, and the sign
      // of zero.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(x)) << line;
      // A "-" in this column means the row has no expected four-byte form.
      if (w[3] != "-") {
        EXPECT_EQ(hex_of(float_to_bytes(x, Endianness::Big, 4)->view()), w[3]) << line;
      }
    } else {
      const auto order = w[2] == "big" ? Endianness::Big : Endianness::Little;
      const auto r = int_to_bytes(std::stoll(w[0]), order, std::stoull(w[1]));
      ASSERT_TRUE(r) << line;
      EXPECT_EQ(hex_of(r->view()), w[3]) << line;
    }
  }
}

// Counts the representable steps between two doubles. With the same sign, neighbouring doubles
// have neighbouring bit patterns, so 1.0 and the next double above it are 1 apart. Zeros of either
// sign are 0 apart through the first test, while NaN or differing signs give the maximum and fail
// the limit. Taking absolute values keeps both integers non-negative, so the subtraction cannot
// overflow.
std::int64_t ulps(double a, double b) {
  if (a == b) return 0;
  if (std::isnan(a) || std::isnan(b) || std::signbit(a) != std::signbit(b)) return INT64_MAX;
  const auto x = std::bit_cast<std::int64_t>(std::fabs(a)),
             y = std::bit_cast<std::int64_t>(std::fabs(b));
  return x > y ? x - y : y - x;
}

TEST(NumbersOracle, ElementaryFunctionsWithinTwoUlp) {
  const auto lines = oracle("numbers_oracle.py", "elementary 6");
  ASSERT_GT(lines.size(), 5000u);
  EngineFx fx;
  for (const auto& line : lines) {
    auto w = words(line);
    SourceResult<Value> r = Value();
    double want;
    if (w[0] == "pow" || w[0] == "atan2") {
      r = calc_call(fx.engine, w[0], {Fl(hex(w[1])), Fl(hex(w[2]))});
      want = hex(w[3]);
    } else if (w[0] == "log10" || w[0] == "log2") {
      // Both names go through calc's log with an explicit base, so they test the base argument
      // too.
      r = calc_call(fx.engine, "log", {Fl(hex(w[1]))}, {{"base", Fl(w[0] == "log2" ? 2.0 : 10.0)}});
      want = hex(w[2]);
    } else {
      r = calc_call(fx.engine, w[0], {Fl(hex(w[1]))});
      want = hex(w[2]);
    }
    ASSERT_TRUE(r) << line;
    // Some functions return an angle instead of a float; its radians are what the oracle's number
    // is compared with.
    const double got = r->get_if<Angle>() ? r->get_if<Angle>()->rad : *r->get_if<double>();
    EXPECT_LE(ulps(got, want), 2) << line << " gave " << got;
  }
}

}  // namespace
}  // namespace morvane::library

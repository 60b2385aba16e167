/*
 * Turns CBOR bytes into values and values into CBOR bytes, and registers both directions as native
 * functions. On the way in, cbor_call loads the bytes its argument names and hands them to
 * decode_cbor, where Decoder::item reads a head and calls itself for whatever is nested. The first
 * failure passes up through all levels as a Failure and ends as a LoadError without a position. On
 * the way out, encode_cbor lets write_data drive a CborWriter, which appends to one buffer that is
 * taken once at the end.
 */
#include "morvane/library/loading/cbor.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/data_form.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

using K = Value::Kind;

// Bounds the recursion of Decoder::item, and so the stack that nested input can use. A tag counts
// as a level too.
constexpr std::size_t kMaxDepth = 256;

// Wide enough for the 16 significant bytes that tagged accepts; __extension__ keeps pedantic
// builds quiet about the non-standard type.
__extension__ typedef unsigned __int128 U128;

// A double holds every finite half exactly. For 0x3C00, exp is 15 and mant 0, so ldexp(1024, -10)
// gives 1.0.
double half_to_double(std::uint16_t h) {
  const int exp = (h >> 10) & 0x1F;
  const int mant = h & 0x3FF;
  double v;
  // Subnormals have no implicit leading bit, so 0x0001 is 2^-24; the other finite values add it as
  // 1024.
  if (exp == 0)
    v = std::ldexp(mant, -24);
  else if (exp != 31)
    v = std::ldexp(mant + 1024, exp - 25);
  else
    v = mant == 0 ? std::numeric_limits<double>::infinity()
                  : std::numeric_limits<double>::quiet_NaN();
  return (h & 0x8000) ? -v : v;
}

// The half-precision bits of `f` when they hold it exactly.
std::optional<std::uint16_t> exact_half(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
  const int exp = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t mant = bits & 0x7FFFFF;
  // Infinity and NaN keep their sign, but the payload of a NaN is replaced by the one quiet bit.
  if (exp == 0xFF) return static_cast<std::uint16_t>(sign | (mant ? 0x7E00 : 0x7C00));
  if (exp == 0 && mant == 0) return sign;
  if (exp == 0) return std::nullopt;  // single subnormals are far below the half range
  const int e = exp - 127;
  // A half has 10 mantissa bits against 23 here, so the low 13 must be zero. For 1.5f, e is 0 and
  // mant 0x400000, which gives 15 << 10 | 0x200 = 0x3E00.
  if (e >= -14 && e <= 15) {
    if (mant & 0x1FFF) return std::nullopt;
    return static_cast<std::uint16_t>(sign | ((e + 15) << 10) | (mant >> 13));
  }
  // These become half subnormals: the implicit bit is written out and shifted down with the rest.
  // At e = -24 the shift is 23, and 2^-24 turns into 0x0001.
  if (e >= -24 && e < -14) {
    const std::uint32_t m = mant | 0x800000;
    const int shift = 13 + (-14 - e);
    if (m & ((1U << shift) - 1)) return std::nullopt;
    return static_cast<std::uint16_t>(sign | (m >> shift));
  }
  return std::nullopt;
}

struct Failure {
  std::string detail;
};

// Reads forward through data_ and never moves pos_ past its end. The bounds checks rely on this,
// since data_.size() - pos_ is unsigned and would wrap. The bytes are only viewed and must outlive
// the decoder.
class Decoder {
 public:
  explicit Decoder(std::string_view data) : data_(data) {}

  std::expected<Value, Failure> item(std::size_t depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    std::uint8_t major = 0;
    std::uint8_t info = 0;
    std::uint64_t arg = 0;
    if (auto r = head(major, info, arg); !r) return std::unexpected(r.error());
    // Info 31 arrives here for strings, arrays and maps alone, as head refuses it for the other
    // majors. arg is then still 0 and says nothing about the length.
    const bool indefinite = info == 31;
    switch (major) {
      case 0:
        if (indefinite) return syntax();
        return integer(false, arg);
      case 1:
        if (indefinite) return syntax();
        return integer(true, arg);
      case 2:
      case 3: {
        std::string s;
        if (auto r = string_body(major, indefinite, arg, s); !r) return std::unexpected(r.error());
        if (major == 2) return Value(Bytes::from(std::move(s)));
        // Checked once on the joined text, not chunk by chunk.
        if (!utils::valid_utf8(s)) return syntax();
        return Value(Str{SharedString(s)});
      }
      case 4: {
        Array a;
        for (std::uint64_t i = 0; indefinite || i < arg; ++i) {
          // The break byte 0xFF cannot be the start of an item, so looking for it before each one
          // is unambiguous.
          if (indefinite && at_break()) break;
          // Each item takes a byte at least: a count past the data fails before growing.
          if (!indefinite && arg - i > data_.size() - pos_) return eof();
          auto v = item(depth + 1);
          if (!v) return v;
          a.items.push_back(std::move(*v));
        }
        return Value(std::move(a));
      }
      case 5: {
        Dict d;
        for (std::uint64_t i = 0; indefinite || i < arg; ++i) {
          if (indefinite && at_break()) break;
          // A pair takes two bytes at least. With 5 bytes left, 3 more pairs fail here, as 5 / 2
          // is 2.
          if (!indefinite && arg - i > (data_.size() - pos_) / 2) return eof();
          auto k = item(depth + 1);
          if (!k) return k;
          // Points into k, which therefore has to stay in place until the insert below.
          const Str* key = k->get_if<Str>();
          if (key == nullptr)
            return fail("invalid type: " + kind_name(*k) + ", expected a string key");
          auto v = item(depth + 1);
          if (!v) return v;
          d.make_mut().entries.insert(std::string(key->text.view()), std::move(*v));
        }
        return data_map_value(std::move(d));
      }
      case 6:
        if (indefinite) return syntax();
        return tagged(arg, depth);
      // The major is three bits wide, so only 7 is left: simple values and floats.
      default:
        return simple(info, arg);
    }
  }

 private:
  static std::unexpected<Failure> fail(std::string detail) {
    return std::unexpected(Failure{std::move(detail)});
  }
  static std::unexpected<Failure> syntax() { return fail("syntax error"); }
  static std::unexpected<Failure> eof() { return fail("IO error: unexpected end of data"); }

  static std::string kind_name(const Value& v) {
    switch (v.kind()) {
      case K::Int:
        return "integer";
      case K::Float:
        return "floating point";
      case K::Bool:
        return "boolean";
      case K::None:
        return "null";
      case K::Bytes:
        return "bytes";
      case K::Array:
        return "sequence";
      default:
        return "map";
    }
  }

  // Steps over the break only when it is there. At the end of the data it answers false, and the
  // head read that follows reports the missing bytes.
  bool at_break() {
    if (pos_ < data_.size() && static_cast<std::uint8_t>(data_[pos_]) == 0xFF) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Big-endian: the bytes 01 00 give 256. n is at most 8, so nothing is shifted out of the result,
  // and a failed read leaves pos_ where it was.
  std::expected<void, Failure> read(std::size_t n, std::uint64_t& out) {
    if (data_.size() - pos_ < n) return eof();
    out = 0;
    for (std::size_t k = 0; k < n; ++k) out = out << 8 | static_cast<std::uint8_t>(data_[pos_ + k]);
    pos_ += n;
    return {};
  }

  // Splits the first byte into major and info and fetches the argument. 19 01 F4 (hex) is major 0
  // with info 25, so two more bytes are read and arg is 500.
  std::expected<void, Failure> head(std::uint8_t& major, std::uint8_t& info, std::uint64_t& arg) {
    std::uint64_t first = 0;
    if (auto r = read(1, first); !r) return r;
    major = static_cast<std::uint8_t>(first >> 5);
    info = static_cast<std::uint8_t>(first & 31);
    if (info < 24) {
      arg = info;
      return {};
    }
    // Info 24, 25, 26 and 27 mean 1, 2, 4 and 8 bytes of argument; the reserved 28 to 30 fall
    // through to the error at the end.
    if (info <= 27) return read(std::size_t{1} << (info - 24), arg);
    if (info == 31) {
      if (major == 0 || major == 1 || major == 6) return syntax();
      if (major == 7) return syntax();  // a break outside an indefinite item
      return {};
    }
    return syntax();
  }

  std::expected<void, Failure> string_body(std::uint8_t major, bool indefinite, std::uint64_t n,
                                           std::string& out) {
    if (!indefinite) {
      // Compared at 64 bits before the casts below, so a huge length can neither be cut down nor
      // run past the data.
      if (n > data_.size() - pos_) return eof();
      out.append(data_.substr(pos_, static_cast<std::size_t>(n)));
      pos_ += static_cast<std::size_t>(n);
      return {};
    }
    while (!at_break()) {
      std::uint8_t m = 0;
      std::uint8_t info = 0;
      std::uint64_t len = 0;
      if (auto r = head(m, info, len); !r) return r;
      // Chunks must have the major of the whole string and a definite length, so they do not nest.
      if (m != major || info == 31) return syntax();
      if (len > data_.size() - pos_) return eof();
      out.append(data_.substr(pos_, static_cast<std::size_t>(len)));
      pos_ += static_cast<std::size_t>(len);
    }
    return {};
  }

  // A negative item stores n for the value -1 - n, so 499 means -500. At n = 2^63 - 1 that is
  // exactly the smallest int64; a larger n of either sign becomes a float and may lose low digits.
  static Value integer(bool negative, std::uint64_t n) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (n <= kMax)
      return Value(negative ? -1 - static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n));
    return Value(negative ? -1.0 - static_cast<double>(n) : static_cast<double>(n));
  }

  std::expected<Value, Failure> tagged(std::uint64_t tag, std::size_t depth) {
    // Tags 2 and 3 are big integers, positive and negative, held as a byte string. Any other tag
    // fails before its content is read.
    if (tag != 2 && tag != 3) return fail("invalid type: enum, expected a Morvane value");
    auto content = item(depth + 1);
    if (!content) return content;
    const Bytes* b = content->get_if<Bytes>();
    if (b == nullptr) return fail("invalid type: " + kind_name(*content) + ", expected bytes");
    // Leading zero bytes carry no value and are dropped first, so the limit of 16 applies to
    // significant digits. An empty string counts as 0.
    std::string_view digits = b->view();
    while (!digits.empty() && digits.front() == '\0') digits.remove_prefix(1);
    if (digits.size() > 16) return fail("integer too large");
    U128 v = 0;
    for (const char c : digits) v = v << 8 | static_cast<std::uint8_t>(c);
    constexpr U128 kTop = U128{1} << 127;
    // Positive values may use all 128 bits, negative ones must stay within a signed 128-bit range.
    if (tag == 3 && v >= kTop) return fail("integer too large");
    constexpr auto kMax = static_cast<U128>(std::numeric_limits<std::int64_t>::max());
    // Same rule as in integer: under tag 3, the bytes 01 00 are v = 256 and give -257.
    if (v <= kMax)
      return Value(tag == 2 ? static_cast<std::int64_t>(v) : -1 - static_cast<std::int64_t>(v));
    const double f = static_cast<double>(v);
    return Value(tag == 2 ? f : -1.0 - f);
  }

  // For 25 to 27, arg holds the raw bits of the float and not a number to convert. Info 24 lands
  // in the default with the unassigned values, although head has read its extra byte.
  std::expected<Value, Failure> simple(std::uint8_t info, std::uint64_t arg) {
    switch (info) {
      case 20:
        return Value(false);
      case 21:
        return Value(true);
      case 22:
      case 23:
        return Value();
      case 25:
        return Value(half_to_double(static_cast<std::uint16_t>(arg)));
      case 26:
        return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(arg))));
      case 27:
        return Value(std::bit_cast<double>(arg));
      default:
        return fail("invalid type: simple value, expected a Morvane value");
    }
  }

  std::string_view data_;
  std::size_t pos_ = 0;
};

// Every length goes out ahead of the contents, so the end calls have nothing to write. The counts
// given to begin_seq and begin_map must therefore match what follows, or the output cannot be read
// back.
class CborWriter final : public DataWriter {
 public:
  bool null() override {
    out_ += '\xF6';
    return true;
  }
  bool boolean(bool b) override {
    out_ += b ? '\xF5' : '\xF4';
    return true;
  }
  // The complement equals -1 - i without overflow, even for the smallest int64: -500 is written as
  // 499.
  bool integer(std::int64_t i) override {
    if (i >= 0)
      head(0, static_cast<std::uint64_t>(i));
    else
      head(1, ~static_cast<std::uint64_t>(i));
    return true;
  }
  bool real(double f) override {
    const auto single = static_cast<float>(f);
    // NaN never equals itself and needs its own test. 1.5 goes out as a half, 100000.0 as a single
    // because its exponent 16 is beyond the half range, and 0.1 as a double.
    const bool fits_single = std::isnan(f) || static_cast<double>(single) == f;
    if (fits_single) {
      if (const auto h =
              exact_half(std::isnan(f) ? std::numeric_limits<float>::quiet_NaN() : single)) {
        out_ += '\xF9';
        put(*h, 2);
        return true;
      }
      out_ += '\xFA';
      put(std::bit_cast<std::uint32_t>(single), 4);
      return true;
    }
    out_ += '\xFB';
    put(std::bit_cast<std::uint64_t>(f), 8);
    return true;
  }
  bool text(std::string_view s) override {
    head(3, s.size());
    out_ += s;
    return true;
  }
  bool bytes(std::string_view b) override {
    head(2, b.size());
    out_ += b;
    return true;
  }
  bool begin_seq(std::size_t n) override {
    head(4, n);
    return true;
  }
  bool end_seq() override { return true; }
  bool begin_map(std::size_t n) override {
    head(5, n);
    return true;
  }
  bool key(std::string_view k) override { return text(k); }
  bool end_map() override { return true; }
  bool keeps_bytes() const override { return true; }

  std::string take() { return std::move(out_); }

 private:
  void put(std::uint64_t v, int n) {
    for (int k = n - 1; k >= 0; --k) out_ += static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  // The counterpart of Decoder::head, choosing the shortest form: 500 under major 0 becomes 19 01
  // F4 (hex).
  void head(std::uint8_t major, std::uint64_t n) {
    // May be negative where char is signed; the low eight bits still come out right after the OR
    // and the cast.
    const auto lead = static_cast<char>(major << 5);
    if (n < 24) {
      out_ += static_cast<char>(lead | static_cast<char>(n));
    } else if (n <= 0xFF) {
      out_ += static_cast<char>(lead | 24);
      put(n, 1);
    } else if (n <= 0xFFFF) {
      out_ += static_cast<char>(lead | 25);
      put(n, 2);
    } else if (n <= 0xFFFFFFFF) {
      out_ += static_cast<char>(lead | 26);
      put(n, 4);
    } else {
      out_ += static_cast<char>(lead | 27);
      put(n, 8);
    }
  }

  std::string out_;
};

SourceResult<Value> cbor_call(Engine& engine, Args& args) {
  auto source = expect_spanned<DataSource>(args, "source");
  if (!source) return std::unexpected(std::move(source.error()));
  // Comes before the load, so that an argument error is returned without reading the source.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded = load(engine.world, source->v, source->span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto value = decode_cbor(loaded->data.view());
  if (!value) return std::unexpected(report_load_error(*loaded, value.error()));
  return std::move(*value);
}

SourceResult<Value> encode_call(Engine&, Args& args) {
  auto value = expect<Value>(args, "value");
  if (!value) return std::unexpected(std::move(value.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Value(Bytes::from(encode_cbor(*value)));
}

CastInfo source_info() { return Cast<DataSource>::info(); }
CastInfo any_info() { return CastInfo::any(); }
CastInfo bytes_info() { return CastInfo::of(K::Bytes); }

const ParamInfo cbor_params[] = {
    ParamInfo{"source", "A path to a CBOR file or raw CBOR bytes.", &source_info, nullptr, true,
              false, false, true},
};
const ParamInfo encode_params[] = {
    ParamInfo{"value", "Value to be encoded.", &any_info, nullptr, true, false, false, true},
};

const NativeFuncData encode_rec{"encode",
                                "Encode CBOR",
                                "Encode structured data into CBOR bytes.",
                                {},
                                std::span<const ParamInfo>(encode_params),
                                &bytes_info,
                                encode_call};

Scope cbor_scope() {
  Scope s = Scope::deduplicating();
  s.define_func_with_data(encode_rec);
  return s;
}

const NativeFuncData cbor_rec{"cbor",
                              "CBOR",
                              "Reads structured data from a CBOR file.",
                              {},
                              std::span<const ParamInfo>(cbor_params),
                              &any_info,
                              cbor_call,
                              &cbor_scope};

}  // namespace

std::expected<Value, LoadError> decode_cbor(std::string_view data) {
  Decoder d(data);
  // The outermost item is level 1, which allows kMaxDepth levels in all.
  auto v = d.item(1);
  if (!v)
    return std::unexpected(
        LoadError{std::nullopt, SharedString("failed to parse CBOR (" + v.error().detail + ")")});
  return std::move(*v);
}

std::string encode_cbor(const Value& v) {
  CborWriter w;
  write_data(v, w);
  return w.take();
}

const NativeFuncData& cbor_function() { return cbor_rec; }

}  // namespace morvane::library
